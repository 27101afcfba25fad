#!/usr/bin/env bash
# Builds the Windows engine's dependencies, FFmpeg and SDL2 as static libraries,
# from the newest Debian release's source packages, and prints the directory that
# holds them (include/, lib/, lib/pkgconfig/) as its last line of output:
#   scripts/windows-deps.sh i686|x86_64
#
# Each build goes into a cache outside the build tree, one directory per library
# version, architecture and recipe (configure flags and this script), so a second
# build on the machine reuses it and a changed recipe builds anew. An entry is built
# under a temporary name and renamed when complete: a half-written one is never used.
#
# Environment: REEL_DEPS_CACHE (default /var/cache/reel-deps, else ~/.cache/reel-deps
# when that is not writable), REEL_DEPS_SUITE (default trixie), REEL_DEPS_JOBS
# (default: the cores there are, at most 6).
set -euo pipefail

arch=${1:?usage: windows-deps.sh i686|x86_64}
case $arch in
  i686) ffmpeg_arch=(--arch=x86 --cpu=i686) ;;
  x86_64) ffmpeg_arch=(--arch=x86_64) ;;
  *)
    echo "windows-deps.sh: unknown architecture '$arch'" >&2
    exit 2
    ;;
esac
triple=$arch-w64-mingw32
suite=${REEL_DEPS_SUITE:-trixie}
jobs=${REEL_DEPS_JOBS:-$(($(nproc) < 6 ? $(nproc) : 6))}
here=$(cd "$(dirname "$0")" && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

cache=${REEL_DEPS_CACHE:-/var/cache/reel-deps}
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/reel-deps
  mkdir -p "$cache"
fi

log() { echo "windows-deps: $*" >&2; }

# The engine's formats: demuxers, decoders and parsers, nothing else. No network
# protocol: the Windows engine opens files only.
demuxers=avi,mov,matroska,mp3,wav,flac,ogg,mpegts,flv,aac,ac3,h264,hevc,m4v,yuv4mpegpipe
decoders=h264,hevc,mpeg4,mpeg2video,mpeg1video,vp8,vp9,theora,rawvideo,aac,mp3,mp3float,mp2,mp2float,opus,vorbis,flac,ac3
decoders+=,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_f32le,pcm_f64le,pcm_u8,pcm_alaw,pcm_mulaw
parsers=h264,hevc,mpeg4video,mpegvideo,mpegaudio,vp8,vp9,aac,opus,vorbis,flac,ac3
ffmpeg_flags=(
  --target-os=mingw32 "${ffmpeg_arch[@]}" --cross-prefix="$triple-" --enable-cross-compile
  --pkg-config=pkg-config --enable-static --disable-shared --disable-debug
  --disable-programs --disable-doc --disable-network --disable-autodetect --enable-w32threads
  --disable-everything --disable-avdevice --disable-avfilter
  --enable-swscale --enable-swresample --enable-protocol=file
  --enable-demuxer=$demuxers --enable-decoder=$decoders --enable-parser=$parsers
)
sdl_flags=(
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="$arch"
  -DCMAKE_C_COMPILER="$triple-gcc-posix" -DCMAKE_CXX_COMPILER="$triple-g++-posix"
  -DCMAKE_RC_COMPILER="$triple-windres" -DCMAKE_FIND_ROOT_PATH="/usr/$triple"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_BUILD_TYPE=Release
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
)

# The deb-src twin of the machine's own Debian entry (its mirror and keyring), for
# the newer suite only; the binary package sources stay as they are.
source_list=/etc/apt/sources.list.d/reel-windows-sources.sources
ensure_source_index() {
  if [ ! -f "$source_list" ]; then
    local uri keyring
    uri=$(awk '$1 == "URIs:" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    keyring=$(awk '$1 == "Signed-By:" { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    if [ -z "$uri" ]; then
      uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
        /etc/apt/sources.list 2>/dev/null || true)
    fi
    [ -n "$uri" ] || { log "no Debian entry to derive a deb-src entry from"; exit 1; }
    log "adding $source_list (deb-src $uri $suite)"
    # Written whole under another name first: a broken entry would stop every apt run.
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n%s' "$uri" "$suite" \
      "${keyring:+Signed-By: $keyring
}" | $sudo tee /etc/apt/.reel-windows-sources.tmp >/dev/null
    $sudo mv /etc/apt/.reel-windows-sources.tmp "$source_list"
  fi
  if [ -z "$(apt-cache showsrc ffmpeg 2>/dev/null | awk '/^Version:/' | head -1)" ]; then
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -q >&2
  fi
}

# The newest version of a source package that the deb-src index knows.
source_version() { apt-cache showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -V | tail -1; }

# Fetches a source package's upstream tarball into the cache once; prints its path.
fetch_source() {
  local package=$1 version=$2 upstream dir
  upstream=${version#*:}
  upstream=${upstream%-*}
  dir=$cache/sources/${package}_$upstream
  if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir.tmp"
    mkdir -p "$dir.tmp"
    log "fetching $package $version"
    (cd "$dir.tmp" && apt-get source -q --download-only "$package=$version" >&2)
    rm -rf "$dir"
    mv "$dir.tmp" "$dir"
    : >"$dir/.complete"
  fi
  ls "$dir"/*.orig.tar.* | head -1
}

ensure_source_index
ffmpeg_version=$(source_version ffmpeg)
sdl_version=$(source_version libsdl2)
[ -n "$ffmpeg_version" ] && [ -n "$sdl_version" ] || { log "the deb-src index knows no ffmpeg or libsdl2"; exit 1; }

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

ffmpeg_tarball=$(fetch_source ffmpeg "$ffmpeg_version")
sdl_tarball=$(fetch_source libsdl2 "$sdl_version")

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
# The pkg-config files and sdl2-config name the prefix they were installed to.
sed -i "s|$staging|$entry|g" "$staging"/lib/pkgconfig/*.pc "$staging/bin/sdl2-config"
printf 'ffmpeg %s\nsdl2 %s\narch %s\n' "$ffmpeg_version" "$sdl_version" "$arch" >"$staging/VERSIONS"
: >"$staging/.complete"
rm -rf "$entry"
mv "$staging" "$entry"
log "built $entry in $(($(date +%s) - started)) s"
echo "$entry"
