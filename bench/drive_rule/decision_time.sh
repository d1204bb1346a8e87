#!/bin/bash
# Builds kvrule against a build of the platform layer and times one drive decision with many extra
# processes, each holding files open:  decision_time.sh SOURCE BUILD [PROCESSES] [FILES] [fuse]
#   SOURCE: the source tree (its platform/include and include), BUILD: its build folder (bin/libkvplatform.so).
#   fuse: also mount a mergerfs pool named by a bare word (needs mergerfs and the right to mount), so every
#   open file is placed by its fdinfo instead of being stat()ed.
# Prints kvrule's answer for a free image with and without the extra processes.
set -euo pipefail
src=${1:?source tree}; build=${2:?build folder}; processes=${3:-3000}; files=${4:-20}; fuse=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/kvrule.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    if [[ -n "$fuse" ]]; then fusermount -u "$work/pool" 2>/dev/null || umount "$work/pool" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
g++ -std=c++20 -O2 -I"$src/platform/include" -I"$src/include" "$here/kvrule.cpp" -o "$work/kvrule" \
    -L"$build/bin" -lkvplatform -Wl,-rpath,"$build/bin"
truncate -s 16M "$work/free.img"
if [[ -n "$fuse" ]]; then
    mkdir -p "$work/branch" "$work/pool"
    mergerfs -o fsname=pool "$work/branch" "$work/pool"
    echo "== a FUSE mount: $(grep " $work/pool " /proc/self/mounts)"
fi
echo "== no extra processes"; "$work/kvrule" -n 5 "$work/free.img"
for f in $(seq 1 "$files"); do : > "$work/held$f"; done
redirects=""; for f in $(seq 1 "$files"); do redirects+=" $((f + 2))<$work/held$f"; done
for p in $(seq 1 "$processes"); do
    eval "sleep 600 $redirects &"
    pids+=($!)
done
sleep 1
echo "== $processes extra processes holding $files files each"; "$work/kvrule" -n 5 "$work/free.img"
