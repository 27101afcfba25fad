#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the build's own, creating the
# prefix on first use:
#   scripts/wine-run.sh PREFIX win32|win64 PROGRAM [ARGUMENTS...]
# Only creates the prefix (when missing) and brings its server up:
#   scripts/wine-run.sh PREFIX win32|win64 --prepare
# Ends the Wine processes of that prefix:
#   scripts/wine-run.sh PREFIX win32|win64 --stop
# Ends them and deletes the prefix, which holds its own copies of Wine's DLLs
# (about 0.6 GB for win32, 1.3 GB for win64) and is made again in seconds:
#   scripts/wine-run.sh PREFIX win32|win64 --remove
#
# Wine's background services (winedevice.exe, services.exe, ...) inherit the
# standard handles of the Wine process that starts them. Started by a program
# whose output is a pipe, they would keep that pipe open after the program has
# ended, and its reader (CTest, a test) would wait for them. So the server and
# the services are started here first, with none of the caller's handles, and
# stay up a while after the last program ends, so that the next run finds them.
set -euo pipefail

prefix=$(realpath -m "$1") arch=$2  # Wine wants an absolute path
shift 2
case $arch in
  win32) loader=/usr/lib/wine/wine ;;
  win64) loader=/usr/lib/wine/wine64 ;;
  *)
    echo "wine-run.sh: unknown architecture '$arch'" >&2
    exit 2
    ;;
esac
server=/usr/lib/wine/wineserver
linger_seconds=30

export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all
# No Mono, Gecko or menu entries: nothing here needs them, and their
# installers would ask for them on a display.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Also closes the lock (descriptor 9), which a server or service that lives on
# must not hold.
quiet() { "$@" </dev/null >/dev/null 2>&1 9>&-; }

if [ "${1-}" = --stop ] || [ "${1-}" = --remove ]; then
  [ -d "$prefix" ] && quiet "$server" -k || true
  [ "$1" = --remove ] && rm -rf "$prefix" "$prefix.lock"
  exit 0
fi

create_prefix() {
  quiet "$server" -k || true
  rm -rf "$prefix"
  mkdir -p "$prefix"
  quiet "$server" -p"$linger_seconds" || true
  quiet "$loader" wineboot -i
  # A fault that nothing handles ends the program there and then: no crash
  # dialog, and no debugger that would write its report to the program's
  # output (an empty command, not a missing one, which means winedbg).
  quiet "$loader" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
  quiet "$loader" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f
  # No sound driver: a build machine has no sound card, and Wine's ALSA driver
  # would write its failures to every program's standard error. The prefix is then
  # a Windows without sound devices.
  quiet "$loader" reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d '' /f
  : >"$prefix/.reel-prefix-ready"
}

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.reel-prefix-ready" ]; then
  create_prefix
elif quiet "$server" -p"$linger_seconds"; then
  # The server was not running (status 2 says it was): bring the services up
  # now, before the program.
  quiet "$loader" wineboot
fi
exec 9>&-
[ "${1-}" = --prepare ] && exit 0

# The desktop's explorer.exe is started by the first Wine process that needs the
# desktop window, and gets that process's standard error. If that process ends
# before explorer has made the window, the server never closes the desktop (it
# does so only when a user leaves a desktop that has its window), and explorer
# lives on holding the caller's output: CTest then waits for a test that has
# passed (tests/README.md). So the engine's test programs (engine_*), whose
# windows and whose children's need the desktop, run beside a holder of the
# desktop that starts explorer itself, with none of the caller's handles, and
# stays a user of the desktop until the program has ended; explorer then closes
# a second after the last user leaves. The other programs never ask for the
# desktop window, and a holder costs a Wine start. The build puts the holder
# beside the prefix.
program=$(basename "${1-}")
holder=${REEL_WINE_DESKTOP_HOLDER-$(dirname "$prefix")/wine-desktop-holder.exe}
if [[ $program == engine_* ]] && [ -f "$holder" ]; then
  coproc desktop_holder { exec "$loader" "$holder" 2>/dev/null; }
  holder_input=${desktop_holder[1]} holder_output=${desktop_holder[0]}
  # It says "ready" once the desktop window is up; without that the program runs
  # all the same.
  read -r -t 60 _ <&"$holder_output" || true
  # Only this script holds the holder's input, which ends with it.
  run() { "$loader" "$@" {holder_input}>&- {holder_output}<&-; }
else
  run() { "$loader" "$@"; }
fi

# A run that shows one of Wine's own known faults (wine-known-faults.sh) is run once
# more, and says so on its standard error ("wine-run.sh: retry"), so the log counts
# them. Anything else fails as it is, and so does a second fault; the engine's test
# programs are never run again.
. "$(dirname "$0")/wine-known-faults.sh"
if [ "${REEL_WINE_RETRY-1}" = 0 ] || [ -t 1 ] || ! may_run_again "$program"; then
  run "$@"
  exit
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for attempt in 1 2; do
  # Through pipes, as the caller's own handles are: a program may look at what they are.
  set +e +o pipefail
  { run "$@" | tee "$work/out"; } 2> >(tee "$work/err" >&2)
  status=${PIPESTATUS[0]}
  wait "$!" || true  # for the standard error's copy, a process substitution
  set -e -o pipefail
  fault=$(known_wine_fault "$arch" "$status" "$work/out" "$work/err")
  if [ "$attempt" = 1 ] && [ -n "$fault" ]; then
    echo "wine-run.sh: retry 1 of $program after Wine's known fault '$fault' (status $status)" >&2
    continue
  fi
  exit "$status"
done
