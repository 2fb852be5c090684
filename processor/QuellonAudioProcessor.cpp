#include "QuellonAudioProcessor.h"

#include "ParameterIds.h"
#include "editor/QuellonAudioProcessorEditor.h"

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const char* id,
                                                               const char* name,
                                                               float start,
                                                               float end,
                                                               float interval,
                                                               float skew,
                                                               float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 },
                                                        name,
                                                        juce::NormalisableRange<float> (start, end, interval, skew),
                                                        defaultValue);
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, false);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const char* id,
                                                                 const char* name,
                                                                 const juce::StringArray& choices)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, 0);
}
} // namespace

QuellonAudioProcessor::QuellonAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "QuellonState", createParameterLayout())
{
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);
}

QuellonAudioProcessor::~QuellonAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuellonAudioProcessor::createParameterLayout()
{
    namespace id = ParameterIds;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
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
                makeChoiceParameter (id::processingMode,
                                     "Processing Mode",
                                     { "Stereo", "M/S Blend", "Mid Only", "Side Only" }));
    return layout;
}

const juce::String QuellonAudioProcessor::getName() const { return "Quellon"; }

void QuellonAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    processingSampleRate = sampleRate;
    hostSampleRate = sampleRate;
    maxBlockSize = maximumExpectedSamplesPerBlock;

    for (auto& ring : dryDelayRings)
        ring.clear();

    ensureFactoryPresets();

    displayMagnitudes.assign (numDisplayBins, 0.0f);
    displayReductionDb.assign (numDisplayBins, 0.0f);
}

void QuellonAudioProcessor::releaseResources() {}

void QuellonAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
}

void QuellonAudioProcessor::processChannel (ChannelState& state,
                                            int channelIndex,
                                            const float* input,
                                            float* output,
                                            int numSamples,
                                            const SuppressorSettings& settings) noexcept
{
    ChannelState::Outputs outputs;
    outputs.gainReductionDb = &gainReductionDb;
    outputs.hostSampleRate = hostSampleRate;

    if (channelIndex == 0)
    {
        outputs.displayMagnitudes = displayMagnitudes.data();
        outputs.displayReductionDb = displayReductionDb.data();
    }

    state.process (*fft, processingSampleRate, input, output, numSamples, settings, outputs);
}

double QuellonAudioProcessor::getTailLengthSeconds() const { return 0.1; }
bool QuellonAudioProcessor::acceptsMidi() const { return false; }
bool QuellonAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* QuellonAudioProcessor::createEditor()
{
    return new QuellonAudioProcessorEditor (*this);
}

bool QuellonAudioProcessor::hasEditor() const { return true; }

//==============================================================================
int QuellonAudioProcessor::getNumPrograms()
{
    ensureFactoryPresets();
    return (int) factoryPresets.size();
}

int QuellonAudioProcessor::getCurrentProgram() { return juce::jmax (0, currentProgramIndex); }

void QuellonAudioProcessor::setCurrentProgram (int index)
{
    // Never builds the list: before any caller has, every index is refused.
    if (index < 0 || ! factoryPresetsReady.load (std::memory_order_acquire)
        || index >= (int) factoryPresets.size())
        return;

    currentProgramIndex = index;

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
}

const juce::String QuellonAudioProcessor::getProgramName (int index)
{
    ensureFactoryPresets();

    if (index < 0 || index >= (int) factoryPresets.size())
        return {};

    return factoryPresets[(size_t) index].name;
}

void QuellonAudioProcessor::changeProgramName (int, const juce::String&) {}

void QuellonAudioProcessor::ensureFactoryPresets()
{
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

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuellonAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
bool QuellonAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuellonAudioProcessor();
}
