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

# Tones in each codec: two channels at different levels and pitches, so a swapped,
# dropped or misread channel shows. Beside each, ffmpeg's own decode of it at the
# rate its audio stream has (NAME.f32: 32-bit float, two channels): the oracle.
tone() { echo "aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*660*t):s=$1:d=$2"; }
make -f lavfi -i "$(tone 48000 1.5)" -c:a mp2 -b:a 192k tone.mp2
make -f lavfi -i "$(tone 44100 1.5)" -c:a libmp3lame tone.mp3
make -f lavfi -i "$(tone 48000 1.5)" -c:a aac tone.m4a
make -f lavfi -i "$(tone 48000 1.5)" -c:a libopus tone.opus
make -f lavfi -i "$(tone 44100 1.5)" -c:a flac tone.flac
make -f lavfi -i "$(tone 22050 1.5)" -c:a pcm_s16le tone.wav
# An MP3 stream whose frames turn from stereo to mono in mid-stream: two encodings,
# end to end, with no tags between them.
make -f lavfi -i "$(tone 44100 1)" -c:a libmp3lame -write_xing 0 -id3v2_version 0 stereo-part.mp3
make -f lavfi -i "$(tone 44100 1)" -ac 1 -c:a libmp3lame -write_xing 0 -id3v2_version 0 mono-part.mp3
cat stereo-part.mp3 mono-part.mp3 >channels.mp3
rm stereo-part.mp3 mono-part.mp3
for clip in tone.mp2 tone.mp3 tone.m4a tone.opus tone.flac tone.wav channels.mp3; do
  ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate:format=duration \
    -of default=noprint_wrappers=1 "$clip" >"$clip.facts"
  rate=$(sed -n 's/^sample_rate=//p' "$clip.facts")
  make -i "$clip" -f f32le -ac 2 -ar "$rate" "$clip.f32"
done

# A WAV header claiming 2147483647 Hz and 8 channels, over 64 KiB of silence.
le16() { printf "\\$(printf %o $(($1 & 255)))\\$(printf %o $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
{
  printf 'RIFF'; le32 65572; printf 'WAVEfmt '; le32 16
  le16 1; le16 8; le32 2147483647; le32 4294967280; le16 16; le16 16
  printf 'data'; le32 65536; head -c 65536 /dev/zero
} >huge-rate.wav
# The fastest and the slowest rates that play, with 8 channels at the fastest.
make -f lavfi -i "sine=frequency=440:sample_rate=768000:duration=0.5" -ac 8 -c:a pcm_s16le fastest-rate.wav
make -f lavfi -i "sine=frequency=100:sample_rate=1000:duration=0.5" -c:a pcm_s16le slowest-rate.wav

for clip in sample.avi av.avi av.mp4 audio.mp3 video.avi wide.avi truncated.avi; do
  ffprobe -v error -select_streams v:0 -show_entries stream=width,height,sample_aspect_ratio:format=duration \
    -of default=noprint_wrappers=1 "$clip" >"$clip.facts"
done
