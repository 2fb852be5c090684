// Renders the reference signal through QuellonAudioProcessor driven directly,
// so the VST3 host test and the standalone's JACK test can compare the
// shipped clients against it.
//   QuellonDirectRender OVERSAMPLING PROCESSING_MODE NUM_BLOCKS OUTPUT_FILE
//                       [--block-size=N] [--dry-wet=PERCENT] [--state=STATE_FILE]
// writes NUM_BLOCKS blocks of N (512) stereo samples at 48 kHz as raw float32,
// channel 0 then channel 1 per block, and prints the latency the processor
// reports. STATE_FILE receives the processor's state as the standalone
// application keeps it in its settings (JUCE's base-64 text).

#include "processor/ParameterIds.h"
#include "processor/QuellonAudioProcessor.h"
#include "support/ProcessorHelpers.h"
#include "support/ReferenceSignal.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 5)
        return 2;

    constexpr double sampleRate = 48000.0;
    const juce::ArgumentList options (argc - 4, argv + 4);
    const auto optionOr = [&] (const char* name, const char* fallback)
    { return options.containsOption (name) ? options.getValueForOption (name) : juce::String (fallback); };
    const auto blockSize = optionOr ("--block-size", "512").getIntValue();

    if (blockSize <= 0)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    QuellonAudioProcessor processor;

    setPlain (processor, ParameterIds::oversampling, (float) std::atoi (argv[1]));
    setPlain (processor, ParameterIds::processingMode, (float) std::atoi (argv[2]));
    setPlain (processor, ParameterIds::dryWet, optionOr ("--dry-wet", "100").getFloatValue());

    if (options.containsOption ("--state")
        && ! juce::File (options.getValueForOption ("--state"))
                 .replaceWithText (saveState (processor).toBase64Encoding()))
        return 1;

    processor.prepareToPlay (sampleRate, blockSize);
    std::cout << "latency " << processor.getLatencySamples() << std::endl;

    const juce::File file { juce::String (argv[4]) };
    file.deleteFile();
    juce::FileOutputStream out { file };
    if (! out.openedOk())
        return 1;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto numBlocks = std::atoi (argv[3]);

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, ReferenceSignal::sample (c, (int64_t) block * blockSize + i, sampleRate));

        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            out.write (buffer.getReadPointer (c), sizeof (float) * (size_t) blockSize);
    }

    return 0;
}
