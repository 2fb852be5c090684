/*
 * Runs a test JACK client with two audio outputs and two audio inputs. The constructor keeps
 * retrying the open until a server answers, then registers the ports, installs the process and
 * xrun callbacks and activates the client. patchInto wires these ports to another client.
 * playAndRecord passes a signal and a recording buffer to the process callback through plain
 * pointers; the playRequested and isPlaying atomics hand them over. The cycles counter goes up
 * once per callback, so waitCycles and changeBufferSize wait on the server's own clock. Every wait
 * polls through waitFor, and a timeout throws std::runtime_error.
 */
#include "JackTestClient.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

/** Polls condition every 10 ms until it holds or timeoutSeconds pass. */
template <typename Condition>
bool waitFor (Condition condition, double timeoutSeconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double> (timeoutSeconds);

    while (! condition())
    {
        // The deadline is only checked after the condition fails, so the condition gets at least
        // one try even when timeoutSeconds is zero.
        if (Clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}

struct FreePortList
{
    void operator() (const char** list) const { jack_free (list); }
};

std::vector<std::string> toStrings (const char** list)
{
    std::vector<std::string> names;
    // The unique_ptr frees the list with jack_free however the function leaves. A null list gives
    // an empty vector and never reaches the deleter.
    const std::unique_ptr<const char*, FreePortList> owner (list);

    // JACK ends these arrays with a null pointer.
    for (auto** name = list; name != nullptr && *name != nullptr; ++name)
        names.emplace_back (*name);

    return names;
}
} // namespace

JackTestClient::JackTestClient (const char* name, double timeoutSeconds)
{
    jack_status_t status {};
    const auto opened = waitFor (
        [&]
        {
            // Each poll retries the open. JackNoStartServer keeps it from launching a server, and
            // JackUseExactName makes it fail rather than take another name. status keeps the last
            // attempt's bits for the message.
            client = jack_client_open (name, (jack_options_t) (JackNoStartServer | JackUseExactName), &status);
            return client != nullptr;
        },
        timeoutSeconds);

    if (! opened)
        throw std::runtime_error ("no JACK server answered within " + std::to_string (timeoutSeconds) + " s (status 0x"
                                  + std::to_string ((int) status) + ")");

    for (int c = 0; c < numChannels; ++c)
    {
        const auto suffix = std::to_string (c + 1);
        // The ports are named out_1, out_2, in_1 and in_2.
        outputs[c] =
            jack_port_register (client, ("out_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        inputs[c] = jack_port_register (client, ("in_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

        if (outputs[c] == nullptr || inputs[c] == nullptr)
            throw std::runtime_error ("could not register the test client's ports");
    }

    // Both callbacks are installed before jack_activate, so the first cycle already reaches
    // process and the xrun count.
    jack_set_process_callback (client, processCallback, this);
    jack_set_xrun_callback (client, xrunCallback, this);

    if (jack_activate (client) != 0)
        throw std::runtime_error ("could not activate the test client");
}

JackTestClient::~JackTestClient() { jack_client_close (client); }

int JackTestClient::getSampleRate() const { return (int) jack_get_sample_rate (client); }

int JackTestClient::getBufferSize() const { return (int) jack_get_buffer_size (client); }

// The null name pattern matches every port, and the flag picks the direction.
std::vector<std::string> JackTestClient::portsOf (const std::string& clientName, bool inputsWanted) const
{
    auto names = toStrings (
        jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, inputsWanted ? JackPortIsInput : JackPortIsOutput));
    if (clientName.empty())
        return names;

    // The prefix includes the colon, so "system" keeps "system:playback_1" but drops
    // "systemx:out".
    const auto prefix = clientName + ":";
    names.erase (std::remove_if (names.begin(),
                                 names.end(),
                                 [&] (const std::string& n) { return n.compare (0, prefix.size(), prefix) != 0; }),
                 names.end());
    return names;
}

std::vector<std::string> JackTestClient::connectionsOf (const std::string& name) const
{
    // An unknown port name yields an empty list instead of throwing.
    const auto* port = jack_port_by_name (client, name.c_str());
    return port != nullptr ? toStrings (jack_port_get_all_connections (client, port)) : std::vector<std::string> {};
}

std::string JackTestClient::portName (jack_port_t* port) const { return jack_port_name (port); }

void JackTestClient::patchInto (const std::vector<std::string>& itsInputs, const std::vector<std::string>& itsOutputs)
{
    // Both lists must hold exactly numChannels (2) names.
    if ((int) itsInputs.size() != numChannels || (int) itsOutputs.size() != numChannels)
        throw std::runtime_error ("the test client patches two inputs and two outputs");

    const auto connect = [this] (const std::string& source, const std::string& destination)
    {
        if (jack_connect (client, source.c_str(), destination.c_str()) != 0)
            throw std::runtime_error ("could not connect " + source + " to " + destination);
    };

    // All new connections are made before any old one is removed, so none of the other client's
    // inputs is ever left without a source.
    for (int c = 0; c < numChannels; ++c)
        connect (portName (outputs[c]), itsInputs[(size_t) c]);

    for (int c = 0; c < numChannels; ++c)
        connect (itsOutputs[(size_t) c], portName (inputs[c]));

    // Only the other client's inputs are pruned. If system:capture_1 and our out_1 both feed its
    // first input, only capture_1 is disconnected. Whatever its outputs feed stays connected.
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& destination = itsInputs[(size_t) c];

        for (const auto& source : connectionsOf (destination))
            if (source != portName (outputs[c]) && jack_disconnect (client, source.c_str(), destination.c_str()) != 0)
                throw std::runtime_error ("could not disconnect " + source + " from " + destination);
    }
}

void JackTestClient::changeBufferSize (int newSize, double timeoutSeconds)
{
    if (jack_set_buffer_size (client, (jack_nframes_t) newSize) != 0)
        throw std::runtime_error ("the server refused a period of " + std::to_string (newSize));

    // The server may report the new size before the callbacks run at it. The four extra cycles let
    // at least some callbacks pass after the change.
    if (! waitFor ([&] { return getBufferSize() == newSize; }, timeoutSeconds))
        throw std::runtime_error ("the period did not change to " + std::to_string (newSize));

    waitCycles (4, timeoutSeconds);
}

void JackTestClient::waitCycles (int numCycles, double timeoutSeconds)
{
    // The target is relative to the count now. For example, 100 cycles done and numCycles 4 means
    // waiting until cycles reaches 104.
    const auto target = cycles.load() + numCycles;

    if (! waitFor ([&] { return cycles.load() >= target; }, timeoutSeconds))
        throw std::runtime_error ("the server ran fewer than " + std::to_string (numCycles) + " cycles in "
                                  + std::to_string (timeoutSeconds) + " s");
}

JackTestClient::Channels JackTestClient::playAndRecord (const Channels& signal, double timeoutSeconds)
{
    // The length comes from signal[0], so every channel of signal must be at least that long. The
    // recording starts zeroed.
    Channels recorded ((size_t) numChannels, std::vector<float> (signal[0].size()));
    // Both pointers are stored before the flag is raised, so the callback sees them once it sees
    // the request.
    playing = &signal;
    recording = &recorded;
    playRequested.store (true);

    // Both flags must be clear: the callback has taken the request and has also finished it.
    // Checking playRequested alone could return before playback starts.
    if (! waitFor ([this] { return ! playRequested.load() && ! isPlaying.load(); }, timeoutSeconds))
    {
        // The callback must let go of both buffers before they go away.
        jack_deactivate (client);
        throw std::runtime_error ("playing and recording took longer than " + std::to_string (timeoutSeconds) + " s");
    }

    return recorded;
}

int JackTestClient::processCallback (jack_nframes_t numFrames, void* self)
{
    static_cast<JackTestClient*> (self)->process ((int) numFrames);
    return 0;
}

int JackTestClient::xrunCallback (void* self)
{
    // xruns is atomic because this runs on JACK's thread while getXruns reads from the test's
    // thread.
    ++static_cast<JackTestClient*> (self)->xruns;
    return 0;
}

void JackTestClient::process (int numFrames) noexcept
{
    // The pointer arrays have a fixed size, so the callback allocates nothing.
    float* out[numChannels];
    const float* in[numChannels];

    for (int c = 0; c < numChannels; ++c)
    {
        out[c] = static_cast<float*> (jack_port_get_buffer (outputs[c], (jack_nframes_t) numFrames));
        in[c] = static_cast<const float*> (jack_port_get_buffer (inputs[c], (jack_nframes_t) numFrames));
        // Outputs are zeroed every cycle. This sends silence while idle and after the signal ends
        // partway through a block.
        std::fill (out[c], out[c] + numFrames, 0.0f);
    }

    // A request is only taken at the start of a cycle, so the signal begins at that cycle's first
    // frame.
    if (! isPlaying.load() && playRequested.load())
    {
        position = 0;
        isPlaying.store (true);
        playRequested.store (false);
    }

    if (isPlaying.load())
    {
        // For a 1000-sample signal with 256-frame cycles, the copies are 256, 256, 256 and then
        // 232.
        const auto count = std::min ((size_t) numFrames, (*playing)[0].size() - position);

        for (int c = 0; c < numChannels; ++c)
        {
            std::copy_n ((*playing)[(size_t) c].data() + position, count, out[c]);
            // The input is recorded at the same offset the signal is played from, so recorded
            // sample i arrived in the same frame that signal sample i left.
            std::copy_n (in[c], count, (*recording)[(size_t) c].data() + position);
        }

        position += count;

        // Clearing isPlaying is what lets playAndRecord return.
        if (position == (*playing)[0].size())
            isPlaying.store (false);
    }

    // Counted on every cycle, playing or not.
    ++cycles;
}
