#!/usr/bin/env bash
# Builds, from Debian's own sources, the codec stack QuelmoCodecs links for
# one target: FFmpeg (only the components the library uses, NVENC/NVDEC
# included), x264, x265, Opus, Speex and speexdsp.
#
#   win-x64      mingw-w64 cross build; DLLs beside QuelmoCodecs.dll
#   linux-x64    static, position-independent archives that go into
#   linux-arm64  libQuelmoCodecs.so (arm64: Debian's aarch64-linux-gnu
#                cross toolchain), so that it needs nothing but glibc
#
# Each stack lands in a cache outside the clone, in a folder named by the
# target, FFmpeg's source version and a hash of every library's source
# version, flags and compiler, so a later run on the same machine (another
# clone included) rebuilds nothing:
#
#   $QC_DEPS_CACHE (default /var/cache/quelmo-deps)
#     src/                              Debian source packages, unpacked, shared
#     <target>-<ffmpeg version>-<hash>/
#       build/ logs/ stamps/            one build folder, log and stamp per library
#       prefix/                         the install: lib/, include/, lib/pkgconfig/
#                                       (and bin/*.dll for win-x64)
#
# build/deps/<target> in the clone links to that prefix; the CMake toolchain
# files and scripts/test.sh find the stack there. A library whose stamp
# holds its recipe is not rebuilt, so an interrupted run resumes.
#
# usage: scripts/codec-deps.sh TARGET         (JOBS=N overrides nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

target=${1:?usage: scripts/codec-deps.sh win-x64|linux-x64|linux-arm64}
root=$(realpath -m "${QC_DEPS_CACHE:-/var/cache/quelmo-deps}")
jobs=${JOBS:-$(nproc)}

log() { echo "codec-deps($target): $*"; }

# ---- Debian packages: toolchains, and what unpacks sources ---------------------
packages=(nasm pkg-config make cmake ninja-build dpkg-dev xz-utils libffmpeg-nvenc-dev)
case $target in
  win-x64)
    host=x86_64-w64-mingw32
    cc=$host-gcc-posix cxx=$host-g++-posix
    packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
      mingw-w64-x86-64-dev wine wine64 xvfb libgtest-dev)
    ;;
  linux-x64)
    host=x86_64-linux-gnu
    cc=gcc cxx=g++
    packages+=(build-essential libva-dev)
    ;;
  linux-arm64)
    host=aarch64-linux-gnu
    cc=$host-gcc cxx=$host-g++
    packages+=(gcc-aarch64-linux-gnu g++-aarch64-linux-gnu qemu-user libva-dev libgtest-dev)
    ;;
  *)
    echo "codec-deps: unknown target $target (win-x64, linux-x64 or linux-arm64)" >&2
    exit 2
    ;;
esac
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
mkdir -p "$root/src" 2>/dev/null || $SUDO install -d -o "$(id -u)" "$root" "$root/src"

# ---- Debian's source packages ------------------------------------------------
# apt-get source needs a deb-src entry; add bookworm's beside the deb entries
# when none is configured.
have_deb_src() {
  grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! have_deb_src; then
  log "adding a deb-src entry for bookworm"
  $SUDO tee /etc/apt/sources.list.d/quelmo-deb-src.sources >/dev/null <<'SOURCES'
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
SOURCES
  apt_updated=0
fi

# Prints the unpacked source folder of a package, fetching it when absent.
source_dir() {
  local pkg=$1 dir
  dir=$(find "$root/src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | sort | tail -n 1)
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
  (cd "$root/src" && apt-get source -qq "$pkg" >"$root/src/source-$pkg.log" 2>&1) || {
    cat "$root/src/source-$pkg.log" >&2
    return 1
  }
  dir=$(find "$root/src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | sort | tail -n 1)
  touch "$dir/.unpacked"
  echo "$dir"
}

libraries=(speex speexdsp opus x264 x265 ffmpeg)
declare -A src
for lib in "${libraries[@]}"; do
  src[$lib]=$(source_dir "$lib")
done

# ---- Recipes: configure flags per library and target ---------------------------
if [ "$target" = win-x64 ]; then
  shared=1
  lib_kind=(--enable-shared --disable-static)
  common_cflags="-O2"
  common_ldflags="-static-libgcc"
else
  shared=0
  lib_kind=(--enable-static --disable-shared --with-pic)
  # Hidden: the archives' symbols bind inside libQuelmoCodecs.so and never
  # reach its dynamic symbol table.
  common_cflags="-O2 -fPIC -fvisibility=hidden"
  common_ldflags=""
fi
autotools_flags=(--host=$host --prefix=@PREFIX@ "${lib_kind[@]}" CC=$cc CXX=$cxx
  LDFLAGS="$common_ldflags"
  # Defined, so that Opus's configure adds no fortify checks (mingw would
  # then need libssp; on Linux they would raise the glibc floor).
  CFLAGS="$common_cflags -D_FORTIFY_SOURCE=0")

speex_flags=("${autotools_flags[@]}" --disable-binaries --disable-oggtest)
speexdsp_flags=("${autotools_flags[@]}" --disable-examples)
# Speex's warnings and notes go to the library's logger (the client's log
# handler): the archives call it, each DLL exports a hook the library sets
# (one pointer per DLL, a common symbol).
speex_hook=scripts/deps/speex/os_support_custom.h
speex_hook_cflags="CFLAGS=$common_cflags -D_FORTIFY_SOURCE=0 -DOS_SUPPORT_CUSTOM -I$top/${speex_hook%/*}"
if [ $shared = 1 ]; then speex_hook_cflags+=" -fcommon"; fi
speex_flags+=("$speex_hook_cflags")
speexdsp_flags+=("$speex_hook_cflags")
# FFmpeg's own Opus encoder is experimental: libopus encodes.
opus_flags=("${autotools_flags[@]}" --disable-doc --disable-extra-programs)

# x264, 8-bit only: the library never encodes deeper samples.
x264_flags=(--host=$host --prefix=@PREFIX@ --disable-cli --bit-depth=8 --disable-opencl
  --disable-avs --disable-swscale --disable-lavf --disable-ffms --disable-gpac --disable-lsmash
  --enable-strip)
if [ "$target" = win-x64 ]; then
  x264_flags+=(--cross-prefix=$host- --enable-shared --extra-ldflags=-static-libgcc)
else
  x264_flags+=(--enable-static --enable-pic "--extra-cflags=-fvisibility=hidden")
  [ "$target" = linux-arm64 ] && x264_flags+=(--cross-prefix=$host-)
fi

# x265, 8-bit only as for x264.
x265_flags=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=@PREFIX@ -DENABLE_CLI=OFF)
case $target in
  win-x64)
    # The C++ runtime goes into the DLL.
    x265_flags+=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" -DENABLE_SHARED=ON
      -DCMAKE_SHARED_LINKER_FLAGS="-static")
    ;;
  *)
    x265_flags+=(-DENABLE_SHARED=OFF -DENABLE_PIC=ON -DENABLE_LIBNUMA=OFF
      "-DCMAKE_C_FLAGS=-fvisibility=hidden" "-DCMAKE_CXX_FLAGS=-fvisibility=hidden")
    [ "$target" = linux-arm64 ] &&
      x265_flags+=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/aarch64-linux-gnu.cmake")
    ;;
esac

# FFmpeg: everything off, then only the components the library reaches. No
# programs, no docs, no auto-detected system libraries. NVENC and the CUVID
# decoders load the NVIDIA driver at run time (Debian's nv-codec-headers).
ffmpeg_flags=(--prefix=@PREFIX@ --cc=$cc --cxx=$cxx --pkg-config=pkg-config --enable-gpl
  --disable-programs --disable-doc --disable-debug --enable-stripping
  --disable-autodetect --enable-ffnvcodec --enable-cuda --enable-cuvid --enable-nvenc
  --enable-nvdec
  --disable-avformat --disable-avdevice --disable-avfilter --disable-postproc --disable-network
  --disable-everything
  --enable-libx264 --enable-libx265 --enable-libopus
  --enable-decoder=h264,hevc,mjpeg,aac,opus,h264_cuvid,hevc_cuvid
  --enable-parser=h264,hevc,mjpeg,aac,opus
  --enable-encoder=aac,mjpeg,libx264,libx265,libopus,h264_nvenc,hevc_nvenc)
case $target in
  win-x64)
    ffmpeg_flags+=(--enable-cross-compile --cross-prefix=$host- --arch=x86_64 --target-os=mingw32
      --enable-shared --disable-static --enable-w32threads --enable-dxva2
      --enable-hwaccel=h264_dxva2,hevc_dxva2 --extra-ldflags=-static-libgcc
      # clock_gettime and nanosleep come from winpthread: link it in, so that
      # the DLLs need nothing beyond the system's.
      --extra-libs="-Wl,-Bstatic -lwinpthread -Wl,-Bdynamic")
    ;;
  *)
    # VAAPI through scripts/deps/va_loader.c, which loads libva when the
    # encoder first asks for a device; DRM displays only (no Xlib).
    ffmpeg_flags+=(--enable-static --disable-shared --enable-pic --pkg-config-flags=--static
      --enable-pthreads --enable-vaapi --enable-encoder=h264_vaapi
      "--extra-cflags=-fvisibility=hidden -D_FORTIFY_SOURCE=0")
    [ "$target" = linux-arm64 ] &&
      ffmpeg_flags+=(--enable-cross-compile --cross-prefix=$host- --arch=aarch64 --target-os=linux)
    ;;
esac

# The stack's key: every library's source, flags and the compilers.
compilers="$($cc --version | head -n1) / $($cxx --version | head -n1)"
headers="nv-codec-headers $(dpkg-query -W -f='${Version}' libffmpeg-nvenc-dev)"
[ $shared = 0 ] && headers+=" libva $(dpkg-query -W -f='${Version}' libva-dev) $(sha1sum scripts/deps/va_loader.c | cut -c1-12)"
# The flags name files of this tree by path: the key takes the tree's place
# as a word and the toolchain files by their content, so that every clone of
# the same sources finds the same stack.
recipe_of() {
  local lib=$1 flags_var="${1}_flags[*]"
  local flags=${!flags_var}
  echo "$(basename "${src[$lib]}") ${flags//$top/@TOP@} | $compilers"
}
key=$({
  echo "$target | $headers"
  sha1sum cmake/mingw-w64-x86_64.cmake cmake/aarch64-linux-gnu.cmake | cut -c1-40
  sha1sum "$speex_hook" | cut -c1-40
  for lib in "${libraries[@]}"; do recipe_of "$lib"; done
} | sha1sum | cut -c1-12)
ffmpeg_version=$(basename "${src[ffmpeg]}")
cache=$root/$target-${ffmpeg_version#ffmpeg-}-$key
prefix=$cache/prefix
mkdir -p "$cache"/{build,stamps,logs} "$prefix"/{lib/pkgconfig,include}

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
export PKG_CONFIG_SYSROOT_DIR=

# Runs a build step with its output in a log, shown only when it fails.
run_logged() {
  local name=$1
  shift
  if ! "$@" >>"$cache/logs/$name.log" 2>&1; then
    echo "codec-deps($target): $name failed; last lines of $cache/logs/$name.log:" >&2
    tail -n 40 "$cache/logs/$name.log" >&2
    return 1
  fi
}

# Expands @PREFIX@ in the named flags array into the array `flags`.
expand_flags() {
  local var="${1}_flags[@]"
  flags=()
  for f in "${!var}"; do flags+=("${f//@PREFIX@/$prefix}"); done
}

# The version of a .pc file of the build machine's (headers only).
system_pc_version() {
  PKG_CONFIG_LIBDIR=/usr/share/pkgconfig:/usr/lib/x86_64-linux-gnu/pkgconfig pkg-config --modversion "$1"
}

# ---- Headers that need no build: nv-codec-headers; libva's and its loader ------
install_headers() {
  cp -r /usr/include/ffnvcodec "$prefix/include/"
  cat >"$prefix/lib/pkgconfig/ffnvcodec.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include
Name: ffnvcodec
Description: FFmpeg version of Nvidia Codec SDK headers
Version: $(system_pc_version ffnvcodec)
Cflags: -I\${includedir}
PC
  [ $shared = 1 ] && return
  # libva's headers (architecture-independent) and, in place of libva, a
  # static loader that opens libva.so.2 and libva-drm.so.2 on first use.
  cp -r /usr/include/va "$prefix/include/"
  run_logged va-loader $cc -O2 -fPIC -fvisibility=hidden -Wall -Wextra -Werror \
    -I"$prefix/include" -c "$top/scripts/deps/va_loader.c" -o "$cache/build/va_loader.o"
  rm -f "$prefix/lib/libqc_va_loader.a"
  run_logged va-loader ${host}-ar rcs "$prefix/lib/libqc_va_loader.a" "$cache/build/va_loader.o"
  local version
  version=$(system_pc_version libva)
  cat >"$prefix/lib/pkgconfig/libva.pc" <<PC
prefix=$prefix
Name: libva
Description: libva, loaded at run time
Version: $version
Libs: -L\${prefix}/lib -lqc_va_loader
Libs.private: -ldl
Cflags: -I\${prefix}/include
PC
  cat >"$prefix/lib/pkgconfig/libva-drm.pc" <<PC
Name: libva-drm
Description: libva's DRM display, loaded at run time
Version: $version
Requires: libva
Libs:
Cflags:
PC
}

# ---- Speex and speexdsp --------------------------------------------------------
build_speex() {
  run_logged speex "$1/configure" "${flags[@]}"
  run_logged speex make -j "$jobs" -C libspeex
  run_logged speex make -C libspeex install
  run_logged speex make -C include install
  run_logged speex make install-pkgconfigDATA
}
build_speexdsp() {
  run_logged speexdsp "$1/configure" "${flags[@]}"
  run_logged speexdsp make -j "$jobs" -C libspeexdsp
  run_logged speexdsp make -C libspeexdsp install
  run_logged speexdsp make -C include install
  run_logged speexdsp make install-pkgconfigDATA
}
build_opus() {
  run_logged opus "$1/configure" "${flags[@]}"
  run_logged opus make -j "$jobs"
  run_logged opus make install
}
build_x264() {
  run_logged x264 env CC=$cc "$1/configure" "${flags[@]}"
  run_logged x264 make -j "$jobs"
  if [ $shared = 1 ]; then
    run_logged x264 make install-lib-shared
  else
    run_logged x264 make install-lib-static
  fi
}
build_x265() {
  run_logged x265 cmake "$1/source" "${flags[@]}"
  run_logged x265 ninja -j "$jobs"
  run_logged x265 ninja install
  if [ $shared = 1 ]; then
    # Only the DLL's import library: FFmpeg must not link x265 statically.
    rm -f "$prefix/lib/libx265.a"
  fi
}
build_ffmpeg() {
  run_logged ffmpeg "$1/configure" "${flags[@]}"
  run_logged ffmpeg make -j "$jobs"
  run_logged ffmpeg make install
}

# build_library NAME: runs build_NAME in a fresh build folder unless the
# stamp holds the same recipe.
build_library() {
  local name=$1 recipe
  recipe=$(recipe_of "$name")
  local stamp=$cache/stamps/$name
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
    return
  fi
  log "building $name ($(basename "${src[$name]}"))"
  local start=$SECONDS
  rm -rf "$cache/build/$name" "$stamp"
  mkdir -p "$cache/build/$name"
  : >"$cache/logs/$name.log"
  expand_flags "$name"
  (cd "$cache/build/$name" && "build_$name" "${src[$name]}")
  echo "$recipe" >"$stamp"
  log "$name done in $((SECONDS - start)) s"
}

total_start=$SECONDS
if [ ! -f "$cache/stamps/headers" ] || [ "$(cat "$cache/stamps/headers")" != "$headers" ]; then
  install_headers
  echo "$headers" >"$cache/stamps/headers"
fi
for lib in "${libraries[@]}"; do
  build_library "$lib"
done
mkdir -p build/deps
ln -sfn "$prefix" "build/deps/$target"
log "ready in $prefix, linked from build/deps/$target ($((SECONDS - total_start)) s)"
