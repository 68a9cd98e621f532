#!/usr/bin/env bash
# Builds the program and runs it with the given arguments. Unless drive C: is mapped, the files
# it writes go to a scratch directory under the build tree, never into the source tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" >&2
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target zidoduva >/dev/null)
scratch="$root/build/scratch"
mkdir -p "$scratch"
if [ -z "${ZIDODUVA_DRIVE_C+x}" ]; then export ZIDODUVA_DRIVE_C="$scratch"; fi
cd "$scratch"
exec "$root/build/release/zidoduva" "$@"
