#!/usr/bin/env python3
"""NTFS volumes whose MFT record 0 lies in one middle run of the MFT's own run list: what kvbench's deleted-file
scan finds, saves and gives back byte for byte, and whether it says it did not complete, beside another kvbench
(the last round's build) and The Sleuth Kit's fls/icat.

    lying_mft_runs.py BUILD_DIR [OTHER_KVBENCH] [--volumes=12,1000,9000] [--reads]

Volumes are made with mkntfs and the tests' fixture tool (BUILD_DIR/tests/ntfs_fixture_tool): one whose MFT
grew in a dozen runs (96 MiB, 27 deleted files of 5,000 bytes), one whose MFT grew in several hundred
(64 MiB, 400 deleted files of 3,000 bytes; its run list goes on in extension records) and, asked for with
--volumes, one whose MFT grew in some 8,600 the same way (832 MiB, the same 400 deleted files; a minute
to make). The lies change the middle run of the runs record 0 itself holds: sparse, one cluster too
long, naming the next run's clusters, naming the run before's, shifted by one cluster; in record 0 and its
mirror copy, or in record 0 alone. Where record 0 holds the whole run list, the two copies of record 0 also
tell different stories: cut consistently (runs and sizes ending before the last run that holds records),
sizes cut to a quarter, the last run that holds records half as long.
With --reads, the reads (pread64 calls, under strace) of the saves on the sound volumes, per saved file.

    lying_mft_runs.py BUILD_DIR [OTHER_KVBENCH] --told-apart [--told-apart-volume=1000-room]
    lying_mft_runs.py lie IMAGE LIE [VICTIM]

--told-apart: on the 12-run volume, the lies of TOLD_APART (the two copies of record 0 lying in different
runs, the mirror or record 0 naming a stale copy of a run or the mirror every cluster, a record rewritten
between the scan and the save, under gdb): found, saved, byte-identical, saved with another file's bytes, what
kvbench said, its answer and the scan's bytes read, for the deleted-file scan and the quick scan, beside the
other build and TSK; the last rows make the victim's two records differ in their times or name alone, in
clocks that point opposite ways, or make the newer one a folder. --told-apart-volume=1000-room makes those of
ON_MANY_RUNS on the ~1,000-run volume instead (1000-room: its filler deleted, so the copies have room). `lie` makes one of those lies on an image of either volume
(the tests use it) and prints the victim and the other file.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile


def pattern_bytes(size, seed):
    """The tests' patternBytes: the bytes the fixture tool's series command writes."""
    out = bytearray(size)
    x = (seed * 2654435761 + 1) & 0xFFFFFFFF
    for i in range(size):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out[i] = x & 0xFF
    return bytes(out)


def runs_volume(mib, holes, records):
    """A volume whose free space lies only in holes of 4 KiB (`holes` files of 4 KiB written, every second one
    deleted again), then `records` empty files that grow the MFT a run per hole, one of each six from the
    2000th deleted again, and 600 files of 3,000 bytes written into the freed records, two of each three
    deleted."""
    return (mib, [["mkdir", "/S", "many", "/S", str(holes), "fill", "/filler"],
                  ["thin", "/S", str(holes)],
                  ["mkdir", "/M", "series", "/M", str(records), "0", "0"],
                  ["sieve", "/M", str(records), "6", "2000"],
                  ["mkdir", "/E", "series", "/E", "600", "3000", "100"],
                  ["sieve", "/E", "600", "3", "0", "sieve", "/E", "600", "3", "1"]], (600, 3000, 100))


VOLUMES = {
    # name: (MiB, fixture tool steps, deleted files: count, bytes, seed)
    "12": (96, [["mkdir", "/D", "series", "/D", "700", "122880", "7", "fill", "/filler"],
                ["sieve", "/D", "700", "3", "0"],
                ["mkdir", "/M", "series", "/M", "1800", "0", "0"],
                ["sieve", "/D", "700", "3", "1", "sieve", "/D", "700", "3", "2", "delete", "/filler"],
                ["mkdir", "/R", "series", "/R", "467", "0", "0"],
                ["sieve", "/M", "1800", "45", "0"],
                ["mkdir", "/E", "series", "/E", "40", "5000", "100"],
                ["sieve", "/E", "40", "3", "0", "sieve", "/E", "40", "3", "1"]], (40, 5000, 100)),
    "1000": runs_volume(64, 4000, 6000),
    # The same, the filler deleted at the end: room for the copies the lies of ON_MANY_RUNS make.
    "1000-room": (lambda v: (v[0], v[1] + [["delete", "/filler"]], v[2]))(runs_volume(64, 4000, 6000)),
    "9000": runs_volume(832, 52000, 106500),
}


def boot_of(image):
    with open(image, "rb") as f:
        b = f.read(512)
    bps = struct.unpack_from("<H", b, 11)[0]
    cluster = bps * b[13]
    c = struct.unpack_from("<b", b, 64)[0]
    record = 1 << -c if c < 0 else c * cluster
    return {"cluster": cluster, "record": record, "mft": struct.unpack_from("<Q", b, 48)[0],
            "mirror": struct.unpack_from("<Q", b, 56)[0], "clusters": struct.unpack_from("<Q", b, 40)[0] * bps // cluster}


def read_record(image, offset, size):
    with open(image, "rb") as f:
        f.seek(offset)
        r = bytearray(f.read(size))
    usa, count = struct.unpack_from("<HH", r, 4)
    for i in range(1, count):
        r[i * 512 - 2:i * 512] = r[usa + 2 * i:usa + 2 * i + 2]
    return r


def write_record(image, offset, r):
    r = bytearray(r)
    usa, count = struct.unpack_from("<HH", r, 4)
    for i in range(1, count):
        r[usa + 2 * i:usa + 2 * i + 2] = r[i * 512 - 2:i * 512]
        r[i * 512 - 2:i * 512] = r[usa:usa + 2]
    with open(image, "r+b") as f:
        f.seek(offset)
        f.write(r)


def data_attribute(r):
    a = struct.unpack_from("<H", r, 20)[0]
    while a + 16 <= len(r):
        t, length = struct.unpack_from("<II", r, a)
        if t == 0xFFFFFFFF or length == 0:
            return None
        if t == 0x80 and r[a + 8] and r[a + 9] == 0 and struct.unpack_from("<Q", r, a + 16)[0] == 0:
            return a, length
        a += length
    return None


def decode_runs(r, at):
    runs, lcn = [], 0
    while r[at]:
        h = r[at]
        nl, no = h & 15, h >> 4
        count = int.from_bytes(r[at + 1:at + 1 + nl], "little")
        if no:
            lcn += int.from_bytes(r[at + 1 + nl:at + 1 + nl + no], "little", signed=True)
            runs.append([count, lcn])
        else:
            runs.append([count, None])
        at += 1 + nl + no
    return runs


def encode_runs(runs):
    out, last = bytearray(), 0
    for count, lcn in runs:
        length = count.to_bytes((count.bit_length() + 8) // 8, "little")
        delta = b""
        if lcn is not None:
            d = lcn - last
            last = lcn
            n = 1
            while not (-(1 << (8 * n - 1)) <= d < (1 << (8 * n - 1))):
                n += 1
            delta = d.to_bytes(n, "little", signed=True)
        out.append(len(delta) << 4 | len(length))
        out += length + delta
    out.append(0)
    return out


def runs_of(image, offset, size):
    r = read_record(image, offset, size)
    a, _ = data_attribute(r)
    return decode_runs(r, a + struct.unpack_from("<H", r, a + 32)[0])


def lie_in_runs(runs, kind, mid):
    runs = [list(x) for x in runs]
    if kind == "sparse":
        runs[mid][1] = None
    elif kind == "one cluster too long":
        runs[mid][0] += 1
    elif kind == "names the next run's clusters":
        runs[mid][1] = runs[mid + 1][1]
    elif kind == "names the run before's clusters":
        runs[mid][1] = runs[mid - 1][1]
    elif kind == "shifted by one cluster":
        runs[mid][1] += 1
    return runs


SIZES = (40, 48, 56)  # allocated, data and initialised size in a non-resident attribute


def sizes_of(image, offset, size):
    r = read_record(image, offset, size)
    a, _ = data_attribute(r)
    return [struct.unpack_from("<Q", r, a + at)[0] for at in SIZES]


def patch_sizes(image, offset, size, sizes):
    r = read_record(image, offset, size)
    a, _ = data_attribute(r)
    for at, value in zip(SIZES, sizes):
        struct.pack_into("<Q", r, a + at, value)
    write_record(image, offset, r)


def last_run_with_records(runs, boot, data_size):
    """The index of the run that holds the MFT's last record below its data size."""
    vcn = 0
    last = (data_size // boot["record"] - 1) * boot["record"] // boot["cluster"]
    for i, (count, _) in enumerate(runs):
        if vcn <= last < vcn + count:
            return i
        vcn += count
    return None


def copy_stories(runs, sizes, boot):
    """What one copy of record 0 says of the MFT, (runs, sizes), by name: the stories two copies tell apart."""
    k = last_run_with_records(runs, boot, sizes[1])
    if k is None or k == 0:
        return None
    cut = sum(c for c, _ in runs[:k]) * boot["cluster"]
    quarter = [s // 4 // boot["record"] * boot["record"] for s in sizes]
    half = [list(x) for x in runs]
    half[k][0] = max(1, half[k][0] // 2)
    return {"sound": (runs, sizes), "cut consistently": (runs[:k], [cut, cut, cut]),
            "sizes cut to a quarter": (runs, quarter), "last run half as long": (half, sizes)}


# (record 0, the mirror's record 0)
TWO_STORIES = [("cut consistently", "sound"), ("sizes cut to a quarter", "cut consistently"),
               ("sizes cut to a quarter", "last run half as long")]


def patch_runs(image, offset, size, runs):
    r = read_record(image, offset, size)
    a, length = data_attribute(r)
    at = a + struct.unpack_from("<H", r, a + 32)[0]
    encoded = encode_runs(runs)
    room = a + length - at
    if len(encoded) > room:
        return False
    r[at:at + room] = encoded + bytes(room - len(encoded))
    write_record(image, offset, r)
    return True


def write_attribute_runs(image, offset, size, runs, attribute=None):
    """Rewrites the run list of a record's unnamed $DATA (record 0's, or the non-resident one at `attribute`),
    moving the attributes after it, so a run list of any length fits while the record has room."""
    r = read_record(image, offset, size)
    a, length = attribute if attribute else data_attribute(r)
    at = a + struct.unpack_from("<H", r, a + 32)[0]
    body = bytes(r[a:at]) + bytes(encode_runs(runs))
    body += bytes(-len(body) % 8)
    used = struct.unpack_from("<I", r, 24)[0]
    rest = bytes(r[a + length:used])
    if a + len(body) + len(rest) > size:
        return False
    body = bytearray(body)
    struct.pack_into("<I", body, 4, len(body))
    r[a:] = body + rest + bytes(size - a - len(body) - len(rest))
    struct.pack_into("<I", r, 24, a + len(body) + len(rest))
    write_record(image, offset, r)
    return True


def named_data(r):
    """The name of a record's first $FILE_NAME and the (attribute, length) of its non-resident unnamed $DATA."""
    a = struct.unpack_from("<H", r, 20)[0]
    name, data = None, None
    while a + 16 <= len(r):
        t, length = struct.unpack_from("<II", r, a)
        if t == 0xFFFFFFFF or length == 0:
            break
        if t == 0x30 and not r[a + 8] and name is None:
            v = a + struct.unpack_from("<H", r, a + 20)[0]
            name = r[v + 66:v + 66 + 2 * r[v + 64]].decode("utf-16-le", "replace")
        if t == 0x80 and r[a + 8] and r[a + 9] == 0:
            data = (a, length)
        a += length
    return name, data


def mft_files(image, boot, runs):
    """Every base record the runs hold that names a file: name -> (record, byte offset, in use, data runs)."""
    files, vcn = {}, 0
    for count, lcn in runs:
        per = count * boot["cluster"] // boot["record"]
        first = vcn * boot["cluster"] // boot["record"]
        vcn += count
        if lcn is None:
            continue
        for i in range(per):
            at = lcn * boot["cluster"] + i * boot["record"]
            r = read_record(image, at, boot["record"])
            if r[:4] != b"FILE" or struct.unpack_from("<Q", r, 32)[0] != 0:
                continue
            name, data = named_data(r)
            if name is None or data is None:
                continue
            a, _ = data
            files[name] = (first + i, at, bool(r[22] & 1), decode_runs(r, a + struct.unpack_from("<H", r, a + 32)[0]),
                           data)
    return files


def free_clusters(image, boot, runs, want, avoid=()):
    """The first stretch of `want` clusters the $Bitmap shows free, outside the stretches in `avoid`."""
    r = read_record(image, runs[0][1] * boot["cluster"] + 6 * boot["record"], boot["record"])
    a, _ = data_attribute(r)
    bitmap = bytearray()
    with open(image, "rb") as f:
        for count, lcn in decode_runs(r, a + struct.unpack_from("<H", r, a + 32)[0]):
            f.seek(lcn * boot["cluster"])
            bitmap += f.read(count * boot["cluster"])
    run = 0
    # The $Bitmap's last bytes may say nothing of clusters past the volume's end: they are never free.
    for c in range(1, min(len(bitmap) * 8, boot.get("clusters", len(bitmap) * 8))):
        used = bitmap[c // 8] >> (c % 8) & 1 or any(s <= c < s + n for s, n in avoid)
        run = 0 if used else run + 1
        if run == want:
            return c - want + 1
    return None


def run_of(runs, boot, record):
    vcn = 0
    for i, (count, _) in enumerate(runs):
        if vcn <= record * boot["record"] // boot["cluster"] < vcn + count:
            return i
        vcn += count
    return None


# The lies of the two copies of record 0 that tell runs apart, on the 12-run volume, and a record rewritten
# between the scan and the save: (name, what it is).
TOLD_APART = [
    ("stale-run", "the mirror moves the victim's run to a stale copy (its record naming another deleted file's "
                  "clusters) and adds an empty 64-cluster run, its data and allocated sizes grown"),
    ("stale-run-last-sparse", "the same mirror, record 0's last run that holds records sparse"),
    ("each-copy-one-run", "record 0's middle run sparse, the mirror's last run that holds records sparse"),
    ("mirror-every-cluster", "the mirror naming every cluster as MFT, data and allocated sizes grown, the "
                             "initialised size kept"),
    ("rewritten", "the victim's record rewritten in place between the scan and the save: its run names another "
                  "deleted file's clusters, its sequence number and flags kept"),
    ("stale-run-in-record-0", "record 0 names a stale copy of the victim's run (its record naming another deleted "
                              "file's clusters), the mirror the live run"),
    ("stale-run-tie", "record 0 names a stale copy of the victim's run, its record there naming free clusters that "
                      "no record names (holding another deleted file's bytes), the mirror the live run: nothing "
                      "tells the two records apart"),
    # The mirror names a stale copy of the victim's run, record 0 the live run; the victim's two records differ:
    ("times-only", "in their $STANDARD_INFORMATION times alone"),
    ("name-only", "in their name alone (one letter)"),
    ("clocks-opposite", "the live record newer by its LSN, the stale one by its sequence number and naming free "
                        "clusters that hold another deleted file's bytes, the $Bitmap marking the live record's "
                        "clusters in use"),
    ("newer-folder", "the live record a folder and newer by its LSN, the stale one naming another deleted file's "
                     "clusters"),
    ("mirror-record-0-lsn", "the mirror's copy of record 0 differing from record 0 in its LSN alone"),
]

# The lies above made on the ~1,000-run volume too (--told-apart-volume=1000-room, the filler deleted so that
# the copies have room): the victim's run lies in the part of the MFT's run list that record 0 itself holds.
ON_MANY_RUNS = ["stale-run-in-record-0", "stale-run-tie", "times-only", "name-only", "clocks-opposite",
                "newer-folder", "mirror-record-0-lsn"]


def patch_record(image, offset, size, change):
    r = read_record(image, offset, size)
    change(r)
    write_record(image, offset, r)


def attribute_value(r, kind):
    """Where the resident value of a record's first attribute of `kind` begins."""
    a = struct.unpack_from("<H", r, 20)[0]
    while a + 24 <= len(r):
        t, length = struct.unpack_from("<II", r, a)
        if t == 0xFFFFFFFF or length == 0:
            return None
        if t == kind and not r[a + 8]:
            return a + struct.unpack_from("<H", r, a + 20)[0]
        a += length
    return None


def mark_in_use(image, boot, runs, first, count):
    """The clusters [first, first + count) marked in use in the $Bitmap."""
    r = read_record(image, runs[0][1] * boot["cluster"] + 6 * boot["record"], boot["record"])
    a, _ = data_attribute(r)
    pieces = decode_runs(r, a + struct.unpack_from("<H", r, a + 32)[0])
    with open(image, "r+b") as f:
        for c in range(first, first + count):
            byte, vcn = c // 8, 0
            for n, lcn in pieces:
                if byte < (vcn + n) * boot["cluster"]:
                    at = lcn * boot["cluster"] + byte - vcn * boot["cluster"]
                    f.seek(at)
                    b = f.read(1)[0]
                    f.seek(at)
                    f.write(bytes([b | 1 << (c % 8)]))
                    break
                vcn += n


def stale_copy_of_run(image, boot, runs, record):
    """The run that holds `record` copied to free clusters: (its index, the copy's first cluster, its length, the
    byte offset of the record's stale copy)."""
    j = run_of(runs, boot, record)
    count, lcn = runs[j]
    copy = free_clusters(image, boot, runs, count)
    with open(image, "r+b") as f:
        f.seek(lcn * boot["cluster"])
        held = f.read(count * boot["cluster"])
        f.seek(copy * boot["cluster"])
        f.write(held)
    vcn = sum(c for c, _ in runs[:j])
    return j, copy, count, copy * boot["cluster"] + record * boot["record"] - vcn * boot["cluster"]


def loose_copy(image, boot, runs, named, avoid):
    """The bytes of the clusters `named` copied, in order, to clusters the $Bitmap shows free and no record names
    (outside `avoid`): the one run that names them there."""
    need = sum(c for c, _ in named)
    loose = free_clusters(image, boot, runs, need, avoid=avoid)
    with open(image, "r+b") as f:
        at = loose
        for c, l in named:
            f.seek(l * boot["cluster"])
            held = f.read(c * boot["cluster"])
            f.seek(at * boot["cluster"])
            f.write(held)
            at += c
    return [[need, loose]]


def tell_apart(image, row, victim_name=None):
    """Makes the lie `row` of TOLD_APART on an image of the 12-run volume; answers (victim, other): the deleted
    file whose bytes a believed lie gives as another's, and that other file."""
    boot = boot_of(image)
    mft = boot["mft"] * boot["cluster"]
    mirror = boot["mirror"] * boot["cluster"]
    runs = runs_of(image, mft, boot["record"])
    sizes = sizes_of(image, mft, boot["record"])
    files = mft_files(image, boot, runs)
    deleted = {n: f for n, f in files.items() if not f[2] and re.fullmatch(r"f\d+", n) and f[3]}
    last = last_run_with_records(runs, boot, sizes[1])
    if last is None:
        last = len(runs)  # the run list goes on in extension records: every run record 0 holds is a middle one
    # The victim: a deleted file whose record lies in a middle run, neither the first nor the last with records.
    middle = [n for n, f in sorted(deleted.items(), key=lambda x: int(x[0][1:]))
              if 0 < run_of(runs, boot, f[0]) < last]
    # The middle one, or the nearest to it whose run has a copy's room in free clusters (a volume whose free
    # space lies only in single-cluster holes has room for a copy of a single-cluster run alone).
    by_distance = sorted(middle, key=lambda n: abs(middle.index(n) - len(middle) // 2))
    room = [n for n in by_distance[:64]
            if free_clusters(image, boot, runs, runs[run_of(runs, boot, deleted[n][0])][0]) is not None]
    victim = victim_name or (room or by_distance)[0]
    other = next(n for n in sorted(deleted, key=lambda x: int(x[1:]))
                 if n != victim and deleted[n][3][0][1] != deleted[victim][3][0][1])
    v = deleted[victim]
    if row == "rewritten":
        write_attribute_runs(image, v[1], boot["record"], deleted[other][3], v[4])
        return victim, other
    if row in ("stale-run", "stale-run-last-sparse"):
        j = run_of(runs, boot, v[0])
        count, lcn = runs[j]
        copy = free_clusters(image, boot, runs, count)
        empty = free_clusters(image, boot, runs, 64, avoid=[(copy, count)])
        with open(image, "r+b") as f:
            f.seek(lcn * boot["cluster"])
            held = f.read(count * boot["cluster"])
            f.seek(copy * boot["cluster"])
            f.write(held)
            f.seek(empty * boot["cluster"])
            f.write(bytes(64 * boot["cluster"]))
        vcn = sum(c for c, _ in runs[:j])
        stale = copy * boot["cluster"] + v[0] * boot["record"] - vcn * boot["cluster"]
        write_attribute_runs(image, stale, boot["record"], deleted[other][3], v[4])
        lying = [list(x) for x in runs]
        lying[j][1] = copy
        lying.append([64, empty])
        grown = 64 * boot["cluster"]
        write_attribute_runs(image, mirror, boot["record"], lying)
        patch_sizes(image, mirror, boot["record"], [sizes[0] + grown, sizes[1] + grown, sizes[2]])
        if row == "stale-run-last-sparse":
            own = [list(x) for x in runs]
            own[last][1] = None
            write_attribute_runs(image, mft, boot["record"], own)
        return victim, other
    if row in ("stale-run-in-record-0", "stale-run-tie"):
        j, copy, count, stale = stale_copy_of_run(image, boot, runs, v[0])
        named = deleted[other][3]
        if row == "stale-run-tie":
            named = loose_copy(image, boot, runs, named, [(copy, count)])
        write_attribute_runs(image, stale, boot["record"], named, v[4])
        lying = [list(x) for x in runs]
        lying[j][1] = copy
        write_attribute_runs(image, mft, boot["record"], lying)
        return victim, other
    if row in ("times-only", "name-only", "clocks-opposite", "newer-folder"):
        j, copy, count, stale = stale_copy_of_run(image, boot, runs, v[0])
        live = v[1]
        size = boot["record"]
        if row == "times-only":
            def older(r):
                at = attribute_value(r, 0x10)
                for k in range(4):
                    struct.pack_into("<Q", r, at + 8 * k, struct.unpack_from("<Q", r, at + 8 * k)[0] - 10 ** 9)
            patch_record(image, stale, size, older)
        elif row == "name-only":
            patch_record(image, stale, size, lambda r: r.__setitem__(attribute_value(r, 0x30) + 66, ord("g")))
        elif row == "clocks-opposite":
            write_attribute_runs(image, stale, size, loose_copy(image, boot, runs, deleted[other][3], [(copy, count)]),
                                 v[4])
            patch_record(image, live, size, lambda r: struct.pack_into("<Q", r, 8, 200))
            patch_record(image, stale, size, lambda r: (struct.pack_into("<Q", r, 8, 100),
                                                        struct.pack_into("<H", r, 16, struct.unpack_from("<H", r, 16)[0] + 1)))
            for c, l in v[3]:
                if l is not None:
                    mark_in_use(image, boot, runs, l, c)
        elif row == "newer-folder":
            write_attribute_runs(image, stale, size, deleted[other][3], v[4])
            patch_record(image, live, size, lambda r: (struct.pack_into("<Q", r, 8, 200),
                                                       struct.pack_into("<H", r, 22, 3)))
            patch_record(image, stale, size, lambda r: struct.pack_into("<Q", r, 8, 100))
        lying = [list(x) for x in runs]
        lying[j][1] = copy
        write_attribute_runs(image, mirror, size, lying)
        return victim, other
    if row == "mirror-record-0-lsn":
        # The mirror's copy of record 0 differs from record 0 in its LSN alone.
        patch_record(image, mirror, boot["record"], lambda r: struct.pack_into("<Q", r, 8, struct.unpack_from("<Q", r, 8)[0] + 7))
        return victim, other
    if row == "each-copy-one-run":
        own = [list(x) for x in runs]
        own[len(runs) // 2][1] = None
        theirs = [list(x) for x in runs]
        theirs[last][1] = None
        write_attribute_runs(image, mft, boot["record"], own)
        write_attribute_runs(image, mirror, boot["record"], theirs)
        return victim, other
    if row == "mirror-every-cluster":
        with open(image, "rb") as f:
            b = f.read(512)
        clusters = struct.unpack_from("<Q", b, 40)[0] * struct.unpack_from("<H", b, 11)[0] // boot["cluster"]
        # The MFT's own runs, then every other cluster of the volume after them.
        every, at = [list(x) for x in runs], 0
        for lcn, count in sorted((l, c) for c, l in runs if l is not None):
            if lcn > at:
                every.append([lcn - at, at])
            at = max(at, lcn + count)
        if at < clusters:
            every.append([clusters - at, at])
        grown = sum(c for c, _ in every) * boot["cluster"]
        write_attribute_runs(image, mirror, boot["record"], every)
        patch_sizes(image, mirror, boot["record"], [grown, grown, sizes[2]])
        return victim, other
    raise SystemExit("no such lie: " + row)


def kvbench(binary, image, out):
    shutil.rmtree(out, ignore_errors=True)
    env = dict(os.environ)
    env.pop("KELVANE_DRIVES", None)
    p = subprocess.run([binary, "scan", image, out], capture_output=True, text=True, env=env)
    m = re.search(r"found (\d+) saved (\d+) failed (\d+)", p.stdout)
    found, saved = (int(m.group(1)), int(m.group(2))) if m else (0, 0)
    return found, saved, "did not complete" in p.stderr, p.returncode


def kvbench_told_apart(binary, image, out, rewrite=None, mode="scan"):
    """kvbench scan with its saves and the scan's bytes read: (found, saved, failed, said, answer, read). With
    `rewrite` (a shell command), it runs under gdb and the command changes the image when the first save begins."""
    shutil.rmtree(out, ignore_errors=True)
    env = dict(os.environ)
    env.pop("KELVANE_DRIVES", None)
    env["KVBENCH_READS"] = "1"
    command = [binary, mode, image, out]
    if rewrite:
        command = ["gdb", "-q", "-batch", "-ex", "set breakpoint pending on",
                   "-ex", "break kv::engine::SaveDeletedFileTo", "-ex", "run", "-ex", "shell " + rewrite,
                   "-ex", "delete", "-ex", "continue", "--args"] + command
    p = subprocess.run(command, capture_output=True, text=True, env=env)
    m = re.search(r"found (\d+) saved (\d+) failed (\d+)", p.stdout)
    found, saved, failed = (int(m.group(1)), int(m.group(2)), int(m.group(3))) if m else (0, 0, 0)
    r = re.search(r"read_bytes (\d+)", p.stdout)
    answer = re.search(r"exited with code (\d+)", p.stdout) if rewrite else None
    code = int(answer.group(1)) if answer else (0 if rewrite else p.returncode)
    said = [w for w in ("did not complete", "disagree", "could not be saved") if w in p.stderr + p.stdout]
    return found, saved, failed, ", ".join(said) or "-", code, int(r.group(1)) if r else 0


def saved_key(root, name, by_name):
    """A saved file's key in the expected bytes: its folder and name, or (`by_name`) its name without the
    extension a quick scan's save may add."""
    return os.path.splitext(name)[0] if by_name else os.path.basename(root) + "/" + name


def other_bytes(out, expected, by_name=False):
    """Saved files of the volume whose bytes are not their own: (count, "name = whose bytes" for each)."""
    names = []
    for root, _, files in os.walk(out):
        for name in files:
            key = saved_key(root, name, by_name)
            with open(os.path.join(root, name), "rb") as f:
                data = f.read()
            if key in expected and data != expected[key]:
                whose = [k for k, v in expected.items() if k != key and v == data]
                names.append(key + " = " + (whose[0] if whose else "?"))
    return len(names), names


def told_apart_rows(build, other, tool, work, volume="12"):
    """The lies of TOLD_APART on the 12-run volume (on the ~1,000-run one those of ON_MANY_RUNS): each build's
    and TSK's answers."""
    sound = os.path.join(work, "sound-told-apart.img")
    expected = make_volume(tool, volume, sound)
    count, size, seed = VOLUMES[volume][2]
    this = os.path.join(build, "bin", "kvbench")
    script = os.path.abspath(__file__)
    have_tsk = shutil.which("fls") and shutil.which("icat")
    print("| lie | build | found | saved | byte-identical | other bytes | said | answer | scan read (MB) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for row, what in TOLD_APART:
        if volume != "12" and row not in ON_MANY_RUNS:
            continue
        image = os.path.join(work, "told-apart.img")
        for label, binary in [("this", this)] + ([("last round", other)] if other else []):
            shutil.copyfile(sound, image)
            rewrite = None
            if row == "rewritten":
                rewrite = "python3 %s lie %s rewritten > /dev/null" % (script, image)
            else:
                tell_apart(image, row)
            out = os.path.join(work, "out")
            found, saved, failed, said, code, read = kvbench_told_apart(binary, image, out, rewrite)
            n, names = other_bytes(out, expected)
            print("| %s | %s | %d | %d (failed %d) | %d | %d %s | %s | %d | %.1f |" % (
                row, label, found, saved, failed, identical(out, expected), n, " ".join(names), said, code,
                read / 1e6), flush=True)
            if rewrite:
                continue
            # The quick scan of the same image: every file it finds by its record, live ones too, by name.
            found, saved, failed, said, code, read = kvbench_told_apart(binary, image, out, mode="quick")
            everything = {"f%d" % i: pattern_bytes(size, seed + i) for i in range(count)}
            n, names = other_bytes(out, everything, by_name=True)
            print("| %s | %s, quick | %d | %d (failed %d) | %d | %d %s | %s | %d | %.1f |" % (
                row, label, found, saved, failed, identical(out, everything, by_name=True), n, " ".join(names),
                said, code, read / 1e6), flush=True)
        if have_tsk:
            shutil.copyfile(sound, image)
            if row != "rewritten":
                tell_apart(image, row)
            p = subprocess.run(["fls", "-r", "-d", "-p", "-F", image], capture_output=True, text=True)
            if row == "rewritten":
                tell_apart(image, row)
            found = same = wrong = 0
            for line in p.stdout.splitlines():
                m = re.match(r"[-r]/[-r] \* (\d+)(?:-\d+-\d+)?:\t(.*)$", line)
                key = "/".join(m.group(2).split("/")[-2:]) if m else None
                if key not in expected:
                    continue
                found += 1
                data = subprocess.run(["icat", image, m.group(1)], capture_output=True).stdout
                same += data == expected[key]
                wrong += data != expected[key] and len(data) > 0
            print("| %s | TSK | %d | - | %d | %d | %s | %d | - |" % (row, found, same, wrong,
                  "error" if p.returncode else "-", p.returncode), flush=True)


def identical(out, expected, by_name=False):
    same = 0
    for root, _, files in os.walk(out):
        for name in files:
            key = saved_key(root, name, by_name)
            if key in expected:
                with open(os.path.join(root, name), "rb") as f:
                    same += f.read() == expected[key]
    return same


def tsk(image, expected):
    p = subprocess.run(["fls", "-r", "-d", "-p", "-F", image], capture_output=True, text=True)
    found = same = 0
    for line in p.stdout.splitlines():
        m = re.match(r"[-r]/[-r] \* (\d+)(?:-\d+-\d+)?:\t(.*)$", line)
        if not m:
            continue
        path = m.group(2)
        key = "/".join(path.split("/")[-2:])
        if key not in expected:
            continue
        found += 1
        data = subprocess.run(["icat", image, m.group(1)], capture_output=True).stdout
        same += data == expected[key]
    return found, same


def make_volume(tool, name, image):
    mib, steps, (count, size, seed) = VOLUMES[name]
    with open(image, "wb") as f:
        f.truncate(mib << 20)
    subprocess.run(["mkntfs", "-F", "-q", "-s", "512", "-c", "4096", image], check=True, capture_output=True)
    for step in steps:
        subprocess.run([tool, image] + step, check=True, capture_output=True)
    expected = {"E/f%d" % i: pattern_bytes(size, seed + i) for i in range(count) if i % 3 != 2}
    return expected


def reads_per_file(binary, image, work):
    """pread64 calls of a scan with its saves, less those of the scan alone, per saved file."""
    def preads(args):
        trace = os.path.join(work, "trace.txt")
        subprocess.run(["strace", "-f", "-e", "trace=pread64", "-o", trace, binary, "scan", image] + args,
                       capture_output=True)
        with open(trace) as f:
            return sum(1 for line in f if "pread64(" in line)
    out = os.path.join(work, "reads-out")
    shutil.rmtree(out, ignore_errors=True)
    found, saved, _, _ = kvbench(binary, image, out)
    shutil.rmtree(out, ignore_errors=True)
    with_saves = preads([out])
    return (with_saves - preads([])) / max(saved, 1)


LIES = ["sparse", "one cluster too long", "names the next run's clusters", "names the run before's clusters",
        "shifted by one cluster"]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if not args:
        print(__doc__)
        return 2
    if args[0] == "lie" and len(args) >= 3:
        victim, other = tell_apart(args[1], args[2], args[3] if len(args) > 3 else None)
        print(victim, other)
        return 0
    if "--told-apart" in sys.argv:
        work = tempfile.mkdtemp(prefix="lying_mft_runs.")
        try:
            volume = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--told-apart-volume=")), "12")
            told_apart_rows(args[0], args[1] if len(args) > 1 else None,
                            os.path.join(args[0], "tests", "ntfs_fixture_tool"), work, volume)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return 0
    build = args[0]
    other = args[1] if len(args) > 1 else None
    names = ["12", "1000"]
    for a in sys.argv[1:]:
        if a.startswith("--volumes="):
            names = a.split("=", 1)[1].split(",")
    tool = os.path.join(build, "tests", "ntfs_fixture_tool")
    this = os.path.join(build, "bin", "kvbench")
    work = tempfile.mkdtemp(prefix="lying_mft_runs.")
    have_tsk = shutil.which("fls") and shutil.which("icat")
    print("| volume | lie in one middle run | copies | this build: found / saved / identical / did not complete"
          + (" | other build: found / saved / identical / did not complete" if other else "")
          + (" | TSK: found / identical" if have_tsk else "") + " |")
    print("|---|---|---|---" + ("|---" if other else "") + ("|---" if have_tsk else "") + "|")
    try:
        for name in names:
            sound = os.path.join(work, "sound-%s.img" % name)
            expected = make_volume(tool, name, sound)
            boot = boot_of(sound)
            runs = runs_of(sound, boot["mft"] * boot["cluster"], boot["record"])
            mid = len(runs) // 2
            sizes = sizes_of(sound, boot["mft"] * boot["cluster"], boot["record"])
            whole = sum(c for c, _ in runs) * boot["cluster"] >= sizes[1]
            stories = copy_stories(runs, sizes, boot) if whole else None
            cases = [("sound (%d runs in record 0, %d deleted files)" % (len(runs), len(expected)), None, "")]
            cases += [(lie, lie, copies) for lie in LIES for copies in ("both", "record 0 alone")]
            cases += [("record 0 " + a + " / the mirror's " + b, (a, b), "told apart")
                      for a, b in (TWO_STORIES if stories else [])]
            for what, lie, copies in cases:
                image = os.path.join(work, "lying.img")
                shutil.copyfile(sound, image)
                if isinstance(lie, tuple):
                    for lcn, story in zip((boot["mft"], boot["mirror"]), lie):
                        story_runs, story_sizes = stories[story]
                        patch_runs(image, lcn * boot["cluster"], boot["record"], story_runs)
                        patch_sizes(image, lcn * boot["cluster"], boot["record"], story_sizes)
                elif lie is not None:
                    lying = lie_in_runs(runs, lie, mid)
                    places = [boot["mft"]] + ([boot["mirror"]] if copies == "both" else [])
                    if not all(patch_runs(image, lcn * boot["cluster"], boot["record"], lying) for lcn in places):
                        print("| %s | %s | %s | (the run list does not fit) |" % (name, what, copies))
                        continue
                row = ["%s runs" % name, what, copies]
                for binary in [this] + ([other] if other else []):
                    out = os.path.join(work, "out")
                    found, saved, incomplete, _ = kvbench(binary, image, out)
                    row.append("%d / %d / %d / %s" % (found, saved, identical(out, expected),
                                                      "yes" if incomplete else "no"))
                if have_tsk:
                    row.append("%d / %d" % tsk(image, expected))
                print("| " + " | ".join(row) + " |", flush=True)
            if "--reads" in sys.argv and shutil.which("strace"):
                for label, binary in [("this build", this)] + ([("other build", other)] if other else []):
                    print("reads per saved file, %s runs, %s: %.2f" % (name, label, reads_per_file(binary, sound, work)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
