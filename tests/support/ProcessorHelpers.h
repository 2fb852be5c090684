#pragma once

#include "processor/QuellonAudioProcessor.h"

#include <thread>

/** Small helpers that drive a processor the way a host does. */
inline juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** Sets a parameter by its plain value, as the editor or a host would. */
inline void setPlain (QuellonAudioProcessor& processor, const char* id, float plain)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

/** Sets a normalised value as JUCE 7.0.5's VST3 client passes on a host's
    parameter change, on whatever thread the host sends it: nothing if the
    parameter already reports that value, else setValue and then the
    listeners. */
inline void setAsVst3ClientDoes (juce::AudioProcessorParameter& parameter, float normalised)
{
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

/** Chooses a factory program from a thread of the host's own, as a host on
    Linux does: JUCE's VST3 client then holds the values it sets until the
    end of its next process call. */
inline void chooseProgramOffTheMessageThread (juce::AudioProcessor& processor, int index)
{
    processor.getNumPrograms();
    std::thread ([&processor, index] { processor.setCurrentProgram (index); }).join();
}

/** Every parameter's normalised value, in parameter order. */
inline std::vector<float> normalisedValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());

    return values;
}

/** Sets every parameter to a random value it can hold: on its interval grid,
    a choice or a switch. */
inline void setRandomLegalValues (QuellonAudioProcessor& processor, juce::Random& random)
{
    for (auto* parameter : processor.apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (random.nextFloat())));
    }
}
