#include "SavedStateChecks.h"

bool SavedStateChecks::isSafeToParse (const void* data, int sizeInBytes)
{
    const auto text = wrappedText (data, sizeInBytes);

    // JUCE's parser steps over the end of text that stops inside a UTF-8
    // sequence and reads past its buffer. Text that is not UTF-8 is no XML
    // document anyway.
    return juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size())
           && ! hasInstructionAfterTheDeclaration (text);
}

bool SavedStateChecks::isSafeToRestore (const juce::XmlElement& state)
{
    return ! hasRepeatedAttribute (state) && ! hasUnreadableValue (state);
}

// The bytes that getXmlFromBinary would parse: as many as the length field
// declares and the blob holds.
std::string_view SavedStateChecks::wrappedText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return {};

    return { static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, declaredLength) };
}

// JUCE's parser never returns from a processing instruction that is followed
// by text inside an element. A saved state has none but its leading XML
// declaration.
bool SavedStateChecks::hasInstructionAfterTheDeclaration (std::string_view text)
{
    constexpr std::string_view instructionStart = "<?";
    const auto searchFrom = text.substr (0, instructionStart.size()) == instructionStart ? instructionStart.size() : 0;
    return text.find (instructionStart, searchFrom) != std::string_view::npos;
}

// JUCE's parser accepts an element that names an attribute twice, which is not
// well-formed XML. The value tree made from it answers the first "id" but
// saves the last, so a parameter would be saved under another's id and lost.
bool SavedStateChecks::hasRepeatedAttribute (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        for (int j = i + 1; j < element.getNumAttributes(); ++j)
            if (element.getAttributeName (i) == element.getAttributeName (j))
                return true;

    for (auto* child : element.getChildIterator())
        if (hasRepeatedAttribute (*child))
            return true;

    return false;
}

// The parameters read each child's "value" as a number.
bool SavedStateChecks::hasUnreadableValue (const juce::XmlElement& state)
{
    for (auto* child : state.getChildIterator())
        if (exponentOverflowsAnInt (child->getStringAttribute ("value").getCharPointer()))
            return true;

    return false;
}

// JUCE reads a number's exponent into an int, ten times the digits so far
// plus the next, without a bound: a tenth significant digit is undefined
// behaviour. Follows its reading of the text: sign, digits with one point,
// then the exponent.
bool SavedStateChecks::exponentOverflowsAnInt (juce::String::CharPointerType number)
{
    constexpr int safeExponentDigits = 9;

    number = number.findEndOfWhitespace();

    if (*number == '-' || *number == '+')
        ++number;

    for (bool pointSeen = false;; ++number)
    {
        if (*number == '.' && ! pointSeen)
            pointSeen = true;
        else if (! number.isDigit())
            break;
    }

    if (*number != 'e' && *number != 'E')
        return false;

    ++number;

    if (*number == '-' || *number == '+')
        ++number;

    while (*number == '0')
        ++number;

    int significantDigits = 0;

    for (; number.isDigit(); ++number)
        ++significantDigits;

    return significantDigits > safeExponentDigits;
}
