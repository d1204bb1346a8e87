#!/bin/sh
# kvbench deep end to end: photos copied onto a FAT32 card by mcopy in one-sector clusters (so they start at
# odd sectors, one right behind the other), the card quick-formatted by mkfs.fat, then carved through the
# engine and fsfat32 and saved: every photo comes back byte for byte, and the card is not changed.
set -u
kvbench=$1
tools="mcopy cjpeg sha256sum"
. "$(dirname "$0")/carve_card.sh"
mkdir src
for name in Canon.jpg Nikon.jpg Olympus.jpg Pentax.jpg Sony.jpg Minolta.jpg Kodak.jpg; do
  cp "$samples/$name" src/ && mcopy -i card.img "src/$name" ::/ || fail "mcopy $name"
done
# Two photos as a camera writes them: one progressive, one larger than a megabyte.
awk 'BEGIN { printf "P6\n800 600\n255\n"; srand(3); for (i = 0; i < 800 * 600 * 3; i++) printf "%c", int(rand() * 64) + (i % 190) }' \
  > src/noise.ppm
cjpeg -progressive -quality 90 -outfile src/prog.jpg src/noise.ppm || fail "cjpeg"
cjpeg -quality 100 -outfile src/large.jpg src/noise.ppm || fail "cjpeg"
rm src/noise.ppm
mcopy -i card.img src/prog.jpg src/large.jpg ::/ || fail "mcopy"
mkfs.fat -F 32 -s 1 card.img >/dev/null || fail "quick format"

before=$(sha256sum card.img | cut -d' ' -f1)
out=$("$kvbench" deep card.img "$work/out") || fail "kvbench deep answered $? ($out)"
echo "$out"
[ "$(sha256sum card.img | cut -d' ' -f1)" = "$before" ] || fail "the card changed during the scan and save"
echo "$out" | grep -Eq '^found [0-9]+ saved [0-9]+ failed 0 ' || fail "output line: $out"
for original in src/*; do
  match=$(find out -type f -exec cmp -s "$original" {} \; -print | head -1)
  [ -n "$match" ] || fail "no byte-identical copy of $original among $(ls out/K)"
done
echo "PASS"
