// Renders the reference signal through QuellonAudioProcessor driven directly,
// so the VST3 host test can compare the loaded bundle against it.
//   QuellonDirectRender OVERSAMPLING PROCESSING_MODE NUM_BLOCKS OUTPUT_FILE
// writes NUM_BLOCKS blocks of 512 stereo samples at 48 kHz as raw float32,
// channel 0 then channel 1 per block.

#include "processor/QuellonAudioProcessor.h"
#include "support/ReferenceSignal.h"

int main (int argc, char** argv)
{
    if (argc != 5)
        return 2;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    const juce::ScopedJuceInitialiser_GUI juce;
    QuellonAudioProcessor processor;

    const auto setChoice = [&] (const char* id, int index)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    };
    setChoice ("oversampling", std::atoi (argv[1]));
    setChoice ("processingMode", std::atoi (argv[2]));

    processor.prepareToPlay (sampleRate, blockSize);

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
            out.write (buffer.getReadPointer (c), sizeof (float) * blockSize);
    }

    return 0;
}
