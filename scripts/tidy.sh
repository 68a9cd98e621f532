#!/usr/bin/env bash
# clang-tidy over every source of the release build (configure it first). The build's flags are
# GCC's, so clang is told to pass over warning options it does not know.
set -euo pipefail
cd "$(dirname "$0")/.."
run-clang-tidy -quiet -p build/release -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
  '/(model|console|terminal|dos|interview|output|app|testsupport|tests)/' >build/release/tidy.log 2>&1 || {
  grep -E 'warning:|error:' build/release/tidy.log | sort -u >&2
  echo "clang-tidy found the problems above (whole log: build/release/tidy.log)" >&2
  exit 1
}
