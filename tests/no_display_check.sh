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

# A display number no server holds now: neither its socket nor its lock
# file is there, nor its abstract socket (a server with a /tmp of its own).
# Other X servers may be running on this machine.
unused_display() {
    local number
    for number in $(seq 199 999); do
        if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ] &&
            ! grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix 2>/dev/null; then
            echo ":$number"
            return 0
        fi
    done
    return 1
}
absent=$(unused_display) || {
    echo "no unused display number between :199 and :999"
    exit 1
}

check "no display" "no graphical display" \
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
check "unreachable display" "cannot start" \
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$absent" "$program"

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

only_line "unreachable display" "kesto-orvelle: cannot start: could not connect to display $absent" \
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$absent" "$program"
only_line "unreachable display, xcb chosen" \
    "kesto-orvelle: cannot start: could not connect to display $absent" \
    env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DISPLAY="$absent" "$program"
