-- One step of a user's Ardour project with Quellon on two tracks:
--   project.lua create DIR   makes the project, chooses a factory program on
--                            each track, turns some controls, saves, and writes
--                            every parameter's value to DIR/expected.txt
--   project.lua reopen DIR   opens the project, checks every parameter against
--                            DIR/expected.txt, and saves again
dofile ((debug.getinfo (1, "S").source:match ("^@(.*/)") or "") .. "quellon-session.lua")

local step, dir = arg[1], arg[2]
local numParameters = 12 -- the eleven and the host's bypass; Ardour keeps the program apart
local expectedFile = dir .. "/expected.txt"

-- Per track: the program and its Sensitivity, then values on the parameters'
-- steps, by index.
local tracks = {
  -- Sensitivity 30 %, Dry/Wet 55 %
  { program = 3, sensitivity = 80,
    values = { [0] = normalised (30, 0, 100, 0.5), [7] = normalised (55, 0, 100, 0.5) } },
  -- Range 6 dB, Attack 20.1 ms, Oversampling 2x, Processing Mode Side Only
  { program = 1, sensitivity = 70,
    values = { [1] = normalised (6, 0, 24, 0.7), [4] = normalised (20.1, 0.1, 100, 0.4), [9] = 0.5, [10] = 1.0 } },
}

local function waitUntilRead (insert, index, wanted)
  for _ = 1, 100 do
    if math.abs (readParameter (insert, index) - wanted) < 1e-6 then return end
    playFor (1024)
  end
  error ("parameter " .. index .. " never read " .. wanted .. " but " .. readParameter (insert, index))
end

local function quellonInserts ()
  local processors = quellonProcessors ()
  assert (#processors == #tracks, "expected " .. #tracks .. " tracks, found " .. #processors)
  for _, track in ipairs (processors) do track.insert = track.processor:to_insert () end
  return processors
end

local function create ()
  assert (create_session (dir .. "/project", "project", 48000), "no session")
  local routes = Session:new_audio_track (2, 2, nil, #tracks, "Track", -1, ARDOUR.TrackMode.Normal, true)
  local t = 0
  for route in routes:iter () do
    t = t + 1
    local insert = addQuellon (route):to_insert ()
    local plugin = insert:plugin (0)
    local preset = plugin:preset_by_uri (string.format ("VST3-P:%s:%04d", quellonId, tracks[t].program))
    assert (preset.valid, "no program " .. tracks[t].program)
    assert (plugin:load_preset (preset), "program " .. tracks[t].program .. " did not load")
    waitUntilRead (insert, 0, normalised (tracks[t].sensitivity, 0, 100, 0.5))
    for index, value in pairs (tracks[t].values) do
      ARDOUR.LuaAPI.set_plugin_insert_param (insert, index, value)
    end
  end
  playFor (24000)

  local out = assert (io.open (expectedFile, "w"))
  for t, track in ipairs (quellonInserts ()) do
    for index, value in pairs (tracks[t].values) do
      waitUntilRead (track.insert, index, value)
    end
    for index = 0, numParameters - 1 do
      out:write (string.format ("%d %d %.9g\n", t, index, readParameter (track.insert, index)))
    end
  end
  out:close ()
end

local function reopen ()
  assert (load_session (dir .. "/project", "project"), "the project did not open")
  playFor (24000)
  local inserts = quellonInserts ()
  local wrong = {}
  for line in io.lines (expectedFile) do
    local t, index, value = line:match ("^(%d+) (%d+) (%S+)$")
    local got = readParameter (inserts[tonumber (t)].insert, tonumber (index))
    if math.abs (got - tonumber (value)) > 1e-6 then
      wrong[#wrong + 1] = string.format ("%s parameter %s: saved %s, reopened %.9g", inserts[tonumber (t)].name, index, value, got)
    end
  end
  assert (#wrong == 0, table.concat (wrong, "\n"))
end

startEngine ()
if step == "create" then create () elseif step == "reopen" then reopen () else error ("unknown step " .. tostring (step)) end
saveAndClose ()
print ("done: " .. step)
