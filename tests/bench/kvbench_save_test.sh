#!/bin/sh
# kvbench OUTDIR end to end: the deleted files of an mtools-made FAT32 card are saved through the recovery
# exports byte for byte, below OUTDIR only, and the card itself is not changed by the scan or the save; a
# save that fails answers 5.
set -u
kvbench=$1
tools="mkfs.fat mcopy mdel mmd mdeltree sha256sum cmp"
. "$(dirname "$0")/bench_env.sh"

mkfs.fat -F 32 -C card.img 40960 >/dev/null || fail "mkfs.fat"
mkdir src
i=0
for name in DSC_0001.JPG "long file name.doc" notes.txt big.bin keep.bin; do
  i=$((i + 1))
  head -c $((i * 7001)) /dev/urandom > "src/$name"
  mcopy -i card.img "src/$name" ::/ || fail "mcopy $name"
done
head -c 300000 /dev/urandom > src/big.bin
mcopy -o -i card.img src/big.bin ::/big.bin || fail "mcopy big.bin"
mmd -i card.img ::/DCIM ::/OLD || fail "mmd"
mcopy -i card.img src/notes.txt ::/DCIM/IMG_0002.JPG || fail "mcopy into DCIM"
mcopy -i card.img src/DSC_0001.JPG ::/OLD/inner.txt || fail "mcopy into OLD"
mdel -i card.img ::/DSC_0001.JPG "::/long file name.doc" ::/big.bin ::/DCIM/IMG_0002.JPG || fail "mdel"
mdeltree -i card.img ::/OLD || fail "mdeltree"

before=$(sha256sum card.img | cut -d' ' -f1)
out=$("$kvbench" scan card.img "$work/out") || fail "kvbench scan answered $? ($out)"
echo "$out"
after=$(sha256sum card.img | cut -d' ' -f1)
[ "$before" = "$after" ] || fail "the card changed during the scan and save"

# Five deleted files (one below the deleted folder) and the folder itself; the folder is not a file.
echo "$out" | grep -Eq '^found 6 saved 5 failed 0 bytes [0-9]+ ' || fail "output line: $out"
bytes=$(echo "$out" | cut -d' ' -f8)
expected=$(( $(wc -c < src/DSC_0001.JPG) * 2 + $(wc -c < "src/long file name.doc") + $(wc -c < src/big.bin) \
             + $(wc -c < src/notes.txt) ))
[ "$bytes" -eq "$expected" ] || fail "saved $bytes bytes, expected $expected"

# Every deleted file has a byte-identical copy below OUTDIR (deleted short names lose their first letter).
for original in src/DSC_0001.JPG "src/long file name.doc" src/big.bin src/notes.txt; do
  match=$(find out -type f -exec cmp -s "$original" {} \; -print | head -1)
  [ -n "$match" ] || fail "no saved copy of $original"
done
[ -f "out/K/long file name.doc" ] || fail "the long name was not kept: $(find out -type f)"
[ -f "out/K/DCIM/~MG_0002.JPG" ] || fail "the live folder's file is not below its folder: $(find out -type f)"
outside=$(find "$work" -newer card.img -type f ! -path "$work/out/*" ! -path "$work/config/*" | head -1)
[ -z "$outside" ] || fail "a file was written outside OUTDIR: $outside"

# A second save into the same OUTDIR replaces nothing: each file goes next to its first copy, as "name (2)".
out=$("$kvbench" scan card.img "$work/out") || fail "second kvbench scan answered $?"
echo "$out" | grep -Eq '^found 6 saved 5 failed 0 ' || fail "second output line: $out"
[ "$(find out -type f | wc -l)" -eq 10 ] || fail "second save: $(find out -type f)"
cmp -s "out/K/long file name.doc" "out/K/long file name (2).doc" || fail "second save: no second long-name copy"
[ "$(sha256sum card.img | cut -d' ' -f1)" = "$before" ] || fail "the card changed during the second save"

# A save where some files cannot be written whole (the process may write no file past 20 KiB, a limit that
# binds root too, and the write past it fails rather than ending the process): kvbench answers 5, counts
# those two files as failed, saves the other three, and says so.
out=$(sh -c 'ulimit -f 40 && trap "" XFSZ && exec "$0" scan card.img "$1"' "$kvbench" "$work/cut" 2>err.txt)
status=$?
[ "$status" -eq 5 ] || fail "a save with failed files answered $status ($out; $(cat err.txt))"
echo "$out" | grep -Eq '^found 6 saved 3 failed 2 ' || fail "failed save's output line: $out"
grep -q '2 found file(s) could not be saved' err.txt || fail "no word of the failed save: $(cat err.txt)"
echo "PASS"
