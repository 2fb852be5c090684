// Feeds arbitrary bytes to setStateInformation. A blob that JUCE's wrapper
// refuses, or whose text is longer than the bound on a state's size, must
// leave every parameter exactly as it was; one that changes the
// state must leave every parameter finite and inside its range, and the
// audio made with it must be finite. (That a blob saved by the processor
// restores byte for byte is a unit test: foreign text that JUCE's value tree
// keeps verbatim need not.)

#include "FuzzSupport.h"
#include "processor/SavedStateChecks.h"
#include "support/ProcessorHelpers.h"

#include <cmath>

namespace
{
// Every parameter away from its default, so that a restore that touched
// anything shows in the saved bytes.
void moveEveryParameter (QuellonAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
}

void requireParametersInRange (QuellonAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto normalised = parameter->getValue();

        if (! (normalised >= 0.0f && normalised <= 1.0f))
            failFuzz ("a restored parameter is outside its range or NaN");

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto plain = processor.apvts.getRawParameterValue (ranged->getParameterID())->load();

        if (! (plain >= ranged->getNormalisableRange().start && plain <= ranged->getNormalisableRange().end))
            failFuzz ("a restored plain value is outside its range or NaN");
    }
}

void requireFiniteAudio (QuellonAudioProcessor& processor)
{
    constexpr int blockSize = 512;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (99);

    for (int block = 0; block < 12; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        processor.processBlock (buffer, midi);
        requireFiniteOutput (buffer, 2, blockSize);
    }
}

// The wrapper's own tests, and the bound on the size of the text it wraps,
// made without parsing: JUCE's parser is not to be trusted with text that the
// processor refuses to hand it.
bool refusedUnread (const uint8_t* data, size_t size)
{
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return true;

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (data + 4);
    return declaredLength <= 0 || juce::jmin ((int) size - 8, declaredLength) > SavedStateChecks::maxTextBytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    QuellonAudioProcessor processor;
    moveEveryParameter (processor);
    const auto before = saveState (processor);

    processor.setStateInformation (data, (int) size);
    const auto after = saveState (processor);

    if (after == before)
        return 0;

    if (refusedUnread (data, size))
        failFuzz ("a refused blob changed the state");

    requireParametersInRange (processor);

    requireFiniteAudio (processor);
    return 0;
}
