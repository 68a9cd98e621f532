#!/usr/bin/env bash
# clang-tidy over every product and test source that the release build compiles (configure it
# first), each file once, one clang-tidy a core. The build's flags are GCC's, so clang is told to
# pass over warning options it does not know. The test files' precompiled header is GCC's too, and
# would hide a missing include: clang-tidy gets the build's commands without it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
logs="$build/tidy"
rm -rf "$logs"
mkdir -p "$logs"
# The largest files first: they take longest, and started last they would leave the other
# cores idle at the end.
python3 - "$build/compile_commands.json" "$logs/compile_commands.json" >"$logs/files" <<'EOF'
import json, os, re, shlex, sys
wanted = re.compile(r"/(model|host|host/posix|console|terminal|fat|dos|interview|output|app|testsupport|testsupport/tools|tests)/[^/]*$")
entries = [entry for entry in json.load(open(sys.argv[1])) if wanted.search(entry["file"])]
for entry in entries:
    words = shlex.split(entry.pop("command")) if "command" in entry else entry["arguments"]
    kept = []
    for word in words:
        if kept and kept[-1] == "-include" and "cmake_pch" in word:
            kept.pop()
        elif word != "-Winvalid-pch":
            kept.append(word)
    entry["arguments"] = kept
json.dump(entries, open(sys.argv[2], "w"), indent=1)
files = sorted({entry["file"] for entry in entries}, key=lambda f: -os.path.getsize(f))
print("\n".join(files))
EOF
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
