# Driving the real krv9-writer (the program in $writer) on the session's Xvfb display,
# shared by the end-to-end scripts and the unattended demo run. Source it after
# scripts/sim-lib.sh; the script names in failure_log the file whose last lines best
# explain a failure.

# fail <message>: ends the script with the message and the tail of failure_log.
fail() {
    echo "FAIL: $*" >&2
    [ -f "${failure_log:-}" ] && tail -5 "$failure_log" >&2
    exit 1
}

# start_writer [stderr file]: the writer on COM1 as the environment maps it, its output
# added to writer.out in the session folder (standard error to the file given); its pid
# in writer_pid, its window in main_window.
start_writer() {
    local errors=${1:-$KRV9_WORK/writer.out}
    use_private_runtime_dir
    QT_QPA_PLATFORM=xcb setsid "$writer" >>"$KRV9_WORK/writer.out" 2>>"$errors" &
    writer_pid=$!
    KRV9_PIDS+=("$writer_pid")
    main_window=$(timeout 20 xdotool search --sync --onlyvisible --name '^KR-V9$' | head -n 1) ||
        fail "no KR-V9 window"
}

# press_start: Start has the keyboard focus when the window opens; space presses it.
press_start() {
    xdotool windowfocus --sync "$main_window"
    xdotool key space
}

# result_box <seconds>: waits for the result box and prints its title.
result_box() {
    local box
    box=$(timeout "$1" xdotool search --sync --onlyvisible --name '^(OK|NG)$' | head -n 1) ||
        return 1
    xdotool getwindowname "$box"
}

# close_result_box: answers the open result box and waits until it is gone.
close_result_box() {
    local box
    box=$(xdotool search --onlyvisible --name '^(OK|NG)$' | head -n 1)
    xdotool windowfocus --sync "$box"
    xdotool key Return
    for _ in $(seq 50); do box_open || return 0; sleep 0.1; done
    fail "the result box did not close"
}

box_open() { xdotool search --onlyvisible --name '^(OK|NG)$' >/dev/null 2>&1; }
