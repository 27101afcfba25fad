#!/bin/sh
# Fuzzes libreel for SECONDS (default 3600) with the engine_fuzzer of the fuzz
# preset, which it configures and builds first:
#   tests/fuzz/fuzz.sh [SECONDS] [libFuzzer options...]
# The corpus grows in build/fuzz/tests/fuzz/corpus from run to run; an input that
# crashes, leaks, hangs or breaks a promise of reel.h is kept in findings/ there,
# and `build/fuzz/tests/fuzz/engine_fuzzer FILE` replays it.
# Every run starts with the inputs in tests/fuzz/regressions/, which once found faults.
# CTest runs it as `fuzz.sh --built DIR SECONDS ...`, on what the build made.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--built" ]; then
  dir=$2
  shift 2
else
  cd "$here/../.."
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  dir=$PWD/build/fuzz/tests/fuzz
fi
seconds=${1:-3600}
[ $# -gt 0 ] && shift
mkdir -p "$dir/corpus" "$dir/findings"
exec "$dir/engine_fuzzer" -max_total_time="$seconds" -timeout=20 -malloc_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$dir/findings/" "$@" "$dir/corpus" "$dir/seeds" "$here/regressions"
