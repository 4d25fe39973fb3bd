#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the
# same suite under AddressSanitizer + UndefinedBehaviorSanitizer, then a short fuzz run.
# The project's own builds treat warnings as errors (KRV9_WERROR).
# Prints one line per stage; the whole output of each stage is in build-logs/. A failing
# stage prints the part of its log that explains it, and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage-lib.sh
rm -rf "$KRV9_LOGS"
mkdir -p "$KRV9_LOGS"
echo "Full output of every stage: $KRV9_LOGS/"

stage_run "$KRV9_LOGS/install-deps.log" bash scripts/install-deps.sh ||
    stage_failed "dependencies: FAILED" "$KRV9_LOGS/install-deps.log" build_errors
if [ -s "$KRV9_LOGS/install-deps.log" ]; then echo "dependencies: installed what was missing"; fi

jobs=$(nproc)

build_stage "build" "$KRV9_LOGS/build.log" \
    bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKRV9_WERROR=ON
test_stage "tests" "$KRV9_LOGS/tests.log" "" \
    --test-dir build --no-tests=error --output-on-failure -j"$jobs" --timeout 300

stage_run "$KRV9_LOGS/asan-build.log" bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug \
    -DKRV9_SANITIZE=ON -DBUILD_TESTING=ON -DKRV9_WERROR=ON ||
    stage_failed "sanitizers: build FAILED" "$KRV9_LOGS/asan-build.log" build_errors
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test_stage "sanitizers" "$KRV9_LOGS/asan-tests.log" \
    "ASan + UBSan, built in $(took "$stage_seconds")" \
    --test-dir build-asan --no-tests=error --output-on-failure -j"$jobs" --timeout 600

bash scripts/fuzz.sh
echo "All tests passed."
