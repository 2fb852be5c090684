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
    /** The longest wrapped text read: about a hundred times the longest
        state Quellon saves. A longer text is refused unread. */
    static constexpr int maxTextBytes = 64 * 1024;

    /** False for a blob whose wrapped text is longer than maxTextBytes, or
        that JUCE's parser or value tree could hang or crash on, or would
        read no state from (see SavedStateScanner). */
    static bool isSafeToParse (const void* data, int sizeInBytes);

    /** False for parsed text whose values the parameters cannot take safely. */
    static bool isSafeToRestore (const juce::XmlElement& state);

private:
    static std::string_view wrappedText (const void* data, int sizeInBytes);
    static bool hasUnreadableValue (const juce::XmlElement& state);
    static bool exponentOverflowsAnInt (juce::String::CharPointerType number);
};
