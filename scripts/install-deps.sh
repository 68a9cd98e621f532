#!/usr/bin/env bash
# Installs, through apt-get, whatever this machine lacks to build, test and benchmark.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev libbenchmark-dev
          clang libclang-rt-14-dev clang-format clang-tidy tmux screen ncurses-term valgrind time
          libvterm-dev mtools dosfstools fdisk dosbox
          mingw-w64 wine wine64 googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
