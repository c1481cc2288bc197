# Cross build of libQuelmoCodecs.so for 64-bit ARM Linux with Debian's
# aarch64-linux-gnu toolchain (g++-aarch64-linux-gnu); test programs run under
# qemu-user with the cross C library as their root.
#
#   scripts/codec-deps.sh linux-arm64     # once: the codec stack, static
#   cmake -S . -B build/linux-arm64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DQC_DEPS_PREFIX=<the prefix the script printed>
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QC_CROSS_HOST aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QC_CROSS_HOST}-gcc)
set(CMAKE_CXX_COMPILER ${QC_CROSS_HOST}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QC_CROSS_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No .pc files of the build machine: its libraries are x86-64 ones.
set(ENV{PKG_CONFIG_LIBDIR} "")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/usr/${QC_CROSS_HOST})
