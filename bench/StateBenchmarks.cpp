// Loading a state as a host does, over plain and hostile texts of 1 KiB up to
// the bound on a state's size: the cost per byte must stay flat, and the
// checks that run before JUCE's parser must cost less than that parser's own
// work on the same text. A longer text is refused in constant time.

#include "Fastest.h"
#include "processor/QuellonAudioProcessor.h"
#include "processor/SavedStateChecks.h"
#include "processor/SavedStateScanner.h"
#include "support/StateBlob.h"
#include "support/StateTexts.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
using StateTexts::filledTo;
using StateTexts::withContent;

// What a state of at most the given size holds besides the root and the
// attack PARAM, less room for the one element by which a text may overrun.
int contentBytes (int bytes) { return bytes - (int) withContent ({}).getNumBytesAsUTF8() - 32; }

juce::String nestingAtTheBound()
{
    const auto levelsBelowTheRoot = SavedStateScanner::maxDepth - 1;
    return juce::String::repeatedString ("<a>", levelsBelowTheRoot)
           + juce::String::repeatedString ("</a>", levelsBelowTheRoot);
}

struct StateKind
{
    const char* name;
    juce::String (*makeText) (int bytes); // at most that long
    bool juceParsesIt; // unchecked, without hanging or crashing
};

// Those that load are read to their end; the others are refused part way,
// after the whole text's UTF-8 check.
const StateKind kinds[] = {
    { "plain", [] (int bytes) { return filledTo (bytes, StateTexts::attackParam); }, true },
    { "siblings", [] (int bytes) { return filledTo (bytes, "<a/>"); }, true },
    { "attributesAtTheBound",
      [] (int bytes)
      { return filledTo (bytes, StateTexts::elementWithAttributes (SavedStateScanner::maxAttributesPerElement)); },
      true },
    { "attributesInOneElement",
      [] (int bytes) { return withContent (StateTexts::elementWithAttributes (contentBytes (bytes) / 9)); },
      true },
    { "nestingAtTheBound", [] (int bytes) { return filledTo (bytes, nestingAtTheBound()); }, true },
    { "nestingBeyondTheBound", [] (int bytes) { return StateTexts::nested (contentBytes (bytes) / 7); }, false },
    { "distinctNames", [] (int bytes) { return StateTexts::distinctlyNamedSiblings (contentBytes (bytes)); }, false },
    { "longValue", [] (int bytes) { return filledTo (bytes, "x", "<b note=\"", "\"/>"); }, true },
    { "referenceDenseValue", StateTexts::referenceDenseValue, true },
    { "valueEndingInTheMostReferences",
      [] (int bytes) { return StateTexts::valueEndingInReferences (bytes, SavedStateScanner::maxReferencesPerValue); },
      true },
};

constexpr int sizes[] = { 1 << 10, 16 << 10, SavedStateChecks::maxTextBytes };

void countBytes (benchmark::State& state, const juce::MemoryBlock& blob)
{
    state.counters["bytes"] = (double) blob.getSize();
}

void stateLoad (benchmark::State& state, const StateKind& kind, int bytes)
{
    const auto blob = wrapStateText (kind.makeText (bytes));
    QuellonAudioProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    countBytes (state, blob);
}

void checks (benchmark::State& state, const StateKind& kind, int bytes)
{
    const auto blob = wrapStateText (kind.makeText (bytes));
    const auto safeToParse = SavedStateChecks::isSafeToParse (blob.getData(), (int) blob.getSize());
    const auto xml =
        safeToParse ? juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()) : nullptr;

    for (auto _ : state)
    {
        auto safe = SavedStateChecks::isSafeToParse (blob.getData(), (int) blob.getSize());

        if (xml != nullptr)
            safe = safe && SavedStateChecks::isSafeToRestore (*xml);

        benchmark::DoNotOptimize (safe);
    }

    countBytes (state, blob);
}

void juceParse (benchmark::State& state, const StateKind& kind, int bytes)
{
    const auto blob = wrapStateText (kind.makeText (bytes));

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()));

    countBytes (state, blob);
}

// A text far beyond the bound, refused before anything reads it.
void stateRefusal (benchmark::State& state)
{
    const auto blob = wrapStateText (StateTexts::siblings (4 << 20));
    QuellonAudioProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    countBytes (state, blob);
}

[[maybe_unused]] const bool registered = []
{
    benchmark::RegisterBenchmark ("stateRefusal/siblings/4194304", stateRefusal)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", fastest);

    for (const auto& kind : kinds)
    {
        for (const auto bytes : sizes)
        {
            const auto suffix = std::string ("/") + kind.name + "/" + std::to_string (bytes);
            const auto add = [&] (const char* name, auto* function)
            {
                benchmark::RegisterBenchmark ((name + suffix).c_str(), function, kind, bytes)
                    ->Unit (benchmark::kMicrosecond)
                    ->ComputeStatistics ("min", fastest);
            };

            add ("stateLoad", stateLoad);
            add ("checks", checks);

            if (kind.juceParsesIt)
                add ("juceParse", juceParse);
        }
    }

    return true;
}();
} // namespace
