#!/usr/bin/env bash
# Runs the standalone application under Xvfb as a client of a private JACK
# server with the dummy driver, and checks its audio with the test's own
# JACK client, which plays the reference signal into it and records it.
#   standalone-jack-test.sh PROGRAM PROBE DIRECT_RENDER passthrough
#       dry/wet at 0: the output is the input delayed by the latency and the
#       graph's delay, bit for bit, also after the server's period changes
#   standalone-jack-test.sh PROGRAM PROBE DIRECT_RENDER processing
#       default settings: the output equals the processor driven directly
# Either way the application then exits cleanly when its window is closed,
# keeping JACK as its device, and the server runs on without it.
source "$(dirname "$0")/x11-session.sh"
source "$(dirname "$0")/jack-session.sh"

program=$1
probe=$2
direct_render=$3
mode=$4

# Large periods and seconds of signal: a loaded machine keeps up with them.
rate=48000
period=1024
seconds=6

# The application's settings: JACK, connected to the server's own ports as
# a user's default device is, with the input unmuted; state is optional.
write_settings()
{
    local state=$1
    mkdir -p "$HOME/.config"
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<PROPERTIES>'
        echo '  <VALUE name="audioSetup">'
        echo '    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>'
        echo '  </VALUE>'
        echo '  <VALUE name="shouldMuteInput" val="0"/>'
        [ -z "$state" ] || echo "  <VALUE name=\"filterState\" val=\"$state\"/>"
        echo '</PROPERTIES>'
    } >"$HOME/.config/Quellon.settings"
}

# Runs QuellonDirectRender at default oversampling and mode; prints the
# latency that the processor reports.
render_directly()
{
    "$direct_render" 0 0 "$@" >"$SESSION_DIR/render.log" || fail "QuellonDirectRender failed: $(cat "$SESSION_DIR/render.log")"
    sed -n 's/^latency //p' "$SESSION_DIR/render.log"
}

start_jack_server "$probe" "$rate" "$period"
start_x_server
make_temp_home

case $mode in
    passthrough)
        # The state that the application would save at dry/wet 0, made by the processor itself.
        latency=$(render_directly 0 "$SESSION_DIR/unused.raw" --dry-wet=0 --state="$SESSION_DIR/state.txt")
        state=$(cat "$SESSION_DIR/state.txt")
        check=(passthrough Quellon "$latency" "$seconds")
        ;;
    processing)
        blocks=$(((seconds * rate + period - 1) / period))
        latency=$(render_directly "$blocks" "$SESSION_DIR/direct.raw" --block-size="$period")
        state=""
        check=(direct Quellon "$SESSION_DIR/direct.raw" "$latency" "$seconds")
        ;;
    *) fail "unknown mode: $mode" ;;
esac
[[ $latency =~ ^[0-9]+$ ]] || fail "QuellonDirectRender reported no latency: $(cat "$SESSION_DIR/render.log")"

# The application looks for JACK once, as it starts, and plays through ALSA
# if its JACK client could not open then; on a busy machine it gets a second
# start. Its window shows once its audio device is set up.
for attempt in 1 2; do
    write_settings "$state"
    launch "$program"
    window=$(wait_for_window Quellon 60)
    run_helper "$probe" ports Quellon 30 && break
    [ "$attempt" -eq 1 ] || fail "the application is no JACK client; the JACK server said: $(tail -20 "$SESSION_DIR/jackd.log")"
    echo "NOTE: the application started without its JACK client; starting it again"
    close_window "$window"
    wait_for_exit 30
done
run_helper "$probe" "${check[@]}" || fail "see above; the JACK server said: $(tail -20 "$SESSION_DIR/jackd.log")"

close_window "$window"
wait_for_exit 30
[ "$APP_STATUS" -eq 0 ] || fail "exit status $APP_STATUS"
grep -q 'deviceType="JACK"' "$HOME/.config/Quellon.settings" \
    || fail "the saved settings no longer name JACK: $(cat "$HOME/.config/Quellon.settings")"

jack_server_runs || fail "the JACK server ended with the application: $(cat "$SESSION_DIR/jackd.log")"
run_helper "$probe" server 10 Quellon || fail "the JACK server does not run on cleanly without the application"

echo "PASS: standalone as a JACK client, $mode"
