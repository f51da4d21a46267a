# Sourced by the localcloud benches: runnable_localcloud BIN prints a command
# that runs BIN. A Windows build (a .exe, e.g. build/windows/bin/localcloud.exe)
# is wrapped so it runs under Wine through scripts/windows/wine-run.sh; the
# figures then include Wine's own cost, which the --help floor shows.
runnable_localcloud() {
  local bin=$1
  if [[ "$bin" != *.exe ]]; then
    echo "$bin"
    return
  fi
  local root wrapper
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  mkdir -p "$root/build/bench-wine"
  wrapper="$root/build/bench-wine/$(basename "$(dirname "$(realpath "$bin")")")-$(basename "$bin" .exe)"
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$root/scripts/windows/wine-run.sh" "$(realpath "$bin")" >"$wrapper"
  chmod +x "$wrapper"
  echo "$wrapper"
}
