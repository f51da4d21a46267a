#!/usr/bin/env bash
# Installs the Debian packages and npm dependencies the build and tests need.
# Idempotent: packages already present are skipped, apt-get update runs at most once.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # native libraries
  libboost-dev libsqlite3-dev libssl-dev libcurl4-openssl-dev libbrotli-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # browser and desktop tests
  chromium xvfb xauth openbox dbus dbus-x11 xdotool wmctrl x11-utils imagemagick
  notification-daemon libnotify-bin fonts-dejavu-core fonts-noto-color-emoji
  # packaging and class-server tests
  dpkg-dev appstream desktop-file-utils iproute2 openssl curl python3
  # the Windows build and its tests: mingw-w64 (posix threads), zlib for
  # mingw, GoogleTest's sources, Tcl for SQLite's amalgamation, Wine
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  libz-mingw-w64-dev googletest tcl wine wine64
  # the Windows installer
  nsis
  # runtime
  nodejs npm
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The Windows build compiles SQLite and brotli from Debian's source packages
# (scripts/windows/fetch-sources.sh), which apt fetches only with a deb-src line.
need_update=0
src_list=/etc/apt/sources.list.d/mossbright-src.sources
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  deb_sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$deb_sources" ]; then
    # The same archives as the binary packages, for sources.
    sed 's/^Types: deb$/Types: deb-src/' "$deb_sources" | $SUDO tee "$src_list" >/dev/null
  else
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\nTypes: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: %s-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$codename" "$codename" "$codename" | $SUDO tee "$src_list" >/dev/null
  fi
  need_update=1
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# nodejs may come from elsewhere; only ask apt when the commands are absent
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
filtered=()
for p in "${missing[@]}"; do [ -n "$p" ] && filtered+=("$p"); done

export DEBIAN_FRONTEND=noninteractive
if [ ${#filtered[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#filtered[@]} -gt 0 ]; then
  echo "installing: ${filtered[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends "${filtered[@]}" >/dev/null
fi

# The .NET SDK is not a Debian package: machines that build for Windows come
# with it. It restores the WebView2 SDK from NuGet (scripts/windows/fetch-webview2.sh).
if ! command -v dotnet >/dev/null; then
  echo "note: the dotnet command (the .NET SDK) is missing; the Windows stage needs it to restore the WebView2 SDK from NuGet" >&2
fi

# npm workspace: install when the lockfile is newer than the install stamp
if [ -f package-lock.json ]; then
  stamp=node_modules/.install-stamp
  if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
    npm ci --no-audit --no-fund
    touch "$stamp"
  fi
fi
