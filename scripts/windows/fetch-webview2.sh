#!/usr/bin/env bash
# Brings the WebView2 SDK for the host's Windows build from NuGet, with the
# dotnet CLI: the version pinned in webview2-sdk/webview2-sdk.csproj, its
# content hash checked against webview2-sdk/packages.lock.json (locked mode
# refuses anything else). Writes build/third_party/webview2/{include,x64}:
# the SDK's C header and the x64 loader DLL, used straight from the package.
# Idempotent.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${1:-$root/build/third_party}
project=$root/scripts/windows/webview2-sdk
version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\[\([0-9.]*\)\]".*/\1/p' "$project/webview2-sdk.csproj")
[ -n "$version" ] || { echo "no pinned WebView2 SDK version in $project/webview2-sdk.csproj" >&2; exit 1; }

dest=$out/webview2
stamp=$dest/.version
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] && [ -f "$dest/include/WebView2.h" ] && [ -f "$dest/x64/WebView2Loader.dll" ]; then
  exit 0
fi
command -v dotnet >/dev/null || { echo "the dotnet CLI is needed to restore the WebView2 SDK from NuGet" >&2; exit 1; }

# The restore runs in a copy under build/, so the source tree stays clean.
work=$out/webview2-restore
rm -rf "$work" && mkdir -p "$work"
cp "$project/webview2-sdk.csproj" "$project/packages.lock.json" "$work/"
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
echo "restoring the WebView2 SDK $version from NuGet"
if ! dotnet restore "$work/webview2-sdk.csproj" --locked-mode --packages "$work/packages" >"$work/restore.log" 2>&1; then
  cat "$work/restore.log" >&2
  echo "could not restore the WebView2 SDK $version (its hash must match packages.lock.json)" >&2
  exit 1
fi
package=$work/packages/microsoft.web.webview2/$version
rm -rf "$dest" && mkdir -p "$dest/include" "$dest/x64"
cp "$package/build/native/include/WebView2.h" "$dest/include/"
cp "$package/build/native/x64/WebView2Loader.dll" "$dest/x64/"
cp "$package/LICENSE.txt" "$dest/LICENSE.txt"
echo "$version" >"$stamp"
echo "WebView2 SDK $version ready in $dest"
