#!/usr/bin/env bash
# The share of one core a running process uses over a stretch of time, from
# the user and system times in /proc/PID/stat.
#   bench/idle_cpu.sh PID [SECONDS]
set -euo pipefail
pid=${1:?usage: bench/idle_cpu.sh PID [SECONDS]}
seconds=${2:-60}

cpu_ticks() {
    # Fields 14 and 15, counted after the command name, which may hold blanks.
    local stat
    stat=$(<"/proc/$pid/stat")
    stat=${stat##*) }
    read -r -a fields <<<"$stat"
    echo $((fields[11] + fields[12]))
}

hz=$(getconf CLK_TCK)
before=$(cpu_ticks)
sleep "$seconds"
after=$(cpu_ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%d ticks of 1/%d s in %d s: %.3f %% of one core\n", t, hz, s, 100 * t / hz / s }'
