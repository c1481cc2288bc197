#!/usr/bin/env bash
# Installs what is missing, builds the library and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target quelmo_demo
./build/release/examples/quelmo_demo "$@"
