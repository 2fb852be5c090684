/*
 * Tests the processor's six factory programs through the standard program interface: names in
 * table order, the current program index, and what applying a program does to the parameter tree.
 * The list is built on first use. getNumPrograms, getProgramName and prepareToPlay each build it,
 * and setCurrentProgram before that changes nothing. Applying a program sets seven continuous
 * parameters to table values and switches listenMode, bypass, oversampling and processingMode off,
 * telling the host about each change. Racing first calls from several threads must all see one
 * complete six-entry list.
 */
#include "processor/QuellonAudioProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Program names in index order; each test compares getProgramName (i) against entry i.
const char* const presetNames[] = { "Vocal Harshness Quellor", "De-Boom",       "Guitar Resonance Smooth",
                                    "Cymbal Ring Killer",      "Master Polish", "Podcast Clarity" };

// Reads the value in the parameter's own units, not the normalised 0..1 form, so default
// sensitivity reads 50 and preset 1's range reads 18.
float raw (QuellonAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

/** Records every parameter change the host would be told about, in order. */
struct HostNotifications : juce::AudioProcessorListener
{
    // Parameter indices in the order the host was told; repeats are kept, so the count equals the
    // number of notifications.
    std::vector<int> indices;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        indices.push_back (index);
    }
    // Whole-processor changes are ignored so that only per-parameter notifications are recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

TEST (FactoryPresets, SixNamedProgramsInTableOrder)
{
    QuellonAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (processor.getProgramName (i), presetNames[i]);

    // An index one past the end, or below zero, gives an empty name rather than failing.
    EXPECT_EQ (processor.getProgramName (6), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
}

TEST (FactoryPresets, ProgramNamesCannotBeChanged)
{
    QuellonAudioProcessor processor;
    // Renaming is ignored; the name still matches the table afterwards.
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), presetNames[0]);
}

TEST (FactoryPresets, CurrentProgramFollowsOnlyValidChoices)
{
    QuellonAudioProcessor processor;
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // The result is discarded; the call only builds the list, without which setCurrentProgram (3)
    // would be ignored as in the test at 67.
    processor.getNumPrograms();

    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);

    const auto sensitivity = raw (processor, "sensitivity");
    // Moves sensitivity (parameter 0) to normalised 0.1, away from program 3's value, so that any
    // re-application of program 3 would show up in the loop below.
    processor.getParameters()[0]->setValueNotifyingHost (0.1f);
    const auto changed = raw (processor, "sensitivity");
    ASSERT_NE (changed, sensitivity);

    // Checks both ends of the range: 6 is one past the last program and -1 is one below the first.
    // None of these may change the current index or re-apply a program.
    for (int bad : { 7, 6, -2, -1 })
    {
        processor.setCurrentProgram (bad);
        EXPECT_EQ (processor.getCurrentProgram(), 3);
        EXPECT_EQ (raw (processor, "sensitivity"), changed);
    }
}

TEST (FactoryPresets, SettingAProgramBeforeTheListIsBuiltChangesNothing)
{
    QuellonAudioProcessor processor;
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // The defaults 50 and 12 show nothing was applied; program 1 would have set 70 and 18.
    EXPECT_EQ (raw (processor, "sensitivity"), 50.0f);
    EXPECT_EQ (raw (processor, "range"), 12.0f);
}

// Expected values after applying program index, in parameter units.
struct PresetValues
{
    int index;
    float sensitivity, range, selectivity, crossoverFreq, attack, release, dryWet;
};

class PresetApplyTest : public ::testing::TestWithParam<PresetValues>
{
};

TEST_P (PresetApplyTest, SetsEveryParameterAndSwitchesListenAndBypassOff)
{
    QuellonAudioProcessor processor;
    const auto& v = GetParam();
    // Builds the list so the later setCurrentProgram takes effect.
    processor.getNumPrograms();

    // Start from a state the preset must undo.
    for (auto* id : { "listenMode", "bypass" })
        processor.apvts.getParameter (id)->setValueNotifyingHost (1.0f);
    // Normalised 1.0 on oversampling and processingMode; the program must bring both back to raw
    // 0.
    processor.apvts.getParameter ("oversampling")->setValueNotifyingHost (1.0f);
    processor.apvts.getParameter ("processingMode")->setValueNotifyingHost (1.0f);

    processor.setCurrentProgram (v.index);

    EXPECT_FLOAT_EQ (raw (processor, "sensitivity"), v.sensitivity);
    EXPECT_FLOAT_EQ (raw (processor, "range"), v.range);
    EXPECT_FLOAT_EQ (raw (processor, "selectivity"), v.selectivity);
    EXPECT_FLOAT_EQ (raw (processor, "crossoverFreq"), v.crossoverFreq);
    EXPECT_FLOAT_EQ (raw (processor, "attack"), v.attack);
    EXPECT_FLOAT_EQ (raw (processor, "release"), v.release);
    EXPECT_FLOAT_EQ (raw (processor, "dryWet"), v.dryWet);
    EXPECT_EQ (raw (processor, "listenMode"), 0.0f);
    EXPECT_EQ (raw (processor, "bypass"), 0.0f);
    EXPECT_EQ (raw (processor, "oversampling"), 0.0f);
    EXPECT_EQ (raw (processor, "processingMode"), 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), v.index);
}

// Crossover 0 in two presets lies below the range and lands on its start, 20 Hz.
INSTANTIATE_TEST_SUITE_P (Table,
                          PresetApplyTest,
                          ::testing::Values (PresetValues { 0, 65, 12, 75, 1500, 5, 80, 100 },
                                             PresetValues { 1, 70, 18, 40, 150, 3, 120, 100 },
                                             PresetValues { 2, 50, 10, 50, 20, 8, 150, 85 },
                                             PresetValues { 3, 80, 16, 85, 4000, 1, 200, 100 },
                                             PresetValues { 4, 20, 6, 30, 20, 15, 300, 60 },
                                             PresetValues { 5, 45, 8, 55, 300, 5, 100, 100 }));

TEST (FactoryPresets, ApplyingNotifiesTheHostElevenTimesInChildOrder)
{
    QuellonAudioProcessor processor;
    processor.getNumPrograms();
    HostNotifications listener;
    processor.addListener (&listener);
    processor.setCurrentProgram (0);
    processor.removeListener (&listener);

    // Child order: sensitivity, range, selectivity, crossoverFreq, attack,
    // release, dryWet, listenMode, bypass, oversampling, processingMode.
    EXPECT_EQ (listener.indices, (std::vector<int> { 0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10 }));
}

TEST (FactoryPresets, ConcurrentFirstCallsBuildOneList)
{
    // Repeated because whether the four first calls actually overlap depends on scheduling.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        QuellonAudioProcessor processor;
        std::vector<std::thread> callers;
        std::atomic<int> counts[4] {};

        for (int t = 0; t < 4; ++t)
            callers.emplace_back (
                [&, t] {
                    // Even threads ask for the count and odd threads for the last name. An odd
                    // thread records 6 only if the sixth name is already there, and -1 if it saw
                    // an empty or partial list.
                    counts[t] =
                        t % 2 == 0 ? processor.getNumPrograms() : (processor.getProgramName (5).isNotEmpty() ? 6 : -1);
                });

        for (auto& c : callers)
            c.join();

        for (auto& c : counts)
            EXPECT_EQ (c.load(), 6);

        // After all threads finish, the list still has six entries with the first name in place.
        EXPECT_EQ (processor.getNumPrograms(), 6);
        EXPECT_EQ (processor.getProgramName (0), presetNames[0]);
    }
}

TEST (FactoryPresets, PrepareToPlayBuildsTheList)
{
    QuellonAudioProcessor processor;
    // prepareToPlay alone builds the list, with no getNumPrograms call first.
    processor.prepareToPlay (48000.0, 256);
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    // 18 is program 1's range, so the program was applied.
    EXPECT_FLOAT_EQ (raw (processor, "range"), 18.0f);
}
} // namespace
