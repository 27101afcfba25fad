#!/usr/bin/env bash
# Builds the engine and the benchmark's program, runs libreel, mpv, ffplay and
# GStreamer side by side on generated clips, then again pinned to two cores, and
# writes bench/results/results.md and results.png; then times the first picture
# with a window under Xvfb beside mpv and ffplay (bench/results/window_start.md). Where the MinGW-w64 cross
# compiler and Wine are installed (scripts/install-deps.sh windows), the Windows
# engine is built as well and played under Wine beside the native one; without them,
# or when that build fails, it is left out with a line saying so. Takes about twenty
# minutes. Not a test: neither CTest nor CI runs it.
# Usage: bench/run.sh [bench.py options, e.g. --repeats 5 --sequential --engines-only --clips 1080p --results DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" core engine bench

build="$root/build/bench"
# The build type of the default preset, so the engine measured is the one the project ships.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DREEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target reel_engine reel_bench reel-demo

# The Windows engine is optional: nothing of the native benchmark depends on it.
windows=()
win_build="$root/build/bench-win64"
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ ! -x /usr/lib/wine/wine64 ]; then
  echo "[bench] no MinGW-w64 x86_64 compiler or no wine64 (scripts/install-deps.sh windows installs them):" \
    "the Windows engine under Wine is left out"
elif ! "$root/scripts/windows-deps.sh" fetch ||
  ! cmake -S "$root" -B "$win_build" -G Ninja --toolchain "$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DREEL_BUILD_ENGINE=ON -DREEL_BUILD_BENCH=ON >/dev/null ||
  ! cmake --build "$win_build" --target reel_engine reel_bench; then
  echo "[bench] the Windows engine's build failed (above): the Windows engine under Wine is left out"
else
  windows=(--windows-build "$win_build")
fi

PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$root/bench/bench.py" --build-dir "$build" "${windows[@]}" "$@"
# Then launch and open to first picture with a window, on an X server of its own.
if command -v Xvfb >/dev/null; then
  PYTHONDONTWRITEBYTECODE=1 exec /usr/bin/python3 "$root/bench/window_start.py" --build-dir "$build"
fi
echo "[bench] no Xvfb (scripts/install-deps.sh engine installs it): first pictures with a window are left out"
