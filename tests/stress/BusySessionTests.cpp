// The processor driven the way a busy session drives it: an audio thread runs
// processBlock with blocks of any size up to four times the announced
// maximum and automates every parameter every block, while the message thread
// changes programs, saves and restores the state, and opens, refreshes and
// closes the editor; between bursts of audio the host prepares again at
// another rate and block size, or releases resources, with the audio thread
// stopped as hosts do. Runs for QUELLON_SOAK_SECONDS of wall time (3 by
// default).

#include "editor/QuellonAudioProcessorEditor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHelpers.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

/** The editor's timer tick, called directly: the tests run no message loop. */
struct EditorInspector
{
    QuellonAudioProcessorEditor* editor;

    void tick() { editor->timerCallback(); }
};

namespace
{
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int announcedMaxima[] = { 32, 64, 256, 441, 512, 1024, 2048 };
constexpr int largestBlock = 4 * 2048;
constexpr float inputPeakLimit = 0.5f;

double soakSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("QUELLON_SOAK_SECONDS", "3");
    return juce::jmax (0.5, text.getDoubleValue());
}

juce::AudioBuffer<float> sessionAudio()
{
    auto audio = TestSignals::noise (2, 1 << 16, 0.1f, 3);
    TestSignals::addSine (audio, 0, 1900.0, 48000.0, 0.25f);
    TestSignals::addSine (audio, 1, 7300.0, 48000.0, 0.2f);
    return audio;
}

/** What the audio thread found; read after it has been joined. */
struct AudioReport
{
    juce::int64 samples = 0;
    size_t allocations = 0;
    std::string firstCallSites;
    int nonFiniteBlocks = 0;
    float outputPeak = 0.0f;
};

/** One stretch of playback between two preparations. */
class AudioThread
{
public:
    AudioThread (QuellonAudioProcessor& p, const juce::AudioBuffer<float>& s, int maximum, juce::int64 seed) :
        processor (p), source (s), announcedMaximum (maximum), random (seed)
    {
    }

    ~AudioThread() { stop(); }

    void start()
    {
        running = true;
        thread = std::thread ([this] { run(); });
    }

    AudioReport stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();

        return report;
    }

private:
    void automateEveryParameter()
    {
        for (auto* parameter : processor.getParameters())
        {
            // Switches and choices flip now and then; the knobs move all the time.
            if (parameter->isDiscrete() && random.nextInt (8) != 0)
                continue;

            parameter->setValueNotifyingHost (random.nextFloat());
        }
    }

    void processOneBlock()
    {
        const auto numSamples = 1 + random.nextInt (4 * announcedMaximum);

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < numSamples; ++j)
                buffer.setSample (c, j, source.getSample (c, (int) ((position + j) % source.getNumSamples())));

        position += numSamples;
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numSamples);

        {
            const AllocationCounter counter;
            processor.processBlock (block, midi);

            if (counter.count() > 0 && report.allocations == 0)
                report.firstCallSites = counter.describeCallSites();

            report.allocations += counter.count();
        }

        if (! TestSignals::allFinite (block))
            ++report.nonFiniteBlocks;
        else
            report.outputPeak = juce::jmax (report.outputPeak, block.getMagnitude (0, numSamples));

        report.samples += numSamples;
    }

    void run()
    {
        while (running)
        {
            automateEveryParameter();
            processOneBlock();
        }
    }

    QuellonAudioProcessor& processor;
    const juce::AudioBuffer<float>& source;
    const int announcedMaximum;
    juce::Random random;
    juce::AudioBuffer<float> buffer { 2, largestBlock };
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    AudioReport report;
    std::atomic<bool> running { false };
    std::thread thread;
};

/** The message thread's share of the session, one random action at a time. */
class MessageThreadActions
{
public:
    explicit MessageThreadActions (QuellonAudioProcessor& p) : processor (p) {}

    void doOne (juce::Random& random)
    {
        switch (random.nextInt (5))
        {
            case 0:
                processor.setCurrentProgram (random.nextInt (processor.getNumPrograms()));
                break;
            case 1:
                saved = saveState (processor);
                break;
            case 2:
                restoreState (processor, saved);
                break;
            case 3:
                openRefreshAndClose (random);
                break;
            default:
                setParameterFromTheEditor (random);
                break;
        }
    }

private:
    void openRefreshAndClose (juce::Random& random)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EditorInspector inspect { static_cast<QuellonAudioProcessorEditor*> (editor.get()) };

        for (int tick = 1 + random.nextInt (4); --tick >= 0;)
        {
            inspect.tick();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        juce::ignoreUnused (editor->createComponentSnapshot (editor->getLocalBounds()));
    }

    void setParameterFromTheEditor (juce::Random& random)
    {
        auto* parameter = processor.getParameters()[random.nextInt (processor.getParameters().size())];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (random.nextFloat());
        parameter->endChangeGesture();
    }

    QuellonAudioProcessor& processor;
    juce::MemoryBlock saved;
};

TEST (BusySession, SurvivesAutomationProgramsStatesEditorAndRepreparation)
{
    const auto source = sessionAudio();
    ASSERT_LE (source.getMagnitude (0, source.getNumSamples()), inputPeakLimit);

    QuellonAudioProcessor processor;
    MessageThreadActions actions (processor);
    juce::Random random (42);
    juce::int64 totalSamples = 0;
    int stretches = 0;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * soakSeconds();

    // At least a few re-preparations, however slow the build.
    while (juce::Time::getMillisecondCounterHiRes() < deadline || stretches < 4)
    {
        const auto rate = sampleRates[random.nextInt (4)];
        const auto maximum = announcedMaxima[random.nextInt ((int) std::size (announcedMaxima))];

        if (random.nextInt (4) == 0)
            processor.releaseResources();

        processor.setRateAndBufferSizeDetails (rate, maximum);
        processor.prepareToPlay (rate, maximum);

        AudioThread audio (processor, source, maximum, random.nextInt64());
        audio.start();

        for (int action = 0; action < 12; ++action)
            actions.doOne (random);

        const auto report = audio.stop();
        totalSamples += report.samples;
        ++stretches;

        ASSERT_EQ (report.allocations, 0u)
            << "at " << rate << " Hz, maximum block " << maximum << report.firstCallSites;
        ASSERT_EQ (report.nonFiniteBlocks, 0) << "at " << rate << " Hz, maximum block " << maximum;
        ASSERT_LE (report.outputPeak, 4.0f * inputPeakLimit) << "at " << rate << " Hz, maximum block " << maximum;
    }

    processor.releaseResources();
    std::cout << stretches << " stretches, " << (double) totalSamples / 48000.0 << " s of audio at 48 kHz equivalent\n";
}
} // namespace
