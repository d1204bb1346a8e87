# The common start of the kvbench end-to-end scripts, sourced after they set $tools: skip (77) when one of
# the tools is missing, work in a private folder removed at exit, with a key store and drive table of the
# script's own, and fail() to end with a message. The tools that make file systems on image files live in
# the system folders (mkfs.fat, mkntfs, sfdisk), which a normal user's PATH leaves out: they are looked for
# there too, after the user's own, so the scripts run for every user and not only for root.
PATH=$PATH:/usr/sbin:/sbin
export PATH
for tool in $tools; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool missing"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kvbench_test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export XDG_CONFIG_HOME="$work/config"
unset KELVANE_DRIVES

fail() { echo "FAIL: $*"; exit 1; }
