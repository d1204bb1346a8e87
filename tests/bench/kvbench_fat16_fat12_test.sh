#!/bin/sh
# kvbench end to end on FAT16 and FAT12 volumes made by mkfs.fat and mtools, scanned through the engine and
# fsfat16.so / fsfat12.so: files deleted by mdel (root, subfolder, several clusters, long names, a chain over
# cluster 341, whose 12-bit entry straddles two FAT sectors) and a tree by mdeltree come back byte for byte
# below OUTDIR; the quick scan ends with its results; the image is not changed by either.
set -u
kvbench=$1
tools="mkfs.fat mcopy mdel mmd mdeltree sha256sum cmp"
. "$(dirname "$0")/bench_env.sh"

# run NAME MKFS-OPTIONS... SIZE-KIB: the same tree on each volume, scanned and saved ($total_sectors, when set,
# becomes the boot sector's sector count).
run() {
  name=$1
  shift
  mkfs.fat -C "$name.img" "$@" >/dev/null 2>&1 || fail "mkfs.fat $* for $name"
  if [ -n "${total_sectors:-}" ]; then
    # mkfs.fat keeps a margin above 4084 clusters; the volume's own count is cut to the exact edge.
    printf "\\$(printf %03o $((total_sectors & 255)))\\$(printf %03o $((total_sectors >> 8)))" |
      dd of="$name.img" bs=1 seek=19 conv=notrunc 2>/dev/null || fail "patch $name"
  fi
  src="src-$name"
  rm -rf "$src" && mkdir "$src"
  head -c 1000 /dev/urandom > "$src/ROOT.TXT"
  head -c 9000 /dev/urandom > "$src/Holiday picture with a long name.jpg"
  head -c 30000 /dev/urandom > "$src/multi.bin"
  head -c 2500 /dev/urandom > "$src/inner.txt"
  head -c 4000 /dev/urandom > "$src/tree.dat"
  head -c 3000 /dev/urandom > "$src/keep.bin"
  # A live filler puts the next file over cluster 341 (sector-sized clusters on the floppy).
  bpc=$(( $(od -An -tu2 -j11 -N2 "$name.img") * $(od -An -tu1 -j13 -N1 "$name.img") ))
  head -c $((bpc * 336)) /dev/urandom > "$src/filler.bin"
  head -c $((bpc * 12)) /dev/urandom > "$src/over341.bin"
  i="mcopy -i $name.img"
  $i "$src/ROOT.TXT" "$src/keep.bin" ::/ || fail "mcopy root on $name"
  mmd -i "$name.img" ::/DCIM ::/OLD ::/OLD/SUB || fail "mmd on $name"
  $i "$src/filler.bin" ::/DCIM/ && $i "$src/over341.bin" ::/DCIM/ || fail "mcopy filler on $name"
  $i "$src/Holiday picture with a long name.jpg" "$src/multi.bin" ::/DCIM/ || fail "mcopy DCIM on $name"
  $i "$src/inner.txt" ::/OLD/ && $i "$src/tree.dat" ::/OLD/SUB/ || fail "mcopy OLD on $name"
  mdel -i "$name.img" ::/ROOT.TXT ::/DCIM/over341.bin "::/DCIM/Holiday picture with a long name.jpg" \
    ::/DCIM/multi.bin || fail "mdel on $name"
  mdeltree -i "$name.img" ::/OLD || fail "mdeltree on $name"

  before=$(sha256sum "$name.img" | cut -d' ' -f1)
  out=$("$kvbench" scan "$name.img" "$work/out-$name") || fail "kvbench scan on $name answered $? ($out)"
  echo "$name: $out"
  echo "$out" | grep -Eq '^found [0-9]+ saved [0-9]+ failed 0 ' || fail "$name output line: $out"
  for original in ROOT.TXT over341.bin "Holiday picture with a long name.jpg" multi.bin inner.txt tree.dat; do
    match=$(find "out-$name" -type f -exec cmp -s "$src/$original" {} \; -print | head -1)
    [ -n "$match" ] || fail "$name: no byte-identical copy of $original in $(find "out-$name" -type f)"
  done
  find "out-$name" -type f -name 'Holiday picture with a long name.jpg' | grep -q . ||
    fail "$name: the long name was not kept"
  find "out-$name" -type f -exec cmp -s "$src/keep.bin" {} \; -print | grep -q . && fail "$name: a live file came back"

  out=$("$kvbench" quick "$name.img" "$work/quick-$name") || fail "kvbench quick on $name answered $? ($out)"
  echo "$name quick: $out"
  echo "$out" | grep -Eq '^found [0-9]+ saved [0-9]+ failed 0 ' || fail "$name quick output: $out"
  # The deleted tree's files come back below a lost folder, byte for byte.
  for original in inner.txt tree.dat; do
    match=$(find "quick-$name" -path '*/Folder[0-9]*/*' -type f -exec cmp -s "$src/$original" {} \; -print | head -1)
    [ -n "$match" ] || fail "$name quick: no copy of $original below a Folder<n>: $(find "quick-$name" -type f)"
  done
  [ "$(sha256sum "$name.img" | cut -d' ' -f1)" = "$before" ] || fail "$name changed during the scans and saves"
}

run fat16-512 -F 16 -S 512 20480
run fat16-4096 -F 16 -S 4096 -s 1 40960
# 4085 clusters of one sector, one FAT, no alignment: the smallest FAT16 volume.
# 1 reserved + 16 FAT + 32 root sectors + 4085 clusters = 4134 sectors.
total_sectors=4134 run fat16-4085 -F 16 -S 512 -s 1 -f 1 -a -R 1 -r 512 2068
run fat12-floppy -F 12 -f 2 1440
# 4084 clusters: the largest FAT12 volume.
run fat12-4084 -F 12 -S 512 -s 1 -f 2 -a -R 1 -r 240 2062
run fat12-4096 -F 12 -S 4096 -s 1 8192
echo "PASS"
