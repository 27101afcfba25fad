#!/bin/sh
# Makes the engine tests' media files in DIR, and beside each playable one a
# NAME.facts file with what ffprobe reports about it (key=value lines).
set -eu
dir=$1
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

# Served over HTTP: MPEG-TS reads front to back.
make -f lavfi -i "$(lavfi_video 320x240 2)" -f lavfi -i "$(lavfi_tone 2)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -c:a aac av.ts
# A local file whose name is also an FFmpeg URL (reading standard input).
cp video.avi 'pipe:0'
# Names that are no file to read, or one that may not be read (the test skips it as root).
rm -f fifo.avi locked.avi
mkfifo fifo.avi
cp av.avi locked.avi
chmod 000 locked.avi

# Damaged files. Overwrites bytes of FILE at OFFSET with printf's escapes.
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
offset_of() { grep -obUa "$2" "$1" | head -n 1 | cut -d: -f1; }
garbage() { yes 'garbage after the magic' | head -c 8192; }
head -c 64 av.avi >cut_header.avi
{ printf 'RIFF\0\100\0\0AVI LIST'; garbage; } >garbage.avi
{ printf '\0\0\0\030ftypisom\0\0\2\0isomiso2'; garbage; } >garbage.mp4
{ printf 'ID3\3\0\0\0\0\0\12'; garbage; } >garbage.mp3
# Headers that claim what no sane file holds.
{ printf 'YUV4MPEG2 W16400 H16 F25:1 Ip A1:1 C420jpeg\nFRAME\n'; head -c 400000 /dev/zero; } >wide_16400.y4m
make -f lavfi -i "$(lavfi_tone 0.5)" -c:a pcm_s16le tone.wav
cp tone.wav rate.wav
poke rate.wav 22 '\10\0\377\377\377\177'  # 8 channels at 2147483647 Hz
# An MP3 whose Info header counts 2^31 - 1 frames.
cp audio.mp3 endless.mp3
poke endless.mp3 $(($(offset_of endless.mp3 Info) + 8)) '\177\377\377\377'
# MPEG-4 in AVI with its sizes zeroed and its VOL headers broken: no picture size anywhere.
cp video.avi sizeless.avi
poke sizeless.avi $(($(offset_of sizeless.avi avih) + 40)) '\0\0\0\0\0\0\0\0'
poke sizeless.avi $(($(offset_of sizeless.avi strf) + 12)) '\0\0\0\0\0\0\0\0'
for at in $(grep -obUaP '\x00\x00\x01[\x20-\x2f]' sizeless.avi | cut -d: -f1); do poke sizeless.avi $((at + 2)) '\377'; done

for clip in sample.avi av.avi av.mp4 av.ts audio.mp3 video.avi wide.avi truncated.avi \
  wide_16400.y4m rate.wav endless.mp3 sizeless.avi; do
  ffprobe -v error -show_entries stream=codec_type,width,height,sample_aspect_ratio,sample_rate,channels:format=duration \
    -of default=noprint_wrappers=1 "$clip" >"$clip.facts"
done
