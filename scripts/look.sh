#!/usr/bin/env bash
# Starts the program on a virtual desktop, as a user with a dark desktop
# theme, a large desktop font or a screen reader would have it, then runs
# the given shell commands beside it: xdotool for keys and clicks, `shot
# FILE.png` for a screenshot, `tree [--states] [--press NAME]` for what a
# screen reader finds (AT-SPI), `events SECONDS >FILE &` for what it is
# told meanwhile.
#   scripts/look.sh [--dark] [--font PT] [--screen WxH] -- 'COMMANDS'
# For example:
#   scripts/look.sh --dark --font 16 -- 'shot /tmp/main.png; xdotool key F10; shot /tmp/menu.png'
# Settings and the desktop theme live in a temporary XDG_CONFIG_HOME, so the
# user's own are never touched. The virtual display's number is the first
# free one; the script fails when that server dies.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/desktop.sh

dark=0
font_pt=
screen=1024x768
while [ $# -gt 0 ]; do
    case "$1" in
    --dark) dark=1 ;;
    --font) font_pt=$2; shift ;;
    --screen) screen=$2; shift ;;
    --) shift; break ;;
    *) echo "usage: scripts/look.sh [--dark] [--font PT] [--screen WxH] -- 'COMMANDS'" >&2; exit 2 ;;
    esac
    shift
done
commands=${1:-shot look.png}

scripts/install-deps.sh

trap end_desktop EXIT
temporary_settings
config=$XDG_CONFIG_HOME
start_virtual_display "$screen"
openbox >/dev/null 2>&1 &
sleep 1
need_display

# qt6ct reads its colour scheme and fonts from $XDG_CONFIG_HOME/qt6ct.
theme_env=()
if [ "$dark" = 1 ] || [ -n "$font_pt" ]; then
    mkdir -p "$config/qt6ct"
    {
        echo "[Appearance]"
        echo "style=Fusion"
        if [ "$dark" = 1 ]; then
            echo "custom_palette=true"
            echo "color_scheme_path=/usr/share/qt6ct/colors/darker.conf"
        else
            echo "custom_palette=false"
        fi
        echo "[Fonts]"
        size=${font_pt:-9}
        echo "general=\"Liberation Sans,$size,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\""
        echo "fixed=\"Liberation Mono,$size,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\""
    } >"$config/qt6ct/qt6ct.conf"
    theme_env=(QT_QPA_PLATFORMTHEME=qt6ct)
fi

# A clean pressed while looking claims all available memory: the program
# runs only in a 256 MiB memory control group, so that a clean there claims
# at most that.
need_memory_group 256

inner=$(
    cat <<'EOF'
source scripts/lib/desktop.sh
virtual_display_pid=$LOOK_DISPLAY_PID memory_group=$LOOK_GROUP
shot() { need_display; import -window root "$1"; echo "saved $1"; }
tree() { need_display; /usr/bin/python3 scripts/atspi_tree.py "$@"; }
events() { need_display; /usr/bin/python3 scripts/atspi_events.py "$@"; }
# The accessibility bus has to be up before the program starts, or the
# program never joins it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
start_in_memory_group build/bin/kesto-orvelle
program=$program_pid
sleep 3
eval "$LOOK_COMMANDS"
sleep 1
kill "$program" 2>/dev/null
wait "$program" 2>/dev/null
EOF
)
env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "${theme_env[@]}" LOOK_COMMANDS="$commands" \
    LOOK_GROUP="$memory_group" LOOK_DISPLAY_PID="$virtual_display_pid" \
    dbus-run-session -- bash -c "$inner"
