#include "processor/ParameterIds.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorDriver.h"
#include "support/ProcessorHelpers.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <tuple>

namespace
{
namespace id = ParameterIds;

constexpr double sampleRate = 48000.0;
constexpr int announcedMaximum = 512;

struct Choice
{
    const char* name;
    int index;
    int latency;
};

const Choice choices[] = { { "Off", 0, 2048 }, { "2x", 1, 1072 }, { "4x", 2, 584 } };

juce::AudioBuffer<float> resonantSignal (int numSamples)
{
    auto signal = TestSignals::noise (2, numSamples, 0.05f, 11);
    TestSignals::addSine (signal, 0, 3300.0, sampleRate, 0.5f);
    TestSignals::addSine (signal, 1, 8100.0, sampleRate, 0.4f);
    return signal;
}

//==============================================================================
// Hosts may send blocks longer than they announced, and blocks whose dry read
// would reach past the ring; the dry signal must still be exact.
class BlockSizeTest : public ::testing::TestWithParam<std::tuple<Choice, int>>
{
};

TEST_P (BlockSizeTest, DrySignalIsExactForEveryBlockSize)
{
    const auto [choice, blockSize] = GetParam();
    const auto input = resonantSignal (3 * 8192 + 300);

    ProcessorDriver driver;
    driver.setParameter (id::oversampling, (float) choice.index);
    driver.setParameter (id::dryWet, 0.0f);
    driver.prepare (sampleRate, announcedMaximum);
    const auto dry = driver.run (input, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < input.getNumSamples(); ++j)
            ASSERT_EQ (dry.getSample (c, j), TestSignals::delayedSample (input, c, j, choice.latency))
                << "channel " << c << " sample " << j;
}

INSTANTIATE_TEST_SUITE_P (
    Sizes,
    BlockSizeTest,
    ::testing::Combine (::testing::ValuesIn (choices), ::testing::Values (1, 7, 511, 512, 513, 2048, 4096, 8192)),
    [] (const ::testing::TestParamInfo<std::tuple<Choice, int>>& p)
    { return std::string (std::get<0> (p.param).name) + "_" + std::to_string (std::get<1> (p.param)); });

//==============================================================================
/** Power in dB of the bins from lowBin to highBin of a Hann-windowed transform. */
class BandMeter
{
public:
    static constexpr int order = 15;
    static constexpr int size = 1 << order;

    explicit BandMeter (const float* samples)
    {
        juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
        std::copy (samples, samples + size, data.begin());
        window.multiplyWithWindowingTable (data.data(), (size_t) size);
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());
    }

    double powerDb (double lowHz, double highHz) const
    {
        double sum = 1.0e-30;

        for (auto b = bin (lowHz); b <= bin (highHz); ++b)
            sum += (double) data[(size_t) b] * (double) data[(size_t) b];

        return 10.0 * std::log10 (sum);
    }

private:
    static int bin (double hz) { return (int) std::lround (hz * size / sampleRate); }

    std::vector<float> data = std::vector<float> (2 * size, 0.0f);
};

// A steady sine's own window lobes sit inside its neighbourhood, which caps
// how far it stands out: at the defaults it clears the threshold by only a
// few dB, the ring-killer preset's lower threshold cuts it much deeper.
struct RealisticCase
{
    const char* name;
    int program; // -1 keeps the defaults
    double minimumSineCutDb;
};

class RealisticSignalTest : public ::testing::TestWithParam<RealisticCase>
{
};

TEST_P (RealisticSignalTest, StrongNarrowSinesComeDownWhileNoiseStays)
{
    ProcessorDriver driver;

    if (GetParam().program >= 0)
    {
        ASSERT_EQ (driver.processor.getNumPrograms(), 6);
        driver.processor.setCurrentProgram (GetParam().program);
    }

    driver.prepare (sampleRate, announcedMaximum);
    const auto latency = driver.processor.getLatencySamples();

    const double sines[] = { 5200.0, 9400.0, 13700.0 };
    auto input = TestSignals::noise (2, 3 * (int) sampleRate, 0.1f, 5);

    for (int c = 0; c < 2; ++c)
        for (const auto f : sines)
            TestSignals::addSine (input, c, f, sampleRate, 0.3f);

    const auto output = driver.run (input, announcedMaximum);

    // Compare the last stretch of the output with the input it came from.
    const auto end = output.getNumSamples();
    const BandMeter in (input.getReadPointer (0, end - BandMeter::size - latency));
    const BandMeter out (output.getReadPointer (0, end - BandMeter::size));

    for (const auto f : sines)
    {
        const auto change = out.powerDb (f - 20.0, f + 20.0) - in.powerDb (f - 20.0, f + 20.0);
        EXPECT_LT (change, -GetParam().minimumSineCutDb) << GetParam().name << ": sine at " << f << " Hz";
    }

    const double noiseBands[][2] = { { 6000.0, 8500.0 }, { 10500.0, 12800.0 }, { 15000.0, 20000.0 } };

    for (const auto& band : noiseBands)
    {
        const auto change = out.powerDb (band[0], band[1]) - in.powerDb (band[0], band[1]);
        EXPECT_LT (std::abs (change), 0.25) << GetParam().name << ": noise from " << band[0] << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Settings,
                          RealisticSignalTest,
                          ::testing::Values (RealisticCase { "Defaults", -1, 0.5 },
                                             RealisticCase { "CymbalRingKiller", 3, 2.5 }),
                          [] (const ::testing::TestParamInfo<RealisticCase>& p) { return std::string (p.param.name); });

//==============================================================================
// Everything a session throws at processBlock; none of it may touch the heap
// once the first block has run. Only the audio thread's work is counted: the
// host sets parameters between blocks, except where JUCE's VST3 client passes
// them on inside its process call.
struct HeapCase
{
    const char* name;
    int oversampling;
    int mode;
    bool listen;
    float dryWet;
    bool switchBypass; // the processor's own bypass flips now and then
    bool switchHostBypass; // the host's bypass runs every third block
    bool automate; // every parameter moves every block
    bool switchAllDry = false; // Dry/Wet drops to 0 now and then
    bool switchOversampling = false; // the choice goes away and comes back
    bool nonFiniteValues = false; // each block one parameter gets NaN or an infinity, on the audio thread
    bool restoreStates = false; // a program, then a saved state, between blocks now and then
};

std::ostream& operator<< (std::ostream& out, const HeapCase& c) { return out << c.name; }

class NoHeapTest : public ::testing::TestWithParam<HeapCase>
{
protected:
    // Every choice left and taken up again: 2x -> 4x -> 2x -> off -> 2x, 4x -> off -> 4x.
    static constexpr int roundTrips[] = { 1, 2, 1, 0, 1, 2, 0, 2, 1, 2 };

    juce::Random random { 3 };

    void automateEveryParameter (ProcessorDriver& driver)
    {
        for (auto* parameter : driver.processor.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
    }

    // After a program chosen as a host on Linux does, the next block sends
    // every restored value to the parameters' listeners.
    void restoreRandomState (ProcessorDriver& driver)
    {
        chooseProgramOffTheMessageThread (driver.processor, random.nextInt (driver.processor.getNumPrograms()));
        QuellonAudioProcessor source;
        setRandomLegalValues (source, random);
        restoreState (driver.processor, saveState (source));
    }

    // Taken back to the last finite value while the listeners hear it.
    static void sendNonFiniteValue (ProcessorDriver& driver, int block)
    {
        constexpr auto inf = std::numeric_limits<float>::infinity();
        const float values[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf };
        const auto& parameters = driver.processor.getParameters();
        setAsVst3ClientDoes (*parameters[block % parameters.size()], values[block % (int) std::size (values)]);
    }
};

TEST_P (NoHeapTest, ProcessBlockMakesNoHeapCallAfterTheFirstBlock)
{
    const auto& c = GetParam();
    ProcessorDriver driver;
    driver.setParameter (id::oversampling, (float) c.oversampling);
    driver.setParameter (id::processingMode, (float) c.mode);
    driver.setParameter (id::listenMode, c.listen ? 1.0f : 0.0f);
    driver.setParameter (id::dryWet, c.dryWet);
    driver.prepare (sampleRate, announcedMaximum);

    // Beyond the announced maximum, and beyond what the dry rings hold.
    const int sizes[] = { 512, 300, 1500, 64, 4500, 1 };
    auto signal = resonantSignal (4 * 6900);
    std::size_t heapCalls = 0;
    std::string callSites;

    for (int i = 0, start = 0; start < signal.getNumSamples(); ++i)
    {
        if (c.automate)
            automateEveryParameter (driver);
        if (c.switchBypass)
            driver.setParameter (id::bypass, i % 5 >= 3 ? 1.0f : 0.0f);
        if (c.switchAllDry)
            driver.setParameter (id::dryWet, i % 7 >= 4 ? 0.0f : 100.0f);
        if (c.switchOversampling)
            driver.setParameter (id::oversampling, (float) roundTrips[(size_t) i % std::size (roundTrips)]);
        if (c.restoreStates && i % 3 == 1)
            restoreRandomState (driver);

        const auto length = juce::jmin (sizes[i % (int) std::size (sizes)], signal.getNumSamples() - start);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, length);
        start += length;
        const auto hostBypassed = c.switchHostBypass && i % 3 == 2;

        const AllocationCounter counter;
        if (c.nonFiniteValues)
            sendNonFiniteValue (driver, i);
        if (hostBypassed)
            driver.processBypassed (block);
        else
            driver.process (block);

        if (i > 0 && counter.count() > 0 && heapCalls == 0)
            callSites = "block " + std::to_string (i) + counter.describeCallSites();
        if (i > 0)
            heapCalls += counter.count();
    }

    EXPECT_EQ (heapCalls, 0u) << callSites;
}

INSTANTIATE_TEST_SUITE_P (
    Sessions,
    NoHeapTest,
    ::testing::Values (
        HeapCase { "Off", 0, 0, false, 100.0f, false, false, false },
        HeapCase { "TwoX", 1, 0, false, 100.0f, false, false, false },
        HeapCase { "FourX", 2, 0, false, 100.0f, false, false, false },
        HeapCase { "MidSideBlend", 0, 1, false, 100.0f, false, false, false },
        HeapCase { "MidOnly2x", 1, 2, false, 100.0f, false, false, false },
        HeapCase { "SideOnly4x", 2, 3, false, 100.0f, false, false, false },
        HeapCase { "Listen", 0, 0, true, 100.0f, false, false, false },
        HeapCase { "Listen4x", 2, 1, true, 100.0f, false, false, false },
        HeapCase { "DryWet50", 0, 0, false, 50.0f, false, false, false },
        HeapCase { "DryWet50TwoX", 1, 1, false, 50.0f, false, false, false },
        HeapCase { "BypassSwitching", 0, 0, false, 100.0f, true, false, false },
        HeapCase { "BypassSwitching4x", 2, 0, false, 100.0f, true, false, false },
        HeapCase { "HostBypassSwitching", 0, 0, false, 100.0f, false, true, false },
        HeapCase { "HostBypassSwitching2x", 1, 0, false, 50.0f, true, true, false },
        HeapCase { "AutomationEveryBlock", 0, 0, false, 100.0f, false, false, true },
        HeapCase { "AutomationWithHostBypass", 2, 0, false, 100.0f, false, true, true },
        HeapCase { "AllDryStretches", 0, 0, false, 100.0f, false, false, false, true },
        HeapCase { "AllDryStretches4x", 2, 1, false, 100.0f, false, false, false, true },
        HeapCase { "OversamplingRoundTrips", 1, 0, false, 100.0f, false, false, false, false, true },
        HeapCase { "RoundTripsThroughEveryStretch", 2, 1, false, 50.0f, true, true, false, true, true },
        HeapCase { "NonFiniteValuesOnTheAudioThread", 2, 1, false, 50.0f, false, false, false, false, false, true },
        HeapCase { "RestoredStates", 1, 0, false, 100.0f, false, true, false, false, false, false, true }),
    [] (const ::testing::TestParamInfo<HeapCase>& p) { return std::string (p.param.name); });
} // namespace
