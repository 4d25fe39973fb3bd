#!/usr/bin/env bash
# Builds the libFuzzer targets of the file parsers with clang (warnings are errors, as in
# the other builds) and runs each one for a short while, starting from the sample inputs
# in tests/fuzz/corpus; the whole-file target also starts from the built-in firmware as a
# file. Prints one line per target (runs, time, corpus); the fuzzers' whole output is in
# build-logs/. A crash, a leak or undefined behaviour fails the script with the fuzzer's
# report; the input that caused it is kept in build-fuzz/artifacts.
#   scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage-lib.sh
source scripts/sim-lib.sh
seconds=${1:-20}
dir=build-fuzz

# Room for a whole firmware file: the shipped one is about 600 KB as S-records and 700 KB
# as Intel HEX.
whole_file_max_len=$((1024 * 1024))

build_fuzz_targets() {
    CXX=clang++ cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKRV9_FUZZ=ON -DBUILD_TESTING=OFF -DKRV9_WERROR=ON
    cmake --build "$dir" --target krv9_fuzz -j"$(nproc)"
}
build_stage "fuzz build" "$KRV9_LOGS/fuzz-build.log" build_fuzz_targets

# The built-in firmware as a starting input of the whole-file target: the byte that picks
# a ".mot" name, then the file. Made here, so the firmware file has no copy in the corpus.
firmware_input=$dir/starting-inputs/fuzz_load_file
mkdir -p "$firmware_input"
{ printf '\003' && cat "$KRV9_FIRMWARE_FILE"; } >"$firmware_input/firmware-mot"

# fuzz_summary <log>: runs and time, then the corpus and the input length limit from
# libFuzzer's last status line ("#N DONE cov: ... corp: inputs/size lim: bytes ...").
fuzz_summary() {
    local runs corpus
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1")
    corpus=$(grep -E '^#[0-9]+[[:space:]]+DONE ' "$1" | tail -n 1 |
        sed -E 's|.* corp: ([0-9]+)/([0-9]+[a-zA-Z]*) lim: ([0-9]+).*|corpus: \1 inputs, \2; inputs up to \3 bytes|')
    echo "$runs runs in $(took "$stage_seconds"), nothing found (${corpus:-no corpus line})"
}

mkdir -p "$dir/artifacts"
for target in fuzz_parse_mot_line fuzz_parse_hex_line fuzz_load_file; do
    corpus=$dir/corpus/$target
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
        -artifact_prefix="$dir/artifacts/$target-")
    starting_inputs=("tests/fuzz/corpus/$target")
    if [ "$target" = fuzz_load_file ]; then
        options+=(-max_len="$whole_file_max_len")
        starting_inputs+=("$firmware_input")
    fi
    log=$KRV9_LOGS/$target.log
    stage_run "$log" "$dir/tests/fuzz/$target" "${options[@]}" "$corpus" "${starting_inputs[@]}" ||
        stage_failed "$target: FAILED after $(took "$stage_seconds")" "$log" fuzz_report
    echo "$target: $(fuzz_summary "$log")"
done
