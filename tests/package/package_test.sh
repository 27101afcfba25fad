#!/usr/bin/env bash
# The Debian package as a machine gets it: CPack builds it from a tree of its own
# configured for /usr; its file list, dependencies, conffile and setting are
# checked; dpkg installs it; the installed /usr/bin/reel-demo plays a clip with
# its standard input at the end, finding the engine through /etc's setting; and
# the package is purged again, also when a step fails on the way.
# Usage: package_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
. "$(dirname "$0")/clip.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo -n)

mkdir -p "$work"
cd "$work"
build=$work/build
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" --parallel 4 >/dev/null
rm -f "$build"/reel-demo_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack failed"
debs=("$build"/reel-demo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made ${debs[*]}"
deb=${debs[0]}

# What the package holds, exactly.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch
expected_files="./etc/reelworks/reel/InstallDir
./usr/bin/reel-demo
./usr/include/reel/reel.h
./usr/include/reel/reel_api.h
./$lib/cmake/Reel/ReelConfig.cmake
./$lib/cmake/Reel/ReelConfigVersion.cmake
./$lib/cmake/Reel/ReelTargets-relwithdebinfo.cmake
./$lib/cmake/Reel/ReelTargets.cmake
./$lib/pkgconfig/reel.pc
./$lib/reel/libreel.so"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "the package holds
$files"
setting=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/reelworks/reel/InstallDir)
[ "$setting" = "/$lib/reel" ] || fail "the packaged setting says '$setting'"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >conffiles
[ "$(cat conffiles)" = /etc/reelworks/reel/InstallDir ] || fail "conffiles: $(cat conffiles)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libavformat libavcodec libavutil libswscale libswresample libsdl2 libc6 libstdc++6; do
  [[ ", $depends" == *", $library"* ]] || fail "Depends lacks $library: $depends"
done

make_clip clip.avi 6
probed_facts clip.avi

# The package installs into /usr and /etc: one test at a time on this machine,
# whichever tree it runs from, and never over an installation it did not make.
lock_dir=/run/lock
[ -d "$lock_dir" ] && [ -w "$lock_dir" ] || lock_dir=/tmp
exec 9>"$lock_dir/reel-demo-package-test.lock"
flock -w 600 9 || fail "another package test holds the lock"
if dpkg-query -W -f='${Status}' reel-demo 2>/dev/null | grep -q 'installed'; then
  fail "reel-demo is installed on this machine already; this test installs and purges its own (dpkg --purge reel-demo)"
fi
for path in /usr/bin/reel-demo /etc/reelworks/reel/InstallDir "/$lib/reel/libreel.so"; do
  [ ! -e "$path" ] || fail "$path exists and belongs to no package; this test would replace it"
done

# dpkg refuses at once while apt or dpkg runs elsewhere: ask again, for a while.
dpkg_locked() {
  local attempt
  for attempt in $(seq 300); do
    if "${sudo[@]}" dpkg "$@" 2>dpkg.err; then return 0; fi
    grep -q 'lock' dpkg.err || { cat dpkg.err >&2; return 1; }
    sleep 1
  done
  cat dpkg.err >&2
  return 1
}
purge() { dpkg_locked --purge reel-demo >/dev/null || echo "FAIL: cannot purge reel-demo" >&2; }
trap purge EXIT
trap 'exit 1' INT TERM HUP
dpkg_locked --install "$deb" >/dev/null

status=0
"${headless[@]}" /usr/bin/reel-demo "$work/clip.avi" </dev/null >transcript 2>stderr || status=$?
[ "$status" -eq 0 ] || fail "reel-demo exited with $status: $(cat stderr)"
# The time and position depend on the moment of the pause: a number of the
# right form stands for them.
printf '%s\r\n' main reel=1 video=1 'Playlist count=1' 'PRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS' input=2 \
  "width=$width" "height=$height" "PRESS ENTER to PAUSElength = $length_ms" 'time = T' 'position = P' \
  'PRESS ENTER to RESUMEPRESS ENTER to MUTEPRESS ENTER to UNMUTEvolume=100' 'PRESS ENTER to STOPReady' >expected
sed -E 's/^time = [0-9]+\r$/time = T\r/; s/^position = 0\.[0-9]{3}\r$/position = P\r/' transcript >seen
cmp -s expected seen || { diff expected seen >&2; fail "the transcript differs"; }

trap - EXIT
purge
for path in /usr/bin/reel-demo /etc/reelworks/reel /usr/include/reel "/$lib/reel"; do
  [ ! -e "$path" ] || fail "$path is left after the purge"
done
! dpkg-query -W -f='${Status}' reel-demo 2>/dev/null | grep -q 'installed' || fail "reel-demo is still installed"
echo "installed, played ${width}x${height}, ${length_ms} ms, purged"
