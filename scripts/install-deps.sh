#!/usr/bin/env bash
# Installs what the writer needs to build, run and test on Debian 12, skipping what is
# already there: compiler and CMake, Qt 6 Widgets and Serial Port, GoogleTest, Xvfb and
# the X client library that the end-to-end tests' close request needs, ImageMagick for
# the screenshots of a run without a display, a Japanese gothic font for the captions,
# and clang's runtime for the fuzz targets.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev
    libgtest-dev
    xvfb xauth xdotool libxcb1-dev imagemagick fonts-ipafont-gothic
    clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
