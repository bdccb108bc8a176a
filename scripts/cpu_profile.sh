#!/bin/bash
# CPU use per thread of the program while one page runs on the simulated device.
# Usage: scripts/cpu_profile.sh PAGE [SECONDS] [PROGRAM] [DISPLAY_NUMBER]
#   PAGE: osc | fft | rec | lan; SECONDS: default 20; PROGRAM: default build/quarvel; display default 99.
# CPU_PROFILE_SHOT=file.png keeps a screenshot taken at the end; CPU_PROFILE_PERF=file.data records call
# stacks of every thread with perf during the measured seconds (perf report -i file.data --sort comm,dso,sym),
# with the perf record options in CPU_PROFILE_PERF_ARGS (default -g).
# Prints CPU % of one core per thread name (threads of one name summed), the total, and the load average.
set -euo pipefail

page=${1:?usage: $0 osc|fft|rec|lan [seconds] [program] [display]}
seconds=${2:-20}
program=${3:-build/quarvel}
export DISPLAY=:${4:-99}

# Ctrl+Tab steps from the start page (the logic analyser) to the wanted one; the tab order wraps.
# The channel B "On" buttons take no focus, so they are clicked at their place in the window (x y),
# which is fixed for a fresh home: the window opens at its default size.
case $page in
osc) tabs=1 chb="501 707" ;;
fft) tabs=2 chb="218 688" ;;
rec) tabs=3 chb="121 705" ;;
lan) tabs=0 chb="" ;;
*) echo "unknown page: $page" >&2; exit 2 ;;
esac

home=$(mktemp -d)
Xvfb "$DISPLAY" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
pid=
cleanup() {
    # Each step may find its process gone already: none of them may end the clean-up early.
    if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
        sleep 1
        kill -9 "$pid" 2>/dev/null || true
    fi
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
sleep 1

QUARVEL_DEVICE=sim QUARVEL_HOME=$home "$program" >/dev/null 2>&1 &
pid=$!

win=
for _ in $(seq 60); do
    win=$(xdotool search --onlyvisible --pid "$pid" --name "^Quarvel basic" 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.5
done
[ -n "$win" ] || { echo "main window did not appear" >&2; exit 1; }
sleep 2 # the start-up finishes its steps after the window shows

# Xvfb has no window manager: focus the window directly before sending keys. A window found while the
# start-up replaces it can be gone by now: look again until one takes the focus.
for _ in $(seq 20); do
    xdotool windowfocus --sync "$win" 2>/dev/null && break
    sleep 0.5
    win=$(xdotool search --onlyvisible --pid "$pid" --name "^Quarvel basic" 2>/dev/null | head -1) || true
done
for _ in $(seq "$tabs"); do xdotool key ctrl+Tab; sleep 0.3; done
if [ -n "$chb" ]; then
    # shellcheck disable=SC2086
    xdotool mousemove --window "$win" $chb click 1
    sleep 0.5
fi
# Space toggles the cyclic run (the recorder's and logic analyser's Run) of the page shown.
xdotool windowfocus --sync "$win" key space

# utime+stime (fields 14 and 15, after the parenthesised name) per thread name, in clock ticks. The line
# "(whole process)" is the process's own count, which keeps the time of threads that have ended (workers
# started per acquisition); it is not added to the total of the threads.
sample() {
    local stat
    stat=$(cat /proc/"$pid"/stat)
    set -- ${stat##*) }
    printf '(whole process)\t%s\n' $((${12} + ${13}))
    for t in /proc/"$pid"/task/*; do
        local stat name
        stat=$(cat "$t/stat" 2>/dev/null) || continue
        name=$(cat "$t/comm" 2>/dev/null) || continue
        set -- ${stat##*) }
        printf '%s\t%s\n' "$name" $((${12} + ${13}))
    done
}

sleep 1
before=$(sample)
start=$(date +%s.%N)
if [ "$page" = lan ]; then
    # A capture ends by itself once its buffer is full: press Run again each second.
    end=$((SECONDS + seconds))
    while [ $SECONDS -lt $end ]; do sleep 1; xdotool key space; done
elif [ -n "${CPU_PROFILE_PERF:-}" ]; then
    # shellcheck disable=SC2086
    perf record -q ${CPU_PROFILE_PERF_ARGS:--g} -o "$CPU_PROFILE_PERF" -p "$pid" -- sleep "$seconds" >/dev/null 2>&1
else
    sleep "$seconds"
fi
after=$(sample)
# A picture of the screen at the end shows whether the run and channel B were on.
[ -n "${CPU_PROFILE_SHOT:-}" ] && import -window root "$CPU_PROFILE_SHOT"
elapsed=$(echo "$(date +%s.%N) - $start" | bc)
kill -0 "$pid" 2>/dev/null || { echo "program ended during the run" >&2; exit 1; }

echo "page $page, ${elapsed%.*} s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
# Threads that started during the run have no "before" line and count from zero.
awk -F'\t' -v hz="$(getconf CLK_TCK)" -v secs="$elapsed" '
    NR == FNR { b[$1] += $2; next }
    { a[$1] += $2 }
    END {
        for (n in a) {
            p = (a[n] - b[n]) * 100 / hz / secs
            if (n != "(whole process)") total += p
            printf "%7.1f %%  %s\n", p, n
        }
        printf "%7.1f %%  TOTAL (threads alive at the end)\n", total
    }' <(echo "$before") <(echo "$after") | sort -rn
