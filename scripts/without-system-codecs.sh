#!/usr/bin/env bash
# Runs a command in a private mount namespace where the system's FFmpeg,
# Speex, x264, x265, Opus and libva libraries are unreadable (/dev/null is
# bind-mounted over each), to show that the self-contained libQuelmoCodecs.so
# needs none of them. The ffmpeg and ffprobe programs that the tests use as
# referees keep working: wrappers on PATH run them against a view of the
# library folder made before the masks.
#
# usage: scripts/without-system-codecs.sh COMMAND [ARGS...]   (root, or
#        unprivileged user namespaces)
set -euo pipefail

if [ "${QC_CODECS_MASKED:-}" != 1 ]; then
  flags=(--mount --propagation private)
  [ "$(id -u)" -ne 0 ] && flags+=(--map-root-user)
  exec env QC_CODECS_MASKED=1 unshare "${flags[@]}" "$0" "$@"
fi

libdir=/usr/lib/$(gcc -print-multiarch)
view=$(mktemp -d /tmp/qc-unmasked-XXXXXX)
mkdir "$view/lib" "$view/bin"
mount --bind "$libdir" "$view/lib"
for program in ffmpeg ffprobe; do
  printf '#!/bin/sh\nLD_LIBRARY_PATH=%s exec /usr/bin/%s "$@"\n' "$view/lib" "$program" \
    >"$view/bin/$program"
  chmod +x "$view/bin/$program"
done

masked=0
for pattern in libavcodec libavutil libswscale libswresample libavformat libavfilter libavdevice \
  libpostproc libspeex libspeexdsp libx264 libx265 libopus libva libva-drm libva-x11; do
  for file in "$libdir/$pattern".so*; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    mount --bind /dev/null "$file"
    masked=$((masked + 1))
  done
done
if [ -s "$libdir/libavcodec.so.59" ] || [ $masked -lt 10 ]; then
  echo "without-system-codecs: masking failed ($masked files)" >&2
  exit 1
fi
echo "without-system-codecs: $masked system codec libraries masked"
status=0
PATH=$view/bin:$PATH "$@" || status=$?
# rmdir, not rm -r: should the view still be mounted, nothing of the system's
# may go with it.
umount "$view/lib" && rmdir "$view/lib" && rm -r "$view"
exit $status
