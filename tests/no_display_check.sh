#!/usr/bin/env bash
# Started with no display, or with one it cannot reach, the program says so
# in one line and fails with status 1, instead of aborting.
set -uo pipefail
program=$1

check() {
    local what=$1 expected=$2
    shift 2
    local output status
    output=$("$@" 2>&1 >/dev/null)
    status=$?
    local last
    last=$(printf '%s\n' "$output" | grep '^kesto-orvelle: ')
    if [ "$status" -ne 1 ] || [ "$(printf '%s\n' "$last" | wc -l)" -ne 1 ] ||
        ! printf '%s' "$last" | grep -q "$expected"; then
        echo "$what: status $status, output:"
        printf '%s\n' "$output"
        exit 1
    fi
    echo "$what: $last"
}

check "no display" "no graphical display" \
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
check "unreachable display" "cannot start" \
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:199 "$program"

# The toolkit's own lines about a display it cannot open ("... Reinstalling
# the application may fix this problem") are not the user's to read: the
# program's one line is all that is said.
only_line() {
    local what=$1 expected=$2
    shift 2
    local output
    output=$("$@" 2>&1 >/dev/null)
    if [ "$output" != "$expected" ]; then
        echo "$what: more or other than its one line:"
        printf '%s\n' "$output"
        exit 1
    fi
    echo "$what: only its one line"
}

only_line "unreachable display" "kesto-orvelle: cannot start: could not connect to display :199" \
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:199 "$program"
only_line "unreachable display, xcb chosen" \
    "kesto-orvelle: cannot start: could not connect to display :199" \
    env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DISPLAY=:199 "$program"
