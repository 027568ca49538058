#!/usr/bin/env bash
# Starts the program on a virtual desktop with a window manager and saves a
# screenshot, for looking at the windows without a real display.
#   scripts/screenshot.sh OUT.png [SECONDS] [-- xdotool commands...]
# Any xdotool commands run after the program has shown its window, before
# the screenshot. The program runs with settings of its own in a temporary
# folder (never the user's, where a stored automatic mode would start a
# clean) and only inside a 256 MiB memory control group, so that a clean
# claims at most that.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/desktop.sh

out=${1:?usage: scripts/screenshot.sh OUT.png [SECONDS] [-- xdotool args]}
wait_s=${2:-2}
shift $(($# >= 2 ? 2 : 1))
[ "${1:-}" = "--" ] && shift

scripts/install-deps.sh

trap end_desktop EXIT

temporary_settings
need_memory_group 256
start_virtual_display
openbox >/dev/null 2>&1 &
sleep 1
need_display
start_in_memory_group build/bin/kesto-orvelle
sleep "$wait_s"
if [ $# -gt 0 ]; then
    need_display
    xdotool "$@"
    sleep 1
fi
need_display
import -window root "$out"
echo "saved $out"
