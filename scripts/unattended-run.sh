#!/usr/bin/env bash
# One Start run with nobody at the window: the writer of <build-dir> on a private Xvfb
# display, its COM1 mapped to krv9-sim started with the options given (faults, pacing).
# The script presses Start itself, shows the progress from the device's log now and then,
# answers the result box, and reports the outcome: "Completed." or the failure (the box's
# title and what the writer printed on standard error), the blocks erased and written,
# and whether the device's flash now equals the built-in image. The device's log and
# flash, the writer's standard error and screenshots (at start, mid-run and at the result
# box) stay in <output-dir>, emptied first. Exits 0 only when the run completed and the
# flash equals the image.
#   unattended-run.sh <build-dir> <output-dir> [krv9-sim options...]
set -euo pipefail
here=$(dirname "$0")
build=$1
out=$2
shift 2
source "$here/sim-lib.sh"
source "$here/writer-lib.sh"

writer=$build/krv9-writer
sim=$build/tools/krv9-sim/krv9-sim
mot2cpp=$build/mot2cpp
firmware=$KRV9_FIRMWARE_FILE

# A run at the line rate takes under a minute; one that has shown no result box after
# this long is stuck.
run_limit_seconds=600
progress_every_seconds=5
poll_seconds=0.2
box_gap=8 # pixels between the window and the result box in the last screenshot

rm -rf "$out"
mkdir -p "$out"
log=$out/device.log
errors=$out/writer.err
flash=$out/flash.bin
failure_log=$errors
: >"$errors"

# How many 1 KB blocks a whole run writes: those below 0xFF000 that hold data.
blocks_to_write() { krv9_firmware_figure "$mot2cpp" "$firmware" blocks; }

# From the device's log: the entries of the erase list it accepted, and the blocks it
# accepted (each address once, a block sent again counts once).
blocks_erased() {
    awk '$1 == "LONG" && $3 == "BE" && $6 == "ok" && $7 == "BE" { n = split($4, entry, ",") }
         END { print n + 0 }' "$log"
}
blocks_written() {
    awk '$1 == "LONG" && $3 == "PG" && $6 == "ok" && $7 == "PG" && !seen[$4]++ { n++ }
         END { print n + 0 }' "$log"
}

# screenshot <name>: the part of the screen that the writer's windows cover (the window
# and any box on it; without a window manager they open at the top left corner), as
# <output-dir>/<name>.png.
screenshots=()
screenshot() {
    local file=$out/$1.png id right=0 bottom=0 X Y WIDTH HEIGHT
    for id in $(xdotool search --onlyvisible --name '^(KR-V9|OK|NG)$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        ((X + WIDTH > right)) && right=$((X + WIDTH))
        ((Y + HEIGHT > bottom)) && bottom=$((Y + HEIGHT))
    done
    if ((right > 0)) && import -window root -crop "${right}x${bottom}+0+0" +repage "$file" \
        2>>"$out/screenshots.err"; then
        screenshots+=("$file")
    else
        echo "No screenshot $file (see $out/screenshots.err)"
    fi
}

# follow_run <blocks>: waits for the result box, printing the progress now and then and
# taking the mid-run screenshot once half the blocks are written.
follow_run() {
    local total=$1 started=$SECONDS shown=$SECONDS written mid_taken=false
    while ! box_open; do
        kill -0 "$writer_pid" 2>/dev/null || fail "the writer ended without a result box"
        ((SECONDS - started < run_limit_seconds)) ||
            fail "no result box after $run_limit_seconds s"
        written=$(blocks_written)
        if ! $mid_taken && ((total > 0 && 2 * written >= total)); then
            screenshot 2-mid-run
            mid_taken=true
        fi
        if ((SECONDS - shown >= progress_every_seconds)); then
            echo "  $((SECONDS - started)) s: $written of $total blocks written"
            shown=$SECONDS
        fi
        sleep "$poll_seconds"
    done
    $mid_taken || echo "No mid-run screenshot: the run ended before half the blocks were written"
}

total=$(blocks_to_write)
krv9_session unattended
krv9_start_xvfb || fail "Xvfb did not start"
krv9_start_sim "$sim" --flash-out "$flash" --log "$log" "$@" ||
    fail "krv9-sim did not start with the options: $*"
echo "Simulated KR-V9 on COM1 (krv9-sim $*), the writer on Xvfb $DISPLAY; pressing Start"

start_writer "$errors"
screenshot 1-start
press_start
follow_run "$total"
box=$(xdotool search --onlyvisible --name '^(OK|NG)$' | head -n 1)
title=$(xdotool getwindowname "$box")
# Xvfb has no window manager to place the box: it covers the window unless moved aside.
eval "$(xdotool getwindowgeometry --shell "$main_window")"
xdotool windowmove --sync "$box" $((X + WIDTH + box_gap)) "$Y" 2>/dev/null || true
screenshot 3-result
close_result_box

# The writer goes first, so it never sees its port vanish; the device then writes its
# flash file on the way out.
krv9_stop "$writer_pid"
krv9_stop_sim

status=0
if [ "$title" = OK ]; then
    echo "Completed."
else
    status=1
    echo "The run failed: the result box is titled \"$title\"."
    if [ -s "$errors" ]; then
        sed 's/^/  the writer: /' "$errors"
    else
        echo "  the writer printed nothing on standard error"
    fi
    [ -s "$log" ] && echo "  the device's last unit: $(tail -n 1 "$log")"
fi
echo "Blocks erased: $(blocks_erased); blocks written: $(blocks_written) of $total"
"$mot2cpp" --compare-flash "$firmware" "$flash" || status=1
[ -s "$out/screenshots.err" ] || rm -f "$out/screenshots.err"
echo "Screenshots: ${screenshots[*]:-none}"
echo "Device log: $log; its flash: $flash; the writer's standard error: $errors"
exit "$status"
