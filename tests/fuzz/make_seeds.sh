#!/bin/sh
# Makes the engine fuzzer's seed corpus in DIR: short, tiny clips in a few
# containers and codecs, a few KB each, so that mutations start from files that
# reach the demuxers' and decoders' deeper paths.
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
make() { ffmpeg -nostdin -v error -y "$@"; }
video="testsrc2=size=64x48:rate=10:duration=0.5"
tone="sine=frequency=440:sample_rate=8000:duration=0.5"

make -f lavfi -i "$video" -f lavfi -i "$tone" -c:v mpeg4 -q:v 31 -c:a libmp3lame -b:a 8k clip.avi
make -f lavfi -i "$video" -f lavfi -i "$tone" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 8k clip.mp4
make -f lavfi -i "$video" -f lavfi -i "$tone" -c:v libtheora -q:v 1 -c:a libvorbis -ac 1 clip.ogg
make -f lavfi -i "$video" -f lavfi -i "$tone" -c:v libvpx -b:v 20k -c:a libopus -b:a 8k clip.mkv
make -f lavfi -i "$video" -c:v mjpeg -q:v 20 -frames:v 2 video.mov
make -f lavfi -i "$tone" -c:a pcm_s16le -t 0.1 tone.wav
make -f lavfi -i "$tone" -c:a libmp3lame -b:a 8k tone.mp3
make -f lavfi -i "$tone" -c:a flac -t 0.1 tone.flac
