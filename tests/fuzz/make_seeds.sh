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
# The containers and forms the clips above lack: MPEG-TS, FLV, Theora alone in Ogg,
# Matroska with many tracks, QuickTime with an edit list, odd WAVs, YUV4MPEG.
make -f lavfi -i "$video" -f lavfi -i "$tone" -c:v mpeg2video -q:v 31 -c:a mp2 -b:a 32k clip.ts
make -f lavfi -i "$video" -f lavfi -i "$tone" -c:v flv1 -q:v 31 -c:a libmp3lame -b:a 8k -ar 11025 clip.flv
make -f lavfi -i "$video" -c:v libtheora -q:v 1 theora.ogg
make -f lavfi -i "$video" -f lavfi -i "$tone" -map 0:v -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a \
  -map 0:v -c:v mpeg4 -q:v 31 -c:a pcm_u8 -t 0.2 tracks.mkv
# B-frames and a cut start give the QuickTime file its edit list.
make -f lavfi -i "$video" -f lavfi -i "$tone" -c:v libx264 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 8k \
  -ss 0.2 edit_list.mov
make -f lavfi -i "$tone" -c:a pcm_u8 -ar 11025 -t 0.1 u8_11025.wav
make -f lavfi -i "$tone" -c:a pcm_s24le -ac 6 -t 0.05 s24_six.wav
make -f lavfi -i "$tone" -c:a pcm_f32le -t 0.1 float.wav
make -f lavfi -i "$tone" -c:a adpcm_ms -t 0.1 adpcm.wav
make -f lavfi -i "testsrc2=size=16x16:rate=5:duration=0.4" -pix_fmt yuv420p clip.y4m
