#!/usr/bin/env bash
# Fails when a source includes a header of a folder it may not depend on: the layers point one
# way only (see the top-level CMakeLists.txt). Tests may also use the shared test support.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [model]="model"
  [host]="model host"
  [console]="model host console"
  [dos]="model host dos"
  [terminal]="model host console terminal"
  [interview]="model console interview"
  [wincon]="model host console wincon"
  [output]="model host console dos interview output"
  [app]="model host console dos terminal wincon interview output app"
  [testsupport]="model host console dos terminal wincon interview output app testsupport"
  [web]="model host console dos interview output app web"
)
status=0
for folder in "${!allowed[@]}"; do
  for file in "$folder"/*.h "$folder"/*.cpp "$folder"/*/*.h "$folder"/*/*.cpp; do
    [ -e "$file" ] || continue
    permitted=" ${allowed[$folder]} "
    case "$file" in *_test.cpp | *_test_support.h) permitted+="testsupport " ;; esac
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
# The host layer's own folders (host/posix/ and the later ones) know what host/ knows.
for file in host/*/*.h host/*/*.cpp; do
  [ -e "$file" ] || continue
  while IFS= read -r included; do
    case " model host testsupport " in *" $included "*) ;; *)
      echo "$file includes a header of $included/, which the host layer may not use" >&2
      status=1 ;;
    esac
  done < <(sed -n 's|^#include "\([a-z_]*\)/.*|\1|p' "$file")
done
# The operating system is reached through host/ alone; the terminal front end (and the later
# Windows console) may call it too, and so may tests and test support. The files listed below
# still call it themselves until they are moved onto host/: the list only ever shrinks.
not_yet_moved=(app/dosbox_config.cpp app/key_record.cpp app/key_record.h app/main.cpp
  console/scripted.cpp dos/block_device.cpp dos/block_device.h dos/image_drive.h
  dos/image_holders.cpp dos/image_holders.h web/main.cpp)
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
done < <(git grep -l -E '^#include <(unistd\.h|fcntl\.h|sys/|dirent\.h|signal\.h|poll\.h|termios\.h|linux/|pwd\.h)>' -- '*.cpp' '*.h' || true)
exit "$status"
