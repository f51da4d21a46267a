#!/usr/bin/env bash
# Starts the built app: the desktop window when a display exists and the host
# is built, otherwise the browser version on a fixed loopback port.
set -euo pipefail
cd "$(dirname "$0")/.."

PORT=${MB_PORT:-5317}
bin=build/bin

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/mossbright" ]; then
  exec "$bin/mossbright"
fi

if [ -x "$bin/localcloud" ]; then
  data=${XDG_DATA_HOME:-$HOME/.local/share}/com.mossbright.app/cloud
  mkdir -p "$data"
  echo "Mossbright is running at http://127.0.0.1:$PORT/"
  exec "$bin/localcloud" --port "$PORT" --data "$data" --static ui/dist
fi

exec node scripts/serve-static.mjs ui/dist "$PORT"
