# Sourced by the package tests: make_clip FILE SECONDS makes a 320x240 clip with
# a tone; probed_facts FILE sets width, height and length_ms as ffprobe reports
# them (the container's duration, rounded to the millisecond).
make_clip() {
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=$2" \
    -f lavfi -i "sine=frequency=440:duration=$2" -c:v mpeg4 -q:v 5 -c:a libmp3lame "$1"
}
probed_facts() {
  width=$(ffprobe -v error -select_streams v:0 -show_entries stream=width -of csv=p=0 "$1")
  height=$(ffprobe -v error -select_streams v:0 -show_entries stream=height -of csv=p=0 "$1")
  length_ms=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" | awk '{ printf "%.0f", $1 * 1000 }')
}
# The engine chooses its outputs from these; unset, it plays headless.
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER -u XDG_RUNTIME_DIR
          -u PULSE_SERVER -u LD_LIBRARY_PATH -u REEL_SETTINGS_DIR)
# transcript_matches FILE: whether FILE is reel-demo's output for the clip of
# probed_facts, played to the end of its script. The time and position depend on
# the moment of the pause: a number of the right form stands for them.
transcript_matches() {
  printf '%s\r\n' main reel=1 video=1 'Playlist count=1' 'PRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS' input=2 \
    "width=$width" "height=$height" "PRESS ENTER to PAUSElength = $length_ms" 'time = T' 'position = P' \
    'PRESS ENTER to RESUMEPRESS ENTER to MUTEPRESS ENTER to UNMUTEvolume=100' 'PRESS ENTER to STOPReady' >"$1.expected"
  sed -E 's/^time = [0-9]+\r$/time = T\r/; s/^position = 0\.[0-9]{3}\r$/position = P\r/' "$1" >"$1.seen"
  cmp -s "$1.expected" "$1.seen" || { diff "$1.expected" "$1.seen" >&2; return 1; }
}
