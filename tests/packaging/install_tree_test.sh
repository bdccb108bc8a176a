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
if grep -q 'not found' <<<"$libs" || [ "$(grep -c "=> $prefix/lib/quarvel/libquarvel_" <<<"$libs")" -lt 7 ] ||
    [ "$(grep -c "=> $prefix/lib/quarvel/libquarvel_" <<<"$libs")" -ne "$(grep -c "libquarvel_" <<<"$libs")" ]; then
    echo "installed program does not find its libraries beside it:" >&2
    echo "$libs" >&2
    exit 1
fi
[ -x "$prefix/bin/quarvel" ] || { echo "launcher not executable" >&2; exit 1; }
grep -q 'QUARVEL_HOME="${QUARVEL_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Quarvel}"' "$prefix/bin/quarvel"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/quarvel.desktop"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/org.quarvel.Quarvel.metainfo.xml"
fi
# The manual pages read without warnings.
if command -v man >/dev/null; then
    for page in quarvel quarvel-cli; do
        warnings="$(LC_ALL=C MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
        [ -z "$warnings" ] || { echo "manual page $page: $warnings" >&2; exit 1; }
    done
fi
# The command-line program links no widget library and answers without a display, through its launcher.
if ldd "$prefix/lib/quarvel/quarvel-cli" | grep -qE 'libQt6(Widgets|Gui)'; then
    echo "quarvel-cli links a widget library" >&2
    exit 1
fi
if ! env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QUARVEL_HOME="$prefix/home" "$prefix/bin/quarvel-cli" --version |
    grep -qx 'quarvel-cli 3.82'; then
    echo "quarvel-cli --version does not print the version" >&2
    exit 1
fi
bash -n "$prefix/share/bash-completion/completions/quarvel-cli"
# The installed program answers --help and --version without a display and without its launcher's help.
if ! env -u DISPLAY -u WAYLAND_DISPLAY -u QUARVEL_HOME "$prefix/lib/quarvel/quarvel" --version | grep -qx 'Quarvel 3.82'; then
    echo "--version does not print the version" >&2
    exit 1
fi
# Letter case is ignored as in the switches.
for request in --HELP -h --Version; do
    env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/lib/quarvel/quarvel" "$request" >/dev/null ||
        { echo "$request does not answer without a display" >&2; exit 1; }
done
help="$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/quarvel" --help)"
for word in -SETUP -INF -CLBR -DEBUG -FIRMWARE QUARVEL_DEVICE QUARVEL_HOME QUARVEL_SIM_LINES QUARVEL_SIM_FAULTS QUARVEL_SOUND_DEVICE; do
    grep -q -- "$word" <<<"$help" || { echo "--help does not name $word" >&2; exit 1; }
done
echo "install tree ok"
