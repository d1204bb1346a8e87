#!/bin/sh
# kvbench deep over files of many kinds: camera raws, TIFF, PNG, GIF, ZIP, RAR, PDF and a program written with
# dd into a FAT32 card at odd sectors of its data area, each followed right away by the next file's start
# and the last cut by the card's end. Every whole file comes back byte for byte, named by its kind.
set -u
kvbench=$1
tools=""
. "$(dirname "$0")/carve_card.sh"
# file kind: each file at an odd sector, the next one in the sector after its end (or the one after that).
set -- Nikon.nef:NEF DNG.dng:DNG ExifTool.tif:TIFF GeoTiff.tif:TIFF Sigma.x3f:X3F CanonRaw.crw:CRW PNG.png:PNG \
  GIF.gif:GIF ZIP.zip:ZIP ZIP.rar:RAR PDF2.pdf:PDF EXE.exe:EXE
mkdir src
for item in "$@"; do
  cp "$samples/${item%%:*}" src/ || fail "copy ${item%%:*}"
  place "src/${item%%:*}"
done
# A PNG whose end the card does not hold.
total=$(( $(wc -c < card.img) / 512 ))
dd if="$samples/PNG.png" of=card.img bs=512 seek=$(( total - 1 )) conv=notrunc status=none || fail "dd cut PNG"

out=$("$kvbench" deep card.img "$work/out") || fail "kvbench deep answered $? ($out)"
echo "$out"
for item in "$@"; do came_back "src/${item%%:*}" "${item##*:}"; done
echo "PASS"
