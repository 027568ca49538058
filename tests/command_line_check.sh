#!/usr/bin/env bash
# The program's command line as a user meets it, with no display at all:
# --help and --version print and exit 0, or 1 when their output cannot be
# written; a wrong option exits 2 with one line of error and where to find
# the help. (The clean itself is tested inside a memory control group,
# never here: it would claim the machine's memory.)
set -uo pipefail
program=$1
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
failed=0
stderr_file=$(mktemp)
config=$(mktemp -d)
trap 'rm -rf "$stderr_file" "$config"' EXIT
export XDG_CONFIG_HOME=$config

expect() {
    local what=$1 status=$2 stdout_pattern=$3 stderr_first=$4
    shift 4
    local out err code
    out=$("${no_display[@]}" "$program" "$@" 2>"$stderr_file")
    code=$?
    err=$(cat "$stderr_file")
    if [ "$code" -ne "$status" ] ||
        ! printf '%s\n' "$out" | grep -q -- "$stdout_pattern" ||
        [ "$(printf '%s\n' "$err" | head -n 1)" != "$stderr_first" ] ||
        { [ "$status" -eq 2 ] && [ "$(printf '%s\n' "$err" | sed -n 2,3p)" != "$try_help" ]; }; then
        echo "FAIL $what: status $code"
        echo "stdout: $out"
        echo "stderr: $err"
        failed=1
        return
    fi
    echo "ok $what"
}

try_help="Try 'kesto-orvelle --help'"

# Output that cannot be written: exit 1, and the cause on standard error.
full() {
    local what=$1 err code
    shift
    err=$("${no_display[@]}" "$program" "$@" 2>&1 >/dev/full)
    code=$?
    if [ "$code" -ne 1 ] || [ "$err" != "kesto-orvelle: cannot write to standard output" ]; then
        echo "FAIL $what >/dev/full: status $code, stderr: $err"
        failed=1
        return
    fi
    echo "ok $what >/dev/full"
}

expect "--help" 0 '^  --clean ' '' --help
expect "usage names the program" 0 '^Usage: kesto-orvelle \[options\]$' '' --help
expect "-clean" 2 '^$' "kesto-orvelle: Unknown option '-clean'; did you mean '--clean'?" -clean
expect "--help-all" 2 '^$' "kesto-orvelle: Unknown option 'help-all'." --help-all
full "--help" --help
full "--version" --version
expect "-h" 0 '^Usage: ' '' -h
expect "--version" 0 '^Kesto Orvelle [0-9][0-9.]*$' '' --version
expect "unknown option" 2 '^$' "kesto-orvelle: Unknown option 'bogus'." --bogus
expect "--version extra" 2 '^$' "kesto-orvelle: Unexpected argument 'extra'." --version extra
expect "--passes alone" 2 '^$' "kesto-orvelle: --passes is only used with --clean." --passes 2
expect "--passes 0" 2 '^$' \
    "kesto-orvelle: --passes wants a whole number from 1 to 99, not '0'." --clean --passes 0
expect "--clean-below 20" 0 '^$' '' --clean-below 20
if ! grep -qx 'CleanBelow=20' "$config/Kesto Soft.conf"; then
    echo "FAIL --clean-below 20 stored nothing"
    failed=1
fi
expect "--clean-below 95" 2 '^$' \
    "kesto-orvelle: --clean-below wants a whole number from 0 to 90, not '95'." --clean-below 95
grep -qx 'CleanBelow=20' "$config/Kesto Soft.conf" || failed=1

# Starting at login, the schedule and the system-wide key.
entry=$config/autostart/com.kestosoft.KestoOrvelle.desktop
expect "--autostart on" 0 '^$' '' --autostart on
if ! grep -q '^Exec=.*kesto-orvelle.* --hidden$' "$entry" || ! desktop-file-validate "$entry"; then
    echo "FAIL --autostart on wrote no valid entry"
    failed=1
fi
expect "--autostart off" 0 '^$' '' --autostart off
[ ! -e "$entry" ] || { echo "FAIL --autostart off left $entry"; failed=1; }
rm -rf "$config/autostart" && touch "$config/autostart"
expect "--autostart on, folder blocked" 1 '^$' \
    "kesto-orvelle: starting at login could not be switched on: cannot make the folder $config/autostart" \
    --autostart on
rm -f "$config/autostart"
expect "--autostart maybe" 2 '^$' "kesto-orvelle: --autostart wants on or off, not 'maybe'." \
    --autostart maybe
expect "--clean-every 30" 0 '^$' '' --clean-every 30
grep -qx 'CleanEvery=30' "$config/Kesto Soft.conf" || { echo "FAIL --clean-every stored nothing"; failed=1; }
expect "--hotkey ctrl+alt+m" 0 '^$' '' --hotkey ctrl+alt+m
grep -qx 'Hotkey=Ctrl+Alt+M' "$config/Kesto Soft.conf" || { echo "FAIL --hotkey stored nothing"; failed=1; }
expect "--hotkey M" 2 '^$' \
    "kesto-orvelle: --hotkey wants one key with Ctrl, Alt or Meta (such as Ctrl+Alt+M), a function key, or '' for none, not 'M'." \
    --hotkey M
grep -qx 'Hotkey=Ctrl+Alt+M' "$config/Kesto Soft.conf" || failed=1
expect "--hotkey ''" 0 '^$' '' --hotkey ''
grep -qx 'Hotkey=' "$config/Kesto Soft.conf" || { echo "FAIL --hotkey '' left a key"; failed=1; }
exit $failed
