#!/usr/bin/env bash
# A headless Wayland desktop for the screen-capture tests: sway on its
# headless backend with the pixman renderer, a private session bus, PipeWire,
# WirePlumber, the wlroots ScreenCast portal and xdg-desktop-portal.
#
#   wayland-rig.sh prepare          builds the patched wlroots portal (below)
#   wayland-rig.sh start DIR [WxH]  brings the desktop up in DIR (made anew),
#                                   its output WxH (default 640x480) painted
#                                   red; writes DIR/env, KEY=VALUE lines a
#                                   client needs, and DIR/pids
#   wayland-rig.sh stop DIR         stops every process of DIR by its pid,
#                                   newest first, and removes DIR; with
#                                   QC_RIG_KEEP_LOGS=FOLDER set, DIR's logs
#                                   are kept first in FOLDER/<DIR's name>
#
# start and prepare exit 77, saying why, where the packages are missing or
# the portal cannot be built; any other failure stops what started and exits 1.
#
# sway refuses to run as root: as root, sway runs as nobody (65534) and the
# rest as root, the user of the test process. The portal tells its callers
# apart by /proc/PID/root, which only their own user (or root) may open, so
# the portal and its callers share a user. The bus has no service files:
# nothing starts by activation, so every process is one started here.
#
# xdg-desktop-portal-wlr 0.7.0 refuses to start a screencast when the
# compositor offers no dmabuf format, which is all a compositor without a GPU
# offers. Debian's source is built with that check limited to shared memory
# and kept in QC_DEPS_CACHE (default /var/cache/quelmo-deps), under the
# source version and the patch's checksum.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
patch_file=$here/wayland-rig/xdpw-shm-only.patch
cache_root=${QC_DEPS_CACHE:-/var/cache/quelmo-deps}
commands=(sway swaybg swaymsg pipewire wireplumber pw-cli dbus-daemon dbus-send setpriv
  /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-permission-store)

skip() {
  echo "wayland-rig: skipped: $*" >&2
  exit 77
}

check_commands() {
  local missing=()
  for c in "${commands[@]}"; do
    command -v "$c" >/dev/null || missing+=("$c")
  done
  [ ${#missing[@]} -eq 0 ] ||
    skip "missing ${missing[*]} (scripts/install-deps.sh installs sway, pipewire, wireplumber, xdg-desktop-portal)"
}

portal_version() {
  dpkg-query -W -f='${Version}' xdg-desktop-portal-wlr 2>/dev/null || true
}

# Where the patched portal of the installed version lives.
portal_binary() {
  local version sum
  version=$(portal_version)
  [ -n "$version" ] || return 1
  sum=$(sha256sum "$patch_file" | cut -c1-12)
  echo "$cache_root/xdpw-$version-$sum/xdg-desktop-portal-wlr"
}

prepare() {
  local binary version work
  version=$(portal_version)
  [ -n "$version" ] || skip "xdg-desktop-portal-wlr is not installed"
  binary=$(portal_binary)
  [ -x "$binary" ] && return 0
  mkdir -p "$cache_root" 2>/dev/null || skip "cannot write $cache_root (set QC_DEPS_CACHE)"
  # One build at a time; whoever waited finds the binary made.
  exec 9>"$cache_root/.xdpw.lock"
  flock 9
  if [ -x "$binary" ]; then
    flock -u 9
    return 0
  fi
  command -v meson >/dev/null || skip "meson is missing (scripts/install-deps.sh installs the portal's build dependencies)"
  work=$(mktemp -d)
  echo "wayland-rig: building xdg-desktop-portal-wlr $version with the shared-memory patch" >&2
  if ! (cd "$work" && apt-get source -qq "xdg-desktop-portal-wlr=$version" >/dev/null 2>&1); then
    rm -rf "$work"
    skip "apt-get source xdg-desktop-portal-wlr=$version failed (no deb-src entry?)"
  fi
  local source
  source=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'xdg-desktop-portal-wlr-*' | head -n1)
  if ! patch -d "$source" -p1 --quiet <"$patch_file" ||
    ! meson setup "$work/build" "$source" -Dman-pages=disabled -Dsystemd=disabled >"$work/log" 2>&1 ||
    ! ninja -C "$work/build" >>"$work/log" 2>&1; then
    tail -n 20 "$work/log" >&2 || true
    rm -rf "$work"
    skip "building the patched xdg-desktop-portal-wlr failed (are its build dependencies installed?)"
  fi
  mkdir -p "$(dirname "$binary")"
  install -m 0755 "$work/build/xdg-desktop-portal-wlr" "$binary.tmp"
  mv "$binary.tmp" "$binary"
  rm -rf "$work"
  flock -u 9
}

# True while PID runs. The processes outlive this script, so whoever reaps
# them may be slow to: a zombie counts as ended.
alive() {
  local state
  state=$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# The start time of PID, so that stop never signals a process that merely
# got a recorded pid again.
start_time() {
  sed -n 's/.*) //p' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20
}

record() {
  echo "$1 $(start_time "$1")" >>"$dir/pids"
}

# wait_for SECONDS PID COMMAND...: polls COMMAND every 20 ms while PID lives.
wait_for() {
  local seconds=$1 pid=$2
  shift 2
  local tries=$((seconds * 50))
  while ! "$@" >/dev/null 2>&1; do
    alive "$pid" || return 1
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.02
  done
}

bus_name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

glob_exists() {
  compgen -G "$1" >/dev/null
}

wireplumber_ready() {
  pw-cli ls Client 2>/dev/null | grep -q '"WirePlumber"'
}

stop() {
  local dir=$1
  [ -d "$dir" ] || return 0
  if [ -f "$dir/pids" ]; then
    local pid started ours=()
    while read -r pid started; do
      [ -n "$pid" ] && [ "$(start_time "$pid")" = "$started" ] && ours+=("$pid")
    done < <(tac "$dir/pids")
    for pid in "${ours[@]}"; do
      kill "$pid" 2>/dev/null || true
    done
    for pid in "${ours[@]}"; do
      for _ in $(seq 100); do
        alive "$pid" || break
        sleep 0.02
      done
      if alive "$pid"; then kill -9 "$pid" 2>/dev/null || true; fi
    done
  fi
  if [ -n "${QC_RIG_KEEP_LOGS:-}" ] && [ -d "$dir/log" ]; then
    mkdir -p "$QC_RIG_KEEP_LOGS" && cp -r "$dir/log" "$QC_RIG_KEEP_LOGS/$(basename "$dir")" || true
  fi
  rm -rf "$dir"
}

start() {
  local dir=$1 size=${2:-640x480}
  check_commands
  # QC_RIG_PORTAL: another wlroots portal binary (the tests run Debian's
  # unpatched one to see a portal refuse).
  local portal=${QC_RIG_PORTAL:-}
  if [ -z "$portal" ]; then
    prepare
    portal=$(portal_binary)
  fi

  rm -rf "$dir"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  chmod 0711 "$dir"
  local run=$dir/run
  mkdir -m 0700 "$run" "$dir/home"
  local sway_prefix=()
  if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$run"
    sway_prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  : >"$dir/pids"
  trap 'echo "wayland-rig: $failure" >&2; stop "$dir"; exit 1' ERR
  local failure=""

  cat >"$dir/sway.conf" <<EOF
xwayland disable
output HEADLESS-1 resolution $size position 0 0 bg #ff0000 solid_color
EOF
  cat >"$dir/xdpw.conf" <<EOF
[screencast]
chooser_type=none
output_name=HEADLESS-1
EOF
  cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$run/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  chmod 0644 "$dir/sway.conf"

  export XDG_RUNTIME_DIR=$run HOME=$dir/home XDG_CONFIG_HOME=$dir/home/config \
    XDG_STATE_HOME=$dir/home/state XDG_CACHE_HOME=$dir/home/cache XDG_DATA_HOME=$dir/home/data \
    DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
  unset WAYLAND_DISPLAY SWAYSOCK DISPLAY PIPEWIRE_REMOTE
  local log=$dir/log
  mkdir -p "$log"

  failure="the session bus did not start"
  dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$log/dbus" 2>&1 &
  record $!
  wait_for 10 $! test -S "$run/bus"

  failure="sway did not start (see $log/sway)"
  HOME=$run "${sway_prefix[@]}" sway -c "$dir/sway.conf" >"$log/sway" 2>&1 &
  local sway=$!
  record $sway
  wait_for 10 $sway glob_exists "$run/wayland-*[0-9]"
  wait_for 10 $sway glob_exists "$run/sway-ipc.*.sock"
  local socket
  socket=$(basename "$(compgen -G "$run/wayland-*[0-9]" | head -n1)")
  export WAYLAND_DISPLAY=$socket
  SWAYSOCK=$(compgen -G "$run/sway-ipc.*.sock" | head -n1)
  export SWAYSOCK
  wait_for 10 $sway swaymsg -t get_outputs

  failure="pipewire did not start (see $log/pipewire)"
  pipewire >"$log/pipewire" 2>&1 &
  record $!
  wait_for 10 $! test -S "$run/pipewire-0"

  failure="wireplumber did not start (see $log/wireplumber)"
  wireplumber >"$log/wireplumber" 2>&1 &
  record $!
  wait_for 10 $! wireplumber_ready

  failure="xdg-permission-store did not start"
  /usr/libexec/xdg-permission-store --replace >"$log/permission-store" 2>&1 &
  record $!
  wait_for 10 $! bus_name_owned org.freedesktop.impl.portal.PermissionStore

  failure="xdg-desktop-portal-wlr did not start (see $log/xdpw)"
  # Persistence needs the user's consent, which this portal takes from its
  # environment. DEBUG also logs each stream's format and buffers, which
  # tells a portal that stalled from a consumer that missed them.
  XDPW_PERSIST_MODE=transient "$portal" -c "$dir/xdpw.conf" -l DEBUG >"$log/xdpw" 2>&1 &
  record $!
  wait_for 10 $! bus_name_owned org.freedesktop.impl.portal.desktop.wlr

  failure="xdg-desktop-portal did not start (see $log/portal)"
  /usr/libexec/xdg-desktop-portal >"$log/portal" 2>&1 &
  record $!
  wait_for 10 $! bus_name_owned org.freedesktop.portal.Desktop

  trap - ERR
  cat >"$dir/env" <<EOF
XDG_RUNTIME_DIR=$run
WAYLAND_DISPLAY=$WAYLAND_DISPLAY
SWAYSOCK=$SWAYSOCK
DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
XDG_SESSION_TYPE=wayland
XDG_CURRENT_DESKTOP=sway
EOF
}

case ${1:-} in
  prepare) prepare ;;
  start)
    [ $# -ge 2 ] || { echo "usage: $0 start DIR [WIDTHxHEIGHT]" >&2; exit 2; }
    start "$2" "${3:-}"
    ;;
  stop)
    [ $# -eq 2 ] || { echo "usage: $0 stop DIR" >&2; exit 2; }
    stop "$2"
    ;;
  *)
    echo "usage: $0 prepare | start DIR [WIDTHxHEIGHT] | stop DIR" >&2
    exit 2
    ;;
esac
