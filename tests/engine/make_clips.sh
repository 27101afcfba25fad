#!/bin/sh
# Makes the engine tests' media files in DIR, and beside each playable one a
# NAME.facts file with what ffprobe reports about it (key=value lines). TOOLS is
# the directory of the fixture tools (fixtures/*.cpp) that damage a file as a
# hostile or badly made one would be.
set -eu
dir=$1
tools=$2
mkdir -p "$dir"
cd "$dir"
make() { ffmpeg -nostdin -v error -y "$@"; }
lavfi_video() { echo "testsrc2=size=$1:rate=25:duration=$2"; }
lavfi_tone() { echo "sine=frequency=440:duration=$1"; }

# The demo's sample: 10 s, 640x360, 25 fps, with a tone, MPEG-4 and MP3 in AVI.
make -f lavfi -i "$(lavfi_video 640x360 10)" -f lavfi -i "$(lavfi_tone 10)" -c:v mpeg4 -q:v 5 -c:a libmp3lame sample.avi
make -f lavfi -i "$(lavfi_video 640x360 2)" -f lavfi -i "$(lavfi_tone 2)" -c:v mpeg4 -q:v 5 -c:a libmp3lame av.avi
make -f lavfi -i "$(lavfi_video 320x240 2)" -f lavfi -i "$(lavfi_tone 2)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -c:a aac av.mp4
make -f lavfi -i "$(lavfi_tone 1.5)" -c:a libmp3lame audio.mp3
make -f lavfi -i "$(lavfi_video 320x240 1)" -c:v mpeg4 video.avi
# Pixels twice as wide as high: shown at 640x240.
make -f lavfi -i "$(lavfi_video 320x240 1)" -vf setsar=2/1 -c:v mpeg4 wide.avi
# The first half of a file: AVI plays what is there, MP4 loses its index.
size=$(wc -c <av.avi)
head -c $((size / 2)) av.avi >truncated.avi
size=$(wc -c <av.mp4)
head -c $((size / 2)) av.mp4 >truncated.mp4
: >empty.avi
printf 'This is a text file,\nnot a video.\n' >notes.txt

# One Ogg page whose granule position puts its frame some 180 million years in: the
# frames around it keep their times.
make -f lavfi -i "$(lavfi_video 160x120 2)" -f lavfi -i "$(lavfi_tone 2)" -c:v libtheora -q:v 5 -c:a libvorbis theora.ogg
"$tools/ogg_granule" theora.ogg huge_time.ogg 4 0x7fffffffffffffc0
make -f lavfi -i "$(lavfi_video 160x120 2)" -c:v libtheora -q:v 5 theora_video.ogg
"$tools/ogg_granule" theora_video.ogg huge_time_video.ogg 4 0x7fffffffffffffc0
rm theora.ogg theora_video.ogg
# The video stored 5 s later in the file than its times: the reader takes 5 s of
# sound before the first picture comes.
make -f lavfi -i "$(lavfi_video 320x240 8)" -f lavfi -i "$(lavfi_tone 8)" -c:v mpeg4 -c:a libmp3lame interleaved.mkv
"$tools/interleave_skew" interleaved.mkv video_late.mkv video 5
rm interleaved.mkv

for clip in sample.avi av.avi av.mp4 audio.mp3 video.avi wide.avi truncated.avi huge_time.ogg huge_time_video.ogg \
  video_late.mkv; do
  ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=width,height,sample_aspect_ratio,nb_read_frames:format=duration \
    -of default=noprint_wrappers=1 "$clip" >"$clip.facts"
done
