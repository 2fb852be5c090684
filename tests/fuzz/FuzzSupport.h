#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

/** Ends the fuzz run with a crash, so that libFuzzer keeps the input. */
[[noreturn]] void failFuzz (const char* why);

/** Fails unless every sample of the first channels is finite. */
void requireFiniteOutput (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
