#!/usr/bin/env bash
# The program started where there is no display: it names the arguments it does not know, says in one line
# that no display was found and how to run it anyway, and ends with status 1, not by Qt's abort. --help and
# --version still answer.
set -uo pipefail
build="$1"
home="$(mktemp -d)" err="$(mktemp)"
trap 'rm -rf "$home" "$err"' EXIT
fail() { echo "$1" >&2; cat "$err" >&2; exit 1; }
# Each case: a name, then the environment changes and arguments for env.
check() {
    local what="$1"
    shift
    timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QUARVEL_DEVICE=sim QUARVEL_HOME="$home" \
        "$@" 2>"$err" >/dev/null
    local status=$?
    [ "$status" = 1 ] || fail "$what: status $status, not 1"
    [ "$(wc -l <"$err")" = 2 ] || fail "$what: not two lines on standard error"
    head -n 1 "$err" | grep -qx 'quarvel: ignoring unknown argument "-bogus" (see quarvel --help)' ||
        fail "$what: the unknown argument is not named first"
    tail -n 1 "$err" | grep -q '^quarvel: no display found' || fail "$what: no display is not said"
    grep -q 'xvfb-run' "$err" && grep -q 'QT_QPA_PLATFORM=offscreen' "$err" || fail "$what: how to run is not said"
    grep -qi 'reinstall' "$err" && fail "$what: Qt's advice to reinstall is shown"
    return 0
}
check "neither variable set" "$build/quarvel" -bogus
check "Qt's own style option is not unknown" "$build/quarvel" -style Fusion -bogus -reverse
# A display that is named but does not answer is found by Qt; the program ends the same way.
check "a display that does not answer" DISPLAY=:97531 "$build/quarvel" -bogus
check "xcb chosen without a display" QT_QPA_PLATFORM=xcb "$build/quarvel" -bogus
for request in --help --version; do
    env -u DISPLAY -u WAYLAND_DISPLAY "$build/quarvel" "$request" >/dev/null 2>"$err" || fail "$request fails"
done
echo "without a display the program says so in one line and ends with status 1"
