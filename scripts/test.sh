#!/usr/bin/env bash
# Builds and runs every test: the release build, valgrind's memcheck over the
# lifetime and fuzz-regression programs, the .NET binding, the suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, a ThreadSanitizer build of
# the tests labelled tsan and the window refresh test, the libFuzzer targets
# for a bounded time each, then QuelmoCodecs.dll and the suite cross-built for
# 64-bit Windows and run under wine. Fails when any fails.
#   JOBS: parallel jobs (default: every core); QC_FUZZ_SECONDS: time per fuzz
#   target (default 30); QC_WINDOWS_STAGE=0 leaves the Windows stage out.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=${JOBS:-$(nproc)}
fuzz_seconds=${QC_FUZZ_SECONDS:-30}

stage_name=""
stage_start=$SECONDS
finish_stage() {
  [ -n "$stage_name" ] && echo "---- $stage_name: $((SECONDS - stage_start)) s"
  return 0
}
stage() {
  finish_stage
  echo; echo "==== $* ===="
  stage_name=$*
  stage_start=$SECONDS
}

# A stage's build from its preset in CMakePresets.json (build/<preset>), and
# its tests with the preset's filter and sanitizer options.
preset_build_and_test() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# The release build also builds every benchmark program (run by
# scripts/bench.sh, never here), so none of them rots.
stage "release build (benchmarks included) and tests"
build_and_test build/release -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON

# The README's first command, briefly, on a private X server: it must exit 0
# and write readable files, and the window decoder must have opened.
stage "demo smoke run"
smoke=build/release/demo-smoke
rm -rf "$smoke"
./build/release/examples/quelmo_demo --xvfb --duration 1 --size 640x360 --out "$smoke" \
  | tee build/release/demo-smoke.log
if grep -q "note: no window decoder" build/release/demo-smoke.log; then
  echo "demo smoke run: the window decoder did not open" >&2
  exit 1
fi
for file in frames.png speech_48k_stereo.wav resampled_16k_mono.wav speex_decoded_16k_mono.wav \
  aac_decoded_48k_stereo.wav opus_decoded_48k_stereo.wav; do
  if [ ! -s "$smoke/$file" ] || ! ffprobe -v error "$smoke/$file" >/dev/null; then
    echo "demo smoke run: $smoke/$file is missing or unreadable" >&2
    exit 1
  fi
done

stage "valgrind memcheck: lifetimes and fuzz regression inputs"
for program in qc_lifetime_tests qc_fuzz_regression_tests; do
  valgrind -q --suppressions=tests/valgrind.supp --leak-check=full \
    --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --error-exitcode=99 \
    "build/release/tests/$program" --gtest_brief=1
done

stage ".NET binding: package, xunit tests, the README's C# example"
./scripts/test-dotnet.sh

stage "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
preset_build_and_test asan

# Both read our sources only: clang-format's rules, and clang-tidy's checks
# (.clang-tidy) from a configured-only compile database, in parallel.
stage "format check (clang-format)"
./scripts/format-check.sh
stage "clang-tidy over src/"
./scripts/clang-tidy.sh "$jobs"

# Two test programs only: the stress test, and of the window tests the one
# that refreshes on another thread while decoding.
stage "ThreadSanitizer build: stress test and window refresh while decoding"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
ctest --preset tsan-refresh

stage "libFuzzer targets (clang, ASan + UBSan), ${fuzz_seconds} s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp ./scripts/fuzz.sh build/fuzz "$fuzz_seconds" "$jobs"

if [ "${QC_WINDOWS_STAGE:-1}" != 0 ]; then
  stage "Windows cross build (QuelmoCodecs.dll) and tests under wine"
  JOBS=$jobs ./scripts/cross-deps.sh build/cross-deps
  # The tests start a private X server and wine prefix on first use; end both.
  trap './scripts/wine-run.sh --state build/windows/wine --stop' EXIT
  build_and_test build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release
fi

finish_stage
echo
echo "all tests passed in $SECONDS s"
