"""One measured run of a process: its CPU time and peak memory from wait4, or the
moments its output shows given markers, stamped as the bytes arrive."""

import os
import re
import select
import subprocess
import tempfile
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


def _reap(proc):
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return usage


def parse_values(text):
    """The name=value lines that reel_bench and reel_first_frame write."""
    return {m.group(1): float(m.group(2)) for m in _VALUE_LINE.finditer(text)}


def run_to_end(command, env=None):
    """Runs command to its end; its CPU seconds, peak RSS and wall time."""
    # Standard error goes to a file, so that reading standard output to its end cannot
    # block on a full error pipe; communicate() would reap the process and lose its usage.
    with tempfile.TemporaryFile() as errors:
        start = time.monotonic()
        proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=errors, env=_environment(env or {}))
        out = proc.stdout.read()
        usage = _reap(proc)
        wall = time.monotonic() - start
        proc.stdout.close()
        errors.seek(0)
        err = errors.read()
    if proc.returncode != 0:
        raise RuntimeError(f"{command[0]} exited {proc.returncode}: {err.decode(errors='replace')[-500:]}")
    return {
        "cpu_s": usage.ru_utime + usage.ru_stime,
        "user_s": usage.ru_utime,
        "sys_s": usage.ru_stime,
        "max_rss_kib": usage.ru_maxrss,  # Linux reports KiB
        "wall_s": wall,
        "values": parse_values(out.decode(errors="replace")),
    }


def stamp_markers(command, markers, env=None, ends_by_itself=False, timeout_s=15.0):
    """Starts command and returns, for each marker, the milliseconds from just before
    the start to the arrival of the output that completes it (standard output and
    error together), and all of its output. Once every marker has come the process is
    ended, unless it ends by itself."""
    start = time.monotonic()
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=_environment(env or {}))
    fd = proc.stdout.fileno()
    seen = {}
    output = bytearray()
    deadline = start + timeout_s
    try:
        while len(seen) < len(markers):
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                break
            ready, _, _ = select.select([fd], [], [], remaining)
            if not ready:
                continue
            chunk = os.read(fd, 65536)
            arrived = time.monotonic()
            if not chunk:
                break
            output += chunk
            for marker in markers:
                if marker not in seen and marker in output:
                    seen[marker] = (arrived - start) * 1000.0
        if len(seen) < len(markers):
            missing = [m.decode() for m in markers if m not in seen]
            raise RuntimeError(f"{command[0]}: no {missing} in its output: "
                               f"{output[-800:].decode(errors='replace')}")
        # A player that would go on playing is killed: asked to end, ffplay sometimes
        # hangs in its exit handlers. What the process still writes is read to its end.
        if not ends_by_itself and proc.poll() is None:
            proc.kill()
        output += proc.stdout.read()
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
    return seen, output.decode(errors="replace")
