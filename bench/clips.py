"""The benchmark's clips, made with ffmpeg from its test sources: 10 s of a moving
test picture with a 440 Hz tone, from an easy 360p H.264 clip up to 1080p60 at a
high bit rate and 2160p HEVC at 30 and 60 fps, where one decoding thread no longer
keeps up, the last of them with grain in an encoder's usual preset. Each is made once and kept in the work folder under a name of its own."""

import subprocess
from dataclasses import dataclass
from pathlib import Path

DURATION_S = 10
AUDIO = ["-c:a", "aac", "-b:a", "128k"]


@dataclass(frozen=True)
class Clip:
    name: str      # the label in the tables
    size: str
    rate: int      # frames a second
    video: list    # ffmpeg's video encoder options
    label: str     # what the clip is, for the report
    noise: bool = False  # grain on the picture, so the bit rate is spent on content
    alone: bool = False  # played one player at a time: side by side, its players need more cores than a run has

    @property
    def frame_interval_s(self):
        return 1.0 / self.rate


def _x264(*extra):
    return ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", *extra]


def _x265(bit_rate, preset="ultrafast"):
    # ultrafast keeps the making of a 2160p clip to tens of seconds.
    return ["-c:v", "libx265", "-preset", preset, "-pix_fmt", "yuv420p", "-b:v", bit_rate, "-tag:v", "hvc1",
            "-x265-params", "log-level=error"]


CLIPS = [
    Clip("360p", "640x360", 25, _x264(), "H.264 (libx264 veryfast), 25 fps"),
    Clip("720p", "1280x720", 25, _x264(), "H.264 (libx264 veryfast), 25 fps"),
    Clip("1080p", "1920x1080", 25, _x264(), "H.264 (libx264 veryfast), 25 fps"),
    # Grain makes x264 spend the bit rate on the picture, as a camera's clip does.
    Clip("1080p60 40 Mbit/s", "1920x1080", 60,
         _x264("-b:v", "40M", "-maxrate", "44M", "-bufsize", "40M"),
         "H.264 (libx264 veryfast), 60 fps, about 40 Mbit/s, with grain", noise=True),
    Clip("2160p30 HEVC", "3840x2160", 30, _x265("16M"), "HEVC (libx265 ultrafast, 16 Mbit/s), 30 fps"),
    # Twice the pictures of the 30 fps clip, where even several decoding threads are
    # a large part of a machine.
    Clip("2160p60 HEVC", "3840x2160", 60, _x265("24M"), "HEVC (libx265 ultrafast, 24 Mbit/s), 60 fps"),
    # The same pictures as an encoder's usual preset codes them (SAO, more tools),
    # with grain: about twice the decoding work of the ultrafast clip at the same
    # size and rate, which the stream's header cannot tell apart from it.
    Clip("2160p60 HEVC, grain", "3840x2160", 60, _x265("32M", preset="medium"),
         "HEVC (libx265 medium, 32 Mbit/s), 60 fps, with grain", noise=True, alone=True),
]
NAMES = [clip.name for clip in CLIPS]
BY_NAME = {clip.name: clip for clip in CLIPS}
CONTAINER = "MP4 (faststart), AAC 128 kb/s stereo 48 kHz"


def file_name(clip: Clip) -> str:
    return "clip_" + "".join(c if c.isalnum() else "_" for c in clip.name) + ".mp4"


def make(directory: Path, clip: Clip) -> Path:
    path = directory / file_name(clip)
    if path.exists():
        return path
    directory.mkdir(parents=True, exist_ok=True)
    partial = path.with_suffix(".part.mp4")
    picture = f"testsrc2=size={clip.size}:rate={clip.rate}:duration={DURATION_S}"
    if clip.noise:
        picture += ",noise=alls=24:allf=t+u"
    subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
         "-f", "lavfi", "-i", picture,
         "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={DURATION_S}",
         "-ac", "2", *clip.video, *AUDIO, "-movflags", "+faststart", "-shortest", str(partial)],
        check=True)
    partial.rename(path)
    return path


def _probe(path: Path, entries: str, stream: str | None = None) -> str:
    command = ["ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0"]
    if stream:
        command += ["-select_streams", stream]
    return subprocess.run(command + [str(path)], check=True, capture_output=True, text=True).stdout.strip()


def duration_s(path: Path) -> float:
    """The clip's duration as its container tells it (what the players play)."""
    return float(_probe(path, "format=duration"))


def video_facts(path: Path) -> dict:
    """The number of video frames and the video bit rate, as ffprobe counts them."""
    frames = int(_probe(path, "stream=nb_frames", "v:0"))
    bit_rate = int(_probe(path, "stream=bit_rate", "v:0"))
    return {"frames": frames, "video_mbit_s": bit_rate / 1e6}
