# The common start of the carving end-to-end scripts, sourced after they set $tools (with the source folder
# as $2): the shared samples (beside the checkout, or beside the folder of worktrees that holds it; skipped
# (77) without them), a FAT32 card of one-sector clusters, place() to write a file with dd at the next odd
# sector of its data area, and came_back() to find a byte-identical copy (named by its kind when one is given).
samples=$2/../shared/fixtures/samples
[ -d "$samples" ] || samples=$2/../../shared/fixtures/samples
tools="$tools mkfs.fat dd od cmp"
. "$(dirname "$0")/bench_env.sh"
[ -d "$samples" ] || { echo "skipped: no samples"; exit 77; }

mkfs.fat -F 32 -s 1 -C card.img 40960 >/dev/null || fail "mkfs.fat"
# The data area starts after the reserved sectors and the two FATs.
field() { od -An -t u"$2" -j "$1" -N "$2" card.img | tr -d ' '; }
sector=$(( $(field 14 2) + $(field 16 1) * $(field 36 4) + 101 ))
place() { # FILE: written at the next sector, which is odd; the next file starts right after it
  dd if="$1" of=card.img bs=512 seek=$sector conv=notrunc status=none || fail "dd $1"
  sector=$(( sector + ($(wc -c < "$1") + 511) / 512 ))
  [ $(( sector % 2 )) -eq 1 ] || sector=$(( sector + 1 ))
}
came_back() { # FILE [KIND]: KIND left out, under any name
  match=$(find out -type f -name "*.${2:-*}" -exec cmp -s "$1" {} \; -print | head -1)
  [ -n "$match" ] || fail "no byte-identical ${2:-} copy of $1 among $(find out -type f -printf '%f %s, ')"
}
