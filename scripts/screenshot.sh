#!/usr/bin/env bash
# Starts the program on a virtual desktop with a window manager and saves a
# screenshot, for looking at the windows without a real display.
#   scripts/screenshot.sh OUT.png [SECONDS] [-- xdotool commands...]
# Any xdotool commands run after the program has shown its window, before
# the screenshot. The program runs with settings of its own in a temporary
# folder (never the user's, where a stored automatic mode would start a
# clean) and inside a 256 MiB memory control group where one can be made,
# so that a clean claims at most that.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/desktop.sh

out=${1:?usage: scripts/screenshot.sh OUT.png [SECONDS] [-- xdotool args]}
wait_s=${2:-2}
shift $(($# >= 2 ? 2 : 1))
[ "${1:-}" = "--" ] && shift

for tool in Xvfb openbox xdotool import; do
    command -v "$tool" >/dev/null || {
        as_root=(); [ "$(id -u)" -ne 0 ] && as_root=(sudo)
        "${as_root[@]}" apt-get install -y -qq xvfb openbox xdotool imagemagick >/dev/null
        break
    }
done

trap end_desktop EXIT

temporary_settings
make_memory_group 256
[ -n "$memory_group" ] || echo "no memory control group: do not press Clean" >&2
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
