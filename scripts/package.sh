#!/usr/bin/env bash
# Builds the Debian package of the program under build/package/ (the program alone, with
# Debian's hardened build flags, its man page, copyright and changelog) and checks it with
# lintian, which must report no error and no warning; then the Windows archive beside it,
# zidoduva-VERSION-windows-x86_64.zip: zidoduva.exe (statically linked, stripped), the README and
# the licence as Windows text files. Prints the paths of the .deb and the .zip.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
version="$(dpkg-parsechangelog -S Version)"
cmake_version="$(sed -n 's/^project(zidoduva VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
if [ "$version" != "$cmake_version" ]; then
  echo "debian/changelog is at $version but CMakeLists.txt at $cmake_version" >&2
  exit 1
fi

# dpkg-buildpackage builds in the source tree and leaves its work there, so it gets a copy of
# the tracked files (and new ones not ignored), never the working tree itself.
out="$root/build/package"
source="$out/zidoduva-$version"
rm -rf "$out"
mkdir -p "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$source"
else
  tar --exclude=./build -cf - . | tar -xf - -C "$source"
fi

echo "package: building zidoduva $version" >&2
(cd "$source" &&
  DEB_BUILD_OPTIONS="nocheck noddebs parallel=$(nproc)" dpkg-buildpackage -b -us -uc) \
  >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log" >&2
  echo "package: the build failed; its log is $out/build.log" >&2
  exit 1
}
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
deb="$out/zidoduva_${version}_${arch}.deb"
changes="$out/zidoduva_${version}_${arch}.changes"
echo "package: lintian" >&2
lintian --fail-on error,warning --info "$changes" >&2

# The Windows program from the windows preset's tree where there is one (the test command has
# just built it), otherwise from a build of its own; either way brought up to date here, so that
# the archive never holds a stale one.
echo "package: building zidoduva.exe" >&2
windows_build="$root/build/windows"
if [ ! -f "$windows_build/build.ninja" ]; then
  windows_build="$out/windows"
  cmake -S "$root" -B "$windows_build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DZIDODUVA_TESTS=OFF >"$out/windows-build.log" 2>&1 || {
    tail -n 40 "$out/windows-build.log" >&2
    echo "package: configuring the Windows build failed; its log is $out/windows-build.log" >&2
    exit 1
  }
fi
cmake --build "$windows_build" --target zidoduva >>"$out/windows-build.log" 2>&1 || {
  tail -n 40 "$out/windows-build.log" >&2
  echo "package: the Windows build failed; its log is $out/windows-build.log" >&2
  exit 1
}
name="zidoduva-$version-windows-x86_64"
staging="$out/$name"
mkdir -p "$staging"
x86_64-w64-mingw32-strip -o "$staging/zidoduva.exe" "$windows_build/zidoduva.exe"
# Notepad and the rest read CR LF.
sed 's/\r*$/\r/' README.md >"$staging/README.txt"
sed 's/\r*$/\r/' LICENSE >"$staging/LICENSE.txt"
zip="$out/$name.zip"
(cd "$out" && zip -q -X -r "$name.zip" "$name")
echo "$deb"
echo "$zip"
