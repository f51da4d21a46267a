#!/usr/bin/env bash
# `make check`: the short loop of daily work. Rebuilds what changed and runs
# the tests of the folders that changed: uncommitted changes and new files by
# default, or everything since BASE (`make check BASE=main~3`). Ends like
# `make test`, with stage times and "N passed, N failed, N skipped".
# The full suite (`make test`) still runs everything, the fuzz runs too.
# `scripts/check.sh --plan` prints what would run, and runs nothing.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
results=build/check-results
rm -rf "$results"; mkdir -p "$results"
source scripts/lib/stage.sh

base=${BASE:-HEAD}
mapfile -t changed < <({ git diff --name-only "$base" --; git ls-files --others --exclude-standard; } | sort -u)
if [ "${#changed[@]}" -eq 0 ]; then
  echo "Nothing changed since $base."
  exit 0
fi

declare -A e2e=() labels=()
windows=0 ts=0
# Which end-to-end folders and native test labels cover a changed file.
for path in "${changed[@]}"; do
  case $path in
    *.ts|*.tsx|*.mjs|*.js) ts=1 ;;
  esac
  case $path in
    e2e/support/*|e2e/package.json|e2e/vitest.config.ts|e2e/tsconfig.json)
      echo "note: $path is shared by every end-to-end folder; \`make test\` runs them all" ;;
    e2e/*/*) e2e[$(cut -d/ -f2 <<<"$path")]=1 ;;
    ui/social/rooms/*) e2e[rooms]=1 ;;
    ui/social/*) e2e[social]=1 ;;
    ui/planning/*) e2e[planning]=1 ;;
    ui/pixel/scenes/*|ui/scenes/*) e2e[scenes]=1 ;;
    ui/pixel/*) e2e[pixel]=1; e2e[kit]=1 ;;
    ui/timer/*) e2e[home]=1; e2e[timer]=1 ;;
    ui/shell/settings/*) e2e[settings]=1 ;;
    ui/shell/host/*) e2e[shell]=1; e2e[host]=1 ;;
    ui/cloud/*) e2e[app]=1; e2e[social]=1; e2e[rooms]=1 ;;
    ui/*) e2e[shell]=1; e2e[app]=1 ;;
    kit/*) e2e[kit]=1; e2e[pixel]=1 ;;
    firebase/*) labels[localcloud]=1; e2e[localcloud]=1 ;;
    localcloud/*) labels[localcloud]=1; e2e[localcloud]=1; e2e[localcloud-auth]=1; e2e[classserver]=1 ;;
    host/src/platform/win32/*|host/tests/win32/*) e2e[windows]=1 ;;
    host/*) labels[host]=1; e2e[host]=1 ;;
    shared/*) labels[shared]=1; labels[host]=1; labels[localcloud]=1 ;;
    installer/*|scripts/windows/*|cmake/windows/*|cmake/toolchains/*) windows=1 ;;
    packaging/*|scripts/package-deb.sh) e2e[package]=1 ;;
  esac
  # The Windows side of a platform seam is checked under Wine.
  case $path in
    *_win32.*|*/win32/*) windows=1 ;;
  esac
done
jobs=$(nproc 2>/dev/null || echo 2)
echo "changed since $base: ${#changed[@]} files"
if [ "${1:-}" = --plan ]; then
  echo "unit, typecheck, lint: $([ "$ts" = 1 ] && echo yes || echo no)"
  echo "native test labels: ${!labels[*]}"
  echo "windows stage: $([ "$windows" = 1 ] && echo yes || echo no)"
  echo "end-to-end folders: $(tr ' ' '\n' <<<"${!e2e[*]}" | sort | tr '\n' ' ')"
  exit 0
fi

if [ "$ts" = 1 ]; then
  stage typecheck npx tsc -p e2e/tsconfig.json --noEmit
  stage lint bash scripts/lint/run.sh
  # Unit tests whose imports reach a changed file.
  stage unit npx vitest run --config vitest.config.ts --changed "$base" --passWithNoTests \
    --reporter=default --reporter=json --outputFile.json="$results/unit.json"
fi
if [ "${#labels[@]}" -gt 0 ]; then
  label_re=$(IFS='|'; echo "${!labels[*]}")
  stage ctest bash -c 'cmake --preset test >/dev/null && cmake --build --preset test -j '"$jobs"' &&
    ctest --preset test -j '"$jobs"' -L "^('"$label_re"')$" --output-junit "'"$root/$results"'/ctest.xml"'
fi
if [ "$windows" = 1 ]; then
  stage windows env MB_TEST_RESULTS="$root/$results" bash scripts/windows/test.sh
fi
if [ "${#e2e[@]}" -gt 0 ]; then
  # The end-to-end tests run the release build and the built UI.
  stage build make --no-print-directory build
  folders=()
  for dir in "${!e2e[@]}"; do [ -d "e2e/$dir" ] && folders+=("$dir/"); done
  export MB_LOCALCLOUD_LOG="$root/$results/localcloud.log" MB_HOST_LOG="$root/$results/host.log"
  stage e2e bash -c 'cd e2e && npx vitest run --config vitest.config.ts --reporter=default --reporter=json --outputFile.json="'"$root/$results"'/e2e.json" "$@"' _ "${folders[@]}"
fi

echo "== stage times"
cat "$results/stage-times" 2>/dev/null
node scripts/test-summary.mjs "$results"
