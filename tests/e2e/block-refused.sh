#!/usr/bin/env bash
# End to end: the real krv9-writer program on a private Xvfb display, its COM1 mapped to
# krv9-sim, which answers "NG" to the second block that holds data on every try. Presses
# Start, expects the failure box (title "NG"; that its text is "Write failed." the window
# tests show, X has no way to read it) and one line on standard error that names the
# refused block by the address the device logged for it, its 10 tries and the answer.
#   block-refused.sh <krv9-writer> <krv9-sim>
set -euo pipefail
writer=$1
sim=$2
source "$(dirname "$0")/../../scripts/sim-lib.sh"
source "$(dirname "$0")/writer-lib.sh"
krv9_session e2e-refused
log=$KRV9_WORK/device.log
errors=$KRV9_WORK/writer.err
failure_log=$errors

krv9_start_xvfb || fail "Xvfb did not start"
# Every block frame but the first is answered "NG": the second block is refused on every
# try, and no later block goes out.
krv9_start_sim "$sim" --log "$log" --reply PG=NG --reply PG=PG@1 || fail "krv9-sim did not start"

start_writer "$errors"
press_start
title=$(result_box 60) || fail "no result box"
[ "$title" = "NG" ] || fail "the result box is titled \"$title\""
close_result_box
kill -0 "$writer_pid" 2>/dev/null || fail "the writer is gone"

# Log lines of block frames: LONG <baud> PG <address> <checksum> <ok|bad> <reply>.
refused=$(awk '$1 == "LONG" && $3 == "PG" && $7 == "NG" { print $4 }' "$log" | sort -u)
[ "$(wc -l <<<"$refused")" -eq 1 ] && [ -n "$refused" ] || fail "not one refused block: $refused"
tries=$(awk '$1 == "LONG" && $3 == "PG" && $7 == "NG"' "$log" | wc -l)
expected="krv9-writer: COM1 ($KRV9_COM1): block $refused refused $tries times (last answer \"NG\")"
grep -qxF "$expected" "$errors" || fail "standard error does not hold: $expected"
[ "$(grep -c '^krv9-writer: ' "$errors")" -eq 1 ] || fail "more than one line for one failure"
echo "PASS: block $refused refused $tries times ends in the failure box and standard error names it"
