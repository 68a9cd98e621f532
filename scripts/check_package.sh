#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh, lintian included), unpacks it with dpkg-deb and
# runs the packaged binary once: its version, then a whole unattended run with every default;
# the Windows archive must hold the program, the README and the licence.
set -euo pipefail
cd "$(dirname "$0")/.."
built="$(scripts/package.sh)"
deb="$(grep '\.deb$' <<<"$built")"
zip="$(grep '\.zip$' <<<"$built")"
for member in zidoduva.exe README.txt LICENSE.txt; do
  if ! unzip -l "$zip" | grep -q "/$member\$"; then
    echo "package: $zip holds no $member" >&2
    exit 1
  fi
done
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
binary="$unpacked/usr/bin/zidoduva"
version="$("$binary" --version)"
if [ "$version" != "zidoduva $(dpkg-parsechangelog -S Version)" ]; then
  echo "package: the packaged binary says \"$version\"" >&2
  exit 1
fi
mkdir "$unpacked/c"
printf 'shell' >"$unpacked/c/COMMAND.COM"
status=0
printf '\r\r\r\r\r\r\r' |
  env -u ZIDODUVA_CURRENT_DRIVE -u ZIDODUVA_DISPLAY -u ZIDODUVA_RECORD \
    ZIDODUVA_DRIVE_C="$unpacked/c" "$binary" DRIVE C >"$unpacked/transcript" || status=$?
if [ "$status" -ne 0 ] || ! grep -q '^\.ID FX,' "$unpacked/c/KV.DEF"; then
  tail -n 30 "$unpacked/transcript" >&2
  echo "package: the packaged binary's run ended with status $status" >&2
  exit 1
fi
echo "package: $deb built, lintian-clean, and ran"
