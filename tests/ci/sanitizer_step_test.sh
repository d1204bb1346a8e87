#!/usr/bin/env bash
# build.sh's sanitizer step over small ctest projects whose tests fail once, the way the sanitizer build's
# tests fail, and pass when run again: only a GoogleTest run that passed and then failed by LeakSanitizer's
# tracer crash and nothing else runs a second time, and every other test that did not pass (a failure, a
# script's non-zero answer with or without "FAIL:", or a test ctest could not run) fails the step at once; a
# skip ctest counts as a pass stays one.
# Usage: sanitizer_step_test.sh BUILD_SH
set -uo pipefail
build_sh=$1
command -v cmake >/dev/null && command -v ctest >/dev/null && command -v python3 >/dev/null || exit 77
# shellcheck source=/dev/null
source "$build_sh" || { echo "FAIL: cannot source $build_sh"; exit 1; }
set +e

work=$(mktemp -d "${TMPDIR:-/tmp}/kv_step_test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# One fake test: its first run behaves as $3, every later run as $4; each run is counted in $2/<name>.runs
# ('/' of the name as '%').
cat >"$work/fake.sh" <<'FAKE'
name=$1 state=$2/$(echo "$1" | tr / %)
runs=$(( $(cat "$state.runs" 2>/dev/null || echo 0) + 1 ))
echo $runs >"$state.runs"
how=$3; [ $runs -gt 1 ] && how=$4
gtest_start() { echo "[==========] Running 1 test from 1 test suite."; echo "[ RUN      ] $name"; }
gtest_pass() { echo "[       OK ] $name (3 ms)"; echo "[==========] 1 test ran."; echo "[  PASSED  ] 1 test."; }
tracer() {
  echo "Tracer caught signal 11: addr=0x0 pc=0x7f3a sp=0x7f3b"
  echo "==4242==LeakSanitizer has encountered a fatal error."
  echo "==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1"
  echo "==4242==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)"
}
case $how in
  pass) gtest_start; gtest_pass ;;
  skip) exit 77 ;;
  gtest-skip) gtest_start; echo "[  SKIPPED ] $name (0 ms)"; echo "[==========] 1 test ran." ;;
  tracer) gtest_start; gtest_pass; tracer; exit 1 ;;
  assert+tracer) gtest_start; echo "x_test.cpp:12: Failure"; echo "[  FAILED  ] $name (3 ms)"; tracer; exit 1 ;;
  leak+tracer) gtest_start; gtest_pass
    echo "==4242==ERROR: LeakSanitizer: detected memory leaks"
    echo "SUMMARY: AddressSanitizer: 64 byte(s) leaked in 1 allocation(s)."; tracer; exit 1 ;;
  ubsan+tracer) gtest_start; echo "x.cpp:7:9: runtime error: signed integer overflow"; gtest_pass; tracer; exit 1 ;;
  timeout+tracer) gtest_start; gtest_pass; tracer; sleep 20 ;;
  cut+tracer) gtest_start; tracer; exit 1 ;;
  script+tracer) tracer; echo "FAIL: kvbench deep answered 1"; exit 1 ;;
  differ+tracer) echo "found 8 saved 8 failed 0"; tracer; echo "src/a.zip out/K/1.zip differ: byte 9, line 1"; exit 1 ;;
  script-exit+tracer) echo "found 8 saved 8 failed 0"; tracer; echo "PASS"; exit 1 ;;
  tracer-alone) tracer; exit 1 ;;
  child-tracer+exit) gtest_start; tracer; gtest_pass; exit 1 ;;
  signal+tracer) gtest_start; gtest_pass; tracer; kill -SEGV $$ ;;
  fail) echo "FAIL: not what was saved"; exit 1 ;;
esac
exit 0
FAKE

# Each row: a project of tests (name=first,later[@role]), what the step answers, and which tests ran twice.
# A role: "missing", a program that is not there; "needs-file", a required file that is not there; "setup"
# and "needs-setup", a fixture's setup and a test that requires it.
rows=(
  "tracer crash alone, passes again|a=tracer,pass b=pass c=skip,skip|0|a"
  "tracer crashes in two tests|a=tracer,pass b=tracer,pass|0|a b"
  "a name with regex characters|Case.One/0=tracer,pass CaseXOne/0=pass|0|Case.One/0"
  "everything passes|a=pass b=pass|0|"
  "tracer crash again on the second run|a=tracer,tracer|1|a"
  "assertion failed beside the tracer crash|a=assert+tracer,pass|1|"
  "leak reported beside the tracer crash|a=leak+tracer,pass|1|"
  "UBSan report beside the tracer crash|a=ubsan+tracer,pass|1|"
  "time-out beside the tracer crash|a=timeout+tracer,pass|1|"
  "killed by a signal beside the tracer crash|a=signal+tracer,pass|1|"
  "GoogleTest never reached its end|a=cut+tracer,pass|1|"
  "a script's own failure beside the tracer crash|a=script+tracer,pass|1|"
  "a script's cmp said differ, no FAIL:, beside the tracer crash|a=differ+tracer,pass|1|"
  "a script whose checks passed answered its crashed program's status|a=script-exit+tracer,pass|1|"
  "the tracer crash and no GoogleTest run at all|a=tracer-alone,pass|1|"
  "a child's tracer crash during GoogleTest's run, then a failing exit|a=child-tracer+exit,pass|1|"
  "tracer crash in one test, assertion in another|a=tracer,pass b=assert+tracer,pass|1|"
  "a failure with no tracer crash anywhere|a=fail,pass b=pass|1|"
  "a failure beside another test's tracer crash|a=fail,pass b=tracer,pass|1|"
  "GoogleTest's skip beside the tracer crash|a=tracer,pass b=gtest-skip,gtest-skip|0|a"
  "a skipped fixture setup, its dependant passes|s=skip,skip@setup d=pass,pass@needs-setup a=tracer,pass|0|a"
  "a program missing beside the tracer crash|a=tracer,pass b=pass,pass@missing|1|"
  "a program missing and nothing else|b=pass,pass@missing|1|"
  "a required file missing beside the tracer crash|a=tracer,pass b=pass,pass@needs-file|1|"
  "a fixture's dependant not run, its setup's tracer crashed|s=tracer,pass@setup d=pass,pass@needs-setup|1|"
  "a fixture's dependant not run beside another test's tracer crash|s=fail,pass@setup d=pass,pass@needs-setup a=tracer,pass|1|"
)

# A ctest project of the tests named (name=first,later[@role]) in $1, configured in $1/build.
make_project() { # folder, tests
  local dir=$1 tests=$2 t name how role program
  rm -rf "$dir"; mkdir -p "$dir/state"
  {
    echo "cmake_minimum_required(VERSION 3.20)"; echo "project(step NONE)"; echo "enable_testing()"
    for t in $tests; do
      name=${t%%=*} how=${t#*=} role=
      [[ $how == *@* ]] && role=${how#*@} how=${how%@*}
      program="sh $work/fake.sh"
      [ "$role" = missing ] && program=$work/no-such-program
      echo "add_test(NAME $name COMMAND $program $name $dir/state ${how%,*} ${how#*,})"
      # As gtest_discover_tests gives its tests: GoogleTest's skip is ctest's skip.
      echo "set_tests_properties($name PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 2"
      echo "  SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")"
      case $role in
        needs-file) echo "set_tests_properties($name PROPERTIES REQUIRED_FILES $work/no-such-file)" ;;
        setup) echo "set_tests_properties($name PROPERTIES FIXTURES_SETUP card)" ;;
        needs-setup) echo "set_tests_properties($name PROPERTIES FIXTURES_REQUIRED card)" ;;
      esac
    done
  } >"$dir/CMakeLists.txt"
  cmake -S "$dir" -B "$dir/build" >/dev/null 2>&1
}

failures=0
for row in "${rows[@]}"; do
  IFS='|' read -r what tests want twice <<<"$row"
  dir=$work/project
  make_project "$dir" "$tests" || { echo "FAIL: $what: cmake"; exit 1; }
  (run_sanitizer_tests "$dir/build" 2 2) >"$dir/step.log" 2>&1
  got=$?; ((got)) && got=1
  ran_twice=$(cd "$dir/state" && for f in *.runs; do
                [ -f "$f" ] && [ "$(cat "$f")" -gt 1 ] && echo "${f%.runs}" | tr % /; done | sort | xargs)
  if [ "$got" != "$want" ] || [ "$ran_twice" != "$(echo $twice | xargs -n1 | sort | xargs)" ]; then
    echo "FAIL: $what: the step answered $got (want $want), ran twice: '$ran_twice' (want '$twice')"
    sed 's/^/    /' "$dir/step.log" | tail -40
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
done

# The three records of one run whose only failure is a tracer crash (its console log, JUnit file and ctest's
# list of failed tests), each changed as a record that disagrees with the others would be: the step believes
# the crash only where all three tell the same.
dir=$work/records
make_project "$dir" "a=tracer,pass b=pass c=skip,skip" || { echo "FAIL: records: cmake"; exit 1; }
(cd "$dir/build" && ctest -j 2 --timeout 2 --output-junit "$dir/junit.xml") >"$dir/console.log" 2>&1
cp "$dir/build/Testing/Temporary/LastTestsFailed.log" "$dir/failed.log" 2>/dev/null
records=(
  "as ctest wrote them|true|0"
  "the list of failed tests names a test more|echo 2:b >>failed.log|1"
  "the list of failed tests is missing|rm failed.log|1"
  "the JUnit file says the crashed test passed|sed -i 's/status=\"fail\"/status=\"run\"/' junit.xml|1"
  "the JUnit file says a passed test failed|sed -i '0,/status=\"run\"/s//status=\"fail\"/' junit.xml|1"
  "the JUnit file cannot be read|echo '<testsuite' >junit.xml|1"
  "the console's summary is cut off|sed -i '/The following tests FAILED/,\$d' console.log|1"
  "the console's summary names a test more|sed -i 's/^The following tests FAILED:$/&\\n\\t  2 - b (Not Run)/' console.log|1"
)
for row in "${records[@]}"; do
  IFS='|' read -r what change want <<<"$row"
  rm -rf "$dir/copy"; mkdir "$dir/copy"
  cp "$dir/console.log" "$dir/junit.xml" "$dir/copy/"
  [ -f "$dir/failed.log" ] && cp "$dir/failed.log" "$dir/copy/"
  (cd "$dir/copy" && eval "$change")
  (tracer_crash_only "$dir/copy/console.log" "$dir/copy/junit.xml" "$dir/copy/failed.log") >"$dir/step.log" 2>&1
  got=$?; ((got)) && got=1
  if [ "$got" != "$want" ]; then
    echo "FAIL: records, $what: the step answered $got (want $want)"
    sed 's/^/    /' "$dir/step.log" | tail -20
    failures=$((failures + 1))
  else
    echo "ok: records, $what"
  fi
done
exit $((failures > 0))
