#!/bin/sh
# kvbench deep over files of many kinds: camera raws, TIFF, PNG, GIF, ZIP, RAR, PDF and programs (one the
# signed EFI loader of shim-signed, whose certificate table ends it) written with dd into a FAT32 card at odd
# sectors of its data area, each followed right away by the next file's start, one photo in two fragments
# and the last file cut by the card's end. Every whole file comes back byte for byte, named by its kind; of
# the fragmented photo the first fragment comes back as a JPEG (carving follows no fragments), the file
# between its fragments whole.
set -u
kvbench=$1
tools="convert"
. "$(dirname "$0")/carve_card.sh"
efi=/usr/lib/shim/shimx64.efi.signed
[ -f "$efi" ] || { echo "skipped: shim-signed is not installed"; exit 77; }
# file kind: each file at an odd sector, the next one in the sector after its end (or the one after that).
set -- Nikon.nef:NEF DNG.dng:DNG ExifTool.tif:TIFF GeoTiff.tif:TIFF Sigma.x3f:X3F CanonRaw.crw:CRW PNG.png:PNG \
  GIF.gif:GIF ZIP.zip:ZIP ZIP.rar:RAR PDF2.pdf:PDF EXE.exe:EXE shimx64.efi.signed:EXE
mkdir src
for item in "$@"; do
  from=$samples/${item%%:*}
  [ "${item%%:*}" != shimx64.efi.signed ] || from=$efi
  cp "$from" src/ || fail "copy ${item%%:*}"
  place "src/${item%%:*}"
done
# A photo in two fragments: its first half, a GIF in the clusters between, then its second half.
convert -size 800x600 gradient:red-blue -quality 90 src/split.jpg || fail "convert"
half=$(( $(wc -c < src/split.jpg) / 2 / 512 ))
dd if=src/split.jpg of=card.img bs=512 seek=$sector count=$half conv=notrunc status=none || fail "dd first fragment"
sector=$(( sector + half ))
cp "$samples/GIF.gif" src/between.gif
place src/between.gif
dd if=src/split.jpg of=card.img bs=512 skip=$half seek=$sector conv=notrunc status=none || fail "dd second fragment"
# A PNG whose end the card does not hold.
total=$(( $(wc -c < card.img) / 512 ))
dd if="$samples/PNG.png" of=card.img bs=512 seek=$(( total - 1 )) conv=notrunc status=none || fail "dd cut PNG"

out=$("$kvbench" deep card.img "$work/out") || fail "kvbench deep answered $? ($out)"
echo "$out"
for item in "$@"; do came_back "src/${item%%:*}" "${item##*:}"; done
came_back src/between.gif GIF
first=$(find out -type f -name "*.JPEG" -exec cmp -s -n $(( half * 512 )) src/split.jpg {} \; -print | head -1)
[ -n "$first" ] || fail "no JPEG holds the fragmented photo's first fragment"
[ -z "$(find out -type f -exec cmp -s src/split.jpg {} \; -print)" ] || fail "a fragmented photo came back whole"
echo "PASS"
