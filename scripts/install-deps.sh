#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need.
# Runs apt-get update only when something is missing, so a ready machine starts at once.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format clang libclang-rt-dev
  qt6-base-dev libgl-dev libqt6sql6-sqlite libqt6sql6-psql postgresql
  libcurl4-openssl-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  libgraphicsmagick++1-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev libzip-dev
  chromium chromium-driver libjs-jquery libjs-jquery-ui
  xvfb xdotool x11-utils libx11-dev fonts-dejavu-core fonts-liberation2
  libxlsxwriter-dev python3-openpyxl
  qtkeychain-qt6-dev gnome-keyring libsecret-tools dbus
  curl procps python3 jq desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
