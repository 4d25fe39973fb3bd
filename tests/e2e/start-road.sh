#!/usr/bin/env bash
# End to end: the real krv9-writer program on a private Xvfb display, its COM1 mapped to
# krv9-sim. Presses Start, expects the success box (title "OK"), closes it, and checks on
# the device's side that the whole road went over the line: model check, flash link,
# erase, 250 blocks, end, all at 57600 baud and with good checksums.
#   start-road.sh <krv9-writer> <krv9-sim>
set -euo pipefail
writer=$1
sim=$2
source "$(dirname "$0")/../../scripts/sim-lib.sh"
krv9_session e2e
log=$KRV9_WORK/device.log
fail() {
    echo "FAIL: $*" >&2
    [ -f "$log" ] && tail -5 "$log" >&2
    exit 1
}

krv9_start_xvfb || fail "Xvfb did not start"
krv9_start_sim "$sim" --log "$log" || fail "krv9-sim did not start"

QT_QPA_PLATFORM=xcb "$writer" >"$KRV9_WORK/writer.out" 2>&1 &
writer_pid=$!
KRV9_PIDS+=("$writer_pid")

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^KR-V9$' | head -n 1) || fail "no KR-V9 window"
# Start has the keyboard focus when the window opens: space presses it.
xdotool windowfocus --sync "$window"
xdotool key space

box=$(timeout 60 xdotool search --sync --onlyvisible --name '^(OK|NG)$' | head -n 1) || fail "no result box"
title=$(xdotool getwindowname "$box")
[ "$title" = "OK" ] || fail "the result box is titled \"$title\""
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 50); do xdotool search --onlyvisible --name '^OK$' >/dev/null 2>&1 || break; sleep 0.1; done
xdotool search --onlyvisible --name '^OK$' >/dev/null 2>&1 && fail "the result box did not close"
kill -0 "$writer_pid" 2>/dev/null || fail "the writer is gone"

[ "$(sed -n 1p "$log")" = "CMD 57600 QX~KR-V9E OK" ] || fail "model check"
[ "$(sed -n 2p "$log")" = "CMD 57600 QX~FLASH CT" ] || fail "flash link"
grep -q '^LONG 57600 BE .* AE ok BE$' "$log" || fail "erase"
[ "$(grep -c '^LONG 57600 PG [0-9A-F]* [0-9A-F]* ok PG$' "$log")" -eq 250 ] || fail "250 blocks"
[ "$(tail -n 1 "$log")" = "LONG 57600 ED - 86 ok ED" ] || fail "end"
[ "$(wc -l <"$log")" -eq 254 ] || fail "unexpected units on the line"
echo "PASS: Start wrote 250 blocks and ended in the success box"
