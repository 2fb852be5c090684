/*
 * Hosts the plug-in bundle as a DAW would: SetUp scans it through JUCE's VST3 format, requires
 * exactly one description, and instantiates and prepares the fixture's plugin, which TearDown
 * releases. The state helpers unwrap the host's saved XML by decoding the text of its IComponent
 * child. savedProcessorState parses that decoded block as the processor's own XML.
 * hostStateWithComponentState does the reverse, swapping in new component bytes and
 * re-serialising. The parameter helpers match names truncated to 100 characters.
 */
#include "host/HostedQuellon.h"

juce::File HostedQuellon::bundle() { return juce::File (QUELLON_VST3_BUNDLE); }

void HostedQuellon::SetUp()
{
    // A fatal assertion here makes GoogleTest skip the test body while still running TearDown,
    // which is why TearDown checks plugin for null.
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
    format.findAllTypesForFile (descriptions, bundle().getFullPathName());
    // Exactly one description is required because instantiate always builds from
    // descriptions.getFirst().
    ASSERT_EQ (descriptions.size(), 1);

    plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    // Only the fixture's own instance is prepared; instances from instantiate are left unprepared
    // for the test to handle.
    plugin->prepareToPlay (sampleRate, blockSize);
}

void HostedQuellon::TearDown()
{
    if (plugin != nullptr)
        plugin->releaseResources();
}

std::unique_ptr<juce::AudioPluginInstance> HostedQuellon::instantiate()
{
    juce::String error;
    // EXPECT rather than ASSERT because a fatal assertion cannot return a value; a failed creation
    // still returns, possibly null, and callers check it.
    auto instance = format.createInstanceFromDescription (*descriptions.getFirst(), sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

void HostedQuellon::process (juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
}

juce::MemoryBlock HostedQuellon::savedComponentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    // JUCE's hosting keeps each VST3 interface's state as base64 text.
    juce::MemoryBlock componentState;
    // If the host state is not XML or has no IComponent child, the result is an empty block.
    if (auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = hostXml->getChildByName ("IComponent"))
            componentState.fromBase64Encoding (component->getAllSubText());
    return componentState;
}

juce::MemoryBlock HostedQuellon::hostStateWithComponentState (juce::AudioPluginInstance& instance,
                                                              const juce::MemoryBlock& componentState)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    // If the state cannot be parsed or lacks IComponent, the unmodified host state is returned as
    // is.
    if (auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr)
    {
        // Old text is removed first so the new encoding replaces the component state instead of
        // being appended to it.
        component->deleteAllTextElements();
        component->addTextElement (componentState.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*hostXml, hostState);
    }

    return hostState;
}

std::unique_ptr<juce::XmlElement> HostedQuellon::savedProcessorState (juce::AudioPluginInstance& instance)
{
    const auto componentState = savedComponentState (instance);
    // An empty or non-XML component state gives a null tree.
    return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
}

juce::StringArray HostedQuellon::parameterNames (juce::AudioProcessor& processor)
{
    juce::StringArray names;
    for (auto* parameter : processor.getParameters())
        names.add (parameter->getName (100));
    return names;
}

juce::AudioProcessorParameter* HostedQuellon::findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}
