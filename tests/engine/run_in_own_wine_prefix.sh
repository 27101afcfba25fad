#!/bin/sh
# Runs a Windows program in a Wine prefix that no other test uses, and ends that
# prefix's Wine processes afterwards, so that they all belong to this run's display.
# Usage: run_in_own_wine_prefix.sh WINE_RUN PREFIX win32|win64 PROGRAM [ARGUMENTS...]
wine_run=$1 prefix=$2 arch=$3
shift 3
"$wine_run" "$prefix" "$arch" --stop
"$wine_run" "$prefix" "$arch" "$@"
status=$?
"$wine_run" "$prefix" "$arch" --stop
exit $status
