#!/usr/bin/env bash
# Builds everything, installs the program and the real engine into a stage
# directory whose own InstallDir setting points at the engine, makes a sample clip
# and runs reel-demo on it. Press Enter through the script; with a display, the
# video shows in a window.
# Usage: ./run-demo.sh [video file]   (default: a 10 s, 640x360 sample)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=$root/build/demo
stage=$root/build/stage
settings=$stage/etc/reelworks/reel

"$root/scripts/install-deps.sh" core engine
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX="$stage" -DREEL_SETTINGS_DIR="$settings" >/dev/null
cmake --build "$build"
cmake --install "$build" >/dev/null

clip=${1:-}
if [ -z "$clip" ]; then
  clip=$stage/share/reel/sample.avi
  if [ ! -f "$clip" ]; then
    mkdir -p "$(dirname "$clip")"
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=10 \
      -f lavfi -i sine=frequency=440:duration=10 -c:v mpeg4 -q:v 5 -c:a libmp3lame "$clip"
  fi
fi
echo "engine: $(cat "$settings/InstallDir")/libreel.so"
echo "clip:   $clip"
exec "$stage/bin/reel-demo" "$clip"
