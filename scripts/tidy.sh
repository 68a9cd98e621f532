#!/usr/bin/env bash
# clang-tidy over every product and test source that the release build compiles (configure it
# first), each file once, one clang-tidy a core. The build's flags are GCC's, so clang is told to
# pass over warning options it does not know; scripts/tidy_commands.py leaves out the
# precompiled header.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
logs="$build/tidy"
rm -rf "$logs"
mkdir -p "$logs"
scripts/tidy_commands.py "$build/compile_commands.json" "$logs/compile_commands.json" \
  '/(model|host|host/posix|console|terminal|fat|dos|interview|output|app|testsupport|testsupport/tools|tests)/[^/]*$' \
  >"$logs/files"
status=0
tr '\n' '\0' <"$logs/files" |
  xargs -0 -P "$(nproc)" -I{} sh -c \
    'clang-tidy-22 --quiet -p "$1/tidy" --extra-arg=-Wno-unknown-warning-option "$2" >"$1/tidy/$(echo "$2" | tr / _).log" 2>&1' \
    tidy "$build" {} || status=$?
cat "$logs"/*.log >"$build/tidy.log"
if ((status != 0)); then
  grep -E 'warning:|error:' "$build/tidy.log" | sort -u >&2
  echo "clang-tidy found the problems above (whole log: $build/tidy.log)" >&2
  exit 1
fi
echo "clang-tidy: $(wc -l <"$logs/files") files clean"
