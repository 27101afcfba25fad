#!/usr/bin/env bash
# Builds the engine and the benchmark's program, runs libreel, mpv, ffplay and
# GStreamer side by side on generated clips, then again pinned to two cores, and
# writes bench/results/results.md and results.png. Takes about ten minutes. Not a test: neither CTest nor CI runs it.
# Usage: bench/run.sh [bench.py options, e.g. --repeats 5 --sequential --results DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" core engine bench

build="$root/build/bench"
# The build type of the default preset, so the engine measured is the one the project ships.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DREEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target reel_engine reel_bench reel-demo

PYTHONDONTWRITEBYTECODE=1 exec /usr/bin/python3 "$root/bench/bench.py" --build-dir "$build" "$@"
