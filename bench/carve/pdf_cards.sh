#!/bin/sh
# Cards of PDFs (Debian's package documents, and the shared samples when given) laid out as a deep scan meets
# them at their worst: a PDF cut before its "%%EOF" has its end searched for past its gap to the next start,
# and a PDF alone has the whole emptied card behind it as its gap, so these cards show how often a scan reads
# the card again. Every card is a FAT32 image filled with mtools, then quick-formatted with mkfs.fat.
#
#   packed     sixteen PDFs cut at random points, one right after another, on 512 MiB
#   gaps       the same, each followed by 5 MiB of zeros
#   lone       one whole PDF alone on an empty 1 GiB card
#   truncated  sixteen PDFs cut three quarters in (the cross-reference table and the trailer are lost), each
#              followed by 29 MiB of zeros, on 512 MiB
#
#   bench/carve/pdf_cards.sh LAYOUT IMAGE WORKDIR [SAMPLES]
set -eu
layout=$1
image=$2
work=$3
samples=${4:-}
mkdir -p "$work"
pdfs=$(find /usr/share/doc -name '*.pdf' -type f -size +8k 2>/dev/null | sort)
[ ! -d "$samples" ] || pdfs="$pdfs $(find "$samples" -maxdepth 1 -name '*.pdf' -type f | sort)"
pdfs=$(echo $pdfs)
[ -n "$pdfs" ] || { echo "no PDF under /usr/share/doc (install libtasn1-doc)"; exit 2; }

case $layout in
  lone)
    rm -f "$image"
    mkfs.fat -F 32 -s 8 -C "$image" $(( 1024 * 1024 )) >/dev/null
    first=${pdfs%% *}
    mcopy -i "$image" "$first" ::/whole.pdf
    mkfs.fat -F 32 -s 8 "$image" >/dev/null
    echo "lone-PDF card: $(basename "$first") alone on 1024 MiB"
    exit 0 ;;
  packed) gap=0 ;;
  gaps) gap=$(( 5 * 1024 * 1024 )) ;;
  truncated) gap=$(( 29 * 1024 * 1024 )) ;;
  *) echo "unknown layout $layout (packed, gaps, lone, truncated)"; exit 2 ;;
esac

rm -f "$image"
mkfs.fat -F 32 -s 8 -C "$image" $(( 512 * 1024 )) >/dev/null
[ "$gap" -eq 0 ] || head -c "$gap" /dev/zero > "$work/filler"
n=0
while [ "$n" -lt 16 ]; do
  for f in $pdfs; do
    [ "$n" -lt 16 ] || break
    n=$(( n + 1 ))
    size=$(stat -c %s "$f")
    # Three quarters in, or between a tenth and nine tenths in at the same points on every run.
    keep=$(( size * 3 / 4 ))
    [ "$layout" = truncated ] ||
      keep=$(awk -v n="$n" -v size="$size" 'BEGIN { srand(4049 + n); printf "%d", size * (0.1 + 0.8 * rand()) }')
    head -c "$keep" "$f" > "$work/cut$n.pdf"
    mcopy -i "$image" "$work/cut$n.pdf" "::/cut$n.pdf"
    [ "$gap" -eq 0 ] || mcopy -i "$image" "$work/filler" "::/fill$n.bin"
  done
done
mkfs.fat -F 32 -s 8 "$image" >/dev/null
echo "cut-PDF card ($layout): $n PDFs cut before their end on 512 MiB"
