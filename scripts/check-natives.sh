#!/usr/bin/env bash
# Checks a self-contained libQuelmoCodecs.so: it may need glibc's own
# libraries only, no symbol version newer than the glibc floor below (the
# oldest glibc, so the oldest distribution, it runs on), and it exports
# nothing but the public header's functions.
#
# usage: scripts/check-natives.sh LIBRARY [HEADER]
set -euo pipefail
library=$1
header=${2:-$(dirname "$0")/../include/quelmo_codecs.h}

# Built on Debian 12 (glibc 2.36), the library reaches back to 2.34, where
# libpthread and libdl moved into libc (cmake/glibc_floor.c keeps the three
# newer symbols of the static runtimes and FFmpeg out): Debian 12, Ubuntu
# 22.04, RHEL 9, Fedora 35 and later.
glibc_floor=2.34
glibc_libraries='^(libc\.so\.6|libm\.so\.6|libmvec\.so\.1|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|ld-linux-x86-64\.so\.2|ld-linux-aarch64\.so\.1)$'

fail=0
needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "$library needs: $(echo $needed)"
foreign=$(grep -Ev "$glibc_libraries" <<<"$needed" || true)
if [ -n "$foreign" ]; then
  echo "check-natives: needs libraries beyond glibc's: $(echo $foreign)" >&2
  fail=1
fi

newest=$(objdump -T "$library" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n1)
echo "newest glibc symbol version: GLIBC_$newest (floor GLIBC_$glibc_floor)"
if [ "$(printf '%s\n%s\n' "$newest" "$glibc_floor" | sort -V | tail -n1)" != "$glibc_floor" ]; then
  echo "check-natives: needs GLIBC_$newest, newer than the floor GLIBC_$glibc_floor:" >&2
  objdump -T "$library" | grep -F "GLIBC_$newest" >&2
  fail=1
fi

exported=$(objdump -T "$library" | awk '$2 ~ /g/ && $4 != "*UND*" {print $NF}' | sort -u)
declared=$(sed -n 's/^QC_API .*[^A-Za-z0-9_]\([A-Za-z_][A-Za-z0-9_]*\) *(.*/\1/p' "$header" | sort -u)
extra=$(comm -23 <(echo "$exported") <(echo "$declared"))
if [ -n "$extra" ]; then
  echo "check-natives: exports beyond the header's: $(echo $extra | head -c 400)" >&2
  fail=1
fi
exit $fail
