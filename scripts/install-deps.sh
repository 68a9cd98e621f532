#!/usr/bin/env bash
# Installs, through apt-get, whatever this machine lacks: with `program`, only what building and
# running the program needs; otherwise everything to build, test, benchmark and package it.
set -euo pipefail
program_packages=(cmake ninja-build g++ pkg-config libncurses-dev)
packages=("${program_packages[@]}" libgtest-dev libbenchmark-dev
          clang libclang-rt-14-dev clang-format clang-tidy-22 tmux screen ncurses-term valgrind time
          libvterm-dev mtools dosfstools fdisk dosbox genisoimage debhelper dpkg-dev lintian
          emscripten chromium mingw-w64 wine wine64 googletest zip unzip)
# Node and npm run the web build's tests; Debian's unless the machine has its own.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
case "${1:-}" in
  program) packages=("${program_packages[@]}") ;;
  "") ;;
  *) echo "usage: scripts/install-deps.sh [program]" >&2; exit 2 ;;
esac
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
# The page's terminal widget and the browser driver of its test, as web/package-lock.json pins them.
web="$(cd "$(dirname "$0")/../web" && pwd)"
if [ "${1:-}" != program ] && { [ ! -f "$web/node_modules/.package-lock.json" ] ||
   [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; }; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
