#!/usr/bin/env bash
# Builds the Windows installer build/packages/Mossbright-Setup-<version>-x64.exe
# from a built Windows folder with NSIS (installer/windows/mossbright.nsi):
# gathers the licence texts of everything the setup ships (the WebView2 SDK's
# from its NuGet package, SQLite's and brotli's from their source packages,
# the others from the Debian packages the build took them from), then runs
# makensis. Prints the installer's path.
#
#   scripts/windows/package.sh [BIN_DIR (build/windows/bin)] [OUT_DIR (build/packages)]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"

bin=$(realpath -m "${1:-build/windows/bin}")
out=$(realpath -m "${2:-build/packages}")
third_party=$root/build/third_party
icon=$root/build/windows/host/icons/icon.ico

version=$(sed -n 's/^project(mossbright VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 2; }
for f in "$bin/mossbright.exe" "$bin/localcloud.exe" "$bin/WebView2Loader.dll" "$icon"; do
  [ -f "$f" ] || { echo "package-windows: $f is missing (cmake --build --preset windows --target mossbright localcloud)" >&2; exit 2; }
done
command -v makensis >/dev/null || { echo "package-windows: makensis is missing (scripts/install-deps.sh installs nsis)" >&2; exit 2; }

stage=$root/build/windows/installer
licenses=$stage/licenses
rm -rf "$stage" && mkdir -p "$licenses"

# The Debian copyright file of the package that installed `file`.
copyright_of() {
  local package
  package=$(dpkg -S "$1" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$package" ] || { echo "package-windows: no Debian package owns $1" >&2; exit 1; }
  local doc=/usr/share/doc/$package/copyright
  [ -f "$doc" ] || { echo "package-windows: $doc is missing" >&2; exit 1; }
  echo "$doc"
}
package_of() { dpkg -S "$1" | head -1 | cut -d: -f1; }
version_of() { dpkg-query -W -f='${Version}' "$1"; }

# licence <file name> <what it covers> <source text>: the text under a short header.
licence() {
  local name=$1 what=$2 text=$3
  [ -s "$text" ] || { echo "package-windows: the licence text $text is missing or empty" >&2; exit 1; }
  { printf '%s\r\n\r\n' "$what"; sed 's/\r$//; s/$/\r/' "$text"; } >"$licenses/$name"
}

# The stand-alone "License: NAME" paragraph of a machine-readable Debian
# copyright file, as plain text.
licence_paragraph() {
  awk -v want="License: $2" '
    $0 == want { inside = 1; body = 0; next }
    inside && /^[ \t]/ { body = 1; line = substr($0, 2); if (line == ".") line = ""; print line; next }
    inside { if (body) exit; inside = 0 }
  ' "$1"
}

# Mossbright's own licence, once the repository has one.
for own in LICENSE LICENSE.md LICENSE.txt COPYING; do
  if [ -f "$own" ]; then licence Mossbright.txt "Mossbright" "$own"; break; fi
done

licence WebView2Loader.txt "WebView2Loader.dll: the Microsoft Edge WebView2 SDK's loader, shipped unchanged from its NuGet package." \
  "$third_party/webview2/LICENSE.txt"
licence SQLite.txt "SQLite, compiled into localcloud.exe from Debian's source package." "$third_party/sqlite/LICENSE.md"
licence brotli.txt "brotli, compiled into both programs from Debian's source package." "$third_party/brotli/LICENSE"

zlib=/usr/x86_64-w64-mingw32/lib/libz.a
licence zlib.txt "zlib, linked into the programs from Debian's $(package_of "$zlib") $(version_of "$(package_of "$zlib")")." \
  "$(copyright_of "$zlib")"

json=/usr/include/nlohmann/json.hpp
licence nlohmann-json.txt "nlohmann/json, from Debian's $(package_of "$json") $(version_of "$(package_of "$json")")." \
  "$(copyright_of "$json")"

boost=/usr/include/boost/version.hpp
boost_text=$stage/boost.txt
licence_paragraph "$(copyright_of "$boost")" BSL-1.0 >"$boost_text"
grep -q 'Boost Software License' "$boost_text" || { echo "package-windows: no Boost Software License in $(copyright_of "$boost")" >&2; exit 1; }
licence Boost.txt "Boost (Asio, Beast and the libraries they use), from Debian's $(package_of "$boost") $(version_of "$(package_of "$boost")")." \
  "$boost_text"

crt=/usr/x86_64-w64-mingw32/lib/libwinpthread.a
licence mingw-w64-runtime.txt "The mingw-w64 runtime (C runtime start-up and winpthreads), linked into the programs from Debian's $(package_of "$crt") $(version_of "$(package_of "$crt")")." \
  "$(copyright_of "$crt")"

libstdcxx=$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++.a)
licence gcc-runtime.txt "The GCC runtime libraries (libstdc++, libgcc), linked into the programs under the GCC Runtime Library Exception, from Debian's $(package_of "$libstdcxx") $(version_of "$(package_of "$libstdcxx")")." \
  "$(copyright_of "$libstdcxx")"
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$licenses/gcc-runtime.txt" ||
  { echo "package-windows: the GCC runtime library exception is not in $(copyright_of "$libstdcxx")" >&2; exit 1; }

mkdir -p "$out"
setup=$out/Mossbright-Setup-$version-x64.exe
makensis -V2 -WX -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DBIN_DIR="$bin" -DLICENSE_DIR="$licenses" -DICON="$icon" -DOUT_FILE="$setup" \
  installer/windows/mossbright.nsi >"$stage/makensis.log" 2>&1 || {
  cat "$stage/makensis.log" >&2; echo "package-windows: makensis failed" >&2; exit 1; }
echo "$setup"
