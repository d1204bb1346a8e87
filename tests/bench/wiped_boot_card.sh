#!/bin/sh
# A 256 MiB card that "asks to be formatted": 40 photos copied onto a fresh file system, then its boot
# sector wiped, as a card whose first sectors were overwritten looks; or an exFAT card formatted again.
#
#   sh wiped_boot_card.sh SAMPLES KIND CARD PHOTOS
#
# SAMPLES: the shared sample folder (seven of its camera photos); KIND: fat32 (mkfs.fat, mcopy, the first
# 32 sectors zeroed: boot sector, FSInfo and backup boot sector), ntfs (mkntfs, ntfscp, the 16 sectors of
# the boot file zeroed), ntfs-named (the same, but the boot sector keeps its "NTFS" name and loses its
# sector size, so the NTFS plug-in is chosen and refuses it) or exfat (mkfs.exfat; the photos copied in
# through exfat-fuse over a loop device where this machine allows it, else each placed by offset on a
# cluster of the data area; then the card formatted again, as an SDXC card erased by mistake: no plug-in
# reads exFAT); CARD: the image to write; PHOTOS: a folder that receives the 40 originals. Exit 77 when a
# tool is missing, 1 on a failure.
set -u
samples=$1 kind=$2 card=$3 photos=$4
case $kind in
  fat32) need="mkfs.fat mcopy" ;;
  ntfs|ntfs-named) need="mkntfs ntfscp" ;;
  exfat) need="mkfs.exfat od" ;;
  *) echo "unknown kind $kind"; exit 1 ;;
esac
for tool in $need cjpeg awk dd truncate; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool missing"; exit 77; }
done
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$photos" || fail "mkdir $photos"

# Seven photos of real cameras, and 33 made by cjpeg from one noisy picture at other qualities, sizes and
# modes (baseline, progressive, optimised, grey; one above a megabyte), so no two are alike.
for name in Canon.jpg Nikon.jpg Olympus.jpg Pentax.jpg Sony.jpg Minolta.jpg Kodak.jpg; do
  cp "$samples/$name" "$photos/" || fail "no sample $name"
done
noise=$photos/../noise.ppm
awk 'BEGIN { printf "P6\n1024 768\n255\n"; srand(7); for (i = 0; i < 1024 * 768 * 3; i++) printf "%c", int(rand() * 64) + (i % 190) }' \
  > "$noise" || fail "awk"
i=1
while [ $i -le 33 ]; do
  quality=$(( 60 + i ))
  mode=""
  [ $(( i % 3 )) -eq 0 ] && mode="-progressive"
  [ $(( i % 4 )) -eq 1 ] && mode="$mode -optimize"
  [ $(( i % 5 )) -eq 2 ] && mode="$mode -grayscale"
  # shellcheck disable=SC2086
  cjpeg $mode -quality $quality -outfile "$photos/photo$i.jpg" "$noise" || fail "cjpeg $i"
  i=$(( i + 1 ))
done
cjpeg -quality 100 -outfile "$photos/photo33.jpg" "$noise" || fail "cjpeg large"
rm -f "$noise"

# exFAT: the photos copied as a camera or a desktop writes them, through exfat-fuse on a loop device of the
# card; answers non-zero (having undone what it did) where the machine allows no loop device or FUSE mount.
copy_through_fuse() {
  command -v losetup >/dev/null 2>&1 && command -v mount.exfat-fuse >/dev/null 2>&1 || return 1
  loop=$(losetup -f --show "$card" 2>/dev/null) || return 1
  mnt=$(mktemp -d) || { losetup -d "$loop"; return 1; }
  if ! mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1; then
    rmdir "$mnt"; losetup -d "$loop"; return 1
  fi
  copied=0
  cp "$photos"/*.jpg "$mnt/" && copied=1
  umount "$mnt" 2>/dev/null || fusermount -u "$mnt" 2>/dev/null
  rmdir "$mnt"
  losetup -d "$loop"
  [ $copied -eq 1 ]
}

# exFAT without a mount: each photo written by offset from the cluster heap on (its first sector at byte 88
# of the boot sector), 1 MiB in, each on a fresh 32 KiB boundary, where the formatted card keeps no table.
place_by_offset() {
  heap=$(od -An -tu4 -j88 -N4 "$card" | tr -d ' ') || return 1
  [ -n "$heap" ] || return 1
  offset=$(( heap * 512 + 1048576 ))
  for photo in "$photos"/*.jpg; do
    dd if="$photo" of="$card" bs=512 seek=$(( offset / 512 )) conv=notrunc status=none || return 1
    size=$(wc -c < "$photo")
    offset=$(( offset + (size + 32767) / 32768 * 32768 ))
  done
}

rm -f "$card"
truncate -s 256M "$card" || fail "truncate"
case $kind in
  fat32)
    mkfs.fat -F 32 "$card" >/dev/null || fail "mkfs.fat"
    mcopy -i "$card" "$photos"/*.jpg ::/ || fail "mcopy"
    dd if=/dev/zero of="$card" bs=512 count=32 conv=notrunc status=none || fail "dd"
    ;;
  ntfs|ntfs-named)
    mkntfs -F -q -Q "$card" >/dev/null 2>&1 || fail "mkntfs"
    for photo in "$photos"/*.jpg; do
      ntfscp -q "$card" "$photo" "$(basename "$photo")" >/dev/null 2>&1 || fail "ntfscp $photo"
    done
    if [ "$kind" = ntfs ]; then
      dd if=/dev/zero of="$card" bs=512 count=16 conv=notrunc status=none || fail "dd"
    else
      # Bytes per sector (offset 11) and the whole of the boot code after the name become zeros.
      dd if=/dev/zero of="$card" bs=1 seek=11 count=501 conv=notrunc status=none || fail "dd"
    fi
    ;;
  exfat)
    mkfs.exfat "$card" >/dev/null 2>&1 || fail "mkfs.exfat"
    copy_through_fuse || place_by_offset || fail "the photos could not be put on the card"
    mkfs.exfat "$card" >/dev/null 2>&1 || fail "mkfs.exfat (formatted again)"
    ;;
esac
[ "$(ls "$photos" | wc -l)" -eq 40 ] || fail "not 40 photos"
exit 0
