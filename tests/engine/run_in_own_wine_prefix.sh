#!/bin/sh
# Runs a Windows program in a Wine prefix that no other test uses, made for this
# run and deleted after it, so that all its Wine processes belong to this run's
# display and a build keeps no second prefix on disk.
# Usage: run_in_own_wine_prefix.sh WINE_RUN PREFIX win32|win64 PROGRAM [ARGUMENTS...]
#
# The program's windows live in a Wine desktop of the X screen's size, where Wine
# places them as Windows does. Left to the X window manager, a window that goes
# full screen could stay at its windowed size for good: Wine gives a window of
# fixed style size hints of its current size, and openbox was seen to set the
# window's full-screen state yet keep it at the 640x360 of those hints (about one
# run in three of the 32-bit build).
wine_run=$1 prefix=$2 arch=$3
shift 3
"$wine_run" "$prefix" "$arch" --remove
screen=$(xwininfo -root | awk '$1 == "Width:" { w = $2 } $1 == "Height:" { h = $2 } END { print w "x" h }')
"$wine_run" "$prefix" "$arch" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null &&
  "$wine_run" "$prefix" "$arch" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$screen" /f >/dev/null ||
  exit 1
# The prefix's services came up before the desktop was set; started again, they
# (and the desktop's explorer) find it.
"$wine_run" "$prefix" "$arch" --stop
"$wine_run" "$prefix" "$arch" "$@"
status=$?
"$wine_run" "$prefix" "$arch" --remove
exit $status
