#!/usr/bin/env python3
"""The deleted-file scan's peak memory and time on a volume of 100,000 deleted records, beside another kvbench
(the last round's build) and The Sleuth Kit's fls.

    scan_memory.py BUILD_DIR [OTHER_KVBENCH...] [--image=PATH] [--pairs=5]

The volume (640 MiB, 4 KiB clusters) is made with mkntfs -Q and the tests' fixture tool
(BUILD_DIR/tests/ntfs_fixture_tool, which writes through libntfs-3g without a mount): 10 folders of 10,000
files each, every folder's files of one size (resident ones of 80 to 600 bytes in four folders, files of one
to three clusters in the others), then every file deleted again; the folders stay. With --image the volume is
kept at PATH and taken from there when it is already made (some 20 seconds to make).

Each run is `kvbench scan IMAGE` without OUTDIR (nothing saved) under /usr/bin/time -v: its maximum resident
set size, its wall and CPU time, the scan's own time and the files it found; fls -r -d -p IMAGE the same way once.
With OTHER_KVBENCH (one or more: other1, other2 ...) the builds run in turn, --pairs rounds of each (the others
first), so that the machine's drift falls on all of them alike.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile

MIB = 640
FOLDERS = [("/D%d" % i, size) for i, size in enumerate([80, 200, 400, 600, 1500, 4096, 5000, 8000, 9000, 12000])]
PER_FOLDER = 10000


def make_volume(tool, image):
    with open(image, "wb") as f:
        f.truncate(MIB << 20)
    subprocess.run(["mkntfs", "-F", "-Q", "-q", "-s", "512", "-c", "4096", image], check=True, capture_output=True)
    for seed, (folder, size) in enumerate(FOLDERS):
        subprocess.run([tool, image, "mkdir", folder, "series", folder, str(PER_FOLDER), str(size), str(seed * PER_FOLDER)],
                       check=True, capture_output=True)
    for folder, _ in FOLDERS:
        subprocess.run([tool, image, "sieve", folder, str(PER_FOLDER), "2", "0", "sieve", folder, str(PER_FOLDER), "2", "1"],
                       check=True, capture_output=True)


def timed(argv):
    """(peak RSS in MB, wall seconds, CPU seconds (user and system), stdout, exit status) of one run under
    /usr/bin/time -v. On a loaded machine the CPU seconds drift less than the wall time."""
    env = dict(os.environ)
    env.pop("KELVANE_DRIVES", None)
    p = subprocess.run(["/usr/bin/time", "-v"] + argv, capture_output=True, text=True, env=env)
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", p.stderr).group(1))
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", p.stderr)
    seconds = int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    cpu = sum(float(re.search(r"%s time \(seconds\): ([\d.]+)" % kind, p.stderr).group(1)) for kind in ("User", "System"))
    return rss / 1000.0, seconds, cpu, p.stdout, p.returncode


def kvbench_run(binary, image):
    rss, seconds, cpu, out, status = timed([binary, "scan", image])
    m = re.search(r"found (\d+) .* scan_s ([\d.]+)", out)
    if not m:
        raise SystemExit("%s said nothing: %s (answer %d)" % (binary, out, status))
    return {"rss": rss, "wall": seconds, "cpu": cpu, "found": int(m.group(1)), "scan_s": float(m.group(2)), "answer": status}


def summary(name, runs):
    rss = [r["rss"] for r in runs]
    scan = [r["scan_s"] for r in runs]
    wall = [r["wall"] for r in runs]
    cpu = [r["cpu"] for r in runs]
    print("%-7s found %s answer %s peak MB %s (median %.1f) scan_s %.2f-%.2f (median %.2f) wall_s %.2f-%.2f"
          " cpu_s %.2f-%.2f (median %.2f)"
          % (name, sorted({r["found"] for r in runs}), sorted({r["answer"] for r in runs}),
             " ".join("%.1f" % x for x in rss), statistics.median(rss), min(scan), max(scan),
             statistics.median(scan), min(wall), max(wall), min(cpu), max(cpu), statistics.median(cpu)))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
    if not args:
        raise SystemExit(__doc__)
    build = args[0]
    mine = os.path.join(build, "bin", "kvbench")
    others = args[1:]
    pairs = int(options.get("pairs", "5"))
    with tempfile.TemporaryDirectory() as work:
        image = options.get("image", os.path.join(work, "deleted100k.img"))
        if not os.path.exists(image):
            make_volume(os.path.join(build, "tests", "ntfs_fixture_tool"), image)
        builds = [("other%d" % (i + 1), o) for i, o in enumerate(others)] + [("this", mine)]
        for name, binary in builds:
            print("%-6s %s" % (name, binary))
        runs = {name: [] for name, _ in builds}
        for _ in range(pairs):
            for name, binary in builds:
                r = kvbench_run(binary, image)
                runs[name].append(r)
                print("%-7s peak %.1f MB scan_s %.2f wall_s %.2f cpu_s %.2f found %d answer %d"
                      % (name, r["rss"], r["scan_s"], r["wall"], r["cpu"], r["found"], r["answer"]), flush=True)
        for name, _ in builds:
            summary(name, runs[name])
        rss, seconds, cpu, out, status = timed(["fls", "-r", "-d", "-p", image])
        print("fls     listed %d peak MB %.1f wall_s %.2f cpu_s %.2f answer %d" % (out.count("\n"), rss, seconds, cpu, status))


if __name__ == "__main__":
    main()
