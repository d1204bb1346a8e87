#!/bin/sh
# kvbench deep over ZIP64 archives made the usual ways, each written with dd at an odd sector of a FAT32
# card and followed right away by a photo: zip -fz (64-bit records throughout, the end record's fields all
# ones), zip of its standard input to a file (sizes that fit the end record, with the 64-bit end record and
# its locator before it), Python's zipfile with 64-bit entries as Python before 3.11.4 writes them (each
# entry says it needs version 2.0 beside its 64-bit extra field) and as later ones do (version 4.5), and
# Python's zipfile writing stored 64-bit entries of 1 MB and 30 MB to a pipe (each entry's sizes in a
# 24-byte descriptor after its data, the end record farther on than a search past the first entry reaches).
# Both versions of the zipfile archive are made whichever Python runs the test. Every archive and every photo
# comes back byte for byte, named by its kind, each once.
set -u
kvbench=$1
tools="zip unzip python3"
. "$(dirname "$0")/carve_card.sh"
mkdir made src
seq 1 40000 > made/numbers.txt
head -c 70000 /dev/urandom > made/noise.bin
head -c 1000000 /dev/urandom > made/one.bin
head -c 30000000 /dev/urandom > made/thirty.bin

# Python's zipfile with 64-bit entries: ARCHIVE ("-": standard output, which a pipe makes unseekable) METHOD
# FILE...
pyzip() {
  python3 - "$@" <<'EOF'
import sys, zipfile
out = sys.stdout.buffer if sys.argv[1] == "-" else sys.argv[1]
with zipfile.ZipFile(out, "w", getattr(zipfile, sys.argv[2])) as z:
    for name in sys.argv[3:]:
        with open(name, "rb") as f, z.open(name.split("/")[-1], "w", force_zip64=True) as e:
            e.write(f.read())
EOF
}

# ARCHIVE VERSION: every entry of ARCHIVE says, in its local and its central header, that it needs VERSION
# (20 or 45) to be extracted, as the Pythons before and after 3.11.4 write it; each keeps its 64-bit extra
# field, and nothing else changes.
needs_version() {
  python3 - "$@" <<'EOF'
import struct, sys
name, version = sys.argv[1], int(sys.argv[2])
data = bytearray(open(name, "rb").read())
end = data.rfind(b"PK\x05\x06")
count, central = struct.unpack_from("<H", data, end + 10)[0], struct.unpack_from("<I", data, end + 16)[0]
assert count > 0 and central != 0xFFFFFFFF
for _ in range(count):
    assert data[central:central + 4] == b"PK\x01\x02"
    local = struct.unpack_from("<I", data, central + 42)[0]
    assert local != 0xFFFFFFFF and data[local:local + 4] == b"PK\x03\x04"
    extra = local + 30 + struct.unpack_from("<H", data, local + 26)[0]
    assert struct.unpack_from("<H", data, extra)[0] == 1
    struct.pack_into("<H", data, central + 6, version)
    struct.pack_into("<H", data, local + 4, version)
    central += 46 + sum(struct.unpack_from("<3H", data, central + 28))
open(name, "wb").write(data)
EOF
}

# way archive photo version: the version the first entry says it needs, in hex (any: as this Python writes it)
ways="fz fz.zip Canon.jpg 2d
stdin stdin.zip Nikon.jpg 2d
python20 python20.zip Olympus.jpg 14
python45 python45.zip Sony.jpg 2d
pipe pipe.zip Pentax.jpg any"
echo "$ways" | while read -r way archive photo version; do
  case $way in
    fz) zip -q -j -fz "src/$archive" made/numbers.txt made/noise.bin ;;
    stdin) cat made/numbers.txt made/noise.bin | zip -q - - > "src/$archive" ;;
    python20) pyzip "src/$archive" ZIP_DEFLATED made/numbers.txt made/noise.bin && needs_version "src/$archive" 20 ;;
    python45) pyzip "src/$archive" ZIP_DEFLATED made/numbers.txt made/noise.bin && needs_version "src/$archive" 45 ;;
    pipe) pyzip - ZIP_STORED made/one.bin made/thirty.bin | cat > "src/$archive" ;;
  esac || fail "$way: making $archive"
  unzip -tq "src/$archive" >/dev/null || fail "$way: unzip -t rejects $archive"
  said=$(od -An -tx1 -j4 -N1 "src/$archive" | tr -d ' ')
  [ "$version" = any ] || [ "$said" = "$version" ] || fail "$way: $archive's entry says version $said, not $version"
  cp "$samples/$photo" src/ || fail "copy $photo"
  place "src/$archive"
  place "src/$photo"
done || exit 1
# The standard-input archive is the one whose 64-bit end record the 32-bit one does not point to.
python3 - src/stdin.zip <<'EOF' || fail "zip of standard input wrote no 64-bit end record before fitting fields"
import struct, sys
data = open(sys.argv[1], "rb").read()
end = data.rfind(b"PK\x05\x06")
assert data[end - 20:end - 16] == b"PK\x06\x07"
assert b"\xff\xff\xff\xff" not in data[end + 12:end + 20]
EOF
# The pipe archive's first entry ends in a signed descriptor of 64-bit sizes, right before the next entry.
python3 - src/pipe.zip <<'EOF' || fail "Python's zipfile wrote no 24-byte descriptor to the pipe"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[6] & 0x08 and data[8] == 0
at = 30 + struct.unpack_from("<H", data, 26)[0] + struct.unpack_from("<H", data, 28)[0] + 1000000
assert data[at:at + 4] == b"PK\x07\x08" and struct.unpack_from("<Q", data, at + 8)[0] == 1000000
assert data[at + 24:at + 28] == b"PK\x03\x04"
EOF

out=$("$kvbench" deep card.img "$work/out") || fail "kvbench deep answered $? ($out)"
echo "$out"
echo "$ways" | while read -r way archive photo version; do
  came_back "src/$archive" ZIP
  came_back "src/$photo" JPEG
done || exit 1
found=$(echo "$out" | sed -n 's/^found \([0-9]*\) .*/\1/p')
[ "$found" -eq 10 ] || fail "$found files found for 10 written ($(find out -type f -printf '%f %s, '))"
echo "PASS"
