#!/usr/bin/env bash
# Installs what is missing, builds the library and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# A folder of its own, against the system's codec libraries: the test
# script's release folder links a codec stack this script does not build.
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_DEPS_PREFIX= >/dev/null
cmake --build build/demo -j "$(nproc)" --target quelmo_demo
./build/demo/examples/quelmo_demo "$@"
