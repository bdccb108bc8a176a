#!/usr/bin/env bash
# The program under a file-size limit (ulimit -f): a write past it fails with its reason instead of ending the
# program by SIGXFSZ. Closing writes the settings file (about 10 KB) into a 4 KB limit: the failure is said on
# standard error, the file keeps what it held, and the program ends by itself, not by the signal.
set -uo pipefail
build="$1"
home="$(mktemp -d)" err="$(mktemp)"
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$home" "$err"' EXIT
(ulimit -f 4 && QT_QPA_PLATFORM=offscreen QUARVEL_DEVICE=sim QUARVEL_HOME="$home" exec "$build/quarvel" 2>"$err") &
pid=$!
for _ in $(seq 200); do [ -f "$home/Quarvel.ini" ] && break; sleep 0.1; done
sleep 2
before="$(md5sum < "$home/Quarvel.ini")"
kill -TERM "$pid"
status=killed
for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; break; fi
    sleep 0.1
done
[ "$status" = killed ] && kill -KILL "$pid" 2>/dev/null
pid=
fail() { echo "$1" >&2; cat "$err" >&2; exit 1; }
grep -q "^Unable to write to $home/Quarvel.ini$" "$err" || fail "the failed settings write is not named"
grep -q "^File too large$" "$err" || fail "the reason is not said"
[ "$status" = 0 ] || fail "the program ended on the write (status $status)"
[ "$(md5sum < "$home/Quarvel.ini")" = "$before" ] || fail "the settings file changed"
echo "a write past the file-size limit fails with its reason; the program goes on"
