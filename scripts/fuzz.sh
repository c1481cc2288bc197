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

# The window decoder's targets draw into windows of one private X server,
# started here and stopped by its process id.
xvfb_pid=""
stop_x_server() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop_x_server EXIT
start_x_server() {
  local number_file=$logs/xvfb.display
  : >"$number_file"
  Xvfb -displayfd 5 -screen 0 640x480x24 -nolisten tcp -noreset 5>"$number_file" \
    >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
  done
  [ -s "$number_file" ] || { echo "fuzz.sh: Xvfb did not start" >&2; exit 1; }
  export QC_FUZZ_X_DISPLAY=":$(head -1 "$number_file")"
}

run_target() {
  local name=$1
  local kept=tests/fuzz-seeds/$name
  mkdir -p "$corpus/$name"
  local dirs=("$corpus/$name" "$seeds/$name")
  [ -d "$kept" ] && dirs+=("$kept")
  # stderr is closed for the code under test (Speex writes a warning per
  # damaged frame); libFuzzer and the sanitizers keep a copy of it.
  local options=(-close_fd_mask=2)
  case $name in
    # Each batch runs in a child of its own, so that one abort is one finding
    # and the run goes on; stdout is closed too (the device's console lines).
    window_*) options=(-close_fd_mask=3 -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1) ;;
  esac
  local before
  before=$(find "$artifacts" -name "$name-*" | wc -l)
  "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
    "${options[@]}" -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
    "${dirs[@]}" >"$logs/$name.log" 2>&1 || return 1
  # Forked batches (and the merge of the seeds before them) keep their
  # findings as artifacts without failing the run.
  local findings=$(($(find "$artifacts" -name "$name-*" | wc -l) - before))
  echo "findings: $findings" >>"$logs/$name.log"
  [ "$findings" -eq 0 ]
}

targets=()
for f in "$build"/fuzz/*_fuzzer; do
  targets+=("$(basename "$f" _fuzzer)")
done

for name in "${targets[@]}"; do
  case $name in window_*) start_x_server; break ;; esac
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
  # Forked runs report runs, batches and findings on their progress lines.
  fork_line=$(grep -E '^#[0-9]+: .*job: [0-9]+' "$logs/$name.log" | tail -1 || true)
  if [ -n "$fork_line" ]; then
    runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$fork_line")
    rate=$(sed -n 's/.*exec\/s:\? *\([0-9]*\).*/\1/p' <<<"$fork_line")
  fi
  printf '%-22s %-6s %8s runs in %ss (%s/s), corpus %s inputs\n' "$name" "$status" \
    "${runs:-?}" "$seconds" "${rate:-?}" "$(ls "$corpus/$name" | wc -l)"
  if [ -n "$fork_line" ]; then
    printf '%-22s %s batches, %s findings\n' "" \
      "$(sed -n 's/.*job: *\([0-9]*\).*/\1/p' <<<"$fork_line")" \
      "$(sed -n 's/^findings: //p' "$logs/$name.log")"
  fi
  if [ "$status" != ok ]; then
    grep -v '^#' "$logs/$name.log" | tail -60
  fi
done
exit "$failed"
