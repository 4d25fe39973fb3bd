#!/usr/bin/env bash
# End to end: the run that the README's run command makes without a display
# (scripts/unattended-run.sh), on this build and at full speed.
#   completed: exits 0 saying "Completed.", every block written and the flash equal to
#              the built-in image, with screenshots of the start and the result box.
#   recovered: the same, though the reply to the first try of one block is lost: the
#              block is tried again and the run goes on.
#   refused:   the device answers NG to every block: exits non-zero, names the result box
#              and the device's last answer, and finds the flash unlike the image.
# Either way the writer and the device are gone when it returns.
#   unattended-run.sh <build-dir> <output-dir> completed|recovered|refused
set -euo pipefail
build=$1
out=$2
case=$3
here=$(dirname "$0")
source "$here/../../scripts/sim-lib.sh"
report=$out.report

fail() {
    echo "FAIL: $*" >&2
    cat "$report" >&2
    exit 1
}

status=0
if [ "$case" != refused ]; then
    faults=()
    [ "$case" = recovered ] && faults=(--reply PG=NONE@51)
    bash "$here/../../scripts/unattended-run.sh" "$build" "$out" "${faults[@]}" >"$report" 2>&1 ||
        status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    blocks=$(krv9_firmware_figure "$build/mot2cpp" "$KRV9_FIRMWARE_FILE" blocks)
    grep -qx "Completed." "$report" || fail "no \"Completed.\""
    grep -qx "Blocks erased: 8; blocks written: $blocks of $blocks" "$report" || fail "block counts"
    grep -q "^The flash equals the image" "$report" || fail "the flash check"
    for shot in 1-start 3-result; do
        [ -s "$out/$shot.png" ] || fail "no screenshot $shot"
    done
    # A run that recovers says nothing on standard error; the lost reply cost one more frame.
    [ ! -s "$out/writer.err" ] || fail "the writer printed: $(cat "$out/writer.err")"
    frames=$(grep -c '^LONG 57600 PG' "$out/device.log")
    expected=$blocks
    [ "$case" = recovered ] && expected=$((blocks + 1))
    [ "$frames" -eq "$expected" ] || fail "$frames block frames instead of $expected"
else
    bash "$here/../../scripts/unattended-run.sh" "$build" "$out" --reply PG=NG >"$report" 2>&1 ||
        status=$?
    [ "$status" -ne 0 ] || fail "exit status 0"
    grep -q '^The run failed: the result box is titled "NG"' "$report" || fail "no failure named"
    grep -Eq "the device's last unit: LONG 57600 PG [0-9A-F]+ [0-9A-F]+ ok NG$" "$report" ||
        fail "the device's last answer"
    grep -q "^The flash differs from the image" "$report" || fail "the flash check"
fi
# Nothing of the run is left: no process holds the writer's error file or the device's log.
! fuser "$out/writer.err" "$out/device.log" >/dev/null 2>&1 || fail "a process of the run is left"
pgrep -f -- "--log $out/device.log" >/dev/null && fail "krv9-sim is left running"
echo "PASS: the unattended run ($case) reported its outcome and exited $status"
