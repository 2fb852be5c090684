/*
 * Checks a fresh QuellonAudioProcessor against fixed expectations: which bus layouts it accepts,
 * its fixed buses, its default state and its parameter table. Each test builds its own processor,
 * so no state carries over between cases. The parameterised suites keep one table row per case and
 * use the row's name or id as the test-name suffix, so those strings must be unique and valid
 * identifiers. Parameters are looked up by their position in getParameters(), so the tests also
 * fix the order in which the processor registers them.
 */
#include "processor/ParameterIds.h"
#include "processor/QuellonAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// A disabled set stands for "no bus at all", so it adds nothing rather than an empty bus. For
// example, noInput yields a layout with zero input buses and one stereo output bus.
Layout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout layout;
    if (! in.isDisabled())
        layout.inputBuses.add (in);
    if (! out.isDisabled())
        layout.outputBuses.add (out);
    return layout;
}

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet in, out;
    bool accepted;
};

class BusLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (BusLayoutTest, OnlyStereoInAndOutIsAccepted)
{
    QuellonAudioProcessor processor;
    const auto& c = GetParam();
    // The case name is streamed into the failure message so a failing row can be identified.
    EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.accepted) << c.name;
}

// Two discrete channels have the same count as stereo but are a different channel set. The
// "discrete" row expects it to be rejected, so a check that compared channel counts alone would
// fail this row.
const juce::AudioChannelSet discretePair = juce::AudioChannelSet::discreteChannels (2);

INSTANTIATE_TEST_SUITE_P (
    Layouts,
    BusLayoutTest,
    ::testing::Values (
        LayoutCase { "stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        LayoutCase { "monoIn", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        LayoutCase { "monoOut", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        LayoutCase { "noInput", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
        LayoutCase { "noOutput", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), false },
        LayoutCase { "discrete", discretePair, discretePair, false },
        LayoutCase { "surround", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::stereo(), false }),
    [] (const auto& p) { return std::string (p.param.name); });

TEST (Processor, BusesAreOneStereoInputAndOneStereoOutput)
{
    QuellonAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // One input and one output bus are fixed: neither side may grow or shrink.
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (false));
}

TEST (Processor, SimpleAnswersOfAFreshProcessor)
{
    QuellonAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quellon");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.1);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    // A 2048-point transform has 2048 / 2 + 1 = 1025 bins from DC to Nyquist, which is the length
    // both display vectors must have below.
    EXPECT_EQ (processor.fft.getSize(), 2048);
    EXPECT_DOUBLE_EQ (processor.processingSampleRate, 44100.0);
    EXPECT_DOUBLE_EQ (processor.hostSampleRate, 44100.0);
    EXPECT_EQ (processor.maxBlockSize, 512);
    EXPECT_EQ (processor.gainReductionDb.load(), 0.0f);
    // Both meters start at -100 dB rather than 0, while gain reduction starts at 0 dB.
    EXPECT_EQ (processor.inputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor.outputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor.cpuLoadPercent, 0.0f);
    EXPECT_EQ (processor.displayMagnitudes, std::vector<float> (1025, 0.0f));
    EXPECT_EQ (processor.displayReductionDb, std::vector<float> (1025, 0.0f));
}

struct FloatParameterCase
{
    // Position of the parameter in getParameters(), not an id lookup.
    int index;
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
};

class FloatParameterTest : public ::testing::TestWithParam<FloatParameterCase>
{
};

TEST_P (FloatParameterTest, MatchesTheTable)
{
    QuellonAudioProcessor processor;
    const auto& c = GetParam();
    // The cast yields null for a parameter of another type, and the ASSERT stops the test before
    // it is dereferenced.
    auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.getParameters()[c.index]);
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->getParameterID(), c.id);
    EXPECT_EQ (parameter->getName (100), c.name);
    EXPECT_EQ (parameter->getVersionHint(), 0);
    EXPECT_EQ (parameter->getLabel(), "");
    EXPECT_TRUE (parameter->isAutomatable());
    EXPECT_FALSE (parameter->isMetaParameter());
    EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_FLOAT_EQ (parameter->range.start, c.start);
    EXPECT_FLOAT_EQ (parameter->range.end, c.end);
    EXPECT_FLOAT_EQ (parameter->range.interval, c.interval);
    EXPECT_FLOAT_EQ (parameter->range.skew, c.skew);
    EXPECT_FALSE (parameter->range.symmetricSkew);
    // The default is read three ways: from the parameter, from the value tree state's raw atomic,
    // and by mapping the normalised default back through the range. For crossoverFreq the default
    // of 20 equals the range start, so its normalised default must be 0.
    EXPECT_FLOAT_EQ (parameter->get(), c.defaultValue);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (c.id)->load(), c.defaultValue);
    // getDefaultValue is called through the base-class pointer and returns a 0..1 value that
    // convertFrom0to1 maps back onto the range.
    EXPECT_FLOAT_EQ (
        parameter->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (parameter)->getDefaultValue()),
        c.defaultValue);
}

// Index 6 and indices 8 to 10 are absent because they hold the bool and choice parameters checked
// in the next test.
INSTANTIATE_TEST_SUITE_P (
    Table,
    FloatParameterTest,
    ::testing::Values (FloatParameterCase { 0, "sensitivity", "Sensitivity", 0, 100, 0.1f, 0.5f, 50 },
                       FloatParameterCase { 1, "range", "Range", 0, 24, 0.05f, 0.7f, 12 },
                       FloatParameterCase { 2, "selectivity", "Selectivity", 0, 100, 0.1f, 0.5f, 50 },
                       FloatParameterCase { 3, "crossoverFreq", "Split Crossover", 20, 20000, 1, 0.3f, 20 },
                       FloatParameterCase { 4, "attack", "Attack", 0.1f, 100, 0.05f, 0.4f, 3 },
                       FloatParameterCase { 5, "release", "Release", 10, 1000, 0.1f, 0.5f, 100 },
                       FloatParameterCase { 7, "dryWet", "Dry/Wet", 0, 100, 0.1f, 0.5f, 100 }),
    [] (const auto& p) { return std::string (p.param.id); });

TEST (Processor, BoolAndChoiceParametersMatchTheTable)
{
    QuellonAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Eleven parameters in all: seven floats, two bools and two choices, at the indices used in
    // these tests.
    ASSERT_EQ (params.size(), 11);

    // Each tuple is unpacked by structured binding into its index, id and name.
    for (auto [index, id, name] :
         { std::tuple { 6, "listenMode", "Listen Mode" }, std::tuple { 8, "bypass", "Bypass" } })
    {
        auto* p = dynamic_cast<juce::AudioParameterBool*> (params[index]);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (p->getParameterID(), id);
        EXPECT_EQ (p->getName (100), name);
        EXPECT_FALSE (p->get());
        EXPECT_EQ (p->getVersionHint(), 0);
    }

    auto* oversampling = dynamic_cast<juce::AudioParameterChoice*> (params[9]);
    ASSERT_NE (oversampling, nullptr);
    EXPECT_EQ (oversampling->getParameterID(), "oversampling");
    EXPECT_EQ (oversampling->getName (100), "Oversampling");
    EXPECT_EQ (oversampling->choices, juce::StringArray ({ "Off", "2x", "4x" }));
    // Index 0 of the choices is "Off", so oversampling starts disabled.
    EXPECT_EQ (oversampling->getIndex(), 0);

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (params[10]);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->getParameterID(), "processingMode");
    EXPECT_EQ (mode->getName (100), "Processing Mode");
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Stereo", "M/S Blend", "Mid Only", "Side Only" }));
    // Index 0 of the choices is "Stereo", so a fresh processor starts in that mode.
    EXPECT_EQ (mode->getIndex(), 0);
}

TEST (Processor, CreatePluginFilterMakesAQuellonProcessor)
{
    // The returned processor is owned here by unique_ptr; the cast checks its dynamic type, not
    // just that it is non-null.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    EXPECT_NE (dynamic_cast<QuellonAudioProcessor*> (processor.get()), nullptr);
}
} // namespace
