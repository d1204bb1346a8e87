#!/bin/sh
# A card of documents cut short: a FAT32 image of 512 MiB holding sixteen PDFs (Debian's package documents),
# each cut before its "%%EOF" and followed by 29 MiB of zeros, then quick-formatted with mkfs.fat: the
# "truncated" layout of pdf_cards.sh.
#
#   bench/carve/truncated_pdf_card.sh IMAGE WORKDIR
set -eu
exec sh "$(cd "$(dirname "$0")" && pwd)/pdf_cards.sh" truncated "$1" "$2"
