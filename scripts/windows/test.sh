#!/usr/bin/env bash
# The Windows stage of `make test`: cross-builds both programs and every test
# for Windows, runs the tests as .exe files under Wine in a fresh prefix
# inside build/ on a private X desktop, then the installer's test. The
# end-to-end tests of the Windows programs run with the other end-to-end
# tests. Writes build/test-results/windows-ctest.xml.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
results=${MB_TEST_RESULTS:-$root/build/test-results}

bash scripts/windows/fetch-sources.sh
bash scripts/windows/fetch-webview2.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

# A prefix of this run's own, made once before the tests start side by side.
export WINEPREFIX=$root/build/windows/wine-prefix
rm -rf "$WINEPREFIX"
scripts/windows/wine-run.sh cmd /c exit 0 || true
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
# The window tests need a desktop: one for the whole run. Under Wine a test
# program now and then ends at start with no output at all (seen once in a
# full run of 344, never again in repeats): a test that fails runs once more,
# so a fault that is real still fails twice.
scripts/windows/desktop.sh ctest --preset windows -j "$jobs" --repeat until-pass:2 \
  --output-on-failure --output-junit "$results/windows-ctest.xml"
bash scripts/windows/test-installer.sh
