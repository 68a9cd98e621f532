#!/usr/bin/env bash
# Fails when a source includes a header of a folder it may not depend on: the layers point one
# way only (see the top-level CMakeLists.txt). Tests may also use the shared test support.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [model]="model"
  [host]="model host"
  [console]="model host console"
  [fat]="model fat"
  [dos]="model host fat dos"
  [terminal]="model host console terminal"
  [interview]="model console interview"
  [wincon]="model host console wincon"
  [output]="model host console fat dos interview output"
  [app]="model host console fat dos terminal wincon interview output app"
  [testsupport]="model host console fat dos terminal interview output app wincon testsupport"
  [web]="model host console fat dos interview output app web"
)
status=0
for folder in "${!allowed[@]}"; do
  for file in "$folder"/*.h "$folder"/*.cpp "$folder"/*/*.h "$folder"/*/*.cpp; do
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
# The Win32 API stays behind the Windows front end (and the Windows host).
while IFS= read -r file; do
  case "$file" in wincon/* | host/windows/*) ;; *)
    echo "$file includes <windows.h>, which only wincon/ and host/windows/ may" >&2
    status=1 ;;
  esac
done < <(git grep -l -E '^#include <windows\.h>' -- '*.cpp' '*.h' || true)
# The operating system is reached through host/ alone; the terminal front end and the Windows
# console may call it too, and so may tests and test support. The files listed below still call
# it themselves until they are moved onto host/: the list only ever shrinks.
not_yet_moved=()
while IFS= read -r file; do
  case "$file" in
    host/* | terminal/* | wincon/* | testsupport/* | tests/* | bench/* | fuzz/* | *_test.cpp) ;;
    *)
      if [[ " ${not_yet_moved[*]} " != *" $file "* ]]; then
        echo "$file includes an operating-system header, which only host/ and terminal/ may" >&2
        status=1
      fi
      ;;
  esac
done < <(git grep -l -E '^#include <(unistd\.h|fcntl\.h|sys/[^>]*|dirent\.h|signal\.h|poll\.h|termios\.h|linux/[^>]*|pwd\.h)>' -- '*.cpp' '*.h' || true)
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
