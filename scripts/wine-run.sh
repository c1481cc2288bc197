#!/usr/bin/env bash
# Runs a cross-built Windows program under wine, in a private wine prefix with
# a private Xvfb, both kept in a state folder of the build (the cross build's
# CMAKE_CROSSCOMPILING_EMULATOR). The X server and the wine prefix are made by
# the first run and reused by the next ones; --stop ends both.
#
# usage: wine-run.sh --state DIR [--path DLL_DIR]... PROGRAM [ARGS...]
#        wine-run.sh --state DIR --stop
set -euo pipefail

state=""
dll_dirs=()
stop=0
while [ $# -gt 0 ]; do
  case $1 in
    --state) state=$2; shift 2 ;;
    --path) dll_dirs+=("$2"); shift 2 ;;
    --stop) stop=1; shift ;;
    *) break ;;
  esac
done
if [ -z "$state" ] || { [ $stop -eq 0 ] && [ $# -eq 0 ]; }; then
  echo "usage: $0 --state DIR [--path DLL_DIR]... PROGRAM [ARGS...] | --state DIR --stop" >&2
  exit 2
fi
mkdir -p "$state"
state=$(realpath "$state")

# Debian's /usr/bin/wine nags about the missing 32-bit wine on every start;
# the 64-bit loader runs 64-bit programs on its own.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x $wine ] || wine=wine64
[ -x $wineserver ] || wineserver=wineserver

export WINEPREFIX=$state/prefix
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: their installers would ask questions in a dialog.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The program's DLLs (FFmpeg, Speex, ...) as wine paths; wine's drive Z: is /.
winepath=""
for d in "${dll_dirs[@]}"; do
  d=$(realpath -m "$d")
  winepath+="${winepath:+;}Z:${d//\//\\}"
done
export WINEPATH=$winepath

# One run at a time sets up the X server and the prefix. Children must not
# keep the lock: every one started below closes descriptor 9.
exec 9>"$state/lock"
flock 9

xvfb_alive() {
  local pid
  pid=$(cat "$state/xvfb.pid" 2>/dev/null) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && [ -s "$state/xvfb.display" ]
}

if [ $stop -eq 1 ]; then
  if [ -d "$WINEPREFIX" ]; then "$wineserver" -k 9>&- 2>/dev/null || true; fi
  if xvfb_alive; then kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true; fi
  rm -f "$state/xvfb.pid" "$state/xvfb.display"
  exit 0
fi

if ! xvfb_alive; then
  rm -f "$state/xvfb.display"
  # -displayfd: Xvfb picks a free display itself and writes its number once
  # it accepts clients.
  setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x720x24 \
    3>"$state/xvfb.display" 9>&- </dev/null >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  for _ in $(seq 100); do
    [ -s "$state/xvfb.display" ] && break
    kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null || break
    sleep 0.1
  done
  if ! xvfb_alive; then
    echo "wine-run: Xvfb did not start; see $state/xvfb.log" >&2
    exit 1
  fi
fi
export DISPLAY=":$(tr -d '[:space:]' <"$state/xvfb.display")"

if [ ! -f "$state/prefix.ready" ]; then
  "$wine" wineboot --init 9>&- >"$state/wineboot.log" 2>&1 || true
  "$wineserver" -w 9>&-
  touch "$state/prefix.ready"
fi

exec 9>&-
exec "$wine" "$@"
