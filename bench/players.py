"""The three players under test: how each is started headless, and the lines of its
own output that mark the file being opened and the first picture being shown."""

from dataclasses import dataclass, field
from pathlib import Path


@dataclass(frozen=True)
class Player:
    name: str
    play: list            # command that plays the clip (placeholder "{clip}") to its end
    first_frame: list | None  # command whose output marks the first picture; None: not a player
    frame_marker: bytes | None  # the first occurrence of this marks the first presented picture
    open_marker: bytes | None  # marks the file being opened; None: the command reports it itself
    first_frame_ends: bool = False  # the first-frame command ends by itself once it has reported
    env: dict = field(default_factory=dict)
    first_frame_definition: str = ""
    notes: str = ""

    def command(self, template, clip):
        return [str(clip) if part == "{clip}" else part for part in template]


def engine(build_dir: Path, settings_dir: Path) -> Player:
    bench_bin = build_dir / "bench"
    return Player(
        name="reel (libreel)",
        play=[str(bench_bin / "reel_bench"), "play", "{clip}"],
        first_frame=[str(bench_bin / "reel_first_frame"), "{clip}"],
        frame_marker=b"first-frame\n",
        open_marker=None,
        first_frame_ends=True,
        env={"REEL_SETTINGS_DIR": str(settings_dir)},
        first_frame_definition=(
            "the session's count of presented frames leaving 0 (the null video output took the "
            "first picture), watched by reel_first_frame, which drives the engine's core as "
            "libreel_playlist_play does; open = the play call"),
        notes="libreel_new --video=null --audio=null, bound with Reel_Control::LoadReel "
              "through the InstallDir setting",
    )


def mpv() -> Player:
    base = ["mpv", "--no-config", "--vo=null", "--ao=null"]
    return Player(
        name="mpv",
        play=base + ["{clip}"],
        first_frame=base + ["-v", "{clip}"],
        frame_marker=b"first video frame after restart shown",
        open_marker=b"[file] Opening ",
        first_frame_definition=(
            "its -v line 'first video frame after restart shown' (the first picture handed to "
            "the null VO); open = its '[file] Opening' line"),
        notes="--no-config --vo=null --ao=null, default decoder threading",
    )


def ffplay() -> Player:
    base = ["ffplay", "-hide_banner", "-autoexit"]
    return Player(
        name="ffplay",
        play=base + ["-loglevel", "error", "{clip}"],
        first_frame=base + ["-loglevel", "debug", "{clip}"],
        frame_marker=b" texture with ",
        open_marker=b"for reading",
        env={"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"},
        first_frame_definition=(
            "its 'Created WxH texture with ...' line, written as it uploads the first picture "
            "to SDL's renderer; open = its \"Opening '...' for reading\" line"),
        notes="SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy: decodes and renders every frame in "
              "software (it converts each one to RGB for SDL's software renderer)",
    )


def paced_decode() -> Player:
    """What decoding alone costs when it is spread over real time as playback spreads it:
    the floor under any player's CPU figure."""
    return Player(
        name="ffmpeg -re, decode only",
        play=["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-threads", "1",
              "-i", "{clip}", "-map", "0", "-f", "null", "-"],
        first_frame=None, frame_marker=None, open_marker=None,
        notes="reference, not a player: one decoding thread, read at the media's pace (-re), "
              "frames and samples thrown away (-f null)",
    )


def flat_out_decode() -> Player:
    return Player(
        name="ffmpeg, decode only, flat out",
        play=["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1",
              "-i", "{clip}", "-map", "0", "-f", "null", "-"],
        first_frame=None, frame_marker=None, open_marker=None,
        notes="reference, not a player: as above but as fast as it goes, so with warm caches "
              "and no wake-ups; its wall time is not real time",
    )
