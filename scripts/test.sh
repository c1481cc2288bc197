#!/usr/bin/env bash
# Builds and runs every test, in stages (test.sh --list names them and says
# what each checks): the codec stacks of the three package runtimes (cached
# outside the clone, see scripts/codec-deps.sh), the self-contained release
# build with its suite run while the system's codec libraries are masked, the
# demo on a private X server and on a headless Wayland desktop, valgrind's
# memcheck over the lifetime and fuzz-regression programs, the suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer, the format and layer
# checks, clang-tidy, a ThreadSanitizer build of the tests labelled tsan, the
# window refresh test and the Wayland capture tests, the libFuzzer targets for
# a bounded time each (these three build against the system's shared
# libraries: the build distributions make), the linux-arm64 library with its
# platform-independent suites under qemu, QuelmoCodecs.dll and the suite
# cross-built for 64-bit Windows and run under wine, and last the .NET package
# with all three natives. Fails when any fails, naming the stage.
#
#   scripts/test.sh              every stage, in the order of --list
#   scripts/test.sh STAGE...     those stages only, in the order given; what a
#                                stage needs (the packages, a codec stack, the
#                                release build for the demo) is still made
#   scripts/test.sh --list       the stages, each with what it checks
#
#   JOBS: parallel jobs (default: every core); QC_FUZZ_SECONDS: time per fuzz
#   target (default 30); QC_WINDOWS_STAGE=0 leaves the Windows stage out of a
#   full run (and its natives out of the package); QC_DEPS_CACHE: the codec
#   stacks' cache.
set -euo pipefail
cd "$(dirname "$0")/.."

# Name and what it checks, in the order of a full run: each variant is built
# once, by the first stage that needs it.
stage_list=(
  codec-stacks "codec stacks (static linux-x64, linux-arm64; win-x64 DLLs), cached"
  release "release build (self-contained, benchmarks included), tests without the system's codecs"
  demo-smoke "demo smoke run: the README's first command on a private X server"
  wayland-demo "Wayland demo run (--wayland on a headless sway)"
  valgrind "valgrind memcheck: lifetimes and fuzz regression inputs"
  asan "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
  format "format check (clang-format) and the include layers of docs/architecture.md"
  clang-tidy "clang-tidy over src/"
  tsan "ThreadSanitizer build: stress test, window refresh while decoding, Wayland capture"
  fuzz "libFuzzer targets (clang, ASan + UBSan), ${QC_FUZZ_SECONDS:-30} s each"
  linux-arm64 "linux-arm64 cross build and the platform-independent suites under qemu"
  windows "Windows cross build (QuelmoCodecs.dll) and tests under wine, from the package's files"
  dotnet ".NET binding: package, xunit tests, the README's C# example"
)

declare -A stage_what=()
all_stages=()
for ((i = 0; i < ${#stage_list[@]}; i += 2)); do
  stage_what[${stage_list[i]}]=${stage_list[i + 1]}
  all_stages+=("${stage_list[i]}")
done

if [ "${1:-}" = --list ]; then
  for name in "${all_stages[@]}"; do
    printf '%-13s %s\n' "$name" "${stage_what[$name]}"
  done
  exit 0
fi

jobs=${JOBS:-$(nproc)}
fuzz_seconds=${QC_FUZZ_SECONDS:-30}
windows=${QC_WINDOWS_STAGE:-1}

if [ $# -gt 0 ]; then
  selected=("$@")
  for name in "${selected[@]}"; do
    if [ -z "${stage_what[$name]:-}" ]; then
      echo "test.sh: no stage named \"$name\"; the stages (test.sh --list):" >&2
      printf '  %s\n' "${all_stages[@]}" >&2
      exit 2
    fi
  done
else
  selected=()
  for name in "${all_stages[@]}"; do
    [ "$name" = windows ] && [ "$windows" = 0 ] && continue
    selected+=("$name")
  done
fi

# Run on the way out, newest first: what a stage started and must end.
cleanups=()
current_stage=""
on_exit() {
  local status=$?
  for ((k = ${#cleanups[@]} - 1; k >= 0; k--)); do
    eval "${cleanups[k]}" || true
  done
  if [ "$status" -ne 0 ] && [ -n "$current_stage" ]; then
    echo "test.sh: stage $current_stage failed" >&2
  fi
}
trap on_exit EXIT

./scripts/install-deps.sh
# The .NET stage comes last; without the SDK say so now, not after the rest.
if [[ " ${selected[*]} " == *" dotnet "* ]] && ! command -v dotnet >/dev/null; then
  echo "test.sh: the .NET 10 SDK (dotnet) is not on the path; the .NET stage needs it" >&2
  exit 1
fi

# ---- What stages need, each made once per run ----

declare -A made=()
once() {
  [ -z "${made[$1]:-}" ] || return 1
  made[$1]=1
}

need_stack() {
  once "stack $1" || return 0
  JOBS=$jobs ./scripts/codec-deps.sh "$1"
}

# The Wayland capture tests' portal, built once rather than by the first test
# that needs it (after a codec stack, which adds the deb-src entry it is
# fetched through); where it cannot be, those tests skip and say why.
need_wayland_rig() {
  once rig || return 0
  need_stack linux-x64
  ./scripts/wayland-rig.sh prepare || [ $? -eq 77 ]
}

# The package's linux-x64 library: the codec stack linked in. The release
# build also builds every benchmark program (run by scripts/bench.sh, never
# here), so none of them rots.
need_release_build() {
  once "build release" || return 0
  need_stack linux-x64
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs"
}

need_arm64_build() {
  once "build linux-arm64" || return 0
  need_stack linux-arm64
  cmake --preset linux-arm64 >/dev/null
  cmake --build --preset linux-arm64 -j "$jobs"
}

# The package's win-x64 files: the DLL and the codec DLLs beside it. The
# suite loads them from that folder (QC_WINE_DLL_DIR), not the build's.
win_natives=build/natives/win-x64
need_windows_natives() {
  once "build windows" || return 0
  need_stack win-x64
  cmake --preset windows -DQC_WINE_DLL_DIR="$PWD/$win_natives" >/dev/null
  cmake --build --preset windows -j "$jobs"
  rm -rf "$win_natives"
  mkdir -p "$win_natives"
  cp build/windows/bin/QuelmoCodecs.dll build/deps/win-x64/bin/*.dll "$win_natives/"
}

# A stage's build from its preset in CMakePresets.json (build/<preset>), and
# its tests with the preset's filter and sanitizer options.
preset_build_and_test() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

# ---- The stages ----

# The codec stacks every self-contained build links (the Windows one unless
# that stage is left out), and the Wayland rig's portal.
stage_codec_stacks() {
  need_stack linux-x64
  need_stack linux-arm64
  [ "$windows" != 0 ] && need_stack win-x64
  need_wayland_rig
}

# The self-contained library's whole suite, run with the system's FFmpeg,
# Speex, x264, x265, Opus and libva unreadable: nothing of the system's
# codecs stands in for the stack linked in.
stage_release() {
  need_wayland_rig
  need_release_build
  ./scripts/without-system-codecs.sh ctest --preset release -j "$jobs"
}

# The README's first command, briefly, on a private X server: it must exit 0
# and write readable files, and the window decoder must have opened.
stage_demo_smoke() {
  need_release_build
  local smoke=build/release/demo-smoke file
  rm -rf "$smoke"
  ./build/release/examples/quelmo_demo --xvfb --duration 1 --size 640x360 --out "$smoke" |
    tee build/release/demo-smoke.log
  if grep -q "note: no window decoder" build/release/demo-smoke.log; then
    echo "demo smoke run: the window decoder did not open" >&2
    return 1
  fi
  for file in frames.png speech_48k_stereo.wav resampled_16k_mono.wav speex_decoded_16k_mono.wav \
    aac_decoded_48k_stereo.wav opus_decoded_48k_stereo.wav; do
    if [ ! -s "$smoke/$file" ] || ! ffprobe -v error "$smoke/$file" >/dev/null; then
      echo "demo smoke run: $smoke/$file is missing or unreadable" >&2
      return 1
    fi
  done
}

# The demo's --wayland run on the rig of $rig while the headless desktop
# changes colour.
wayland_demo_run() {
  local out=$1 status=0 colour painter
  set -a
  # shellcheck disable=SC1091
  . "$rig/env"
  set +a
  (
    for colour in ff0000 00ff00 0000ff ffff00 00ffff ff00ff 808080 ffffff 000000 2050c0; do
      swaymsg -q output HEADLESS-1 bg "#$colour" solid_color
      sleep 0.15
    done
  ) &
  painter=$!
  ./build/release/examples/quelmo_demo --wayland --duration 1.5 --out "$out" \
    >build/release/demo-wayland.log || status=$?
  wait "$painter" || true
  return "$status"
}

# The screen-share road on a headless Wayland desktop: the capture goes
# through the desktop portal and PipeWire while the background changes
# colour, the window decoder draws on a private Xvfb. Skipped, saying so,
# where the rig cannot run.
stage_wayland_demo() {
  need_wayland_rig
  need_release_build
  local rig=build/release/wayland-rig out=build/release/demo-wayland rig_status=0 demo_status=0
  rm -rf "$out"
  ./scripts/wayland-rig.sh start "$rig" 640x360 || rig_status=$?
  if [ "$rig_status" -eq 77 ]; then
    echo "Wayland demo run: skipped (the rig cannot run here)"
    return 0
  elif [ "$rig_status" -ne 0 ]; then
    echo "Wayland demo run: the rig did not start" >&2
    return 1
  fi
  (wayland_demo_run "$out") || demo_status=$?
  ./scripts/wayland-rig.sh stop "$rig"
  cat build/release/demo-wayland.log
  if [ "$demo_status" -ne 0 ] || ! grep -q "captured through the desktop portal" build/release/demo-wayland.log; then
    echo "Wayland demo run: the demo failed or did not capture through the portal" >&2
    return 1
  fi
  if ! ffprobe -v error "$out/frames.png" >/dev/null; then
    echo "Wayland demo run: $out/frames.png is missing or unreadable" >&2
    return 1
  fi
}

# No leak, invalid read or write, or use of uninitialised memory in every
# object kind's lifetimes and in the fuzzers' kept inputs, in the release
# build.
stage_valgrind() {
  need_release_build
  local program
  for program in qc_lifetime_tests qc_fuzz_regression_tests; do
    valgrind -q --suppressions=tests/valgrind.supp --leak-check=full \
      --show-leak-kinds=definite,indirect \
      --errors-for-leak-kinds=definite,indirect --error-exitcode=99 \
      "build/release/tests/$program" --gtest_brief=1
  done
}

# The whole suite against the system's libraries with AddressSanitizer and
# UndefinedBehaviorSanitizer: no memory error, leak or undefined behaviour.
stage_asan() {
  need_wayland_rig
  preset_build_and_test asan
}

# Our sources only: clang-format's rules; and the layer rule, that a folder
# of src/ includes only from folders below it (the check itself tried first
# on trees of its own).
stage_format() {
  ./scripts/format-check.sh
  ./tests/include_check/include_check_test.sh build/include-check-test
  ./scripts/include-check.sh
}

# clang-tidy's checks (.clang-tidy) over src/, from a configured-only compile
# database, in parallel.
stage_clang_tidy() {
  ./scripts/clang-tidy.sh "$jobs"
}

# Three test programs only: the stress test, of the window tests the one
# that refreshes on another thread while decoding, and of the capture tests
# the Wayland ones (frames arrive on PipeWire's thread): no data race or
# lock-order inversion.
stage_tsan() {
  need_wayland_rig
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs"
  ctest --preset tsan -j "$jobs"
  ctest --preset tsan-refresh
  # One at a time: each brings up its own headless desktop (seven
  # processes), and ten of them beside programs slowed by the sanitizer once
  # stalled the rig's portal; what this stage checks is our threads against
  # PipeWire's. A failure leaves every rig's logs in build/tsan/wayland-logs.
  QC_RIG_KEEP_LOGS=$PWD/build/tsan/wayland-logs ctest --preset tsan-wayland
}

# Each libFuzzer target for QC_FUZZ_SECONDS from the library's own seeds: no
# crash, sanitizer report, leak or time-out.
stage_fuzz() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp ./scripts/fuzz.sh build/fuzz "$fuzz_seconds" "$jobs"
}

# The package's linux-arm64 library, the same build cross-compiled: the C
# kernels of the dispatch table, and the platform-independent suites under
# qemu. The preset leaves out the window decoder's and the capture's rows of
# the robustness and fuzz-regression programs, which need X11 (there is no
# arm64 libxcb here); the two checks that hold the decoders' B, G, R to
# within 1 of the x86 ffmpeg tool (without x86's SIMD converters, ARM's
# swscale rounds (4:2:0) and samples chroma (4:2:2) differently); and of the
# AAC packet-bound rows, the same C encoder that x86 runs at every rate, all
# but 8000 and 16000 Hz (where the bound was once too small): the rest cost
# minutes under qemu. The filter names those rows by their rate (RateN).
stage_linux_arm64() {
  need_arm64_build
  ctest --preset linux-arm64 -j "$jobs"
}

# The suite cross-built for 64-bit Windows, run under wine against the
# package's win-x64 files.
stage_windows() {
  need_windows_natives
  # The tests start a private X server and wine prefix on first use; end both.
  cleanups+=("./scripts/wine-run.sh --state build/windows/wine --stop")
  ctest --preset windows -j "$jobs"
}

# Packs all three natives; the xunit tests and the README's C# example run
# with the system's codec libraries masked.
stage_dotnet() {
  need_release_build
  need_arm64_build
  local natives=(--linux-x64 build/release/libQuelmoCodecs.so
    --linux-arm64 build/linux-arm64/libQuelmoCodecs.so)
  if [ "$windows" != 0 ]; then
    need_windows_natives
    natives+=(--win-x64 "$win_natives")
  fi
  ./scripts/without-system-codecs.sh ./scripts/test-dotnet.sh "${natives[@]}"
}

for name in "${selected[@]}"; do
  echo
  echo "==== ${stage_what[$name]} ===="
  current_stage=$name
  start=$SECONDS
  "stage_${name//-/_}"
  current_stage=""
  echo "---- ${stage_what[$name]}: $((SECONDS - start)) s"
done
echo
echo "all tests passed in $SECONDS s"
