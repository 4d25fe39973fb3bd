# The test command's stages, one line each on the terminal: a stage's whole output goes to
# a log file in $KRV9_LOGS, and when a stage fails the part of its log that explains the
# failure is printed (the compiler's errors, the failing tests' output, the fuzzer's
# report) before the script ends with status 1. Source it; it defines functions only.

KRV9_LOGS=${KRV9_LOGS:-build-logs}
# At most this many lines of a log are printed for a failure; the log holds the rest.
KRV9_EXCERPT_LINES=150

# stage_run <log> <command...>: runs the command with all its output in <log>; the time it
# took in stage_seconds. Returns the command's status.
stage_run() {
    local log=$1 started=$SECONDS status=0
    shift
    mkdir -p "$(dirname "$log")"
    "$@" >"$log" 2>&1 || status=$?
    stage_seconds=$((SECONDS - started))
    return "$status"
}

# took <seconds>: "42 s" or "3 min 5 s".
took() {
    if (($1 < 60)); then echo "$1 s"; else echo "$(($1 / 60)) min $(($1 % 60)) s"; fi
}

# stage_failed <summary> <log> <excerpt function>: prints the failure, the excerpt of the
# log that the function picks, and where the whole log is; ends the script.
stage_failed() {
    echo "$1 (full log: $2)"
    "$3" "$2" | head -n "$KRV9_EXCERPT_LINES" | sed 's/^/    /'
    exit 1
}

# Excerpts. build_errors: compiler, linker and CMake errors with the lines after them.
build_errors() {
    local pattern='(error|Error)[: ]|undefined reference|CMake Error'
    if grep -Eq "$pattern" "$1"; then grep -E -A6 "$pattern" "$1"; else tail -n 30 "$1"; fi
}

# failed_tests: each failing test's status line and output, then CTest's list of them.
failed_tests() {
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = $0 !~ / Passed / && $0 !~ /Skipped/ }
         /^ +Start +[0-9]+: / || /^[0-9]+% tests passed/ { show = 0 }
         /^The following tests FAILED:/ { show = 1 }
         show' "$1"
}

# fuzz_report: the fuzzer's report from its first line about a problem on, or the log's end.
fuzz_report() {
    local first
    first=$(grep -n -m 1 -E '^broken rule:|^==[0-9]+==|runtime error:|DEADLYSIGNAL|ERROR: libFuzzer|^SUMMARY:' \
        "$1" | cut -d: -f1)
    if [ -n "$first" ]; then tail -n "+$first" "$1"; else tail -n 30 "$1"; fi
}

# build_stage <name> <log> <command...>: one line, "<name>: ok in 1 min 2 s".
build_stage() {
    local name=$1 log=$2
    shift 2
    stage_run "$log" "$@" || stage_failed "$name: FAILED" "$log" build_errors
    echo "$name: ok in $(took "$stage_seconds")"
}

# test_counts <ctest log>: "N passed, N failed, N skipped" from CTest's summary.
test_counts() {
    awk '/^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+/ { failed = $4; total = $NF }
         /^The following tests did not run:/ { skipping = 1; next }
         skipping && /^\t/ { skipped++; next }
         { skipping = 0 }
         END { if (total == "") exit 1
               printf "%d passed, %d failed, %d skipped\n", total - failed - skipped, failed, skipped }' "$1"
}

# test_stage <name> <log> <note> <ctest options...>: runs CTest; one line, "<name>: N
# passed, N failed, N skipped" and the note, if any, in brackets.
test_stage() {
    local name=$1 log=$2 note=${3:+ ($3)} status=0 counts
    shift 3
    stage_run "$log" ctest "$@" || status=$?
    counts=$(test_counts "$log") || counts="no test summary"
    [ "$status" -eq 0 ] || stage_failed "$name: $counts$note" "$log" failed_tests
    echo "$name: $counts$note"
}
