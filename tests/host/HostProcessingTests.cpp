#include "HostedQuellon.h"
#include "support/ReferenceSignal.h"

namespace
{
constexpr int oversamplingIndex = 9;
constexpr int processingModeIndex = 10;
constexpr int bypassIndex = 8;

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
    const juce::StringArray command { QUELLON_DIRECT_RENDER, juce::String (oversampling), juce::String (mode),
                                      juce::String (numBlocks), file.getFullPathName() };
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

INSTANTIATE_TEST_SUITE_P (Choices,
                          HostedLatency,
                          ::testing::Values (ChoiceCase { 0, 2048 }, ChoiceCase { 1, 1072 }, ChoiceCase { 2, 584 }));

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
                ASSERT_NEAR (buffer.getSample (ch, i), want, 1e-6f) << "block " << block << " channel " << ch << " sample " << i;
                energy += (double) want * want;
            }
    }

    EXPECT_GT (energy, 1.0) << "the comparison must cover real output, not only the latency's silence";
}

INSTANTIATE_TEST_SUITE_P (Settings,
                          HostedAudio,
                          ::testing::Values (AudioCase { 0, 0 }, AudioCase { 1, 0 }, AudioCase { 2, 0 }, AudioCase { 0, 1 },
                                             AudioCase { 1, 2 }, AudioCase { 0, 3 }));
} // namespace
