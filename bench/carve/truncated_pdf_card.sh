#!/bin/sh
# A card of documents cut short: a FAT32 image of 512 MiB holding sixteen PDFs (Debian's package documents),
# each cut before its "%%EOF" and followed by 29 MiB of zeros, then quick-formatted with mkfs.fat. Every PDF's
# end is searched for past its gap to the next start, so the card shows how often a scan reads it again.
#
#   bench/carve/truncated_pdf_card.sh IMAGE WORKDIR
set -eu
image=$1
work=$2
mkdir -p "$work"
pdfs=$(find /usr/share/doc -name '*.pdf' -type f -size +8k 2>/dev/null | sort)
[ -n "$pdfs" ] || { echo "no PDF under /usr/share/doc (install libtasn1-doc)"; exit 2; }
rm -f "$image"
mkfs.fat -F 32 -s 8 -C "$image" $(( 512 * 1024 )) >/dev/null
head -c $(( 29 * 1024 * 1024 )) /dev/zero > "$work/filler"
n=0
while [ "$n" -lt 16 ]; do
  for f in $pdfs; do
    [ "$n" -lt 16 ] || break
    n=$(( n + 1 ))
    size=$(stat -c %s "$f")
    # Cut three quarters in: the cross-reference table and the trailer are lost.
    head -c $(( size * 3 / 4 )) "$f" > "$work/cut$n.pdf"
    mcopy -i "$image" "$work/cut$n.pdf" "::/cut$n.pdf"
    mcopy -i "$image" "$work/filler" "::/fill$n.bin"
  done
done
mkfs.fat -F 32 -s 8 "$image" >/dev/null
echo "truncated-PDF card: $n PDFs cut before their end on 512 MiB"
