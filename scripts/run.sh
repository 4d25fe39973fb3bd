#!/usr/bin/env bash
# Installs what is missing, builds, and starts the writer against a simulated KR-V9 on a
# pseudo-terminal mapped to COM1, so "Start" can be tried without hardware.
# Without a display the window opens on a private Xvfb server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target krv9-writer krv9-sim

workdir=$(mktemp -d /tmp/krv9-demo.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

build/tools/krv9-sim/krv9-sim --link "$workdir/com1" --flash-out "$workdir/flash.bin" \
    --log "$workdir/device.log" --pace >/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -e "$workdir/com1" ] && break; sleep 0.1; done
export KRV9_COM1="$workdir/com1"
echo "Simulated KR-V9 on COM1 ($(readlink "$workdir/com1")); its log: $workdir/device.log"

if [ -z "${DISPLAY:-}" ]; then
    display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=$display
    sleep 1
    echo "No display found: the window runs on Xvfb $DISPLAY"
fi

build/krv9-writer
