#!/usr/bin/env bash
# REEL_BUILD_ENGINE: on (the default) without FFmpeg's and SDL2's development
# files the configure fails and says what is missing and how to build without the
# engine; off, the same machine configures the program and the test engine only.
# pkg-config is pointed at an empty directory to play a machine without them.
# Usage: engine_switch_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/no-packages"
export PKG_CONFIG_LIBDIR=$work/no-packages PKG_CONFIG_PATH=

status=0
cmake -S "$source_dir" -B "$work/on" -G Ninja >"$work/on.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the configure went on without FFmpeg and SDL2"
# The stop is this message's, not a later error that its absence leads to.
grep -A1 '^CMake Error' "$work/on.log" | grep -q 'The engine needs' || fail "the configure did not stop at the engine:
$(cat "$work/on.log")"
for said in libavformat libswresample sdl2 "scripts/install-deps.sh engine" "-DREEL_BUILD_ENGINE=OFF"; do
  grep -qF -- "$said" "$work/on.log" || fail "the configure's message does not say '$said':
$(cat "$work/on.log")"
done

cmake -S "$source_dir" -B "$work/off" -G Ninja -DREEL_BUILD_ENGINE=OFF >"$work/off.log" 2>&1 ||
  fail "the configure without the engine failed: $(cat "$work/off.log")"
targets=$(ninja -C "$work/off" -t targets all | cut -d: -f1)
for wanted in demo/reel-demo tests/test_engine/engines/full/libreel.so; do
  grep -qx "$wanted" <<<"$targets" || fail "no $wanted without the engine"
done
! grep -qx engine/libreel.so <<<"$targets" || fail "the engine is built although switched off"
echo "on: stops and says what is missing; off: the program and the test engine"
