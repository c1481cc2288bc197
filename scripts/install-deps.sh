#!/usr/bin/env bash
# Installs every Debian package the build, tests, benchmarks and demo need.
# Quick no-op when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev gnuplot-nox
  libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavformat-dev
  libspeex-dev libspeexdsp-dev
  libx264-dev libx265-dev libopus-dev
  libva-dev libyuv-dev
  libxcb1-dev libxcb-shm0-dev libxcb-damage0-dev libxcb-randr0-dev libxcb-xfixes0-dev
  xvfb xserver-xephyr x11-xserver-utils x11-utils libx11-6
  libpipewire-0.3-dev libspa-0.2-dev libdbus-1-dev
  sway swaybg xdg-desktop-portal xdg-desktop-portal-wlr pipewire pipewire-bin wireplumber
  dbus-daemon dbus-bin patch
  meson libdrm-dev libinih-dev libgbm-dev libwayland-dev wayland-protocols libsystemd-dev dpkg-dev
  ffmpeg
  clang libclang-rt-14-dev
  clang-format clang-tidy
  valgrind
  unzip git
  # The self-contained codec stacks (scripts/codec-deps.sh): NVENC's headers,
  # the arm64 cross toolchain and qemu for its tests.
  nasm dpkg-dev libffmpeg-nvenc-dev gcc-aarch64-linux-gnu g++-aarch64-linux-gnu qemu-user
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
