#!/usr/bin/env bash
# Runs a command on a private X desktop (Xvfb with openbox as window
# manager), so the Windows programs' windows under Wine are real X windows
# that are mapped, focused and closed as on a desktop. Usage: desktop.sh CMD...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: desktop.sh CMD..." >&2; exit 2; }
exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r display <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display
openbox >/dev/null 2>&1 &
wm=$!
cleanup() { kill "$wm" "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
# The window manager owns the screen before the first window is mapped.
for _ in $(seq 1 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
"$@"
