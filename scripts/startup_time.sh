#!/bin/bash
# Start-up time as the user sees it: from starting the program to its main window being mapped on the X
# server, on the simulated device with a fresh home each run, under its own Xvfb.
# Usage: scripts/startup_time.sh [RUNS] [PROGRAM] [DISPLAY_NUMBER]   (defaults 9, build/quarvel, 97)
# Needs a C compiler and the X11 headers (libx11-dev).
set -euo pipefail
runs=${1:-9}
program=${2:-build/quarvel}
export DISPLAY=:${3:-97}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -Wall -o "$work/startup_time" "$here/startup_time.c" -lX11
Xvfb "$DISPLAY" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
"$work/startup_time" "$program" "$runs"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
