// The JACK side of the standalone application's JACK test, on the server
// that JACK_DEFAULT_SERVER names. Prints what it found; exits 1 on a failure.
//
//   QuellonJackProbe server SECONDS [ABSENT_CLIENT]
//       waits until the server accepts clients; with ABSENT_CLIENT, also
//       checks that no port of that client is left on it
//   QuellonJackProbe ports CLIENT SECONDS
//       waits until CLIENT has connected its ports, and checks their names
//   QuellonJackProbe passthrough CLIENT LATENCY SECONDS
//       CLIENT runs with dry/wet at 0: its output must be the test signal
//       delayed by LATENCY plus the graph's delay, bit for bit, before and
//       after the server's period doubles, under the same port names
//   QuellonJackProbe direct CLIENT RENDER_FILE LATENCY SECONDS
//       CLIENT runs at default settings: its output must be RENDER_FILE,
//       QuellonDirectRender's output for the same signal in blocks of the
//       server's period, bit for bit, and not the input delayed by LATENCY

#include "JackTestClient.h"
#include "support/ReferenceSignal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Channels = JackTestClient::Channels;

constexpr const char* probeName = "QuellonProbe";
constexpr double openTimeoutSeconds = 30.0;
// Time for the application to take in connection changes before any signal.
constexpr double settleSeconds = 1.0;

// The test client both feeds the application and records it, so the
// connections form a loop through the two. Whichever of them the server runs
// first in a cycle reads the other's output of the cycle before: the loop
// delays by one period, whichever way round it was connected.
constexpr int graphDelayPeriods = 1;

struct Ports
{
    std::vector<std::string> inputs, outputs;

    bool operator== (const Ports& other) const { return inputs == other.inputs && outputs == other.outputs; }
};

std::string describe (const Ports& ports)
{
    std::string text;

    for (const auto* list : { &ports.inputs, &ports.outputs })
    {
        text += list == &ports.inputs ? "inputs [" : "] outputs [";

        for (const auto& name : *list)
            text += (name == list->front() ? "" : " ") + name;
    }

    return text + "]";
}

Ports portsOf (const JackTestClient& probe, const std::string& client)
{
    return { probe.portsOf (client, true), probe.portsOf (client, false) };
}

Ports expectedPorts (const std::string& client)
{
    return { { client + ":in_1", client + ":in_2" }, { client + ":out_1", client + ":out_2" } };
}

bool allConnected (const JackTestClient& probe, const Ports& ports)
{
    for (const auto* list : { &ports.inputs, &ports.outputs })
        for (const auto& name : *list)
            if (probe.connectionsOf (name).empty())
                return false;

    return true;
}

/** Waits until the client has ports and has connected all of them to the
    device it opened, then checks their names. */
Ports waitForPorts (const JackTestClient& probe, const std::string& client, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);
    auto ports = portsOf (probe, client);

    while (ports.inputs.empty() || ports.outputs.empty() || ! allConnected (probe, ports))
    {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error ("no connected ports of a client \"" + client + "\" within "
                                      + std::to_string ((int) timeoutSeconds) + " s; it has " + describe (ports)
                                      + "; the server has " + describe (portsOf (probe, "")));

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        ports = portsOf (probe, client);
    }

    if (! (ports == expectedPorts (client)))
        throw std::runtime_error ("the client's ports are " + describe (ports) + ", expected "
                                  + describe (expectedPorts (client)));

    return ports;
}

Channels referenceSignal (int numSamples, int sampleRate)
{
    Channels signal (JackTestClient::numChannels, std::vector<float> ((size_t) numSamples));

    for (size_t c = 0; c < signal.size(); ++c)
        for (int i = 0; i < numSamples; ++i)
            signal[c][(size_t) i] = ReferenceSignal::sample ((int) c, i, (double) sampleRate);

    return signal;
}

/** reference[c][m - offset], or silence before and after it. */
float shifted (const Channels& reference, size_t c, long m, long offset)
{
    const auto index = m - offset;
    return index >= 0 && index < (long) reference[c].size() ? reference[c][(size_t) index] : 0.0f;
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** Where the recording first differs from the reference delayed by delay
    samples, bit for bit; -1 if nowhere. */
long firstDifference (const Channels& reference, const Channels& recorded, long delay)
{
    for (size_t c = 0; c < recorded.size(); ++c)
        for (long m = 0; m < (long) recorded[c].size(); ++m)
            if (! sameBits (recorded[c][(size_t) m], shifted (reference, c, m, delay)))
                return m;

    return -1;
}

long firstNonZero (const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f)
            return (long) i;

    return -1;
}

/** Plays the signal through the client and checks that its output is the
    signal delayed by exactly latency plus the graph's delay. */
void checkPassesDelayedInput (JackTestClient& probe, int latency, double seconds)
{
    const auto period = probe.getBufferSize();
    const auto played = referenceSignal ((int) (seconds * probe.getSampleRate()), probe.getSampleRate());
    const auto xrunsBefore = probe.getXruns();
    const auto recorded = probe.playAndRecord (played, seconds * 10.0 + 60.0);
    const auto xruns = probe.getXruns() - xrunsBefore;

    const auto start = firstNonZero (recorded[0]);
    if (start < 0)
        throw std::runtime_error ("the output stayed silent (" + std::to_string (xruns) + " xruns)");

    const auto delay = start - firstNonZero (played[0]);
    const auto expected = latency + graphDelayPeriods * period;
    const auto difference = firstDifference (played, recorded, delay);

    if (difference >= 0)
        throw std::runtime_error ("at a period of " + std::to_string (period)
                                  + " the output is not the input delayed by " + std::to_string (delay)
                                  + " samples: they first differ at sample " + std::to_string (difference) + " ("
                                  + std::to_string (xruns) + " xruns)");

    if (delay != expected)
        throw std::runtime_error ("at a period of " + std::to_string (period) + " the output is the input delayed by "
                                  + std::to_string (delay) + " samples, expected " + std::to_string (expected)
                                  + " (latency " + std::to_string (latency) + " + " + std::to_string (graphDelayPeriods)
                                  + " period)");

    std::cout << "period " << period << ": the output is the input delayed by " << delay << " = latency " << latency
              << " + " << graphDelayPeriods << " period, bit for bit over " << recorded[0].size()
              << " samples per channel (" << xruns << " xruns)\n";
}

Channels loadDirectRender (const std::string& path, int blockSize)
{
    std::ifstream file (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    const auto blockBytes = sizeof (float) * (size_t) blockSize * JackTestClient::numChannels;

    if (bytes.empty() || bytes.size() % blockBytes != 0)
        throw std::runtime_error ("the direct render " + path + " does not hold whole blocks of "
                                  + std::to_string (blockSize));

    const auto numBlocks = bytes.size() / blockBytes;
    Channels render (JackTestClient::numChannels, std::vector<float> (numBlocks * (size_t) blockSize));

    for (size_t block = 0; block < numBlocks; ++block)
        for (size_t c = 0; c < render.size(); ++c)
            std::memcpy (render[c].data() + block * (size_t) blockSize,
                         bytes.data() + block * blockBytes + c * (size_t) blockSize * sizeof (float),
                         (size_t) blockSize * sizeof (float));

    return render;
}

float largestDifference (const Channels& recorded, const Channels& reference, long offset, long begin, long end)
{
    float largest = 0.0f;

    for (size_t c = 0; c < recorded.size(); ++c)
        for (auto m = begin; m < end; ++m)
            largest = std::max (largest, std::abs (recorded[c][(size_t) m] - shifted (reference, c, m, offset)));

    return largest;
}

/** The offset at which the recording best matches the direct render over an
    excerpt, found once and then held for the whole recording. The
    application's processing and the signal both start on a period boundary,
    and the period is a whole number of analysis hops, so the application's
    frames fall on the signal where the direct render's do: the offset is the
    graph's delay alone, the processor's latency being in both. */
long findAlignment (const Channels& recorded, const Channels& render, long maxOffset)
{
    const auto begin = 2 * maxOffset;
    const auto end = begin + 8192;
    auto best = 0L;
    auto bestDifference = largestDifference (recorded, render, 0, begin, end);

    for (auto offset = 1L; offset <= maxOffset; ++offset)
    {
        const auto difference = largestDifference (recorded, render, offset, begin, end);

        if (difference < bestDifference)
        {
            best = offset;
            bestDifference = difference;
        }
    }

    return best;
}

double energy (const Channels& signal)
{
    double sum = 0.0;

    for (const auto& channel : signal)
        for (auto x : channel)
            sum += (double) x * x;

    return sum;
}

void checkEqualsDirectRender (JackTestClient& probe, const std::string& renderPath, int latency, double seconds)
{
    const auto period = probe.getBufferSize();
    const auto render = loadDirectRender (renderPath, period);
    const auto played = referenceSignal ((int) (seconds * probe.getSampleRate()), probe.getSampleRate());

    if (render[0].size() < played[0].size())
        throw std::runtime_error ("the direct render is shorter than the recording");

    const auto xrunsBefore = probe.getXruns();
    const auto recorded = probe.playAndRecord (played, seconds * 10.0 + 60.0);
    const auto xruns = probe.getXruns() - xrunsBefore;
    const auto length = (long) recorded[0].size();

    const auto offset = findAlignment (recorded, render, 8L * period);
    const auto expectedOffset = (long) graphDelayPeriods * period;
    const auto difference = firstDifference (render, recorded, offset);

    std::cout << "period " << period << ": aligned at " << offset
              << " samples, largest difference from the direct render "
              << largestDifference (recorded, render, offset, 0, length) << " over " << length
              << " samples per channel (" << xruns << " xruns)\n";

    if (offset != expectedOffset)
        throw std::runtime_error ("the output is best aligned with the direct render at " + std::to_string (offset)
                                  + " samples, expected the graph's delay of " + std::to_string (expectedOffset));

    // Same code, same input, same blocks, and FFTW planned for unaligned
    // buffers, whose results do not depend on where the buffers lie: the
    // application must give the direct render's output bit for bit.
    if (difference >= 0)
        throw std::runtime_error ("the output first differs from the direct render at sample "
                                  + std::to_string (difference) + " (" + std::to_string (xruns) + " xruns)");

    // The comparison must cover processed audio: neither silence nor the dry input.
    if (energy (recorded) < 1.0)
        throw std::runtime_error ("the output is nearly silent");

    if (largestDifference (recorded, played, offset + latency, 0, length) < 1.0e-3f)
        throw std::runtime_error ("the output is the dry input: the processor changed nothing");
}

void runServerCheck (double seconds, const char* absentClient)
{
    JackTestClient probe (probeName, seconds);
    std::cout << "server " << (std::getenv ("JACK_DEFAULT_SERVER") ? std::getenv ("JACK_DEFAULT_SERVER") : "default")
              << " runs at " << probe.getSampleRate() << " Hz, period " << probe.getBufferSize() << "\n";

    if (absentClient != nullptr)
    {
        const auto left = portsOf (probe, absentClient);

        if (! left.inputs.empty() || ! left.outputs.empty())
            throw std::runtime_error (std::string ("\"") + absentClient + "\" left " + describe (left));
    }
}

void runPortsCheck (const std::string& client, double seconds)
{
    JackTestClient probe (probeName, openTimeoutSeconds);
    const auto ports = waitForPorts (probe, client, seconds);
    std::cout << "ports of \"" << client << "\": " << describe (ports) << "\n";
}

/** Finds the client's ports, then feeds it the test signal alone and records it. */
Ports patchIntoClient (JackTestClient& probe, const std::string& client)
{
    const auto ports = waitForPorts (probe, client, 30.0);
    probe.patchInto (ports.inputs, ports.outputs);
    probe.waitCycles ((int) std::ceil (settleSeconds * probe.getSampleRate() / probe.getBufferSize()), 60.0);
    return ports;
}

void runPassthrough (const std::string& client, int latency, double seconds)
{
    JackTestClient probe (probeName, openTimeoutSeconds);
    const auto ports = patchIntoClient (probe, client);
    checkPassesDelayedInput (probe, latency, seconds);

    // A new period must reach the application through the same ports, still
    // connected: users' connections survive it.
    probe.changeBufferSize (2 * probe.getBufferSize(), 60.0);
    const auto after = portsOf (probe, client);

    if (! (after == ports))
        throw std::runtime_error ("after the period changed the client's ports are " + describe (after));

    probe.waitCycles ((int) std::ceil (settleSeconds * probe.getSampleRate() / probe.getBufferSize()), 60.0);
    checkPassesDelayedInput (probe, latency, seconds);
}

void runDirect (const std::string& client, const std::string& renderPath, int latency, double seconds)
{
    JackTestClient probe (probeName, openTimeoutSeconds);

    if (probe.getSampleRate() != 48000)
        throw std::runtime_error ("the direct render is made at 48000 Hz; the server runs at "
                                  + std::to_string (probe.getSampleRate()));

    patchIntoClient (probe, client);
    checkEqualsDirectRender (probe, renderPath, latency, seconds);
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);

    try
    {
        if (args.size() >= 2 && args.size() <= 3 && args[0] == "server")
            runServerCheck (std::stod (args[1]), args.size() == 3 ? args[2].c_str() : nullptr);
        else if (args.size() == 3 && args[0] == "ports")
            runPortsCheck (args[1], std::stod (args[2]));
        else if (args.size() == 4 && args[0] == "passthrough")
            runPassthrough (args[1], std::stoi (args[2]), std::stod (args[3]));
        else if (args.size() == 5 && args[0] == "direct")
            runDirect (args[1], args[2], std::stoi (args[3]), std::stod (args[4]));
        else
        {
            std::cerr << "usage: see the head of JackProbe.cpp\n";
            return 2;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "FAIL: " << e.what() << "\n";
        return 1;
    }

    return 0;
}
