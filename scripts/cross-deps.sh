#!/usr/bin/env bash
# Installs the mingw-w64 cross toolchain and wine, and cross-builds for 64-bit
# Windows, from Debian's own sources, the libraries QuelmoCodecs.dll needs:
# FFmpeg (only the components the library uses), x264, x265, Opus, Speex and
# speexdsp. Everything lands in one cache folder (default build/cross-deps):
#
#   src/      Debian source packages, unpacked with their patches
#   build/    out-of-tree build folders, one per library
#   prefix/   the install: bin/*.dll, lib/*.dll.a, lib/pkgconfig/*.pc, include/
#   stamps/   one file per finished library, holding its recipe
#
# A library is rebuilt only when its stamp is missing or its recipe (source
# version and configure flags) changed, so a second run is a quick no-op.
#
# usage: scripts/cross-deps.sh [CACHE_DIR]      (JOBS=N overrides nproc)
set -euo pipefail
cd "$(dirname "$0")/.."

cache=$(realpath -m "${1:-build/cross-deps}")
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32
prefix=$cache/prefix
mkdir -p "$cache"/{src,build,stamps,logs} "$prefix"

log() { echo "cross-deps: $*"; }

# ---- Debian packages: the cross toolchain, wine, and what unpacks sources --
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev nasm pkg-config make cmake ninja-build dpkg-dev xz-utils
  wine wine64 xvfb libgtest-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_updated=0
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  $SUDO apt-get update -qq
  apt_updated=1
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---- Debian's source packages ------------------------------------------------
# apt-get source needs a deb-src entry; add bookworm's beside the deb entries
# when none is configured.
have_deb_src() {
  grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! have_deb_src; then
  log "adding a deb-src entry for bookworm"
  $SUDO tee /etc/apt/sources.list.d/quelmo-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt_updated=0
fi

# Prints the unpacked source folder of a package, fetching it when absent.
source_dir() {
  local pkg=$1 dir
  dir=$(find "$cache/src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | sort | tail -n 1)
  if [ -n "$dir" ] && [ -f "$dir/.unpacked" ]; then
    echo "$dir"
    return
  fi
  if [ $apt_updated -eq 0 ]; then
    $SUDO apt-get update -qq
    apt_updated=1
  fi
  log "fetching the source of $pkg" >&2
  # apt-get as root warns that it downloads unsandboxed; that is expected.
  (cd "$cache/src" && apt-get source -qq "$pkg" >"$cache/logs/source-$pkg.log" 2>&1) || {
    cat "$cache/logs/source-$pkg.log" >&2
    return 1
  }
  dir=$(find "$cache/src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | sort | tail -n 1)
  touch "$dir/.unpacked"
  echo "$dir"
}

# Runs a build step with its output in a log, shown only when it fails.
run_logged() {
  local name=$1
  shift
  if ! "$@" >>"$cache/logs/$name.log" 2>&1; then
    echo "cross-deps: $name failed; last lines of $cache/logs/$name.log:" >&2
    tail -n 40 "$cache/logs/$name.log" >&2
    return 1
  fi
}

# build_library NAME SOURCE_DIR RECIPE BUILD_FUNCTION: runs the function in a
# fresh build folder unless the stamp holds the same recipe.
build_library() {
  local name=$1 src=$2 recipe=$3 fn=$4
  local stamp=$cache/stamps/$name
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
    return
  fi
  log "building $name ($(basename "$src"))"
  local start=$SECONDS
  rm -rf "$cache/build/$name" "$stamp"
  mkdir -p "$cache/build/$name"
  : >"$cache/logs/$name.log"
  (cd "$cache/build/$name" && "$fn" "$src")
  echo "$recipe" >"$stamp"
  log "$name done in $((SECONDS - start)) s"
}

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
cross_cc=$host-gcc-posix
cross_cxx=$host-g++-posix
autotools_flags=(--host=$host --prefix="$prefix" --enable-shared --disable-static
  CC=$cross_cc CXX=$cross_cxx LDFLAGS="-static-libgcc"
  # Defined, so that Opus's configure adds no fortify checks (mingw would
  # then need libssp).
  CFLAGS="-O2 -D_FORTIFY_SOURCE=0")

# ---- Speex and speexdsp --------------------------------------------------------
speex_flags=(--disable-binaries --disable-oggtest)
build_speex() {
  run_logged speex "$1/configure" "${autotools_flags[@]}" "${speex_flags[@]}"
  run_logged speex make -j "$jobs" -C libspeex
  run_logged speex make -C libspeex install
  run_logged speex make -C include install
  run_logged speex make install-pkgconfigDATA
}
speexdsp_flags=(--disable-examples)
build_speexdsp() {
  run_logged speexdsp "$1/configure" "${autotools_flags[@]}" "${speexdsp_flags[@]}"
  run_logged speexdsp make -j "$jobs" -C libspeexdsp
  run_logged speexdsp make -C libspeexdsp install
  run_logged speexdsp make -C include install
  run_logged speexdsp make install-pkgconfigDATA
}

# ---- Opus (FFmpeg's own Opus encoder is experimental: libopus encodes) --------
opus_flags=(--disable-doc --disable-extra-programs)
build_opus() {
  run_logged opus "$1/configure" "${autotools_flags[@]}" "${opus_flags[@]}"
  run_logged opus make -j "$jobs"
  run_logged opus make install
}

# ---- x264 (the software H.264 encoder) ----------------------------------------
# 8-bit only: the library never encodes deeper samples.
x264_flags=(--host=$host --cross-prefix=$host- --prefix="$prefix" --enable-shared
  --disable-cli --bit-depth=8 --disable-opencl --disable-avs --disable-swscale
  --disable-lavf --disable-ffms --disable-gpac --disable-lsmash --enable-strip)
build_x264() {
  run_logged x264 env CC=$cross_cc "$1/configure" "${x264_flags[@]}" \
    --extra-ldflags=-static-libgcc
  run_logged x264 make -j "$jobs"
  run_logged x264 make install-lib-shared
}

# ---- x265 (the software HEVC encoder) ------------------------------------------
# 8-bit only, as for x264; the C++ runtime goes into the DLL.
x265_flags=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_CLI=OFF
  -DENABLE_SHARED=ON -DCMAKE_SHARED_LINKER_FLAGS="-static")
build_x265() {
  run_logged x265 cmake "$1/source" "${x265_flags[@]}"
  run_logged x265 ninja -j "$jobs"
  run_logged x265 ninja install
  # Only the DLL's import library: FFmpeg must not link x265 statically.
  rm -f "$prefix/lib/libx265.a"
}

# ---- FFmpeg ------------------------------------------------------------------
# Everything off, then only the components the library reaches. No programs,
# no docs, no auto-detected system libraries but Win32 threads and DXVA2.
ffmpeg_flags=(--prefix="$prefix" --enable-cross-compile --cross-prefix=$host- --arch=x86_64
  --target-os=mingw32 --cc=$cross_cc --cxx=$cross_cxx --pkg-config=pkg-config
  --enable-shared --disable-static --enable-gpl
  --disable-programs --disable-doc --disable-debug --enable-stripping
  --disable-autodetect --enable-w32threads --enable-dxva2
  --disable-avformat --disable-avdevice --disable-avfilter --disable-postproc --disable-network
  --disable-everything
  --enable-libx264 --enable-libx265 --enable-libopus
  --enable-decoder=h264,hevc,mjpeg,aac,opus
  --enable-parser=h264,hevc,mjpeg,aac,opus
  --enable-encoder=aac,mjpeg,libx264,libx265,libopus
  --enable-hwaccel=h264_dxva2,hevc_dxva2
  --extra-ldflags=-static-libgcc
  # clock_gettime and nanosleep come from winpthread: link it in, so that the
  # DLLs need nothing beyond the system's.
  --extra-libs="-Wl,-Bstatic -lwinpthread -Wl,-Bdynamic")
build_ffmpeg() {
  run_logged ffmpeg "$1/configure" "${ffmpeg_flags[@]}"
  run_logged ffmpeg make -j "$jobs"
  run_logged ffmpeg make install
}

total_start=$SECONDS
for lib in speex speexdsp opus x264 x265 ffmpeg; do
  src=$(source_dir "$lib")
  flags_var="${lib}_flags[*]"
  build_library "$lib" "$src" "$(basename "$src") ${!flags_var}" "build_$lib"
done
log "ready in $prefix ($((SECONDS - total_start)) s)"
