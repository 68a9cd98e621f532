#!/usr/bin/env bash
# clang-tidy over every product and test source that the release build compiles (configure it
# first), each file once, one clang-tidy a core. The build's flags are GCC's, so clang is told to
# pass over warning options it does not know.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
logs="$build/tidy"
rm -rf "$logs"
mkdir -p "$logs"
# The largest files first: they take longest, and started last they would leave the other
# cores idle at the end.
python3 - "$build/compile_commands.json" >"$logs/files" <<'EOF'
import json, os, re, sys
wanted = re.compile(r"/(model|console|terminal|host|host/posix|dos|interview|output|app|testsupport|tests)/[^/]*$")
files = sorted({entry["file"] for entry in json.load(open(sys.argv[1])) if wanted.search(entry["file"])},
               key=lambda f: -os.path.getsize(f))
print("\n".join(files))
EOF
status=0
tr '\n' '\0' <"$logs/files" |
  xargs -0 -P "$(nproc)" -I{} sh -c \
    'clang-tidy --quiet -p "$1" --extra-arg=-Wno-unknown-warning-option "$2" >"$1/tidy/$(echo "$2" | tr / _).log" 2>&1' \
    tidy "$build" {} || status=$?
cat "$logs"/*.log >"$build/tidy.log"
if ((status != 0)); then
  grep -E 'warning:|error:' "$build/tidy.log" | sort -u >&2
  echo "clang-tidy found the problems above (whole log: $build/tidy.log)" >&2
  exit 1
fi
echo "clang-tidy: $(wc -l <"$logs/files") files clean"
