# Shell helpers shared by the demo, the end-to-end test and the benchmark: a scratch
# folder and background processes that go away on exit, the simulated KR-V9 on COM1,
# and a private Xvfb display. Source it; it defines functions and the path below only.
#
# Every process started here runs in a session of its own (setsid), so a Ctrl-C at the
# terminal reaches only the script: the script then stops them in the reverse order of
# their start, the writer before the device and the display it talks to, so the writer
# never sees its port or its display go away and prints nothing about it.

# The built-in firmware's source file, for the scripts that check a run against it (through
# mot2cpp, which reads it by the build's own rules). The build names it in KRV9_FIRMWARE_MOT.
KRV9_FIRMWARE_FILE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src/firmware/krv9-e5100.mot

# Starts a session: KRV9_WORK is a fresh folder; everything started through the
# helpers below is stopped, and the folder removed, when the shell exits (also on
# Ctrl-C or SIGTERM).
krv9_session() {
    KRV9_WORK=$(mktemp -d -t "krv9-$1.XXXXXX")
    KRV9_PIDS=()
    trap krv9_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

krv9_cleanup() {
    local pids=("${KRV9_PIDS[@]}") i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do krv9_stop "${pids[i]}"; done
    rm -rf "$KRV9_WORK"
}

# krv9_stop <pid>: ends a process started here and waits for it (5 s, then SIGKILL). The
# process leaves the session's list first: once it has ended, the system may give its
# number to another process, which the cleanup on exit must not signal.
krv9_stop() {
    local pid kept=()
    for pid in "${KRV9_PIDS[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
    KRV9_PIDS=("${kept[@]}")
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$1" 2>/dev/null; then kill -KILL "$1" 2>/dev/null || true; fi
    wait "$1" 2>/dev/null || true
}

# krv9_start_sim <krv9-sim> [options...]: the simulated device on a pseudo-terminal,
# mapped to COM1 through KRV9_COM1; its pid in KRV9_SIM_PID. Fails if it does not come up
# (its own complaint, such as an unknown option, is on standard error).
krv9_start_sim() {
    local sim=$1
    shift
    local link=$KRV9_WORK/com1
    rm -f "$link"
    setsid "$sim" --link "$link" "$@" >/dev/null &
    KRV9_SIM_PID=$!
    KRV9_PIDS+=("$KRV9_SIM_PID")
    for _ in $(seq 50); do
        [ -e "$link" ] && break
        kill -0 "$KRV9_SIM_PID" 2>/dev/null || break
        sleep 0.1
    done
    [ -e "$link" ] || return 1
    export KRV9_COM1=$link
}

# krv9_stop_sim: ends the device started last.
krv9_stop_sim() {
    krv9_stop "$KRV9_SIM_PID"
}

# krv9_start_xvfb: a display of our own (Xvfb picks a free number); exports DISPLAY.
krv9_start_xvfb() {
    local number
    exec 3<> <(:)
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    KRV9_PIDS+=($!)
    read -r -t 10 number <&3 || return 1
    exec 3<&-
    export DISPLAY=:$number
}

# krv9_firmware_figure <mot2cpp> <firmware.mot> <name>: one figure of a firmware file as
# the build's own rules read it ("blocks": the 1 KB blocks a Start run writes); see
# `mot2cpp --figures`.
krv9_firmware_figure() {
    "$1" --figures "$2" | sed -n "s/^$3 //p"
}

# use_private_runtime_dir: without a runtime folder of the user's (as on a server), the
# programs started after it get one in the session folder, with the mode 0700 that Qt
# asks of it.
use_private_runtime_dir() {
    [ -n "${XDG_RUNTIME_DIR:-}" ] && return 0
    export XDG_RUNTIME_DIR=$KRV9_WORK/runtime
    mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
}
