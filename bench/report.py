"""Turns the raw figures of one benchmark run into results.md (tables) and
results.png (a plot). Every figure shown is the median of its repeats."""

import statistics
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ENGINE = "reel (libreel)"
PEER = "mpv"
COLOURS = {"reel (libreel)": "#1f6fb4", "mpv": "#e08a1e", "ffplay": "#5a9e45"}


def median(values):
    return statistics.median(values)


def summarise(data):
    """Per player and clip size: the medians (and ranges) of every figure."""
    rows = {}
    for player in (p["name"] for p in data["players"]):
        for size in data["sizes"]:
            firsts = data["first_frames"][player][size]
            plays = data["playback"][player][size]
            cpu = [run["cpu_per_media_s"] for run in plays]
            rss = [run["max_rss_kib"] / 1024.0 for run in plays]
            start = [run["start_to_frame_ms"] for run in firsts]
            opened = [run["open_to_frame_ms"] for run in firsts]
            rows[player, size] = {
                "start_ms": median(start), "start_range": (min(start), max(start)),
                "open_ms": median(opened), "open_range": (min(opened), max(opened)),
                "cpu": median(cpu), "cpu_range": (min(cpu), max(cpu)),
                "rss_mib": median(rss), "rss_range": (min(rss), max(rss)),
                "wall_s": median(run["wall_s"] for run in plays),
            }
    return rows


def goal_lines(data, rows):
    lines = []
    for size in data["sizes"]:
        ours, peer = rows[ENGINE, size], rows[PEER, size]
        cpu_met = ours["cpu"] <= peer["cpu"]
        fastest_other = min(rows[p["name"], size]["open_ms"] for p in data["players"] if p["name"] != ENGINE)
        frame_met = ours["open_ms"] < fastest_other
        lines.append(
            f"- {size}: CPU {ours['cpu']:.3f} against mpv's {peer['cpu']:.3f} s per media second "
            f"({100.0 * ours['cpu'] / peer['cpu']:.0f} % of mpv's) — {'met' if cpu_met else 'missed'}; "
            f"first frame {ours['open_ms']:.1f} ms from open against the peers' best "
            f"{fastest_other:.1f} ms — {'met' if frame_met else 'missed'}.")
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
                f"| {size} | {player} | {row['start_ms']:.1f} ({row['start_range'][0]:.1f}–{row['start_range'][1]:.1f}) "
                f"| {row['open_ms']:.1f} ({row['open_range'][0]:.1f}–{row['open_range'][1]:.1f}) "
                f"| {row['cpu']:.3f} ({row['cpu_range'][0]:.3f}–{row['cpu_range'][1]:.3f}) "
                f"| {row['rss_mib']:.1f} | {row['wall_s']:.2f} |")
    binding = data["binding"]
    out += [
        "",
        "## The engine's run-time binding (in-process, fresh process each time)",
        "",
        "| LoadReel: find, dlopen, 27 dlsym (ms) | dlopen of libreel.so alone (ms) | the 27 dlsym alone (ms) |",
        "| ---: | ---: | ---: |",
        f"| {median(binding['load_reel_ms']):.2f} | {median(binding['dlopen_ms']):.2f} "
        f"| {median(binding['resolve_ms']):.4f} |",
        "",
        f"Medians of {len(binding['load_reel_ms'])} runs. Nearly all of it is the dynamic loader bringing in "
        "FFmpeg's and SDL's shared objects that libreel.so depends on.",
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
    ]
    for player in data["players"]:
        out.append(f"- {player['name']}: {player['notes']}; first frame = {player['first_frame_definition']}.")
    out += [
        "",
        f"Machine: {machine['cpu']}, {machine['cores']} cores, Linux {machine['kernel']}; "
        f"{' '.join(machine['mpv'])}; {' '.join(machine['ffmpeg'])}; commit {machine['commit']}, {machine['date']}.",
        "",
        "![libreel, mpv and ffplay](results.png)",
        "",
    ]
    return "\n".join(out)


def plot(data, rows, path: Path):
    sizes = data["sizes"]
    names = [p["name"] for p in data["players"]]
    width = 0.8 / len(names)
    figure, axes = plt.subplots(1, 3, figsize=(14, 4.4))
    panels = [
        ("open_ms", "open_range", "First frame from open (ms)"),
        ("cpu", "cpu_range", "CPU seconds per media second"),
        ("rss_mib", "rss_range", "Peak RSS (MiB)"),
    ]
    for axis, (key, span, title) in zip(axes, panels):
        for index, name in enumerate(names):
            xs = [i + (index - (len(names) - 1) / 2) * width for i in range(len(sizes))]
            values = [rows[name, size][key] for size in sizes]
            low = [v - rows[name, size][span][0] for v, size in zip(values, sizes)]
            high = [rows[name, size][span][1] - v for v, size in zip(values, sizes)]
            axis.bar(xs, values, width, label=name, color=COLOURS.get(name), yerr=[low, high], capsize=3)
        axis.set_title(title)
        axis.set_xticks(range(len(sizes)))
        axis.set_xticklabels(sizes)
        axis.grid(axis="y", alpha=0.3)
    axes[0].legend()
    figure.suptitle("Headless playback of 10 s clips: medians, bars show min–max")
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)


def write(results: Path, data):
    rows = summarise(data)
    (results / "results.md").write_text(markdown(data, rows))
    plot(data, rows, results / "results.png")
