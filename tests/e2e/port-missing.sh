#!/usr/bin/env bash
# End to end: the real krv9-writer program on a private Xvfb display with COM1 mapped to a
# path that does not exist. Presses Start, expects the failure box (title "NG"; that its
# text is "Error" the window tests show, X has no way to read it) and one line on
# standard error that names the port, its path and the system's reason.
#   port-missing.sh <krv9-writer>
set -euo pipefail
writer=$1
source "$(dirname "$0")/../../scripts/sim-lib.sh"
source "$(dirname "$0")/writer-lib.sh"
krv9_session e2e-port
errors=$KRV9_WORK/writer.err
failure_log=$errors

krv9_start_xvfb || fail "Xvfb did not start"
# Inside our own fresh folder, so it certainly does not exist.
missing=$KRV9_WORK/no-such-port

KRV9_COM1=$missing start_writer "$errors"
press_start
title=$(result_box 30) || fail "no result box"
[ "$title" = "NG" ] || fail "the result box is titled \"$title\""
close_result_box
kill -0 "$writer_pid" 2>/dev/null || fail "the writer is gone"

expected="krv9-writer: COM1 ($missing): No such file or directory"
grep -qxF "$expected" "$errors" || fail "standard error does not hold: $expected"
[ "$(grep -c '^krv9-writer: ' "$errors")" -eq 1 ] || fail "more than one line for one failure"
echo "PASS: a missing port ends in the failure box and standard error says why"
