#!/bin/sh
# kvbench deep end to end on a card whose boot sector is gone, or whose file system no plug-in reads: the
# card is carved raw in 512-byte sectors, and each of its 40 photos is saved by those sectors from the raw
# drive, byte for byte, whichever plug-in the wiped or refused boot sector leads to; the card is not changed.
#
#   sh kvbench_deep_wiped_boot_test.sh KVBENCH SOURCE KIND   (KIND: fat32, ntfs, ntfs-named or exfat)
set -u
kvbench=$1
kind=$3
tools="sha256sum"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/carve_card.sh"
sh "$here/wiped_boot_card.sh" "$samples" "$kind" wiped.img photos
made=$?
[ $made -eq 77 ] && exit 77
[ $made -eq 0 ] || fail "the card could not be made"

before=$(sha256sum wiped.img | cut -d' ' -f1)
out=$("$kvbench" deep wiped.img "$work/out") || fail "kvbench deep answered $? ($out)"
echo "$out"
[ "$(sha256sum wiped.img | cut -d' ' -f1)" = "$before" ] || fail "the card changed during the scan and save"
echo "$out" | grep -Eq '^found ([0-9]+) saved \1 failed 0 ' || fail "not every found file was saved: $out"
find out -type f -exec sha256sum {} + | cut -d' ' -f1 | sort -u > saved.sums
for original in photos/*; do
  grep -qx "$(sha256sum "$original" | cut -d' ' -f1)" saved.sums ||
    fail "no byte-identical copy of $original among $(ls out/K | tr '\n' ' ')"
done
echo "PASS"
