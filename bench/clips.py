"""The benchmark's clips, made with ffmpeg from its test sources: 10 s of a moving
test picture at 25 fps with a 440 Hz tone, at three sizes."""

import subprocess
from pathlib import Path

SIZES = ["640x360", "1280x720", "1920x1080"]
DURATION_S = 10
RATE = 25

FORMATS = {
    "mp4": {
        "extension": "mp4",
        "codecs": ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                   "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"],
        "label": "H.264 (libx264 veryfast, yuv420p) + AAC 128 kb/s stereo 48 kHz, in MP4",
    },
    "avi": {
        "extension": "avi",
        "codecs": ["-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame", "-b:a", "128k"],
        "label": "MPEG-4 Visual (ffmpeg's mpeg4, q 5) + MP3 128 kb/s stereo 48 kHz, in AVI",
    },
}


def make(directory: Path, size: str, fmt: str) -> Path:
    chosen = FORMATS[fmt]
    clip = directory / f"clip_{size}.{chosen['extension']}"
    if clip.exists():
        return clip
    directory.mkdir(parents=True, exist_ok=True)
    partial = clip.with_suffix(".part" + clip.suffix)
    subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
         "-f", "lavfi", "-i", f"testsrc2=size={size}:rate={RATE}:duration={DURATION_S}",
         "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={DURATION_S}",
         "-ac", "2", *chosen["codecs"], "-shortest", str(partial)],
        check=True)
    partial.rename(clip)
    return clip


def duration_s(clip: Path) -> float:
    """The clip's duration as its container tells it (what the players play)."""
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", str(clip)],
        check=True, capture_output=True, text=True).stdout
    return float(out.strip())
