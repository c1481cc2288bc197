#!/usr/bin/env bash
# Builds the benchmarks, runs every program with repetitions and prints one
# table of ratios (this library's time / its anchor's), written as
# ratios.csv and ratios.png beside the JSON runs.
#
#   ./scripts/bench.sh [--repetitions N] [--filter REGEX] [--out DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=5
filter=""
out=build/bench/results
while [ $# -gt 0 ]; do
  case "$1" in
    --repetitions) repetitions=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "bench.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

./scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON \
  -DQC_BUILD_TESTS=OFF -DQC_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build/bench -j "$jobs"

mkdir -p "$out"
rm -f "$out"/*_bench.json
for program in build/bench/bench/*_bench; do
  name=$(basename "$program")
  echo
  echo "==== $name ===="
  args=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
        --benchmark_out="$out/$name.json" --benchmark_out_format=json)
  if [ -n "$filter" ]; then args+=(--benchmark_filter="$filter"); fi
  "$program" "${args[@]}" || echo "bench.sh: $name failed (exit $?)" >&2
done
# The .NET binding's cost per call over the raw P/Invoke, when the SDK is here.
if command -v dotnet >/dev/null && { [ -z "$filter" ] || [[ ManagedCall =~ $filter ]]; }; then
  echo
  echo "==== managed_bench ===="
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet run --project bindings/dotnet/bench/Quelmo.Codecs.Bench \
    -c Release -p:QuelmoNativeLibrary="$PWD/build/bench/libQuelmoCodecs.so" -- \
    --repetitions "$repetitions" --out "$out/managed_bench.json" ||
    echo "bench.sh: managed_bench failed (exit $?)" >&2
fi
runs=()
for run in "$out"/*_bench.json; do
  if [ -s "$run" ]; then runs+=("$run"); fi
done
if [ ${#runs[@]} -eq 0 ]; then
  echo "bench.sh: no benchmark ran" >&2
  exit 1
fi

echo
echo "==== ratios: this library's time / the anchor's (median of $repetitions) ===="
build/bench/bench/bench_ratios --csv "$out/ratios.csv" --gnuplot "$out/ratios.gp" \
  --png "$out/ratios.png" "${runs[@]}" | tee "$out/ratios.txt"
gnuplot "$out/ratios.gp"
echo
echo "written: $out/ratios.txt, $out/ratios.csv, $out/ratios.png"
