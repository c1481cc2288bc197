#!/usr/bin/env bash
# The .NET binding against the release build: packs Quelmo.Codecs with
# build/release/libQuelmoCodecs.so inside and checks what the package
# carries and what its README and notices say about it, runs its xunit tests
# (the native picture buffer and the memory reported to the GC once more
# under a 512 MB GC heap limit), then builds fresh console apps from the
# READMEs' C# examples that reference the package from a local folder feed,
# each with a package folder of its own: the screen-share one for net10.0,
# also published as a native AOT executable with no warning, the package
# README's one, and the audio one for net10.0 and net8.0. Last, the load
# check's one line when a dependency is missing.
# Restores from the SDK's fixed folder first (bindings/dotnet/nuget.config);
# what that lacks (the net8.0 reference pack, the AOT compiler) comes from the
# machine's NuGet source.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
  DOTNET_CLI_WORKLOAD_UPDATE_NOTIFY_DISABLE=1 DOTNET_GENERATE_ASPNET_CERTIFICATE=false

# The package carries the linux-x64 library and the linux-arm64 one and the
# win-x64 folder (QuelmoCodecs.dll with its codec DLLs) when given (else the
# project's defaults, where built).
#   usage: test-dotnet.sh [--linux-x64 FILE] [--linux-arm64 FILE] [--win-x64 DIR]
library=$root/build/release/libQuelmoCodecs.so
arm64_library=""
win_natives=""
# Absolute, but keeping the name libQuelmoCodecs.so (not the versioned file
# the symbolic links lead to): the package path takes the file's extension.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
while [ $# -gt 0 ]; do
  case $1 in
    --linux-x64) library=$(absolute "$2"); shift 2 ;;
    --linux-arm64) arm64_library=$(absolute "$2"); shift 2 ;;
    --win-x64) win_natives=$(realpath "$2"); shift 2 ;;
    *) echo "test-dotnet: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ ! -e "$library" ]; then
  echo "test-dotnet: $library is missing: run the release build first" >&2
  exit 1
fi
if ! command -v dotnet >/dev/null; then
  echo "test-dotnet: the .NET SDK (dotnet) is not on PATH" >&2
  exit 1
fi
fail() {
  echo "test-dotnet: $*" >&2
  exit 1
}

out=$root/build/dotnet
feed=$out/feed
rm -rf "$feed"
natives=(-p:QuelmoNativeLibrary="$library")
[ -n "$arm64_library" ] && natives+=(-p:QuelmoNativeLinuxArm64="$arm64_library")
[ -n "$win_natives" ] && natives+=(-p:QuelmoNativeWinX64="$win_natives")
dotnet pack bindings/dotnet/src/Quelmo.Codecs -c Release -o "$feed" "${natives[@]}"
package=$(ls "$feed"/Quelmo.Codecs.*.nupkg)
version=$(basename "$package" .nupkg)
version=${version#Quelmo.Codecs.}
# Each native given is in the package byte for byte as it was tested.
unpacked=$out/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$package" 'runtimes/*' -d "$unpacked"
expect_native() {
  cmp -s "$unpacked/runtimes/$1" "$2" || fail "runtimes/$1 in $package is missing or differs from $2"
}
expect_native linux-x64/native/libQuelmoCodecs.so "$library"
[ -z "$arm64_library" ] || expect_native linux-arm64/native/libQuelmoCodecs.so "$arm64_library"
if [ -n "$win_natives" ]; then
  for dll in "$win_natives"/*.dll; do
    expect_native "win-x64/native/$(basename "$dll")" "$dll"
  done
fi
echo "test-dotnet: $(basename "$package"), $(du -b "$package" | cut -f1) bytes; natives per runtime:"
unzip -v "$package" | awk '$8 ~ /^runtimes\/[^/]+\/native\// {
    split($8, path, "/"); size[path[2]] += $1; packed[path[2]] += $3 }
  END { for (rid in size) printf "  %s: %d bytes, %d compressed\n", rid, size[rid], packed[rid] }'
cmake_version=$(sed -n 's/^project(QuelmoCodecs VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
commits=$(git rev-list --count HEAD)
[[ $version == "$cmake_version.$commits" || $version == "$cmake_version.$commits"-local.* ]] ||
  fail "package version $version is not $cmake_version.$commits (the CMake version and the commit count)"
listing=$(unzip -l "$package")
for entry in runtimes/linux-x64/native/libQuelmoCodecs.so lib/net8.0/Quelmo.Codecs.dll \
  lib/net10.0/Quelmo.Codecs.dll lib/net10.0/Quelmo.Codecs.xml LICENSE THIRD-PARTY-NOTICES.md README.md; do
  grep -q " $entry\$" <<<"$listing" || fail "$package does not carry $entry"
done
! grep -q '\.pdb$' <<<"$listing" || fail "$package carries a separate .pdb: the symbols belong inside the assembly"
nuspec=$(unzip -p "$package" Quelmo.Codecs.nuspec)
grep -q '<license type="expression">GPL-2.0-or-later</license>' <<<"$nuspec" ||
  fail "the package's license expression is not GPL-2.0-or-later"
grep -q '<releaseNotes>.' <<<"$nuspec" || fail "the package has no release notes"
# The repository is the clone's origin remote, without user or password;
# with no remote configured the package names none.
if origin=$(git remote get-url origin 2>/dev/null); then
  origin=$(sed -E 's|^([a-z+]+://)[^/@]*@|\1|' <<<"$origin")
  grep -qF "url=\"$origin\"" <<<"$nuspec" || fail "the package's repository is not the origin remote $origin"
else
  ! grep -q '<repository[^>]* url=' <<<"$nuspec" || fail "the package names a repository, but no remote is configured"
fi

# The package's README (what NuGet and IDEs show) says what the package
# carries and what a machine needs: its runtime table lists exactly the
# runtimes under runtimes/*/native and no other runtime is named, the glibc
# floor is the one check-natives.sh holds the libraries to, and every system
# library the library loads at run time is named.
readme=$(unzip -p "$package" README.md)
packed_rids=$(unzip -Z1 "$package" | sed -n 's|^runtimes/\([^/]*\)/native/.*|\1|p' | sort -u)
table_rids=$(sed -n 's/^| `\([a-z]*-[a-z0-9]*\)` |.*/\1/p' <<<"$readme" | sort -u)
[ "$packed_rids" = "$table_rids" ] ||
  fail "the package README's runtimes ($(echo $table_rids)) are not the packed ones ($(echo $packed_rids))"
named=$(grep -oE '\b(linux|linux-musl|win|osx)-(x64|x86|arm64|arm)\b' <<<"$readme" | sort -u)
unpacked_named=$(comm -23 <(echo "$named") <(echo "$packed_rids"))
[ -z "$unpacked_named" ] || fail "the package README names runtimes it does not carry: $(echo $unpacked_named)"
floor=$(sed -n 's/^glibc_floor=//p' scripts/check-natives.sh)
grep -q "glibc $floor or newer" <<<"$readme" || fail "the package README does not give the glibc floor $floor"
for soname in $(grep -rohE '"lib[A-Za-z0-9_.+-]+\.so\.[0-9]+"' src scripts/deps/va_loader.c | tr -d '"' | sort -u); do
  grep -qF "\`$soname\`" <<<"$readme" || fail "the package README does not name $soname, which the library loads at run time"
  grep -qF "\`$soname\`" README.md || fail "README.md does not name $soname, which the library loads at run time"
done
# The bundled libraries' source versions, from each codec stack built here.
notices=$(unzip -p "$package" THIRD-PARTY-NOTICES.md)
for stamps in build/deps/*/../stamps; do
  [ -d "$stamps" ] || continue
  for lib in ffmpeg x264 x265 opus speex speexdsp; do
    [ -f "$stamps/$lib" ] || continue
    source=$(cut -d' ' -f1 "$stamps/$lib")
    grep -qF "| $lib | ${source#"$lib"-} (" <<<"$notices" ||
      fail "THIRD-PARTY-NOTICES.md does not give $source, the source of $(realpath "$stamps/..")"
  done
  headers=$(cut -d' ' -f2 "$stamps/headers")
  grep -qF "| nv-codec-headers (libffmpeg-nvenc-dev) | ${headers%-*} (Debian $headers) |" <<<"$notices" ||
    fail "THIRD-PARTY-NOTICES.md does not give nv-codec-headers $headers"
done

dotnet test bindings/dotnet/tests/Quelmo.Codecs.Tests -c Release -p:QuelmoNativeLibrary="$library"
# Four plain decoders under a container's GC heap limit: their pictures live
# in native memory, so the managed heap never holds the largest picture; and
# undisposed decoders are collected there too, their native memory reported.
DOTNET_GCHeapHardLimit=0x20000000 dotnet test bindings/dotnet/tests/Quelmo.Codecs.Tests -c Release --no-build \
  -p:QuelmoNativeLibrary="$library" --filter "FullyQualifiedName~NativePictureMemoryTests|FullyQualifiedName~MemoryPressureTests"

# The examples are the READMEs', between their markers: readme_example MARKER [FILE].
readme_example() {
  sed -n "/<!-- $1:begin -->/,/<!-- $1:end -->/p" "${2:-README.md}" | sed '1,/^```csharp$/d; /^```$/,$d'
}

# A fresh app outside the binding's folder, with its own package folder, so
# that the package just packed is what it restores: make_app DIR NAME TFM MARKER [README].
make_app() {
  local app=$1 name=$2 tfm=$3 marker=$4 readme=${5:-README.md}
  rm -rf "$app"
  mkdir -p "$app"
  cat >"$app/$name.csproj" <<XML
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFramework>$tfm</TargetFramework>
    <ImplicitUsings>enable</ImplicitUsings>
    <Nullable>enable</Nullable>
    <!-- This machine has the newest runtime only: an app for an older one runs on it. -->
    <RollForward>Major</RollForward>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Quelmo.Codecs" Version="$version" />
  </ItemGroup>
</Project>
XML
  cat >"$app/nuget.config" <<XML
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <add key="local" value="$feed" />
    <add key="offline" value="/opt/nuget/packages" />
  </packageSources>
</configuration>
XML
  readme_example "$marker" "$readme" >"$app/Program.cs"
  [ -s "$app/Program.cs" ] || fail "no C# example between the $marker markers of $readme"
  dotnet restore "$app" --packages "$app/packages"
}

screen_app=$out/example-app
make_app "$screen_app" ScreenShareExample net10.0 dotnet-example
dotnet build "$screen_app" -c Release --no-restore
package_app=$out/package-example-app
make_app "$package_app" PackageExample net10.0 package-example bindings/dotnet/src/Quelmo.Codecs/README.md
dotnet build "$package_app" -c Release --no-restore
audio_apps=()
for tfm in net10.0 net8.0; do
  app=$out/audio-example-$tfm
  make_app "$app" VoiceExample "$tfm" dotnet-audio-example
  dotnet build "$app" -c Release --no-restore
  audio_apps+=("$app/bin/Release/$tfm/VoiceExample.dll")
done
# Native AOT: the binding must publish without a single trim or AOT warning.
aot_log=$out/example-app-aot.log
dotnet publish "$screen_app" -c Release -r linux-x64 -p:PublishAot=true --packages "$screen_app/packages" \
  -o "$screen_app/aot" 2>&1 | tee "$aot_log"
! grep -E 'warning (IL[0-9]+|CS[0-9]+)' "$aot_log" || fail "the AOT publish warned (above)"

for dll in "${audio_apps[@]}"; do
  echo "== $dll"
  dotnet "$dll" | tee "$out/audio-example.out"
  grep -q '^Speex [0-9]* bytes per 20 ms, Opus [0-9]* bytes per 10 ms$' "$out/audio-example.out" ||
    fail "the audio example printed no summary"
done

# The screen-share example captures the desktop: give it a private X display.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$screen_app/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$screen_app/display" ] && break
  sleep 0.1
done
export DISPLAY=:$(head -n1 "$screen_app/display")
dotnet "$screen_app/bin/Release/net10.0/ScreenShareExample.dll"
echo "== the package README's example"
dotnet "$package_app/bin/Release/net10.0/PackageExample.dll"
echo "== native AOT"
"$screen_app/aot/ScreenShareExample"

# A library whose dependency is missing: the first call says so in one line,
# naming the file, the runtime identifier and the missing piece (in the
# framework-dependent app and in the native AOT one).
stub=$out/probe-stub
rm -rf "$stub"
mkdir -p "$stub"
echo 'int quelmo_missing_piece(void) { return 0; }' >"$stub/piece.c"
echo 'int quelmo_missing_piece(void); int GetLastErrorCode(void) { return quelmo_missing_piece(); }' >"$stub/lib.c"
expect_probe_line() { # native-library-path command...
  local native=$1 status
  shift
  cp "$native" "$stub/real.so"
  cc -shared -fPIC -o "$stub/libquelmo_missing_piece.so" "$stub/piece.c"
  cc -shared -fPIC -o "$native" "$stub/lib.c" -L"$stub" -lquelmo_missing_piece
  rm "$stub/libquelmo_missing_piece.so"
  set +e
  "$@" 2>"$stub/stderr"
  status=$?
  set -e
  cp "$stub/real.so" "$native"
  head -n 3 "$stub/stderr"
  [ "$status" -ne 0 ] || fail "$* ran with a library whose dependency is missing"
  grep -q "DllNotFoundException: Quelmo.Codecs: cannot load $native (linux-x64): libquelmo_missing_piece.so, which libQuelmoCodecs.so needs, is not installed$" \
    "$stub/stderr" || fail "the failed load did not name the file, the runtime and the missing piece in one line"
}
expect_probe_line "$screen_app/bin/Release/net10.0/runtimes/linux-x64/native/libQuelmoCodecs.so" \
  dotnet "$screen_app/bin/Release/net10.0/ScreenShareExample.dll"
expect_probe_line "$screen_app/aot/libQuelmoCodecs.so" "$screen_app/aot/ScreenShareExample"
echo "test-dotnet: passed"
