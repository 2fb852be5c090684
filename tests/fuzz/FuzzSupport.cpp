#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

void failFuzz (const char* why)
{
    std::fprintf (stderr, "Quellon fuzz failure: %s\n", why);
    std::abort();
}

void requireFiniteOutput (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                failFuzz ("an output sample is NaN or infinite");
}

// Parameters and their listeners need JUCE's message manager, made once on
// the fuzzer's main thread before the first input. Never shut down: libFuzzer
// leaves through exit(), after JUCE's own statics are gone.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    return 0;
}
