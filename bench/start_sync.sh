#!/usr/bin/env bash
# Measures how the engine's clock, first picture and sound line up at the start and
# at the end on a sound server that starts its device late: a private PulseAudio
# server (user mode, a Unix socket in a temporary directory) whose null sink sleeps
# when idle, recorded from the sink's monitor with parec. Prints reel_start_sync's
# figures for an audio file, a 720p and a 2160p clip. Not a test: nothing runs it
# but a developer. Usage: bench/start_sync.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" core engine bench
build=${1:-$root/build/bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DREEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target reel_start_sync

work=$(mktemp -d)
server=""
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work" XDG_RUNTIME_DIR="$work" PULSE_SERVER="unix:$work/native" SDL_AUDIODRIVER=pulseaudio
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-null-sink sink_name=sleeper" -L "module-native-protocol-unix socket=$work/native auth-anonymous=1" \
  -L module-suspend-on-idle >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

make() { ffmpeg -nostdin -v error -y "$@"; }
tone="sine=frequency=440:duration=10:sample_rate=48000"
make -f lavfi -i "$tone" -ac 2 -c:a flac "$work/tone.flac"
make -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=10" -f lavfi -i "$tone" \
  -c:v libx264 -preset ultrafast -c:a aac -ac 2 "$work/720p.mp4"
make -f lavfi -i "testsrc2=size=3840x2160:rate=25:duration=10" -f lavfi -i "$tone" \
  -c:v libx264 -preset medium -c:a aac -ac 2 "$work/2160p.mp4"

recorder="parec --latency-msec=10 --format=float32le --channels=2 --rate=48000 -d sleeper.monitor"
for clip in tone.flac 720p.mp4 2160p.mp4; do
  # Idle long enough for the sink to be suspended again (module-suspend-on-idle: 5 s).
  sleep 6
  echo "== $clip"
  "$build/bench/reel_start_sync" "$work/$clip" "$recorder"
done
