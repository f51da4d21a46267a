#!/usr/bin/env bash
# The lint stage: the architecture's boundaries in the UI (ESLint import
# rules, eslint.config.mjs) and in the native code (include check).
set -uo pipefail
cd "$(dirname "$0")/../.."
status=0
echo "-- ui imports (eslint)"
if npx eslint --max-warnings=0 ui; then echo "ui imports: ok"; else status=1; fi
echo "-- native includes"
node scripts/lint/check-includes.mjs || status=1
exit "$status"
