#!/usr/bin/env bash
# Brings the C libraries the Windows build compiles from source: SQLite and
# brotli, from Debian's source packages (with Debian's patches), at pinned
# versions whose .dsc digests are checked here; dpkg-source then checks every
# tarball against its .dsc. Writes build/third_party/{sqlite,brotli}; SQLite's
# single-file build (sqlite3.c) is generated with its own Tcl script.
# Needs a deb-src line (scripts/install-deps.sh adds one). Idempotent.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${1:-$root/build/third_party}

# name  version  sha256 of the .dsc
PINS=(
  "sqlite3 3.40.1-2+deb12u2 ee3459ae9d00939741c7708fc1b8ce1bde12d8c3fb1dfa005bbbc8651d884e23"
  "brotli 1.0.9-2 8c4c86748ec9770e08b60233d658593650444b04a452dc5b607ed5b5537b683e"
)

stamp=$out/.sources
want=$(printf '%s\n' "${PINS[@]}")
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -f "$out/sqlite/sqlite3.c" ] && [ -d "$out/brotli/c" ]; then
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/mb-win-sources.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
for pin in "${PINS[@]}"; do
  read -r name version digest <<<"$pin"
  echo "fetching the $name $version source package"
  # apt checks each file against the signed archive index.
  if ! apt-get source --download-only --only-source -qq "$name=$version" >/dev/null 2>apt.err; then
    cat apt.err >&2
    echo "could not fetch the $name $version source package; is there a deb-src line? (scripts/install-deps.sh adds one)" >&2
    exit 1
  fi
  dsc=$(ls "${name}_"*.dsc)
  echo "$digest  $dsc" | sha256sum --quiet -c - || { echo "$dsc does not match its pinned digest" >&2; exit 1; }
  dpkg-source -x "$dsc" "$name" >/dev/null 2>&1 || { echo "dpkg-source could not unpack $dsc" >&2; exit 1; }
done

# SQLite's amalgamation, made by its own build from the patched tree.
mkdir sqlite-build
( cd sqlite-build && ../sqlite3/configure --disable-tcl >configure.log 2>&1 && make sqlite3.c >make.log 2>&1 ) || {
  cat sqlite-build/configure.log sqlite-build/make.log >&2 2>/dev/null || true
  echo "could not generate sqlite3.c" >&2; exit 1; }

rm -rf "$out/sqlite" "$out/brotli"
mkdir -p "$out/sqlite" "$out/brotli"
cp sqlite-build/sqlite3.c sqlite-build/sqlite3.h sqlite3/LICENSE.md "$out/sqlite/"
cp -r brotli/c brotli/LICENSE "$out/brotli/"
echo "$want" >"$stamp"
echo "Windows sources ready in $out"
