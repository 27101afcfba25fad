#!/bin/sh
# Runs a command on an X server of its own: Xvfb -displayfd picks a free display
# number itself and tells it once it accepts clients, so tests started side by side
# never race for one number, as xvfb-run -a's guess of a free one can.
# -noreset: by default the server resets once its last client leaves, and drops
# every connection still being set up when it does, so a client that arrives as
# another leaves (openbox just after the probe below) is turned away.
# Usage: with_xvfb.sh WIDTHxHEIGHTxDEPTH command [arguments...]
screen=$1
shift
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
stop() {
  kill "$xvfb" 2>/dev/null
  # A server caught mid-reset has been seen to ignore SIGTERM.
  ( sleep 5; kill -9 "$xvfb" ) >/dev/null 2>&1 &
  killer=$!
  wait "$xvfb" 2>/dev/null
  kill "$killer" 2>/dev/null
  rm -rf "$dir"
}
deadline=$(($(date +%s) + 60))
until [ -s "$dir/display" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$(date +%s)" -gt "$deadline" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    stop
    exit 1
  fi
  sleep 0.01
done
export DISPLAY=:$(head -n 1 "$dir/display")
# SDL starts D-Bus with its video. With DISPLAY set and no session bus named,
# libdbus forks the program to run dbus-launch and reads the child's answer with no
# bound. Under AddressSanitizer the child of a program whose other threads allocate
# can block for good in the allocator's lock that one of them held at the fork, and
# the window's start blocks with it. A desktop session names its bus; this display
# names one that is not there, and SDL goes on at once without D-Bus.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus"
# A first client can still be turned away while the server settles: the command
# starts once one has been let in.
until xprop -root >/dev/null 2>&1; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$(date +%s)" -gt "$deadline" ]; then
    echo "Xvfb on $DISPLAY lets no client in:" >&2
    cat "$dir/log" >&2
    stop
    exit 1
  fi
  sleep 0.01
done
"$@"
status=$?
stop
exit $status
