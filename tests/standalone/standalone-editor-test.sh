#!/usr/bin/env bash
# Opens the standalone application under Xvfb, grabs a screenshot of its
# window and checks the editor's colours in it, then closes it cleanly.
#   standalone-editor-test.sh PROGRAM
source "$(dirname "$0")/x11-session.sh"

program=$1

start_x_server
make_temp_home
launch "$program"
window=$(wait_for_window Quellon 30)

# A few refresh ticks, so the editor has painted itself.
sleep 2
capture_window "$window" "$SESSION_DIR/window.png"
shot="$SESSION_DIR/window.ppm"
convert "$SESSION_DIR/window.png" -depth 8 "ppm:$shot"
[ -n "${QUELLON_SCREENSHOT:-}" ] && cp "$SESSION_DIR/window.png" "$QUELLON_SCREENSHOT"
python3 "$(dirname "$0")/check-editor-screenshot.py" "$shot" || fail "the screenshot does not show the editor"

close_window "$window"
wait_for_exit 15
[ "$APP_STATUS" -eq 0 ] || fail "exit status $APP_STATUS"
echo "PASS: editor shown and closed"
