#!/bin/sh
# kvbench exits cleanly however its scan ended: twenty scans of a cut card, each of which must end with
# exit status 0 or 1 and no sanitizer report (a job worker still finishing at exit once left the loader's
# error buffer to the leak check in some of these runs).
set -u
kvbench=$1
tools="mkfs.fat mcopy mdel"
. "$(dirname "$0")/bench_env.sh"

mkfs.fat -F 32 -C card.img 40960 >/dev/null || fail "mkfs.fat"
head -c 70000 /dev/urandom > photo.jpg
mcopy -i card.img photo.jpg ::/photo.jpg && mdel -i card.img ::/photo.jpg || fail "mtools"
head -c 2000000 card.img > cut.img
for run in $(seq 1 20); do
  "$kvbench" scan cut.img > out.txt 2> err.txt
  status=$?
  [ "$status" -le 1 ] || fail "run $run answered $status: $(cat err.txt)"
  ! grep -q 'Sanitizer' err.txt || fail "run $run: $(cat err.txt)"
done
echo "PASS"
