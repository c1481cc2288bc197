#!/usr/bin/env bash
# scripts/include-check.sh on a small tree of its own: a clean tree passes,
# and each kind of wrong include (up a layer, between peers, into a folder
# the layers do not name) fails naming the file, the line and both folders;
# the map names the folders each includes and the cycle an upward include
# closes.
#   usage: tests/include_check/include_check_test.sh [work folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
check=$top/scripts/include-check.sh
work=${1:-$(mktemp -d)}
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A tree of four folders: base below mid and its subfolder, those two peers,
# top above all; the public header and a system one are not src/ headers.
make_tree() {
  local tree=$1
  rm -rf "$tree"
  mkdir -p "$tree/docs" "$tree/src/base" "$tree/src/mid/sub" "$tree/src/peer" "$tree/src/top"
  cat >"$tree/docs/architecture.md" <<'EOF'
# Architecture

## Layers

1. `src/base/`
2. `src/mid/`, `src/peer/`
3. `src/mid/sub/`
4. `src/top/`

## Next section

1. `src/top/` (not a layer: outside the Layers section)
EOF
  printf '#pragma once\n#include <cstdint>\n#include "quelmo_codecs.h"\n' >"$tree/src/base/base.h"
  printf '#include "base/base.h"\n#include "base.h"\n' >"$tree/src/base/base.cpp"
  printf '#pragma once\n#include "base/base.h"\n' >"$tree/src/mid/mid.h"
  printf '#pragma once\n#include "base/base.h"\n' >"$tree/src/peer/peer.h"
  printf '#pragma once\n#include "mid/mid.h"\n#include "../../peer/peer.h"\n' >"$tree/src/mid/sub/sub.h"
  printf '#include "mid/sub/sub.h"\n#include "peer/peer.h"\n  #  include "base/base.h"\n' \
    >"$tree/src/top/top.cpp"
}

# Runs the check on a tree; expects its status and lines of its output.
expect() {
  local what=$1 status=$2 tree=$3
  shift 3
  local out got=0
  out=$("$check" "$tree" 2>&1) || got=$?
  if [ "$got" -ne "$status" ]; then
    fail "$what: exit $got, expected $status; output:"$'\n'"$out"
  fi
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$out" || fail "$what: no line \"$line\" in:"$'\n'"$out"
  done
}

tree=$work/tree
make_tree "$tree"
expect "a tree whose includes all run down" 0 "$tree"

# Each planted include on its own copy, on a line of its own.
cases=(
  "upward, to the top|base/base.cpp|top/top.h|src/base/base.cpp:3: base includes top (upward)"
  "upward, into a subfolder|mid/mid.h|mid/sub/sub.h|src/mid/mid.h:3: mid includes mid/sub (upward)"
  "sideways, between peers|peer/peer.h|mid/mid.h|src/peer/peer.h:3: peer includes mid (sideways, between peers)"
  "relative to the file, upward|mid/sub/sub.h|../../top/top.h|src/mid/sub/sub.h:4: mid/sub includes top (upward)"
)
for row in "${cases[@]}"; do
  IFS='|' read -r what file include line <<<"$row"
  make_tree "$tree"
  printf '#pragma once\n' >"$tree/src/top/top.h"
  printf '#include "%s"\n' "$include" >>"$tree/src/$file"
  expect "$what" 1 "$tree" "$line"
done

# A folder the layers do not name fails both ways, in and out.
make_tree "$tree"
mkdir -p "$tree/src/extra"
printf '#pragma once\n#include "base/base.h"\n' >"$tree/src/extra/extra.h"
printf '#include "extra/extra.h"\n' >>"$tree/src/top/top.cpp"
expect "a folder in no layer" 1 "$tree" \
  "src/extra/extra.h:2: extra includes base (src/extra/ is in no layer of docs/architecture.md)" \
  "src/top/top.cpp:4: top includes extra (src/extra/ is in no layer of docs/architecture.md)"

# Without a numbered list there is nothing to check against.
make_tree "$tree"
sed -i '/^[0-9]\. `src\/\(base\|mid\|peer\|top\)/d' "$tree/docs/architecture.md"
sed -i '/^## Next section/,$d' "$tree/docs/architecture.md"
expect "no layers listed" 2 "$tree"

# The map: each folder's includes, and the cycle of an upward include.
make_tree "$tree"
out=$("$check" --map "$tree" 2>&1) || fail "map of a clean tree: exit $?"$'\n'"$out"
for line in "base -> " "mid -> base" "mid/sub -> mid peer" "top -> base mid/sub peer" \
  "include map: no cycle"; do
  grep -qxF -- "${line% }" <<<"$out" || grep -qxF -- "$line" <<<"$out" ||
    fail "map: no line \"$line\" in:"$'\n'"$out"
done
printf '#include "mid/sub/sub.h"\n' >>"$tree/src/base/base.cpp"
status=0
out=$("$check" --map "$tree" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "map with a cycle: exit $status"
grep -qE '^cycle: (base -> mid/sub -> mid -> base|mid/sub -> mid -> base -> mid/sub|mid -> base -> mid/sub -> mid)$' \
  <<<"$out" || fail "map: no cycle through base, mid/sub and mid in:"$'\n'"$out"

rm -rf "$work"
if [ "$failures" -gt 0 ]; then
  echo "include check test: $failures failure(s)" >&2
  exit 1
fi
echo "include check test: passed"
