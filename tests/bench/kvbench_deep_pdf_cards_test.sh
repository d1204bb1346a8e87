#!/bin/sh
# kvbench deep over cards of real PDFs (the shared samples, Debian's package documents, one linearized by qpdf
# where it is installed, one with an incremental update) written with dd into a FAT32 card, in the layouts
# that once made a scan read the card again and again: LAYOUT is
#   packed     PDFs cut at points of their middle, one right after another, then the whole ones
#   gaps       the same, each followed by 5 MiB of zeros
#   truncated  PDFs cut three quarters in, each followed by 29 MiB of zeros, then the whole ones
#   lone       one whole PDF (with its update) alone on an emptied card of 320 MiB
# The whole PDFs come back byte for byte, each a file of its own (the PostScript picture behind one is not
# taken in), and the scan reads at most 1.2 times the card (KVBENCH_READS).
set -u
kvbench=$1
layout=$3
tools="python3 mkfs.fat dd cmp"
. "$(dirname "$0")/bench_env.sh"
samples=$2/../shared/fixtures/samples
[ -d "$samples" ] || samples=$2/../../shared/fixtures/samples
[ -f "$samples/PDF.pdf" ] && [ -f "$samples/PostScript.eps" ] || { echo "skipped: no samples"; exit 77; }
mkdir src whole
n=0
for pdf in "$samples/PDF.pdf" "$samples/PDF2.pdf" /usr/share/doc/libtasn1-doc/libtasn1.pdf \
           /usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf; do
  [ -f "$pdf" ] || continue
  n=$(( n + 1 ))
  cp "$pdf" "src/$n.pdf"
done
! command -v qpdf >/dev/null || qpdf --linearize "$samples/PDF.pdf" src/linearized.pdf || fail "qpdf"
python3 - "src/$n.pdf" src/updated.pdf <<'PY' || fail "python3 update"
import sys
pdf = open(sys.argv[1], "rb").read()
table = len(pdf) + 1
pdf += b"\nxref\n0 1\n0000000000 65535 f \ntrailer<</Size 1>>\nstartxref\n%d\n%%%%EOF\n" % table
open(sys.argv[2], "wb").write(pdf)
PY

case $layout in
  packed) gap=0 cut=middle mib=320 ;;
  gaps) gap=5 cut=middle mib=320 ;;
  truncated) gap=29 cut=quarters mib=720 ;;
  lone) gap=0 cut=none mib=320 ;;
  *) fail "unknown layout $layout" ;;
esac
mkfs.fat -F 32 -s 8 -C card.img $(( mib * 1024 )) >/dev/null || fail "mkfs.fat"
field() { od -An -t u"$2" -j "$1" -N "$2" card.img | tr -d ' '; }
sector=$(( $(field 14 2) + $(field 16 1) * $(field 36 4) + 64 ))
place() { # FILE: written at the next sector, the next file $gap MiB after its end
  dd if="$1" of=card.img bs=512 seek=$sector conv=notrunc status=none || fail "dd $1"
  sector=$(( sector + ($(wc -c < "$1") + 511) / 512 + gap * 2048 ))
}
if [ "$cut" = none ]; then
  cp src/updated.pdf whole/
else
  i=0
  while [ "$i" -lt 12 ]; do
    for f in src/*.pdf; do
      [ "$i" -lt 12 ] || break
      i=$(( i + 1 ))
      size=$(wc -c < "$f")
      keep=$(( size * 3 / 4 ))
      [ "$cut" = quarters ] || keep=$(( size * (2 + i % 7) / 10 ))
      head -c "$keep" "$f" > "cut$i.pdf"
      place "cut$i.pdf"
    done
  done
  cp src/*.pdf whole/
fi
for f in whole/*.pdf; do place "$f"; done
# A PostScript picture right behind the last whole one: it ends with "%%EOF" too, and is not taken in.
[ "$cut" = none ] || { gap=0; place "$samples/PostScript.eps"; }

out=$(KVBENCH_READS=1 "$kvbench" deep card.img "$work/out") || fail "kvbench deep answered $? ($out)"
echo "$layout: $out"
for f in whole/*.pdf; do
  match=$(find out -type f -name '*.PDF' -exec cmp -s "$f" {} \; -print | head -1)
  [ -n "$match" ] || fail "no byte-identical PDF copy of $f among $(find out -type f | sed 's|.*/||' | tr '\n' ' ')"
done
echo "$out" | awk '/^read_bytes/ { seen = 1; if ($2 > 1.2 * $4) over = 1 } END { exit !(seen && !over) }' ||
  fail "the scan read more than 1.2 times the card"
echo "PASS"
