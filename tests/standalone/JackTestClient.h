#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

/** The test's own JACK client on the server that JACK_DEFAULT_SERVER names.
    Its two outputs feed another client's inputs and its two inputs record
    that client's outputs, both in one process callback, so what is played
    and what comes back are counted on the same frame clock. Failures throw
    std::runtime_error with a message for the test log. */
class JackTestClient
{
public:
    static constexpr int numChannels = 2;
    using Channels = std::vector<std::vector<float>>;

    /** Opens the client, never starting a server; gives up after timeoutSeconds. */
    JackTestClient (const char* name, double timeoutSeconds);
    ~JackTestClient();

    int getSampleRate() const;
    int getBufferSize() const;

    /** Full names of the audio ports of the client called clientName (of
        every client if it is empty), inputs (ports it reads) or outputs
        (ports it writes), in the server's order. */
    std::vector<std::string> portsOf (const std::string& clientName, bool inputs) const;

    /** Full names of the ports connected to the port named portName. */
    std::vector<std::string> connectionsOf (const std::string& portName) const;

    /** Feeds our output n into the other's input n and its output n into our
        input n, then removes every other source from its inputs, so they hear
        the test signal alone. Ports are added before others are removed, so
        none of its ports is ever left unconnected. */
    void patchInto (const std::vector<std::string>& itsInputs, const std::vector<std::string>& itsOutputs);

    /** Asks the server for a new period and waits until cycles run with it. */
    void changeBufferSize (int newSize, double timeoutSeconds);

    /** Lets the given number of process cycles pass. */
    void waitCycles (int numCycles, double timeoutSeconds);

    /** Plays signal from the start of a cycle and records as many samples of
        our inputs from that same cycle on. */
    Channels playAndRecord (const Channels& signal, double timeoutSeconds);

    /** Cycles the server reported as late since the client opened. */
    int getXruns() const noexcept { return xruns.load(); }

private:
    static int processCallback (jack_nframes_t numFrames, void* self);
    static int xrunCallback (void* self);
    void process (int numFrames) noexcept;
    std::string portName (jack_port_t*) const;

    jack_client_t* client = nullptr;
    jack_port_t* outputs[numChannels] {};
    jack_port_t* inputs[numChannels] {};

    // Set by the main thread before it raises playRequested; the callback
    // takes them at the next cycle's start and lowers playing when done.
    const Channels* playing = nullptr;
    Channels* recording = nullptr;
    size_t position = 0;
    std::atomic<bool> playRequested { false };
    std::atomic<bool> isPlaying { false };

    std::atomic<long> cycles { 0 };
    std::atomic<int> xruns { 0 };
};
