#!/usr/bin/env bash
# Seek to first picture: libreel beside mpv, each playing a clip headless (null video
# and audio outputs) and seeking exactly to the same targets, timed from the seek to
# the target's first picture (libreel: REEL_EVENT_SEEK_DONE; mpv: playback-restart).
# ffplay is left out: it seeks only on a key press or a click in its window, which a
# headless run cannot give it. Not a test: neither CTest nor CI runs it.
# Usage: bench/seek.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
# The build type of the default preset, as bench/run.sh builds it.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DREEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target reel_seek_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Keyframes 2 s apart with B-frames: each target lies up to 2 s of decoding after one.
clips=(
  "1080p30 -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=12 -c:v libx264 -preset veryfast -bf 3 -g 60"
  "2160p30 -f lavfi -i testsrc2=size=3840x2160:rate=30:duration=12 -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=60"
)
mpv_flags=$(cd "$root/bench" && PYTHONDONTWRITEBYTECODE=1 python3 -c 'import players; print(" ".join(players.MPV_FLAGS))')
targets=(1900 7300 3100 8900 500 5950 10400 2600)
slashed=$(IFS=/; echo "${targets[*]}")
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-8s %-8s %8s %8s %8s\n' clip player median min max
for row in "${clips[@]}"; do
  read -r name args <<<"$row"
  clip="$work/$name.mp4"
  # shellcheck disable=SC2086 # the clip's ffmpeg options
  ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=12 $args -pix_fmt yuv420p -c:a aac "$clip"
  "$build/bench/reel_seek_bench" "$clip" "${targets[@]}" >"$work/reel.txt"
  # shellcheck disable=SC2086 # the flags, one word each
  mpv $mpv_flags --vo=null --ao=null --really-quiet --script="$root/bench/mpv_seek.lua" --script-opts="seek-targets=$slashed" \
    "$clip" >"$work/mpv.txt"
  for player in reel mpv; do
    values=$(sed -n 's/^seek_ms=[0-9]*://p' "$work/$player.txt")
    [ -n "$values" ] || { echo "$player gave no figures for $name" >&2; continue; }
    printf '%-8s %-8s %8.1f %8.1f %8.1f\n' "$name" "$player" "$(median <<<"$values")" \
      "$(sort -g <<<"$values" | head -n 1)" "$(sort -g <<<"$values" | tail -n 1)"
  done
  printf '%-8s %-8s %8.3f   (the longest set_time call, ms)\n' "$name" reel \
    "$(sed -n 's/^set_time_call_ms=//p' "$work/reel.txt" | sort -g | tail -n 1)"
done
