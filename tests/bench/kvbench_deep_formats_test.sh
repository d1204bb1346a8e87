#!/bin/sh
# kvbench deep over files of many kinds: camera raws, TIFF, PNG, GIF, ZIP, RAR, PDF and a program written with
# dd into a FAT32 card at odd sectors of its data area, each followed right away by the next file's start
# and the last cut by the card's end. Every whole file comes back byte for byte, named by its kind.
set -u
kvbench=$1
samples=$2/../shared/fixtures/samples
[ -d "$samples" ] || samples=$2/../../shared/fixtures/samples
tools="mkfs.fat dd od cmp"
. "$(dirname "$0")/bench_env.sh"
[ -d "$samples" ] || { echo "skipped: no samples"; exit 77; }

mkfs.fat -F 32 -s 1 -C card.img 40960 >/dev/null || fail "mkfs.fat"
# The data area starts after the reserved sectors and the two FATs.
field() { od -An -t u"$2" -j "$1" -N "$2" card.img | tr -d ' '; }
data=$(( $(field 14 2) + $(field 16 1) * $(field 36 4) ))
sector=$(( data + 101 ))
# file kind: each file at an odd sector, the next one in the sector after its end (or the one after that).
set -- Nikon.nef:NEF DNG.dng:DNG ExifTool.tif:TIFF GeoTiff.tif:TIFF Sigma.x3f:X3F CanonRaw.crw:CRW PNG.png:PNG \
  GIF.gif:GIF ZIP.zip:ZIP ZIP.rar:RAR PDF2.pdf:PDF EXE.exe:EXE
mkdir src
for item in "$@"; do
  name=${item%%:*}
  cp "$samples/$name" src/ || fail "copy $name"
  dd if="src/$name" of=card.img bs=512 seek=$sector conv=notrunc status=none || fail "dd $name"
  size=$(wc -c < "src/$name")
  sector=$(( sector + (size + 511) / 512 ))
  [ $(( sector % 2 )) -eq 1 ] || sector=$(( sector + 1 ))
done
# A PNG whose end the card does not hold.
total=$(( $(wc -c < card.img) / 512 ))
dd if="$samples/PNG.png" of=card.img bs=512 seek=$(( total - 1 )) conv=notrunc status=none || fail "dd cut PNG"

out=$("$kvbench" deep card.img "$work/out") || fail "kvbench deep answered $? ($out)"
echo "$out"
for item in "$@"; do
  name=${item%%:*} kind=${item##*:}
  match=$(find out -type f -name "*.$kind" -exec cmp -s "src/$name" {} \; -print | head -1)
  [ -n "$match" ] || fail "no byte-identical $kind copy of $name among $(find out -type f | sed 's|.*/||' | tr '\n' ' ')"
done
echo "PASS"
