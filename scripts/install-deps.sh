#!/usr/bin/env bash
# Installs the Debian 12 packages the client, the development hub and the tests need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format-14 git ccache
  libgtk-4-dev libadwaita-1-dev libwebkitgtk-6.0-dev libsecret-1-dev libsoup-3.0-dev
  libglib2.0-dev libglib2.0-bin nlohmann-json3-dev libsigc++-3.0-dev libicu-dev libexpat1-dev
  libsqlite3-dev libssl-dev libgtest-dev libgmock-dev googletest
  clang libclang-rt-14-dev
  xvfb xauth dbus dbus-x11 gnome-keyring at-spi2-core
  xdotool x11-utils x11-apps imagemagick weston
  fonts-cantarell adwaita-icon-theme hunspell-cs
  librsvg2-bin libgtk-4-bin dpkg-dev file appstream desktop-file-utils
)

missing=()
# Node.js may come from another packaging that bundles npm; only ask Debian for it when absent.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
