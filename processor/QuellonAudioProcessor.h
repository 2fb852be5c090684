#pragma once

#include "ChannelState.h"
#include "DryDelayRing.h"
#include "FactoryPreset.h"
#include "FiniteParameterGuard.h"
#include "HalfBandOversampler.h"
#include "RealFft.h"
#include "SuppressorSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** The plug-in's audio processor: buses, parameters, programs, state, the
    spectral engine and the meters the editor reads. */
class QuellonAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int numDisplayBins = 1025;

    QuellonAudioProcessor();
    ~QuellonAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** What a host's own bypass (JUCE's VST3 client adds one beside the
        bypass parameter) plays: the input delayed by the latency that is
        still reported, so that the host's latency compensation keeps it in
        time. The dry rings and the engine go on running, so that the output
        carries on seamlessly when the host switches back. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** The program last chosen on this processor, or -1 if none was. */
    int getChosenProgramIndex() const noexcept { return currentProgramIndex; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Runs one channel through the suppressor at processingSampleRate; only
        channel 0 feeds the display arrays. */
    void processChannel (ChannelState& state,
                         int channelIndex,
                         const float* input,
                         float* output,
                         int numSamples,
                         const SuppressorSettings& settings) noexcept;

    juce::AudioProcessorValueTreeState apvts;

    std::array<ChannelState, 2> channelStates;
    // One transform serves both channels: they are processed one after the other.
    RealFft fft { fftOrder };
    double processingSampleRate = 44100.0;
    double hostSampleRate = 44100.0;
    int maxBlockSize = 512;
    std::unique_ptr<HalfBandOversampler> oversampler2x;
    std::unique_ptr<HalfBandOversampler> oversampler4xStage1;
    std::unique_ptr<HalfBandOversampler> oversampler4xStage2;

    std::array<DryDelayRing, 2> dryDelayRings {};
    /** The oversampling factor (1, 2 or 4) that the last block ran at. */
    int oversamplingInUse = 1;

private:
    std::vector<FactoryPreset> factoryPresets;
    int currentProgramIndex = -1;

    // Built by whichever caller comes first; a host may ask for programs on its
    // UI thread while the message thread opens the editor.
    std::once_flag factoryPresetsOnce;
    std::atomic<bool> factoryPresetsReady { false };

public:
    std::atomic<float> gainReductionDb { 0.0f };
    /** The deepest reduced bin of either channel, as a peak meter that
        recovers as gainReductionDb does; never above it. */
    std::atomic<float> peakGainReductionDb { 0.0f };
    std::atomic<float> inputLevelDb { -100.0f };
    std::atomic<float> outputLevelDb { -100.0f };
    float cpuLoadPercent = 0.0f;

    std::vector<float> displayMagnitudes = std::vector<float> (numDisplayBins, 0.0f);
    std::vector<float> displayReductionDb = std::vector<float> (numDisplayBins, 0.0f);

private:
    /** What processBlock derives from the parameters once per host block. */
    struct BlockParameters
    {
        float wet = 0.0f;
        bool bypass = false;
        bool use2x = false;
        bool use4x = false;
        bool midSide = false;
        bool midOnly = false;
        bool sideOnly = false;
        int latency = 0;
        SuppressorSettings settings;
    };

    /** One parameter's plain value as the audio thread reads it, from the
        tree's atomic value found by id once: the tree's parameters never
        change, and eleven look-ups by string every block would cost as much
        as the engine itself on short blocks. A value that is not finite,
        however it got there, reads as the last finite value read, before any
        as the parameter's default. Null where the tree has no such id, which
        reads as 0. Audio-thread state: read by processBlock, and by
        prepareToPlay, which never runs beside it. */
    class FiniteReading
    {
    public:
        FiniteReading (const juce::AudioProcessorValueTreeState&, const char* parameterId);

        float read() noexcept;

    private:
        const std::atomic<float>* value;
        float lastFinite;
    };

    struct ParameterValues
    {
        explicit ParameterValues (const juce::AudioProcessorValueTreeState&);

        FiniteReading dryWet;
        FiniteReading bypass;
        FiniteReading oversampling;
        FiniteReading processingMode;
        FiniteReading sensitivity;
        FiniteReading range;
        FiniteReading selectivity;
        FiniteReading crossoverFreq;
        FiniteReading attack;
        FiniteReading release;
        FiniteReading listenMode;
    };

    using ChannelPointers = std::array<float*, 2>;

    static constexpr int latencyAt1x = 2048;
    static constexpr int engineLatencyAt2x = 1024;
    static constexpr int engineLatencyAt4x = 512;
    static constexpr int oversampledBlockWhenUnannounced = 2048;
    static constexpr float allDryWet = 0.0001f;
    static constexpr float cpuLoadSmoothing = 0.08f;
    static constexpr float levelFloorDb = -100.0f;
    // Far beyond any audio, and low enough that no sum in the mid/side coding,
    // the oversamplers or the transforms can overflow to infinity.
    static constexpr float largestSample = 1.0e30f;

    static int computeLatencySamples (bool use2x, bool use4x, int oversamplerLatency) noexcept;
    int oversamplerLatency() const noexcept;
    int capacity2x() const noexcept;
    int capacity4x() const noexcept;
    void makeOversamplers (int numChannels);
    BlockParameters readBlockParameters() noexcept;
    int maxSubBlockSamples (const BlockParameters&) const noexcept;

    void processHostBlock (juce::AudioBuffer<float>&, bool hostBypassed);
    static void scrubInvalidSamples (juce::AudioBuffer<float>&, int numChannels, int numSamples) noexcept;
    static float measureLevelDb (const float* samples, int numSamples) noexcept;
    void clearOutputOnlyChannels (juce::AudioBuffer<float>&, int startSample, int numSamples) const noexcept;
    /** What a block plays: the processed signal mixed by Dry/Wet, the dry
        input delayed by the latency (the host's bypass, an all-dry mix), or
        the input itself (the processor's own bypass). */
    enum class Heard
    {
        mix,
        delayedDry,
        input
    };

    void processSubBlock (juce::AudioBuffer<float>&,
                          int numChannels,
                          int startSample,
                          int numSamples,
                          const BlockParameters&,
                          Heard) noexcept;
    /** Mid/side coding, oversampling and the engine, in place; publish says
        whether the engine's frames move the meters and the display. */
    void processSignalPath (const ChannelPointers&,
                            int numChannels,
                            int numSamples,
                            const BlockParameters&,
                            bool publish) noexcept;
    static int oversamplingFactor (const BlockParameters&) noexcept;
    void useOversampling (int factor) noexcept;
    static void encodeMidSide (float* left, float* right, int numSamples, bool midOnly, bool sideOnly) noexcept;
    static void decodeMidSide (float* mid, float* side, int numSamples) noexcept;
    /** Runs the suppressor on each channel in place, at rateFactor times the
        current processing rate. */
    void runEngine (double rateFactor,
                    const ChannelPointers&,
                    int numChannels,
                    int numSamples,
                    const SuppressorSettings&,
                    bool publish) noexcept;
    void processAt2x (const ChannelPointers&,
                      int numChannels,
                      int numSamples,
                      const SuppressorSettings&,
                      bool publish) noexcept;
    void processAt4x (const ChannelPointers&,
                      int numChannels,
                      int numSamples,
                      const SuppressorSettings&,
                      bool publish) noexcept;
    /** Where channel channelIndex's frames publish: the meters, and for
        channel 0 the display arrays. */
    ChannelState::Outputs outputsFor (int channelIndex) noexcept;
    void updateCpuLoad (juce::int64 startTicks, int numSamples) noexcept;

    bool namesAParameter (const juce::XmlElement& state);
    void announceRestoredValues();
    void ensureFactoryPresets();
    void buildFactoryPresets();
    static FactoryPreset makeFactoryPreset (const juce::String& name,
                                            float sensitivity,
                                            float range,
                                            float selectivity,
                                            float crossoverFreq,
                                            float attack,
                                            float release,
                                            float dryWet);

    /** JUCE's VST3 client holds the values that a program chosen off the
        message thread sets, and reports them at the end of the process call
        whose block starts next: once a second block has started, that report
        is out. */
    static constexpr int blocksUntilAProgramIsReported = 2;

    /** Blocks started since a program was chosen off the message thread, up
        to blocksUntilAProgramIsReported. */
    std::atomic<int> blocksSinceAProgramOffTheMessageThread { blocksUntilAProgramIsReported };

    /** Set by a restore that such a program's pending report would overtake,
        taken by the next block: the block sends each restored value to the
        parameters' listeners, where the client's report takes it in the
        program's place. Other restores announce nothing, so that no
        listener, such as an open editor's attachments, hears from the audio
        thread what it already heard. */
    std::atomic<bool> restoredValuesToAnnounce { false };

    FiniteParameterGuard parameterGuard { *this };
    ParameterValues parameterValues { apvts };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellonAudioProcessor)
};
