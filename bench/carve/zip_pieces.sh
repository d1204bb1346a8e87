#!/bin/sh
# Raw cards where a piece of ZIP records precedes a photo, each a shape that makes the ZIP measure search or
# inflate a stretch of the card: the time of `kvbench deep` on each, the bytes the scan read (KVBENCH_READS),
# and whether the photo after the piece comes back byte for byte. Run by hand (never in CI).
#
#   flood-N     a stored local header with the data-descriptor flag, then N MiB of descriptor signatures
#   headers     32 MiB of stored local headers with the descriptor flag (31 bytes each, back to back; those
#               that begin a sector are starts) whose descriptors never come
#   chain-N     an N MiB chain of stored deflate blocks with a deflated descriptor-flag local header at the
#               start of every sector (each block runs to the next header's data)
#   ends        a local header whose walk breaks at once, then 1 MiB of end-record signatures
#   clean       16 MiB of zeros
#
#   bench/carve/zip_pieces.sh KVBENCH [SHAPE ...]     (default: every shape, flood of 1, 16 and 64 MiB,
#                                                      chain of 2, 4 and 8 MiB)
set -eu
kvbench=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
shapes=${*:-flood-1 flood-16 flood-64 headers chain-2 chain-4 chain-8 ends clean}
[ -x "$kvbench" ] || { echo "no $kvbench"; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
samples=$here/../../../shared/fixtures/samples
[ -d "$samples" ] || samples=$here/../../../../shared/fixtures/samples
photo=$samples/Google.jpg
[ -f "$photo" ] || { echo "no $photo"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zip_pieces.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
unset KELVANE_DRIVES

for shape in $shapes; do
  rm -rf "$work/out" "$work/card.img"
  python3 - "$shape" "$work/card.img" "$photo" <<'EOF'
import struct, sys
shape, image, photo = sys.argv[1], sys.argv[2], sys.argv[3]
MiB = 1 << 20

def local(flags, method, name=b"a"):
    return struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 0x14, flags, method, 0, 0, 0, 0, 0, len(name), 0) + name

kind, _, size = shape.partition("-")
if kind == "flood":
    piece = local(0x08, 0) + b"PK\x07\x08" * (int(size) * MiB // 4)
elif kind == "headers":
    piece = local(0x08, 0) * (32 * MiB // 31)
elif kind == "chain":
    sectors = int(size) * MiB // 512
    out = bytearray()
    for s in range(sectors):
        head = local(0x08, 8)
        last = s == sectors - 1
        length = 512 - len(head) - 5 if last else 512 - 5
        block = struct.pack("<BHH", 1 if last else 0, length, length ^ 0xFFFF)
        sector = head + block
        sector += bytes(512 - len(sector))
        out += sector
    piece = bytes(out)
elif kind == "ends":
    # A stored entry of 10 bytes, then bytes that are no record: the walk stops there.
    head = struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 0x14, 0, 0, 0, 0, 0, 10, 10, 1, 0) + b"a"
    piece = head + bytes(10) + b"junk" + b"PK\x05\x06" * (MiB // 4)
elif kind == "clean":
    piece = bytes(16 * MiB)
else:
    sys.exit(f"unknown shape {shape}")
piece += bytes(-len(piece) % 512)
with open(image, "wb") as f:
    f.write(piece)
    f.write(open(photo, "rb").read())
    f.write(bytes(-f.tell() % 512 + 64 * 1024))
EOF
  cat "$work/card.img" >/dev/null
  lines=$(KVBENCH_READS=1 "$kvbench" deep "$work/card.img" "$work/out") || { echo "$shape: kvbench deep answered $?"; exit 1; }
  line=$(echo "$lines" | head -1)
  scan_s=$(echo "$line" | sed 's/.*scan_s \([0-9.]*\).*/\1/')
  read_bytes=$(echo "$lines" | sed -n 's/^read_bytes \([0-9]*\) .*/\1/p')
  back=no
  [ -z "$(find "$work/out" -type f -exec cmp -s "$photo" {} \; -print | head -1)" ] || back=yes
  echo "$shape: card $(( $(stat -c %s "$work/card.img") / 1024 )) KiB scan_s $scan_s read_bytes $read_bytes photo_back $back"
done
