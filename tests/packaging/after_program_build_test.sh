#!/usr/bin/env bash
# The README's path: ./run.sh builds the program alone, then `cmake --install build` and
# `cd build && cpack -G DEB` must find every file they install, the generated ones included.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)" out="$(mktemp -d)"
trap 'rm -rf "$prefix" "$out"' EXIT
# What the install takes from the build tree besides the program and its libraries is made by the build.
generated="$(grep -o 'FILES "[^"]*"' "$build/cmake_install.cmake" | sed 's/^FILES "//; s/"$//' |
             grep "^$build/" | grep -vE '/(quarvel|quarvel-cli|libquarvel_[a-z_]+\.so)$' || true)"
[ -n "$generated" ] || { echo "no generated files found in $build/cmake_install.cmake" >&2; exit 1; }
rm -f $generated
cmake --build "$build" --target quarvel >/dev/null
for f in $generated; do
    [ -f "$f" ] || { echo "building the program does not make $f" >&2; exit 1; }
done
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -f "$prefix/share/man/man1/quarvel.1.gz" ] || { echo "manual page not installed" >&2; exit 1; }
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
    (cd "$build" && cpack -G DEB -B "$out" >/dev/null)
    ls "$out"/quarvel_*.deb >/dev/null
fi
echo "install and package after the program's build ok"
