# shellcheck shell=bash
# Helpers for tests that run a GUI program under a private Xvfb server.
# Source this file; it sets an EXIT trap that stops whatever it started.
#
#   start_x_server                 private server on a free display; sets DISPLAY
#   make_temp_home                 fresh HOME, so no user's settings are read or written
#   launch PROGRAM [ARGS...]       starts PROGRAM in the background; sets APP_PID
#   wait_for_window TITLE SECONDS  prints the id of the visible window titled TITLE
#   is_top_level WINDOW            true if WINDOW is a child of the root window
#   close_window WINDOW            asks WINDOW to close, as a window manager would
#   wait_for_exit SECONDS          waits for APP_PID; sets APP_STATUS
#   capture_window WINDOW FILE     saves a PNG screenshot of WINDOW
#   run_helper PROGRAM [ARGS...]   runs PROGRAM to its end, stopped with the session if not
#
# Servers that a test starts besides go into SERVER_PIDS; they are asked to
# stop (SIGTERM) first, and killed if they do not within 30 s.

set -euo pipefail

HELPERS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SESSION_DIR=$(mktemp -d)
XVFB_PID=""
APP_PID=""
APP_STATUS=""
HELPER_PID=""
SERVER_PIDS=()

fail()
{
    echo "FAIL: $*" >&2
    if [ -s "$SESSION_DIR/app.log" ]; then
        echo "--- program output ---" >&2
        cat "$SESSION_DIR/app.log" >&2
    fi
    exit 1
}

stop_gracefully()
{
    local pid=$1
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

stop_session()
{
    # Servers first, while their clients still answer them.
    for pid in "${SERVER_PIDS[@]}"; do
        stop_gracefully "$pid"
    done
    for pid in $HELPER_PID $APP_PID; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$SESSION_DIR"
}
trap stop_session EXIT
# A test stopped from outside still cleans up: a trapped signal ends the
# script through its EXIT trap.
trap 'exit 143' TERM
trap 'exit 130' INT

start_x_server()
{
    # -displayfd lets the server pick a free display, so parallel runs never collide.
    # -noreset keeps the atoms made below when their client disconnects.
    # --pdeathsig: stopped with this script even if it is killed outright (ctest's time-out).
    setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset \
        3>"$SESSION_DIR/display" 2>"$SESSION_DIR/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$SESSION_DIR/display" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$SESSION_DIR/xvfb.log")"
        sleep 0.1
    done
    [ -s "$SESSION_DIR/display" ] || fail "Xvfb named no display"
    DISPLAY=":$(cat "$SESSION_DIR/display")"
    export DISPLAY
    python3 "$HELPERS_DIR/x11-wm.py" atoms || fail "could not prepare the display"
}

make_temp_home()
{
    export HOME="$SESSION_DIR/home"
    mkdir -p "$HOME"
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
}

launch()
{
    setpriv --pdeathsig KILL "$@" >"$SESSION_DIR/app.log" 2>&1 &
    APP_PID=$!
}

wait_for_window()
{
    local title=$1 seconds=$2 windows
    for _ in $(seq $((seconds * 10))); do
        kill -0 "$APP_PID" 2>/dev/null || fail "the program ended before it showed a window titled \"$title\""
        windows=$(xdotool search --onlyvisible --pid "$APP_PID" --name "^${title}\$" 2>/dev/null || true)
        if [ -n "$windows" ]; then
            [ "$(echo "$windows" | wc -l)" -eq 1 ] || fail "more than one window titled \"$title\": $windows"
            echo "$windows"
            return 0
        fi
        sleep 0.1
    done
    fail "no visible window titled \"$title\" within $seconds s"
}

is_top_level()
{
    local root parent
    root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
    parent=$(xwininfo -tree -id "$1" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$root" ] && [ "$parent" = "$root" ]
}

close_window()
{
    python3 "$HELPERS_DIR/x11-wm.py" close "$1"
}

wait_for_exit()
{
    local seconds=$1
    for _ in $(seq $((seconds * 10))); do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            APP_STATUS=0
            # shellcheck disable=SC2034 # read by the test scripts
            wait "$APP_PID" || APP_STATUS=$?
            APP_PID=""
            return 0
        fi
        sleep 0.1
    done
    fail "the program did not exit within $seconds s"
}

capture_window()
{
    import -window "$1" "$2"
}

run_helper()
{
    # In the background, so that a signal to the test is handled at once.
    local status=0
    setpriv --pdeathsig KILL "$@" &
    HELPER_PID=$!
    wait "$HELPER_PID" || status=$?
    HELPER_PID=""
    return "$status"
}
