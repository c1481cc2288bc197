#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the top) over the library's sources, in
# parallel, from the compile database of the tidy preset (configured only,
# with clang, so that the flags are clang's). Fails on any finding.
#   usage: scripts/clang-tidy.sh [jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
cmake --preset tidy >/dev/null
run-clang-tidy-14 -p build/tidy -j "$jobs" -quiet "$PWD/src/" >build/tidy/clang-tidy.log 2>&1 || {
  grep -E "(warning|error):" build/tidy/clang-tidy.log | sort -u >&2
  echo "clang-tidy: findings above (full log: build/tidy/clang-tidy.log)" >&2
  exit 1
}
echo "clang-tidy: no findings"
