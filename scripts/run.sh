#!/usr/bin/env bash
# Builds the program alone (no tests; the build's progress on standard error) and runs it with
# the given arguments. Unless drive C: is mapped, the files it writes go to a scratch directory
# under the build tree, never into the source tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" program >&2
(cd "$root" && cmake --preset program >/dev/null && cmake --build --preset program) >&2
scratch="$root/build/scratch"
mkdir -p "$scratch"
if [ -z "${ZIDODUVA_DRIVE_C+x}" ]; then export ZIDODUVA_DRIVE_C="$scratch"; fi
cd "$scratch"
exec "$root/build/program/zidoduva" "$@"
