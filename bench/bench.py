#!/usr/bin/python3
"""Runs the side-by-side benchmark: libreel (through reel_bench and reel_first_frame),
mpv and ffplay, headless, on the same clips; writes the raw figures as JSON and the
report (results.md, results.png) beside them. bench/run.sh builds the programs first."""

import argparse
import concurrent.futures
import datetime
import json
import os
import platform
import subprocess
from pathlib import Path

import clips
import measure
import players
import report

HERE = Path(__file__).resolve().parent
LOAD_BEFORE = ""


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build-dir", type=Path, required=True, help="the CMake build with bench/ in it")
    parser.add_argument("--results", type=Path, default=HERE / "results")
    parser.add_argument("--format", choices=sorted(clips.FORMATS), default="mp4")
    parser.add_argument("--repeats", type=int, default=5, help="runs to the end, per player and clip")
    parser.add_argument("--first-frame-repeats", type=int, default=5)
    parser.add_argument("--bind-repeats", type=int, default=21)
    parser.add_argument("--sequential", action="store_true",
                        help="play one clip at a time instead of the three players side by side")
    return parser.parse_args()


def log(text):
    print(f"[bench] {text}", flush=True)


def measure_binding(engine, repeats):
    bench = engine.play[0]
    runs = {"load_reel_ms": [], "resolve_ms": [], "dlopen_ms": []}
    measure.run_to_end([bench, "bind"], engine.env)  # brings the libraries into the page cache
    for _ in range(repeats):
        bound = measure.run_to_end([bench, "bind"], engine.env)["values"]
        opened = measure.run_to_end([bench, "dlopen"], engine.env)["values"]
        runs["load_reel_ms"].append(bound["load_reel_ms"])
        runs["resolve_ms"].append(bound["resolve_ms"])
        runs["dlopen_ms"].append(opened["dlopen_ms"])
    return runs


def first_frame_once(player, clip):
    markers = [player.frame_marker] + ([player.open_marker] if player.open_marker else [])
    stamps, output = measure.stamp_markers(player.command(player.first_frame, clip), markers, player.env,
                                           ends_by_itself=player.first_frame_ends)
    start_to_frame = stamps[player.frame_marker]
    if player.open_marker:
        open_to_frame = start_to_frame - stamps[player.open_marker]
    else:
        open_to_frame = measure.parse_values(output)["first_frame_ms"]
    return {"start_to_frame_ms": start_to_frame, "open_to_frame_ms": open_to_frame}


def measure_first_frames(everyone, clip_files, repeats):
    runs = {}
    for size, clip in clip_files.items():
        for player in everyone:
            first_frame_once(player, clip)  # warm-up, not counted
        for _ in range(repeats):
            # Interleaved, so a drift of the machine touches every player alike.
            for player in everyone:
                runs.setdefault(player.name, {}).setdefault(size, []).append(first_frame_once(player, clip))
    return runs


def play_once(player, clip, duration):
    run = measure.run_to_end(player.command(player.play, clip), player.env)
    run["cpu_per_media_s"] = run["cpu_s"] / duration
    return run


def measure_playback(everyone, clip_files, durations, repeats, sequential):
    runs = {}
    jobs = 1 if sequential else len(everyone)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for repeat in range(repeats):
            for size, clip in clip_files.items():
                log(f"playing {size}, run {repeat + 1} of {repeats}")
                futures = {p.name: pool.submit(play_once, p, clip, durations[size]) for p in everyone}
                for name, future in futures.items():
                    runs.setdefault(name, {}).setdefault(size, []).append(future.result())
    return runs


def command_output(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return ""


def first_line(command):
    """A tool's version line, without the copyright note after it."""
    lines = command_output(command).splitlines()
    return lines[0].split(" Copyright")[0] if lines else "unknown"


def load_average():
    with open("/proc/loadavg") as averages:
        return " ".join(averages.read().split()[:3])


def dependencies(library):
    """How many shared objects the dynamic loader brings in with the library."""
    return sum("=>" in line for line in command_output(["ldd", str(library)]).splitlines())


def machine_description():
    model = ""
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return {
        "cpu": model,
        "cores": os.cpu_count(),
        "kernel": platform.release(),
        "mpv": first_line(["mpv", "--version"]),
        "ffmpeg": first_line(["ffmpeg", "-hide_banner", "-version"]),
        "commit": command_output(["git", "-C", str(HERE), "rev-parse", "--short", "HEAD"])
        + (" with changes" if command_output(["git", "-C", str(HERE), "status", "--porcelain"]) else ""),
        "load_average_before": LOAD_BEFORE,
        "load_average_after": load_average(),
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
    }


def main():
    global LOAD_BEFORE
    args = parse_arguments()
    LOAD_BEFORE = load_average()
    build_dir = args.build_dir.resolve()
    work = build_dir / "bench-work"
    settings = work / "settings"
    settings.mkdir(parents=True, exist_ok=True)
    # reel_bench finds the engine the way reel-demo does: through the InstallDir setting.
    (settings / "InstallDir").write_text(str(build_dir / "engine"))

    engine = players.engine(build_dir, settings)
    contenders = [engine, players.mpv(), players.ffplay()]
    everyone = contenders + [players.paced_decode(), players.flat_out_decode()]

    log(f"making clips ({clips.FORMATS[args.format]['label']})")
    clip_files = {size: clips.make(work / "clips", size, args.format) for size in clips.SIZES}
    durations = {size: clips.duration_s(clip) for size, clip in clip_files.items()}

    log("timing the engine's binding")
    binding = measure_binding(engine, args.bind_repeats)
    log("timing first frames")
    first_frames = measure_first_frames(contenders, clip_files, args.first_frame_repeats)
    playback = measure_playback(everyone, clip_files, durations, args.repeats, args.sequential)

    data = {
        "machine": machine_description(),
        "format": clips.FORMATS[args.format]["label"],
        "sizes": clips.SIZES,
        "durations_s": durations,
        "side_by_side": not args.sequential,
        "players": [
            {"name": p.name, "notes": p.notes, "first_frame_definition": p.first_frame_definition,
             "reference": p.first_frame is None}
            for p in everyone
        ],
        "binding": binding,
        "engine_dependencies": dependencies(build_dir / "engine" / "libreel.so"),
        "first_frames": first_frames,
        "playback": playback,
    }
    args.results.mkdir(parents=True, exist_ok=True)
    (args.results / "raw.json").write_text(json.dumps(data, indent=1) + "\n")
    report.write(args.results, data)
    log(f"wrote {args.results / 'results.md'} and {args.results / 'results.png'}")


if __name__ == "__main__":
    main()
