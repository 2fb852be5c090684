#pragma once

#include "processor/QuellonAudioProcessor.h"

/** Drives a QuellonAudioProcessor as a host does: parameters are set through
    the host-notifying path and audio is fed in blocks of a chosen size. */
class ProcessorDriver
{
public:
    QuellonAudioProcessor processor;

    /** Sets a parameter to a plain value (snapped to the parameter's range). */
    void setParameter (const char* id, float plainValue);
    void prepare (double sampleRate, int maximumBlockSize);

    /** Processes one block in place. */
    void process (juce::AudioBuffer<float>& block);

    /** Processes one block in place as a host does while its own bypass
        (the one JUCE's VST3 client adds) is engaged. */
    void processBypassed (juce::AudioBuffer<float>& block);

    /** Processes signal in place in consecutive blocks of blockSize samples,
        the last one possibly shorter. */
    void processInBlocks (juce::AudioBuffer<float>& signal, int blockSize);

    /** Returns the output for input fed in blocks of blockSize samples. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize);

private:
    juce::MidiBuffer midi;
};
