#!/usr/bin/env bash
# Builds everything, installs the program and the real engine into a stage
# directory (whose etc/ then holds the InstallDir setting that points at the
# engine, and which the program built for that stage reads), makes a sample clip
# and runs reel-demo on it. Press Enter through the script; with a display, the
# video shows in a window.
# Usage: ./run-demo.sh [video file]   (default: a one-minute, 640x360 sample, long
# enough for a person to reach every step while it still plays)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=$root/build/demo
stage=$root/build/stage
settings=$stage/etc/reelworks/reel

"$root/scripts/install-deps.sh" core engine
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX="$stage" >/dev/null
cmake --build "$build"
cmake --install "$build" >/dev/null

clip=${1:-}
if [ -z "$clip" ]; then
  clip=$stage/share/reel/sample-60s.avi
  if [ ! -f "$clip" ]; then
    mkdir -p "$(dirname "$clip")"
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=60 \
      -f lavfi -i sine=frequency=440:duration=60 -c:v mpeg4 -q:v 5 -c:a libmp3lame "$clip"
  fi
fi
echo "engine: $(cat "$settings/InstallDir")/libreel.so"
echo "clip:   $clip"
exec "$stage/bin/reel-demo" "$clip"
