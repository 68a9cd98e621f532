#!/usr/bin/env python3
"""Writes the compile commands clang-tidy reads: a build's compile_commands.json (argument 1)
with only the files whose paths match a pattern (argument 3), and without the build's
precompiled header, into argument 2; prints those files, the largest first (they take longest,
and started last they would leave the other cores idle at the end).

The precompiled header is the compiler's own (GCC's), which clang cannot read, and it would hide
a missing include: every file is checked with exactly its own includes."""
import json
import os
import re
import shlex
import sys

source, target, pattern = sys.argv[1], sys.argv[2], re.compile(sys.argv[3])
entries = [entry for entry in json.load(open(source)) if pattern.search(entry["file"])]
for entry in entries:
    words = shlex.split(entry.pop("command")) if "command" in entry else entry["arguments"]
    kept = []
    for word in words:
        if kept and kept[-1] == "-include" and "cmake_pch" in word:
            kept.pop()
        elif word != "-Winvalid-pch":
            kept.append(word)
    entry["arguments"] = kept
json.dump(entries, open(target, "w"), indent=1)
files = sorted({entry["file"] for entry in entries}, key=lambda f: -os.path.getsize(f))
print("\n".join(files))
