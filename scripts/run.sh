#!/usr/bin/env bash
# Installs what is missing, builds, and starts the writer against a simulated KR-V9 on a
# pseudo-terminal mapped to COM1, so "Start" can be tried without hardware.
# With a display, the window opens there and waits for you. Without one (a server, a
# container, CI) it opens on a private Xvfb display, and the script presses Start itself,
# follows the run and reports how it ended (scripts/unattended-run.sh); it exits 0 only
# when the run completed and the simulated flash equals the image.
# The device's log and flash, and the screenshots of a run without a display, stay in
# build/run. Options after "--" go to the simulated device, to try one that fails:
#   bash scripts/run.sh -- --reply PG=NG     (the device refuses every block)
#   bash scripts/run.sh -- --region-error    (see build/tools/krv9-sim/krv9-sim --help)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 0 ] && [ "$1" != "--" ]; then
    echo "usage: bash scripts/run.sh [-- krv9-sim options...]" >&2
    exit 2
fi
[ $# -gt 0 ] && shift
out=build/run

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target krv9-writer krv9-sim mot2cpp

# Every byte the device sends goes at the line rate, as a real one's would.
if [ -z "${DISPLAY:-}" ]; then
    echo "No display found: the window runs on a private Xvfb display, and Start is pressed for you"
    exec bash scripts/unattended-run.sh build "$out" --pace "$@"
fi

source scripts/sim-lib.sh
source scripts/writer-lib.sh
krv9_session demo
rm -rf "$out"
mkdir -p "$out"
krv9_start_sim build/tools/krv9-sim/krv9-sim --flash-out "$out/flash.bin" \
    --log "$out/device.log" --pace "$@" || {
    echo "krv9-sim did not start" >&2
    exit 1
}
echo "Simulated KR-V9 on COM1 ($(readlink "$KRV9_COM1")); its log: $out/device.log"
use_private_runtime_dir
build/krv9-writer
