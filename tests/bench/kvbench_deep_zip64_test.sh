#!/bin/sh
# kvbench deep over ZIP64 archives made the three usual ways, each written with dd at an odd sector of a
# FAT32 card and followed right away by a photo: zip -fz (64-bit records throughout, the end record's
# fields all ones), zip of its standard input to a file (sizes that fit the end record, with the 64-bit end
# record and its locator before it) and Python's zipfile with 64-bit entries. Every archive and every photo
# comes back byte for byte, named by its kind, each once.
set -u
kvbench=$1
tools="zip unzip python3"
. "$(dirname "$0")/carve_card.sh"
mkdir made src
seq 1 40000 > made/numbers.txt
head -c 70000 /dev/urandom > made/noise.bin

# way archive photo
ways="fz fz.zip Canon.jpg
stdin stdin.zip Nikon.jpg
python python.zip Olympus.jpg"
echo "$ways" | while read -r way archive photo; do
  case $way in
    fz) zip -q -j -fz "src/$archive" made/numbers.txt made/noise.bin ;;
    stdin) cat made/numbers.txt made/noise.bin | zip -q - - > "src/$archive" ;;
    python) python3 - "src/$archive" made/numbers.txt made/noise.bin <<'EOF' ;;
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name in sys.argv[2:]:
        with open(name, "rb") as f, z.open(name.split("/")[-1], "w", force_zip64=True) as e:
            e.write(f.read())
EOF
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

out=$("$kvbench" deep card.img "$work/out") || fail "kvbench deep answered $? ($out)"
echo "$out"
echo "$ways" | while read -r way archive photo; do
  came_back "src/$archive" ZIP
  came_back "src/$photo" JPEG
done || exit 1
found=$(echo "$out" | sed -n 's/^found \([0-9]*\) .*/\1/p')
[ "$found" -eq 6 ] || fail "$found files found for 6 written ($(find out -type f -printf '%f %s, '))"
echo "PASS"
