#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix
# (build/windows/wine-prefix unless WINEPREFIX is set): a fresh 64-bit prefix
# made on first use, quiet, with one long-lived wineserver so that each
# program starts in a fraction of a second (one per X display). Exits with
# the program's status.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wine-prefix}
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

# Tests run side by side: the first one makes the prefix, the others wait.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >/dev/null 2>&1 || true
fi
# A server that stays for a while after the last program ends. When it is
# new, the prefix's background services start with the first program and
# would inherit its standard streams, holding a caller's pipe open long after
# that program ended: start them here, on /dev/null.
# (Debian's Wine keeps its server socket in /tmp/wine-XXXXXX/server-DEV-INODE.)
server=server-$(printf '%x-%x' "0x$(stat -c %D "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
running=0
for socket in /tmp/wine-*/"$server"/socket "/tmp/.wine-$(id -u)/$server/socket"; do
  [ -S "$socket" ] && running=1
done
# The server's desktop process keeps the X display (and its screen size) it
# started on: a program on another display gets a new server.
display=${DISPLAY:-none}
if [ "$running" = 1 ] && [ "$(cat "$WINEPREFIX.display" 2>/dev/null)" != "$display" ]; then
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  running=0
fi
if [ "$running" = 0 ]; then
  "$wineserver" -p60 </dev/null >/dev/null 2>&1 || true
  "$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
  echo "$display" >"$WINEPREFIX.display"
fi
flock -u 9
exec 9>&-
exec "$wine" "$@"
