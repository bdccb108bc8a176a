#!/usr/bin/env bash
# cmake --install into a temporary prefix gives exactly the expected files, and the launcher gives the
# program a folder of the user's.
set -euo pipefail
build="$1" expected="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
actual="$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)"
if ! diff <(sort "$expected") <(echo "$actual"); then
    echo "installed files differ from $expected" >&2
    exit 1
fi
# The installed program finds its own libraries beside it, not in the build tree.
libs="$(ldd "$prefix/lib/quarvel/quarvel")"
if grep -q 'not found' <<<"$libs" || [ "$(grep -c "=> $prefix/lib/quarvel/libquarvel_" <<<"$libs")" -ne 6 ]; then
    echo "installed program does not find its libraries beside it:" >&2
    echo "$libs" >&2
    exit 1
fi
[ -x "$prefix/bin/quarvel" ] || { echo "launcher not executable" >&2; exit 1; }
grep -q 'QUARVEL_HOME="${QUARVEL_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Quarvel}"' "$prefix/bin/quarvel"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/quarvel.desktop"
fi
echo "install tree ok"
