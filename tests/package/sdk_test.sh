#!/usr/bin/env bash
# The README's C program, built against a DESTDIR stage of this build's
# installation the two ways a programmer would (pkg-config; CMake's
# find_package(Reel) with Reel::engine), plays a clip; a program built with
# Reel::headers alone sees every entry point the engine exports and does not
# link the engine.
# Usage: sdk_test.sh SOURCE_DIR BUILD_DIR WORK_DIR PREFIX SETTINGS_DIR ENGINE_DIR, the
# last three as the build configured them (ENGINE_DIR relative to PREFIX).
set -euo pipefail
source_dir=$1 build_dir=$2 work=$3 prefix=$4 settings_dir=$5 engine_dir=$6
. "$(dirname "$0")/clip.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"

DESTDIR=$work/stage cmake --install "$build_dir" >/dev/null
# The setting is installed like any other file: under DESTDIR, in the manifest,
# naming the engine's final directory.
root=$work/stage$prefix
setting=$work/stage$settings_dir/InstallDir
[ -f "$setting" ] || fail "no setting at $setting"
grep -qxF "$settings_dir/InstallDir" "$build_dir/install_manifest.txt" || fail "the setting is not in the install manifest"
[ "$(cat "$setting")" = "$prefix/$engine_dir" ] || fail "the setting says '$(cat "$setting")'"
engine=$root/$engine_dir/libreel.so
[ -f "$engine" ] || fail "no engine at $engine"

# The program as the README shows it: its one C block.
awk '/^```c$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' "$source_dir/README.md" >play.c
[ -s play.c ] || fail "no C program in README.md"

make_clip clip.avi 1
probed_facts clip.avi
expected="${width}x${height}, ${length_ms} ms"

# pkg-config, from the stage.
PKG_CONFIG_PATH=$(dirname "$(find "$root" -name reel.pc)")
export PKG_CONFIG_PATH
read -ra flags <<<"$(pkg-config --cflags --libs reel)"
cc -Wall -Wextra -Werror play.c "${flags[@]}" -o play-pkgconfig

# CMake, from the stage.
mkdir -p consumer
cp play.c consumer/
cat >consumer/names.c <<'PROGRAM'
#include <reel/reel_api.h>
#include <stdio.h>

int main(void) {
#define PRINT_NAME(result, name, params, args) puts(#name);
  REEL_ENTRY_POINTS(PRINT_NAME)
  REEL_LATER_ENTRY_POINTS(PRINT_NAME)
  return 0;
}
PROGRAM
cat >consumer/CMakeLists.txt <<'LISTS'
cmake_minimum_required(VERSION 3.20)
project(consumer C)
find_package(Reel 1.0 REQUIRED)
add_executable(play-cmake play.c)
target_link_libraries(play-cmake PRIVATE Reel::engine)
add_executable(names names.c)
target_link_libraries(names PRIVATE Reel::headers)
LISTS
cmake -S consumer -B consumer/build -G Ninja -DCMAKE_PREFIX_PATH="$root" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build consumer/build >/dev/null

for program in ./play-pkgconfig consumer/build/play-cmake; do
  status=0
  output=$("${headless[@]}" "$program" clip.avi 2>stderr) || status=$?
  [ "$status" -eq 0 ] || fail "$program exited with $status: $(cat stderr)"
  [ "$output" = "$expected" ] || fail "$program printed '$output', not '$expected'"
  [ ! -s stderr ] || fail "$program wrote to stderr: $(cat stderr)"
done

# The declarations alone: no libreel, and the same names the engine exports.
if readelf -d consumer/build/names | grep -q 'libreel'; then fail "Reel::headers linked the engine"; fi
consumer/build/names | sort >declared
nm -D --defined-only "$engine" | awk '{ print $3 }' | grep '^libreel_' | sort >exported
diff declared exported || fail "the headers' entry points differ from the engine's exports"
echo "pkg-config and CMake builds printed: $expected"
