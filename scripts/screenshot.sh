#!/usr/bin/env bash
# Starts the program on a virtual desktop with a window manager and saves a
# screenshot, for looking at the windows without a real display.
#   scripts/screenshot.sh OUT.png [SECONDS] [-- xdotool commands...]
# Any xdotool commands run after the program has shown its window, before
# the screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:?usage: scripts/screenshot.sh OUT.png [SECONDS] [-- xdotool args]}
wait_s=${2:-2}
shift $(( $# >= 2 ? 2 : 1 ))
[ "${1:-}" = "--" ] && shift

for tool in Xvfb openbox xdotool import; do
    command -v "$tool" >/dev/null || {
        as_root=(); [ "$(id -u)" -ne 0 ] && as_root=(sudo)
        "${as_root[@]}" apt-get install -y -qq xvfb openbox xdotool imagemagick >/dev/null
        break
    }
done

display=:57
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 &
sleep 1
DISPLAY=$display build/bin/kesto-orvelle &
sleep "$wait_s"
if [ $# -gt 0 ]; then
    DISPLAY=$display xdotool "$@"
    sleep 1
fi
DISPLAY=$display import -window root "$out"
echo "saved $out"
