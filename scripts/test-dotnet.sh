#!/usr/bin/env bash
# The .NET binding against the release build: packs Quelmo.Codecs with
# build/release/libQuelmoCodecs.so inside, runs its xunit tests, then builds
# a fresh console app from the README's C# example that references the
# package from a local folder feed, and runs it on a private X display.
# Restores offline: the only package sources are that feed and the SDK's
# fixed folder (bindings/dotnet/nuget.config).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
  DOTNET_CLI_WORKLOAD_UPDATE_NOTIFY_DISABLE=1 DOTNET_GENERATE_ASPNET_CERTIFICATE=false

# The package carries the linux-x64 library and, when given, the linux-arm64
# one and the win-x64 folder (QuelmoCodecs.dll with its codec DLLs).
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

out=$root/build/dotnet
feed=$out/feed
rm -rf "$feed"
dotnet pack bindings/dotnet/src/Quelmo.Codecs -c Release -o "$feed" -p:QuelmoNativeLibrary="$library" \
  -p:QuelmoNativeLinuxArm64="$arm64_library" -p:QuelmoNativeWinX64="$win_natives"
package=$(ls "$feed"/Quelmo.Codecs.*.nupkg | grep -v '\.snupkg$' | head -n1)
version=$(basename "$package" .nupkg)
version=${version#Quelmo.Codecs.}
# Each native in the package is byte for byte the file that was tested.
unpacked=$out/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$package" 'runtimes/*' -d "$unpacked"
expect_native() {
  if ! cmp -s "$unpacked/runtimes/$1" "$2"; then
    echo "test-dotnet: runtimes/$1 in $package is missing or differs from $2" >&2
    exit 1
  fi
}
expect_native linux-x64/native/libQuelmoCodecs.so "$library"
[ -n "$arm64_library" ] && expect_native linux-arm64/native/libQuelmoCodecs.so "$arm64_library"
if [ -n "$win_natives" ]; then
  for dll in "$win_natives"/*.dll; do
    expect_native "win-x64/native/$(basename "$dll")" "$dll"
  done
fi
echo "test-dotnet: $(basename "$package"), $(du -b "$package" | cut -f1) bytes; natives per runtime:"
unzip -v "$package" | awk '$8 ~ /^runtimes\/[^/]+\/native\// {
    split($8, path, "/"); size[path[2]] += $1; packed[path[2]] += $3 }
  END { for (rid in size) printf "  %s: %d bytes, %d compressed\n", rid, size[rid], packed[rid] }'

dotnet test bindings/dotnet/tests/Quelmo.Codecs.Tests -c Release -p:QuelmoNativeLibrary="$library"

# A fresh app outside the binding's folder, with its own package folder, so
# that the package just packed is what it restores.
app=$out/example-app
rm -rf "$app"
mkdir -p "$app"
cat >"$app/ScreenShareExample.csproj" <<XML
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFramework>net10.0</TargetFramework>
    <ImplicitUsings>enable</ImplicitUsings>
    <Nullable>enable</Nullable>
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
    <clear />
    <add key="local" value="$feed" />
    <add key="offline" value="/opt/nuget/packages" />
  </packageSources>
</configuration>
XML
# The example is the README's, between its markers.
sed -n '/<!-- dotnet-example:begin -->/,/<!-- dotnet-example:end -->/p' README.md |
  sed '1,/^```csharp$/d; /^```$/,$d' >"$app/Program.cs"
if [ ! -s "$app/Program.cs" ]; then
  echo "test-dotnet: no C# example between the README's dotnet-example markers" >&2
  exit 1
fi
dotnet restore "$app" --packages "$app/packages"
dotnet build "$app" -c Release --no-restore

# The example captures the desktop: give it a private X display.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$app/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$app/display" ] && break
  sleep 0.1
done
DISPLAY=:$(head -n1 "$app/display") dotnet "$app/bin/Release/net10.0/ScreenShareExample.dll"
