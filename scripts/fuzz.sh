#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time, seeded from
# the seed generator's real streams and the inputs kept under
# tests/fuzz-seeds/. Fails when any target finds a crash, a leak, a hang or a
# broken promise; the input is left in <build>/fuzz-artifacts/.
#   scripts/fuzz.sh <fuzz build folder> [seconds per target] [targets at once]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: scripts/fuzz.sh <fuzz build folder> [seconds] [parallel]}
seconds=${2:-40}
parallel=${3:-$(nproc)}

seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
logs=$build/fuzz-logs
rm -rf "$seeds" "$logs"
mkdir -p "$corpus" "$artifacts" "$logs"
# The seeds come from the library's encoders; x265's own leaks are
# suppressed there, and the list of them is not worth printing.
LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0 "$build/fuzz/qc_fuzz_seeds" "$seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {
  local name=$1
  local kept=tests/fuzz-seeds/$name
  mkdir -p "$corpus/$name"
  local dirs=("$corpus/$name" "$seeds/$name")
  [ -d "$kept" ] && dirs+=("$kept")
  # stderr is closed for the code under test (Speex writes a warning per
  # damaged frame); libFuzzer and the sanitizers keep a copy of it.
  "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
    "${dirs[@]}" >"$logs/$name.log" 2>&1
}

targets=()
for f in "$build"/fuzz/*_fuzzer; do
  targets+=("$(basename "$f" _fuzzer)")
done

declare -A pids
failed=0
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_target "$name" &
  pids[$name]=$!
done
for name in "${targets[@]}"; do
  if wait "${pids[$name]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$name.log")
  printf '%-22s %-6s %8s runs in %ss (%s/s), corpus %s inputs\n' "$name" "$status" \
    "${runs:-?}" "$seconds" "${rate:-?}" "$(ls "$corpus/$name" | wc -l)"
  if [ "$status" != ok ]; then
    grep -v '^#' "$logs/$name.log" | tail -60
  fi
done
exit "$failed"
