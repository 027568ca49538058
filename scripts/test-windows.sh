#!/usr/bin/env bash
# Builds the Windows program and its tests with MinGW-w64 against a static
# Qt (built once and cached), runs the tests under Wine, starts the real
# program on a virtual display, and installs and uninstalls the installer.
#   scripts/test-windows.sh [SCREENSHOT.png]
# Never cleans for real under Wine: there the available figure is the whole
# host's. Fast once the Qt cache exists.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/desktop.sh
repo=$PWD
screenshot=${1:-$repo/build-windows/main-window.png}

step() { printf '\n== %s (%ss)\n' "$*" "$SECONDS"; }
fail() {
    echo "test-windows: $*" >&2
    exit 1
}

step "Packages"
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 nsis fonts-wine
    fonts-liberation2 librsvg2-bin icoutils xvfb xdotool imagemagick unzip qt6-base-dev
    qt6-base-dev-tools)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    echo "Installing: ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

step "Qt for Windows"
qt_prefix=$(scripts/build-qt-windows.sh | tail -n 1)
[ -f "$qt_prefix/.complete" ] || fail "no Qt for Windows in $qt_prefix"

# A Wine of our own, set up once; its registry is where the program's
# settings go.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kesto-orvelle
export WINEPREFIX=$cache/wineprefix WINEARCH=win64 WINEDEBUG=-all
# No .NET or browser engine: nothing here needs them, and setting them up
# would ask for downloads.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    step "Wine prefix"
    mkdir -p "$WINEPREFIX"
    DISPLAY='' "$wine" wineboot --init >/dev/null 2>&1 || true
    wineserver --wait
fi
[ -f "$WINEPREFIX/system.reg" ] || fail "could not set up the Wine prefix $WINEPREFIX"
# Wine draws the windows' title bars and frames as Windows does, with no
# window manager on the virtual display.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null

step "Cross-build"
export CCACHE_DIR=${CCACHE_DIR:-$cache/ccache} CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo}
launcher=()
command -v ccache >/dev/null &&
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-windows -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$qt_prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
    -DKESTO_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
nice -n 5 cmake --build build-windows
exe=build-windows/bin/kesto-orvelle.exe
# One file to ship: neither Qt nor the compiler's runtime as DLLs.
x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    grep -iE '^(qt6|libstdc|libgcc|libwinpthread)' && fail "$exe needs the DLLs above"

step "Tests under Wine"
ctest --test-dir build-windows --output-on-failure

# The real program on a virtual display of its own, on the first free
# display number.
cleanup() {
    wineserver --kill 2>/dev/null || true
    stop_virtual_display
}
trap cleanup EXIT
start_virtual_display
# Wine's desktop process binds to the display it started with: start afresh
# on this one.
wineserver --kill 2>/dev/null || true
need_display

settings_key='HKCU\Software\Kesto Soft\Orvelle'
keys=(Height Left Top Width TipsTime BackColour ForeColour Active Passes PassesZero CleanBelow)
main_title='Kesto Orvelle - Main Menu'

# Waits until the program's main window is shown and prints its id.
main_window() {
    need_display
    timeout 60 xdotool search --sync --onlyvisible --name "^$main_title\$" | head -n 1
}

# Reads the program's settings key as the registry holds it now, in one
# query rather than one per value; a query that fails is said, not taken
# for missing values.
registry=
read_registry() {
    registry=$("$wine" reg query "$settings_key" | tr -d '\r') ||
        fail "could not read $settings_key: $registry"
}

# Prints the value of one key as read_registry last read it, or nothing.
stored() {
    awk -v key="$1" '$1 == key && $2 == "REG_SZ" { print $3 }' <<<"$registry"
}

# Reads the registry and fails with MESSAGE (where %s is the key) unless
# each KEY holds text. Under Wine a query has now and then come back
# without a value the program had stored: one more read before judging.
expect_stored() {
    local message=$1 key
    shift
    read_registry
    for key in "$@"; do
        [ -n "$(stored "$key")" ] || { sleep 1 && read_registry && break; }
    done
    for key in "$@"; do
        [ -n "$(stored "$key")" ] || fail "${message//%s/$key}"
    done
}

step "The program on a virtual display"
"$wine" reg delete 'HKCU\Software\Kesto Soft' /f >/dev/null 2>&1 || true
"$wine" "$exe" &
program=$!
window=$(main_window) || fail "no window titled \"$main_title\" appeared"
# The first timer tick fills in the figures; the screenshot is for a person
# to look at.
xdotool sleep 2
need_display
import -window root "$screenshot"
echo "Screenshot of the main window: $screenshot"
xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
timeout 30 tail --pid="$program" -f /dev/null || fail "Alt+F4 did not end the program"
wait "$program" || fail "the program ended with a failure status"
expect_stored "\"%s\" is not stored as text under $settings_key" "${keys[@]}"
[ "$(stored TipsTime)" = 8000 ] && [ "$(stored BackColour)" = -2147483624 ] &&
    [ "$(stored Passes)" = 0 ] && [ "$(stored PassesZero)" = 1 ] &&
    [ "$(stored CleanBelow)" = 0 ] ||
    fail "the first run did not store the default settings"
echo "$registry"

step "Ending the Windows session stores the settings"
"$wine" "$exe" &
program=$!
main_window >/dev/null || fail "no main window on the second start"
# Only the unload work writes the geometry again.
"$wine" reg delete "$settings_key" /v Height /f >/dev/null
"$wine" wineboot --end-session --force >/dev/null 2>&1 || true
timeout 30 tail --pid="$program" -f /dev/null || fail "ending the session did not end the program"
expect_stored "ending the session did not store the window's geometry (%s)" Height

step "Installer and zip"
(cd build-windows && cpack -G "NSIS;ZIP" >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
installer=build-windows/kesto-orvelle-$version-win64.exe
zip=build-windows/kesto-orvelle-$version-win64.zip
[ -f "$installer" ] || fail "cpack made no installer"
# grep reads the whole listing: with -q it could leave unzip to a broken pipe.
unzip -Z1 "$zip" | grep -x "kesto-orvelle-$version-win64/kesto-orvelle.exe" >/dev/null ||
    fail "the zip holds no kesto-orvelle.exe"

step "Silent install, start, uninstall"
need_display
installed="$WINEPREFIX/drive_c/Program Files/Kesto Orvelle"
"$wine" "$installer" /S
wineserver --wait
[ -f "$installed/kesto-orvelle.exe" ] || fail "the installer did not install $installed/kesto-orvelle.exe"
[ -f "$installed/Uninstall.exe" ] || fail "the installer made no uninstaller"
shortcut=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Kesto Orvelle/Kesto Orvelle.lnk' |
    head -n 1)
[ -n "$shortcut" ] || fail "the installer made no Start-menu entry"
"$wine" 'C:\Program Files\Kesto Orvelle\kesto-orvelle.exe' &
program=$!
window=$(main_window) || fail "the installed program showed no main window"
xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
timeout 30 tail --pid="$program" -f /dev/null || fail "Alt+F4 did not end the installed program"

# Starting at login goes with the program; the settings stay.
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
# Prints what the program's Run value holds, or nothing (a query for a
# value that is not there fails).
login_entry() {
    { "$wine" reg query "$run_key" /v 'Kesto Orvelle' 2>/dev/null || true; } | tr -d '\r' |
        sed -n 's/^ *Kesto Orvelle *REG_[A-Z_]*SZ *//p'
}
installed_entry='"C:\Program Files\Kesto Orvelle\kesto-orvelle.exe" --hidden'
"$wine" 'C:\Program Files\Kesto Orvelle\kesto-orvelle.exe' --autostart on ||
    fail "--autostart on failed in the installed program"
[ "$(login_entry)" = "$installed_entry" ] ||
    fail "--autostart on wrote \"$(login_entry)\" under $run_key, not $installed_entry"
# An install over the program runs its uninstaller first, and puts the
# program back: the entry stays.
"$wine" "$installer" /S
wineserver --wait
[ -f "$installed/kesto-orvelle.exe" ] || fail "the second install left no program"
[ "$(login_entry)" = "$installed_entry" ] || fail "an install over the program removed its login entry"
"$wine" 'C:\Program Files\Kesto Orvelle\Uninstall.exe' /S
wineserver --wait
[ ! -e "$installed/kesto-orvelle.exe" ] || fail "the uninstaller left the program behind"
[ ! -e "$shortcut" ] || fail "the uninstaller left the Start-menu entry behind"
[ -z "$(login_entry)" ] || fail "the uninstaller left the login entry behind: $(login_entry)"
expect_stored "the uninstaller removed the user's settings (%s) from $settings_key" "${keys[@]}"

# An entry that starts another copy of the program (one unpacked from the
# zip) is not the uninstaller's.
"$wine" "$exe" --autostart on || fail "--autostart on failed in $exe"
other_entry=$(login_entry)
[ -n "$other_entry" ] || fail "--autostart on wrote no login entry for $exe"
"$wine" "$installer" /S
wineserver --wait
"$wine" 'C:\Program Files\Kesto Orvelle\Uninstall.exe' /S
wineserver --wait
[ "$(login_entry)" = "$other_entry" ] ||
    fail "the uninstaller removed the login entry of another copy: $other_entry"
"$wine" "$exe" --autostart off || fail "--autostart off failed in $exe"
[ -z "$(login_entry)" ] || fail "--autostart off left the login entry: $(login_entry)"

step "Windows part passed"
