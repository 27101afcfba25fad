#!/bin/sh
# Runs a command on the current X display with openbox managing its windows: full
# screen is the window manager's to grant, so a bare X server never grants it.
# The wait is bounded by the clock, not by a count of tries, which a loaded machine
# stretches; openbox's own messages are shown if it does not come up.
log=$(mktemp) || exit 1
openbox >"$log" 2>&1 &
wm=$!
deadline=$(($(date +%s) + 60))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  if ! kill -0 "$wm" 2>/dev/null || [ "$(date +%s)" -gt "$deadline" ]; then
    echo "openbox did not start:" >&2
    cat "$log" >&2
    kill "$wm" 2>/dev/null
    rm -f "$log"
    exit 1
  fi
  sleep 0.01
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -f "$log"
exit $status
