#!/bin/sh
# The installed program keeps its settings and working folders in the user's data folder: the folder of
# the executable is not writable once installed.
QUARVEL_HOME="${QUARVEL_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Quarvel}"
export QUARVEL_HOME
mkdir -p "$QUARVEL_HOME"
exec "$(dirname "$(readlink -f "$0")")/../lib/quarvel/quarvel" "$@"
