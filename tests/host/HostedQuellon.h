#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
// Lets GoogleTest print the lists that host tests compare.
inline void PrintTo (const StringArray& strings, std::ostream* out)
{
    *out << "{ \"" << strings.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce

/** The program names a host must list, in program order. */
inline const juce::StringArray factoryPresetNames { "Vocal Harshness Quellor", "De-Boom",
                                                    "Guitar Resonance Smooth", "Cymbal Ring Killer",
                                                    "Master Polish",           "Podcast Clarity" };

/** Test fixture that treats Quellon as a DAW does: it scans the built
    Quellon.vst3 bundle through JUCE's VST3 hosting, instantiates the plug-in
    it describes and prepares it at 48 kHz with blocks of 512 samples. */
class HostedQuellon : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int numChannels = 2;

    static juce::File bundle();

    void SetUp() override;
    void TearDown() override;

    /** Another instance of the scanned plug-in, not yet prepared, as a host
        makes when it reopens a project. */
    std::unique_ptr<juce::AudioPluginInstance> instantiate();

    /** Runs one block through the prepared instance, without MIDI. */
    void process (juce::AudioBuffer<float>& buffer);

    /** The component's state as the host saves it into its project (empty
        if the host saved none). */
    static juce::MemoryBlock savedComponentState (juce::AudioPluginInstance& instance);

    /** The instance's host state with its component state replaced, as in a
        project whose plug-in data were damaged. */
    static juce::MemoryBlock hostStateWithComponentState (juce::AudioPluginInstance& instance,
                                                          const juce::MemoryBlock& componentState);

    /** The processor's own state tree inside the saved component state. */
    static std::unique_ptr<juce::XmlElement> savedProcessorState (juce::AudioPluginInstance& instance);

    static juce::StringArray parameterNames (juce::AudioProcessor& processor);
    static juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
