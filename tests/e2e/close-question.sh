#!/usr/bin/env bash
# End to end: a close request in the middle of a Start run of the real krv9-writer, on a
# private Xvfb display against krv9-sim paced at a few times the line rate. The request is
# what a window manager's close button sends (WM_DELETE_WINDOW); the writer asks first, in
# a question box titled "KR-V9".
#   go-on: the question is answered with Escape; the run goes on to the "OK" box, and the
#          simulated flash equals the flash of an uninterrupted run.
#   close: the question is answered with "Close anyway"; the writer exits cleanly with no
#          result box, and the device never saw the end frame. (That the port is closed
#          before the window goes is checked in the window tests, where it can be seen.)
#   close-question.sh <krv9-writer> <krv9-sim> <krv9-close-window> go-on|close
set -euo pipefail
writer=$1
sim=$2
close_window=$3
answer=$4
source "$(dirname "$0")/../../scripts/sim-lib.sh"
source "$(dirname "$0")/writer-lib.sh"
krv9_session close-question

# Fast enough for a short test, slow enough that the question comes while blocks are
# still on their way; blocks already written when the close request goes out.
pace_factor=5
blocks_before_close=20

log=$KRV9_WORK/device.log
failure_log=$log

blocks_in() { grep -c '^LONG 57600 PG [0-9A-F]* [0-9A-F]* ok PG$' "$1" || true; }

# question_box: the second visible window titled "KR-V9", once it is there.
question_box() {
    local id
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --name '^KR-V9$' 2>/dev/null); do
            [ "$id" != "$main_window" ] && echo "$id" && return 0
        done
        sleep 0.1
    done
    return 1
}

# writer_exits <what>: waits up to 10 s for the writer to end, with exit status 0 and
# without a result box on the way; fails naming <what> otherwise.
writer_exits() {
    local status=0
    for _ in $(seq 100); do
        if ! kill -0 "$writer_pid" 2>/dev/null; then
            wait "$writer_pid" || status=$?
            [ "$status" -eq 0 ] || fail "the writer exited with status $status"
            return 0
        fi
        box_open && fail "a result box appeared"
        sleep 0.1
    done
    fail "$1"
}

krv9_start_xvfb || fail "Xvfb did not start"

if [ "$answer" = go-on ]; then
    # The flash an uninterrupted run leaves, at full speed, for comparison.
    krv9_start_sim "$sim" --flash-out "$KRV9_WORK/expected.bin" --log "$KRV9_WORK/expected.log" ||
        fail "krv9-sim did not start"
    start_writer
    press_start
    [ "$(result_box 60)" = OK ] || fail "the uninterrupted run did not end in the OK box"
    close_result_box
    "$close_window" "$main_window" || fail "the close request could not be sent"
    writer_exits "the idle writer did not close at once"
    krv9_stop_sim
fi

krv9_start_sim "$sim" --pace --pace-factor "$pace_factor" --flash-out "$KRV9_WORK/flash.bin" \
    --log "$log" || fail "krv9-sim did not start"
start_writer
press_start
for _ in $(seq 300); do [ "$(blocks_in "$log")" -ge "$blocks_before_close" ] && break; sleep 0.1; done
[ "$(blocks_in "$log")" -ge "$blocks_before_close" ] || fail "the run did not get going"
"$close_window" "$main_window" || fail "the close request could not be sent"
question=$(question_box) || fail "no question box titled KR-V9"
grep -q ' ED ' "$log" && fail "the run ended before the question was answered"
kill -0 "$writer_pid" 2>/dev/null || fail "the writer did not wait for the answer"
xdotool windowfocus --sync "$question"

if [ "$answer" = go-on ]; then
    xdotool key Escape
    [ "$(result_box 60)" = OK ] || fail "the run did not end in the OK box"
    close_result_box
    kill -0 "$writer_pid" 2>/dev/null || fail "the writer is gone"
    "$close_window" "$main_window" || fail "the close request could not be sent"
    writer_exits "the idle writer did not close at once"
    krv9_stop_sim
    [ "$(tail -n 1 "$log")" = "$(tail -n 1 "$KRV9_WORK/expected.log")" ] || fail "end frame"
    diff <(grep ' PG ' "$KRV9_WORK/expected.log") <(grep ' PG ' "$log" | sort -u -k4,4) ||
        fail "the blocks differ from those of an uninterrupted run"
    cmp "$KRV9_WORK/expected.bin" "$KRV9_WORK/flash.bin" ||
        fail "the flash differs from that of an uninterrupted run"
    echo "PASS: answered with Escape, the run went on and wrote the whole image"
else
    xdotool key c # the mnemonic of "Close anyway"
    writer_exits "the writer did not exit"
    grep -q ' ED ' "$log" && fail "the device saw the end frame"
    echo "PASS: answered with Close anyway, the writer ended the run and exited"
fi
