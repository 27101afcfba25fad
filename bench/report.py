"""Turns the raw figures of one benchmark run into results.md (tables) and
results.png (a plot). Every figure shown is the median of its repeats, except the
late and dropped frames, which are those of the worst run."""

import statistics
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ENGINE = "libreel"
WINE_ENGINE = "libreel.dll under Wine"
DEMO = "reel-demo"
MPV = "mpv"
MPV_ONE = "mpv, 1 thread"
FLOOR = "ffmpeg -re -threads 1 (floor)"
COLOURS = {
    ENGINE: "#1f6fb4",
    WINE_ENGINE: "#2ab0b0",
    DEMO: "#7fb3e0",
    MPV: "#e08a1e",
    MPV_ONE: "#f2c27a",
    "ffplay": "#5a9e45",
    "GStreamer playbin": "#a04f9e",
    FLOOR: "#9a9a9a",
    "ffmpeg -threads 1, flat out": "#d0d0d0",
}


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "low": min(values), "high": max(values)}


def frame_counts(plays):
    """The worst run's counts: fewest presented, most late, most dropped."""
    counts = [run["frames"] for run in plays if run.get("frames")]
    if not counts:
        return None
    worst = {"presented": min(c["presented"] for c in counts)}
    for key in ("late", "dropped"):
        told = [c[key] for c in counts if c[key] is not None]
        worst[key] = max(told) if told else None
    return worst


def summarise(playback, first_frames, clip_names):
    rows = {}
    for name, per_clip in playback.items():
        for clip in clip_names:
            plays = per_clip.get(clip)
            if not plays:
                continue
            row = {
                "cpu": spread([run["cpu_per_media_s"] for run in plays]),
                "rss_mib": spread([run["max_rss_kib"] / 1024.0 for run in plays]),
                "wall_s": spread([run["wall_s"] for run in plays]),
                "frames": frame_counts(plays),
            }
            if "wine_cpu_s" in plays[0]:
                seconds = plays[0]["cpu_s"] / plays[0]["cpu_per_media_s"]  # the clip's duration
                row["wine_cpu"] = spread([sum(run["wine_cpu_s"].values()) / seconds for run in plays])
                row["wine_pss_mib"] = spread([run["wine_pss_kib"] / 1024.0 for run in plays])
                row["with_wine_mib"] = spread([(run["max_rss_kib"] + run["wine_pss_kib"]) / 1024.0
                                               for run in plays])
            firsts = (first_frames or {}).get(name, {}).get(clip)
            if firsts:
                row["start_ms"] = spread([run["start_to_frame_ms"] for run in firsts])
                row["open_ms"] = spread([run.get("open_to_frame_ms") for run in firsts])
            rows[name, clip] = row
    return rows


def cell(figure, digits):
    if figure is None:
        return "—"
    return f"{figure['median']:.{digits}f} ({figure['low']:.{digits}f}–{figure['high']:.{digits}f})"


def ratio(rows, key, player, other, clip):
    ours, theirs = rows.get((player, clip)), rows.get((other, clip))
    if not ours or not theirs or not ours.get(key) or not theirs.get(key) or theirs[key]["median"] <= 0:
        return None
    return ours[key]["median"] / theirs[key]["median"]


def times(value):
    return "—" if value is None else f"{value:.2f}×"


def count(value):
    return "—" if value is None else str(value)


def frames_cells(row):
    frames = row.get("frames")
    if frames is None:
        return "— | — | —"
    return f"{frames['presented']} | {count(frames['late'])} | {count(frames['dropped'])}"


def playback_table(data, rows, players):
    out = [
        "| clip | player | first picture from start (ms) | from open (ms) | CPU s per media s | × floor "
        "| × mpv | × mpv 1 thread | peak RSS (MiB) | × mpv | × mpv 1 thread | presented | late | dropped |",
        "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |",
    ]
    for clip in (c["name"] for c in data["clips"]):
        total = next(c["frames"] for c in data["clips"] if c["name"] == clip)
        for player in players:
            row = rows.get((player, clip))
            if row is None:
                continue
            out.append(
                f"| {clip} ({total} frames) | {player} | {cell(row.get('start_ms'), 0)} | {cell(row.get('open_ms'), 0)} "
                f"| {cell(row['cpu'], 3)} | {times(ratio(rows, 'cpu', player, FLOOR, clip))} "
                f"| {times(ratio(rows, 'cpu', player, MPV, clip))} | {times(ratio(rows, 'cpu', player, MPV_ONE, clip))} "
                f"| {row['rss_mib']['median']:.0f} | {times(ratio(rows, 'rss_mib', player, MPV, clip))} "
                f"| {times(ratio(rows, 'rss_mib', player, MPV_ONE, clip))} | {frames_cells(row)} |")
    return out


def launch_table(data, first_frames):
    names = list(first_frames)
    out = [
        "| clip | " + " | ".join(names) + " | reel-demo ÷ mpv |",
        "| --- |" + " ---: |" * (len(names) + 1),
    ]
    for clip in (c["name"] for c in data["clips"]):
        medians = {n: spread([r["start_to_frame_ms"] for r in first_frames[n][clip]]) for n in names}
        versus = medians[DEMO]["median"] / medians[MPV]["median"] if DEMO in medians and MPV in medians else None
        out.append(f"| {clip} | " + " | ".join(cell(medians[n], 0) for n in names) + f" | {times(versus)} |")
    return out


def real_time(row, total):
    """Every frame presented and none dropped in every run (late ones are counted apart)."""
    frames = row.get("frames")
    if frames is None:
        return "—"
    return "yes" if frames["presented"] == total and not frames["dropped"] else "no"


def wine_table(data, rows):
    out = [
        "| clip | engine | CPU s per media s | of it Wine's server and services | × native | first picture from "
        "start (ms) | × native | from open (ms) | × native | peak RSS (MiB) | + Wine's server and services, Pss (MiB) "
        "| × native, with them | presented | late | dropped | every frame, none dropped |",
        "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |",
    ]
    for clip in data["clips"]:
        for player in (ENGINE, WINE_ENGINE):
            row = rows.get((player, clip["name"]))
            if row is None:
                continue
            wine = player == WINE_ENGINE
            native_rss = rows[ENGINE, clip["name"]]["rss_mib"]["median"]
            with_wine = row["with_wine_mib"]["median"] / native_rss if wine else None
            out.append(
                f"| {clip['name']} ({clip['frames']} frames) | {player} | {cell(row['cpu'], 3)} "
                f"| {cell(row.get('wine_cpu'), 3)} | {times(ratio(rows, 'cpu', player, ENGINE, clip['name']))} "
                f"| {cell(row.get('start_ms'), 0)} | {times(ratio(rows, 'start_ms', player, ENGINE, clip['name']))} "
                f"| {cell(row.get('open_ms'), 0)} | {times(ratio(rows, 'open_ms', player, ENGINE, clip['name']))} "
                f"| {row['rss_mib']['median']:.0f} | {cell(row.get('wine_pss_mib'), 0)} | {times(with_wine)} "
                f"| {frames_cells(row)} | {real_time(row, clip['frames'])} |")
    return out


def wine_helpers(playback):
    """CPU seconds per media second of each of Wine's helper programs, over all runs."""
    spent, media_s = {}, 0.0
    for plays in playback.get(WINE_ENGINE, {}).values():
        for run in plays:
            media_s += run["cpu_s"] / run["cpu_per_media_s"]
            for name, seconds in run["wine_cpu_s"].items():
                spent[name] = spent.get(name, 0.0) + seconds
    return ", ".join(f"{name} {seconds / media_s:.4f}" for name, seconds in sorted(spent.items(), key=lambda i: -i[1]))


def wine_section(data, rows, two_core_rows):
    windows = data["windows_engine"]
    out = [
        "",
        "## The Windows engine under Wine against the native engine",
        "",
        f"libreel.dll, cross-built with MinGW-w64 for x86_64 with {windows['dependencies']} built in statically, "
        f"played by reel_bench.exe (the benchmark's program built for Windows against it) under {windows['wine']}, "
        "in the same runs and on the same clips as the native libreel.so on Debian's shared FFmpeg "
        f"({data['machine']['ffmpeg'].replace('ffmpeg version ', '')}): so what differs is Wine, the Windows "
        "build and its FFmpeg release. Every figure is defined as the native engine's is.",
        "",
        "What is counted under Wine: the CPU time of the program's process (wait4: the wine64 loader, which becomes "
        "reel_bench.exe, with any child it waited for) plus the CPU time that the prefix's wineserver and services "
        "spent from just before its start to its end (their utime + stime in /proc, for every process started "
        "with the prefix's WINEPREFIX; the prefix is the benchmark's own, so they serve this program alone). The "
        "server and services are running before each run, as a Windows machine's are, so neither their start "
        "nor the prefix's is in the first-picture times. Peak RSS is the program's own peak (GNU time), as for the "
        "native engine; the server and services add their proportional share of resident memory (Pss, at the "
        "end of the run), which the last ratio includes.",
        "",
        *wine_table(data, rows),
        "",
        f"Wine's helpers, CPU s per media s over all its runs: {wine_helpers(data['playback'])}.",
    ]
    if any(player == WINE_ENGINE for player, _ in two_core_rows):
        out += [
            "",
            f"Pinned to two cores (taskset -c {data['two_cores']}, one player at a time; the server and "
            "services keep the cores they were started on, and their time is counted):",
            "",
            "| clip | engine | CPU s per media s | of it Wine's server and services | × native | wall (s) "
            "| presented | late | dropped | every frame, none dropped |",
            "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |",
        ]
        for clip in data["clips"]:
            for player in (ENGINE, WINE_ENGINE):
                row = two_core_rows.get((player, clip["name"]))
                if row is None:
                    continue
                out.append(
                    f"| {clip['name']} | {player} | {cell(row['cpu'], 3)} | {cell(row.get('wine_cpu'), 3)} "
                    f"| {times(ratio(two_core_rows, 'cpu', player, ENGINE, clip['name']))} "
                    f"| {row['wall_s']['median']:.2f} | {frames_cells(row)} | {real_time(row, clip['frames'])} |")
    return out


def binding_rows(binding):
    # Runs before the Windows engine was measured kept the native engine's figures alone.
    per_engine = {ENGINE: binding} if "load_reel_ms" in binding else binding
    return [f"| {name} | {cell(spread(runs['load_reel_ms']), 1)} | {cell(spread(runs['dlopen_ms']), 1)} "
            f"| {cell(spread(runs['resolve_ms']), 4)} |" for name, runs in per_engine.items()]


def goal_lines(data, rows):
    lines = []
    for clip in (c["name"] for c in data["clips"]):
        ours = rows[ENGINE, clip]
        frames = ours["frames"] or {}
        lines.append(
            f"- {clip}: CPU {times(ratio(rows, 'cpu', ENGINE, FLOOR, clip))} the one-thread floor, "
            f"{times(ratio(rows, 'cpu', ENGINE, MPV, clip))} mpv's, {times(ratio(rows, 'cpu', ENGINE, MPV_ONE, clip))} "
            f"mpv's with one thread; first picture from open {times(ratio(rows, 'open_ms', ENGINE, MPV, clip))} mpv's; "
            f"peak memory {times(ratio(rows, 'rss_mib', ENGINE, MPV, clip))} mpv's, "
            f"{times(ratio(rows, 'rss_mib', ENGINE, MPV_ONE, clip))} mpv's with one thread; "
            f"worst run {count(frames.get('late'))} late, {count(frames.get('dropped'))} dropped.")
    return lines


def alone_clips(data):
    """The clips played one player at a time in a side-by-side run, joined for a
    note; empty when there are none or every clip was played so."""
    if not data["side_by_side"]:
        return ""
    return ", ".join(c["name"] for c in data["clips"] if c.get("alone"))


def alone_note(data):
    alone = alone_clips(data)
    if not alone:
        return ""
    return (" (" + alone + ": one player at a time, as side by side its players need more cores "
            "than the run has)")


def markdown(data, rows, two_core_rows):
    machine = data["machine"]
    clip_names = [c["name"] for c in data["clips"]]
    playback = data["playback"]
    repeats = len(next(iter(playback[ENGINE].values())))
    first_repeats = len(next(iter(data["first_frames"][ENGINE].values())))
    two_repeats = len(next(iter(data["two_core_playback"][ENGINE].values()))) if data["two_core_playback"] else 0
    players = [p["name"] for p in data["players"] if p["name"] != DEMO]
    peers = [label for name, label in ((MPV, "mpv"), ("ffplay", "ffplay"), ("GStreamer playbin", "GStreamer"))
             if name in players]
    loads = "; ".join(f"{k}: {v}" for k, v in machine["load_averages"].items())
    usable = f", of them {machine['usable_cores']} usable by this run" if "usable_cores" in machine else ""
    out = [
        "# libreel" + (" and libreel.dll under Wine" if WINE_ENGINE in players else "")
        + (" against " + ", ".join(peers[:-1]) + (" and " if len(peers) > 1 else "") + peers[-1] if peers else "")
        + ", headless",
        "",
        "Clips, 10 s each, a moving test picture with a 440 Hz tone, " + data["container"] + ":",
        "",
        *[f"- {c['name']}: {c['size']}, {c['label']}; {c['frames']} frames, video {c['video_mbit_s']:.1f} Mbit/s"
          for c in data["clips"]],
        "",
        f"Medians of {repeats} runs to the end, all players side by side one clip at a time"
        f"{'' if data['side_by_side'] else ' (here: one at a time)'}{alone_note(data)}; {first_repeats} "
        "first-picture runs per "
        "player and clip, one player at a time, interleaved, after a warm-up run; ranges are min–max. "
        "Late and dropped frames: the worst run. A ratio compares medians.",
        "",
        f"Machine: {machine['cpu']}, {machine['cores']} cores{usable}, shared with other developers' builds and tests "
        f"(load average before the run {machine['load_average_before']}; {loads}), so absolute times are noisy: "
        "read the ratios of one run. Linux "
        f"{machine['kernel']}; {machine['mpv']}; {machine['ffmpeg']}; {machine['gstreamer']}; commit "
        f"{machine['commit']}, {machine['date']}.",
        "",
        "## Playback, side by side" if data["side_by_side"] else "## Playback, one player at a time",
        "",
        *playback_table(data, rows, players),
        "",
        "## Launch to first picture (from starting the process, ms)",
        "",
        "reel-demo as a user starts it (it binds the engine at run time, then queues and plays the clip) against "
        "each peer's own command line; libreel is reel_bench, the benchmark's program on the same engine"
        + ("; libreel.dll under Wine is reel_bench.exe, started through the wine64 loader."
           if WINE_ENGINE in data["first_frames"] else "."),
        "",
        *launch_table(data, data["first_frames"]),
        "",
        "## The engine's play call, its clock and its first picture",
        "",
        "| clip | play call (ms) | clock running after play (ms) | first picture after play (ms) |",
        "| --- | ---: | ---: | ---: |",
    ]
    for clip in clip_names:
        values = [run["values"] for run in playback[ENGINE][clip]]
        out.append(
            f"| {clip} | {cell(spread([v.get('play_call_ms') for v in values]), 1)} "
            f"| {cell(spread([v.get('clock_running_ms') for v in values]), 1)} "
            f"| {cell(rows[ENGINE, clip].get('open_ms'), 1)} |")
    out += [
        "",
        "libreel_playlist_play returns once the file is open, the decoders and outputs are made and the clock is "
        "started; the clock runs from then, whether or not a picture has been decoded, so where the first picture "
        "comes later than the clock the first frames are shown late.",
    ]
    if two_core_rows:
        out += [
            "",
            f"## Pinned to two cores (taskset -c {data['two_cores']}), one player at a time",
            "",
            f"Medians of {two_repeats} runs; the engine sees two usable cores and decides its threads for them.",
            "",
            "| clip | player | CPU s per media s | × floor | × mpv | peak RSS (MiB) | × mpv | wall (s) "
            "| presented | late | dropped |",
            "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |",
        ]
        for clip in clip_names:
            for player in players:
                row = two_core_rows.get((player, clip))
                if row is None:
                    continue
                out.append(
                    f"| {clip} | {player} | {cell(row['cpu'], 3)} | {times(ratio(two_core_rows, 'cpu', player, FLOOR, clip))} "
                    f"| {times(ratio(two_core_rows, 'cpu', player, MPV, clip))} | {row['rss_mib']['median']:.0f} "
                    f"| {times(ratio(two_core_rows, 'rss_mib', player, MPV, clip))} | {row['wall_s']['median']:.2f} "
                    f"| {frames_cells(row)} |")
    if data.get("windows_engine"):
        out += wine_section(data, rows, two_core_rows)
    binding = data["binding"]
    binding_repeats = len((binding.get(ENGINE) or binding)["load_reel_ms"])
    out += [
        "",
        "## The engine's run-time binding (in-process, fresh process each time)",
        "",
        "| engine | LoadReel: find, load, 27 look-ups (ms) | loading the library alone (ms) | the 27 look-ups alone (ms) |",
        "| --- | ---: | ---: | ---: |",
        *binding_rows(binding),
        "",
        f"Medians of {binding_repeats} runs with the files in the page cache. Nearly all of libreel.so's is the "
        f"dynamic loader bringing in the {data['engine_dependencies']} shared objects that it depends on"
        + ("; libreel.dll carries FFmpeg and SDL2 in itself and imports only system DLLs, which Wine maps."
           if WINE_ENGINE in binding else "."),
        "",
        "## libreel against its goals",
        "",
        *goal_lines(data, rows),
        "",
        "## How each figure is taken",
        "",
        "- CPU s per media s: user + system CPU seconds of the whole process (wait4's rusage) over the clip's "
        "duration; the process plays the clip in real time to its end. × floor: against ffmpeg decoding alone "
        "with one thread at the media's pace."
        + (" For libreel.dll under Wine, the prefix's wineserver and services are counted with it (see its "
           "section)." if data.get("windows_engine") else ""),
        "- Peak RSS: the process's own peak resident memory (GNU time's %M; wait4's ru_maxrss would start from the "
        "measuring Python's, which exec carries over).",
        "- First picture from start: from just before the process is started to the arrival, on its output pipe, "
        "of the line that marks its first shown picture; from open: from its line that marks the file being "
        "opened. Each player is timed with the command that plays the clip in the playback runs.",
        "- Presented, late, dropped: each player's own counts, as below; — where a player does not count it.",
    ]
    for player in data["players"]:
        definition = f"; {player['definition']}." if player["definition"] else "."
        out.append(f"- {player['name']}: {player['notes']}{definition}")
    out += ["", "![libreel against the peers](results.png)", ""]
    return "\n".join(out)


def plot(data, rows, path: Path):
    clip_names = [c["name"] for c in data["clips"]]
    contenders = [p["name"] for p in data["players"] if not p["reference"] and p["name"] != DEMO]
    everyone = [p["name"] for p in data["players"] if p["name"] != DEMO]
    together = "side by side" if data["side_by_side"] else "one player at a time"
    if alone_clips(data):
        together += " (" + alone_clips(data) + ": one at a time)"
    panels = [
        ("open", "First picture from opening the file (ms)", contenders, True),
        ("cpu", "CPU seconds per media second", everyone, True),
        ("rss_mib", "Peak RSS (MiB)", contenders + [FLOOR], False),
        ("bad", f"Frames not shown within a frame interval of their time\n(late + dropped, worst run; {together})",
         contenders, False),
    ]
    figure, axes = plt.subplots(2, 2, figsize=(15, 9))
    for axis, (key, title, names, logarithmic) in zip(axes.flat, panels):
        width = 0.8 / len(names)
        for index, name in enumerate(names):
            xs = [i + (index - (len(names) - 1) / 2) * width for i in range(len(clip_names))]
            values, errors_low, errors_high = [], [], []
            for clip in clip_names:
                row = rows.get((name, clip), {})
                if key == "bad":
                    frames = row.get("frames") or {}
                    values.append((frames.get("late") or 0) + (frames.get("dropped") or 0))
                    errors_low.append(0)
                    errors_high.append(0)
                    continue
                figure_ = row.get("open_ms" if key == "open" else key)
                values.append(figure_["median"] if figure_ else 0)
                errors_low.append(figure_["median"] - figure_["low"] if figure_ else 0)
                errors_high.append(figure_["high"] - figure_["median"] if figure_ else 0)
            axis.bar(xs, values, width, label=name, color=COLOURS.get(name), yerr=[errors_low, errors_high],
                     capsize=2)
            if key == "rss_mib" and name == WINE_ENGINE:
                # Wine's server and services, on top of the program's own peak.
                helpers = [(rows.get((name, clip), {}).get("wine_pss_mib") or {}).get("median", 0)
                           for clip in clip_names]
                axis.bar(xs, helpers, width, bottom=values, color="white", edgecolor=COLOURS[name], hatch="//",
                         label="Wine's server and services (Pss)")
        axis.set_title(title)
        axis.set_xticks(range(len(clip_names)))
        # Names wrap at their first space, so that long ones do not run into their neighbours.
        axis.set_xticklabels([name.replace(" ", "\n", 1) for name in clip_names], fontsize="small")
        if logarithmic:
            axis.set_yscale("log")
        axis.grid(axis="y", alpha=0.3)
    axes.flat[1].legend(fontsize="small")
    if WINE_ENGINE in everyone:
        axes.flat[2].legend(fontsize="small")
    figure.suptitle(f"Headless playback of 10 s clips, {together}: medians, bars show min–max")
    figure.tight_layout()
    figure.savefig(path, dpi=90)
    plt.close(figure)


def write(results: Path, data):
    clip_names = [c["name"] for c in data["clips"]]
    rows = summarise(data["playback"], data["first_frames"], clip_names)
    two_core_rows = summarise(data.get("two_core_playback") or {}, None, clip_names)
    (results / "results.md").write_text(markdown(data, rows, two_core_rows))
    plot(data, rows, results / "results.png")


if __name__ == "__main__":
    import json
    import sys

    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent / "results"
    write(folder, json.loads((folder / "raw.json").read_text()))
