#include "SavedStateChecks.h"

#include "SavedStateScanner.h"

bool SavedStateChecks::isSafeToParse (const void* data, int sizeInBytes)
{
    const auto text = wrappedText (data, sizeInBytes);
    return text.size() <= (size_t) maxTextBytes && SavedStateScanner::isSafeToParse (text);
}

bool SavedStateChecks::isSafeToRestore (const juce::XmlElement& state) { return ! hasUnreadableValue (state); }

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
