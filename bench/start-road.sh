#!/usr/bin/env bash
# Runs one full Start road against krv9-sim pacing every byte at the line rate
# (57600 baud, 10 bits per byte), then again with the simulator 10x faster to expose
# per-frame overhead, and prints wall time, line-rate bound, ratio and CPU share.
#   bench/start-road.sh [factor...]      (default: 1 10)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV9_TESTS=OFF >/dev/null

factors=("$@")
[ ${#factors[@]} -eq 0 ] && factors=(1 10)
for factor in "${factors[@]}"; do
    workdir=$(mktemp -d /tmp/krv9-bench.XXXXXX)
    build-bench/tools/krv9-sim/krv9-sim --link "$workdir/com1" --pace --pace-factor "$factor" \
        >/dev/null &
    sim=$!
    for _ in $(seq 50); do [ -e "$workdir/com1" ] && break; sleep 0.1; done
    echo "== simulator pacing at ${factor}x the line rate =="
    KRV9_COM1="$workdir/com1" QT_QPA_PLATFORM=offscreen build-bench/bench/krv9-bench "$factor" || true
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    rm -rf "$workdir"
done
