# Cross build of QuelmoCodecs.dll for 64-bit Windows with Debian's mingw-w64
# (the posix-thread variant: the win32 one lacks std::mutex and std::thread).
#
#   scripts/codec-deps.sh win-x64   # once: toolchain, wine, FFmpeg/Speex/x264/Opus
#   cmake -S . -B build/windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# QC_CROSS_DEPS names the prefix that scripts/codec-deps.sh installed into
# (build/deps/win-x64 links to it); pkg-config looks there and nowhere else. Test programs run under wine
# through scripts/wine-run.sh (a private wine prefix and X server in the
# build folder).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QC_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QC_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QC_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${QC_MINGW_HOST}-windres)

get_filename_component(_qc_top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(QC_CROSS_DEPS "${_qc_top}/build/deps/win-x64" CACHE PATH
  "Install prefix of the cross-built dependencies (scripts/codec-deps.sh win-x64)")
# Where the test programs find the codec DLLs under wine.
set(QC_WINE_DLL_DIR "${QC_CROSS_DEPS}/bin" CACHE PATH
  "Folder of the DLLs the tests load (the package's win-x64 folder in CI)")

set(CMAKE_FIND_ROOT_PATH /usr/${QC_MINGW_HOST} ${QC_CROSS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Only the cross-built .pc files: the build machine's would hand out glibc
# include paths.
set(ENV{PKG_CONFIG_LIBDIR} "${QC_CROSS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_CROSSCOMPILING_EMULATOR
  "${_qc_top}/scripts/wine-run.sh;--state;${CMAKE_BINARY_DIR}/wine;--path;${QC_WINE_DLL_DIR}")
