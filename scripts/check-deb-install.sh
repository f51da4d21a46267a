#!/usr/bin/env bash
# Installs the Debian package on this machine the way a student does
# (`apt install ./mossbright_*.deb`), starts it from its desktop entry under
# a private Xvfb display, checks that the window and its local cloud come up,
# closes it, and removes the package again, checking that none of its files
# stay behind. Needs root on Debian 12 (or another apt system); it changes
# this machine's package set for the duration of the run.
#
#   scripts/check-deb-install.sh [DEB (built from build/release when omitted)]
#
# Ends with "problems: 0" when every step held.
set -uo pipefail
cd "$(dirname "$0")/.."

[ "$(id -u)" = 0 ] || { echo "check-deb-install: needs root (it runs apt)" >&2; exit 2; }
command -v apt-get >/dev/null || { echo "check-deb-install: no apt-get here" >&2; exit 2; }
if dpkg -s mossbright >/dev/null 2>&1; then
  echo "check-deb-install: mossbright is already installed; remove it first" >&2
  exit 2
fi

work=$(mktemp -d)
xvfb_pid=''
wm_pid=''
app_pid=''
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  dpkg -s mossbright >/dev/null 2>&1 && apt-get remove --purge -y mossbright >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

problems=0
fail() { echo "FAIL: $*"; problems=$((problems + 1)); }

deb=${1:-}
if [ -z "$deb" ]; then
  deb=$(bash scripts/package-deb.sh build/release "$work/out") || { echo "check-deb-install: building the package failed" >&2; exit 1; }
fi
deb=$(realpath "$deb")

# 1. Install with apt, which resolves the package's dependencies.
if apt-get install -y --no-install-recommends "$deb" >"$work/apt-install.log" 2>&1; then
  echo "installed: ok ($(dpkg-query -W -f '${Package} ${Version}' mossbright))"
else
  cat "$work/apt-install.log"
  fail "apt install"
  echo "problems: $problems"
  exit 1
fi
dpkg -L mossbright | while read -r path; do [ -f "$path" ] && echo "$path"; done >"$work/files"
echo "files: $(wc -l <"$work/files")"

# 2. Start it from its desktop entry on a private display and session bus.
entry=/usr/share/applications/com.mossbright.app.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -1 | sed 's/ %[fFuU]//g')
[ -n "$exec_line" ] || fail "no Exec line in $entry"
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r -t 10 display <&3 || fail "Xvfb did not start"
# A window manager, so closing the window is the request a student's desktop sends.
DISPLAY=":$display" openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
home="$work/home"
mkdir -p "$home" "$work/run" && chmod 700 "$work/run"
env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY=":$display" XDG_RUNTIME_DIR="$work/run" \
  dbus-run-session -- sh -c "$exec_line" >"$work/app.log" 2>&1 &
app_pid=$!

window=''
for _ in $(seq 1 150); do
  window=$(DISPLAY=":$display" xdotool search --onlyvisible --class mossbright 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.2
done
if [ -n "$window" ]; then
  echo "window: ok ($(DISPLAY=":$display" xdotool getwindowname "$window"))"
else
  fail "no window appeared"
fi
cloud=''
for _ in $(seq 1 100); do
  cloud=$(pgrep -x localcloud -u 0 | while read -r p; do
    grep -q "$home" "/proc/$p/cmdline" 2>/dev/null && echo "$p"
  done | head -1)
  [ -n "$cloud" ] && break
  sleep 0.2
done
[ -n "$cloud" ] && echo "local cloud: ok (pid $cloud)" || fail "the local cloud child did not start"

# 3. Close the window: the app and its local cloud end.
[ -n "$window" ] && DISPLAY=":$display" wmctrl -i -c "$window"
for _ in $(seq 1 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$app_pid" 2>/dev/null; then fail "the app did not end when its window closed"; fi
app_pid=''
if [ -n "$cloud" ]; then
  for _ in $(seq 1 50); do kill -0 "$cloud" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$cloud" 2>/dev/null && fail "the local cloud outlived the app"
fi
[ "$problems" = 0 ] && echo "started: ok"

# 4. Remove it: every file it installed is gone.
if apt-get remove --purge -y mossbright >"$work/apt-remove.log" 2>&1; then
  left=$(while read -r path; do [ -e "$path" ] && echo "$path"; done <"$work/files")
  if [ -n "$left" ]; then fail "files left after removal: $left"; else echo "removed: ok"; fi
else
  cat "$work/apt-remove.log"
  fail "apt remove"
fi
[ "$problems" = 0 ] || { echo "app log:"; tail -20 "$work/app.log"; }
echo "problems: $problems"
[ "$problems" = 0 ]
