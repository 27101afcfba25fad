"""Turns the raw figures of one benchmark run into results.md (tables) and
results.png (a plot). Every figure shown is the median of its repeats."""

import statistics
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ENGINE = "reel (libreel)"
PEER = "mpv"
COLOURS = {
    "reel (libreel)": "#1f6fb4",
    "mpv": "#e08a1e",
    "ffplay": "#5a9e45",
    "ffmpeg -re, decode only": "#9a9a9a",
    "ffmpeg, decode only, flat out": "#d0d0d0",
}


def median(values):
    return statistics.median(values)


def spread(values):
    return {"median": median(values), "low": min(values), "high": max(values)}


def summarise(data):
    """Per player and clip size: the median, lowest and highest of every figure."""
    rows = {}
    for player in data["players"]:
        name = player["name"]
        for size in data["sizes"]:
            plays = data["playback"][name][size]
            row = {
                "cpu": spread([run["cpu_per_media_s"] for run in plays]),
                "rss_mib": spread([run["max_rss_kib"] / 1024.0 for run in plays]),
                "wall_s": spread([run["wall_s"] for run in plays]),
            }
            if not player["reference"]:
                firsts = data["first_frames"][name][size]
                row["start_ms"] = spread([run["start_to_frame_ms"] for run in firsts])
                row["open_ms"] = spread([run["open_to_frame_ms"] for run in firsts])
            rows[name, size] = row
    return rows


def cell(figure, digits):
    if figure is None:
        return "—"
    return f"{figure['median']:.{digits}f} ({figure['low']:.{digits}f}–{figure['high']:.{digits}f})"


def goal_lines(data, rows):
    lines = []
    for size in data["sizes"]:
        ours, peer = rows[ENGINE, size], rows[PEER, size]
        cpu, peer_cpu = ours["cpu"]["median"], peer["cpu"]["median"]
        first = ours["open_ms"]["median"]
        others = [p["name"] for p in data["players"] if p["name"] != ENGINE and not p["reference"]]
        fastest_other = min(rows[name, size]["open_ms"]["median"] for name in others)
        lines.append(
            f"- {size}: CPU {cpu:.3f} against mpv's {peer_cpu:.3f} s per media second "
            f"({100.0 * cpu / peer_cpu:.0f} % of mpv's) — {'met' if cpu <= peer_cpu else 'missed'}; "
            f"first frame {first:.1f} ms from open against the peers' best "
            f"{fastest_other:.1f} ms — {'met' if first < fastest_other else 'missed'}.")
    return lines


def markdown(data, rows):
    machine = data["machine"]
    repeats = len(next(iter(data["playback"][ENGINE].values())))
    first_repeats = len(next(iter(data["first_frames"][ENGINE].values())))
    out = [
        "# libreel against mpv and ffplay, headless",
        "",
        f"Clips: {', '.join(data['sizes'])}; 10 s at 25 fps with a 440 Hz tone; {data['format']}.",
        f"Medians of {repeats} runs to the end (CPU, memory) and {first_repeats} first-frame runs "
        "(after one warm-up run each); ranges are min–max.",
        f"Playback runs: {'the three players side by side, one clip at a time' if data['side_by_side'] else 'one player at a time'}.",
        "",
        "## Playback",
        "",
        "| clip | player | first frame from start (ms) | first frame from open (ms) "
        "| CPU s per media s | peak RSS (MiB) | wall (s) |",
        "| --- | --- | ---: | ---: | ---: | ---: | ---: |",
    ]
    for size in data["sizes"]:
        for player in (p["name"] for p in data["players"]):
            row = rows[player, size]
            out.append(
                f"| {size} | {player} | {cell(row.get('start_ms'), 1)} | {cell(row.get('open_ms'), 1)} "
                f"| {cell(row['cpu'], 3)} | {row['rss_mib']['median']:.1f} | {row['wall_s']['median']:.2f} |")
    out += [
        "",
        "## The engine's play call, its clock and its first picture",
        "",
        "| clip | play call (ms) | clock running after play (ms) | first picture after play (ms) |",
        "| --- | ---: | ---: | ---: |",
    ]
    for size in data["sizes"]:
        values = [run["values"] for run in data["playback"][ENGINE][size]]
        out.append(
            f"| {size} | {cell(spread([v['play_call_ms'] for v in values]), 1)} "
            f"| {cell(spread([v['clock_running_ms'] for v in values]), 1)} "
            f"| {cell(rows[ENGINE, size]['open_ms'], 1)} |")
    out += [
        "",
        "The first two columns come from reel_bench, bound through LoadReel. libreel_playlist_play returns "
        "once the file is open (FFmpeg's stream probe included), the decoders and outputs are made and the "
        "clock is started; libreel_input_get_time turns positive within a few milliseconds of that, whether "
        "or not a picture has been decoded yet. It tells when the clock runs, not when the first picture is "
        "shown, so the first picture is timed in the engine's core instead "
        "(reel_first_frame).",
    ]
    binding = data["binding"]
    out += [
        "",
        "## The engine's run-time binding (in-process, fresh process each time)",
        "",
        "| LoadReel: find, dlopen, 27 dlsym (ms) | dlopen of libreel.so alone (ms) | the 27 dlsym alone (ms) |",
        "| ---: | ---: | ---: |",
        f"| {cell(spread(binding['load_reel_ms']), 1)} | {cell(spread(binding['dlopen_ms']), 1)} "
        f"| {cell(spread(binding['resolve_ms']), 4)} |",
        "",
        f"Medians of {len(binding['load_reel_ms'])} runs, each in a fresh process with the files in the page "
        f"cache. Nearly all of it is the dynamic loader bringing in the {data['engine_dependencies']} shared "
        "objects that libreel.so depends on (FFmpeg's and SDL's, and theirs). LoadReel adds to that dlopen "
        "a failed search of the system's library path, the read of the InstallDir setting and the 27 dlsym.",
        "",
        "## Goal: no more CPU per media second than mpv, and a faster first frame",
        "",
        *goal_lines(data, rows),
        "",
        "## How each figure is taken",
        "",
        "- CPU s per media s: user + system CPU seconds of the whole player process (wait4's rusage), "
        "divided by the clip's duration; the process plays the clip in real time to its end.",
        "- Peak RSS: the process's ru_maxrss.",
        "- First frame from start: from just before the process is started to the arrival, on its "
        "output pipe, of the line that marks its first presented picture.",
        "- First frame from open: from the moment the player opens the file to that picture.",
        "- The two ffmpeg rows are references, not players: decoding alone, with one thread, "
        "spread over real time (-re) and flat out. Playing in real time costs more CPU than decoding "
        "flat out because every frame is decoded after a sleep, with cold caches.",
    ]
    for player in data["players"]:
        definition = "" if player["reference"] else f"; first frame = {player['first_frame_definition']}"
        out.append(f"- {player['name']}: {player['notes']}{definition}.")
    out += [
        "",
        f"Machine: {machine['cpu']}, {machine['cores']} cores, Linux {machine['kernel']}; "
        f"{machine['mpv']}; {machine['ffmpeg']}; commit {machine['commit']}, {machine['date']}. "
        f"Load average before the run {machine['load_average_before']}, after it "
        f"{machine['load_average_after']} (a shared machine: other work ran beside the benchmark).",
        "",
        "![libreel, mpv and ffplay](results.png)",
        "",
    ]
    return "\n".join(out)


def plot(data, rows, path: Path):
    sizes = data["sizes"]
    panels = [
        ("start_ms", "First frame from process start (ms)", True),
        ("open_ms", "First frame from opening the file (ms)", True),
        ("cpu", "CPU seconds per media second", False),
        ("rss_mib", "Peak RSS (MiB)", False),
    ]
    figure, axes = plt.subplots(2, 2, figsize=(13, 8))
    for axis, (key, title, players_only) in zip(axes.flat, panels):
        names = [p["name"] for p in data["players"] if not (players_only and p["reference"])]
        width = 0.8 / len(names)
        for index, name in enumerate(names):
            xs = [i + (index - (len(names) - 1) / 2) * width for i in range(len(sizes))]
            figures = [rows[name, size][key] for size in sizes]
            values = [f["median"] for f in figures]
            errors = [[f["median"] - f["low"] for f in figures], [f["high"] - f["median"] for f in figures]]
            axis.bar(xs, values, width, label=name, color=COLOURS.get(name), yerr=errors, capsize=2)
        axis.set_title(title)
        axis.set_xticks(range(len(sizes)))
        axis.set_xticklabels(sizes)
        axis.grid(axis="y", alpha=0.3)
    axes.flat[2].legend(fontsize="small")
    figure.suptitle(f"Headless playback of 10 s clips ({data['format']}): medians, bars show min–max")
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)


def write(results: Path, data):
    rows = summarise(data)
    (results / "results.md").write_text(markdown(data, rows))
    plot(data, rows, results / "results.png")
