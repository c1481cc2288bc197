#!/usr/bin/env bash
# Installs a built tree into a fresh prefix, then builds and runs a small C
# consumer against that prefix alone: once through find_package(QuelmoCodecs)
# and once through pkg-config (quelmocodecs.pc).
#   usage: install_test.sh <build dir> <scratch dir>
set -euo pipefail
build=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

cmake -S "$here" -B "$scratch/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake" >/dev/null
"$scratch/cmake/consumer"

# The .pc file is found by its directory only: its prefix follows it.
pc_dir=$(dirname "$(find "$prefix" -name quelmocodecs.pc)")
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs quelmocodecs)
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Werror "$here/consumer.c" -o "$scratch/pkg-config-consumer" $flags
LD_LIBRARY_PATH=$(PKG_CONFIG_PATH=$pc_dir pkg-config --variable=libdir quelmocodecs) \
  "$scratch/pkg-config-consumer"
