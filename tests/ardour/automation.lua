-- A user automates Quellon in Ardour: the Oversampling lane steps through
-- Off, 4x and 2x, then the Bypass lane switches the plug-in's own bypass on.
-- Ardour plays each value into the plug-in, which reports the latency that
-- goes with it; the latency Ardour reads must follow the lanes.
--   automation.lua create DIR   writes the lanes, plays them, saves
--   automation.lua reopen DIR   opens the project, plays it again, saves
dofile ((debug.getinfo (1, "S").source:match ("^@(.*/)") or "") .. "quellon-session.lua")

local step, dir = arg[1], arg[2]
local rate = 48000
-- Long enough that a latency report delayed by a busy machine still lands
-- well inside its segment.
local segmentLength = 2 * rate
local oversamplingIndex, bypassIndex = 9, 8

-- One segment each, with the latency the plug-in reports there.
local segments = {
  { oversampling = 0.0, bypass = 0.0, latency = 2048 },
  { oversampling = 1.0, bypass = 0.0, latency = 584 },
  { oversampling = 0.5, bypass = 0.0, latency = 1072 },
  { oversampling = 0.5, bypass = 1.0, latency = 0 },
}

local function lane (processor, index)
  local list, curve = ARDOUR.LuaAPI.plugin_automation (processor, index)
  assert (not list:isnil (), "no automation lane for parameter " .. index)
  local control = processor:to_automatable ():automation_control (
    Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
  return curve, control
end

-- Steps between the segments' values; a point a little before each change
-- keeps the value flat up to it.
local function writeLane (processor, index, field)
  local curve, control = lane (processor, index)
  for s, segment in ipairs (segments) do
    local start = (s - 1) * segmentLength
    if s > 1 then curve:add (Temporal.timepos_t (start - 256), segments[s - 1][field], false, false) end
    curve:add (Temporal.timepos_t (start), segment[field], false, false)
  end
  curve:add (Temporal.timepos_t (#segments * segmentLength), segments[#segments][field], false, false)
  control:set_automation_state (ARDOUR.AutoState.Play)
end

-- Plays the project from the start and checks the latency Ardour reads in
-- each segment, once the plug-in's report has had time to arrive.
local function playAndCheckLatency (processor)
  Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  playFor (rate // 4)
  Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  local seen, wrong = {}, {}
  while Session:transport_sample () < #segments * segmentLength - rate // 10 do
    local position, latency = Session:transport_sample (), processor:signal_latency ()
    local s = position // segmentLength + 1
    local intoSegment = position - (s - 1) * segmentLength
    if intoSegment > segmentLength * 4 // 10 and intoSegment < segmentLength * 19 // 20 then
      seen[s] = (seen[s] or 0) + 1
      if latency ~= segments[s].latency then
        wrong[#wrong + 1] = string.format ("at sample %d the latency was %d, not %d", position, latency, segments[s].latency)
      end
    end
    ARDOUR.LuaAPI.usleep (20000)
  end
  Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
  for s = 1, #segments do
    assert ((seen[s] or 0) >= 3, "segment " .. s .. " was seen " .. (seen[s] or 0) .. " times")
  end
  assert (#wrong == 0, table.concat (wrong, "\n"))
end

startEngine ()
if step == "create" then
  assert (create_session (dir .. "/automation", "automation", rate), "no session")
  local route = Session:new_audio_track (2, 2, nil, 1, "Track", -1, ARDOUR.TrackMode.Normal, true):front ()
  local processor = addQuellon (route)
  writeLane (processor, oversamplingIndex, "oversampling")
  writeLane (processor, bypassIndex, "bypass")
  playAndCheckLatency (processor)
elseif step == "reopen" then
  assert (load_session (dir .. "/automation", "automation"), "the project did not open")
  playAndCheckLatency (quellonProcessors ()[1].processor)
else
  error ("unknown step " .. tostring (step))
end
saveAndClose ()
print ("done: " .. step)
