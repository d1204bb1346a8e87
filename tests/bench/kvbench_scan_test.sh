#!/bin/sh
# kvbench end to end: a FAT32 image with live and deleted files (mkfs.fat, mcopy, mdel, mdeltree); the
# deleted-file scan must find exactly what was deleted, the quick and deep scans must end cleanly, a scan of
# an image that holds no file system must end without results, and wrong arguments must be refused.
set -u
kvbench=$1
tools="mkfs.fat mcopy mdel mmd mdeltree"
. "$(dirname "$0")/bench_env.sh"

mkfs.fat -F 32 -C card.img 40960 >/dev/null || fail "mkfs.fat"
i=0
for name in DSC_0001.JPG DSC_0002.JPG notes.txt "long file name.doc" keep.bin; do
  i=$((i + 1))
  head -c $((i * 5000)) /dev/urandom > "$name"
  mcopy -i card.img "$name" ::/ || fail "mcopy $name"
done
mmd -i card.img ::/DCIM || fail "mmd"
mcopy -i card.img DSC_0001.JPG ::/DCIM/IMG_0001.JPG || fail "mcopy into DCIM"
mmd -i card.img ::/OLD || fail "mmd OLD"
mcopy -i card.img notes.txt ::/OLD/inner.txt || fail "mcopy into OLD"
mdel -i card.img ::/DSC_0001.JPG ::/DSC_0002.JPG "::/long file name.doc" ::/DCIM/IMG_0001.JPG || fail "mdel"
mdeltree -i card.img ::/OLD || fail "mdeltree"

# Four deleted files, the deleted folder and the file below it.
out=$("$kvbench" scan card.img "$work/out") || fail "kvbench scan answered $? ($out)"
echo "$out"
echo "$out" | grep -Eq '^found [0-9]+ saved [0-9]+ failed 0 bytes [0-9]+ scan_s [0-9]+\.[0-9]{3} save_s [0-9]+\.[0-9]{3}$' \
  || fail "output line: $out"
found=$(echo "$out" | cut -d' ' -f2)
[ "$found" -eq 6 ] || fail "found $found deleted entries, expected 6"

# A caller's own drive table names the image under its letter.
out=$(KELVANE_DRIVES="G=$work/card.img" "$kvbench" scan card.img) || fail "kvbench with KELVANE_DRIVES ($out)"
[ "$(echo "$out" | cut -d' ' -f2)" -eq 6 ] || fail "with KELVANE_DRIVES: $out"

# The quick scan hands over what it kept; a deep scan ends cleanly whether or not this build can carve.
out=$("$kvbench" quick card.img) || fail "kvbench quick answered $? ($out)"
echo "$out" | grep -Eq '^found [0-9]+ saved 0 failed 0 bytes 0 ' || fail "quick output: $out"
out=$("$kvbench" deep card.img 2>/dev/null)
rc=$?
[ "$rc" -le 1 ] || fail "kvbench deep answered $rc"
echo "$out" | grep -Eq '^found [0-9]+ saved 0 failed 0 bytes 0 ' || fail "deep output: $out"

# Zeros hold no FAT data: there is nothing to list, and the scan ends without results.
head -c 1048576 /dev/zero > blank.img
"$kvbench" scan blank.img >blank.out 2>/dev/null
rc=$?
[ "$rc" -eq 1 ] || fail "a blank image answered $rc"
grep -q '^found 0 ' blank.out || fail "blank image: $(cat blank.out)"

"$kvbench" scan missing.img >/dev/null 2>&1
[ $? -eq 2 ] || fail "a missing image was not refused"
"$kvbench" sweep card.img >/dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown mode was not refused"
echo "PASS"
