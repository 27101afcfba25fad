#!/usr/bin/env bash
# The Windows engine's dependencies, FFmpeg and SDL2, as static libraries built from
# the newest Debian release's source packages. Two steps:
#   scripts/windows-deps.sh fetch          fetches the sources (the network step)
#   scripts/windows-deps.sh i686|x86_64    builds them from the fetched sources and
#                                          prints the directory that holds them
#                                          (include/, lib/, lib/pkgconfig/) as its last line
#
# The fetch reads Debian's source index with an apt list and state of its own, in the
# cache (apt's Dir::Etc::sourcelist, Dir::State::Lists, Dir::Cache): nothing under
# /etc/apt or /var/lib/apt changes, and it needs no root. It records which source
# package versions it fetched; the build takes those, offline.
#
# Each build goes into the cache, one directory per library version, architecture and
# recipe (configure flags and this script), so a second build on the machine reuses it
# and a changed recipe builds anew. An entry is built under a temporary name and
# renamed when complete: a half-written one is never used. Beside VERSIONS it holds
# ffmpeg-configure.txt: the source package and the exact configure line, which is
# what it takes to rebuild this FFmpeg and relink libreel.dll against another.
#
# Environment: REEL_DEPS_CACHE (default /var/cache/reel-deps, else ~/.cache/reel-deps
# when that is not writable), REEL_DEPS_SUITE (default trixie), REEL_DEPS_JOBS
# (default: the cores there are, at most 6).
set -euo pipefail

step=${1:?usage: windows-deps.sh fetch|i686|x86_64}
suite=${REEL_DEPS_SUITE:-trixie}
jobs=${REEL_DEPS_JOBS:-$(($(nproc) < 6 ? $(nproc) : 6))}
packages=(ffmpeg libsdl2)

cache=${REEL_DEPS_CACHE:-/var/cache/reel-deps}
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/reel-deps
  mkdir -p "$cache"
fi
# What the last fetch for the suite found: one "package version tarball" line each.
fetched=$cache/sources/$suite.fetched

log() { echo "windows-deps: $*" >&2; }
fail() {
  log "$*"
  exit 1
}

# --- fetch --------------------------------------------------------------------

# apt with a deb-src list of its own: the machine's Debian mirror and keyring, the
# newer suite, and its index and downloads in the cache.
apt_dir=$cache/apt
apt_options=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Get::List-Cleanup=0"
)
write_source_list() {
  local uri keyring
  uri=$(awk '$1 == "URIs:" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  keyring=$(awk '$1 == "Signed-By:" { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  if [ -z "$uri" ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
      /etc/apt/sources.list 2>/dev/null || true)
  fi
  [ -n "$uri" ] || fail "no Debian entry in /etc/apt to take the mirror from"
  [ -n "$keyring" ] || keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  printf 'deb-src [signed-by=%s] %s %s main\n' "$keyring" "$uri" "$suite" >"$apt_dir/sources.list"
}

# The newest version of a source package that the index knows.
source_version() { apt-cache "${apt_options[@]}" showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -V | tail -1; }

# Fetches a source package's upstream tarball into the cache once; prints its path.
fetch_source() {
  local package=$1 version=$2 upstream dir tarball
  upstream=${version#*:}
  upstream=${upstream%-*}
  dir=$cache/sources/${package}_$upstream
  if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir.tmp"
    mkdir -p "$dir.tmp"
    log "fetching $package $version"
    (cd "$dir.tmp" && apt-get "${apt_options[@]}" source -q --download-only "$package=$version" >&2)
    rm -rf "$dir"
    mv "$dir.tmp" "$dir"
    : >"$dir/.complete"
  fi
  for tarball in "$dir"/*.orig.tar.*; do
    if [ "${tarball%.asc}" = "$tarball" ]; then
      echo "$tarball"
      return
    fi
  done
  fail "the $package source package has no upstream tarball"
}

if [ "$step" = fetch ]; then
  write_source_list
  log "reading the $suite source index"
  apt-get "${apt_options[@]}" update -q >&2
  record=""
  for package in "${packages[@]}"; do
    version=$(source_version "$package")
    [ -n "$version" ] || fail "the $suite source index knows no $package"
    record+="$package $version $(fetch_source "$package" "$version")"$'\n'
  done
  printf '%s' "$record" >"$fetched.tmp"
  mv "$fetched.tmp" "$fetched"
  cat "$fetched" >&2
  exit 0
fi

# --- build --------------------------------------------------------------------

arch=$step
case $arch in
  i686) ffmpeg_arch=(--arch=x86 --cpu=i686) ;;
  x86_64) ffmpeg_arch=(--arch=x86_64) ;;
  *)
    echo "windows-deps.sh: unknown step or architecture '$arch' (fetch, i686 or x86_64)" >&2
    exit 2
    ;;
esac
triple=$arch-w64-mingw32

# Every demuxer, decoder, parser and bitstream filter FFmpeg has on its own: no
# external library (--disable-autodetect, and none enabled; so none of the decoders
# that need zlib, PNG among them), nothing under the GPL or non-free (neither is
# enabled). Of the rest only what the engine uses: swscale, swresample and the file
# protocol; no encoder, muxer, device, filter, hardware decoding or network protocol.
# FFmpeg's own AV1 decoder only drives hardware decoders, so without them it opens
# and then fails on every frame: left out, the engine says there is no AV1 decoder.
ffmpeg_flags=(
  --target-os=mingw32 "${ffmpeg_arch[@]}" --cross-prefix="$triple-" --enable-cross-compile
  --pkg-config=pkg-config --enable-static --disable-shared --disable-debug
  --disable-programs --disable-doc --disable-network --disable-autodetect --enable-w32threads
  --disable-everything --disable-avdevice --disable-avfilter
  --enable-demuxers --enable-decoders --enable-parsers --enable-bsfs --disable-decoder=av1
  --enable-swscale --enable-swresample --enable-protocol=file
)
sdl_flags=(
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="$arch"
  -DCMAKE_C_COMPILER="$triple-gcc-posix" -DCMAKE_CXX_COMPILER="$triple-g++-posix"
  -DCMAKE_RC_COMPILER="$triple-windres" -DCMAKE_FIND_ROOT_PATH="/usr/$triple"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_BUILD_TYPE=Release
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
)

[ -f "$fetched" ] || fail "no fetched sources for $suite in $cache: run scripts/windows-deps.sh fetch first"
fetched_field() { awk -v package="$1" -v field="$2" '$1 == package { print $field }' "$fetched"; }
ffmpeg_version=$(fetched_field ffmpeg 2)
ffmpeg_tarball=$(fetched_field ffmpeg 3)
sdl_version=$(fetched_field libsdl2 2)
sdl_tarball=$(fetched_field libsdl2 3)
for tarball in "$ffmpeg_tarball" "$sdl_tarball"; do
  [ -f "$tarball" ] || fail "$fetched names '$tarball', which is not there: run scripts/windows-deps.sh fetch again"
done

recipe=$(printf '%s\n' "$ffmpeg_version" "$sdl_version" "$arch" "${ffmpeg_flags[@]}" "${sdl_flags[@]}" \
  "$("$triple-gcc-posix" -dumpversion)" | cat - "$0" | sha256sum | cut -c1-16)
ffmpeg_upstream=${ffmpeg_version#*:}
ffmpeg_upstream=${ffmpeg_upstream%-*}
sdl_upstream=${sdl_version#*:}
sdl_upstream=${sdl_upstream%-*}
entry=$cache/ffmpeg-$ffmpeg_upstream-sdl2-$sdl_upstream-$arch-$recipe

# One build of an entry at a time; a second caller waits, then finds it complete.
exec 8>"$cache/.lock-$arch"
flock 8
if [ -f "$entry/.complete" ]; then
  log "cached: $entry"
  echo "$entry"
  exit 0
fi

work=$(mktemp -d "$cache/.build-$arch-XXXXXX")
trap 'rm -rf "$work"' EXIT
staging=$work/prefix
started=$(date +%s)

log "building FFmpeg $ffmpeg_upstream for $arch (-j$jobs)"
mkdir -p "$work/ffmpeg"
tar -xf "$ffmpeg_tarball" -C "$work/ffmpeg" --strip-components=1
(
  cd "$work/ffmpeg"
  ./configure --prefix="$staging" "${ffmpeg_flags[@]}" >configure.out 2>&1 || { tail -40 configure.out ffbuild/config.log; exit 1; }
  make -j"$jobs" >make.out 2>&1 || { tail -40 make.out; exit 1; }
  make install >/dev/null
) >&2
ffmpeg_built=$(date +%s)

log "building SDL2 $sdl_upstream for $arch (-j$jobs)"
mkdir -p "$work/sdl2"
tar -xf "$sdl_tarball" -C "$work/sdl2" --strip-components=1
(
  cmake -S "$work/sdl2" -B "$work/sdl2/build" -G Ninja -DCMAKE_INSTALL_PREFIX="$staging" "${sdl_flags[@]}" \
    >"$work/sdl2.out" 2>&1 || { tail -40 "$work/sdl2.out"; exit 1; }
  cmake --build "$work/sdl2/build" -j"$jobs" >>"$work/sdl2.out" 2>&1 || { tail -40 "$work/sdl2.out"; exit 1; }
  cmake --install "$work/sdl2/build" >/dev/null
) >&2

# FFmpeg is under the LGPL (this selection has no GPL part): its texts travel with
# the libraries, as SDL2's install already does with its zlib licence (share/licenses/SDL2).
mkdir -p "$staging/share/licenses/FFmpeg"
cp "$work/ffmpeg/COPYING.LGPLv2.1" "$work/ffmpeg/LICENSE.md" "$staging/share/licenses/FFmpeg/"
printf 'ffmpeg %s\nsdl2 %s\narch %s\n' "$ffmpeg_version" "$sdl_version" "$arch" >"$staging/VERSIONS"
{
  echo "FFmpeg $ffmpeg_upstream, built from Debian's source package ffmpeg $ffmpeg_version ($suite):"
  echo "its upstream tarball $(basename "$ffmpeg_tarball"), without Debian's patches,"
  echo "with MinGW-w64 GCC $("$triple-gcc-posix" -dumpversion) ($triple-gcc-posix), configured with:"
  echo
  # One word per argument, quoted as a shell would need it.
  printf './configure'
  printf ' %q' --prefix="$entry" "${ffmpeg_flags[@]}"
  printf '\n'
} >"$staging/ffmpeg-configure.txt"
# The pkg-config files and sdl2-config name the prefix they were installed to.
sed -i "s|$staging|$entry|g" "$staging"/lib/pkgconfig/*.pc "$staging/bin/sdl2-config"
: >"$staging/.complete"
rm -rf "$entry"
mv "$staging" "$entry"
log "built $entry in $(($(date +%s) - started)) s (FFmpeg $((ffmpeg_built - started)) s)"
echo "$entry"
