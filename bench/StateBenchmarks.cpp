// Loading a state as a host does, over plain and hostile texts of 1 KiB to
// 4 MiB: the cost per byte must stay flat, and the checks that run before
// JUCE's parser must cost less than that parser's own work on the same text.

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
using StateTexts::withContent;

juce::String repeatedUpTo (const juce::String& unit, int bytes)
{
    return juce::String::repeatedString (unit, juce::jmax (1, bytes / unit.length()));
}

juce::String nestingAtTheBound()
{
    const auto levelsBelowTheRoot = SavedStateScanner::maxDepth - 1;
    return juce::String::repeatedString ("<a>", levelsBelowTheRoot)
           + juce::String::repeatedString ("</a>", levelsBelowTheRoot);
}

struct StateKind
{
    const char* name;
    juce::String (*makeText) (int bytes);
    bool juceParsesIt; // unchecked, in linear time, without hanging or crashing
};

// Those that load are read to their end; the others are refused part way,
// after the whole text's UTF-8 check.
const StateKind kinds[] = {
    { "plain", [] (int bytes) { return withContent (repeatedUpTo (StateTexts::attackParam, bytes)); }, true },
    { "siblings", [] (int bytes) { return StateTexts::siblings (bytes); }, true },
    { "attributesAtTheBound",
      [] (int bytes)
      {
          return withContent (
              repeatedUpTo (StateTexts::elementWithAttributes (SavedStateScanner::maxAttributesPerElement), bytes));
      },
      true },
    { "attributesInOneElement",
      [] (int bytes) { return withContent (StateTexts::elementWithAttributes (bytes / 9)); },
      true },
    { "nestingAtTheBound", [] (int bytes) { return withContent (repeatedUpTo (nestingAtTheBound(), bytes)); }, true },
    { "nestingBeyondTheBound", [] (int bytes) { return StateTexts::nested (bytes / 7); }, false },
    { "distinctNames", [] (int bytes) { return StateTexts::distinctlyNamedSiblings (bytes); }, false },
    { "longValue",
      [] (int bytes) { return withContent ("<b note=\"" + juce::String::repeatedString ("x", bytes) + "\"/>"); },
      true },
};

constexpr int sizes[] = { 1 << 10, 64 << 10, 1 << 20, 4 << 20 };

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

[[maybe_unused]] const bool registered = []
{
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
