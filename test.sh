#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh core engine package
for preset in default sanitize tsan; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
done

# A minute of fuzzing the engine (tests/fuzz/fuzz.sh runs longer).
scripts/install-deps.sh fuzz
echo "=== fuzz"
cmake --workflow --preset fuzz

# The Windows builds, cross-compiled and tested under Wine in a prefix of each
# build's own, whose Wine processes end with the suite.
scripts/install-deps.sh windows
for preset in win32 win64; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
  scripts/wine-run.sh "build/$preset/wine-prefix" "$preset" --stop
done
