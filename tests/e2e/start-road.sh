#!/usr/bin/env bash
# End to end: the real krv9-writer program on a private Xvfb display, its COM1 mapped to
# krv9-sim. Presses Start, expects the success box (title "OK"), closes it, and checks on
# the device's side that the whole road went over the line: model check, flash link,
# erase, one frame for each block of the built-in firmware that holds data, end, all at
# 57600 baud and with good checksums.
#   start-road.sh <krv9-writer> <krv9-sim> <mot2cpp> [firmware.mot]
set -euo pipefail
writer=$1
sim=$2
mot2cpp=$3
here=$(dirname "$0")
source "$here/../../scripts/sim-lib.sh"
firmware=${4:-$KRV9_FIRMWARE_FILE}
source "$here/writer-lib.sh"

# The 1 KB blocks below the top 4 KB that a Start run writes, as the firmware file's own
# reader (the build's generator) counts them.
blocks=$(krv9_firmware_figure "$mot2cpp" "$firmware" blocks)
[ "${blocks:-0}" -gt 0 ] || { echo "FAIL: no blocks with data in $firmware" >&2; exit 1; }
krv9_session e2e
log=$KRV9_WORK/device.log
failure_log=$log

krv9_start_xvfb || fail "Xvfb did not start"
krv9_start_sim "$sim" --log "$log" || fail "krv9-sim did not start"

start_writer
press_start
title=$(result_box 60) || fail "no result box"
[ "$title" = "OK" ] || fail "the result box is titled \"$title\""
close_result_box
kill -0 "$writer_pid" 2>/dev/null || fail "the writer is gone"

[ "$(sed -n 1p "$log")" = "CMD 57600 QX~KR-V9E OK" ] || fail "model check"
[ "$(sed -n 2p "$log")" = "CMD 57600 QX~FLASH CT" ] || fail "flash link"
grep -q '^LONG 57600 BE .* AE ok BE$' "$log" || fail "erase"
[ "$(grep -c '^LONG 57600 PG [0-9A-F]* [0-9A-F]* ok PG$' "$log")" -eq "$blocks" ] || fail "$blocks blocks"
[ "$(tail -n 1 "$log")" = "LONG 57600 ED - 86 ok ED" ] || fail "end"
[ "$(wc -l <"$log")" -eq $((blocks + 4)) ] || fail "unexpected units on the line"
echo "PASS: Start wrote $blocks blocks and ended in the success box"
