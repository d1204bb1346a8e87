#!/usr/bin/env bash
# Kelvane build driver: ./build.sh run | test
#   run   install what is missing, build, start the program
#   test  install what is missing, build (plain and sanitizer builds, the window in both), run every test in
#         each, then build the fuzz targets and run each for a few seconds
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev
          qt6-base-dev qt6-image-formats-plugins libgl-dev libraw-dev
          dosfstools mtools ntfs-3g ntfs-3g-dev fdisk exfatprogs xauth xvfb libglib2.0-dev sleuthkit bc python3
          exfat-fuse bindfs python3-fusepy
          libjpeg-turbo-progs tzdata
          libsystemd-dev dbus-daemon fonts-noto-cjk imagemagick
          qpdf gcab zip zlib1g-dev gzip ffmpeg shim-signed
          libcommons-io-java libwagon-http-shaded-java libtasn1-doc)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "build.sh: installing ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Every build made here treats warnings as errors (KV_WERROR; a build made by hand without it never stops on
# one). The plain build compiles file by file, as a user's or a packager's build does, so a file that does
# not compile on its own stops it; the sanitizer and fuzz builds are unity builds (each target compiles its
# sources in batches, so the headers they share are read once per batch instead of once per file).
configure_build() { # dir, cmake args... [-- build targets...]
  local dir=$1; shift
  local args=() targets=()
  while (($#)) && [ "$1" != -- ]; do args+=("$1"); shift; done
  (($#)) && shift && targets=(--target "$@")
  cmake -S "$top" -B "$dir" -G Ninja -DKV_WERROR=ON "${args[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

# Says which step starts, and when (seconds since build.sh started), so a slow CI run shows where its time went.
step() { echo "build.sh: $* (at ${SECONDS}s)"; }

# The sanitizer build's tests. Their options (KV_SANITIZER_ENVIRONMENT) keep the runtime from intercepting
# __tls_get_addr, which made LeakSanitizer's tracer crash in every process that loads a plug-in; should the
# tracer still crash as a loaded machine's process exits ("Tracer caught signal 11", "LeakSanitizer has
# encountered a fatal error"), after the test itself passed, that is a fault of the runtime, not of our code.
# Only a test that failed that way and no other runs once more, and that run decides for it; any other test
# that did not pass (failed, timed out, or not run at all: its program or a required file missing, its
# fixture's setup failed) fails the step at once.
run_sanitizer_tests() { # build dir, jobs, seconds a test may take
  local dir=$1 jobs=$2 timeout=$3 log junit failed again rc=0
  log=$(mktemp) junit=$(mktemp)
  # ctest's own list of the tests that did not pass; an old one must not speak for this run.
  failed=$dir/Testing/Temporary/LastTestsFailed.log
  rm -f "$failed"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout "$timeout" --output-junit "$junit" \
     --test-output-size-failed 100000000) 2>&1 | tee "$log" || rc=$?
  if ((rc == 0)); then
    rm -f "$log" "$junit"; return 0
  fi
  again=$(tracer_crash_only "$log" "$junit" "$failed") || { rm -f "$log" "$junit"; return 1; }
  rm -f "$log" "$junit"
  echo "build.sh: LeakSanitizer's tracer crashed after these tests passed; they run once more: $again"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout "$timeout" -R "$again")
}

# Reads ctest's console log, JUnit file and list of failed tests (Testing/Temporary/LastTestsFailed.log) of a
# failed run. When every test that did not pass failed by the tracer's crash alone, prints a -R expression
# naming exactly those tests; otherwise names the tests that did not pass otherwise and fails. The tests that
# did not pass are those ctest lists so, in its console summary and in its list of failed tests alike; the
# JUnit file must name the same ones (a skip that ctest counts as a pass, by SKIP_RETURN_CODE or GoogleTest's
# "[  SKIPPED ]", and a disabled test are not among them): where the three disagree, or a summary is missing,
# the step fails. A test failed by the tracer alone ended "Failed" (not a time-out, a signal or "Not Run"),
# its output holds no sanitizer report and no failed assertion (GoogleTest's, QtTest's or a script's "FAIL:"),
# and it is a GoogleTest run that reached its end with every test passed, the crash printed after that end
# (as the leak check at the process's exit prints it). A script's failure is always its own: a script answers
# non-zero only where a check of its own failed (a "FAIL:" line, or a command such as cmp that said
# "differ"), and a check that failed because a program it ran crashed at exit is a failed check all the same,
# which running it again would hide.
tracer_crash_only() { # console log, JUnit file, ctest's list of failed tests
  python3 - "$1" "$2" "$3" <<'PY'
import re, sys, xml.etree.ElementTree as ET
console, junit, failed_log = sys.argv[1], sys.argv[2], sys.argv[3]

def refuse(why):
    print(f"build.sh: failed otherwise than by LeakSanitizer's tracer: {why}", file=sys.stderr)
    sys.exit(1)

# The console: how each test ended, and the summary's sections of tests that did not pass or did not run.
ended, summary, section = {}, {}, None
for line in open(console, errors="replace"):
    line = line.rstrip("\n")
    m = re.search(r"Test +#\d+: (.+?) \.+(?:\*\*\*)?(Passed|Failed|Timeout|Exception|Not Run|Skipped|\w+)", line)
    if m:
        ended[m.group(1)] = m.group(2)
        continue
    if line.startswith("The following tests FAILED:"):
        section = "failed"; continue
    if line.startswith("The following tests did not run:"):
        section = "did not run"; continue
    m = re.match(r"\s+\d+ - (.+) \((.+)\)$", line)
    if section and m:
        name, status = m.group(1), m.group(2)
        # Skipped and disabled tests are ctest's passes with a skip; anything else here did not pass.
        if section == "failed" or status not in ("Skipped", "Disabled"):
            summary[name] = status
        continue
    section = None

# ctest's own list of failed tests, "<number>:<name>" a line (what --rerun-failed reruns).
try:
    listed = {l.split(":", 1)[1] for l in open(failed_log, errors="replace").read().splitlines() if ":" in l}
except OSError:
    listed = None

# The JUnit file: every test that neither passed nor was skipped as ctest's pass with a skip.
passing_skips = ("SKIP_RETURN_CODE=", "SKIP_REGULAR_EXPRESSION_MATCHED")
try:
    cases = list(ET.parse(junit).getroot().iter("testcase"))
except (OSError, ET.ParseError) as e:
    refuse(f"ctest's JUnit file cannot be read ({e})")
not_passed = {}
for case in cases:
    status = case.get("status")
    if status in ("run", "disabled"):
        continue
    skipped = case.find("skipped")
    if status == "notrun" and skipped is not None and (skipped.get("message") or "").startswith(passing_skips):
        continue
    not_passed[case.get("name")] = case

if not summary:
    refuse("ctest's summary names no test that did not pass")
if listed is None:
    refuse("ctest wrote no list of failed tests")
if listed != set(summary) or set(not_passed) != set(summary):
    odd = sorted(set(summary) ^ listed | set(summary) ^ set(not_passed))
    refuse("ctest's summary, its list of failed tests and its JUnit file disagree on " + ", ".join(odd))

again, other = [], []
for name in sorted(summary):
    case = not_passed[name]
    out = case.findtext("system-out") or ""
    crash = "Tracer caught signal" in out and "LeakSanitizer has encountered a fatal error" in out
    report = re.search(r"(ERROR|WARNING|SUMMARY): \w*Sanitizer|runtime error:", out)
    assertion = re.search(r"^\[  FAILED  \]|^FAIL!|^FAIL:", out, re.M)
    # A GoogleTest run that started, ended with every test passed, and only then met the crash.
    start, end = out.find("[==========] Running"), out.find("\n[  PASSED  ]")
    crashed_after_end = 0 <= start < end < out.find("Tracer caught signal")
    if (case.get("status") == "fail" and summary[name] == "Failed" and ended.get(name) == "Failed" and crash
            and crashed_after_end and not (report or assertion)):
        again.append(name)
    else:
        other.append(f"{name} ({summary[name]})")
if other:
    refuse(", ".join(other))
print("^(" + "|".join(re.sub(r"([][\\^$.|?*+(){}])", r"\\\1", n) for n in again) + ")$")
PY
}

run_fuzzers() {
  local dir=$top/build-fuzz/fuzz seconds=${KV_FUZZ_SECONDS:-5}
  [ -d "$dir" ] || return 0
  local corpus
  for f in "$dir"/fuzz_*; do
    [ -x "$f" ] || continue
    corpus=$(mktemp -d)
    echo "fuzz: $(basename "$f") for ${seconds}s"
    "$f" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" >"$corpus.log" 2>&1 || {
      tail -50 "$corpus.log"; echo "fuzz: $(basename "$f") failed"; rm -rf "$corpus" "$corpus.log"; return 1; }
    rm -rf "$corpus" "$corpus.log"
  done
}

# Sourced (the tests of this script's own steps), it only defines its functions.
[[ "${BASH_SOURCE[0]}" == "$0" ]] || return 0

cd "$top"
cmd=${1:-}
case "$cmd" in
  run)
    install_missing
    configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=OFF
    exec "$top/build/bin/kelvane"
    ;;
  test)
    install_missing
    step "plain build"
    configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=OFF
    step "plain tests"
    (cd build && ctest --output-on-failure -j "$jobs" --timeout 600)
    # The sanitizer build runs every test, the window's included; the benchmarks are run by hand.
    step "sanitizer build"
    configure_build build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON -DKV_SANITIZE=ON -DKV_BUILD_BENCHMARKS=OFF
    step "sanitizer tests"
    run_sanitizer_tests build-asan "$jobs" 900
    # The fuzz build makes the fuzz targets and what they link, nothing else.
    step "fuzz build"
    CC=clang CXX=clang++ configure_build build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON -DKV_FUZZ=ON \
      -DKV_BUILD_GUI=OFF -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCHMARKS=OFF -- fuzzers
    step "fuzzers"
    run_fuzzers
    echo "build.sh: all tests passed"
    ;;
  *)
    echo "usage: ./build.sh run | test" >&2
    exit 2
    ;;
esac
