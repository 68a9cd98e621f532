#!/usr/bin/env bash
# Fails when a binary of the portable build calls one of Linux's own system calls, which the
# other POSIX hosts lack: the build must keep to POSIX.1-2008. Prints each binary's undefined
# symbols from the C library (with --list) for the record.
set -euo pipefail
list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
fi
linux_only='^(openat2|renameat2|ppoll|pipe2|dup3|statx|syscall|mount|umount|umount2|__ppoll_chk)$'
status=0
for binary in "$@"; do
  symbols=$(nm -D --undefined-only "$binary" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
  if [ "$list" = 1 ]; then
    echo "== $(basename "$binary")"
    echo "$symbols"
  fi
  found=$(grep -E "$linux_only" <<<"$symbols" || true)
  if [ -n "$found" ]; then
    echo "$binary calls what only Linux has: $(tr '\n' ' ' <<<"$found")" >&2
    status=1
  fi
done
exit "$status"
