-- What the Ardour tests share: the engine on the dummy backend, Quellon on a
-- track, and reading its parameters as Ardour holds them. Loaded with dofile
-- by each test script, which ardour7-lua runs.
quellonId = "ABCDEF019182FAEB4F6E646C514C6E31"

-- A plain value as JUCE's skewed range normalises it.
function normalised (plain, first, last, skew)
  return ((plain - first) / (last - first)) ^ skew
end

function startEngine ()
  assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
  AudioEngine:set_device_name ("Silence")
  AudioEngine:set_sample_rate (48000)
  AudioEngine:set_buffer_size (256)
  assert (AudioEngine:start (false) == 0, "the engine did not start")
end

-- Lets the engine run the plug-ins for a while: what a plug-in reports to the
-- host arrives after its process calls.
function playFor (samples)
  local start = AudioEngine:processed_samples ()
  for _ = 1, 3000 do
    if AudioEngine:processed_samples () - start >= samples then return end
    ARDOUR.LuaAPI.usleep (10000)
  end
  error ("the engine processed " .. (AudioEngine:processed_samples () - start) .. " samples in 30 s")
end

-- A normalised value, as Ardour holds it for a VST3 plug-in.
function readParameter (insert, index)
  return ARDOUR.LuaAPI.get_plugin_insert_param (insert, index, true)
end

function addQuellon (route)
  local processor = ARDOUR.LuaAPI.new_plugin (Session, quellonId, ARDOUR.PluginType.VST3, "")
  assert (not processor:isnil (), "Ardour does not know Quellon")
  assert (route:add_processor_by_index (processor, 0, nil, true) == 0, "Quellon did not go on " .. route:name ())
  return processor
end

-- Each track's Quellon, in track order.
function quellonProcessors ()
  local processors = {}
  for route in Session:get_tracks ():iter () do
    local processor = route:nth_plugin (0)
    assert (not processor:isnil (), route:name () .. " has no plug-in")
    processors[#processors + 1] = { name = route:name (), processor = processor }
  end
  return processors
end

function saveAndClose ()
  Session:save_state ("", false, false, false, false, false)
  close_session ()
end
