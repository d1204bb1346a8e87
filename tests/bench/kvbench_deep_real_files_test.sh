#!/bin/sh
# kvbench deep over files that the machine's Debian packages install, written with dd into a FAT32 card at odd
# sectors of its data area, each followed right away by the next: Java archives that have an entry's local
# header on a sector boundary (one with entries whose sizes follow their data), PDFs, an HTML help page whose
# script writes "</html>", gzip'd documentation and a gzip file of three members (the second on a sector
# boundary), the unsigned EFI programs of shim-signed (symbol and string tables after their sections), PNG
# pictures, and a TIFF and a WAV made from them. Every file comes back byte for byte, the entries of the
# archives and the later gzip members do not come back as files of their own, and the scan reads the card
# about once. A source the machine lacks is left out; with none of the archives the test is skipped.
set -u
kvbench=$1
tools="python3 convert ffmpeg"
. "$(dirname "$0")/carve_card.sh"
mkdir src made

# Java archives with an entry's local header at a multiple of 512 bytes: a start the scan finds inside them.
python3 - > made/jars <<'EOF' || fail "python3 jar list"
import glob, os, zipfile
picked, streamed = [], None
for path in sorted(glob.glob("/usr/share/java/*.jar")):
    if os.path.islink(path) or os.path.getsize(path) > 2_000_000:
        continue
    try:
        entries = zipfile.ZipFile(path).infolist()
    except Exception:
        continue
    if not any(e.header_offset and e.header_offset % 512 == 0 for e in entries):
        continue
    if streamed is None and any(e.flag_bits & 8 for e in entries):
        streamed = path
    elif len(picked) < 3:
        picked.append(path)
print("\n".join(picked + ([streamed] if streamed else [])))
EOF
[ -s made/jars ] || { echo "skipped: no Java archive with an entry on a sector boundary (libcommons-io-java)"; exit 77; }
n=0
add() { # FILE: copied into src under a number of its own
  n=$(( n + 1 ))
  cp "$1" "src/$n-$(basename "$1")" || fail "copy $1"
}
while read -r jar; do add "$jar"; done < made/jars
for pdf in /usr/share/doc/libtasn1-doc/libtasn1.pdf /usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf; do
  [ -f "$pdf" ] && add "$pdf"
done
for gz in /usr/share/doc/gzip/changelog.gz /usr/share/doc/dosfstools/changelog.Debian.gz /usr/share/doc/mtools/changelog.Debian.gz; do
  [ -f "$gz" ] && add "$gz"
done
for efi in /usr/lib/shim/shimx64.efi /usr/lib/shim/mmx64.efi /usr/lib/shim/fbx64.efi; do
  [ -f "$efi" ] && add "$efi"
done
png=$(find /usr/share/doc /usr/share/qt6 /usr/share/icons -name '*.png' -size +20k -size -400k 2>/dev/null | sort | head -2)
for p in $png; do add "$p"; done
# A help page whose script writes the closing tag before the page's own.
page=$(find /usr/share/doc -name '*.html' -size +8k -size -200k 2>/dev/null | sort | head -1)
if [ -n "$page" ]; then
  n=$(( n + 1 ))
  python3 - "$page" "src/$n-script.html" <<'EOF' || fail "python3 html"
import re, sys
text = open(sys.argv[1], "rb").read()
at = text.lower().find(b"<body")
at = text.find(b">", at) + 1 if at >= 0 else len(text) // 2
text = text[:at] + b"\n<script>document.write('<p>a page ends with </html>');</script>\n" + text[at:]
if not text.lstrip().lower().startswith((b"<!doctype ", b"<html>")):
    text = b"<!DOCTYPE html>\n" + text
if b"</html>" not in text[-200:].lower():
    text += b"</html>\n"
open(sys.argv[2], "wb").write(text)
EOF
fi
# gzip members back to back: a stored first member of 1024 bytes of a real changelog, then two more.
changelog=$(find /usr/share/doc -name 'changelog.Debian.gz' -size +8k 2>/dev/null | sort | head -1)
if [ -n "$changelog" ]; then
  n=$(( n + 1 ))
  python3 - "$changelog" "src/$n-chain.gz" <<'EOF' || fail "python3 gzip chain"
import gzip, sys
text = gzip.decompress(open(sys.argv[1], "rb").read())
size = next(k for k in range(900, 1024) if len(gzip.compress(text[:k], 0, mtime=0)) == 1024)
chain = gzip.compress(text[:size], 0, mtime=0) + gzip.compress(text, 9, mtime=0) + gzip.compress(text[::-1], 6, mtime=0)
open(sys.argv[2], "wb").write(chain)
EOF
fi
# A TIFF and a WAV made from what is there.
first_png=$(echo "$png" | head -1)
if [ -n "$first_png" ]; then
  n=$(( n + 1 ))
  convert "$first_png" -compress none "src/$n-picture.tif" || fail "convert TIFF"
fi
n=$(( n + 1 ))
ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a pcm_s16le "src/$n-tone.wav" || fail "ffmpeg WAV"

for f in src/*; do place "$f"; done
before=$(sha256sum card.img | cut -d' ' -f1)
out=$(KVBENCH_READS=1 "$kvbench" deep card.img "$work/out") || fail "kvbench deep answered $? ($out)"
echo "$out"
[ "$(sha256sum card.img | cut -d' ' -f1)" = "$before" ] || fail "the card changed during the scan and save"
for f in src/*; do
  match=$(find out -type f -exec cmp -s "$f" {} \; -print | head -1)
  [ -n "$match" ] || fail "no byte-identical copy of $f among $(find out -type f | sed 's|.*/||' | tr '\n' ' ')"
done
# Nothing more than the files: no archive entry, no later gzip member came back as a file of its own.
found=$(echo "$out" | sed -n 's/^found \([0-9]*\) .*/\1/p')
[ "$found" -eq "$(ls src | wc -l)" ] || fail "$found files found for $(ls src | wc -l) placed"
# The card is read about once: the run reads, with the pieces validators read ahead of them kept.
echo "$out" | awk '/^read_bytes/ { seen = 1; if ($2 > 1.2 * $4) over = 1 } END { exit !(seen && !over) }' ||
  fail "the scan read more than 1.2 times the card"
echo "PASS"
