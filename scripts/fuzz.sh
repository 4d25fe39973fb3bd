#!/usr/bin/env bash
# Builds the libFuzzer targets of the file parsers with clang and runs each one for a
# short while, starting from the sample inputs in tests/fuzz/corpus. A crash, a leak or
# undefined behaviour fails the script; the input that caused it is kept in
# build-fuzz/artifacts.
#   scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
dir=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV9_FUZZ=ON -DKRV9_TESTS=OFF >/dev/null
cmake --build "$dir" --target krv9_fuzz -j"$(nproc)"

mkdir -p "$dir/artifacts"
for target in fuzz_parse_mot_line fuzz_parse_hex_line fuzz_load_file; do
    echo "== $target (${seconds}s) =="
    corpus="$dir/corpus/$target"
    mkdir -p "$corpus"
    "$dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$dir/artifacts/$target-" "$corpus" "tests/fuzz/corpus/$target"
done
echo "Fuzzing found nothing."
