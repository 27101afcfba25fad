"""One measured run of a process: the moments its output shows given markers,
stamped as the bytes arrive, and, when it runs to its end, its CPU time and peak
memory from wait4."""

import os
import re
import select
import signal
import subprocess
import time


# Other players' output is no concern of this: only whole "name=number" lines count.
_VALUE_LINE = re.compile(r"^([a-z_]+)=([-+0-9.eE]+)$", re.MULTILINE)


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


def run(command, markers=(), env=None, stop_at_markers=False, timeout_s=120.0):
    """Starts command with its standard output and error on one pipe. Returns, for
    each marker, the milliseconds from just before the start to the arrival of the
    output that completes it; all of the output; and, when the process ran to its end
    (stop_at_markers false), its CPU seconds, peak RSS and wall time. With
    stop_at_markers the process is killed once every marker has come."""
    start = time.monotonic()
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=_environment(env or {}))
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
            os.kill(proc.pid, signal.SIGKILL)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - start
        proc.stdout.close()
    text = output.decode(errors="replace")
    missing = [m.decode() for m in markers if m not in seen]
    if missing or timed_out:
        raise RuntimeError(f"{command[0]}: {'timed out; ' if timed_out else ''}no {missing} in its output: "
                           f"{text[-800:]}")
    if not stop_at_markers and proc.returncode != 0:
        raise RuntimeError(f"{command[0]} exited {proc.returncode}: {text[-800:]}")
    result = {"stamps_ms": {m.decode(): t for m, t in seen.items()}, "output": text}
    if not stop_at_markers:
        result.update({
            "cpu_s": usage.ru_utime + usage.ru_stime,
            "user_s": usage.ru_utime,
            "sys_s": usage.ru_stime,
            "max_rss_kib": usage.ru_maxrss,  # Linux reports KiB
            "wall_s": wall,
        })
    return result
