#!/usr/bin/env bash
# Builds and runs every test: the codec stacks of the three package runtimes
# (cached outside the clone, see scripts/codec-deps.sh), the self-contained
# release build with its suite run while the system's codec libraries are
# masked, the demo on a private X server and on a headless Wayland desktop,
# valgrind's memcheck over the lifetime and fuzz-regression programs, the
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer, a
# ThreadSanitizer build of the tests labelled tsan, the window refresh test and
# the Wayland capture tests, the libFuzzer targets for a bounded time each
# (these three build against the system's shared libraries: the build
# distributions make), the linux-arm64 library with its platform-independent
# suites under qemu, QuelmoCodecs.dll and the suite cross-built for 64-bit
# Windows and run under wine, and last the .NET package with all three
# natives. Fails when any fails.
#   JOBS: parallel jobs (default: every core); QC_FUZZ_SECONDS: time per fuzz
#   target (default 30); QC_WINDOWS_STAGE=0 leaves the Windows stage out (and
#   its natives out of the package); QC_DEPS_CACHE: the codec stacks' cache.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The .NET stage comes last; without the SDK say so now, not after the rest.
if ! command -v dotnet >/dev/null; then
  echo "test.sh: the .NET 10 SDK (dotnet) is not on the path; the .NET stage needs it" >&2
  exit 1
fi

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

windows=${QC_WINDOWS_STAGE:-1}
stage "codec stacks (static linux-x64, linux-arm64; win-x64 DLLs), cached"
targets=(linux-x64 linux-arm64)
[ "$windows" != 0 ] && targets+=(win-x64)
for target in "${targets[@]}"; do
  JOBS=$jobs ./scripts/codec-deps.sh "$target"
done
# The Wayland capture tests' portal, built once here rather than by the first
# test that needs it (after the codec stacks, which add the deb-src entry it
# is fetched through); where it cannot be, those tests skip and say why.
./scripts/wayland-rig.sh prepare || [ $? -eq 77 ]

# The package's linux-x64 library: the codec stack linked in. Its suite runs
# with the system's FFmpeg, Speex, x264, x265, Opus and libva unreadable.
# The release build also builds every benchmark program (run by
# scripts/bench.sh, never here), so none of them rots.
stage "release build (self-contained, benchmarks included), tests without the system's codecs"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
./scripts/without-system-codecs.sh ctest --preset release -j "$jobs"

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

# The screen-share road on a headless Wayland desktop: the capture goes
# through the desktop portal and PipeWire while the background changes
# colour, the window decoder draws on a private Xvfb.
stage "Wayland demo run (--wayland on a headless sway)"
rig=build/release/wayland-rig
wayland_out=build/release/demo-wayland
rm -rf "$wayland_out"
rig_status=0
./scripts/wayland-rig.sh start "$rig" 640x360 || rig_status=$?
if [ "$rig_status" -eq 77 ]; then
  echo "Wayland demo run: skipped (the rig cannot run here)"
elif [ "$rig_status" -ne 0 ]; then
  echo "Wayland demo run: the rig did not start" >&2
  exit 1
else
  wayland_status=0
  (
    set -a
    . "$rig/env"
    set +a
    (
      for colour in ff0000 00ff00 0000ff ffff00 00ffff ff00ff 808080 ffffff 000000 2050c0; do
        swaymsg -q output HEADLESS-1 bg "#$colour" solid_color
        sleep 0.15
      done
    ) &
    painter=$!
    status=0
    ./build/release/examples/quelmo_demo --wayland --duration 1.5 --out "$wayland_out" \
      >build/release/demo-wayland.log || status=$?
    wait "$painter" || true
    exit "$status"
  ) || wayland_status=$?
  ./scripts/wayland-rig.sh stop "$rig"
  cat build/release/demo-wayland.log
  if [ "$wayland_status" -ne 0 ] || ! grep -q "captured through the desktop portal" build/release/demo-wayland.log; then
    echo "Wayland demo run: the demo failed or did not capture through the portal" >&2
    exit 1
  fi
  if ! ffprobe -v error "$wayland_out/frames.png" >/dev/null; then
    echo "Wayland demo run: $wayland_out/frames.png is missing or unreadable" >&2
    exit 1
  fi
fi

stage "valgrind memcheck: lifetimes and fuzz regression inputs"
for program in qc_lifetime_tests qc_fuzz_regression_tests; do
  valgrind -q --suppressions=tests/valgrind.supp --leak-check=full \
    --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --error-exitcode=99 \
    "build/release/tests/$program" --gtest_brief=1
done

stage "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
preset_build_and_test asan

# Both read our sources only: clang-format's rules, and clang-tidy's checks
# (.clang-tidy) from a configured-only compile database, in parallel.
stage "format check (clang-format)"
./scripts/format-check.sh
stage "clang-tidy over src/"
./scripts/clang-tidy.sh "$jobs"

# Three test programs only: the stress test, of the window tests the one
# that refreshes on another thread while decoding, and of the capture tests
# the Wayland ones (frames arrive on PipeWire's thread).
stage "ThreadSanitizer build: stress test, window refresh while decoding, Wayland capture"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
ctest --preset tsan-refresh
# One at a time: each brings up its own headless desktop (seven processes),
# and ten of them beside programs slowed by the sanitizer once stalled the
# rig's portal; what this stage checks is our threads against PipeWire's.
# A failure leaves every rig's logs in build/tsan/wayland-logs.
QC_RIG_KEEP_LOGS=$PWD/build/tsan/wayland-logs ctest --preset tsan-wayland

stage "libFuzzer targets (clang, ASan + UBSan), ${fuzz_seconds} s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp ./scripts/fuzz.sh build/fuzz "$fuzz_seconds" "$jobs"

# The package's linux-arm64 library, the same build cross-compiled: the C
# kernels of the dispatch table; the platform-independent suites under qemu.
stage "linux-arm64 cross build and the platform-independent suites under qemu"
# The preset leaves out the window decoder's and the capture's rows of the
# robustness and fuzz-regression programs, which need X11 (there is no arm64
# libxcb here); the two checks that hold the decoders' B, G, R to within 1 of
# the x86 ffmpeg tool (without x86's SIMD converters, ARM's swscale rounds
# (4:2:0) and samples chroma (4:2:2) differently); and of the AAC packet-bound
# rows, the same C encoder that x86 runs at every rate, all but 8000 and
# 16000 Hz (where the bound was once too small): the rest cost minutes under
# qemu. The rows are numbered in the order of their rates: 7350, 8000, 11025,
# 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000.
preset_build_and_test linux-arm64

natives=(--linux-x64 build/release/libQuelmoCodecs.so --linux-arm64 build/linux-arm64/libQuelmoCodecs.so)
if [ "$windows" != 0 ]; then
  stage "Windows cross build (QuelmoCodecs.dll) and tests under wine, from the package's files"
  # The package's win-x64 files: the DLL and the codec DLLs beside it. The
  # suite loads them from that folder (QC_WINE_DLL_DIR), not the build's.
  win_natives=build/natives/win-x64
  # The tests start a private X server and wine prefix on first use; end both.
  trap './scripts/wine-run.sh --state build/windows/wine --stop' EXIT
  cmake --preset windows -DQC_WINE_DLL_DIR="$PWD/$win_natives" >/dev/null
  cmake --build --preset windows -j "$jobs"
  rm -rf "$win_natives"
  mkdir -p "$win_natives"
  cp build/windows/bin/QuelmoCodecs.dll build/deps/win-x64/bin/*.dll "$win_natives/"
  ctest --preset windows -j "$jobs"
  natives+=(--win-x64 "$win_natives")
fi

# Packs all three natives; the xunit tests and the README's C# example run
# with the system's codec libraries masked.
stage ".NET binding: package, xunit tests, the README's C# example"
./scripts/without-system-codecs.sh ./scripts/test-dotnet.sh "${natives[@]}"

finish_stage
echo
echo "all tests passed in $SECONDS s"
