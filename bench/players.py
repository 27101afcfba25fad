"""The players under test: how each is started headless, the lines of its own
output that mark the file being opened and the first picture being shown, and how
its own statistics of presented, late and dropped frames are read from its output.

Each player's first frame is timed with the very command that plays the clip to
its end in the playback runs (only ffplay's log level differs: its first-picture
line is a debug message)."""

import os
import re
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
# Every mpv figure: no configuration, and none of its built-in scripts (the on-screen
# controller, youtube-dl, the stats and console overlays, auto profiles), so that it
# plays as a bare core does.
MPV_FLAGS = ["--no-config", "--osc=no", "--ytdl=no", "--load-stats-overlay=no", "--load-osd-console=no",
             "--load-auto-profiles=no"]


@dataclass(frozen=True)
class Player:
    name: str
    play: list                      # plays the clip (placeholder "{clip}") to its end
    open_marker: bytes | None = None   # the first occurrence marks the file being opened
    frame_marker: bytes | None = None  # ... and the first picture shown; None: not a player
    first_frame: list | None = None  # the command for first-frame runs, when it is not play
    frames: object = None            # output -> {"presented", "late", "dropped"} (None: not told)
    env: dict = field(default_factory=dict)
    definition: str = ""             # what its first picture and frame counts are
    notes: str = ""
    two_core: bool = True            # also played in the run pinned to two cores
    engine: bool = False             # reel_bench: it writes the name=value lines
    wine_prefix: Path | None = None  # a Windows program: the Wine prefix it runs in
    prepare: list | None = None      # run, untimed, before each measured run

    @property
    def reference(self):
        return self.frame_marker is None

    def command(self, clip, template=None, interval_ns=None):
        parts = self.play if template is None else template
        text = {"{clip}": str(clip), "{uri}": Path(clip).resolve().as_uri(), "{interval_ns}": str(interval_ns),
                "{windows_clip}": windows_path(clip)}
        out = []
        for part in parts:
            for key, value in text.items():
                part = part.replace(key, value)
            out.append(part)
        return out


def windows_path(path):
    """The name a Windows program under Wine gives a file of the Unix file system:
    Wine's drive Z: is the root."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def _last_int(pattern, text):
    found = re.findall(pattern, text)
    return int(found[-1]) if found else None


def _reel_frames(output, total):
    found = re.findall(r"reel: frames presented=(\d+) late=(\d+) dropped=(\d+)", output)
    if not found:
        return None
    presented, late, dropped = (int(v) for v in found[-1])
    return {"presented": presented, "late": late, "dropped": dropped}


def engine(build_dir: Path, settings_dir: Path) -> Player:
    return Player(
        name="libreel",
        play=[str(build_dir / "bench" / "reel_bench"), "play", "{clip}"],
        open_marker=b"play-call\n",
        frame_marker=b"reel: first picture\n",
        frames=_reel_frames,
        env={"REEL_SETTINGS_DIR": str(settings_dir), "REEL_PLAYBACK_REPORT": "1"},
        definition=_ENGINE_DEFINITION,
        notes="reel_bench: libreel_new --video=null --audio=null, bound with Reel_Control::LoadReel "
              "through the InstallDir setting; decoder threads the engine's own choice",
        engine=True,
    )


_ENGINE_DEFINITION = (
    "the engine's own line as its video output takes the first picture (REEL_PLAYBACK_REPORT); "
    "open = reel_bench's line just before libreel_playlist_play; frames: the engine's counts "
    "(late = shown more than its own duration after its time; dropped = skipped as late)")

WINE_ENGINE = "libreel.dll under Wine"
WINE_LOADER = Path("/usr/lib/wine/wine64")


def wine_engine(windows_build: Path, root: Path) -> Player:
    """The Windows engine, libreel.dll, played by the Windows build of reel_bench
    under Wine: the same program and the same definition of every figure as the
    native engine. It runs in a prefix of the cross build's own, whose registry
    holds the InstallDir setting (see wine_install_dir)."""
    prefix = windows_build / "wine-prefix"
    return Player(
        name=WINE_ENGINE,
        # The loader itself, not scripts/wine-run.sh, so that the process started and
        # timed is the one that becomes reel_bench.exe; its environment is the
        # script's (the prefix is prepared by the script before each run).
        play=[str(WINE_LOADER), str(windows_build / "bench" / "reel_bench.exe"), "play", "{windows_clip}"],
        open_marker=b"play-call\r\n",
        frame_marker=b"reel: first picture\r\n",
        frames=_reel_frames,
        env={"WINEPREFIX": str(prefix), "WINEARCH": "win64", "WINEDEBUG": "-all",
             "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d", "REEL_PLAYBACK_REPORT": "1"},
        definition=_ENGINE_DEFINITION + "; its lines end in CR LF, as a Windows program's do",
        notes="reel_bench.exe (MinGW-w64) on libreel.dll (FFmpeg and SDL2 built in statically) under wine64, "
              "bound through the InstallDir setting in the prefix's registry; started with the prefix's "
              "wineserver and services already running, as a Windows machine's are",
        engine=True,
        wine_prefix=prefix,
        prepare=[str(root / "scripts" / "wine-run.sh"), str(prefix), "win64", "--prepare"],
    )


def wine_install_dir(player: Player, engine_dir: Path):
    """Records the engine's folder as the InstallDir setting in the prefix's registry,
    where the Windows binding reads it (HKEY_LOCAL_MACHINE\\Software\\ReelWorks\\Reel)."""
    subprocess.run(player.prepare, check=True)
    subprocess.run([str(WINE_LOADER), "reg", "add", r"HKLM\Software\ReelWorks\Reel", "/v", "InstallDir",
                    "/t", "REG_SZ", "/d", windows_path(engine_dir), "/f"],
                   env={**os.environ, **player.env}, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def demo(build_dir: Path, settings_dir: Path) -> Player:
    """reel-demo itself, for launch to first picture only: it plays through its script."""
    return Player(
        name="reel-demo",
        play=[str(build_dir / "demo" / "reel-demo"), "{clip}"],
        frame_marker=b"reel: first picture\n",
        env={"REEL_SETTINGS_DIR": str(settings_dir), "REEL_PLAYBACK_REPORT": "1"},
        definition="the engine's first-picture line, from the start of the reel-demo process",
        notes="reel-demo CLIP with no input: it binds the engine, queues and plays the clip",
    )


def _mpv_frames(output, total):
    found = re.findall(r"mpv-frames dropped=(\d+) decoder_dropped=(\d+) delayed=(\d+)", output)
    if not found:
        return None
    dropped, decoder_dropped, _ = (int(v) for v in found[-1])
    return {"presented": max(total - dropped - decoder_dropped, 0), "late": None,
            "dropped": dropped + decoder_dropped}


def mpv(threads=None) -> Player:
    threading = [f"--vd-lavc-threads={threads}"] if threads else []
    return Player(
        name="mpv" if not threads else f"mpv, {threads} thread" + ("s" if threads > 1 else ""),
        play=["mpv", *MPV_FLAGS, "--vo=null", "--ao=null", *threading, f"--script={HERE / 'mpv_frames.lua'}", "-v",
              "{clip}"],
        open_marker=b"[file] Opening ",
        frame_marker=b"first video frame after restart shown",
        frames=_mpv_frames,
        definition="its -v line 'first video frame after restart shown'; open = its '[file] Opening' line; "
                   "frames: its frame-drop-count and decoder-frame-drop-count (read by bench/mpv_frames.lua); "
                   "presented = the clip's frames less those; it drops a late frame rather than show it, "
                   "so it counts none late",
        notes=" ".join([*MPV_FLAGS, "--vo=null", "--ao=null", *threading])
        + ("" if threads else ", default decoder threading"),
    )


def _ffplay_frames(output, total):
    dropped = _last_int(r"fd=\s*(\d+)", output)
    if dropped is None:
        return None
    return {"presented": max(total - dropped, 0), "late": None, "dropped": dropped}


def ffplay() -> Player:
    base = ["ffplay", "-hide_banner", "-autoexit", "-stats"]
    return Player(
        name="ffplay",
        play=base + ["-loglevel", "info", "{clip}"],
        first_frame=base + ["-loglevel", "debug", "{clip}"],
        open_marker=b"for reading",
        frame_marker=b" texture with ",
        frames=_ffplay_frames,
        env={"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"},
        definition="its debug line 'Created WxH texture with ...', as it uploads the first picture to SDL's "
                   "renderer; open = its \"Opening '...' for reading\" line; frames: the last fd= (frames "
                   "dropped) of its status line; presented = the clip's frames less those",
        notes="SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy: decodes and renders every frame in software "
              "(it converts each one to RGB for SDL's software renderer)",
        two_core=False,
    )


def _gst_frames(output, total):
    presented = output.count("picture: last-message = chain")
    # One QoS message for each buffer the sink dropped as late, and for each frame the
    # decoder skipped on the sink's QoS events.
    dropped = len(re.findall(r'Got message #\d+ from element "[^"]+" \(qos\)', output))
    return {"presented": presented, "late": None, "dropped": dropped}


def gstreamer() -> Player:
    return Player(
        name="GStreamer playbin",
        play=["gst-launch-1.0", "-m", "-v", "playbin", "uri={uri}",
              "video-sink=fakesink name=picture sync=true silent=false qos=true max-lateness=20000000",
              "audio-sink=fakesink sync=true"],
        open_marker=b"Setting pipeline to PAUSED",
        frame_marker=b"picture: last-message = preroll",
        frames=_gst_frames,
        definition="the video fakesink's first preroll (the picture a video sink shows on its way to "
                   "playing); open = gst-launch's 'Setting pipeline to PAUSED'; frames: the sink's rendered "
                   "buffers (its -v chain lines) and the QoS messages of drops; as GStreamer's video sinks "
                   "do, the sink drops a buffer more than 20 ms late (max-lateness) rather than show it",
        notes="gst-launch-1.0 -m -v playbin with fakesink sync=true for video and audio, qos on",
    )


def paced_decode() -> Player:
    """What decoding alone costs when it is spread over real time as playback spreads it:
    the floor under any player's CPU figure."""
    return Player(
        name="ffmpeg -re -threads 1 (floor)",
        play=["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-threads", "1",
              "-i", "{clip}", "-map", "0", "-f", "null", "-"],
        notes="reference, not a player: one decoding thread, read at the media's pace (-re), "
              "frames and samples thrown away (-f null); where one thread cannot keep up it runs longer "
              "than the clip",
    )


def flat_out_decode() -> Player:
    return Player(
        name="ffmpeg -threads 1, flat out",
        play=["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1",
              "-i", "{clip}", "-map", "0", "-f", "null", "-"],
        notes="reference, not a player: as above but as fast as it goes, so with warm caches "
              "and no wake-ups; its wall time is not real time",
        two_core=False,
    )
