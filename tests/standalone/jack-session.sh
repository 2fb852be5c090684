# shellcheck shell=bash
# A private JACK server for a test. Source x11-session.sh first, which stops
# the server with the session.
#
#   start_jack_server PROBE RATE PERIOD   starts a server with the dummy driver under a
#                                         name that no other test uses meanwhile, waits
#                                         until PROBE reaches it and exports
#                                         JACK_DEFAULT_SERVER for every client
#   jack_server_runs                      true while the server's process lives

JACKD_PID=""

# JACK keeps one registry of servers per user, with eight places, and frees
# the place of a server that died without cleaning up only when a server of
# the same name starts. So tests take their names from a few, each claimed
# by a lock that this script's processes hold until they end.
claim_server_name()
{
    local lock
    for _ in $(seq 120); do
        for slot in 1 2 3 4; do
            # Beside JACK's own files, so every test on the machine sees it.
            lock="/dev/shm/quellon-test-jack-$slot.lock"
            exec {JACK_NAME_LOCK}>>"$lock"
            if flock -n "$JACK_NAME_LOCK"; then
                JACK_DEFAULT_SERVER="quellon-test-$slot"
                return 0
            fi
            exec {JACK_NAME_LOCK}>&-
        done
        sleep 1
    done
    fail "every JACK server name of the tests stayed in use for 120 s"
}

start_jack_server()
{
    local probe=$1 rate=$2 period=$3
    command -v jackd >/dev/null || fail "jackd is not installed; scripts/setup.sh installs it (package jackd2)"

    # A name of its own, so that parallel tests and a user's server never meet.
    claim_server_name
    export JACK_DEFAULT_SERVER

    # No realtime priority: the test needs none, and a CI container may not
    # grant it. In synchronous mode, with a long timeout, a cycle that a busy
    # machine delays is waited for rather than dropped. The server is killed
    # if this script is (ctest's time-out): stopped together with its clients
    # it could hang, and its name's next server frees what it left.
    setpriv --pdeathsig KILL \
        jackd --no-realtime --sync --name "$JACK_DEFAULT_SERVER" \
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
