#!/usr/bin/env bash
# The Debian packages as a machine and a programmer get them: dpkg-buildpackage
# builds libreel1, libreel-dev and reel-demo from a copy of the sources; their
# file lists, versions and control files are checked and lintian finds no error
# and no warning; dpkg installs all three; the installed /usr/bin/reel-demo plays
# a clip; the README's program (pkg-config) and a CMake consumer are built against
# the installed files, the consumer is installed and runs; dpkg-shlibdeps gives a
# program linked to the engine its dependency on libreel1; and everything is purged
# again, also when a step fails on the way. The program runs before libreel-dev is
# installed, so that it finds the engine by its SONAME alone.
# Usage: package_test.sh SOURCE_DIR WORK_DIR VERSION
set -euo pipefail
source_dir=$1 work=$2 version=$3
. "$(dirname "$0")/clip.sh"
. "$(dirname "$0")/consumer.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
packages=(libreel1 libreel-dev reel-demo)

rm -rf "$work"
mkdir -p "$work/src"
cd "$work"
# dpkg-buildpackage writes its packages beside the source tree: a copy of it here,
# without the project's own builds or what a dpkg-buildpackage run left in it.
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude='./obj-*' --exclude=./debian/tmp \
  --exclude=./debian/.debhelper --exclude=./debian/libreel1 --exclude=./debian/libreel-dev --exclude=./debian/reel-demo \
  -cf - . | tar -C src -xf -
(cd src && DEB_BUILD_OPTIONS="nocheck noddebs parallel=4" dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1) ||
  fail "dpkg-buildpackage failed: $(tail -30 "$work/build.log")"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch
debs=()
for package in "${packages[@]}"; do
  deb=$work/${package}_${version}_$arch.deb
  [ -f "$deb" ] || fail "no $deb; dpkg-buildpackage made $(ls "$work"/*.deb)"
  debs+=("$deb")
done

# What each package holds, exactly.
holds() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | LC_ALL=C sort; }
expect_files() {
  local seen
  seen=$(holds "$1")
  [ "$seen" = "$2" ] || fail "$(basename "$1") holds
$seen"
}
docs() { printf './usr/share/doc/%s/changelog.gz\n./usr/share/doc/%s/copyright' "$1" "$1"; }
expect_files "${debs[0]}" "./$lib/libreel.so.1
./$lib/libreel.so.$version
$(docs libreel1)"
expect_files "${debs[1]}" "./usr/include/reel/reel.h
./usr/include/reel/reel_api.h
./$lib/cmake/Reel/ReelConfig.cmake
./$lib/cmake/Reel/ReelConfigVersion.cmake
./$lib/cmake/Reel/ReelTargets-none.cmake
./$lib/cmake/Reel/ReelTargets.cmake
./$lib/libreel.so
./$lib/pkgconfig/reel.pc
$(docs libreel-dev)"
expect_files "${debs[2]}" "./etc/reelworks/reel/InstallDir
./usr/bin/reel-demo
$(docs reel-demo)
./usr/share/man/man1/reel-demo.1.gz"

control() { dpkg-deb --ctrl-tarfile "$1" | tar -xO "./$2"; }
[ "$(control "${debs[2]}" conffiles)" = /etc/reelworks/reel/InstallDir ] || fail "reel-demo's conffiles: $(control "${debs[2]}" conffiles)"
[ "$(control "${debs[0]}" shlibs)" = "libreel 1 libreel1 (>= $version)" ] || fail "libreel1's shlibs: $(control "${debs[0]}" shlibs)"
grep -qx 'activate-noawait ldconfig' <<<"$(control "${debs[0]}" triggers)" || fail "libreel1 does not run ldconfig"
soname=$(dpkg-deb --fsys-tarfile "${debs[0]}" | tar -xO "./$lib/libreel.so.$version" >libreel.so && readelf -d libreel.so |
  sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libreel.so.1 ] || fail "the engine's SONAME is '$soname'"
# dpkg-buildflags' hardening, bindnow included, in the engine and the program.
dpkg-deb --fsys-tarfile "${debs[2]}" | tar -xO ./usr/bin/reel-demo >reel-demo
for binary in libreel.so reel-demo; do
  grep -Eq 'BIND_NOW|Flags:.* NOW' <<<"$(readelf -d "$binary")" || fail "$binary is not linked with -z now"
  grep -q GNU_RELRO <<<"$(readelf -lW "$binary")" || fail "$binary has no RELRO segment"
  grep -q ' U __stack_chk_fail' <<<"$(nm -D "$binary")" || fail "$binary is not built with the stack protector"
done
for package_deb in "${debs[@]}"; do
  [ "$(dpkg-deb -f "$package_deb" Version)" = "$version" ] || fail "$(basename "$package_deb") is not version $version"
done
depends=$(dpkg-deb -f "${debs[0]}" Depends)
for library in libavformat libavcodec libavutil libswscale libswresample libsdl2 libc6 libstdc++6; do
  [[ ", $depends" == *", $library"* ]] || fail "libreel1's Depends lacks $library: $depends"
done
[[ "$(dpkg-deb -f "${debs[1]}" Depends)" == *"libreel1 (= $version)"* ]] || fail "libreel-dev does not depend on its libreel1"
[[ "$(dpkg-deb -f "${debs[2]}" Depends)" == *"libreel1"* ]] || fail "reel-demo does not depend on libreel1"

lintian --fail-on error,warning --tag-display-limit 0 "${debs[@]}" >lintian.log 2>&1 || fail "lintian: $(cat lintian.log)"

make_clip clip.avi 6
probed_facts clip.avi

# The packages install into /usr and /etc: one test at a time on this machine,
# whichever tree it runs from, and never over an installation it did not make.
lock_dir=/run/lock
[ -d "$lock_dir" ] && [ -w "$lock_dir" ] || lock_dir=/tmp
exec 9>"$lock_dir/reel-demo-package-test.lock"
flock -w 600 9 || fail "another package test holds the lock"
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
    fail "$package is installed on this machine already; this test installs and purges its own (dpkg --purge ${packages[*]})"
  fi
done
for path in /usr/bin/reel-demo /etc/reelworks/reel/InstallDir "/$lib/libreel.so.1" "/$lib/libreel.so" /usr/include/reel; do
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
purge() { dpkg_locked --purge "${packages[@]}" >/dev/null || echo "FAIL: cannot purge ${packages[*]}" >&2; }
trap purge EXIT
trap 'exit 1' INT TERM HUP
# The program and the runtime alone: the program finds the engine by its SONAME,
# without the development link libreel.so.
dpkg_locked --install "${debs[0]}" "${debs[2]}" >/dev/null
[ ! -e "/$lib/libreel.so" ] || fail "/$lib/libreel.so is there without libreel-dev"
status=0
"${headless[@]}" /usr/bin/reel-demo "$work/clip.avi" </dev/null >transcript 2>stderr || status=$?
[ "$status" -eq 0 ] || fail "reel-demo exited with $status: $(cat stderr)"
transcript_matches transcript || fail "the transcript differs"
dpkg_locked --install "${debs[1]}" >/dev/null

# A programmer's builds against the installed files: pkg-config and CMake find
# them where the system keeps its own, and the programs need no run path.
expected_output="${width}x${height}, ${length_ms} ms"
runs() {
  local output status=0
  output=$("${headless[@]}" "$1" clip.avi 2>stderr) || status=$?
  [ "$status" -eq 0 ] || fail "$1 exited with $status: $(cat stderr)"
  [ "$output" = "$expected_output" ] || fail "$1 printed '$output', not '$expected_output'"
  [ ! -s stderr ] || fail "$1 wrote to stderr: $(cat stderr)"
  local dynamic
  dynamic=$(readelf -d "$1")
  if grep -Eq 'RPATH|RUNPATH' <<<"$dynamic"; then fail "$1 has a run path: $(grep -E 'RPATH|RUNPATH' <<<"$dynamic")"; fi
}
readme_program "$source_dir" play.c
read -ra flags <<<"$(env -u PKG_CONFIG_PATH pkg-config --cflags --libs reel)"
cc -Wall -Wextra -Werror play.c "${flags[@]}" -o play-pkgconfig
runs ./play-pkgconfig
cmake_consumer "$source_dir" consumer
cmake -S consumer -B consumer/build -G Ninja -DCMAKE_INSTALL_PREFIX="$work/consumer-installed" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >consumer.log 2>&1 || fail "the CMake consumer: $(cat consumer.log)"
cmake --build consumer/build >>consumer.log 2>&1 || fail "the CMake consumer: $(cat consumer.log)"
cmake --install consumer/build >>consumer.log 2>&1 || fail "the CMake consumer: $(cat consumer.log)"
runs "$work/consumer-installed/bin/play"

# A package of the consumer depends on the engine's package, as its shlibs say.
mkdir -p shlibdeps/debian
printf 'Source: consumer\n\nPackage: consumer\nArchitecture: any\n' >shlibdeps/debian/control
shlibs=$(cd shlibdeps && dpkg-shlibdeps -O "$work/consumer-installed/bin/play" 2>&1) || fail "dpkg-shlibdeps: $shlibs"
[[ "$shlibs" == *"libreel1 (>= $version)"* ]] || fail "dpkg-shlibdeps gave the consumer: $shlibs"

trap - EXIT
purge
for path in /usr/bin/reel-demo /etc/reelworks/reel "/$lib/libreel.so.1" "/$lib/libreel.so" /usr/include/reel "/$lib/cmake/Reel" \
  "/$lib/pkgconfig/reel.pc" /usr/share/man/man1/reel-demo.1.gz; do
  [ ! -e "$path" ] || fail "$path is left after the purge"
done
for package in "${packages[@]}"; do
  ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed' || fail "$package is still installed"
done
echo "built, lintian-clean, installed, played ${width}x${height}, ${length_ms} ms, consumers ran, purged:" \
  "$(for deb in "${debs[@]}"; do printf '%s %s bytes; ' "$(basename "$deb")" "$(stat -c %s "$deb")"; done)"
