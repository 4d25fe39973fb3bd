#!/usr/bin/env bash
# End to end: the real krv9-writer program on a private Xvfb display, its COM1 mapped to
# krv9-sim. Presses Start, expects the success box (title "OK"), closes it, and checks on
# the device's side that the whole road went over the line: model check, flash link,
# erase, one frame for each block of the built-in firmware that holds data, end, all at
# 57600 baud and with good checksums.
#   start-road.sh <krv9-writer> <krv9-sim> [firmware.mot]
set -euo pipefail
writer=$1
sim=$2
here=$(dirname "$0")
firmware=${3:-$here/../../src/firmware/krv9-e5100.mot}
source "$here/../../scripts/sim-lib.sh"
source "$here/writer-lib.sh"

# The 1 KB blocks below the top 4 KB that the firmware gives data: a block goes out when
# one of its bytes is not 0xFF.
blocks_with_data() {
    awk '
        function hex(s,    i, v) {
            v = 0
            for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1
            return v
        }
        /^S2/ {
            count = hex(substr($0, 3, 2)); address = hex(substr($0, 5, 6))
            for (i = 0; i < count - 4; i++)
                if (substr($0, 11 + 2 * i, 2) != "FF" && address + i < last) block[int((address + i) / 1024)] = 1
        }
        END { n = 0; for (b in block) n++; print n }
    ' last=$((0xFF000)) "$1"
}
blocks=$(blocks_with_data "$firmware")
[ "$blocks" -gt 0 ] || { echo "FAIL: no blocks with data in $firmware" >&2; exit 1; }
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
