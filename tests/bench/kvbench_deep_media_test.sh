#!/bin/sh
# kvbench deep over movies, audio, office documents, XMP sidecars and drawings: files made by ffmpeg and
# LibreOffice, shared samples and a DWG built from its sentinels, written with dd into a FAT32 card at odd
# sectors of its data area, each followed right away by the next file's start. One MP4 lies in two pieces
# with a file between them and a movie is cut by the card's end. Every whole file comes back byte for byte,
# named by its kind (an audio book as M4B, the documents as DOC, XLS and PPT).
set -u
kvbench=$1
fixtures=$2/tests/plugin/carve/validators/fixtures
tools="ffmpeg python3"
. "$(dirname "$0")/carve_card.sh"

mkdir src
ff="ffmpeg -nostdin -v error -y"
$ff -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440 -t 2 -c:v mpeg4 -c:a aac src/wide.mov \
  || fail "ffmpeg mov"
$ff -f lavfi -i testsrc=size=160x120:rate=10 -t 2 -c:v mpeg4 src/clip.mp4 || fail "ffmpeg mp4"
$ff -f lavfi -i testsrc=size=176x144:rate=10 -t 3 -c:v mpeg4 src/split.mp4 || fail "ffmpeg split mp4"
$ff -f lavfi -i sine=frequency=440 -t 3 -c:a aac -f mp4 -brand 'M4B ' src/book.m4b || fail "ffmpeg m4b"
$ff -f lavfi -i testsrc=size=320x240:rate=25 -t 4 -c:v rawvideo -pix_fmt rgb24 src/big.mov || fail "ffmpeg big mov"
$ff -f lavfi -i sine=frequency=440 -t 3 -c:a libmp3lame src/plain.mp3 || fail "ffmpeg mp3"
$ff -f lavfi -i sine=frequency=660 -t 3 -c:a libmp3lame -write_id3v1 1 -metadata title=Song src/tagged.mp3 \
  || fail "ffmpeg mp3 with ID3v1"
[ "$(wc -c < src/big.mov)" -gt 20971520 ] || fail "the big movie is not above 20 MiB"
cp "$fixtures/letter.doc" "$fixtures/table.xls" "$samples/FlashPix.ppt" "$samples/QuickTime.mov" \
   "$samples/QuickTime.m4a" "$samples/MP3.mp3" src/ || fail "copy"
# A sidecar as photo editors write it: from "<x:xmpmeta" on.
python3 - "$samples/XMP.xmp" src/sidecar.xmp <<'PY' || fail "xmp"
import sys
text = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(text[text.index(b'<x:xmpmeta'):text.index(b'<?xpacket end')])
PY
# An R2000 drawing: its header, drawing data, the second header's end sentinel and four bytes.
python3 - src/plan.dwg <<'PY' || fail "dwg"
import sys
data = b'AC1015' + bytes(range(256)) * 70
data += bytes.fromhex('2B84DE31D76C6040ACDBBFF6EDC355FE') + b'\0\0\0\0'
open(sys.argv[1], 'wb').write(data)
PY

set -- wide.mov:MOV clip.mp4:MOV book.m4b:M4B big.mov:MOV QuickTime.mov:MOV QuickTime.m4a:MOV plain.mp3:MP3 \
  tagged.mp3:MP3 MP3.mp3:MP3 letter.doc:DOC table.xls:XLS FlashPix.ppt:PPT sidecar.xmp:XMP plan.dwg:DWG
for item in "$@"; do place "src/${item%%:*}"; done
# The MP4 in two pieces: its first 8 KiB, a document, then the rest.
head -c 8192 src/split.mp4 > head.part
tail -c +8193 src/split.mp4 > tail.part
place head.part
place src/letter.doc
place tail.part
# A movie whose end the card does not hold.
total=$(( $(wc -c < card.img) / 512 ))
dd if=src/wide.mov of=card.img bs=512 seek=$(( total - 9 )) conv=notrunc status=none || fail "dd cut movie"

out=$("$kvbench" deep card.img "$work/out") || fail "kvbench deep answered $? ($out)"
echo "$out"
for item in "$@"; do came_back "src/${item%%:*}" "${item##*:}"; done
echo "PASS"
