#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the layer and format checks, the optimised
# build with clang-tidy over it, the suite optimised and under ASan + UBSan, the benchmarks built,
# then a short run of every fuzz target.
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
cmake --preset bench >/dev/null
cmake --build --preset bench
scripts/fuzz.sh short

# ---- Windows phase: the mingw-w64 build and its tests under wine -------------------------------
# One wine prefix (build/windows/wineprefix, made once by the tests' fixture). The programs run
# back to back, so one wineserver serves them all: it stays for a few seconds after each.
(
  cmake --preset windows >/dev/null
  cmake --build --preset windows
  scripts/tidy_windows.sh
  ctest --preset windows
  build/windows/wine-run.sh build/windows/zidoduva_windows_tests.exe --gtest_shuffle \
    --gtest_brief=1
)
