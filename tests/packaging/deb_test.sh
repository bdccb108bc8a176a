#!/usr/bin/env bash
# cpack builds quarvel_<version>_<arch>.deb with the program's files, library dependencies found by
# dpkg-shlibdeps, the recommended helpers and a postinst that cannot fail.
set -euo pipefail
build="$1"
if ! command -v dpkg-shlibdeps >/dev/null || ! command -v dpkg-deb >/dev/null; then
    echo "dpkg-dev is not installed: skipped"
    exit 0
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
arch="$(dpkg --print-architecture)"
deb="$out/quarvel_3.82_${arch}.deb"
[ -f "$deb" ] || { echo "missing $deb; made: $(ls "$out")" >&2; exit 1; }
contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for f in ./usr/bin/quarvel ./usr/lib/quarvel/quarvel ./usr/lib/quarvel/libquarvel_frame.so ./usr/lib/udev/rules.d/60-quarvel.rules \
         ./usr/share/applications/quarvel.desktop ./usr/share/icons/hicolor/scalable/apps/quarvel.svg \
         ./usr/share/doc/quarvel/README.md; do
    grep -qxF "$f" <<<"$contents" || { echo "package lacks $f" >&2; exit 1; }
done
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libqt6svg6 libusb-1.0-0 libc6; do
    grep -q "$lib" <<<"$depends" || { echo "Depends lacks $lib: $depends" >&2; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "pkexec, qt6-translations-l10n" ]
dpkg-deb -e "$deb" "$out/control"
grep -q 'exit 0' "$out/control/postinst"
echo "package ok: $deb"
