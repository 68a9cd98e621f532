#!/usr/bin/env bash
# Fails when a source includes a header of a folder it may not depend on: the layers point one
# way only (see the top-level CMakeLists.txt). Tests may also use the shared test support.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [model]="model"
  [console]="model console"
  [fat]="model fat"
  [dos]="model fat dos"
  [terminal]="model console terminal"
  [interview]="model console interview"
  [output]="model console fat dos interview output"
  [app]="model console fat dos terminal interview output app"
  [testsupport]="model console fat dos terminal interview output app testsupport"
  [web]="model console fat dos interview output app web"
)
status=0
for folder in "${!allowed[@]}"; do
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$file" ] || continue
    permitted=" ${allowed[$folder]} "
    case "$file" in *_test.cpp) permitted+="testsupport " ;; esac
    while IFS= read -r included; do
      if [[ "$permitted" != *" $included "* ]]; then
        echo "$file includes a header of $included/, a layer $folder/ may not use" >&2
        status=1
      fi
    done < <(sed -n 's|^#include "\([a-z_]*\)/.*|\1|p' "$file")
  done
done
# The file system library is pure: it reaches the bytes of an image through BlockDevice only, so
# it includes no header of the operating system, its tests excepted.
for file in fat/*.h fat/*.cpp; do
  case "$file" in *_test.cpp) continue ;; esac
  if grep -nE '^#include <(unistd|fcntl|dirent|signal|poll|termios|pwd|windows)\.h>|^#include <(sys|linux)/' "$file" >&2; then
    echo "$file includes a header of the operating system, which fat/ may not use" >&2
    status=1
  fi
done
# Test code lives beside the tests: no fixture header in a product folder.
for file in */*_test_support.h; do
  [ -e "$file" ] || continue
  echo "$file is test code in a product folder; it belongs in testsupport/" >&2
  status=1
done
exit "$status"
