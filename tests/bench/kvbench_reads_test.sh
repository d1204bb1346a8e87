#!/bin/sh
# KVBENCH_READS: the bytes a scan read against the image's size where the kernel counts them; where
# /proc/self/io tells nothing (here a new process and mount namespace with /dev/null over kvbench's own io
# file), kvbench answers 3 and prints no ratio, so no check passes on a ratio of 0. Skipped (77) where
# namespaces cannot be made.
set -u
kvbench=$1
tools="mkfs.fat mcopy mdel unshare mount"
. "$(dirname "$0")/bench_env.sh"

mkfs.fat -F 32 -C card.img 40960 >/dev/null || fail "mkfs.fat"
head -c 70000 /dev/urandom > photo.jpg
mcopy -i card.img photo.jpg ::/photo.jpg && mdel -i card.img ::/photo.jpg || fail "mtools"

out=$(KVBENCH_READS=1 "$kvbench" scan card.img) || fail "kvbench scan answered $? ($out)"
echo "$out" | grep -q '^read_bytes [1-9][0-9]* image_bytes 41943040 read_ratio ' || fail "no read count: $out"

# Root makes the namespaces as they are; a normal user makes them inside a user namespace of its own.
ns=
for flags in "-m -p -f --mount-proc" "-r -m -p -f --mount-proc"; do
  # shellcheck disable=SC2086
  unshare $flags sh -c 'mount --bind /dev/null /proc/1/io' 2>/dev/null && { ns=$flags; break; }
done
[ -n "$ns" ] || { echo "skipped: no namespace to hide /proc/self/io in"; exit 77; }
# kvbench is process 1 of the new namespace: the shell that hides the file execs it.
# shellcheck disable=SC2086
out=$(KVBENCH_READS=1 unshare $ns sh -c 'mount --bind /dev/null /proc/1/io && exec "$0" scan card.img' \
      "$kvbench" 2>err.txt)
status=$?
[ "$status" -eq 3 ] || fail "kvbench answered $status without a read count ($out; $(cat err.txt))"
! echo "$out" | grep -q '^read_bytes' || fail "a ratio without a read count: $out"
grep -q '/proc/self/io' err.txt || fail "no word of the missing count: $(cat err.txt)"
echo "PASS"
