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
          exfat-fuse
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

# The sanitizer build's tests. LeakSanitizer's own tracer now and then crashes as a loaded machine's process
# exits ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal error"), after the test itself
# passed: a fault of the runtime, not of our code. Only a test that failed that way and no other runs once
# more, and that run decides for it; any other failed test fails at once.
run_sanitizer_tests() { # build dir, jobs, seconds a test may take
  local dir=$1 jobs=$2 timeout=$3 log junit again rc=0
  log=$(mktemp) junit=$(mktemp)
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout "$timeout" --output-junit "$junit" \
     --test-output-size-failed 100000000) 2>&1 | tee "$log" || rc=$?
  if ((rc == 0)); then
    rm -f "$log" "$junit"; return 0
  fi
  again=$(tracer_crash_only "$log" "$junit") || { rm -f "$log" "$junit"; return 1; }
  rm -f "$log" "$junit"
  echo "build.sh: LeakSanitizer's tracer crashed after these tests passed; they run once more: $again"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout "$timeout" -R "$again")
}

# Reads ctest's console log and JUnit file of a failed run. When every failed test failed by the tracer's
# crash alone, prints a -R expression naming exactly those tests; otherwise names the tests that failed
# otherwise and fails. A test failed by the tracer alone ended "Failed" (not a time-out or a signal), its
# output holds the crash, no sanitizer report, no failed assertion (GoogleTest's, QtTest's or a script's
# "FAIL:"), and a GoogleTest run in it reached its end.
tracer_crash_only() { # console log, JUnit file
  python3 - "$1" "$2" <<'PY'
import re, sys, xml.etree.ElementTree as ET
console, junit = sys.argv[1], sys.argv[2]
ended = {}
for line in open(console, errors="replace"):
    m = re.search(r"Test +#\d+: (.+?) \.+(?:\*\*\*)?(Passed|Failed|Timeout|Exception|Not Run|Skipped|\w+)", line)
    if m:
        ended[m.group(1)] = m.group(2)
failed, again, other = [], [], []
for case in ET.parse(junit).getroot().iter("testcase"):
    if case.get("status") != "fail":
        continue
    name = case.get("name")
    failed.append(name)
    out = case.findtext("system-out") or ""
    crash = "Tracer caught signal" in out and "LeakSanitizer has encountered a fatal error" in out
    report = re.search(r"(ERROR|WARNING|SUMMARY): \w*Sanitizer|runtime error:", out)
    assertion = re.search(r"^\[  FAILED  \]|^FAIL!|^FAIL:", out, re.M)
    gtest_cut = "[==========] Running" in out and "[  PASSED  ]" not in out
    if crash and ended.get(name) == "Failed" and not (report or assertion or gtest_cut):
        again.append(name)
    else:
        other.append(name)
if other or not again:
    why = ", ".join(other) if other else "no test's output shows why"
    print(f"build.sh: failed otherwise than by LeakSanitizer's tracer: {why}", file=sys.stderr)
    sys.exit(1)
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
