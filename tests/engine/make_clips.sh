#!/bin/sh
# Makes the engine tests' media files in DIR, and beside each playable one a
# NAME.facts file with what ffprobe reports about it (key=value lines). TOOLS is
# the directory of the fixture tools: set_display_matrix, which gives a copy of a
# file a display matrix, and those of fixtures/, which damage a file as a hostile or
# badly made one would be.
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
# MP4 files whose header says all the engine needs, so it opens them without FFmpeg's probe.
make -f lavfi -i "$(lavfi_video 320x240 1)" -f lavfi -i "$(lavfi_tone 1)" -vf setsar=2/1 -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p -c:a aac -movflags +faststart wide.mp4
make -f lavfi -i "$(lavfi_video 320x240 1)" -f lavfi -i "$(lavfi_tone 1)" -c:v libx265 -preset ultrafast \
  -x265-params log-level=error -c:a aac hevc.mp4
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

# One Ogg page whose granule position puts its frame some 180 million years in: the
# frames around it keep their times.
make -f lavfi -i "$(lavfi_video 160x120 2)" -f lavfi -i "$(lavfi_tone 2)" -c:v libtheora -q:v 5 -c:a libvorbis theora.ogg
"$tools/ogg_granule" theora.ogg huge_time.ogg 4 0x7fffffffffffffc0
make -f lavfi -i "$(lavfi_video 160x120 2)" -c:v libtheora -q:v 5 theora_video.ogg
"$tools/ogg_granule" theora_video.ogg huge_time_video.ogg 4 0x7fffffffffffffc0
rm theora.ogg theora_video.ogg
# Sound that cannot be decoded at all (every byte of every AAC packet noise; ffmpeg
# decodes no sample of it) beside a clean picture.
make -i av.mp4 -c copy -bsf:a noise=amount=1 -f matroska bad_audio.mkv
# Sound that no decoder plays: av.avi's with a format tag no codec has.
make -i av.avi -c copy -tag:a 0x7777 -strict -2 audio_no_decoder.avi
# Sound that plays for its first second (44 AAC packets) and cannot be decoded after it.
make -f lavfi -i "$(lavfi_video 320x240 4)" -f lavfi -i "$(lavfi_tone 4)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -g 25 -c:a aac -bsf:a "noise=amount=gte(n\\,44)" -f matroska bad_audio_later.mkv
# The video stored 5 s later in the file than its times: the reader takes 5 s of
# sound before the first picture comes.
make -f lavfi -i "$(lavfi_video 320x240 8)" -f lavfi -i "$(lavfi_tone 8)" -c:v mpeg4 -c:a libmp3lame interleaved.mkv
"$tools/interleave_skew" interleaved.mkv video_late.mkv video 5
rm interleaved.mkv
# Files stored badly, each with one stream far more bytes a second than the other,
# which the reader goes through to reach the other: pictures of noise, which
# compress badly (some 5 Mbit/s at 160x120), beside an MP3 tone, with the sound 2.5 s
# later in the file than its times, or 2 s later from 1.5 s on; plain pictures
# beside a PCM tone (1.5 Mbit/s), with the pictures later by as much. And, stored
# well, sound that ends at 1 s of 4 s of noise. Beside each, ffmpeg's decode of its
# sound (stereo at 48 kHz, as the clips have it).
noise() { echo "color=c=gray:size=160x120:rate=25:duration=$1,noise=alls=60:allf=t"; }
stereo_tone() { echo "$(lavfi_tone "$1"):sample_rate=48000"; }
make -f lavfi -i "$(noise 4)" -f lavfi -i "$(stereo_tone 4)" -ac 2 -c:v mpeg4 -q:v 2 -c:a libmp3lame noisy.mkv
"$tools/interleave_skew" noisy.mkv skew-sound.mkv audio 2.5
"$tools/interleave_skew" noisy.mkv skew-sound-mid.mkv audio 2 1.5
make -f lavfi -i "$(lavfi_video 160x120 4)" -f lavfi -i "$(stereo_tone 4)" -ac 2 -c:v mpeg4 -c:a pcm_s16le loud.mkv
"$tools/interleave_skew" loud.mkv skew-video.mkv video 2.5
"$tools/interleave_skew" loud.mkv skew-video-mid.mkv video 2 1.5
rm noisy.mkv loud.mkv
make -f lavfi -i "$(noise 4)" -f lavfi -i "$(stereo_tone 1)" -ac 2 -c:v mpeg4 -q:v 2 -c:a libmp3lame sound-ends-early.mkv
# Stored well, raw pictures (720 kB/s, as raw UHD is gigabytes) beside an MP3 tone:
# half a second of pictures weighs far more than a read-ahead made small beside them.
make -f lavfi -i "$(lavfi_video 160x120 2)" -f lavfi -i "$(stereo_tone 2)" -ac 2 -c:v rawvideo -pix_fmt yuv420p \
  -c:a libmp3lame raw-in-place.avi
read_through="skew-sound.mkv skew-video.mkv skew-sound-mid.mkv skew-video-mid.mkv sound-ends-early.mkv raw-in-place.avi"
for clip in $read_through; do make -i "$clip" -vn -f f32le -ac 2 -ar 48000 "$clip.f32"; done

# Times that jump, start late or leave holes, each of which a player must play
# through with its clock running: two MPEG-TS files joined end to end (the second's
# times begin again); one audio PES moved 2^32 ticks on; a Matroska stream without a
# duration whose times jump 2^40 ms on a second in; a chained Ogg whose second link
# has another rate and channel count; sound that begins 2 s after the pictures, and
# sound with a hole of 1 s; timestamps that begin at 10 s.
small_video() { echo "testsrc2=size=160x120:rate=25:duration=$1"; }
h264() { echo "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"; }
# shellcheck disable=SC2046 # the options are separate words
make -f lavfi -i "$(small_video 2)" -f lavfi -i "$(lavfi_tone 2)" $(h264) -c:a aac ts-part.ts
cat ts-part.ts ts-part.ts >joined.ts
"$tools/pes_pts" ts-part.ts pts-jump.ts 3 4294967296
jump="gte(T,1)*1099511627.776/TB"  # 2^40 ms
# shellcheck disable=SC2046
make -f lavfi -i "$(small_video 2)" -f lavfi -i "$(lavfi_tone 2)" -vf "setpts='PTS+$jump'" -af "asetpts='PTS+$jump'" \
  $(h264) -c:a libvorbis -f matroska - >cluster-jump.mkv
make -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1.5" -ac 1 -c:a libvorbis link-1.ogg
make -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=1.5" -ac 2 -c:a libvorbis link-2.ogg
cat link-1.ogg link-2.ogg >chained.ogg
rm link-1.ogg link-2.ogg
# shellcheck disable=SC2046
make -f lavfi -i "$(small_video 3)" -itsoffset 2 -f lavfi -i "$(lavfi_tone 1)" $(h264) -c:a libvorbis late-sound.mkv
# shellcheck disable=SC2046
make -f lavfi -i "$(small_video 3)" -f lavfi -i "$(lavfi_tone 3)" -af "aselect='not(between(t,1,2))'" $(h264) \
  -c:a libvorbis sound-hole.mkv
# Sound that begins 1 s in, behind 28 MB of pictures (720p noise at MPEG-4's finest
# quantizer), more than the reader holds ahead: it comes only once pictures have been
# shown.
make -f lavfi -i "nullsrc=size=1280x720:rate=25:duration=1.2,geq=lum='random(1)*255':cb=128:cr=128" \
  -itsoffset 1 -f lavfi -i "$(lavfi_tone 0.2)" -c:v mpeg4 -q:v 1 -c:a pcm_s16le sound-far.mkv
# Pictures that begin 2 s before the sound, at -2 s: Matroska holds them before its
# zero, which FFmpeg's reader gives no time.
# shellcheck disable=SC2046
make -f lavfi -i "$(small_video 3)" -f lavfi -i "$(lavfi_tone 1)" $(h264) -c:a libvorbis before-zero-source.mkv
"$tools/time_shift" before-zero-source.mkv before-zero.mkv video -2
for container in mkv mp4 ts; do
  # shellcheck disable=SC2046
  make -f lavfi -i "$(small_video 2)" -f lavfi -i "$(lavfi_tone 2)" $(h264) -c:a aac -output_ts_offset 10 "start-10s.$container"
done
timed="joined.ts pts-jump.ts cluster-jump.mkv chained.ogg late-sound.mkv sound-hole.mkv sound-far.mkv before-zero.mkv
  start-10s.mkv start-10s.mp4 start-10s.ts"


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
"$tools/set_display_matrix" quarters.mp4 turned-90.mp4 90
"$tools/set_display_matrix" quarters.mp4 turned-180.mp4 180
"$tools/set_display_matrix" quarters.mp4 turned-270.mp4 270
"$tools/set_display_matrix" quarters.mp4 mirrored.mp4 0 hflip
"$tools/set_display_matrix" quarters.mp4 mirrored-vertically.mp4 0 vflip
"$tools/set_display_matrix" quarters.mp4 turned-90-mirrored.mp4 90 hflip
"$tools/set_display_matrix" quarters.mp4 turned-270-mirrored.mp4 270 hflip

# Pictures with what a careless conversion loses. A one-pixel grating (vertical
# lines above, horizontal ones below), lossless: scaled, it must come out as
# ffmpeg's bilinear scale does, not in stripes; one smaller than the screen, one
# larger. A one-pixel colour checker in 4:4:4, which a chroma offset smears. Bars
# with alpha from opaque to transparent, to be shown as composed on black.
grating() { echo "color=black:s=$1:r=1:d=20,format=gray,geq=lum='if(lt(Y,H/2),mod(X,2),mod(Y,2))*219+16',format=yuv420p"; }
make -f lavfi -i "$(grating 384x216)" -c:v libx264 -preset ultrafast -qp 0 grating-small.mp4
make -f lavfi -i "$(grating 1920x1080)" -c:v libx264 -preset ultrafast -qp 0 grating-large.mp4
make -f lavfi -i "color=black:s=192x96:r=2:d=30,format=rgb24,geq=r='if(mod(X+Y,2),200,40)':g='if(mod(X+Y,2),40,200)':b='if(mod(X,2),40,200)'" \
  -vf "scale=out_color_matrix=bt709:out_range=tv,format=yuv444p" -c:v libx264 -preset ultrafast -qp 0 \
  -colorspace bt709 -color_range tv checker-444.mp4
alpha_graph=""
alpha_inputs=""
i=0
for colour in C82828@1 28C828@0 2828C8@0.5 F2F2F2@0.25 C8C828@0.75 28C8C8@0 C828C8@0.5 F2F2F2@1; do
  alpha_graph="${alpha_graph}color=c=0x$colour:s=64x128:r=2:d=30,format=argb[c$i];"
  alpha_inputs="${alpha_inputs}[c$i]"
  i=$((i + 1))
done
make -filter_complex "${alpha_graph}${alpha_inputs}hstack=inputs=8" -c:v qtrle alpha.mov

# MPEG-TS whose pictures change shape mid-stream: two encodings joined end to end
# (the second's times going on from the first's), 16:9 then 4:3 by the sample
# aspect ratio, and 640x360 then 480x360. The second part is kept as the picture the
# window must show in the end.
quarters_of() { # QUARTER_SIZE DURATION
  q="color=s=$1:r=5:d=$2"
  echo "$q:c=red[a];$q:c=lime[b];$q:c=blue[c];$q:c=white[d];[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack"
}
make -filter_complex "$(quarters_of 320x180 2),setsar=1,format=yuv420p" -c:v libx264 -preset ultrafast shape-first.ts
make -filter_complex "$(quarters_of 320x180 30),setsar=3/4,format=yuv420p" -c:v libx264 -preset ultrafast \
  -output_ts_offset 2 aspect-switch-second.ts
make -filter_complex "$(quarters_of 240x180 30),setsar=1,format=yuv420p" -c:v libx264 -preset ultrafast \
  -output_ts_offset 2 size-switch-second.ts
cat shape-first.ts aspect-switch-second.ts >aspect-switch.ts
cat shape-first.ts size-switch-second.ts >size-switch.ts
rm shape-first.ts
# Three short parts joined the same way, whose pictures change size twice: 320x240,
# then 160x120, then 160x120 with pixels twice as wide (shown at 320x120). Beside it,
# ffprobe's width, height and sample aspect ratio of each frame (NAME.sizes).
size_step() { # N SIZE ASPECT OFFSET
  make -f lavfi -i "testsrc2=size=$2:rate=10:duration=0.6" -vf "setsar=$3,format=yuv420p" -c:v libx264 \
    -preset ultrafast -output_ts_offset "$4" "size-step-$1.ts"
}
size_step 0 320x240 1 0
size_step 1 160x120 1 0.6
size_step 2 160x120 2/1 1.2
cat size-step-0.ts size-step-1.ts size-step-2.ts >size-steps.ts
rm size-step-*.ts
# A frame with side data ends its line with a comma, and an empty line follows.
ffprobe -v error -select_streams v:0 -show_entries frame=width,height,sample_aspect_ratio -of csv=p=0 size-steps.ts |
  grep . | cut -d, -f1-3 | tr ',:' '  ' >size-steps.ts.sizes

# B-frames in AVI, which stores no presentation times: the same streams in Matroska,
# which does, give each picture's time (NAME.times: ffprobe's pts of each frame).
make -f lavfi -i "$(lavfi_video 320x240 2)" -c:v libx264 -preset medium -bf 3 -x264-params log-level=error \
  bframes-h264.mkv
make -i bframes-h264.mkv -c copy -bsf:v h264_mp4toannexb bframes-h264.avi
make -f lavfi -i "$(lavfi_video 320x240 2)" -c:v mpeg4 -bf 2 bframes-mpeg4.mkv
make -i bframes-mpeg4.mkv -c copy bframes-mpeg4.avi
for twin in bframes-h264 bframes-mpeg4; do
  # A frame with side data ends its line with a comma, and an empty line follows.
  ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 "$twin.mkv" | cut -d, -f1 | grep . \
    >"$twin.mkv.times"
  cp "$twin.mkv.times" "$twin.avi.times"
done
# ffmpeg's own decode of every picture (NAME.framemd5: one MD5 of each picture's
# planes a line, in the order shown), for clips whose decoder holds pictures back.
framemd5() { # CLIP
  ffmpeg -nostdin -v error -i "$1" -map 0:v:0 -fps_mode passthrough -pix_fmt yuv420p -f framemd5 - |
    grep -v '^#' | awk -F', *' '{print $NF}' >"$1.framemd5"
}
for clip in bframes-h264.mkv bframes-h264.avi bframes-mpeg4.avi hevc.mp4; do
  framemd5 "$clip"
done

# Tones in each codec: two channels at different levels and pitches, so a swapped,
# dropped or misread channel shows. Beside each, ffmpeg's own decode of it at the
# rate its audio stream has (NAME.f32: 32-bit float, two channels): the oracle.
tone() { echo "aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*660*t):s=$1:d=$2"; }
make -f lavfi -i "$(tone 48000 1.5)" -c:a mp2 -b:a 192k tone.mp2
make -f lavfi -i "$(tone 44100 1.5)" -c:a libmp3lame tone.mp3
make -f lavfi -i "$(tone 48000 1.5)" -c:a aac tone.m4a
make -f lavfi -i "$(tone 48000 1.5)" -c:a libopus tone.opus
make -f lavfi -i "$(tone 44100 1.5)" -c:a flac tone.flac
make -f lavfi -i "$(tone 22050 1.5)" -c:a pcm_s16le tone-s16.wav
# MP3 streams whose frames turn from stereo to mono in mid-stream, and from mono to
# stereo: two encodings, end to end, with no tags between them. Which part the
# header describes depends on how far FFmpeg's probe reads and on its version.
make -f lavfi -i "$(tone 44100 1)" -c:a libmp3lame -write_xing 0 -id3v2_version 0 stereo-part.mp3
make -f lavfi -i "$(tone 44100 1)" -ac 1 -c:a libmp3lame -write_xing 0 -id3v2_version 0 mono-part.mp3
cat stereo-part.mp3 mono-part.mp3 >channels.mp3
cat mono-part.mp3 stereo-part.mp3 >channels-mono-first.mp3
rm stereo-part.mp3 mono-part.mp3
tones="tone.mp2 tone.mp3 tone.m4a tone.opus tone.flac tone-s16.wav channels.mp3 channels-mono-first.mp3"
# shellcheck disable=SC2086 # the tones are separate words
for clip in $tones; do
  rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 "$clip")
  make -i "$clip" -f f32le -ac 2 -ar "$rate" "$clip.f32"
done

# A tone per channel, each at its own pitch (channel k at 400 + 150 k Hz), in a
# layout of each count from 1 to 8, and three counts beyond 8 that name no speakers
# (channel k at 200 + 50 k Hz). Beside each named one, ffmpeg's own conversion of it
# to the layout of SDL's documented order that holds all its speakers (mono: stereo,
# as the engine plays it), NAME.sdl.f32 (32-bit float), with that layout's channel
# count in NAME.sdl.channels; beside each unnamed one, ffmpeg's decode of every
# channel as it is, NAME.f32.
channel_tones() {  # count, first pitch, step
  expressions=""
  for k in $(seq 0 $(($1 - 1))); do expressions="$expressions${expressions:+|}0.25*sin(2*PI*$(($2 + $3 * k))*t)"; done
  echo "$expressions"
}
speaker_clips=""
for pair in mono:stereo stereo:stereo 2.1:2.1 3.0:5.1 quad:quad 4.0:6.1 FL+FR+LFE+BL+BR:FL+FR+LFE+BL+BR 5.0:5.1 \
  5.1:5.1 6.1:6.1 7.1:7.1; do
  layout=${pair%%:*}
  sdl_layout=${pair#*:}
  clip="speakers-$layout.wav"
  count=$(ffprobe -v error -f lavfi -i "anullsrc=channel_layout=$layout" -show_entries stream=channels -of csv=p=0)
  make -f lavfi -i "aevalsrc=$(channel_tones "$count" 400 150):channel_layout=$layout:sample_rate=48000:duration=1" \
    -c:a pcm_s16le "$clip"
  make -i "$clip" -af "aformat=channel_layouts=$sdl_layout" -f f32le "$clip.sdl.f32"
  ffprobe -v error -f lavfi -i "anullsrc=channel_layout=$sdl_layout" -show_entries stream=channels -of csv=p=0 \
    >"$clip.sdl.channels"
  speaker_clips="$speaker_clips $clip"
done
for count in 17 32 64; do
  make -f lavfi -i "aevalsrc=$(channel_tones "$count" 200 50):sample_rate=48000:duration=0.4" -c:a pcm_s16le \
    "unnamed-$count.wav"
  make -i "unnamed-$count.wav" -f f32le "unnamed-$count.wav.f32"
done

# The fastest rate that plays, with 8 channels, and a slow one.
make -f lavfi -i "sine=frequency=440:sample_rate=768000:duration=0.5" -ac 8 -c:a pcm_s16le fastest-rate.wav
make -f lavfi -i "sine=frequency=100:sample_rate=1000:duration=0.5" -c:a pcm_s16le slowest-rate.wav

# Hostile files: scripts and playlists that name a FIFO, a device, themselves or each
# other, beside the regular files they could also name; and 990 tracks in one file
# (one video, 989 copies of one small audio stream).
rm -f urandom.avi
ln -s /dev/urandom urandom.avi
ffconcat() { # NAME ENTRY...
  name=$1
  shift
  { echo 'ffconcat version 1.0'; for entry in "$@"; do echo "file '$entry'"; done; } >"$name"
}
ffconcat fifo.ffconcat fifo.avi av.avi
ffconcat device.ffconcat urandom.avi
ffconcat self.ffconcat self.ffconcat
ffconcat nested.ffconcat fifo.ffconcat
ffconcat clips.ffconcat av.avi av.avi
printf '#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nfifo.avi\n#EXTINF:2,\nav.ts\n#EXT-X-ENDLIST\n' >fifo.m3u8
printf '#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nurandom.avi\n#EXT-X-ENDLIST\n' >device.m3u8
printf '#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nself.m3u8\n' >self.m3u8
# A picture sequence (sequence%03d.png) whose second picture is a FIFO.
rm -f sequence002.png
make -f lavfi -i "$(lavfi_video 64x48 1)" -frames:v 1 sequence001.png
mkfifo sequence002.png
make -f lavfi -i "$(lavfi_video 160x120 1)" -f lavfi -i "$(lavfi_tone 1)" -c:v mpeg4 -c:a aac -ac 1 -ar 8000 -b:a 8k \
  one_track_each.mkv
audio_maps=$(for _ in $(seq 989); do printf ' -map 0:a'; done)
# shellcheck disable=SC2086 # the maps are separate words
make -i one_track_each.mkv -map 0:v $audio_maps -c copy tracks990.mkv
rm one_track_each.mkv

# One second in each codec and container the engine's FFmpeg is to play, as ffmpeg
# here writes them (codec-NAME): the files of cameras, old Windows tools, DVDs, game
# cut scenes and ring tones. with_sound NAME SIZE VIDEO_CODEC RATE AUDIO_CODEC [OPTION...]
codec_clips=""
with_sound() {
  name=$1 size=$2 video=$3 rate=$4 audio=$5
  shift 5
  codec_clips="$codec_clips codec-$name"
  make -f lavfi -i "testsrc2=size=$size:rate=25:duration=1" -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=1" \
    -c:v "$video" -c:a "$audio" "$@" "codec-$name"
}
sound_only() { # NAME RATE AUDIO_CODEC [OPTION...]
  name=$1 rate=$2 audio=$3
  shift 3
  codec_clips="$codec_clips codec-$name"
  make -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=1" -c:a "$audio" "$@" "codec-$name"
}
with_sound mjpeg.avi 160x120 mjpeg 22050 pcm_u8
with_sound msmpeg4v2.avi 160x120 msmpeg4v2 44100 libmp3lame
with_sound msmpeg4v3.avi 160x120 msmpeg4 44100 libmp3lame
with_sound wmv1.wmv 160x120 wmv1 44100 wmav1
with_sound wmv2.wmv 160x120 wmv2 44100 wmav2
with_sound huffyuv.avi 160x120 huffyuv 44100 pcm_s16le
with_sound ffv1.avi 160x120 ffv1 44100 pcm_s16le
with_sound utvideo.avi 160x120 utvideo 44100 pcm_s16le
with_sound cinepak.avi 160x120 cinepak 22050 adpcm_ms
with_sound cinepak.mkv 160x120 cinepak 44100 libvorbis
with_sound msvideo1.mkv 160x120 msvideo1 44100 libvorbis
with_sound dv.dv 720x576 dvvideo 48000 pcm_s16le -pix_fmt yuv420p -ac 2
with_sound mpeg1.mpg 160x120 mpeg1video 44100 mp2
with_sound mpeg2.vob 160x120 mpeg2video 48000 ac3
with_sound flv1.flv 160x120 flv 22050 nellymoser
with_sound h263.3gp 176x144 h263 22050 aac
with_sound svq1.mov 160x120 svq1 44100 adpcm_ima_qt
with_sound qtrle.mov 160x120 qtrle 44100 pcm_s16be
with_sound prores.mov 160x120 prores 48000 pcm_s24le
with_sound rv10.rm 176x144 rv10 44100 ac3
with_sound av1.mkv 160x120 libaom-av1 48000 libopus -cpu-used 8 -crf 40
make -f lavfi -i "testsrc2=size=160x120:rate=25:duration=1" codec-gif.gif
codec_clips="$codec_clips codec-gif.gif"
sound_only wmav2.wma 44100 wmav2
sound_only alac.m4a 44100 alac
sound_only wavpack.wv 44100 wavpack
sound_only tta.tta 44100 tta
sound_only eac3.eac3 48000 eac3
sound_only dts.dts 48000 dca -strict -2
sound_only adpcm_ima.wav 22050 adpcm_ima_wav
sound_only speex.ogg 16000 libspeex
sound_only gsm.wav 8000 libgsm_ms
sound_only pcm.aiff 44100 pcm_s16be
sound_only mulaw.au 8000 pcm_mulaw
# Video that no FFmpeg here decodes, beside sound: MPEG-4 relabelled AVS2, whose
# decoder is an external library.
with_sound avs2.avi 160x120 mpeg4 44100 pcm_s16le
for at in $(grep -obUa FMP4 codec-avs2.avi | cut -d: -f1); do poke codec-avs2.avi "$at" AVS2; done

# Seeking: 3 s of a picture that differs in every frame, with reordered frames and
# open GOPs (a keyframe each second), beside a tone that sweeps between 200 and
# 1800 Hz five times a second (a stretch of it lines up with itself only where it
# came from, to the sample, so the sound after a seek shows where it resumed; noise
# would not do: AAC and Opus decoders synthesise noise bands from a seed of their own). NAME.seeks holds the
# targets the seeking tests ask for (role=ms; "last" is the last picture's time;
# "start" is the second picture's, and "zero" the media's start, where the oracle is
# ffmpeg's decode from the start, since at 0 its accurate seek and that decode differ
# by the first frame of sound in Matroska), and
# for each target ffmpeg's accurate seek of the file is the oracle: the first picture
# (rgb24, NAME.at-MS.rgb), the picture after it (NAME.at-MS.next.rgb: what an engine
# that shows one frame too late would show) and 0.4 s of the sound from there
# (f32le, stereo, 48 kHz: NAME.at-MS.f32).
seek_video=$(lavfi_video 320x240 3)
seek_sweep="aevalsrc=0.4*sin(2*PI*(1000*t-25.46*cos(10*PI*t))):sample_rate=48000:duration=3"
seek_clip() { # NAME OPTIONS...
  name=$1
  shift
  make -f lavfi -i "$seek_video" -f lavfi -i "$seek_sweep" -ac 2 "$@" "$name"
}
seek_clip seek-h264.mp4 -c:v libx264 -preset veryfast -bf 3 -g 25 -x264-params open-gop=1 -pix_fmt yuv420p -c:a aac
seek_clip seek-hevc.mkv -c:v libx265 -preset veryfast -x265-params log-level=error:keyint=25:open-gop=1:bframes=3 \
  -pix_fmt yuv420p -c:a aac
seek_clip seek-mpeg4.mkv -c:v mpeg4 -q:v 4 -bf 2 -g 25 -c:a libmp3lame
seek_clip seek-vp9.webm -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 25 -auto-alt-ref 1 -lag-in-frames 16 -b:v 400k \
  -c:a libopus
# MPEG-4 in AVI, which stores no presentation times, remuxed from Matroska: its oracle
# is the Matroska file's (the same packets), since ffmpeg times AVI's reordered
# pictures by the packet that brought them out, a picture late. One of closed GOPs,
# whose pictures after a seek are all given:
seek_clip seek-mpeg4-closed.mkv -c:v mpeg4 -q:v 4 -bf 2 -g 25 -flags +cgop -sc_threshold 1000000000 -c:a libmp3lame
make -i seek-mpeg4-closed.mkv -c copy -time_base:v 1:25 seek-mpeg4.avi
# The open-GOP one in AVI too: after a seek past the first keyframe the decoder gives
# no picture for the leading ones, which only the pictures' order tells. And H.264
# with B-frames (Annex B, as AVI holds it), whose oracle is the MP4 file's; its sound
# as ADPCM of ffmpeg's decode, since AVI cannot say where the AAC encoder's priming ends.
make -i seek-mpeg4.mkv -c copy -time_base:v 1:25 seek-mpeg4-open.avi
make -i seek-h264.mp4 -c:v copy -bsf:v h264_mp4toannexb -time_base:v 1:25 -c:a adpcm_ima_wav seek-h264.avi
seek_clips="seek-h264.mp4 seek-hevc.mkv seek-mpeg4.mkv seek-vp9.webm"
# Its pictures as a raw H.264 stream, which has no index to seek in: its oracle is
# the MP4 file's (the same pictures, timed from 0 at 25 a second).
make -i seek-h264.mp4 -an -c:v copy -bsf:v h264_mp4toannexb -f h264 seek-h264.h264
# The same pictures in MPEG-TS, which has no index: its demuxer seeks by reading
# timestamps and lands on the packet at the target, not on the keyframe before it.
# Its oracle is the MP4 file's too (the same pictures, timed from its first).
make -i seek-h264.mp4 -an -c:v copy -f mpegts seek-h264.ts
# MPEG-2 with MP2 sound in MPEG-TS, as broadcasts carry them, and the same packets in
# Matroska, its oracle: MP2's frames of 1152 samples (24 ms) leave some 30 ms of
# sound after the last picture's time.
seek_clip seek-mpeg2.ts -c:v mpeg2video -g 25 -bf 2 -q:v 4 -c:a mp2 -f mpegts
make -i seek-mpeg2.ts -c copy seek-mpeg2.mkv
# Open GOPs whose keyframes after the first have leading pictures (shown before the
# keyframe, decoded after it, referring to the GOP before): 2 s, 25 fps, a keyframe
# a second.
make -f lavfi -i "$(lavfi_video 320x240 2)" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
  -x264-params log-level=error:keyint=24:min-keyint=24:open-gop=1:bframes=3:b-adapt=0:scenecut=0 leading-h264.mkv
make -f lavfi -i "$(lavfi_video 320x240 2)" -c:v libx265 -preset ultrafast -pix_fmt yuv420p \
  -x265-params log-level=error:keyint=25:bframes=4 leading-hevc.mkv
# H.264 in MPEG-TS by intra refresh: no IDR after the first; FFmpeg flags each
# recovery point a keyframe, from which a decoder gives its first whole picture only
# some frames later. 3 s, a recovery point a second.
make -f lavfi -i "$(lavfi_video 160x120 3)" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
  -x264-params log-level=error:keyint=25:intra-refresh=1:bframes=0:scenecut=0 recovery-h264.ts
# Every seeking clip's too: what plays on after a seek, across the keyframes after
# it. The AVI's pictures are the closed-GOP Matroska file's, whose decode is their oracle.
# shellcheck disable=SC2086 # the seeking clips are separate words
for clip in $seek_clips seek-mpeg4-closed.mkv leading-h264.mkv leading-hevc.mkv recovery-h264.ts; do
  framemd5 "$clip"
done
seek_oracle() { # CLIP MS
  at=$(echo "$2" | awk '{ printf "%.3f", $1 / 1000 }')
  next=$(echo "$2" | awk '{ printf "%.3f", ($1 + 40) / 1000 }')
  # At 0 the oracle is ffmpeg's decode from the start, which its seek to 0 stands
  # for (in Matroska that seek leaves out the first frame of sound).
  seek="-ss $at"
  [ "$2" = 0 ] && seek=""
  # shellcheck disable=SC2086 # the seek's options, or none
  make $seek -i "$1" -frames:v 1 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 "$1.at-$2.rgb"
  make -ss "$next" -i "$1" -frames:v 1 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 "$1.at-$2.next.rgb"
  # shellcheck disable=SC2086
  make $seek -i "$1" -vn -t 0.4 -ac 2 -ar 48000 -f f32le "$1.at-$2.f32"
}
for clip in $seek_clips seek-mpeg4-closed.mkv seek-mpeg2.mkv; do
  start=$(ffprobe -v error -show_entries format=start_time -of csv=p=0 "$clip")
  last=$(ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of csv=p=0 "$clip" |
    sort -g | tail -n 1)
  last_ms=$(echo "$last $start" | awk '{ printf "%d", ($1 - $2) * 1000 + 0.5 }')
  printf 'start=40\nmiddle=1460\nlast=%s\nbackwards=520\npaused=1500\nburst=300 900 1700\nfast=2300\n' "$last_ms" \
    >"$clip.seeks"
  # Pictures' own times (25 fps) in the second and the third group of pictures, past
  # the reader's lead before each keyframe: those an AVI remuxed from the file can
  # honour too.
  printf 'second_group=1480\nthird_group=2040\n' >>"$clip.seeks"
  # The media's very start, before the first picture where the sound starts earlier.
  printf 'zero=0\n' >>"$clip.seeks"
  for ms in 40 1460 "$last_ms" 520 1500 2300 1480 2040 0; do
    seek_oracle "$clip" "$ms"
  done
done
# The H.264 one with its pictures 0.5 s earlier, in Matroska: those before zero come
# without a time, and are dated back before the container's start, where the media
# then starts; a seek made before that first picture is out counts from the start
# as it stood when the seek was made. Its oracle for one target.
"$tools/time_shift" seek-h264.mp4 seek-early.mkv video -0.5
printf 'middle=1460\n' >seek-early.mkv.seeks
seek_oracle seek-early.mkv 1460
# Where the data ends before what the header tells, or where nothing tells: the H.264
# one with its index ahead of the data, cut after 60 % of its bytes (the header says
# 3 s, the index lists pictures and sound the cut lost), and the raw stream. NAME.data-end:
# where ffprobe's decode of the file ends, in ms from its start: the end of the last
# frame of either stream (a frame without a time follows its stream's one before).
# The sweep alone in MP4 is cut so too (seek-cut.m4a): no pictures, no keyframes to look for.
make -i seek-h264.mp4 -c copy -movflags +faststart seek-index-first.mp4
make -i seek-h264.mp4 -vn -c copy -movflags +faststart seek-index-first.m4a
for whole in seek-index-first.mp4 seek-index-first.m4a; do
  size=$(wc -c <"$whole")
  head -c $((size * 6 / 10)) "$whole" >"seek-cut.${whole##*.}"
  rm "$whole"
done
for clip in seek-cut.mp4 seek-cut.m4a seek-h264.h264; do
  start=$(ffprobe -v error -show_entries format=start_time -of csv=p=0 "$clip")
  ffprobe -v error -show_entries frame=stream_index,best_effort_timestamp_time,pkt_duration_time -of csv=p=0 "$clip" |
    awk -F, -v start="$start" '
      { time = $2 == "N/A" ? reach[$1] : $2; reach[$1] = time + $3; if (reach[$1] > end) end = reach[$1] }
      END { if (start == "N/A") start = 0; printf "%d\n", (end - start) * 1000 + 0.5 }' >"$clip.data-end"
done

# Seeks that land where one stream has ended, or has less than a packet left: 3 s of
# pictures with 2 s of the sweep (H.264 with AAC in MP4; MPEG-2 with MP2 in MPEG-TS and
# its Matroska remux, the TS's oracle), 2 s of pictures with 3 s of it, and 3 s of both
# with no sound packets from 1 s to 1.6 s. NAME.seeks holds, by ffprobe's packets:
# tail= half a packet before the sound's end, past_sound= half-way from the sound's end
# to the pictures', past_pictures= the other way round, gap= the middle of the longest
# gap between sound packets; only those the clip has. For each, the picture at the
# target (none past the pictures) and ffmpeg's decode of all the sound from there, the
# time without sound before it and in gaps filled with silence (NAME.at-MS.rest.f32;
# empty past the sound); NAME.end_ms where the media ends (the
# later stream's last packet's end, from the media's start).
gap_video() { lavfi_video 160x120 "$1"; }
gap_sweep() { echo "$seek_sweep" | sed "s/duration=3/duration=$1/"; }
make -f lavfi -i "$(gap_video 3)" -f lavfi -i "$(gap_sweep 2)" -ac 2 -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p \
  -c:a aac gap-short-sound.mp4
make -f lavfi -i "$(gap_video 3)" -f lavfi -i "$(gap_sweep 2)" -ac 2 -c:v mpeg2video -q:v 4 -g 25 -c:a mp2 -f mpegts \
  gap-short-sound.ts
make -i gap-short-sound.ts -c copy gap-short-sound.mkv
make -f lavfi -i "$(gap_video 2)" -f lavfi -i "$(gap_sweep 3)" -ac 2 -c:v mpeg4 -q:v 4 -g 25 -c:a libvorbis \
  gap-short-video.mkv
make -f lavfi -i "$(gap_video 3)" -f lavfi -i "$(gap_sweep 3)" -ac 2 -af "aselect='not(between(t,1,1.6))'" -c:v mpeg4 \
  -q:v 4 -g 25 -c:a flac gap-in-sound.mkv
packet_ends() { # CLIP STREAM: each packet's start and end in seconds, from the media's start
  start=$(ffprobe -v error -show_entries format=start_time -of csv=p=0 "$1")
  ffprobe -v error -select_streams "$2" -show_entries packet=pts_time,duration_time -of csv=p=0 "$1" |
    awk -F, -v start="$start" '$1 != "N/A" { print $1 - start, $1 - start + $2 }' | sort -g
}
for clip in gap-short-sound.mp4 gap-short-sound.mkv gap-short-sound.ts gap-short-video.mkv gap-in-sound.mkv; do
  packet_ends "$clip" a:0 >sound.ends
  packet_ends "$clip" v:0 >pictures.ends
  awk -v sound=sound.ends -v pictures=pictures.ends -v end_ms="$clip.end_ms" 'BEGIN {
    while ((getline line <sound) > 0) {
      split(line, packet, " ")
      if (n++ && packet[1] - sound_end > gap) { gap = packet[1] - sound_end; gap_at = (sound_end + packet[1]) / 2 }
      if (packet[2] > sound_end) sound_end = packet[2]
      if (packet[1] > last_from) last_from = packet[1]
    }
    while ((getline line <pictures) > 0) { split(line, packet, " "); if (packet[2] > pictures_end) pictures_end = packet[2] }
    printf "tail=%d\n", (last_from + sound_end) / 2 * 1000
    if (pictures_end > sound_end + 0.2) printf "past_sound=%d\n", (sound_end + pictures_end) / 2 * 1000
    if (sound_end > pictures_end + 0.2) printf "past_pictures=%d\n", (sound_end + pictures_end) / 2 * 1000
    if (gap > 0.2) printf "gap=%d\n", gap_at * 1000
    printf "%d\n", (sound_end > pictures_end ? sound_end : pictures_end) * 1000 >end_ms
  }' >"$clip.seeks"
done
rm sound.ends pictures.ends
for clip in gap-short-sound.mp4 gap-short-sound.mkv gap-short-video.mkv gap-in-sound.mkv; do
  for ms in $(cut -d= -f2 "$clip.seeks"); do
    at=$(echo "$ms" | awk '{ printf "%.3f", $1 / 1000 }')
    make -ss "$at" -i "$clip" -frames:v 1 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 "$clip.at-$ms.rgb"
    make -ss "$at" -i "$clip" -vn -af aresample=async=1:first_pts=0 -ac 2 -ar 48000 -f f32le "$clip.at-$ms.rest.f32"
  done
done

# shellcheck disable=SC2086 # the tones, speaker and codec clips are separate words
for clip in sample.avi av.avi av.mp4 wide.mp4 hevc.mp4 av.ts audio.mp3 video.avi wide.avi truncated.avi \
  wide_16400.y4m rate.wav endless.mp3 sizeless.avi bars-*.mp4 quarters.mp4 turned-*.mp4 mirrored*.mp4 \
  $tones fastest-rate.wav slowest-rate.wav $speaker_clips unnamed-*.wav \
  huge_time.ogg huge_time_video.ogg video_late.mkv $read_through tracks990.mkv sequence001.png \
  grating-*.mp4 checker-444.mp4 alpha.mov aspect-switch.ts size-switch.ts size-steps.ts $codec_clips $timed $seek_clips; do
  ffprobe -v error -show_entries \
    stream=codec_type,width,height,sample_aspect_ratio,pix_fmt,color_space,color_range,chroma_location,sample_rate,channels,channel_layout \
    -show_entries stream_side_data=rotation:format=duration -of default=noprint_wrappers=1 "$clip" >"$clip.facts"
done
# How many pictures ffmpeg's own decoder gets from the clips whose every frame a
# test accounts for.
# shellcheck disable=SC2086
for clip in huge_time.ogg huge_time_video.ogg video_late.mkv $read_through video.avi av.mp4 $timed; do
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of default=noprint_wrappers=1 "$clip" >>"$clip.facts"
done
# How long ffmpeg's own decode of each of the clips with jumping times plays, in ms:
# its time at the end of a decode; for sound alone, the samples it decodes at one
# rate; for the joined file, its two parts' (ffmpeg's decode of the whole overlaps
# them by the sound that the first part's packets hold beyond its end); for the
# pictures before zero, 2 s more than the decode of its source with the pictures
# moved as in the file (which ends that long after zero).
played_ms() { # FILE [FFMPEG_INPUT_OPTIONS...]: the inputs are -i FILE unless given
  file=$1
  shift
  [ $# -gt 0 ] || set -- -i "$file"
  if [ -n "$(ffprobe -v error -select_streams v -show_entries stream=index -of csv=p=0 "$file")" ]; then
    played=$(ffmpeg -nostdin -v error "$@" -progress pipe:1 -f null - 2>/dev/null | sed -n 's/^out_time_us=//p' | tail -n 1)
    echo $((played / 1000))
  else
    bytes=$(ffmpeg -nostdin -v error "$@" -f f32le -ac 1 -ar 48000 - | wc -c)
    echo $((bytes / 4 / 48))
  fi
}
for clip in $timed; do
  if [ "$clip" = joined.ts ]; then
    echo "played_ms=$(($(played_ms ts-part.ts) * 2))" >>"$clip.facts"
  elif [ "$clip" = before-zero.mkv ]; then
    echo "played_ms=$((2000 + $(played_ms before-zero-source.mkv -itsoffset -2 -i before-zero-source.mkv -i before-zero-source.mkv \
      -map 0:v -map 1:a)))" >>"$clip.facts"
  else
    echo "played_ms=$(played_ms "$clip")" >>"$clip.facts"
  fi
done
rm ts-part.ts before-zero-source.mkv
