#!/usr/bin/env bash
# cpack builds quarvel_<version>_<arch>.deb with the program's files, library dependencies found by
# dpkg-shlibdeps, the recommended helpers and maintainer scripts that cannot fail.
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
deb="$out/quarvel_3.82-1_${arch}.deb"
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
[ "$(dpkg-deb -f "$deb" Recommends)" = "pkexec, qt6-translations-l10n, xdg-utils" ]
case "$(dpkg-deb -f "$deb" Maintainer)" in *@localhost*) echo "maintainer address on localhost" >&2; exit 1 ;; esac
dpkg-deb -e "$deb" "$out/control"
grep -q "exit 0" "$out/control/postinst"
grep -q "exit 0" "$out/control/postrm"
if grep -q ldconfig "$out/control/postrm"; then echo "postrm calls ldconfig" >&2; exit 1; fi
# lintian: no error and no warning but the ones listed here with their reason.
if command -v lintian >/dev/null; then
    allowed=(
        # Built here, not uploaded to Debian: there is no "intent to package" bug for it to close.
        'initial-upload-closes-no-bugs'
    )
    report="$(lintian --no-tag-display-limit --fail-on none "$deb" 2>&1 || true)"
    problems="$(grep -E '^(E|W): ' <<<"$report" | grep -vFf <(printf ' %s\n' "${allowed[@]}") || true)"
    if [ -n "$problems" ]; then
        echo "lintian:" >&2
        echo "$problems" >&2
        exit 1
    fi
    echo "lintian: $(grep -cE '^(E|W): ' <<<"$report" || true) allowed; $(grep -cE '^[IP]: ' <<<"$report" || true) notes"
else
    echo "lintian is not installed: its check is skipped"
fi
echo "package ok: $deb"
