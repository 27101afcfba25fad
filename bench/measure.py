"""One measured run of a process: the moments its output shows given markers,
stamped as the bytes arrive, and, when it runs to its end, its CPU time (wait4) and
its peak memory (GNU time). A Windows program under Wine has helpers that are not
its children (the prefix's wineserver and its services); for such a run their CPU
time during the run and their memory are read from /proc as well."""

import os
import re
import select
import signal
import subprocess
import tempfile
import time


# Other players' output is no concern of this: only whole "name=number" lines count
# (a Windows program ends its lines with CR LF).
_VALUE_LINE = re.compile(r"^([a-z_]+)=([-+0-9.eE]+)\r?$", re.MULTILINE)
_TICKS_PER_S = os.sysconf("SC_CLK_TCK")
# A child's peak RSS, as wait4 gives it, starts from its parent's: exec keeps the
# high-water mark of the address space it replaces, and subprocess starts children
# with vfork, in this Python's own (60 MiB with matplotlib), so every player would
# read at least that. GNU time forks from its own small process and reports the peak
# of the program alone.
_GNU_TIME = "/usr/bin/time"


def _environment(extra):
    env = dict(os.environ)
    # A sound server or display left in the environment would change what the
    # players pick; every one of them is meant to run headless here.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER"):
        env.pop(name, None)
    env.update(extra)
    return env


def parse_values(text):
    """The name=value lines that reel_bench writes."""
    return {m.group(1): float(m.group(2)) for m in _VALUE_LINE.finditer(text)}


def wine_processes(prefix):
    """The processes of this user that serve the Wine prefix: its wineserver and the
    services it started (services.exe, winedevice.exe, ...), found by the WINEPREFIX
    they were started with. {pid: name}."""
    wanted = b"\0WINEPREFIX=" + os.fsencode(str(prefix)) + b"\0"
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if wanted not in b"\0" + environ.read() + b"\0":
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                argv0 = cmdline.read().split(b"\0")[0].decode(errors="replace")
        except OSError:  # another user's, or gone meanwhile
            continue
        found[int(entry)] = argv0.replace("\\", "/").rsplit("/", 1)[-1] or "?"
    return found


def _cpu_s(pid):
    """User + system CPU seconds of a live process, 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            # The name in parentheses may hold spaces; the fields after it do not.
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / _TICKS_PER_S


def _pss_kib(pid):
    """The process's proportional share of resident memory: pages it shares with
    the prefix's other processes (Wine's own libraries) count once among them."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def _wine_cpu(prefix, exclude):
    return {pid: (name, _cpu_s(pid)) for pid, name in wine_processes(prefix).items() if pid != exclude}


def _wine_usage(before, after):
    """What the prefix's helpers spent between two looks, by program name. A helper
    started during the run counts from its start; one that ended during it is lost
    (the run keeps the prefix's services alive, so none is expected to)."""
    cpu = {}
    for pid, (name, seconds) in after.items():
        spent = seconds - before.get(pid, (name, 0.0))[1]
        cpu[name] = cpu.get(name, 0.0) + spent
    return cpu


def _peak_rss_kib(peak_file):
    """GNU time's %M (KiB); its last line, after any note on how the program ended."""
    with peak_file:
        lines = [line for line in peak_file.read().splitlines() if line.strip()]
    if not lines or not lines[-1].strip().isdigit():
        raise RuntimeError(f"{_GNU_TIME} gave no peak memory: {lines}")
    return int(lines[-1])


def run(command, markers=(), env=None, stop_at_markers=False, timeout_s=120.0, wine_prefix=None):
    """Starts command with its standard output and error on one pipe. Returns, for
    each marker, the milliseconds from just before the start to the arrival of the
    output that completes it; all of the output; and, when the process ran to its end
    (stop_at_markers false), its CPU seconds, peak RSS and wall time. With
    stop_at_markers the process is killed once every marker has come. With
    wine_prefix, also the CPU seconds that prefix's wineserver and services spent
    from just before the start to the end, and their memory (Pss) at the end."""
    wine_before = _wine_cpu(wine_prefix, exclude=None) if wine_prefix and not stop_at_markers else None
    if wine_before is not None and not any(name.startswith("wineserver") for name, _ in wine_before.values()):
        # A program that starts the server itself takes the server's and the services'
        # start into its run, and they may be gone before they are looked at again.
        raise RuntimeError(f"no wineserver is running for {wine_prefix}: prepare the prefix first")
    name = command[0]
    peak_file = None
    if not stop_at_markers:
        peak_file = tempfile.NamedTemporaryFile(mode="r", prefix="peak-rss-", suffix=".txt")
        command = [_GNU_TIME, "-f", "%M", "-o", peak_file.name, *command]
    start = time.monotonic()
    # A group of its own, so that a kill reaches the program and not only GNU time.
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=_environment(env or {}), start_new_session=True)
    fd = proc.stdout.fileno()
    seen = {}
    output = bytearray()
    deadline = start + timeout_s
    timed_out = False
    try:
        while True:
            if stop_at_markers and len(seen) == len(markers):
                break
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                timed_out = True
                break
            ready, _, _ = select.select([fd], [], [], remaining)
            if not ready:
                continue
            chunk = os.read(fd, 65536)
            arrived = time.monotonic()
            if not chunk:
                break
            # Markers are searched in the recent output only: some players write a lot.
            tail_from = max(0, len(output) - 512)
            output += chunk
            for marker in markers:
                if marker not in seen and marker in output[tail_from:]:
                    seen[marker] = (arrived - start) * 1000.0
    finally:
        # Signalled by its pid, not through Popen, whose checks would reap the process
        # and lose its usage to wait4; an ended process not yet reaped ignores it.
        if stop_at_markers or timed_out:
            os.killpg(proc.pid, signal.SIGKILL)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - start
        proc.stdout.close()
    text = output.decode(errors="replace")
    missing = [m.decode() for m in markers if m not in seen]
    if missing or timed_out:
        raise RuntimeError(f"{name}: {'timed out; ' if timed_out else ''}no {missing} in its output: "
                           f"{text[-800:]}")
    if not stop_at_markers and proc.returncode != 0:
        raise RuntimeError(f"{name} exited {proc.returncode}: {text[-800:]}")
    result = {"stamps_ms": {m.decode(): t for m, t in seen.items()}, "output": text}
    if not stop_at_markers:
        result.update({
            "cpu_s": usage.ru_utime + usage.ru_stime,
            "user_s": usage.ru_utime,
            "sys_s": usage.ru_stime,
            "max_rss_kib": _peak_rss_kib(peak_file),
            "wall_s": wall,
        })
        if wine_before is not None:
            after = _wine_cpu(wine_prefix, exclude=proc.pid)
            result["wine_cpu_s"] = _wine_usage(wine_before, after)
            result["wine_pss_kib"] = sum(_pss_kib(pid) for pid in after)
    return result
