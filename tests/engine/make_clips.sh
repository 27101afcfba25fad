#!/bin/sh
# Makes the engine tests' media files in DIR, and beside each playable one a
# NAME.facts file with what ffprobe reports about it (key=value lines).
# SET_DISPLAY_MATRIX is the tool that gives a copy of a file a display matrix.
set -eu
dir=$1
set_display_matrix=$2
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

# Still pictures (the same frame twice a second for 30 s), so that whatever frame
# a window shows is known. Eight bars of known colours: the saturated ones tell the
# YUV matrices apart, 5 % and 95 % grey the ranges.
bars_graph() { # WIDTHxHEIGHT
  bar_width=$((${1%x*} / 8))
  graph=""
  inputs=""
  i=0
  for colour in C82828 28C828 2828C8 0D0D0D F2F2F2 C8C828 28C8C8 C828C8; do
    graph="${graph}color=c=0x$colour:s=${bar_width}x${1#*x}:r=2:d=30[c$i];"
    inputs="${inputs}[c$i]"
    i=$((i + 1))
  done
  echo "${graph}${inputs}hstack=inputs=8,format=rgb24"
}
# bars NAME SIZE MATRIX TAG RANGE PIX_FMT: encoded with swscale's MATRIX and RANGE and
# tagged as colour space TAG with that range; TAG - leaves the file untagged.
bars() {
  if [ "$4" = - ]; then
    tags=""
  else
    tags="-colorspace $4 -color_range $5"
  fi
  # shellcheck disable=SC2086 # the tags are separate words
  make -filter_complex "$(bars_graph "$2"),scale=out_color_matrix=$3:out_range=$5,format=$6" \
    -c:v libx264 -preset ultrafast $tags "$1"
}
bars bars-601-tv.mp4 512x128 bt601 smpte170m tv yuv420p
bars bars-709-tv.mp4 512x128 bt709 bt709 tv yuv420p
bars bars-601-pc.mp4 512x128 bt601 smpte170m pc yuv420p
bars bars-709-pc.mp4 512x128 bt709 bt709 pc yuv420p
bars bars-709-tv-10bit.mp4 512x128 bt709 bt709 tv yuv420p10le
bars bars-601-pc-10bit.mp4 512x128 bt601 smpte170m pc yuv420p10le
bars bars-2020-tv-10bit.mp4 512x128 bt2020 bt2020nc tv yuv420p10le
bars bars-709-tv-422.mp4 512x128 bt709 bt709 tv yuv422p
bars bars-709-tv-444.mp4 512x128 bt709 bt709 tv yuv444p
bars bars-untagged-sd.mp4 512x128 bt601 - tv yuv420p
bars bars-untagged-hd.mp4 1280x720 bt709 - tv yuv420p

# Four coloured quarters, wider than high, and copies with every display matrix that
# turns or mirrors them: FFmpeg's own av_display_rotation_set then av_display_matrix_flip.
quarter() { echo "color=c=$1:s=160x90:r=2:d=30"; }
make -filter_complex "$(quarter red)[a];$(quarter lime)[b];$(quarter blue)[c];$(quarter white)[d];\
[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack,format=yuv420p" -c:v libx264 -preset ultrafast quarters.mp4
"$set_display_matrix" quarters.mp4 turned-90.mp4 90
"$set_display_matrix" quarters.mp4 turned-180.mp4 180
"$set_display_matrix" quarters.mp4 turned-270.mp4 270
"$set_display_matrix" quarters.mp4 mirrored.mp4 0 hflip
"$set_display_matrix" quarters.mp4 mirrored-vertically.mp4 0 vflip
"$set_display_matrix" quarters.mp4 turned-90-mirrored.mp4 90 hflip
"$set_display_matrix" quarters.mp4 turned-270-mirrored.mp4 270 hflip

for clip in sample.avi av.avi av.mp4 audio.mp3 video.avi wide.avi truncated.avi bars-*.mp4 quarters.mp4 turned-*.mp4 \
  mirrored*.mp4; do
  ffprobe -v error -select_streams v:0 \
    -show_entries stream=width,height,sample_aspect_ratio,pix_fmt,color_space,color_range:stream_side_data=rotation \
    -show_entries format=duration -of default=noprint_wrappers=1 "$clip" >"$clip.facts"
done
