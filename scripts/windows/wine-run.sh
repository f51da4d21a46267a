#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix
# (build/windows/wine-prefix unless WINEPREFIX is set): a fresh 64-bit prefix
# made on first use, quiet, with one long-lived wineserver so that each
# program starts in a fraction of a second. Exits with the program's status.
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
# A server that stays for a while after the last program ends.
"$wineserver" -p60 >/dev/null 2>&1 || true
flock -u 9
exec 9>&-
exec "$wine" "$@"
