#!/usr/bin/env bash
# Runs one full Start road against krv9-sim pacing every byte at the line rate
# (57600 baud, 10 bits per byte), then again with the simulator 10x faster to expose
# per-frame overhead, and prints wall time, line-rate bound, ratio and CPU share.
# Exits non-zero when a run does not end in "Completed." (its figures are printed anyway).
#   bench/start-road.sh [factor...]      (default: 1 10)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null

factors=("$@")
[ ${#factors[@]} -eq 0 ] && factors=(1 10)
source scripts/sim-lib.sh
krv9_session bench
use_private_runtime_dir
failed=0
for factor in "${factors[@]}"; do
    krv9_start_sim build-bench/tools/krv9-sim/krv9-sim --pace --pace-factor "$factor" || {
        echo "FAIL: krv9-sim did not start" >&2
        exit 1
    }
    echo "== simulator pacing at ${factor}x the line rate =="
    if ! QT_QPA_PLATFORM=offscreen build-bench/bench/krv9-bench "$factor"; then
        echo "FAIL: the run at ${factor}x the line rate did not complete" >&2
        failed=1
    fi
    krv9_stop_sim
done
exit "$failed"
