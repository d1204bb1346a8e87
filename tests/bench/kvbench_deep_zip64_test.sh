#!/bin/sh
# kvbench deep over ZIP64 archives made the four usual ways, each written with dd at an odd sector of a
# FAT32 card and followed right away by a photo: zip -fz (64-bit records throughout, the end record's
# fields all ones), zip of its standard input to a file (sizes that fit the end record, with the 64-bit end
# record and its locator before it), Python's zipfile with 64-bit entries, and Python's zipfile writing
# stored 64-bit entries of 1 MB and 30 MB to a pipe (each entry's sizes in a 24-byte descriptor after its
# data, the end record farther on than a search past the first entry reaches). Every archive and every photo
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

# way archive photo
ways="fz fz.zip Canon.jpg
stdin stdin.zip Nikon.jpg
python python.zip Olympus.jpg
pipe pipe.zip Pentax.jpg"
echo "$ways" | while read -r way archive photo; do
  case $way in
    fz) zip -q -j -fz "src/$archive" made/numbers.txt made/noise.bin ;;
    stdin) cat made/numbers.txt made/noise.bin | zip -q - - > "src/$archive" ;;
    python) pyzip "src/$archive" ZIP_DEFLATED made/numbers.txt made/noise.bin ;;
    pipe) pyzip - ZIP_STORED made/one.bin made/thirty.bin | cat > "src/$archive" ;;
  esac || fail "$way: making $archive"
  unzip -tq "src/$archive" >/dev/null || fail "$way: unzip -t rejects $archive"
  [ "$(od -An -tx1 -j4 -N1 "src/$archive" | tr -d ' ')" = 2d ] || fail "$way: $archive's entry is not of version 4.5"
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
echo "$ways" | while read -r way archive photo; do
  came_back "src/$archive" ZIP
  came_back "src/$photo" JPEG
done || exit 1
found=$(echo "$out" | sed -n 's/^found \([0-9]*\) .*/\1/p')
[ "$found" -eq 8 ] || fail "$found files found for 8 written ($(find out -type f -printf '%f %s, '))"
echo "PASS"
