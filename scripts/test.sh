#!/usr/bin/env bash
# Builds everything and runs the whole test suite, optimised and under ASan + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for preset in release sanitize; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
if [ -x scripts/fuzz.sh ]; then scripts/fuzz.sh short; fi
