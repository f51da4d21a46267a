#!/usr/bin/env bash
# Builds everything, holds the architecture's boundaries (lint), runs every
# test runner and ends with one summary line "N passed, N failed, N skipped"
# summed over all of them.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
results=build/test-results
rm -rf "$results"; mkdir -p "$results"

source scripts/lib/stage.sh

jobs=$(nproc 2>/dev/null || echo 2)

stage ui-build npm run build
stage typecheck npx tsc -p e2e/tsconfig.json --noEmit
stage lint bash scripts/lint/run.sh
stage native-release bash -c 'cmake --preset release >/dev/null && cmake --build --preset release -j '"$jobs"
stage native-test-build bash -c 'cmake --preset test >/dev/null && cmake --build --preset test -j '"$jobs"
stage ctest ctest --preset test -j "$jobs" --output-junit "$root/$results/ctest.xml"
if command -v clang++ >/dev/null; then
  stage fuzz bash -c 'cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j '"$jobs"' && ctest --preset fuzz --output-junit '"$root/$results"'/fuzz.xml'
fi
stage windows bash scripts/windows/test.sh
stage unit npx vitest run --config vitest.config.ts --reporter=default --reporter=json --outputFile.json="$results/unit.json"
# The products' own logs of the e2e run, checked for secrets afterwards.
export MB_LOCALCLOUD_LOG="$root/$results/localcloud.log" MB_HOST_LOG="$root/$results/host.log"
stage e2e bash -c 'cd e2e && npx vitest run --config vitest.config.ts --reporter=default --reporter=json --outputFile.json="'"$root/$results"'/e2e.json"'

stage log-secrets node scripts/check-log-secrets.mjs "$results/localcloud.log" "$results/host.log"

echo "== stage times"
cat "$results/stage-times"
node scripts/test-summary.mjs "$results"
