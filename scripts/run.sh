#!/usr/bin/env bash
# Installs what is missing, builds, and starts the writer against a simulated KR-V9 on a
# pseudo-terminal mapped to COM1, so "Start" can be tried without hardware.
# Without a display the window opens on a private Xvfb server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target krv9-writer krv9-sim

source scripts/sim-lib.sh
krv9_session demo
krv9_start_sim build/tools/krv9-sim/krv9-sim --flash-out "$KRV9_WORK/flash.bin" \
    --log "$KRV9_WORK/device.log" --pace
echo "Simulated KR-V9 on COM1 ($(readlink "$KRV9_COM1")); its log: $KRV9_WORK/device.log"

if [ -z "${DISPLAY:-}" ]; then
    krv9_start_xvfb
    echo "No display found: the window runs on Xvfb $DISPLAY"
fi

build/krv9-writer
