#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

/** What a saved state from outside (a host, a project file) must pass before
    JUCE's parser and value reader see it. Each check names a way in which
    they fail on text that no Quellon ever saved; a state that fails one is
    refused whole, as one that does not parse is.
*/
class SavedStateChecks
{
public:
    /** False for wrapped text that JUCE's parser would read past its end or
        never return from. A blob that getXmlFromBinary refuses unparsed passes. */
    static bool isSafeToParse (const void* data, int sizeInBytes);

    /** False for parsed text whose values the parameters cannot take safely. */
    static bool isSafeToRestore (const juce::XmlElement& state);

private:
    static std::string_view wrappedText (const void* data, int sizeInBytes);
    static bool hasInstructionAfterTheDeclaration (std::string_view text);
    static bool hasRepeatedAttribute (const juce::XmlElement& element);
    static bool hasUnreadableValue (const juce::XmlElement& state);
    static bool exponentOverflowsAnInt (juce::String::CharPointerType number);
};
