#!/usr/bin/env bash
# The Windows SDK as a Windows user and a MinGW programmer get it: the build's two
# ZIPs are made and their contents checked (the stripped program and engine with
# their version resources and the program's UTF-8 manifest, the debug files apart);
# the SDK ZIP is unpacked into the folder it is meant for in a fresh 64-bit Wine
# prefix (a 64-bit Windows: the 32-bit ZIP goes under Program Files (x86)); its
# reel.reg is imported as a double-click does and lands in the registry view that
# its architecture's programs read, and in no other; a program is built with MinGW
# from the ZIP's include\ and lib\ (CMake's package, and reel.pc) and runs; and the
# unpacked reel-demo.exe plays a clip whose name no ANSI code page holds.
# Usage: windows_zip_test.sh SOURCE_DIR BUILD_DIR WORK_DIR win32|win64 ZIP_NAME FOLDER TRIPLE DEPS_DIR
set -euo pipefail
source_dir=$1 build_dir=$2 work=$3 arch=$4 name=$5 folder=$6 triple=$7 deps_dir=$8
. "$(dirname "$0")/clip.sh"
. "$(dirname "$0")/consumer.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
wine_run=$source_dir/scripts/wine-run.sh
prefix=$work/prefix

rm -rf "$work"
mkdir -p "$work"
cd "$work"
trap '"$wine_run" "$prefix" win64 --remove' EXIT

cmake -DBUILD_DIR="$build_dir" -DOUT_DIR="$work" -DNAME="$name" -P "$source_dir/packaging/windows/make_zips.cmake" >/dev/null
sdk_zip=$work/$name.zip debug_zip=$work/$name-debug.zip

# What each ZIP holds, exactly, under one top folder.
listing() { unzip -Z1 "$1" | grep -v '/$' | LC_ALL=C sort; }
expected="$name/README.txt
$name/bin/libreel.dll
$name/bin/reel-demo.exe
$name/include/reel/reel.h
$name/include/reel/reel_api.h
$name/lib/cmake/Reel/ReelConfig.cmake
$name/lib/cmake/Reel/ReelConfigVersion.cmake
$name/lib/cmake/Reel/ReelTargets-relwithdebinfo.cmake
$name/lib/cmake/Reel/ReelTargets.cmake
$name/lib/libreel.def
$name/lib/libreel.dll.a
$name/lib/pkgconfig/reel.pc
$name/reel.reg
$name/share/licenses/FFmpeg/COPYING.LGPLv2.1
$name/share/licenses/FFmpeg/LICENSE.md
$name/share/licenses/README.txt
$name/share/licenses/SDL2/LICENSE.txt
$name/share/licenses/VERSIONS.txt
$name/share/licenses/ffmpeg-configure.txt
$name/share/licenses/reel/LICENSE.txt
$name/share/licenses/winpthreads/COPYING.txt"
expected=$(LC_ALL=C sort <<<"$expected")
[ "$(listing "$sdk_zip")" = "$expected" ] || fail "$sdk_zip holds
$(listing "$sdk_zip")"
[ "$(listing "$debug_zip")" = "$name/bin/libreel.dll.debug
$name/bin/reel-demo.exe.debug" ] || fail "$debug_zip holds
$(listing "$debug_zip")"
duplicates=$(unzip -Z1 "$sdk_zip" | tr '[:upper:]' '[:lower:]' | sort | uniq -d)
[ -z "$duplicates" ] || fail "$sdk_zip holds entries that Windows takes for one: $duplicates"

unzip -q "$sdk_zip" -d unpacked
unzip -q "$debug_zip" -d debug
for binary in libreel.dll reel-demo.exe; do
  file=unpacked/$name/bin/$binary
  sections=$("$triple-objdump" -h "$file")
  if grep -q '\.debug_' <<<"$sections"; then fail "$binary is not stripped"; fi
  grep -q '\.gnu_debuglink' <<<"$sections" || fail "$binary does not name its debug file"
  grep -q '\.debug_info' <<<"$("$triple-objdump" -h "debug/$name/bin/$binary.debug")" || fail "$binary.debug holds no debug information"
  # The version resource's strings are UTF-16.
  resource_strings=$(strings -el "$file")
  grep -qx 'FileVersion' <<<"$resource_strings" || fail "$binary has no version resource"
  grep -qx "$binary" <<<"$resource_strings" || fail "$binary's version resource does not name it"
done
grep -q '<activeCodePage[^>]*>UTF-8</activeCodePage>' unpacked/"$name"/bin/reel-demo.exe ||
  fail "reel-demo.exe has no manifest with the UTF-8 code page"
grep -q 'FFmpeg '"$(sed -n 's/^ffmpeg \([0-9]*:\)\{0,1\}\([0-9.]*\).*/\2/p' "$deps_dir/VERSIONS")"' ' \
  unpacked/"$name"/share/licenses/README.txt || fail "the licences' README does not name the FFmpeg inside"
grep -qF "$(sed -n 's/^ffmpeg //p' "$deps_dir/VERSIONS")" unpacked/"$name"/share/licenses/README.txt ||
  fail "the licences' README does not name FFmpeg's source package version"

# A fresh 64-bit Windows; the folder the ZIP is meant for, as reel.reg names it.
"$wine_run" "$prefix" win64 --prepare
windows_path_in_prefix() { local path=${1#C:\\}; echo "$prefix/drive_c/${path//\\//}"; }
install_dir=$(windows_path_in_prefix "$folder")
mkdir -p "$(dirname "$install_dir")"
mv "unpacked/$name" "$install_dir"
"$wine_run" "$prefix" win64 regedit /S "$folder\\reel.reg"
key='HKLM\Software\ReelWorks\Reel'
if [ "$arch" = win32 ]; then view=32 other_view=64; else view=64 other_view=32; fi
value=$("$wine_run" "$prefix" win64 reg query "$key" /v InstallDir "/reg:$view" | tr -d '\r' | sed -n 's/^ *InstallDir *REG_SZ *//p')
[ "$value" = "$folder\\bin" ] || fail "the $view-bit view's InstallDir is '$value', not '$folder\\bin'"
[ -f "$(windows_path_in_prefix "$value")/libreel.dll" ] || fail "InstallDir names no folder with libreel.dll"
if "$wine_run" "$prefix" win64 reg query "$key" "/reg:$other_view" >/dev/null 2>&1; then
  fail "reel.reg wrote the $other_view-bit view's key too"
fi

make_clip clip.avi 6
probed_facts clip.avi
expected_output="${width}x${height}, ${length_ms} ms"
runs() {
  local output status=0
  output=$(WINEPATH="$folder\\bin" "$wine_run" "$prefix" win64 "$@" 2>stderr | tr -d '\r') || status=$?
  [ "$status" -eq 0 ] || fail "$1 exited with $status: $(cat stderr)"
  [ "$output" = "$expected_output" ] || fail "$1 printed '$output', not '$expected_output'"
}

# A MinGW programmer's builds from the ZIP's include\ and lib\: CMake's package
# (Reel_DIR, which a cross toolchain's own root path leaves to be said; the consumer
# installed into a folder of its own, finding libreel.dll through PATH), and reel.pc.
cmake_consumer "$source_dir" consumer
cmake -S consumer -B consumer/build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/mingw-w64-$( [ "$arch" = win32 ] && echo i686 || echo x86_64).cmake" \
  -DReel_DIR="$install_dir/lib/cmake/Reel" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" \
  -DCMAKE_INSTALL_PREFIX="$prefix/drive_c/consumer" >consumer.log 2>&1 || fail "the CMake consumer: $(cat consumer.log)"
cmake --build consumer/build >>consumer.log 2>&1 || fail "the CMake consumer: $(cat consumer.log)"
cmake --install consumer/build >>consumer.log 2>&1 || fail "the CMake consumer: $(cat consumer.log)"
runs 'C:\consumer\bin\play.exe' 'Z:'"${work//\//\\}"'\clip.avi'
# reel.h declares the entry points as imported from the DLL: the consumer calls them
# through the import address table.
object=$(find consumer/build -name 'play.c.obj')
grep -Eq ' U __imp__?libreel_new$' <<<"$("$triple-nm" "$object")" || fail "the consumer does not import libreel_new"
# pkg-config escapes the blank of "Program Files" with a backslash, which read (without
# -r) takes as part of the word.
# shellcheck disable=SC2162
read -a flags <<<"$(PKG_CONFIG_LIBDIR="$install_dir/lib/pkgconfig" PKG_CONFIG_PATH= pkg-config --cflags --libs reel)"
# MinGW's own runtime (winpthreads, for nanosleep) goes into the program: libreel.dll
# is the one DLL it needs beyond Windows' own.
"$triple-gcc-posix" -Wall -Wextra -Werror consumer/play.c "${flags[@]}" -Wl,-Bstatic -lwinpthread -o play-pkgconfig.exe
runs ./play-pkgconfig.exe 'Z:'"${work//\//\\}"'\clip.avi'

# The program as unpacked, on a name in Cyrillic, Greek and Chinese at once: no ANSI
# code page holds it, the UTF-8 one of its manifest does (Wine 8 honours it).
clip_name='клип-κλιπ-片段.avi'
cp clip.avi "$clip_name"
status=0
env -u WINEPATH LC_ALL=C.UTF-8 "$wine_run" "$prefix" win64 "$folder\\bin\\reel-demo.exe" "Z:${work//\//\\}\\$clip_name" \
  </dev/null >transcript 2>stderr || status=$?
[ "$status" -eq 0 ] || fail "reel-demo.exe exited with $status: $(cat stderr)"
transcript_matches transcript || fail "reel-demo.exe's transcript differs"
echo "$(basename "$sdk_zip") $(stat -c %s "$sdk_zip") bytes, $(basename "$debug_zip") $(stat -c %s "$debug_zip") bytes:" \
  "unpacked into $folder, setting in the $view-bit view, consumers and reel-demo.exe ran"
