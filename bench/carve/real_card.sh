#!/bin/sh
# A card as a Debian user's would be: a FAT32 image of MIB MiB filled to about three quarters with files that
# the machine's Debian packages install (Java archives, HTML help pages, PDFs, gzip'd documentation, PNG
# pictures, the shim EFI programs) and TIFF and WAV files made from them: the originals (at most 192 MiB of
# them, kept in SRCDIR) are copied with mtools (4 KiB clusters from 512 MiB on) folder after folder until the
# card is that full, then it is quick-formatted with mkfs.fat.
#
#   bench/carve/real_card.sh IMAGE MIB SRCDIR
set -eu
image=$1
mib=$2
src=$3
budget=$(( mib * 1024 * 1024 / 4 * 3 ))
fill=$budget
originals=$(( 192 * 1024 * 1024 ))
[ "$budget" -le "$originals" ] || budget=$originals
mkdir -p "$src"

# Kinds in turn, each from its own sorted list, until the budget is spent: every kind is on the card
# whatever its size.
lists=$(mktemp -d "${TMPDIR:-/tmp}/real_card.XXXXXX")
trap 'rm -rf "$lists"' EXIT
find /usr/share/java -name '*.jar' -type f -size +8k 2>/dev/null | sort > "$lists/jar"
find /usr/share/doc /usr/share/help -name '*.html' -type f -size +4k 2>/dev/null | sort > "$lists/html"
find /usr/share/doc -name '*.pdf' -type f 2>/dev/null | sort > "$lists/pdf"
find /usr/share/doc -name '*.gz' -type f -size +4k 2>/dev/null | sort > "$lists/gz"
find /usr/share/doc /usr/share/icons /usr/share/pixmaps -name '*.png' -type f -size +16k 2>/dev/null | sort > "$lists/png"
find /usr/lib/shim -name '*.efi*' -type f 2>/dev/null | sort > "$lists/efi"
used=0
n=0
round=1
while [ "$used" -lt "$budget" ]; do
  added=0
  for kind in jar html pdf gz png efi; do
    f=$(sed -n "${round}p" "$lists/$kind")
    [ -n "$f" ] || continue
    size=$(stat -c %s "$f")
    [ $(( used + size )) -le "$budget" ] || continue
    n=$(( n + 1 ))
    base=$(basename "$f")
    cp "$f" "$src/$n-$base"
    used=$(( used + size ))
    added=1
  done
  # Now and then a TIFF and a WAV made from what is there.
  if [ $(( round % 32 )) -eq 1 ] && command -v convert >/dev/null; then
    png=$(sed -n "${round}p" "$lists/png")
    if [ -n "$png" ]; then
      n=$(( n + 1 ))
      convert "$png" -compress none "$src/$n-picture.tif" 2>/dev/null && used=$(( used + $(stat -c %s "$src/$n-picture.tif") )) ||
        rm -f "$src/$n-picture.tif"
    fi
  fi
  if [ $(( round % 32 )) -eq 1 ] && command -v ffmpeg >/dev/null; then
    n=$(( n + 1 ))
    ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$(( 200 + round )):duration=4" -ac 2 -c:a pcm_s16le "$src/$n-tone.wav" &&
      used=$(( used + $(stat -c %s "$src/$n-tone.wav") )) || rm -f "$src/$n-tone.wav"
  fi
  [ "$added" -eq 1 ] || break
  round=$(( round + 1 ))
done

# 4 KiB clusters where FAT32 allows them (it needs 65,525 clusters), else one sector.
cluster=8
[ "$mib" -ge 512 ] || cluster=1
rm -f "$image"
mkfs.fat -F 32 -s $cluster -C "$image" $(( mib * 1024 )) >/dev/null
copied=0
copy=0
while [ "$copied" -lt "$fill" ]; do
  mmd -i "$image" "::/R$copy"
  mcopy -i "$image" "$src"/* "::/R$copy/"
  copied=$(( copied + used ))
  copy=$(( copy + 1 ))
  [ $(( copied + used )) -le "$fill" ] || break
done
mkfs.fat -F 32 -s $cluster "$image" >/dev/null
echo "real-file card: $(ls "$src" | wc -l) files of $(( used / 1048576 )) MiB, $copy copies on $mib MiB"
