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

library=$root/build/release/libQuelmoCodecs.so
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
dotnet pack bindings/dotnet/src/Quelmo.Codecs -c Release -o "$feed" -p:QuelmoNativeLibrary="$library"
package=$(ls "$feed"/Quelmo.Codecs.*.nupkg)
version=$(basename "$package" .nupkg)
version=${version#Quelmo.Codecs.}
listing=$(unzip -l "$package")
grep -q ' runtimes/linux-x64/native/libQuelmoCodecs.so$' <<<"$listing" || {
  echo "test-dotnet: $package does not carry runtimes/linux-x64/native/libQuelmoCodecs.so" >&2
  exit 1
}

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
