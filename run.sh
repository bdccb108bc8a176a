#!/usr/bin/env bash
# Installs what is missing, builds the program, and starts Quarvel on the simulated device.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

quarvel_install_packages "${QUARVEL_PACKAGES[@]}"
quarvel_configure build
cmake --build build -j "$(nproc)" --target quarvel
export QUARVEL_DEVICE="${QUARVEL_DEVICE:-sim}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Quarvel under xvfb-run (a virtual display)."
    exec xvfb-run -a build/quarvel "$@"
fi
exec build/quarvel "$@"
