#!/usr/bin/env bash
# Runs the standalone application under Xvfb with no sound card and checks
# that it shows its window and quits cleanly when asked.
#   standalone-test.sh PROGRAM close      the window's close request
#   standalone-test.sh PROGRAM interrupt  Ctrl+C (SIGINT)
source "$(dirname "$0")/x11-session.sh"

program=$1
how=$2

start_x_server
make_temp_home
launch "$program"
window=$(wait_for_window Quellon 30)
is_top_level "$window" || fail "the window titled \"Quellon\" is not a top-level window"

case $how in
    close) close_window "$window" ;;
    interrupt) kill -INT "$APP_PID" ;;
    *) fail "unknown way to quit: $how" ;;
esac

wait_for_exit 15
[ "$APP_STATUS" -eq 0 ] || fail "exit status $APP_STATUS"

settings="$HOME/.config/Quellon.settings"
[ -f "$settings" ] || fail "no settings file at $settings"
if [ "$how" = close ]; then
    # Closing the window saves the plug-in's state into the settings.
    grep -q 'name="filterState"' "$settings" || fail "closing did not save the state: $(cat "$settings")"
fi

echo "PASS: standalone $how"
