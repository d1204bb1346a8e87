#!/bin/sh
# kvbench deep over kinds measured by a stated size, an end marker, their chunks or their own stream: SWF,
# AIFF and AIF recordings from ffmpeg, RealMedia, JPEG 2000 (the sample and one ImageMagick writes), gzip
# files with and without a name (GZ, GZIP), a Java archive, a CorelDRAW drawing above 2.2 MB, an ARJ archive
# and a C01 file, written with dd into a FAT32 card at odd sectors, each followed
# right away by the next file's start. A gzip file torn in two by another file is not given back as one; the
# last gzip file, cut by the card's end, comes back as far as the card holds it. Every whole file comes back
# byte for byte, named by its kind.
set -u
kvbench=$1
tools="ffmpeg gzip zip convert"
. "$(dirname "$0")/carve_card.sh"

mkdir src made
cp "$samples/Flash.swf" src/flash.swf && cp "$samples/Real.rm" src/real.rm && cp "$samples/Jpeg2000.jp2" src/sample.jp2 ||
  fail "copy samples"
convert -size 300x200 -seed 5 plasma:fractal -quality 70 src/plasma.jp2 || fail "convert JP2"
# 16-bit stereo (AIFF) and 8-bit mono (AIF) recordings.
ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=3 -ac 2 -c:a pcm_s16be src/tone.aiff || fail "ffmpeg AIFF"
ffmpeg -nostdin -v error -f lavfi -i sine=frequency=660:duration=2 -ac 1 -c:a pcm_s8 src/tone8.aif || fail "ffmpeg AIF"
# Text with long runs of zero bytes: many 00 00 pairs, none of them its end.
{ seq 1 30000; head -c 200000 /dev/zero; seq 1 100; } > made/text
gzip -n -c made/text > src/text.gz || fail "gzip -n"
{ seq 1 100000; head -c 400000 /dev/urandom; } > made/named
gzip -c made/named > src/named.gz || fail "gzip"
( cd made && mkdir META-INF && printf 'Manifest-Version: 1.0\r\n\r\n' > META-INF/MANIFEST.MF && seq 1 9000 > app.txt &&
  zip -q -r ../src/app.jar META-INF app.txt ) || fail "zip JAR"
# A CorelDRAW drawing of 2,500,008 bytes: one RIFF chunk of form CDR.
{ printf 'RIFF\240\045\046\000CDRvvrsn'; head -c 2499992 /dev/urandom; } > src/drawing.cdr
# An ARJ archive to its end header (60 EA 00 00) and a C01 file to its five blanks and line feed.
{ printf '\140\352\047\000'; head -c 3000 /dev/urandom | tr -d '\140'; printf '\140\352\000\000'; } > src/archive.arj
{ printf 'SXXX50'; head -c 67 /dev/zero | tr '\0' 'x'; printf '01'; seq 1 400; printf '     \n'; } > src/part.c01

set -- flash.swf:SWF real.rm:RM sample.jp2:JP2 plasma.jp2:JP2 tone.aiff:AIFF tone8.aif:AIF text.gz:GZ named.gz:GZIP app.jar:JAR drawing.cdr:CDR \
  archive.arj:ARJ part.c01:C01
for item in "$@"; do place "src/${item%%:*}"; done
# A gzip file torn in two: its first half, then another file's start, then the rest.
gzip -c made/named > made/torn.gz
half=$(( $(wc -c < made/torn.gz) / 1024 * 512 ))
head -c $half made/torn.gz > made/torn.1 && tail -c +$(( half + 1 )) made/torn.gz > made/torn.2
place made/torn.1
place src/flash.swf
place made/torn.2
# A gzip file whose end the card does not hold.
total=$(( $(wc -c < card.img) / 512 ))
cut=$(( total - 300 ))
dd if=src/named.gz of=card.img bs=512 seek=$cut conv=notrunc status=none || fail "dd cut gzip"
head -c $(( 300 * 512 )) src/named.gz > made/cut.gz

out=$("$kvbench" deep card.img "$work/out") || fail "kvbench deep answered $? ($out)"
echo "$out"
for item in "$@"; do came_back "src/${item%%:*}" "${item##*:}"; done
came_back made/cut.gz GZIP   # as far as the card holds it
# The named file, the cut one, and nothing of the torn one.
gzips=$(find out -type f -name "*.GZIP" | wc -l)
[ "$gzips" -eq 2 ] || fail "$gzips GZIP files, not 2: the torn one came back"
echo "PASS"
