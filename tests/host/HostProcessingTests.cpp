#include "HostedQuellon.h"
#include "support/AllocationCounter.h"
#include "support/ReferenceSignal.h"
#include "support/SymbolTable.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <thread>

namespace
{
constexpr int oversamplingIndex = 9;
constexpr int processingModeIndex = 10;
constexpr int bypassIndex = 8;
constexpr int hostBypassIndex = 11;
constexpr int numHostedParameters = 13;

void setChoice (juce::AudioProcessor& plugin, int parameterIndex, int choice, int numChoices)
{
    plugin.getParameters()[parameterIndex]->setValueNotifyingHost ((float) choice / (float) (numChoices - 1));
}

juce::AudioBuffer<float> referenceBlock (int block, int blockSize, double sampleRate)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, ReferenceSignal::sample (c, (int64_t) block * blockSize + i, sampleRate));
    return buffer;
}

/** What QuellonDirectRender writes: the processor driven without a host. */
juce::MemoryBlock renderDirectly (int oversampling, int mode, int numBlocks)
{
    const auto file = juce::File::createTempFile ("raw");
    juce::ChildProcess child;
    const juce::StringArray command { QUELLON_DIRECT_RENDER,
                                      juce::String (oversampling),
                                      juce::String (mode),
                                      juce::String (numBlocks),
                                      file.getFullPathName() };
    juce::MemoryBlock result;

    if (child.start (command) && child.waitForProcessToFinish (60000) && child.getExitCode() == 0)
        file.loadFileAsData (result);

    file.deleteFile();
    return result;
}

/** The latency as the host sees it. A change found while processing reaches
    the host as a restart request that both sides deliver on their message
    threads, so the host's loop runs until it arrives or time is up. */
int latencyOnceSettled (juce::AudioPluginInstance& plugin, int expected)
{
    for (int attempt = 0; attempt < 100 && plugin.getLatencySamples() != expected; ++attempt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return plugin.getLatencySamples();
}

struct ChoiceCase
{
    int oversampling;
    int latency;
};

class HostedLatency : public HostedQuellon, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P (HostedLatency, HostSeesTheLatencyOfTheOversamplingChoiceAndZeroWhileBypassed)
{
    const auto c = GetParam();
    // JUCE's host reads the latency before the plug-in prepares; the
    // plug-in's own report then follows through the message loop.
    EXPECT_EQ (latencyOnceSettled (*plugin, 2048), 2048);

    // As in a session: the host automates the choice, then processes.
    auto buffer = referenceBlock (0, blockSize, sampleRate);
    setChoice (*plugin, oversamplingIndex, c.oversampling, 3);
    process (buffer);
    EXPECT_EQ (latencyOnceSettled (*plugin, c.latency), c.latency);

    plugin->releaseResources();
    plugin->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (plugin->getLatencySamples(), c.latency);

    plugin->getParameters()[bypassIndex]->setValueNotifyingHost (1.0f);
    process (buffer);
    EXPECT_EQ (latencyOnceSettled (*plugin, 0), 0);

    plugin->getParameters()[bypassIndex]->setValueNotifyingHost (0.0f);
    process (buffer);
    EXPECT_EQ (latencyOnceSettled (*plugin, c.latency), c.latency);
}

const ChoiceCase choiceCases[] = { { 0, 2048 }, { 1, 1072 }, { 2, 584 } };

INSTANTIATE_TEST_SUITE_P (Choices, HostedLatency, ::testing::ValuesIn (choiceCases));

/** One block as a JUCE host plays it: processBlockBypassed while its own
    bypass is engaged, which turns on the "byps" parameter of JUCE's client. */
void playBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::MidiBuffer midi;

    if (hostBypassed)
        plugin.processBlockBypassed (buffer, midi);
    else
        plugin.processBlock (buffer, midi);
}

/** Sets the oversampling choice, lets a block carry it to the plug-in, and
    prepares afresh, so the stream starts with the choice's latency in place. */
void prepareWithChoice (juce::AudioPluginInstance& plugin, int oversampling, double sampleRate, int blockSize)
{
    setChoice (plugin, oversamplingIndex, oversampling, 3);
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    playBlock (plugin, silence, false);
    plugin.releaseResources();
    plugin.prepareToPlay (sampleRate, blockSize);
}

//==============================================================================
// A host compensates the latency that a plug-in reports, so what the plug-in
// plays while the host bypasses it must come that much late too.
class HostedBypass : public HostedQuellon, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P (HostedBypass, WhileTheHostBypassesTheOutputIsTheInputDelayedByTheReportedLatency)
{
    const auto c = GetParam();
    prepareWithChoice (*plugin, c.oversampling, sampleRate, blockSize);
    ASSERT_EQ (latencyOnceSettled (*plugin, c.latency), c.latency);

    // In and out mid-stream: long stretches, a single block, and back in after
    // the engine has run again.
    const auto bypassed = [] (int block) { return (block >= 6 && block < 12) || block == 15 || block >= 20; };
    int bypassedBlocks = 0;

    for (int block = 0; block < 24; ++block)
    {
        auto buffer = referenceBlock (block, blockSize, sampleRate);
        playBlock (*plugin, buffer, bypassed (block));

        if (! bypassed (block))
            continue;

        ++bypassedBlocks;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto source = (int64_t) block * blockSize + i - c.latency;
                const auto want = source >= 0 ? ReferenceSignal::sample (ch, source, sampleRate) : 0.0f;
                ASSERT_EQ (buffer.getSample (ch, i), want) << "block " << block << " channel " << ch << " sample " << i;
            }
    }

    EXPECT_EQ (bypassedBlocks, 11);
    EXPECT_EQ (latencyOnceSettled (*plugin, c.latency), c.latency) << "bypassing must not change the latency";
}

// The plug-in runs on unheard while the host bypasses it, so once the host
// lets it be heard again it plays what it would have played had the host
// never bypassed it: nothing from before the bypass.
TEST_P (HostedBypass, AfterTheHostsBypassTheOutputIsThatOfAnUninterruptedRun)
{
    const auto c = GetParam();
    auto uninterrupted = instantiate();
    ASSERT_NE (uninterrupted, nullptr);
    prepareWithChoice (*plugin, c.oversampling, sampleRate, blockSize);
    prepareWithChoice (*uninterrupted, c.oversampling, sampleRate, blockSize);

    // Back from a stretch longer than the engine's memory, and from one block.
    const auto bypassed = [] (int block) { return (block >= 6 && block < 30) || block == 36; };
    int blocksAfterABypass = 0;

    for (int block = 0; block < 48; ++block)
    {
        auto buffer = referenceBlock (block, blockSize, sampleRate);
        auto expected = buffer;
        playBlock (*plugin, buffer, bypassed (block));
        playBlock (*uninterrupted, expected, false);

        if (bypassed (block))
            continue;

        blocksAfterABypass += block >= 30 ? 1 : 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i))
                    << "block " << block << " channel " << ch << " sample " << i;
    }

    EXPECT_EQ (blocksAfterABypass, 17);
    uninterrupted->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Choices, HostedBypass, ::testing::ValuesIn (choiceCases));

//==============================================================================
enum class HeapCaller
{
    processor,
    latencyReport,
    vst3Client,
    host
};

bool isTheModule (const std::string& object)
{
    std::error_code error;
    return ! object.empty() && std::filesystem::equivalent (object, QUELLON_VST3_MODULE, error);
}

bool startsWith (const std::string& text, const char* prefix) { return text.rfind (prefix, 0) == 0; }

/** Whose code made a heap call. JUCE's client reaches the processor only
    through processBlock and processBlockBypassed, which stay on the stack of
    whatever they call, so a call that passes through a QuellonAudioProcessor
    function is the processor's, unless it was made below JUCE's
    setLatencySamples, which tells the host of a new latency. A call that
    passes through the module otherwise is JUCE's VST3 client's; any other is
    the host's own. */
HeapCaller callerOf (const AllocationCounter::CallStack& stack)
{
    auto caller = HeapCaller::host;
    auto reportingLatency = false;

    for (int i = 0; i < stack.depth; ++i)
    {
        const auto location = SymbolTable::locateReturnAddress (stack.frames[(size_t) i]);

        if (! isTheModule (location.object))
            continue;

        reportingLatency =
            reportingLatency || startsWith (location.function, "juce::AudioProcessor::setLatencySamples");

        if (startsWith (location.function, "QuellonAudioProcessor::"))
            return reportingLatency ? HeapCaller::latencyReport : HeapCaller::processor;

        caller = HeapCaller::vst3Client;
    }

    return caller;
}

std::string describe (const AllocationCounter::CallStack& stack)
{
    std::string text;

    for (int i = 0; i < std::min (stack.depth, 8); ++i)
        text += (i == 0 ? "\n  " : " < ") + SymbolTable::locateReturnAddress (stack.frames[(size_t) i]).function;

    return text;
}

struct BlockHeapCall
{
    int block;
    AllocationCounter::CallStack stack;
};

class HostedHeap : public HostedQuellon, public ::testing::WithParamInterface<ChoiceCase>
{
protected:
    static constexpr int numBlocks = 64;

    // The processor's own bypass, on for one block in sixteen: its latency
    // changes as it goes on and as it goes off.
    static bool processorBypassed (int block) { return block % 16 == 9; }
    static bool latencyChanges (int block) { return processorBypassed (block) != processorBypassed (block - 1); }
    static bool hostBypassed (int block) { return block % 12 >= 8; }

    /** Plays the session on a thread of its own, as a host's audio thread,
        and returns the heap calls that each process call made. The host
        automates every knob and both switches between the calls. */
    std::vector<BlockHeapCall> playSession (std::size_t& heapCalls)
    {
        std::vector<BlockHeapCall> calls;
        heapCalls = 0;

        std::thread audioThread (
            [&]
            {
                juce::Random random (7);
                const auto& parameters = plugin->getParameters();

                for (int block = 0; block < numBlocks; ++block)
                {
                    for (const auto index : { 0, 1, 2, 3, 4, 5, 7 })
                        parameters[index]->setValueNotifyingHost (random.nextFloat());

                    parameters[6]->setValueNotifyingHost (block % 8 < 2 ? 1.0f : 0.0f);
                    parameters[bypassIndex]->setValueNotifyingHost (processorBypassed (block) ? 1.0f : 0.0f);
                    parameters[processingModeIndex]->setValueNotifyingHost ((float) (block / 4 % 4) / 3.0f);

                    auto buffer = referenceBlock (block, blockSize, sampleRate);
                    const AllocationCounter counter;
                    playBlock (*plugin, buffer, hostBypassed (block));

                    // The first block may set things up on first use.
                    if (block == 0)
                        continue;

                    heapCalls += counter.count();

                    for (const auto& stack : counter.callStacks())
                        calls.push_back ({ block, stack });
                }
            });

        audioThread.join();
        return calls;
    }
};

// Counted on the thread that plays the audio, during the process calls alone.
TEST_P (HostedHeap, TheProcessorMakesNoHeapCallOnTheAudioThread)
{
    ASSERT_TRUE (SymbolTable (QUELLON_VST3_MODULE).namesFunctionStartingWith ("QuellonAudioProcessor::processBlock"))
        << "the module's symbol table is needed to tell the processor's calls apart";

    prepareWithChoice (*plugin, GetParam().oversampling, sampleRate, blockSize);
    std::size_t heapCalls = 0;
    const auto calls = playSession (heapCalls);
    ASSERT_EQ (calls.size(), heapCalls) << "some heap calls went unrecorded";

    std::map<HeapCaller, std::size_t> counts;
    std::map<HeapCaller, std::string> firstCallSite;

    for (const auto& call : calls)
    {
        const auto caller = callerOf (call.stack);

        if (counts[caller]++ == 0)
            firstCallSite[caller] = "block " + std::to_string (call.block) + describe (call.stack);

        if (caller == HeapCaller::latencyReport)
        {
            EXPECT_TRUE (latencyChanges (call.block)) << "block " << call.block << describe (call.stack);
        }
    }

    EXPECT_EQ (counts[HeapCaller::processor], 0u) << firstCallSite[HeapCaller::processor];

    // JUCE 7.0.5's client copies the input bus's channel mapping, a
    // std::vector among its members, in ClientBufferMapperData's
    // setUpInputChannels before every process call reaches the processor:
    // one allocation and one free. README's limits name it.
    EXPECT_LE (counts[HeapCaller::vst3Client], 2u * (numBlocks - 1)) << firstCallSite[HeapCaller::vst3Client];
    // JUCE's hosting makes none, so none of the plug-in's can hide among them.
    EXPECT_EQ (counts[HeapCaller::host], 0u) << firstCallSite[HeapCaller::host];
}

INSTANTIATE_TEST_SUITE_P (Choices, HostedHeap, ::testing::ValuesIn (choiceCases));

struct AudioCase
{
    int oversampling;
    int mode;
};

class HostedAudio : public HostedQuellon, public ::testing::WithParamInterface<AudioCase>
{
};

TEST_P (HostedAudio, EqualsTheProcessorDrivenDirectly)
{
    constexpr int numBlocks = 24;
    const auto c = GetParam();

    setChoice (*plugin, oversamplingIndex, c.oversampling, 3);
    setChoice (*plugin, processingModeIndex, c.mode, 4);
    plugin->releaseResources();
    plugin->prepareToPlay (sampleRate, blockSize);

    const auto expected = renderDirectly (c.oversampling, c.mode, numBlocks);
    ASSERT_EQ (expected.getSize(), sizeof (float) * 2 * blockSize * numBlocks) << "direct render failed";
    const auto* direct = static_cast<const float*> (expected.getData());

    double energy = 0.0;
    for (int block = 0; block < numBlocks; ++block)
    {
        auto buffer = referenceBlock (block, blockSize, sampleRate);
        process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto want = direct[(block * 2 + ch) * blockSize + i];
                ASSERT_NEAR (buffer.getSample (ch, i), want, 1e-6f)
                    << "block " << block << " channel " << ch << " sample " << i;
                energy += (double) want * want;
            }
    }

    EXPECT_GT (energy, 1.0) << "the comparison must cover real output, not only the latency's silence";
}

INSTANTIATE_TEST_SUITE_P (Settings,
                          HostedAudio,
                          ::testing::Values (AudioCase { 0, 0 },
                                             AudioCase { 1, 0 },
                                             AudioCase { 2, 0 },
                                             AudioCase { 0, 1 },
                                             AudioCase { 1, 2 },
                                             AudioCase { 0, 3 }));

//==============================================================================
// A NaN or an infinity that a host's automation sends on any parameter in the
// middle of a run, JUCE's client's own two included, then the default again:
// every block stays finite, and equal to what a twin plays that only receives
// the default. The values travel with the process calls, as automation does
// while the host plays; an infinity sent to JUCE's edit controller instead
// reaches the plug-in already limited to the range.
struct HostedBadValue
{
    int parameterIndex;
    float bad;
};

std::ostream& operator<< (std::ostream& out, const HostedBadValue& c)
{
    return out << "parameter " << c.parameterIndex << " set to " << c.bad;
}

class HostedNonFiniteValue : public HostedQuellon, public ::testing::WithParamInterface<HostedBadValue>
{
protected:
    static constexpr int numBlocks = 24;
    static constexpr int badFromBlock = 6;
    static constexpr int defaultFromBlock = 12;
    static constexpr int latency = 2048;

    // JUCE's client reads its bypass as on at 0.5 and above, +inf included,
    // before the processor is called: it then plays what the host's bypass
    // plays.
    static bool hostBypassesWhileBad (const HostedBadValue& c)
    {
        return c.parameterIndex == hostBypassIndex && c.bad > 0.5f;
    }
};

TEST_P (HostedNonFiniteValue, EveryBlockIsFiniteAndThatOfATwinThatOnlyReceivesTheDefault)
{
    const auto c = GetParam();
    auto twin = instantiate();
    ASSERT_NE (twin, nullptr);
    twin->prepareToPlay (sampleRate, blockSize);

    auto& parameter = *plugin->getParameters()[c.parameterIndex];
    auto& twinParameter = *twin->getParameters()[c.parameterIndex];
    const auto defaultValue = parameter.getDefaultValue();
    std::vector<juce::AudioBuffer<float>> played, expected;

    // The host's audio thread: its parameter changes reach the plug-in with
    // the next process call.
    std::thread audioThread (
        [&]
        {
            juce::MidiBuffer midi;

            for (int block = 0; block < numBlocks; ++block)
            {
                if (block == badFromBlock)
                    parameter.setValueNotifyingHost (c.bad);

                if (block == defaultFromBlock)
                {
                    parameter.setValueNotifyingHost (defaultValue);
                    twinParameter.setValueNotifyingHost (defaultValue);
                }

                played.push_back (referenceBlock (block, blockSize, sampleRate));
                expected.push_back (played.back());
                plugin->processBlock (played.back(), midi);
                twin->processBlock (expected.back(), midi);
            }
        });
    audioThread.join();

    for (int block = 0; block < numBlocks; ++block)
    {
        const auto bypassed = hostBypassesWhileBad (c) && block >= badFromBlock && block < defaultFromBlock;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto source = (int64_t) block * blockSize + i - latency;
                const auto delayedInput = source >= 0 ? ReferenceSignal::sample (ch, source, sampleRate) : 0.0f;
                const auto want = bypassed ? delayedInput : expected[(size_t) block].getSample (ch, i);
                const auto got = played[(size_t) block].getSample (ch, i);
                ASSERT_TRUE (std::isfinite (got)) << "block " << block << " channel " << ch << " sample " << i;
                ASSERT_EQ (got, want) << "block " << block << " channel " << ch << " sample " << i;
            }
        }
    }

    twin->releaseResources();
}

std::vector<HostedBadValue> everyParameterWithEveryBadValue()
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    std::vector<HostedBadValue> cases;

    for (int index = 0; index < numHostedParameters; ++index)
        for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
            cases.push_back ({ index, bad });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (EveryParameter,
                          HostedNonFiniteValue,
                          ::testing::ValuesIn (everyParameterWithEveryBadValue()));
} // namespace
