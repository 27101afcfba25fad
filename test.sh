#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")"
# Each section says how much disk is left: the builds and their Wine prefixes take
# a few GB, and a full disk shows up later as odd failures (an X server that
# cannot start, say).
section() { echo "=== $1 ($(df -h --output=avail . | tail -1 | tr -d ' ') free)"; }

scripts/install-deps.sh core engine package sound
for preset in default sanitize tsan; do
  section "$preset"
  cmake --workflow --preset "$preset"
done

# A minute of fuzzing the engine (tests/fuzz/fuzz.sh runs longer).
scripts/install-deps.sh fuzz
section fuzz
cmake --workflow --preset fuzz

# The Windows builds, cross-compiled and tested under Wine in a prefix of each
# build's own, which goes with its Wine processes once the suite has passed.
scripts/install-deps.sh windows
# Their FFmpeg and SDL2 are built from Debian's source packages, fetched here (the
# configure builds them offline, or finds them built in the cache).
section "Windows dependencies' sources"
scripts/windows-deps.sh fetch
# Runs that Wine's known faults made run again (tests/README.md) are counted, passed
# or not, so that a rise shows.
for preset in win32 win64; do
  section "$preset"
  status=0
  cmake --workflow --preset "$preset" || status=$?
  echo "$preset: runs retried after a known Wine fault:" \
    "$(grep -c 'wine-run.sh: retry' "build/$preset/Testing/Temporary/LastTest.log" 2>/dev/null || true)"
  [ "$status" -eq 0 ] || exit "$status"
  scripts/wine-run.sh "build/$preset/wine-prefix" "$preset" --remove
done
