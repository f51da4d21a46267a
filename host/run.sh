#!/usr/bin/env bash
# Starts the desktop app from the release build when a display exists.
#   host/run.sh            exec build/bin/mossbright (it starts build/bin/localcloud itself)
# Exit status 3 means "no display here": the caller should fall back to the
# browser version. Status 2 means the host is not built (run `make build`).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
host="$root/build/bin/mossbright"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "host/run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset)" >&2
  exit 3
fi
if [ ! -x "$host" ]; then
  echo "host/run.sh: $host is missing; run \`make build\` first" >&2
  exit 2
fi
exec "$host"
