/*
 * Turns each host block into processed audio through the per-channel spectral engine, with
 * parameter reads, latency reporting, factory presets and saved state around it. processHostBlock
 * scrubs the input and reads every parameter once into a BlockParameters. It then chooses what is
 * heard and cuts the block into sub-blocks that the dry rings and oversamplers can hold. For each
 * sub-block, processSubBlock stores the dry input, runs processSignalPath in place (optional
 * mid/side coding around a 1x, 2x or 4x engine run), and then plays the processed signal, the
 * delayed dry signal, the undelayed input or a mix of processed and delayed dry. prepareToPlay
 * must run first: it sizes the oversamplers, rings and display arrays that processing relies on.
 */
#include "QuellonAudioProcessor.h"

#include "ParameterIds.h"
#include "SavedStateChecks.h"
#include "editor/QuellonAudioProcessorEditor.h"

#include <cmath>

namespace
{
// Builds a float parameter at version 0 of its ID, with a stepped, skewed range whose default is
// given in real units.
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const char* id,
                                                               const char* name,
                                                               float start,
                                                               float end,
                                                               float interval,
                                                               float skew,
                                                               float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 0 }, name, juce::NormalisableRange<float> (start, end, interval, skew), defaultValue);
}

// Bool parameters always start off.
std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, false);
}

// Choice parameters always default to their first entry, index 0.
std::unique_ptr<juce::AudioParameterChoice>
    makeChoiceParameter (const char* id, const char* name, const juce::StringArray& choices)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, 0);
}

/** The up-sampled buffers of a stage, one per processed channel; a stage
    prepared for one channel serves it twice. */
std::array<float*, 2> upBufferPointers (HalfBandOversampler& oversampler) noexcept
{
    // A stage prepared for one channel has one buffer, so front and back are then the same
    // pointer; two buffers give the left and right up-sampled streams.
    auto& buffers = oversampler.upBuffers;
    jassert (! buffers.empty() && buffers.size() <= 2);
    return { buffers.front().data(), buffers.back().data() };
}
} // namespace

// Only stereo main buses are offered, both enabled by default; the tree has no undo manager, and
// its state type matches the root name of the factory presets.
QuellonAudioProcessor::QuellonAudioProcessor() :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    apvts (*this, nullptr, "QuellonState", createParameterLayout())
{
}

QuellonAudioProcessor::~QuellonAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuellonAudioProcessor::createParameterLayout()
{
    namespace id = ParameterIds;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Each float entry gives start, end, step, skew and default in real units; for example, Range
    // runs from 0 to 24 in steps of 0.05 and starts at 12.
    layout.add (makeFloatParameter (id::sensitivity, "Sensitivity", 0.0f, 100.0f, 0.1f, 0.5f, 50.0f),
                makeFloatParameter (id::range, "Range", 0.0f, 24.0f, 0.05f, 0.7f, 12.0f),
                makeFloatParameter (id::selectivity, "Selectivity", 0.0f, 100.0f, 0.1f, 0.5f, 50.0f),
                makeFloatParameter (id::crossoverFreq, "Split Crossover", 20.0f, 20000.0f, 1.0f, 0.3f, 20.0f),
                makeFloatParameter (id::attack, "Attack", 0.1f, 100.0f, 0.05f, 0.4f, 3.0f),
                makeFloatParameter (id::release, "Release", 10.0f, 1000.0f, 0.1f, 0.5f, 100.0f),
                makeBoolParameter (id::listenMode, "Listen Mode"),
                makeFloatParameter (id::dryWet, "Dry/Wet", 0.0f, 100.0f, 0.1f, 0.5f, 100.0f),
                makeBoolParameter (id::bypass, "Bypass"),
                makeChoiceParameter (id::oversampling, "Oversampling", { "Off", "2x", "4x" }),
                makeChoiceParameter (
                    id::processingMode, "Processing Mode", { "Stereo", "M/S Blend", "Mid Only", "Side Only" }));
    return layout;
}

const juce::String QuellonAudioProcessor::getName() const { return "Quellon"; }

void QuellonAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Both rates start equal; runEngine raises processingSampleRate only for the length of an
    // oversampled engine run.
    processingSampleRate = sampleRate;
    hostSampleRate = sampleRate;
    maxBlockSize = maximumExpectedSamplesPerBlock;

    // The larger bus decides the channel count, so each stage has a buffer for every channel it
    // may be handed.
    makeOversamplers (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()));

    // Whether the oversamplers exist does not matter here, nor does bypass.
    const auto choice = (int) parameterValues.oversampling.read();
    // Choice 1 ("2x") selects the 2x path and choice 2 ("4x") the 4x path. processBlock recomputes
    // the latency every block from what can actually run.
    setLatencySamples (computeLatencySamples (choice >= 1, choice >= 2, oversamplerLatency()));

    // Empties the dry history so that old input is not mixed into the new stream.
    for (auto& ring : dryDelayRings)
        ring.clear();

    for (auto& state : channelStates)
        state.prepare (sampleRate);

    // Builds the preset list here, outside the audio thread, so that setCurrentProgram finds it
    // ready.
    ensureFactoryPresets();

    // Channel 0's engine writes its spectrum and reduction into these arrays, so they must be
    // numDisplayBins long before any block is published.
    displayMagnitudes.assign (numDisplayBins, 0.0f);
    displayReductionDb.assign (numDisplayBins, 0.0f);
}

void QuellonAudioProcessor::releaseResources()
{
    // Only the engine state is reset; oversamplers and dry rings keep their buffers until the next
    // prepareToPlay.
    for (auto& state : channelStates)
        state.reset();
}

void QuellonAudioProcessor::makeOversamplers (int numChannels)
{
    // All three stages are dropped first, so a failed or zero-channel prepare leaves them null,
    // the capacities at 0 and processing at 1x.
    oversampler2x.reset();
    oversampler4xStage1.reset();
    oversampler4xStage2.reset();
    // Marks 1x as current, so the first switch to 2x or 4x resets that stage in useOversampling.
    oversamplingInUse = 1;

    if (numChannels < 1)
        return;

    // Some hosts announce a maximum block of 0. Oversamplers with no room
    // would make processBlock fall back to 1x, at another latency than the
    // one just reported; with room for a usual block, the chosen oversampling
    // runs and longer blocks are taken in pieces.
    const auto block = maxBlockSize > 0 ? maxBlockSize : oversampledBlockWhenUnannounced;

    oversampler2x = std::make_unique<HalfBandOversampler>();
    oversampler2x->prepare (numChannels, block);
    oversampler4xStage1 = std::make_unique<HalfBandOversampler>();
    oversampler4xStage1->prepare (numChannels, block);
    oversampler4xStage2 = std::make_unique<HalfBandOversampler>();
    // The second 4x stage takes the first stage's output, which holds twice as many samples, so it
    // is prepared for twice the block.
    oversampler4xStage2->prepare (numChannels, 2 * block);
}

int QuellonAudioProcessor::computeLatencySamples (bool use2x, bool use4x, int oversamplerLatency) noexcept
{
    // Each up/down pair delays by 2 * latency at its own lower rate. At 4x, the first stage adds
    // 2L host samples and the second adds 2L samples at the 2x rate, which is L host samples, so
    // the total is 3L plus the engine's own latency.
    if (use4x)
        return 3 * oversamplerLatency + engineLatencyAt4x;

    if (use2x)
        return 2 * oversamplerLatency + engineLatencyAt2x;

    return latencyAt1x;
}

int QuellonAudioProcessor::oversamplerLatency() const noexcept
{
    // All stages share one filter design, so the 2x stage's latency stands for each stage; 0 when
    // no stages exist.
    return oversampler2x != nullptr ? oversampler2x->latency : 0;
}

// Host-rate samples one call of the 2x or 4x path can take: 0 when the
// oversamplers are missing or were prepared without room.
int QuellonAudioProcessor::capacity2x() const noexcept
{
    return oversampler2x != nullptr ? oversampler2x->maxBlock : 0;
}

int QuellonAudioProcessor::capacity4x() const noexcept
{
    if (oversampler4xStage1 == nullptr || oversampler4xStage2 == nullptr)
        return 0;

    // The second stage needs two of its samples per host sample, so its room is halved: with a
    // block of 512, stage 1 holds 512 and stage 2 holds 1024 / 2 = 512.
    return juce::jmin (oversampler4xStage1->maxBlock, oversampler4xStage2->maxBlock / 2);
}

QuellonAudioProcessor::FiniteReading::FiniteReading (const juce::AudioProcessorValueTreeState& tree,
                                                     const char* parameterId) :
    value (tree.getRawParameterValue (parameterId))
{
    const auto* parameter = tree.getParameter (parameterId);
    // Until a finite value is seen, the fallback is the parameter's default converted to real
    // units, or 0 when the ID names no parameter.
    lastFinite = parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : 0.0f;
}

float QuellonAudioProcessor::FiniteReading::read() noexcept
{
    // A null raw pointer or a NaN or infinite value leaves the last finite reading in place, so
    // the audio path never takes in a non-finite setting.
    if (value != nullptr)
        if (const auto v = value->load(); std::isfinite (v))
            lastFinite = v;

    return lastFinite;
}

QuellonAudioProcessor::ParameterValues::ParameterValues (const juce::AudioProcessorValueTreeState& tree) :
    dryWet (tree, ParameterIds::dryWet),
    bypass (tree, ParameterIds::bypass),
    oversampling (tree, ParameterIds::oversampling),
    processingMode (tree, ParameterIds::processingMode),
    sensitivity (tree, ParameterIds::sensitivity),
    range (tree, ParameterIds::range),
    selectivity (tree, ParameterIds::selectivity),
    crossoverFreq (tree, ParameterIds::crossoverFreq),
    attack (tree, ParameterIds::attack),
    release (tree, ParameterIds::release),
    listenMode (tree, ParameterIds::listenMode)
{
}

QuellonAudioProcessor::BlockParameters QuellonAudioProcessor::readBlockParameters() noexcept
{
    auto& v = parameterValues;

    BlockParameters p;
    // Dry/Wet is held in percent, so 100 gives a wet share of 1.0.
    p.wet = v.dryWet.read() / 100.0f;
    p.bypass = v.bypass.read() > 0.5f;
    const auto choice = (int) v.oversampling.read();
    const auto mode = (int) v.processingMode.read();
    p.settings.sensitivity = v.sensitivity.read();
    p.settings.range = v.range.read();
    p.settings.selectivity = v.selectivity.read();
    p.settings.crossoverFreq = v.crossoverFreq.read();
    p.settings.attack = v.attack.read();
    p.settings.release = v.release.read();
    p.settings.listen = v.listenMode.read() > 0.5f;

    // A path counts as in use only if its stages have room. Without room the block falls back to a
    // lower rate, and the latency below follows what actually runs.
    p.use2x = choice > 0 && capacity2x() > 0;
    p.use4x = choice > 1 && capacity4x() > 0;
    // Mode 1 (M/S Blend) codes mid/side and processes both halves; modes 2 and 3 also silence one
    // half.
    p.midSide = mode > 0;
    p.midOnly = mode == 2;
    p.sideOnly = mode == 3;
    p.latency = computeLatencySamples (p.use2x, p.use4x, oversamplerLatency());
    return p;
}

// A block is processed in pieces that the dry rings and the oversamplers can
// hold. The engine's frames follow its own hop counter and the oversamplers
// are streaming filters, so the pieces add up to what one block would give.
int QuellonAudioProcessor::maxSubBlockSamples (const BlockParameters& p) const noexcept
{
    // Keeps a sub-block plus the latency within one ring's length, so that a delayed read still
    // reaches samples the ring holds.
    const auto dryLimit = DryDelayRing::size - p.latency;

    if (p.use4x)
        return juce::jmin (dryLimit, capacity4x());

    if (p.use2x)
        return juce::jmin (dryLimit, capacity2x());

    return dryLimit;
}

void QuellonAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer, false);
}

void QuellonAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer, true);
}

void QuellonAudioProcessor::processHostBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    // Stops denormal floats from slowing the engine and filters for the length of this call.
    juce::ScopedNoDenormals noDenormals;
    const auto startTicks = juce::Time::getHighResolutionTicks();
    const auto numSamples = buffer.getNumSamples();
    // Runs before the empty-block return, so the block counter advances on every host call.
    announceRestoredValues();

    if (numSamples <= 0)
        return;

    // Only the first two output channels are processed; any extra ones are cleared in
    // processSubBlock.
    const auto numChannels = juce::jmin (getTotalNumOutputChannels(), 2);

    if (numChannels <= 0)
    {
        // A block with no output channels still counts towards the CPU meter.
        updateCpuLoad (startTicks, numSamples);
        return;
    }

    // JUCE's clients hand over a channel for every bus channel.
    jassert (buffer.getNumChannels() >= numChannels);
    scrubInvalidSamples (buffer, numChannels, numSamples);
    // Only channel 0 is measured, after scrubbing, so NaN input cannot reach the meter.
    const auto inputLevel = measureLevelDb (buffer.getReadPointer (0), numSamples);
    inputLevelDb.store (inputLevel);

    const auto p = readBlockParameters();
    // The plugin's own bypass plays the input undelayed, so it reports zero latency; every other
    // case plays audio delayed by p.latency.
    setLatencySamples (p.bypass ? 0 : p.latency);

    // The host's bypass plays what an all-dry mix plays: the input delayed by
    // the latency reported, which the host goes on compensating.
    const auto heard = p.bypass ? Heard::input : (hostBypassed || p.wet <= allDryWet ? Heard::delayedDry : Heard::mix);
    // A block longer than the limit is handled in pieces: for example, 1000 samples with a limit
    // of 400 run as 400, 400 and 200.
    const auto subBlock = maxSubBlockSamples (p);

    for (int start = 0; start < numSamples; start += subBlock)
        processSubBlock (buffer, numChannels, start, juce::jmin (subBlock, numSamples - start), p, heard);

    // When the input is heard, the output equals it, so the input level is reused rather than
    // measured twice.
    outputLevelDb.store (heard == Heard::input ? inputLevel : measureLevelDb (buffer.getReadPointer (0), numSamples));
    updateCpuLoad (startTicks, numSamples);
}

void QuellonAudioProcessor::scrubInvalidSamples (juce::AudioBuffer<float>& buffer,
                                                 int numChannels,
                                                 int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = buffer.getWritePointer (c);

        for (int j = 0; j < numSamples; ++j)
            x[j] = std::isfinite (x[j]) ? juce::jlimit (-largestSample, largestSample, x[j]) : 0.0f;
    }
}

float QuellonAudioProcessor::measureLevelDb (const float* samples, int numSamples) noexcept
{
    float sum = 0.0f;

    for (int j = 0; j < numSamples; ++j)
        sum += samples[j] * samples[j];

    // Callers only pass blocks of at least one sample, so the division has a non-zero count.
    const auto rms = std::sqrt (sum / (float) numSamples);

    // Written as a negated comparison so that a NaN RMS also falls to the floor, as silence does.
    if (! (rms > 0.0f))
        return levelFloorDb;

    // For example, a constant 0.1 gives an RMS of 0.1 and 20 * log10 (0.1) = -20 dB, unless the
    // floor is higher.
    return juce::jmax (levelFloorDb, 20.0f * std::log10 (rms));
}

void QuellonAudioProcessor::clearOutputOnlyChannels (juce::AudioBuffer<float>& buffer,
                                                     int startSample,
                                                     int numSamples) const noexcept
{
    // Clears every output channel from the input count up to the output count, since those
    // channels carry no input.
    for (int c = getTotalNumInputChannels(); c < getTotalNumOutputChannels(); ++c)
        buffer.clear (c, startSample, numSamples);
}

void QuellonAudioProcessor::processSubBlock (juce::AudioBuffer<float>& buffer,
                                             int numChannels,
                                             int startSample,
                                             int numSamples,
                                             const BlockParameters& p,
                                             Heard heard) noexcept
{
    // With a single channel both entries point at it; the oversamplers were
    // then prepared for one channel and use only the first.
    const auto lastChannel = buffer.getNumChannels() - 1;
    // The second pointer falls back to channel 0 when the buffer has only one channel.
    const ChannelPointers channels { buffer.getWritePointer (0, startSample),
                                     buffer.getWritePointer (juce::jmin (1, lastChannel), startSample) };

    // The dry input is stored before the signal path overwrites these samples in place.
    for (int c = 0; c < numChannels; ++c)
        dryDelayRings[(size_t) c].write (channels[(size_t) c], numSamples);

    clearOutputOnlyChannels (buffer, startSample, numSamples);

    // The signal path runs whatever is heard, so that the engine and the
    // oversamplers never fall behind the input: after a bypass or an all-dry
    // stretch they play exactly what they would have played without it, not
    // audio from before it. Its meters and display rest while it is not heard.
    processSignalPath (channels, numChannels, numSamples, p, heard == Heard::mix);

    // Each case starts from the processed samples in x. The input case restores the undelayed dry,
    // the delayed-dry case replaces x with dry delayed by the latency, and full wet leaves x as
    // processed.
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& ring = dryDelayRings[(size_t) c];
        auto* x = channels[(size_t) c];

        if (heard == Heard::input)
            ring.readDelayed (x, numSamples, 0);
        else if (heard == Heard::delayedDry)
            ring.readDelayed (x, numSamples, p.latency);
        else if (p.wet < 1.0f)
            ring.mixDelayed (x, numSamples, p.latency, p.wet);
    }
}

void QuellonAudioProcessor::processSignalPath (const ChannelPointers& channels,
                                               int numChannels,
                                               int numSamples,
                                               const BlockParameters& p,
                                               bool publish) noexcept
{
    // Mid/side coding needs a left and a right channel, so a single channel is processed as it
    // stands.
    const auto codeMidSide = p.midSide && numChannels >= 2;

    if (codeMidSide)
        encodeMidSide (channels[0], channels[1], numSamples, p.midOnly, p.sideOnly);

    // Must run before the chosen path, so a stage coming back into use is silenced before it takes
    // samples.
    useOversampling (oversamplingFactor (p));

    if (p.use4x)
        processAt4x (channels, numChannels, numSamples, p.settings, publish);
    else if (p.use2x)
        processAt2x (channels, numChannels, numSamples, p.settings, publish);
    else
        runEngine (1.0, channels, numChannels, numSamples, p.settings, publish);

    // Turns the processed mid and side back into left and right in place.
    if (codeMidSide)
        decodeMidSide (channels[0], channels[1], numSamples);
}

int QuellonAudioProcessor::oversamplingFactor (const BlockParameters& p) noexcept
{
    return p.use4x ? 4 : (p.use2x ? 2 : 1);
}

// A stage coming back into use still holds the end of the stream it last
// carried, which may be long gone: it starts again from silence.
void QuellonAudioProcessor::useOversampling (int factor) noexcept
{
    // Moving to 1x resets nothing; the next move to 2x or 4x resets the stages concerned.
    if (factor == oversamplingInUse)
        return;

    if (factor == 2)
        oversampler2x->reset();

    if (factor == 4)
    {
        oversampler4xStage1->reset();
        oversampler4xStage2->reset();
    }

    oversamplingInUse = factor;
}

void QuellonAudioProcessor::encodeMidSide (float* left,
                                           float* right,
                                           int numSamples,
                                           bool midOnly,
                                           bool sideOnly) noexcept
{
    for (int j = 0; j < numSamples; ++j)
    {
        const auto l = left[j];
        const auto r = right[j];
        // Halving both sums makes the decode exact: for example, l = 1 and r = 0.5 give mid 0.75
        // and side 0.25, and 0.75 + 0.25 and 0.75 - 0.25 give back 1 and 0.5.
        left[j] = (l + r) * 0.5f;
        right[j] = (l - r) * 0.5f;
    }

    // The engine gets silence in place of the other half, so the decode brings
    // back no trace of it.
    if (midOnly)
        juce::FloatVectorOperations::clear (right, numSamples);
    else if (sideOnly)
        juce::FloatVectorOperations::clear (left, numSamples);
}

void QuellonAudioProcessor::decodeMidSide (float* mid, float* side, int numSamples) noexcept
{
    for (int j = 0; j < numSamples; ++j)
    {
        const auto m = mid[j];
        const auto s = side[j];
        // Reverses encodeMidSide, whose halving makes plain sum and difference enough here.
        mid[j] = m + s;
        side[j] = m - s;
    }
}

void QuellonAudioProcessor::runEngine (double rateFactor,
                                       const ChannelPointers& channels,
                                       int numChannels,
                                       int numSamples,
                                       const SuppressorSettings& settings,
                                       bool publish) noexcept
{
    const auto baseRate = processingSampleRate;
    // The member holds the oversampled rate only during this loop and is restored below, so
    // updateCpuLoad and later blocks see the host rate.
    processingSampleRate = baseRate * rateFactor;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = channels[(size_t) c];
        // When not published, an empty Outputs is passed, so meters and display keep their last
        // values while the engine keeps running.
        const auto outputs = publish ? outputsFor (c) : ChannelState::Outputs {};
        // Each channel is processed in place, input and output being the same pointer, with its
        // own state but one shared FFT object.
        channelStates[(size_t) c].process (fft, processingSampleRate, x, x, numSamples, settings, outputs);
    }

    processingSampleRate = baseRate;
}

void QuellonAudioProcessor::processAt2x (const ChannelPointers& channels,
                                         int numChannels,
                                         int numSamples,
                                         const SuppressorSettings& settings,
                                         bool publish) noexcept
{
    // The up-sampled stream goes into the stage's own buffers, and processDown writes back over
    // the host-rate samples.
    const auto upCount = oversampler2x->processUp (channels.data(), numSamples);
    runEngine (2.0, upBufferPointers (*oversampler2x), numChannels, upCount, settings, publish);
    oversampler2x->processDown (channels.data(), numSamples);
}

void QuellonAudioProcessor::processAt4x (const ChannelPointers& channels,
                                         int numChannels,
                                         int numSamples,
                                         const SuppressorSettings& settings,
                                         bool publish) noexcept
{
    // Stage 1 doubles the rate into its buffers, and stage 2 doubles those into its own buffers
    // for the engine at four times the rate.
    const auto upCount1 = oversampler4xStage1->processUp (channels.data(), numSamples);
    const auto up1 = upBufferPointers (*oversampler4xStage1);
    const auto upCount2 = oversampler4xStage2->processUp (up1.data(), upCount1);
    runEngine (4.0, upBufferPointers (*oversampler4xStage2), numChannels, upCount2, settings, publish);
    // Down-sampling runs in reverse order: stage 2 must fill stage 1's buffers before stage 1
    // brings them back to the host rate.
    oversampler4xStage2->processDown (up1.data(), upCount1);
    oversampler4xStage1->processDown (channels.data(), numSamples);
}

void QuellonAudioProcessor::updateCpuLoad (juce::int64 startTicks, int numSamples) noexcept
{
    const auto now = juce::Time::getHighResolutionTicks();
    const auto ticksPerSecond = (double) juce::Time::getHighResolutionTicksPerSecond();
    // The budget is the real time the block stands for, in ticks: for example, 480 samples at 48
    // kHz give 10 ms. The rate is kept at least 1 so that an unprepared rate of 0 cannot divide by
    // zero.
    const auto budget = ticksPerSecond * (double) numSamples / juce::jmax (1.0, processingSampleRate);

    if (budget <= 0.0)
        return;

    // Time used as a percentage of the budget: 1 ms spent on that 10 ms block reads as 10 percent.
    const auto load = (float) ((double) (now - startTicks) * 100.0 / budget);
    // Exponential smoothing moves the shown load a cpuLoadSmoothing share of the way to the new
    // reading on each block.
    cpuLoadPercent = cpuLoadPercent + (load - cpuLoadPercent) * cpuLoadSmoothing;
}

void QuellonAudioProcessor::processChannel (ChannelState& state,
                                            int channelIndex,
                                            const float* input,
                                            float* output,
                                            int numSamples,
                                            const SuppressorSettings& settings) noexcept
{
    // Runs one channel at the current processingSampleRate and always publishes to meters and, for
    // channel 0, the display.
    state.process (fft, processingSampleRate, input, output, numSamples, settings, outputsFor (channelIndex));
}

ChannelState::Outputs QuellonAudioProcessor::outputsFor (int channelIndex) noexcept
{
    ChannelState::Outputs outputs;
    // Every channel writes into the same gain-reduction values.
    outputs.gainReductionDb = &gainReductionDb;
    outputs.peakGainReductionDb = &peakGainReductionDb;
    outputs.hostSampleRate = hostSampleRate;

    // Only channel 0 feeds the spectrum display, so the display arrays go to that channel alone.
    if (channelIndex == 0)
    {
        outputs.displayMagnitudes = displayMagnitudes.data();
        outputs.displayReductionDb = displayReductionDb.data();
    }

    return outputs;
}

double QuellonAudioProcessor::getTailLengthSeconds() const { return 0.1; }
bool QuellonAudioProcessor::acceptsMidi() const { return false; }
bool QuellonAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* QuellonAudioProcessor::createEditor() { return new QuellonAudioProcessorEditor (*this); }

bool QuellonAudioProcessor::hasEditor() const { return true; }

//==============================================================================
int QuellonAudioProcessor::getNumPrograms()
{
    // The list is built on first use, so the count is right even before prepareToPlay.
    ensureFactoryPresets();
    return (int) factoryPresets.size();
}

// A negative index is reported as program 0.
int QuellonAudioProcessor::getCurrentProgram() { return juce::jmax (0, currentProgramIndex); }

void QuellonAudioProcessor::setCurrentProgram (int index)
{
    // Never builds the list: before any caller has, every index is refused.
    if (index < 0 || ! factoryPresetsReady.load (std::memory_order_acquire) || index >= (int) factoryPresets.size())
        return;

    currentProgramIndex = index;

    // Presets are stored as single-line XML; text that fails to parse changes nothing beyond the
    // stored index.
    const auto root = juce::parseXML (factoryPresets[(size_t) index].xml);

    if (root == nullptr)
        return;

    for (auto* child : root->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        const auto value = child->getDoubleAttribute ("value");

        if (id.isEmpty())
            continue;

        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    }

    // Restarts the block count, so a state restored within the next blocksUntilAProgramIsReported
    // audio blocks gets its values announced again.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        blocksSinceAProgramOffTheMessageThread.store (0);
}

const juce::String QuellonAudioProcessor::getProgramName (int index)
{
    ensureFactoryPresets();

    // An out-of-range index gets an empty name.
    if (index < 0 || index >= (int) factoryPresets.size())
        return {};

    return factoryPresets[(size_t) index].name;
}

void QuellonAudioProcessor::changeProgramName (int, const juce::String&) {}

void QuellonAudioProcessor::ensureFactoryPresets()
{
    // call_once builds the list exactly once, even when host threads ask for it at the same time;
    // other callers wait until it is done.
    std::call_once (factoryPresetsOnce,
                    [this]
                    {
                        buildFactoryPresets();
                        factoryPresetsReady.store (true, std::memory_order_release);
                    });
}

void QuellonAudioProcessor::buildFactoryPresets()
{
    factoryPresets.clear();
    // Arguments are in real units, in the order sensitivity, range, selectivity, crossover,
    // attack, release and dry/wet.
    factoryPresets.push_back (makeFactoryPreset ("Vocal Harshness Quellor", 65, 12, 75, 1500, 5, 80, 100));
    factoryPresets.push_back (makeFactoryPreset ("De-Boom", 70, 18, 40, 150, 3, 120, 100));
    factoryPresets.push_back (makeFactoryPreset ("Guitar Resonance Smooth", 50, 10, 50, 0, 8, 150, 85));
    factoryPresets.push_back (makeFactoryPreset ("Cymbal Ring Killer", 80, 16, 85, 4000, 1, 200, 100));
    factoryPresets.push_back (makeFactoryPreset ("Master Polish", 20, 6, 30, 0, 15, 300, 60));
    factoryPresets.push_back (makeFactoryPreset ("Podcast Clarity", 45, 8, 55, 300, 5, 100, 100));
}

FactoryPreset QuellonAudioProcessor::makeFactoryPreset (const juce::String& name,
                                                        float sensitivity,
                                                        float range,
                                                        float selectivity,
                                                        float crossoverFreq,
                                                        float attack,
                                                        float release,
                                                        float dryWet)
{
    // Uses the same root name and PARAM children with id and value attributes that
    // setCurrentProgram reads back.
    juce::XmlElement state ("QuellonState");

    const auto addPresetParam = [] (juce::XmlElement& element, const char* id, float value)
    {
        auto* param = new juce::XmlElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", (double) value);
        element.addChildElement (param);
    };

    namespace id = ParameterIds;
    addPresetParam (state, id::sensitivity, sensitivity);
    addPresetParam (state, id::range, range);
    addPresetParam (state, id::selectivity, selectivity);
    addPresetParam (state, id::crossoverFreq, crossoverFreq);
    addPresetParam (state, id::attack, attack);
    addPresetParam (state, id::release, release);
    addPresetParam (state, id::dryWet, dryWet);
    // Listen, bypass, oversampling and processing mode are stored as 0: off, off, Off and Stereo.
    addPresetParam (state, id::listenMode, 0.0f);
    addPresetParam (state, id::bypass, 0.0f);
    addPresetParam (state, id::oversampling, 0.0f);
    addPresetParam (state, id::processingMode, 0.0f);

    return { name, state.toString (juce::XmlElement::TextFormat().singleLine()) };
}

//==============================================================================
void QuellonAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    // If the tree gives no XML, destData is left untouched.
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuellonAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The raw bytes are checked before any parsing happens.
    if (! SavedStateChecks::isSafeToParse (data, sizeInBytes))
        return;

    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
        if (SavedStateChecks::isSafeToRestore (*xml) && namesAParameter (*xml))
        {
            apvts.replaceState (juce::ValueTree::fromXml (*xml));

            // Flags the restored values for announcing only when a program was chosen off the
            // message thread within the last blocksUntilAProgramIsReported blocks.
            if (blocksSinceAProgramOffTheMessageThread.load() < blocksUntilAProgramIsReported)
                restoredValuesToAnnounce.store (true);
        }
}

// Called from the audio thread, where JUCE's client caches what it hears for
// the report that ends its process call.
void QuellonAudioProcessor::announceRestoredValues()
{
    // Only this thread counts up, so the count never passes the bound; a
    // program chosen meanwhile only sets it back.
    if (blocksSinceAProgramOffTheMessageThread.load() < blocksUntilAProgramIsReported)
        ++blocksSinceAProgramOffTheMessageThread;

    // exchange clears the flag as it reads it, so each restore is announced once.
    if (! restoredValuesToAnnounce.exchange (false))
        return;

    // Resends each parameter's current value to its listeners.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

// Every parameter that a state does not name goes back to its default, so a
// state that names none (such as text cut short inside the root's opening
// tag, which JUCE's parser still accepts) would reset the whole session.
bool QuellonAudioProcessor::namesAParameter (const juce::XmlElement& state)
{
    // Returns true at the first child whose id attribute names a parameter in the tree.
    for (auto* child : state.getChildIterator())
        if (apvts.getParameter (child->getStringAttribute ("id")) != nullptr)
            return true;

    return false;
}

//==============================================================================
bool QuellonAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only stereo in and stereo out are accepted, so the host never hands over other channel
    // counts.
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

// JUCE's plugin entry point, which gives the host a new processor to own.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new QuellonAudioProcessor(); }
