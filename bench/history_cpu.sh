#!/usr/bin/env bash
# What the open memory history window costs while idle: the share of one
# core its process uses with no clean on screen (the reference) and with
# CLEANS cleans, on a virtual desktop, each measured RUNS times over
# SECONDS by bench/idle_cpu.sh.
#   bench/history_cpu.sh [CLEANS] [SECONDS] [RUNS]   (build/bin must hold the bench)
set -euo pipefail
cd "$(dirname "$0")/.."
cleans=${1:-400}
seconds=${2:-30}
runs=${3:-3}
bench=build/bin/history_window_bench
source scripts/lib/desktop.sh

trap end_desktop EXIT
start_virtual_display 1280x1024
openbox >/dev/null 2>&1 &
sleep 1

measure() {
    "$bench" "$1" $((seconds + 8)) &
    local pid=$!
    sleep 4 # shown and settled
    need_display
    bench/idle_cpu.sh "$pid" "$seconds" | sed 's/.*: \([0-9.]*\) %.*/\1/'
    wait "$pid"
}

for run in $(seq "$runs"); do
    reference=$(measure 0)
    loaded=$(measure "$cleans")
    awk -v r="$reference" -v l="$loaded" -v c="$cleans" -v n="$run" 'BEGIN {
        printf "run %d: no clean %.3f %% of a core, %d cleans %.3f %%, ratio %.2f\n",
               n, r, c, l, (r > 0 ? l / r : 0) }'
done
