#!/bin/sh
# Which runs under Wine count as Wine's own known faults, and so are run once more:
# a table of runs (architecture, exit status, output), each with the fault it shows
# or none, and of programs that may or may not be run again.
#   tests/win/wine_known_faults_test.sh scripts/wine-known-faults.sh
set -eu
. "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

passed='[==========] 1 test from 1 test suite ran. (12 ms total)
[  PASSED  ] 1 test.'
skipped="$passed
[  SKIPPED ] 1 test, listed below:"
failed='[==========] 1 test from 1 test suite ran. (12 ms total)
[  PASSED  ] 0 tests.
[  FAILED  ] 1 test, listed below:'

# expect_fault NAME ARCH STATUS OUT ERR
expect_fault() {
  printf '%s' "$4" >"$work/out"
  printf '%s' "$5" >"$work/err"
  shown=$(known_wine_fault "$2" "$3" "$work/out" "$work/err")
  if [ "$shown" != "$1" ]; then
    echo "FAIL: $2, status $3, output '$4', error '$5': fault '$shown', expected '$1'"
    failures=$((failures + 1))
  fi
}

expect_fault no-output win64 1 '' ''
expect_fault no-output win32 139 '' ''
expect_fault '' win64 0 '' ''
expect_fault '' win64 1 '' 'err:module:import_dll Library foo.dll not found'
expect_fault '' win64 1 "$failed" ''
expect_fault win32-exit-segv win32 139 "$skipped" ''
expect_fault win32-exit-segv win32 139 "$passed" ''
expect_fault '' win32 139 "$failed" ''   # a case failed: its failure stands
expect_fault '' win64 139 "$skipped" ''  # 64-bit Wine has no such fault
expect_fault '' win32 1 "$skipped" ''
expect_fault '' win32 139 '[==========] Running 1 test from 1 test suite.' ''  # no summary: it died in the case

# expect_run_again yes|no PROGRAM
expect_run_again() {
  if may_run_again "$2"; then answer=yes; else answer=no; fi
  if [ "$answer" != "$1" ]; then
    echo "FAIL: may $2 run again: $answer, expected $1"
    failures=$((failures + 1))
  fi
}

expect_run_again yes /build/win32/tests/e2e/e2e_tests.exe
expect_run_again yes unit_tests.exe
expect_run_again no /build/win32/tests/engine/engine_api_tests.exe
expect_run_again no engine_api_virtual_time_tests.exe

[ "$failures" -eq 0 ] || exit 1
echo "all runs classified as expected"
