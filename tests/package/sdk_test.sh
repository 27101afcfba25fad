#!/usr/bin/env bash
# The README's C program, built against a DESTDIR stage of this build's
# installation the two ways a programmer would (pkg-config; CMake's
# find_package(Reel) with its components engine and headers), plays a clip; a
# program built with Reel::headers alone sees every entry point the engine exports
# and does not link the engine. `cmake --install --prefix DIR` puts everything,
# the setting included, under DIR. The installed program loads the engine by its
# SONAME before libreel.so.
# Usage: sdk_test.sh SOURCE_DIR BUILD_DIR WORK_DIR PREFIX SETTINGS_DIR ENGINE_DIR, the
# last three as the build configured them (ENGINE_DIR relative to PREFIX).
set -euo pipefail
source_dir=$1 build_dir=$2 work=$3 prefix=$4 settings_dir=$5 engine_dir=$6
. "$(dirname "$0")/clip.sh"
. "$(dirname "$0")/consumer.sh"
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
engine=$root/$engine_dir/libreel.so.1
[ -f "$engine" ] || fail "no engine at $engine"
[ "$(readelf -d "$engine" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')" = libreel.so.1 ] || fail "$engine has no SONAME libreel.so.1"

# Another prefix at install time: every file under it, the setting naming its engine.
elsewhere=$work/elsewhere
cmake --install "$build_dir" --prefix "$elsewhere" >/dev/null
outside=$(grep -v "^$elsewhere/" "$build_dir/install_manifest.txt" || true)
[ -z "$outside" ] || fail "cmake --install --prefix $elsewhere wrote $outside"
relative_setting=${settings_dir#"$prefix"/}
[ "$(cat "$elsewhere/$relative_setting/InstallDir")" = "$elsewhere/$engine_dir" ] ||
  fail "the setting under $elsewhere says '$(cat "$elsewhere/$relative_setting/InstallDir")'"

make_clip clip.avi 1
probed_facts clip.avi
expected="${width}x${height}, ${length_ms} ms"

# pkg-config, from the stage.
readme_program "$source_dir" play.c
PKG_CONFIG_PATH=$(dirname "$(find "$root" -name reel.pc)")
export PKG_CONFIG_PATH
read -ra flags <<<"$(pkg-config --cflags --libs reel)"
cc -Wall -Wextra -Werror play.c "${flags[@]}" -o play-pkgconfig

# CMake, from the stage.
cmake_consumer "$source_dir" consumer
cmake -S consumer -B consumer/build -G Ninja -DCMAKE_PREFIX_PATH="$root" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" \
  >consumer.log 2>&1 || fail "the CMake consumer: $(cat consumer.log)"
cmake --build consumer/build >>consumer.log 2>&1 || fail "the CMake consumer: $(cat consumer.log)"

for program in ./play-pkgconfig consumer/build/play; do
  status=0
  output=$("${headless[@]}" "$program" clip.avi 2>stderr) || status=$?
  [ "$status" -eq 0 ] || fail "$program exited with $status: $(cat stderr)"
  [ "$output" = "$expected" ] || fail "$program printed '$output', not '$expected'"
  [ ! -s stderr ] || fail "$program wrote to stderr: $(cat stderr)"
done

# The installed program, the setting naming a directory where the engine is
# libreel.so.1 only and libreel.so is another library (the test engine lacking three
# entry points): the SONAME comes first, and the script plays through.
mkdir -p soname/engine soname/settings
cp "$engine" soname/engine/libreel.so.1
cp "$build_dir/tests/test_engine/engines/lacking3/libreel.so.1" soname/engine/libreel.so
printf '%s\n' "$work/soname/engine" >soname/settings/InstallDir
make_clip long.avi 6
probed_facts long.avi
status=0
"${headless[@]}" REEL_SETTINGS_DIR="$work/soname/settings" "$root/bin/reel-demo" long.avi </dev/null >transcript 2>stderr ||
  status=$?
[ "$status" -eq 0 ] || fail "reel-demo exited with $status: $(cat stderr)"
transcript_matches transcript || fail "reel-demo did not load libreel.so.1 from the setting's directory"

# The declarations alone: no libreel, and the same names the engine exports.
if grep -q 'libreel' <<<"$(readelf -d consumer/build/names)"; then fail "Reel::headers linked the engine"; fi
consumer/build/names | sort >declared
nm -D --defined-only "$engine" | awk '{ print $3 }' | grep '^libreel_' | sed 's/@.*//' | sort >exported
diff declared exported || fail "the headers' entry points differ from the engine's exports"
echo "pkg-config and CMake builds printed: $expected"
