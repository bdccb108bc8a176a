#!/bin/sh
# quarvel-cli keeps the program's folder rules: its files live in the user's data folder, as the window's.
QUARVEL_HOME="${QUARVEL_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Quarvel}"
export QUARVEL_HOME
mkdir -p "$QUARVEL_HOME"
exec "$(dirname "$(readlink -f "$0")")/../lib/quarvel/quarvel-cli" "$@"
