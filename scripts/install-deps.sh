#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Kesto
# Orvelle need, where they are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config libxcb1-dev libxcb-damage0-dev
    qt6-base-dev librsvg2-bin
    fonts-dejavu-core fonts-liberation2
    desktop-file-utils appstream dpkg-dev file lintian
    qt6-wayland weston dbus-daemon python3-dbus python3-gi python3-pyatspi at-spi2-core
    sway libwayland-dev wayland-protocols xvfb xdotool
    openbox imagemagick qt6ct dbus-bin
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
# The variable goes after sudo, whose reset of the environment would drop
# it, and a prompt would then wait unseen behind the hidden output.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
