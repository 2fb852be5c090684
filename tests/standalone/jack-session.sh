# shellcheck shell=bash
# A private JACK server for a test. Source x11-session.sh first, which stops
# the server with the session.
#
#   start_jack_server PROBE RATE PERIOD   starts a uniquely named server with the dummy
#                                         driver, waits until PROBE can reach it and
#                                         exports JACK_DEFAULT_SERVER for every client
#   jack_server_runs                      true while the server's process lives

JACKD_PID=""

start_jack_server()
{
    local probe=$1 rate=$2 period=$3
    command -v jackd >/dev/null || fail "jackd is not installed; scripts/setup.sh installs it (package jackd2)"

    # A name of its own, so that parallel tests and a user's server never meet.
    JACK_DEFAULT_SERVER="quellon-test-$$-$RANDOM"
    export JACK_DEFAULT_SERVER

    # No realtime priority: the test needs none, and a CI container may not
    # grant it. In synchronous mode, with a long timeout, a cycle that a busy
    # machine delays is waited for rather than dropped. The server gets
    # SIGTERM if this script dies without its EXIT trap (ctest's time-out).
    setpriv --pdeathsig TERM \
        jackd --no-realtime --sync --timeout 10000 --name "$JACK_DEFAULT_SERVER" \
        -d dummy --rate "$rate" --period "$period" --capture 2 --playback 2 \
        >"$SESSION_DIR/jackd.log" 2>&1 &
    JACKD_PID=$!
    SERVER_PIDS+=("$JACKD_PID")

    for _ in $(seq 60); do
        jack_server_runs || fail "the JACK server did not start: $(cat "$SESSION_DIR/jackd.log")"
        "$probe" server 1 >/dev/null 2>&1 && return 0
    done
    fail "the JACK server did not answer within 60 s: $(cat "$SESSION_DIR/jackd.log")"
}

jack_server_runs()
{
    kill -0 "$JACKD_PID" 2>/dev/null
}
