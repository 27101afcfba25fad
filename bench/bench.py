#!/usr/bin/python3
"""Runs the side-by-side benchmark: libreel (through reel_bench, and reel-demo for
launch to first picture), mpv with its default threads and with one, ffplay and
GStreamer's playbin, headless, on the same clips, beside one-thread decoding alone;
with --windows-build, also the Windows engine (libreel.dll, played by reel_bench.exe)
under Wine; then again pinned to two cores. Writes the raw figures as JSON and the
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
TWO_CORE_CLIPS = ["1080p", "1080p60 40 Mbit/s", "2160p30 HEVC", "2160p60 HEVC"]


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build-dir", type=Path, required=True, help="the CMake build with bench/ in it")
    parser.add_argument("--results", type=Path, default=HERE / "results")
    parser.add_argument("--repeats", type=int, default=3, help="runs to the end, per player and clip")
    parser.add_argument("--first-frame-repeats", type=int, default=3)
    parser.add_argument("--bind-repeats", type=int, default=11)
    parser.add_argument("--two-core-repeats", type=int, default=2)
    parser.add_argument("--sequential", action="store_true",
                        help="play one player at a time instead of all of them side by side")
    parser.add_argument("--two-cores", default="0,1", help="the cores (taskset -c) of the two-core runs")
    parser.add_argument("--clips", nargs="*", default=clips.NAMES, help="a subset of " + ", ".join(clips.NAMES))
    parser.add_argument("--windows-build", type=Path,
                        help="a MinGW-w64 x86_64 build with libreel.dll and reel_bench.exe: the Windows engine "
                             "is played under Wine beside the native one")
    parser.add_argument("--engines-only", action="store_true",
                        help="play only the engines (native, and Windows with --windows-build) and the floor, "
                             "not mpv, ffplay or GStreamer")
    return parser.parse_args()


def log(text):
    print(f"[bench] {datetime.datetime.now():%H:%M:%S} {text}", flush=True)


def load_average():
    with open("/proc/loadavg") as averages:
        return " ".join(averages.read().split()[:3])


def pinned(command, cores):
    return ["taskset", "-c", cores, *command] if cores else command


def prepared(player):
    if player.prepare:
        subprocess.run(player.prepare, check=True)


def measure_binding(player, repeats):
    """LoadReel and the library's load alone, each in a fresh reel_bench process."""
    bench = player.play[:-2]  # the command without "play {clip}"
    runs = {"load_reel_ms": [], "resolve_ms": [], "dlopen_ms": []}
    prepared(player)
    measure.run(bench + ["bind"], env=player.env)  # brings the libraries into the page cache
    for _ in range(repeats):
        prepared(player)
        bound = measure.parse_values(measure.run(bench + ["bind"], env=player.env)["output"])
        opened = measure.parse_values(measure.run(bench + ["dlopen"], env=player.env)["output"])
        runs["load_reel_ms"].append(bound["load_reel_ms"])
        runs["resolve_ms"].append(bound["resolve_ms"])
        runs["dlopen_ms"].append(opened["dlopen_ms"])
    return runs


def first_frame_once(player, path):
    markers = [m for m in (player.open_marker, player.frame_marker) if m]
    prepared(player)
    run = measure.run(player.command(path, player.first_frame), markers, player.env, stop_at_markers=True,
                      timeout_s=30)
    stamps = run["stamps_ms"]
    start_to_frame = stamps[player.frame_marker.decode()]
    result = {"start_to_frame_ms": start_to_frame}
    if player.open_marker:
        result["open_to_frame_ms"] = start_to_frame - stamps[player.open_marker.decode()]
    return result


def measure_first_frames(everyone, clip_files, repeats):
    runs = {}
    for name, path in clip_files.items():
        log(f"first frames, {name}")
        for player in everyone:
            first_frame_once(player, path)  # warm-up, not counted
        for _ in range(repeats):
            # Interleaved, so a drift of the machine touches every player alike.
            for player in everyone:
                runs.setdefault(player.name, {}).setdefault(name, []).append(first_frame_once(player, path))
    return runs


def play_once(player, clip, path, facts, duration, cores=None):
    prepared(player)
    run = measure.run(pinned(player.command(path, interval_ns=int(1e9 * clip.frame_interval_s)), cores),
                      env=player.env, timeout_s=duration * 6 + 30, wine_prefix=player.wine_prefix)
    output = run.pop("output")
    # Under Wine the program's own process is not all of it: the prefix's server and
    # services work for it too, and their CPU time during the run is counted with it.
    helpers_s = sum(run.get("wine_cpu_s", {}).values())
    result = {
        "cpu_s": run["cpu_s"] + helpers_s, "max_rss_kib": run["max_rss_kib"], "wall_s": run["wall_s"],
        "cpu_per_media_s": (run["cpu_s"] + helpers_s) / duration,
        "frames": player.frames(output, facts["frames"]) if player.frames else None,
        "values": measure.parse_values(output) if player.engine else {},
    }
    if player.wine_prefix:
        result.update({"program_cpu_s": run["cpu_s"], "wine_cpu_s": run["wine_cpu_s"],
                       "wine_pss_kib": run["wine_pss_kib"]})
    return result


def measure_playback(everyone, clip_files, facts, durations, repeats, sequential, cores=None, label=""):
    runs = {}
    jobs = 1 if sequential else len(everyone)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for repeat in range(repeats):
            for name, path in clip_files.items():
                log(f"playing {name}{label}, run {repeat + 1} of {repeats}")
                clip = clips.BY_NAME[name]
                if clip.alone:
                    results = {p.name: play_once(p, clip, path, facts[name], durations[name], cores) for p in everyone}
                else:
                    futures = {p.name: pool.submit(play_once, p, clip, path, facts[name], durations[name], cores)
                               for p in everyone}
                    results = {player_name: future.result() for player_name, future in futures.items()}
                for player_name, result in results.items():
                    runs.setdefault(player_name, {}).setdefault(name, []).append(result)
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


def dependencies(library):
    """How many shared objects the dynamic loader brings in with the library."""
    return sum("=>" in line for line in command_output(["ldd", str(library)]).splitlines())


def windows_engine_description(windows_build):
    """Wine's version and the FFmpeg and SDL2 that libreel.dll carries."""
    if windows_build is None:
        return None
    versions = (windows_build / "bench" / "engine-deps-versions.txt").read_text().split("\n")
    return {
        "wine": command_output([str(players.WINE_LOADER), "--version"]),
        "dependencies": ", ".join(line for line in versions if line and not line.startswith("arch ")),
    }


def machine_description(load_before, loads):
    model = ""
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return {
        "cpu": model,
        "cores": os.cpu_count(),
        "usable_cores": len(os.sched_getaffinity(0)),
        "kernel": platform.release(),
        "mpv": first_line(["mpv", "--version"]),
        "ffmpeg": first_line(["ffmpeg", "-hide_banner", "-version"]),
        "gstreamer": first_line(["gst-launch-1.0", "--version"]).replace("gst-launch-1.0 version ", "GStreamer "),
        "commit": command_output(["git", "-C", str(HERE), "rev-parse", "--short", "HEAD"])
        + (" with changes" if command_output(["git", "-C", str(HERE), "status", "--porcelain"]) else ""),
        "load_average_before": load_before,
        "load_averages": loads,
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
    }


def main():
    args = parse_arguments()
    load_before = load_average()
    loads = {}
    build_dir = args.build_dir.resolve()
    work = build_dir / "bench-work"
    settings = work / "settings"
    settings.mkdir(parents=True, exist_ok=True)
    # reel_bench and reel-demo find the engine as any program does: through the InstallDir setting.
    (settings / "InstallDir").write_text(str(build_dir / "engine"))

    engine = players.engine(build_dir, settings)
    engines = [engine]
    windows_build = args.windows_build.resolve() if args.windows_build else None
    if windows_build:
        wine = players.wine_engine(windows_build, HERE.parent)
        log("recording the Windows engine's folder in the Wine prefix's registry")
        try:
            players.wine_install_dir(wine, windows_build / "engine")
            measure.run(wine.play[:-2] + ["bind"], env=wine.env)
            engines.append(wine)
        except (OSError, RuntimeError, subprocess.CalledProcessError) as error:
            # The native benchmark does not depend on it.
            log(f"the Windows engine does not run under Wine ({error}): it is left out")
            windows_build = None
    if args.engines_only:
        contenders = engines
        everyone = contenders + [players.paced_decode()]
    else:
        contenders = engines + [players.mpv(), players.mpv(threads=1), players.ffplay(), players.gstreamer()]
        everyone = contenders + [players.paced_decode(), players.flat_out_decode()]
    launchers = [players.demo(build_dir, settings)] + contenders

    log("making clips")
    chosen = [clips.BY_NAME[name] for name in args.clips]
    clip_files = {clip.name: clips.make(work / "clips", clip) for clip in chosen}
    durations = {name: clips.duration_s(path) for name, path in clip_files.items()}
    facts = {name: clips.video_facts(path) for name, path in clip_files.items()}

    log("timing the engine's binding")
    binding = {e.name: measure_binding(e, args.bind_repeats) for e in engines}
    log("timing first pictures")
    first_frames = measure_first_frames(launchers, clip_files, args.first_frame_repeats)
    loads["after first pictures"] = load_average()
    playback = measure_playback(everyone, clip_files, facts, durations, args.repeats, args.sequential)
    loads["after side by side"] = load_average()
    two_core_files = {name: path for name, path in clip_files.items() if name in TWO_CORE_CLIPS}
    two_core_players = [p for p in everyone if p.two_core]
    two_cores = measure_playback(two_core_players, two_core_files, facts, durations, args.two_core_repeats,
                                 sequential=True, cores=args.two_cores, label=f" on cores {args.two_cores}")
    loads["after two cores"] = load_average()

    data = {
        "machine": machine_description(load_before, loads),
        "clips": [{"name": c.name, "size": c.size, "rate": c.rate, "label": c.label, "alone": c.alone,
                   "duration_s": durations[c.name], **facts[c.name]} for c in chosen],
        "container": clips.CONTAINER,
        "side_by_side": not args.sequential,
        "two_cores": args.two_cores,
        "windows_engine": windows_engine_description(windows_build),
        "players": [
            {"name": p.name, "notes": p.notes, "definition": p.definition, "reference": p.reference}
            for p in everyone + [launchers[0]]
        ],
        "binding": binding,
        "engine_dependencies": dependencies(build_dir / "engine" / "libreel.so"),
        "first_frames": first_frames,
        "playback": playback,
        "two_core_playback": two_cores,
    }
    args.results.mkdir(parents=True, exist_ok=True)
    (args.results / "raw.json").write_text(json.dumps(data, indent=1) + "\n")
    report.write(args.results, data)
    log(f"wrote {args.results / 'results.md'} and {args.results / 'results.png'}")


if __name__ == "__main__":
    main()
