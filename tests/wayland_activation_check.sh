#!/usr/bin/env bash
# A second start brings the running window to the front through Wayland's
# activation protocol. On a headless Sway of its own, with another window
# in front: a second start without a token leaves the focus where it is;
# one launched with a token the compositor gave (as a launcher or dock gets
# one) hands it on, and the running program's window takes the focus.
#   tests/wayland_activation_check.sh PROGRAM ACTIVATION_TOKEN_TOOL
# Exits 77 (skipped), saying why, where something it needs is missing.
# Sway refuses to run as root, so as root everything runs as nobody.
set -euo pipefail

program=$1
token_tool=${2:-}
source "$(dirname "$0")/../scripts/lib/desktop.sh"

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        echo "--- $(basename "$log")" >&2
        grep -v DEBUG "$log" | tail -n 20 >&2 || true
    done
    exit 1
}

[ -n "$token_tool" ] && [ -x "$token_tool" ] ||
    skip "the activation token tool was not built (it needs libwayland-dev and wayland-protocols)"
for tool in sway swaymsg weston-flower; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    skip "Qt's Wayland platform (qt6-wayland) is not installed"

work=$(mktemp -d /tmp/kesto-activation.XXXXXX)
chmod 755 "$work"
started=()
cleanup() {
    # The clients first, then the compositor.
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        kill "${started[i]}" 2>/dev/null || true
        wait "${started[i]}" 2>/dev/null || true
    done
    rm -rf "$work" 2>/dev/null || { sleep 0.5 && rm -rf "$work"; } || true
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime" "$work/config"
echo "focus_on_window_activation focus" >"$work/sway.conf"
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || skip "setpriv is not installed"
    chown nobody:nogroup "$work/runtime" "$work/config"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    "${as_user[@]}" test -x "$program" || skip "nobody cannot run $program"
    "${as_user[@]}" test -x "$token_tool" || skip "nobody cannot run $token_tool"
else
    as_user=()
fi
# Under the sanitizers: what the toolkit's Wayland platform leaks is its own.
session=(env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/runtime"
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}"
    LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/wayland_leaks.supp")

"${as_user[@]}" "${session[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
started+=($!)
socket=
for _ in $(seq 100); do
    socket=$(cd "$work/runtime" && ls wayland-? 2>/dev/null | head -n 1 || true)
    ipc=$(ls "$work/runtime"/sway-ipc.*.sock 2>/dev/null | head -n 1 || true)
    [ -n "$socket" ] && [ -n "$ipc" ] && break
    kill -0 "${started[0]}" 2>/dev/null || fail "sway ended at start-up"
    sleep 0.1
done
[ -n "$socket" ] && [ -n "$ipc" ] || fail "sway made no sockets within 10 seconds"
session+=(WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc" QT_QPA_PLATFORM=wayland
    XDG_CONFIG_HOME="$work/config")

focused() {
    "${as_user[@]}" "${session[@]}" swaymsg -t get_tree | /usr/bin/python3 -c '
import json, sys
def walk(node):
    if node.get("focused"):
        print(node.get("name") or "")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
until_focused() {
    for _ in $(seq 100); do
        [ "$(focused)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2 (focused: $(focused))"
}

program_env=()
preload=$(sanitized_program_preload "$program")
[ -z "$preload" ] || program_env=(LD_PRELOAD="$preload")
main="Kesto Orvelle - Main Menu"
"${as_user[@]}" "${session[@]}" "${program_env[@]}" "$program" >"$work/program.log" 2>&1 &
started+=($!)
until_focused "$main" "the program's window did not come up"
"${as_user[@]}" "${session[@]}" weston-flower >"$work/flower.log" 2>&1 &
started+=($!)
until_focused "Flower" "another window did not take the focus"

"${as_user[@]}" "${session[@]}" "${program_env[@]}" timeout 20 "$program" || fail "a second start did not leave with status 0"
sleep 1
[ "$(focused)" = "Flower" ] || fail "a second start without a token took the focus: $(focused)"

token=$("${as_user[@]}" "${session[@]}" "$token_tool") || fail "the compositor gave no activation token"
"${as_user[@]}" "${session[@]}" "${program_env[@]}" XDG_ACTIVATION_TOKEN="$token" timeout 20 \
    "$program" ||
    fail "a second start with a token did not leave with status 0"
until_focused "$main" "a second start with a token did not bring the window to the front"
echo "PASS: a second start's activation token brings the window to the front"
