#!/usr/bin/env bash
# clang-tidy over the Windows-only sources (wincon/, host/windows/) of the windows build (build it first).
# clang reads them as mingw-w64's compiler does: its target, and its C++ library's headers.
set -euo pipefail
cd "$(dirname "$0")/.."
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
# The build's commands without its precompiled header, which is GCC's (scripts/tidy_commands.py).
mkdir -p build/windows/tidy
scripts/tidy_commands.py build/windows/compile_commands.json build/windows/tidy/compile_commands.json \
  '/(wincon|host/windows)/' >/dev/null
run-clang-tidy-22 -quiet -p build/windows/tidy -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
  -extra-arg=--target=x86_64-w64-mingw32 -extra-arg=-nostdinc++ \
  "-extra-arg=-isystem$gcc_dir/include/c++" \
  "-extra-arg=-isystem$gcc_dir/include/c++/x86_64-w64-mingw32" \
  '/(wincon|host/windows)/' >build/windows/tidy.log 2>&1 || {
  grep -E 'warning:|error:' build/windows/tidy.log | sort -u >&2
  echo "clang-tidy found the problems above (whole log: build/windows/tidy.log)" >&2
  exit 1
}
