#!/usr/bin/env bash
# The Windows setup under Wine, as a student and a school's deployment use it:
# builds build/packages/Mossbright-Setup-<version>-x64.exe, then, in a fresh
# prefix of its own (build/windows/installer-prefix; the tests' shared prefix
# is left alone) on a private X desktop:
#   - on Windows 7 the setup refuses, installing nothing;
#   - a silent install puts every file, the Start-menu shortcut and the
#     installed-apps entry in place;
#   - while Mossbright runs (its single-instance lock held by the host's own
#     code), the setup and the uninstaller refuse;
#   - the app starts from the shortcut and from its folder, and, Wine having
#     no WebView2 Runtime, ends at the message that says where to get it;
#   - a silent uninstall removes everything but the student's data folder;
#     installed again, an uninstall with /REMOVEDATA leaves nothing at all.
# Exits 0 when every check passed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"

# The app's message box needs a desktop: the whole test runs on one.
if [ -z "${MB_INSTALLER_TEST_DESKTOP:-}" ]; then
  export MB_INSTALLER_TEST_DESKTOP=1
  exec scripts/windows/desktop.sh "$0" "$@"
fi

# Wine is slow on a busy machine: every wait allows this long.
DEADLINE=${MB_WINE_DEADLINE:-120}
failures=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }
# check <what> <command...>: one check, its outcome on one line.
check() {
  local what=$1; shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}
# wait_for <what> <command...>: until the command succeeds, or the deadline.
wait_for() {
  local what=$1; shift
  local end=$((SECONDS + DEADLINE))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || { bad "$what (not within ${DEADLINE}s)"; return 1; }
    sleep 0.5
  done
  ok "$what"
}

# The programs and the setup.
bash scripts/windows/fetch-sources.sh
bash scripts/windows/fetch-webview2.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target mossbright localcloud mb_instance_probe >/dev/null
setup=$(bash scripts/windows/package.sh)
bin=$root/build/windows/bin
licenses=$root/build/windows/installer/licenses
probe=$root/build/windows/host/tests/mb_instance_probe.exe
version=$(sed -n 's/^project(mossbright VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$(basename "$setup")" = "Mossbright-Setup-$version-x64.exe" ] || die "the setup is named $(basename "$setup")"
ok "built $(basename "$setup") ($(($(stat -c %s "$setup") / 1024)) KiB)"

export WINEPREFIX=$root/build/windows/installer-prefix
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# The last run's server (it lingers a while) goes with its prefix.
[ -d "$WINEPREFIX" ] && { "$wineserver" -k >/dev/null 2>&1 || true; }
rm -rf "$WINEPREFIX"
wine=scripts/windows/wine-run.sh
$wine cmd /c exit 0 >/dev/null 2>&1 || true
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT

win_var() { $wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
unix_path() { $wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
local_win=$(win_var LOCALAPPDATA)
appdata_win=$(win_var APPDATA)
[ -n "$local_win" ] && [ -n "$appdata_win" ] || die "no LOCALAPPDATA/APPDATA in the prefix"
instdir_win="$local_win\\Programs\\Mossbright"
instdir=$(unix_path "$instdir_win")
datadir=$(unix_path "$local_win\\Mossbright")
shortcut=$(unix_path "$appdata_win\\Microsoft\\Windows\\Start Menu\\Programs")/Mossbright.lnk
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.mossbright.app'

has_key() { $wine reg query "$key" >/dev/null 2>&1; }
no_key() { ! has_key; }
absent() { [ ! -e "$1" ]; }
# reg_value <name>: the value's data as reg prints it (REG_DWORD as 0x…).
reg_value() {
  $wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print; exit }'
}
setup_run() { $wine "$setup" "$@" >/dev/null 2>&1; }

# Windows 7 (Wine's default): refused, nothing installed.
$wine winecfg /v win7 >/dev/null 2>&1
status=0; setup_run /S || status=$?
check "on Windows 7 the setup refuses (exit $status)" [ "$status" = 2 ]
check "and installs nothing" absent "$instdir"
check "and lists nothing in the installed apps" no_key
$wine winecfg /v win10 >/dev/null 2>&1

# The silent install.
status=0; setup_run /S || status=$?
check "the silent install succeeds (exit $status)" [ "$status" = 0 ]
for f in mossbright.exe localcloud.exe WebView2Loader.dll; do
  check "$f is installed as built" cmp -s "$bin/$f" "$instdir/$f"
done
check "the uninstaller is installed" test -s "$instdir/uninstall.exe"
for f in "$licenses"/*.txt; do
  check "the licence text $(basename "$f") is installed" cmp -s "$f" "$instdir/licenses/$(basename "$f")"
done
check "no other licence texts" diff <(ls "$licenses") <(ls "$instdir/licenses")
check "nothing else in the program folder" diff <(printf '%s\n' WebView2Loader.dll licenses localcloud.exe mossbright.exe uninstall.exe | LC_ALL=C sort) \
  <(ls "$instdir" | LC_ALL=C sort)
check "the Start-menu shortcut exists" test -s "$shortcut"
check "it starts the installed app" grep -aqF "$instdir_win\\mossbright.exe" "$shortcut"

check "the installed-apps entry exists" has_key
expect_value() { # <name> <data>
  local got; got=$(reg_value "$1")
  check "$1 is $2" [ "$got" = "$2" ]
}
expect_value DisplayName "Mossbright"
expect_value DisplayVersion "$version"
expect_value DisplayIcon "$instdir_win\\mossbright.exe,0"
expect_value Publisher "The Mossbright developers"
expect_value InstallLocation "$instdir_win"
expect_value UninstallString "\"$instdir_win\\uninstall.exe\""
expect_value QuietUninstallString "\"$instdir_win\\uninstall.exe\" /S"
expect_value NoModify 0x1
expect_value NoRepair 0x1
size_kib=$(($(reg_value EstimatedSize)))
files_kib=$(($(find "$instdir" -type f -printf '%s+' 2>/dev/null)0 >> 10))
check "EstimatedSize ($size_kib KiB) is the installed files' size ($files_kib KiB)" \
  [ "$size_kib" -ge $((files_kib * 9 / 10)) -a "$size_kib" -le $((files_kib * 11 / 10 + 8)) ]

# While Mossbright runs, the setup and the uninstaller refuse. The probe takes
# the single instance with the host's own code, as the app does at start.
probe_err=$(mktemp)
$wine "$probe" com.mossbright.app </dev/null >/dev/null 2>"$probe_err" &
probe_pid=$!
wait_for "a running Mossbright holds the instance" grep -q '^first' "$probe_err" || true
status=0; setup_run /S || status=$?
check "the setup refuses while Mossbright runs (exit $status)" [ "$status" = 2 ]
# `_?=` runs the uninstaller in place, so its exit status is seen here.
status=0; $wine "$instdir_win\\uninstall.exe" /S "_?=$instdir_win" >/dev/null 2>&1 || status=$?
check "the uninstaller refuses while Mossbright runs (exit $status)" [ "$status" = 2 ]
check "and keeps the app" test -f "$instdir/mossbright.exe"
check "and its entry" has_key
kill "$probe_pid" 2>/dev/null || true
wait "$probe_pid" 2>/dev/null || true
rm -f "$probe_err"

# The app from the Start menu: Wine has no WebView2 Runtime, so it ends at
# the message that says where to get it.
# message_box: the app's message box, when it is on the screen.
message_box() {
  local id
  for id in $(xdotool search --onlyvisible --class 'mossbright.exe' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "Mossbright" ] && { echo "$id"; return 0; }
  done
  return 1
}
box_shown() { message_box >/dev/null; }
press_ok() { xdotool windowactivate --sync "$(message_box)" key --clearmodifiers Return >/dev/null 2>&1 || true; }
ended() { ! kill -0 "$1" 2>/dev/null; }

$wine start /wait /unix "$shortcut" >/dev/null 2>&1 &
app=$!
if wait_for "started from the Start-menu shortcut, the app shows its message" box_shown; then
  press_ok
  wait_for "and ends once it is answered" ended "$app" || true
fi
kill "$app" 2>/dev/null || true

app_err=$(mktemp)
$wine "$instdir_win\\mossbright.exe" 2>"$app_err" >/dev/null &
app=$!
if wait_for "started from its folder, the app shows its message" box_shown; then
  press_ok
  if wait_for "and ends once it is answered" ended "$app"; then
    status=0; wait "$app" || status=$?
    check "with exit status 1 (got $status)" [ "$status" = 1 ]
    check "saying the WebView2 Runtime is missing" grep -qF 'Mossbright needs the Microsoft Edge WebView2 Runtime' "$app_err"
    check "and where to get it" grep -qF 'https://go.microsoft.com/fwlink/p/?LinkId=2124703' "$app_err"
  fi
fi
kill "$app" 2>/dev/null || true
rm -f "$app_err"

# The student's data, then the silent uninstall a deployment tool runs: the
# entry's QuietUninstallString.
mkdir -p "$datadir/data"
echo "a week of focus sessions" >"$datadir/data/student-notes.txt"
quiet=$(reg_value QuietUninstallString)
uninstaller=${quiet#\"}; uninstaller=${uninstaller%%\"*}
$wine "$uninstaller" /S >/dev/null 2>&1 || true
wait_for "the silent uninstall removes the installed-apps entry" no_key || true
check "and the program folder" absent "$instdir"
check "and the Start-menu shortcut" absent "$shortcut"
check "but keeps the student's data" grep -qxF "a week of focus sessions" "$datadir/data/student-notes.txt"

# Again, asking for the data to go too.
status=0; setup_run /S || status=$?
check "installed again (exit $status)" [ "$status" = 0 ]
check "the student's data is still there" test -f "$datadir/data/student-notes.txt"
$wine "$instdir_win\\uninstall.exe" /S /REMOVEDATA >/dev/null 2>&1 || true
wait_for "uninstalled with /REMOVEDATA, the entry goes" no_key || true
check "and the program folder" absent "$instdir"
check "and the Start-menu shortcut" absent "$shortcut"
check "and the data folder" absent "$datadir"

if [ "$failures" -gt 0 ]; then
  echo "installer: $failures check(s) failed"
  exit 1
fi
echo "installer: every check passed"
