/*
 * Feeds the processor damaged state blobs, bursts of invalid samples and non-finite parameter
 * values, and checks that each leaves no trace. The state tests save a processor set to random
 * legal values, then restore cut or bit-flipped copies, or whole sessions, and compare normalised
 * values and saved bytes. The burst tests run the same ordinary audio twice through fresh drivers,
 * once with a burst and once with silence in its place, and compare the settled outputs. The
 * parameter tests run a tested processor and a twin block by block, give only the tested one a NaN
 * or infinity, restore the held value, and require identical samples.
 */
#include "processor/ParameterIds.h"
#include "support/ProcessorDriver.h"
#include "support/ProcessorHelpers.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

namespace
{
namespace id = ParameterIds;

//==============================================================================
// State: a blob is restored whole or not at all, and a session comes back
// exactly as it was saved.

TEST (BadInput, ACutOrCorruptedBlobRestoresWhollyOrNotAtAll)
{
    // One seeded generator sets source and then processor, so the two hold different values, yet
    // the same values on every run.
    juce::Random random (5);
    QuellonAudioProcessor source;
    setRandomLegalValues (source, random);
    const auto saved = saveState (source);

    QuellonAudioProcessor processor;
    setRandomLegalValues (processor, random);
    // The state to go back to before each blob, so that every trial starts from the same values.
    const auto untouched = saveState (processor);
    const auto untouchedValues = normalisedValues (processor);

    // Text cut inside the root's opening tag still parses, as an empty state
    // under a shortened root name: it must not reset the session.
    const auto requireWholeOrNothing = [&] (const juce::MemoryBlock& blob, const juce::String& what)
    {
        // Restoring untouched first means that an ignored blob leaves untouchedValues and a loaded
        // blob gives source's values; anything else is a partial load or a reset.
        restoreState (processor, untouched);
        restoreState (processor, blob);
        const auto after = normalisedValues (processor);
        EXPECT_TRUE (after == untouchedValues || after == normalisedValues (source)) << what;
    };

    // Every prefix of the blob, from empty up to one byte short of whole.
    for (size_t length = 0; length < saved.getSize(); ++length)
        requireWholeOrNothing (juce::MemoryBlock (saved.getData(), length), "cut to " + juce::String ((int) length));

    // The first eight bytes are the wrapper's header, the magic int and the length int that
    // wrapStateText writes; each of their 64 bits is flipped once.
    for (size_t byte = 0; byte < 8; ++byte)
    {
        for (int bit = 0; bit < 8; ++bit)
        {
            auto flipped = saved;
            static_cast<uint8_t*> (flipped.getData())[byte] ^= (uint8_t) (1 << bit);
            requireWholeOrNothing (flipped, "header byte " + juce::String ((int) byte) + " bit " + juce::String (bit));
        }
    }
}

TEST (BadInput, EverySavedSessionRestoresExactlyAndSavesTheSameBytes)
{
    juce::Random random (17);

    // The loading processor starts from other random values, so that any value left unloaded shows
    // as a mismatch.
    for (int session = 0; session < 50; ++session)
    {
        QuellonAudioProcessor saving;
        setRandomLegalValues (saving, random);
        const auto saved = saveState (saving);

        QuellonAudioProcessor loading;
        setRandomLegalValues (loading, random);
        restoreState (loading, saved);

        EXPECT_EQ (normalisedValues (loading), normalisedValues (saving)) << session;
        // Saving again must give the same bytes, so a round trip neither loses nor adds anything.
        EXPECT_EQ (saveState (loading), saved) << session;
    }
}

//==============================================================================
// Audio: after a burst of invalid, denormal or absurdly large samples,
// ordinary audio comes out as if the burst had been silence.

enum class Burst
{
    nonFinite,
    denormal,
    huge
};

enum class Setting
{
    normal,
    listen,
    halfWet
};

// Every span is a whole number of blocks, so the burst starts and ends on block boundaries:
// warm-up 8192 samples, burst 2048, after 20480, 30720 in all.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpSamples = 16 * blockSize;
constexpr int burstSamples = 4 * blockSize;
constexpr int afterSamples = 40 * blockSize;
constexpr int totalSamples = warmUpSamples + burstSamples + afterSamples;

// Cycles through the chosen burst's values by sample index. Example: j = 7 in a nonFinite burst
// gives nonFinite[1], positive infinity.
float burstSample (Burst burst, int j)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf };
    constexpr float denormal[] = { 1.0e-40f, -1.0e-40f, std::numeric_limits<float>::denorm_min(), -3.0e-39f };
    constexpr auto largest = std::numeric_limits<float>::max();
    constexpr float huge[] = { 1.0e30f, -1.0e30f, largest, 0.0f, -largest };

    switch (burst)
    {
        case Burst::nonFinite:
            return nonFinite[j % 3];
        case Burst::denormal:
            return denormal[j % 4];
        case Burst::huge:
            return huge[j % 5];
    }

    return 0.0f;
}

juce::AudioBuffer<float> ordinaryAudio()
{
    // Fixed seed, with a 2500 Hz tone on the left and a 6100 Hz tone on the right over noise of
    // amplitude 0.05.
    auto audio = TestSignals::noise (2, totalSamples, 0.05f, 23);
    TestSignals::addSine (audio, 0, 2500.0, sampleRate, 0.4f);
    TestSignals::addSine (audio, 1, 6100.0, sampleRate, 0.3f);
    return audio;
}

using BurstCase = std::tuple<int, int, Setting, Burst>;

class BurstRecoveryTest : public ::testing::TestWithParam<BurstCase>
{
protected:
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input)
    {
        // The burst shapes only the input, which the test builds, so run ignores it.
        const auto [oversampling, mode, setting, burst] = GetParam();
        juce::ignoreUnused (burst);

        ProcessorDriver driver;
        driver.setParameter (id::oversampling, (float) oversampling);
        driver.setParameter (id::processingMode, (float) mode);
        driver.setParameter (id::listenMode, setting == Setting::listen ? 1.0f : 0.0f);
        // Half wet is 50 and every other setting 100, so the normal and listen cases run fully
        // wet.
        driver.setParameter (id::dryWet, setting == Setting::halfWet ? 50.0f : 100.0f);
        driver.prepare (sampleRate, blockSize);
        return driver.run (input, blockSize);
    }
};

TEST_P (BurstRecoveryTest, OrdinaryAudioAfterwardsComesOutAsIfTheBurstWereSilence)
{
    const auto burst = std::get<3> (GetParam());
    auto withBurst = ordinaryAudio();
    auto withSilence = withBurst;

    for (int c = 0; c < 2; ++c)
    {
        for (int j = warmUpSamples; j < warmUpSamples + burstSamples; ++j)
        {
            // j + c shifts the right channel one step along the cycle, so the two channels carry
            // different bad samples at the same moment.
            withBurst.setSample (c, j, burstSample (burst, j + c));
            withSilence.setSample (c, j, 0.0f);
        }
    }

    // Two separate runs, each with a fresh driver, so the burst is the only difference between
    // them.
    const auto output = run (withBurst);
    const auto expected = run (withSilence);

    ASSERT_TRUE (TestSignals::allFinite (output));

    // The latency, the dry ring and a few analysis frames at the slowest rate.
    constexpr int settledFrom = warmUpSamples + burstSamples + 2048 + 4096 + 4 * 1024;
    // Compares samples 20480 to 30720 on both channels: the burst ends at 10240, and the settling
    // span adds 2048 + 4096 + 4096.
    float worst = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int j = settledFrom; j < totalSamples; ++j)
            worst = juce::jmax (worst, std::abs (output.getSample (c, j) - expected.getSample (c, j)));

    EXPECT_LE (worst, 1.0e-4f);
}

// Builds names such as 2x_mode3_listen_huge; indexing settings and bursts by the enum value relies
// on the enums' declaration order.
const auto burstName = [] (const ::testing::TestParamInfo<BurstCase>& info)
{
    const auto [oversampling, mode, setting, burst] = info.param;
    const char* settings[] = { "normal", "listen", "halfWet" };
    const char* bursts[] = { "nonFinite", "denormal", "huge" };
    return std::string (oversampling == 0   ? "1x"
                        : oversampling == 1 ? "2x"
                                            : "4x")
           + "_mode" + std::to_string (mode) + "_" + settings[(int) setting] + "_" + bursts[(int) burst];
};

// 3 oversampling choices, 4 modes, 3 settings and 3 bursts give 108 cases.
INSTANTIATE_TEST_SUITE_P (EveryPath,
                          BurstRecoveryTest,
                          ::testing::Combine (::testing::Values (0, 1, 2),
                                              ::testing::Values (0, 1, 2, 3),
                                              ::testing::Values (Setting::normal, Setting::listen, Setting::halfWet),
                                              ::testing::Values (Burst::nonFinite, Burst::denormal, Burst::huge)),
                          burstName);

//==============================================================================
// Parameters: a NaN or an infinity from a host is never used. A processor
// that receives one plays, bit for bit, what a twin plays that never did.

struct HeldValue
{
    const char* id;
    float plain; // both instances hold it before the bad value and after it
};

// Prints only the id, which gtest shows in failure messages for this parameter type.
std::ostream& operator<< (std::ostream& out, const HeldValue& h) { return out << h.id; }

// Away from the defaults, so that keeping a value is not mistaken for a reset;
// the crossover splits the neighbourhood of the 2500 Hz sine. Oversampling
// holds the choice of the case instead.
const HeldValue heldValues[] = {
    { id::sensitivity, 80.0f }, { id::range, 20.0f },       { id::selectivity, 70.0f },  { id::crossoverFreq, 2520.0f },
    { id::attack, 30.0f },      { id::release, 300.0f },    { id::listenMode, 1.0f },    { id::dryWet, 70.0f },
    { id::bypass, 1.0f },       { id::oversampling, 0.0f }, { id::processingMode, 1.0f }
};

constexpr auto inf = std::numeric_limits<float>::infinity();
// Each held value meets each of these three.
constexpr float badValues[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf };

/** How the bad value gets in: as JUCE's VST3 client passes on a host's
    parameter change, or written straight into the value tree's atomic plain
    value, which processBlock reads. */
enum class Arrival
{
    parameter,
    valueTree
};

std::ostream& operator<< (std::ostream& out, Arrival a)
{
    return out << (a == Arrival::parameter ? "parameter" : "valueTree");
}

using NonFiniteCase = std::tuple<HeldValue, float, int, Arrival>;

class NonFiniteParameterTest : public ::testing::TestWithParam<NonFiniteCase>
{
protected:
    // The bad value arrives at block 6 (sample 3072), the held value returns at block 12 (sample
    // 6144), and 24 blocks make 12288 samples, within ordinaryAudio's 30720.
    static constexpr int numBlocks = 24;
    static constexpr int badFromBlock = 6;
    static constexpr int restoredFromBlock = 12;
};

TEST_P (NonFiniteParameterTest, TheOutputIsThatOfATwinThatNeverReceivedIt)
{
    // Plain variables: the audio thread's lambda captures them.
    HeldValue held;
    float bad;
    int oversampling;
    Arrival arrival;
    std::tie (held, bad, oversampling, arrival) = GetParam();
    // For the oversampling parameter, the case's own choice is held, so that the held value and
    // the case never disagree.
    const auto heldPlain = juce::String (held.id) == id::oversampling ? (float) oversampling : held.plain;

    ProcessorDriver tested;
    ProcessorDriver twin;

    // Both drivers get the same oversampling and held value before prepare, so they start out
    // identical.
    for (auto* driver : { &tested, &twin })
    {
        driver->setParameter (id::oversampling, (float) oversampling);
        driver->setParameter (held.id, heldPlain);
        driver->prepare (sampleRate, blockSize);
    }

    auto& parameter = *tested.processor.apvts.getParameter (held.id);
    auto& twinParameter = *twin.processor.apvts.getParameter (held.id);
    auto& storedValue = *tested.processor.apvts.getRawParameterValue (held.id);
    // The normalised form that the parameter route sends back at block 12.
    const auto heldNormalised = parameter.convertTo0to1 (heldPlain);

    auto output = ordinaryAudio();
    auto expected = output;

    // A host's audio thread, which changes parameters between blocks.
    std::thread audio (
        [&]
        {
            // Each block's parameter changes come before its processing, as between a host's audio
            // callbacks.
            for (int block = 0; block < numBlocks; ++block)
            {
                if (block == badFromBlock)
                {
                    // Only the tested processor receives the bad value.
                    if (arrival == Arrival::parameter)
                        setAsVst3ClientDoes (parameter, bad);
                    else
                        storedValue.store (bad);
                }

                if (block == restoredFromBlock)
                {
                    // On the parameter route both processors are sent the held value, so whatever
                    // a host's change sets off happens in the twin too; on the value-tree route
                    // only the tested processor's stored plain value is rewritten.
                    if (arrival == Arrival::parameter)
                    {
                        setAsVst3ClientDoes (parameter, heldNormalised);
                        setAsVst3ClientDoes (twinParameter, heldNormalised);
                    }
                    else
                    {
                        storedValue.store (heldPlain);
                    }
                }

                // These buffers refer into output and expected at this block's offset, so
                // processing writes the results in place.
                juce::AudioBuffer<float> testedBlock (
                    output.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
                juce::AudioBuffer<float> twinBlock (
                    expected.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
                tested.process (testedBlock);
                twin.process (twinBlock);
            }
        });
    // Joined before any check, so every block has been processed.
    audio.join();

    ASSERT_TRUE (TestSignals::allFinite (output));

    // Exact equality, not a tolerance: bit for bit over all 12288 samples of each channel.
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < numBlocks * blockSize; ++j)
            ASSERT_EQ (output.getSample (c, j), expected.getSample (c, j)) << "channel " << c << " sample " << j;
}

const auto nonFiniteName = [] (const ::testing::TestParamInfo<NonFiniteCase>& info)
{
    const auto [held, bad, oversampling, arrival] = info.param;
    const char* oversamplingNames[] = { "Off", "2x", "4x" };
    // Builds names such as attack_NaN_2x_parameter; PrintToString uses the operator<< for Arrival
    // above.
    return std::string (held.id) + "_"
           + (std::isnan (bad) ? "NaN"
              : bad > 0.0f     ? "plusInf"
                               : "minusInf")
           + "_" + oversamplingNames[oversampling] + "_" + ::testing::PrintToString (arrival);
};

// 11 held values, 3 bad values, 3 oversampling choices and 2 arrivals give 198 cases.
INSTANTIATE_TEST_SUITE_P (EveryParameter,
                          NonFiniteParameterTest,
                          ::testing::Combine (::testing::ValuesIn (heldValues),
                                              ::testing::ValuesIn (badValues),
                                              ::testing::Values (0, 1, 2),
                                              ::testing::Values (Arrival::parameter, Arrival::valueTree)),
                          nonFiniteName);
} // namespace
