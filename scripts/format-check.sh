#!/usr/bin/env bash
# Fails when a C or C++ file of ours differs from what clang-format makes of
# it (.clang-format at the top); the .NET binding has its own style.
#   scripts/format-check.sh --fix rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' ':!:bindings/')
if [ ${#files[@]} -eq 0 ]; then
  echo "format check: no files listed (is this a git checkout?)" >&2
  exit 1
fi
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "format check: run scripts/format-check.sh --fix" >&2
  exit 1
fi
echo "format check: ${#files[@]} files formatted"
