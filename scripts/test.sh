#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the
# same suite under AddressSanitizer + UndefinedBehaviorSanitizer, then a short fuzz run.
# The project's own builds treat warnings as errors (KRV9_WERROR).
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)

echo "== build and test =="
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV9_TESTS=ON -DKRV9_WERROR=ON
ctest --test-dir build --no-tests=error --output-on-failure -j"$jobs" --timeout 300

echo "== sanitizers (ASan + UBSan) =="
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKRV9_SANITIZE=ON -DKRV9_TESTS=ON \
    -DKRV9_WERROR=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --no-tests=error --output-on-failure -j"$jobs" --timeout 600

echo "== fuzz =="
bash scripts/fuzz.sh
echo "All tests passed."
