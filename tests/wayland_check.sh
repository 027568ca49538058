#!/usr/bin/env bash
# The program natively on Wayland, on a headless Weston of its own: it
# starts; a screen reader's press of "Clean System Memory" makes a real
# clean inside a small memory control group; the tray registers through
# StatusNotifierItem; a second start leaves at once; after SIGTERM the
# stored position is the one it started with and the size is stored; its
# balloons are popups beside their controls. Screenshots are left in
# SCREENSHOT_DIR to look at.
#   tests/wayland_check.sh PROGRAM NATIVE_TEST SCREENSHOT_DIR [GROUP_MIB]
# Exits 77 (skipped), saying why, where something it needs is missing.
set -euo pipefail

program=$1
native_test=$2
shots=$3
group_mib=${4:-192}
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)
source "$(dirname "$0")/../scripts/lib/desktop.sh"

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        echo "--- $(basename "$log")" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

command -v weston >/dev/null || skip "weston is not installed (scripts/install-deps.sh installs it)"
command -v weston-screenshooter >/dev/null || skip "weston-screenshooter is not installed"
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    skip "Qt's Wayland platform (qt6-wayland) is not installed"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
/usr/bin/python3 -c 'import dbus, gi, pyatspi' 2>/dev/null ||
    skip "python3-dbus, python3-gi or python3-pyatspi is not installed"
[ "$(id -u)" -eq 0 ] || skip "a real clean runs only in a memory control group of its own, which needs root"

work=$(mktemp -d /tmp/kesto-wayland.XXXXXX)
weston_pid=
cleanup() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2>/dev/null || true
        wait "$weston_pid" 2>/dev/null || true
    fi
    remove_memory_group
    rm -rf "$work"
}
trap cleanup EXIT

# A small memory control group for the program and its claim helper.
make_memory_group "$group_mib"
[ -n "$memory_group" ] || skip "no memory control group can be made"
group=$memory_group
limit=$((group_mib * 1024 * 1024))

# Weston's own runtime folder and a socket name no other run uses.
mkdir -m 700 "$work/runtime"
socket=kesto-wayland-$$-$RANDOM
XDG_RUNTIME_DIR=$work/runtime weston --backend=headless-backend.so --use-pixman \
    --width=1024 --height=768 --socket="$socket" --idle-time=0 --no-config --debug \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$work/runtime/$socket" ] && break
    kill -0 "$weston_pid" 2>/dev/null || fail "weston ended at start-up"
    sleep 0.1
done
[ -S "$work/runtime/$socket" ] || fail "weston made no socket within 10 seconds"
mkdir -p "$shots"

# The stored window as a user left it on an X11 desktop; the sizes are
# written as "2325.0" so that sizes the program stores read "2325".
mkdir -p "$work/config"
cat >"$work/config/Kesto Soft.conf" <<'SETTINGS'
[Orvelle]
Height=2325.0
Left=1500
Top=1500
Width=4575.0
TipsTime=8000
BackColour=-2147483624
ForeColour=0
Active=0
Passes=0
PassesZero=1
SETTINGS

export WORK=$work GROUP=$group PROGRAM=$program NATIVE_TEST=$native_test SHOTS=$shots
PROGRAM_PRELOAD=$(sanitized_program_preload "$program")
NATIVE_TEST_PRELOAD=$(sanitized_program_preload "$native_test")
export PROGRAM_PRELOAD NATIVE_TEST_PRELOAD
export FIXTURES=$fixtures PEAK_FILE=$memory_peak_file LIMIT=$limit
export XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
# Under the sanitizers: what the toolkit's Wayland platform leaks is its own.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$fixtures")/wayland_leaks.supp"
unset DISPLAY
timeout 100 dbus-run-session -- bash -euo pipefail -c '
fail() { echo "FAIL: $*"; exit 1; }
pid=
trap '"'"'[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true'"'"' EXIT
shot() {
    rm -f "$SHOTS"/wayland-screenshot-*.png
    (cd "$SHOTS" && weston-screenshooter) || fail "no screenshot"
    mv "$SHOTS"/wayland-screenshot-*.png "$SHOTS/$1"
    echo "screenshot $SHOTS/$1"
}

# A desktop tray, and the accessibility bus before the program starts.
/usr/bin/python3 "$FIXTURES/sni_watcher.py" >"$WORK/tray.log" 2>&1 &
for _ in $(seq 50); do grep -q watching "$WORK/tray.log" && break; sleep 0.1; done
grep -q watching "$WORK/tray.log" || fail "the tray did not start"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null

XDG_CONFIG_HOME=$WORK/config QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    sh -c "echo \$\$ >\"\$1/cgroup.procs\" && exec env \${PROGRAM_PRELOAD:+LD_PRELOAD=\$PROGRAM_PRELOAD} \"\$2\"" \
    sh "$GROUP" "$PROGRAM" \
    >"$WORK/program.log" 2>&1 &
pid=$!

/usr/bin/python3 "$FIXTURES/atspi_clean.py" 40 || fail "no clean through the window"
kill -0 "$pid" 2>/dev/null || fail "the program ended after its clean"
peak=$(cat "$PEAK_FILE")
echo "memory group peak: $((peak / 1048576)) MiB of $((LIMIT / 1048576)) MiB"
[ "$peak" -gt $((LIMIT / 2)) ] || fail "the clean claimed no memory in its group"
shot wayland-main.png

for _ in $(seq 50); do grep -q "^item " "$WORK/tray.log" && break; sleep 0.2; done
grep "^item " "$WORK/tray.log" || fail "no tray item registered"
grep -q "Available: .* of .* MB" "$WORK/tray.log" || fail "the tray item shows no figures"
grep -q "Memory History" "$WORK/tray.log" || fail "the tray item has no menu"

XDG_ACTIVATION_TOKEN=from-launcher XDG_CONFIG_HOME=$WORK/config \
    timeout 20 env ${PROGRAM_PRELOAD:+LD_PRELOAD=$PROGRAM_PRELOAD} "$PROGRAM" ||
    fail "a second start did not leave at once with status 0"
kill -0 "$pid" 2>/dev/null || fail "a second start ended the first"

kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program was still running 10 seconds after SIGTERM"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status after SIGTERM"
stored() { sed -n "s/^$1=//p" "$WORK/config/Kesto Soft.conf"; }
echo "stored: Left=$(stored Left) Top=$(stored Top) Height=$(stored Height) Width=$(stored Width)"
[ "$(stored Left)" = 1500 ] && [ "$(stored Top)" = 1500 ] || fail "the stored position was not kept"
[ "$(stored Height)" = 2325 ] && [ "$(stored Width)" = 4575 ] || fail "the size was not stored"

mkdir -p "$WORK/native-config"
KESTO_SCREENSHOT_DIR=$SHOTS XDG_CONFIG_HOME=$WORK/native-config \
    env ${NATIVE_TEST_PRELOAD:+LD_PRELOAD=$NATIVE_TEST_PRELOAD} "$NATIVE_TEST" ||
    fail "the balloons on Wayland"
' || fail "the program on Weston"
echo "PASS: natively on Wayland"
