#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the layer and format checks, the optimised
# build with clang-tidy over it, the suite optimised and under ASan + UBSan, the Debian package
# built, checked and run once, the benchmarks built, a short run of every fuzz target, then the
# web page.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check_layers.sh
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
for preset in release sanitize; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [ "$preset" = release ]; then scripts/tidy.sh; fi
  ctest --preset "$preset"
  # Directly and shuffled too: ctest runs each test alone and would hide tests that lean on
  # each other.
  for binary in zidoduva_tests zidoduva_terminal_tests; do
    "build/$preset/$binary" --gtest_shuffle --gtest_brief=1
  done
done
scripts/check_package.sh
cmake --preset bench >/dev/null
cmake --build --preset bench
scripts/fuzz.sh short

# --- The web page: the wasm build, the portable suite under node, the page in headless Chromium
# (its KV.DEF held against build/release's).
cmake --preset web >/dev/null
cmake --build --preset web
ctest --preset web
