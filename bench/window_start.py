#!/usr/bin/python3
"""Launch and open to first picture with a window: reel-demo, the engine through
reel_bench (its own choice of video output, which with a display is a window), mpv
with its default video output and ffplay, each drawing in a window on an X server
of the benchmark's own (Xvfb, no window manager), sound to a null output. Writes
window_start.json and window_start.md into the results folder. bench/run.sh builds
the programs; this runs after it or alone:

  bench/window_start.py --build-dir build/bench [--clips 1080p ...] [--repeats 7]"""

import argparse
import datetime
import json
import os
import subprocess
from pathlib import Path

import bench
import clips
import players
import report

HERE = Path(__file__).resolve().parent


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", type=Path, required=True)
    parser.add_argument("--results", type=Path, default=HERE / "results")
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--clips", nargs="*", default=["1080p", "1080p60 40 Mbit/s", "2160p30 HEVC", "2160p60 HEVC"])
    return parser.parse_args()


def start_x_server():
    """Xvfb on a display number it picks itself (-displayfd), so that it takes none in use."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "3840x2160x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as displayfd:
        number = displayfd.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb gave no display number")
    return server, f":{number}"


def windowed_players(build_dir, settings, display):
    shown = {"DISPLAY": display}
    engine = players.engine(build_dir, settings)
    demo = players.demo(build_dir, settings)
    return [
        players.Player(name="reel-demo", play=demo.play, frame_marker=demo.frame_marker, env={**demo.env, **shown},
                       definition="the engine's first-picture line (its window's first picture), from the start "
                                  "of the reel-demo process",
                       notes="reel-demo CLIP with no input, its engine's choice of outputs: a window, no sound server"),
        players.Player(name="libreel", play=[engine.play[0], "window", "{clip}"], open_marker=engine.open_marker,
                       frame_marker=engine.frame_marker, env={**engine.env, **shown},
                       definition="the engine's first-picture line as its window takes the first picture; open = "
                                  "reel_bench's line just before libreel_playlist_play",
                       notes="reel_bench window: libreel_new --audio=null, the engine's own video output (a window)"),
        players.Player(name="mpv", play=["mpv", *players.MPV_FLAGS, "--ao=null", "-v", "{clip}"],
                       open_marker=b"[file] Opening ", frame_marker=b"first video frame after restart shown",
                       env=shown, definition="its -v line 'first video frame after restart shown'; open = its "
                                             "'[file] Opening' line",
                       notes=" ".join(players.MPV_FLAGS) + " --ao=null, its default video output (OpenGL on Mesa's llvmpipe)"),
        players.Player(name="ffplay", play=["ffplay", "-hide_banner", "-autoexit", "-loglevel", "debug", "{clip}"],
                       open_marker=b"for reading", frame_marker=b" texture with ",
                       env={**shown, "SDL_AUDIODRIVER": "dummy"},
                       definition="its debug line 'Created WxH texture with ...', as it uploads the first picture "
                                  "to SDL's renderer; open = its \"Opening '...' for reading\" line",
                       notes="SDL_AUDIODRIVER=dummy, SDL's default renderer in its window"),
    ]


def measure_first_frames(everyone, clip_files, repeats):
    """As bench.measure_first_frames, interleaved after a warm-up; a run that ends
    without a first picture (reel-demo reads no input, so its script may stop the
    playback while its window is still coming up) is counted and run again."""
    runs, misses = {}, {}
    for name, path in clip_files.items():
        bench.log(f"first frames, {name}")
        for player in everyone:
            once(player, path, misses)  # warm-up, not counted
        for _ in range(repeats):
            for player in everyone:
                runs.setdefault(player.name, {}).setdefault(name, []).append(once(player, path, misses))
    return runs, misses


def once(player, path, misses, attempts=5):
    for _ in range(attempts - 1):
        try:
            return bench.first_frame_once(player, path)
        except RuntimeError:
            misses[player.name] = misses.get(player.name, 0) + 1
    return bench.first_frame_once(player, path)


def table(figures, clip_names, names, key, label):
    out = [f"| clip | " + " | ".join(names) + " | libreel ÷ mpv |", "| --- |" + " ---: |" * (len(names) + 1)]
    for clip in clip_names:
        medians = {n: report.spread([r.get(key) for r in figures[n][clip]]) for n in names}
        ours, theirs = medians.get("libreel"), medians.get("mpv")
        versus = ours["median"] / theirs["median"] if ours and theirs else None
        out.append(f"| {clip} | " + " | ".join(report.cell(medians[n], 0) for n in names) + f" | {report.times(versus)} |")
    return [f"### {label}", "", *out, ""]


def markdown(data):
    names = [p["name"] for p in data["players"]]
    open_names = [n for n in names if n != "reel-demo"]
    machine = data["machine"]
    lines = [
        "# Launch and open to first picture with a window, under Xvfb",
        "",
        f"Clips: those of results.md ({data['container']}). Medians of {data['repeats']} runs per player and clip, "
        "one player at a time, interleaved, after a warm-up run; ranges are min–max. Each player draws in a window "
        "of its own on an Xvfb server of this run (no window manager); sound goes to a null output.",
        "",
        f"Machine: {machine['cpu']}, {machine['cores']} cores, of them {machine['usable_cores']} usable, shared "
        f"with other developers' builds and tests (load average before {machine['load_average_before']}, after "
        f"{machine['load_averages']['after']}); {machine['mpv']}; {machine['ffmpeg']}; commit {machine['commit']}, "
        f"{machine['date']}.",
        "",
        *table(data["first_frames"], data["clip_names"], names, "start_to_frame_ms",
               "From starting the process (ms)"),
        *table(data["first_frames"], data["clip_names"], open_names, "open_to_frame_ms",
               "From opening the file (ms)"),
        "Runs that ended without a first picture, run again: "
        + (", ".join(f"{name} {count}" for name, count in data["runs_without_a_first_picture"].items()) or "none")
        + ".",
        "",
        "## How each figure is taken",
        "",
    ]
    lines += [f"- {p['name']}: {p['notes']}; {p['definition']}." for p in data["players"]]
    return "\n".join(lines) + "\n"


def main():
    args = parse_arguments()
    load_before = bench.load_average()
    build_dir = args.build_dir.resolve()
    work = build_dir / "bench-work"
    settings = work / "settings"
    settings.mkdir(parents=True, exist_ok=True)
    (settings / "InstallDir").write_text(str(build_dir / "engine"))
    clip_files = {name: clips.make(work / "clips", clips.BY_NAME[name]) for name in args.clips}
    server, display = start_x_server()
    try:
        everyone = windowed_players(build_dir, settings, display)
        bench.log(f"first pictures in windows on {display}")
        first_frames, misses = measure_first_frames(everyone, clip_files, args.repeats)
    finally:
        server.terminate()
        server.wait()
    machine = bench.machine_description(load_before, {"after": bench.load_average()})
    data = {
        "machine": machine,
        "container": clips.CONTAINER,
        "repeats": args.repeats,
        "clip_names": args.clips,
        "players": [{"name": p.name, "notes": p.notes, "definition": p.definition} for p in everyone],
        "first_frames": first_frames,
        "runs_without_a_first_picture": misses,
    }
    args.results.mkdir(parents=True, exist_ok=True)
    (args.results / "window_start.json").write_text(json.dumps(data, indent=1) + "\n")
    (args.results / "window_start.md").write_text(markdown(data))
    bench.log(f"wrote {args.results / 'window_start.md'}")


if __name__ == "__main__":
    main()
