#!/usr/bin/env bash
# Runs the steps of one of the Ardour tests, each in a fresh ardour7-lua
# process (Ardour 7's Lua session tool on its dummy backend), as a user who
# closes and reopens a project does. JUCE inside the plug-in needs a display:
# the steps run under a private Xvfb server. A step fails the test by raising
# a Lua error.
#   ardour-session-test.sh BUNDLE ARDOUR_LUA VST3_SCANNER SCRIPT STEP...
source "$(dirname "$0")/../standalone/x11-session.sh"

bundle=$1
ardour_lua=$2
scanner=$3
script=$4
shift 4

start_x_server
make_temp_home

# Ardour hides its dummy backend unless told otherwise.
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME/ardour7"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML

export VST3_PATH="$SESSION_DIR/vst3"
mkdir -p "$VST3_PATH"
cp -r "$bundle" "$VST3_PATH/"
# Ardour trusts its scan only if it is newer, to the second, than the module.
find "$VST3_PATH" -exec touch -d '1 minute ago' {} +
LD_LIBRARY_PATH=$(dirname "$scanner") run_helper "$scanner" -f "$VST3_PATH/$(basename "$bundle")" \
    >"$SESSION_DIR/scan.log" 2>&1 || fail "Ardour's scanner failed: $(cat "$SESSION_DIR/scan.log")"

for step in "$@"; do
    echo "--- $(basename "$script") $step"
    run_helper "$ardour_lua" "$script" "$step" "$SESSION_DIR" >"$SESSION_DIR/$step.log" 2>&1 \
        || fail "$step failed: $(tail -40 "$SESSION_DIR/$step.log")"
    grep -q "^done: $step" "$SESSION_DIR/$step.log" || fail "$step did not finish: $(tail -20 "$SESSION_DIR/$step.log")"
done

echo "PASS: $(basename "$script") $*"
