#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One of the real recordings that the build converts to WAV (see
    tests/recordings/CMakeLists.txt for each source and licence). A target
    that loads them depends on QuellonRecordings. */
struct Recording
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;

    /** The first longestSeconds of the recording, in stereo (a mono file on
        both sides); empty when the file cannot be read. */
    static Recording load (const char* name, double longestSeconds);
};
