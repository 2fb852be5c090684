/*
 * Loads a WAV recording from the build's recordings directory into a two-channel buffer at most
 * longestSeconds long, with the file's own sample rate.
 */
#include "Recording.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

Recording Recording::load (const char* name, double longestSeconds)
{
    const juce::File file (juce::String (QUELLON_RECORDINGS_DIR) + "/" + name);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    // A missing or unreadable file gives an empty Recording with sample rate 0.
    if (reader == nullptr)
        return {};

    // Example: a 10 s file at 48000 Hz with longestSeconds 2 keeps 96000 samples.
    const auto length =
        (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (longestSeconds * reader->sampleRate));
    Recording recording { juce::AudioBuffer<float> (2, length), reader->sampleRate };
    reader->read (&recording.audio, 0, length, 0, true, true);
    return recording;
}
