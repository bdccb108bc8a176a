#!/bin/bash
# One sigrok session of 16 M samples on 16 lines (a few edges per thousand samples) converted to a value change
# dump by Quarvel (BM_ConvertSrToVcd: read the session, write the VCD) and by sigrok-cli, on this machine in
# one run. Quarvel must take at most a tenth of sigrok-cli's time. Run from the top folder after a build:
#   bench/sigrok_compare.sh [build folder]
set -euo pipefail
build="${1:-build}"
command -v sigrok-cli >/dev/null || { echo "sigrok-cli is not installed: nothing to compare"; exit 0; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QUARVEL_BENCH_SESSION="$work/capture.sr"
"$build/bench_formats" --benchmark_filter='^BM_ExportSr$' --benchmark_min_time=0.001 >/dev/null
"$build/bench_formats" --benchmark_filter='^BM_ConvertSrToVcd' --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/quarvel.json"
start=$(date +%s.%N)
sigrok-cli -i "$work/capture.sr" -O vcd -o "$work/sigrok.vcd"
end=$(date +%s.%N)
python3 - "$work/quarvel.json" "$start" "$end" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
ours = [r for r in runs if r.get("aggregate_name") == "median"][0]
ours_s = ours["real_time"] / {"ns": 1e9, "us": 1e6, "ms": 1e3, "s": 1.0}[ours["time_unit"]]
theirs_s = float(sys.argv[3]) - float(sys.argv[2])
print(f"Quarvel: {ours_s * 1000:.0f} ms, sigrok-cli: {theirs_s * 1000:.0f} ms, {theirs_s / ours_s:.1f} times faster")
sys.exit(0 if theirs_s >= 10 * ours_s else 1)
PY
