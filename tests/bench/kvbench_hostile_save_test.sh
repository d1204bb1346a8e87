#!/bin/sh
# kvbench OUTDIR end to end against hostile save folders: one mtools-made FAT32 card, saved once into a
# fresh save folder per row of the table below, each with something planted in the way (a folder link, a
# file link, a hard link, a FIFO, a name already taken, folders deeper than PATH_MAX). In every row:
# nothing outside the save folder changes (a neighbour folder is listed with sizes, link counts and hashes
# before and after), every found file is saved once under a name of its own and byte for byte, and the
# card does not change. The card's deleted files collide on purpose: a.txt, b.txt, c.txt and d.txt all
# become "~.txt", DUP.TXT and EUP.TXT (the same bytes once deleted) both "~UP.TXT".
set -u
kvbench=$1
tools="mkfs.fat mcopy mdel mmd sha256sum mkfifo timeout comm"
. "$(dirname "$0")/bench_env.sh"

mkfs.fat -F 32 -C card.img 40960 >/dev/null || fail "mkfs.fat"
mkdir src
n=0
# Each source file has contents of its own, so a hash names one found file.
make_file() {
  n=$((n + 1))
  head -c $((n * 997 + 100)) /dev/urandom > "src/$1"
}
for name in a.txt b.txt c.txt d.txt DUP.TXT EUP.TXT photo.jpg; do
  make_file "$name"
  mcopy -i card.img "src/$name" "::/$name" || fail "mcopy $name"
done
mmd -i card.img ::/DCIM || fail "mmd DCIM"
make_file IMG_0001.JPG
mcopy -i card.img src/IMG_0001.JPG ::/DCIM/IMG_0001.JPG || fail "mcopy into DCIM"
mdel -i card.img ::/a.txt ::/b.txt ::/c.txt ::/d.txt ::/DUP.TXT ::/EUP.TXT ::/photo.jpg ::/DCIM/IMG_0001.JPG \
  || fail "mdel"
# 24 nested folders of 200 characters (4824 bytes of path, past PATH_MAX), a deleted file in each. The
# folders come first: a folder made after a deletion would take the deleted file's entry.
deep=""
for level in $(seq 1 24); do
  letter=$(printf "\\$(printf %o $((96 + level)))")
  deep="$deep/$(printf "%0200d" 0 | tr 0 "$letter")"
  mmd -i card.img "::$deep" || fail "mmd level $level"
done
folder=""
for level in $(seq 1 24); do
  folder="$folder/$(echo "$deep" | cut -d/ -f$((level + 1)))"
  make_file "level$level.bin"
  mcopy -i card.img "src/level$level.bin" "::$folder/level$level.bin" || fail "mcopy level $level"
done
folder=""
for level in $(seq 1 24); do
  folder="$folder/$(echo "$deep" | cut -d/ -f$((level + 1)))"
  mdel -i card.img "::$folder/level$level.bin" || fail "mdel level $level"
done
files=$(ls src | wc -l)
sha256sum src/* | cut -c1-64 | sort > expected.sums
card=$(sha256sum card.img | cut -d' ' -f1)

mkdir neighbour neighbour/sub
head -c 3000 /dev/urandom > neighbour/victim.jpg
head -c 2000 /dev/urandom > neighbour/sub/kept.bin
# Names, types, sizes, link counts and contents of everything in the neighbour folder.
listing() {
  (cd neighbour && find . -printf '%p %y %s %n\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
# The hashes of the plain files below a save folder, however deep (-execdir works one folder at a time).
hashes() {
  find "$1" -type f -execdir sha256sum {} + | cut -c1-64 | sort
}

# What each row plants in its save folder (K is the folder of the drive kvbench scans as K:).
plant() {
  save=$1
  mkdir -p "$save/K"
  case $2 in
    colliding-names) ;;
    folder-link) ln -s "$work/neighbour" "$save/K/DCIM" ;;
    drive-folder-link) rmdir "$save/K" && ln -s "$work/neighbour" "$save/K" ;;
    file-link) ln -s "$work/neighbour/victim.jpg" "$save/K/~hoto.jpg" ;;
    hard-link) ln "$work/neighbour/victim.jpg" "$save/K/~hoto.jpg" ;;
    fifo) mkfifo "$save/K/~hoto.jpg" "$save/K/~.txt" ;;
    fifo-folder) mkfifo "$save/K/DCIM" ;;
    taken-name) echo mine > "$save/K/~hoto.jpg" && echo mine too > "$save/K/~ (2).txt" ;;
    deep-taken-name)
      (cd "$save/K" && for d in $(echo "$deep" | tr '/' ' '); do mkdir "$d" && cd -P "$d" || exit 1; done &&
         echo mine > "~evel24.bin") || fail "deep folders in the save folder" ;;
    *) fail "no such row: $2" ;;
  esac
}

for row in colliding-names folder-link drive-folder-link file-link hard-link fifo fifo-folder taken-name \
           deep-taken-name; do
  save="$work/save-$row"
  plant "$save" "$row"
  before=$(listing)
  hashes "$save" > planted.sums
  touch stamp
  out=$(timeout 60 "$kvbench" scan card.img "$save") || fail "$row: kvbench answered $? ($out)"
  echo "$row: $out"
  echo "$out" | grep -Eq "^found $files saved $files failed 0 " || fail "$row: output line: $out"
  [ "$(listing)" = "$before" ] || fail "$row: the neighbour folder changed"
  # What the save added: every found file once, byte for byte, under names of its own.
  hashes "$save" | comm -13 planted.sums - > saved.sums
  cmp -s saved.sums expected.sums || fail "$row: the saved files are not the found ones: $(diff saved.sums expected.sums)"
  outside=$(find "$work" -newer stamp ! -type d ! -path "$work/save-*" ! -path "$work/config/*" ! -name '*.sums' |
            head -1)
  [ -z "$outside" ] || fail "$row: a file was written outside the save folder: $outside"
  [ "$(sha256sum card.img | cut -d' ' -f1)" = "$card" ] || fail "$row: the card changed"
done

# Names as a save of the colliding names made them; planted things stay as they were.
for name in "~.txt" "~ (2).txt" "~ (3).txt" "~ (4).txt" "~UP.TXT" "~UP (2).TXT" "DCIM/~MG_0001.JPG"; do
  [ -f "$work/save-colliding-names/K/$name" ] || fail "no $name: $(ls "$work/save-colliding-names/K")"
done
[ -f "$work/save-folder-link/K/DCIM (2)/~MG_0001.JPG" ] || fail "the linked folder's file: $(ls "$work/save-folder-link/K")"
[ -f "$work/save-drive-folder-link/K (2)/~hoto.jpg" ] || fail "the linked drive folder's file"
for row in file-link hard-link fifo taken-name; do
  [ -f "$work/save-$row/K/~hoto (2).jpg" ] || fail "$row: no ~hoto (2).jpg: $(ls "$work/save-$row/K")"
done
[ -L "$work/save-file-link/K/~hoto.jpg" ] || fail "the planted link was replaced"
[ -p "$work/save-fifo/K/~hoto.jpg" ] && [ -f "$work/save-fifo/K/~ (5).txt" ] || fail "fifo row: $(ls "$work/save-fifo/K")"
[ -f "$work/save-fifo-folder/K/DCIM (2)/~MG_0001.JPG" ] || fail "the FIFO folder's file"
[ "$(cat "$work/save-taken-name/K/~hoto.jpg")" = mine ] || fail "a file already in the save folder was replaced"
[ -f "$work/save-taken-name/K/~ (5).txt" ] || fail "taken-name: $(ls "$work/save-taken-name/K")"
[ "$(find "$work/save-deep-taken-name" -name '~evel24 (2).bin' | wc -l)" -eq 1 ] || fail "no deep ~evel24 (2).bin"
echo "PASS"
