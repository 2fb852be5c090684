/*
 * Drives the processor as a host would: setParameter turns a plain value into a normalised one and
 * notifies listeners, and prepare announces rate and block size before prepareToPlay.
 * processInBlocks cuts a buffer into host-sized views, each fed through process. run works on a
 * copy, so its input stays unchanged, and one empty MIDI buffer serves every call.
 */
#include "ProcessorDriver.h"

void ProcessorDriver::setParameter (const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void ProcessorDriver::prepare (double sampleRate, int maximumBlockSize)
{
    // Sets what getSampleRate and getBlockSize report, so prepareToPlay already sees these values.
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor.prepareToPlay (sampleRate, maximumBlockSize);
}

void ProcessorDriver::process (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); }

void ProcessorDriver::processBypassed (juce::AudioBuffer<float>& block)
{
    processor.processBlockBypassed (block, midi);
}

void ProcessorDriver::processInBlocks (juce::AudioBuffer<float>& signal, int blockSize)
{
    const auto total = signal.getNumSamples();

    // Example: 1000 samples in blocks of 256 give views of 256, 256, 256 and 232.
    for (int start = 0; start < total; start += blockSize)
    {
        // Refers to the signal's own memory, so feeding it allocates nothing.
        juce::AudioBuffer<float> block (
            signal.getArrayOfWritePointers(), signal.getNumChannels(), start, juce::jmin (blockSize, total - start));
        process (block);
    }
}

juce::AudioBuffer<float> ProcessorDriver::run (const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (input);
    processInBlocks (output, blockSize);
    return output;
}
