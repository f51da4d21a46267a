#!/usr/bin/env bash
# Builds the Debian package mossbright_<version>_<arch>.deb from a built
# native build folder: installs it under /usr into a staging root, strips the
# executables, computes the runtime dependencies from their shared libraries
# with dpkg-shlibdeps, and packs it with dpkg-deb. Prints the package's path.
#
#   scripts/package-deb.sh [BUILD_DIR (build/release)] [OUT_DIR (build/packages)]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
out=${2:-build/packages}
[ -f "$build/cmake_install.cmake" ] || { echo "package-deb: $build is not a configured build (run make build)" >&2; exit 2; }

version=$(sed -n 's/^project(mossbright VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "package-deb: no version in CMakeLists.txt" >&2; exit 2; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/mossbright" "$root/usr/bin/localcloud"
install -Dm644 README.md "$root/usr/share/doc/mossbright/README.md"

# dpkg-shlibdeps reads the source package's control file; a minimal one will do.
mkdir -p "$stage/debian"
printf 'Source: mossbright\n\nPackage: mossbright\nArchitecture: any\n' >"$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O -xmossbright root/usr/bin/mossbright root/usr/bin/localcloud 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: mossbright
Version: $version
Architecture: $arch
Maintainer: Mossbright developers <developers@mossbright.invalid>
Installed-Size: $installed_size
Depends: $depends
Recommends: fonts-noto-color-emoji, gstreamer1.0-plugins-good
Section: education
Priority: optional
Description: Pixel-art study timer with rooms, challenges and streaks
 Mossbright runs a focus, pomodoro or stopwatch timer over an animated pixel
 scene. Finished focus sessions drive levels, a daily goal, a day streak and
 achievements; study rooms, challenges, friends, a planner and statistics
 surround the timer.
 .
 The app runs on its bundled local server (localcloud), which a class can
 also run as a shared server on its own network (mossbright-localcloud.service).
CONTROL
(cd "$root" && find etc -type f | sed 's|^|/|') >"$root/DEBIAN/conffiles"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/mossbright" "$root/usr/bin/localcloud"

mkdir -p "$out"
deb="$out/mossbright_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
