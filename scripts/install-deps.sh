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
  # runtime
  nodejs npm
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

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

if [ ${#filtered[@]} -gt 0 ]; then
  echo "installing: ${filtered[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${filtered[@]}" >/dev/null
fi

# npm workspace: install when the lockfile is newer than the install stamp
if [ -f package-lock.json ]; then
  stamp=node_modules/.install-stamp
  if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
    npm ci --no-audit --no-fund
    touch "$stamp"
  fi
fi
