#include "SavedStateScanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
constexpr auto npos = std::string_view::npos;

bool isAscii (char c) { return (uint8_t) c < 0x80; }
bool isSpace (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The ASCII characters that JUCE's parser takes into a name.
bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c) || c == '-' || c == '.' || c == ':'
           || c == '_';
}

// JUCE's value tree decodes the value of an attribute named so into a block
// of whatever size the value begins with, unchecked. Quellon saves none.
bool namesABinaryBlock (std::string_view attributeName) { return attributeName.substr (0, 7) == "base64:"; }

bool holdsFewReferences (std::string_view value)
{
    return std::count (value.begin(), value.end(), '&') <= SavedStateScanner::maxReferencesPerValue;
}

size_t countLeading (std::string_view s, bool (*matches) (char))
{
    return (size_t) (std::find_if_not (s.begin(), s.end(), matches) - s.begin());
}
} // namespace

bool SavedStateScanner::isSafeToParse (std::string_view text)
{
    // The parser stops at the first null.
    text = text.substr (0, text.find ('\0'));

    SavedStateScanner scanner (text);
    return isWellFormedUtf8 (text) && scanner.readDocument();
}

// The parser decodes UTF-8 before it compares, and reads past the end of
// text that stops inside a sequence. Overlong forms would let markup such as
// '<' hide from this scan, which reads bytes.
bool SavedStateScanner::isWellFormedUtf8 (std::string_view bytes)
{
    constexpr uint64_t highBits = 0x8080808080808080;

    for (size_t i = 0; i < bytes.size();)
    {
        if (uint64_t eight; bytes.size() - i >= sizeof (eight))
        {
            std::memcpy (&eight, bytes.data() + i, sizeof (eight));

            if ((eight & highBits) == 0)
            {
                i += sizeof (eight);
                continue;
            }
        }

        const auto lead = (uint8_t) bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 4;
        uint8_t secondLow = 0x80, secondHigh = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3;
        else if (lead < 0xf0 || lead > 0xf4)
            return false;

        if (lead == 0xe0)
            secondLow = 0xa0;
        else if (lead == 0xed)
            secondHigh = 0x9f;
        else if (lead == 0xf0)
            secondLow = 0x90;
        else if (lead == 0xf4)
            secondHigh = 0x8f;

        if (bytes.size() - i < length)
            return false;

        const auto second = (uint8_t) bytes[i + 1];

        if (second < secondLow || second > secondHigh)
            return false;

        for (size_t k = 2; k < length; ++k)
            if (((uint8_t) bytes[i + k] & 0xc0) != 0x80)
                return false;

        i += length;
    }

    return true;
}

// Text that ends before the root element closes never loads: the parser
// reports unmatched tags, or returns a root without children, so every
// read refuses at the end of the text.
bool SavedStateScanner::readDocument()
{
    // Before the root element the parser skips instructions, the XML
    // declaration among them, as well as spaces and comments.
    if (! skipSpaceCommentsAndInstructions() || ! startsWith ("<"))
        return false;

    instructionsAllowed = false;

    if (! readElementStart())
        return false;

    while (depth > 0)
        if (! (insideTag ? readInsideTag() : readContent()))
            return false;

    // The parser reads nothing after the root element.
    return true;
}

// A '<' with no name after it is an error to the parser, except where the
// root element may start: there "<!DOCTYPE" begins a declaration whose
// entities it would expand into markup. Both are refused.
bool SavedStateScanner::readElementStart()
{
    ++position;
    std::string_view name;

    if (! readName (name))
        return false;

    if (name.empty() && ! (skipSpaceCommentsAndInstructions() && readName (name) && ! name.empty()))
        return false;

    if (! addToDistinctNames (name))
        return false;

    if (++depth > maxDepth)
        return false;

    insideTag = true;
    numAttributes = 0;
    return true;
}

bool SavedStateScanner::readInsideTag()
{
    if (! skipSpaceCommentsAndInstructions())
        return false;

    if (startsWith ("/>"))
    {
        position += 2;
        return endElement();
    }

    if (startsWith (">"))
    {
        ++position;
        insideTag = false;
        return attributeNamesAreDistinct();
    }

    std::string_view name;

    if (! readName (name) || name.empty())
        return false;

    if (! skipSpaceCommentsAndInstructions() || ! startsWith ("="))
        return false;

    ++position;

    if (! skipSpaceCommentsAndInstructions())
        return false;

    const auto next = text[position];

    if (next == '"' || next == '\'')
        return addAttributeName (name) && readQuotedValue();

    // The locale may make this a space before a quote.
    if (! isAscii (next))
        return false;

    // The parser ends the element at an unquoted value and reads on from
    // there as its parent's content.
    return endElement();
}

bool SavedStateScanner::readContent()
{
    if (! skipSpaceCommentsAndInstructions())
        return false;

    if (! startsWith ("<"))
        return readText();

    if (startsWith ("</"))
    {
        // Any closing tag closes the open element. With no '>' after it the
        // parser stays on it, and every enclosing element closes on it too.
        if (const auto end = text.find ('>', position); end != npos)
            position = end + 1;

        --depth;
        return true;
    }

    if (startsWith ("<![CDATA["))
        return skipPast ("]]>", position + 9);

    return readElementStart();
}

// Up to the next markup, reading comments and references as the parser does.
bool SavedStateScanner::readText()
{
    for (;;)
    {
        const auto markup = text.find ('<', position);

        if (markup == npos || ! readReferencesUpTo (markup))
            return false;

        if (! startsWith ("<!--"))
            return true;

        if (! skipPast ("-->", position + 4))
            return false;
    }
}

bool SavedStateScanner::readQuotedValue()
{
    const auto quote = text[position++];
    const auto end = text.find (quote, position);

    if (end == npos || ! holdsFewReferences (text.substr (position, end - position)) || ! readReferencesUpTo (end))
        return false;

    ++position;
    return true;
}

// A reference holds no quote and no markup, so one that the parser reads
// safely ends before the end given.
bool SavedStateScanner::readReferencesUpTo (size_t end)
{
    for (;;)
    {
        const auto ampersand = text.substr (0, end).find ('&', position);

        if (ampersand == npos)
        {
            position = end;
            return true;
        }

        position = ampersand;

        if (! readReference())
            return false;
    }
}

// The parser reads the predefined entities, character references, and any
// other name as that name's text (there being no declaration to expand it).
// Anything else loses its place: its number readers step over a quote or
// past the end of the text, a name may hold markup that it then parses, and
// an '&' with no ';' after it sends it to the end of the text and back once
// for every '&'.
bool SavedStateScanner::readReference()
{
    constexpr size_t maxDecimalDigits = 12, maxHexDigits = 8;

    const auto body = text.substr (position + 1);
    size_t length = 0;

    if (body.substr (0, 2) == "#x" || body.substr (0, 2) == "#X")
    {
        const auto digits = countLeading (body.substr (2), isHexDigit);
        length = digits > 0 && digits <= maxHexDigits ? 2 + digits : 0;
    }
    else if (body.substr (0, 1) == "#")
    {
        const auto digits = countLeading (body.substr (1), isDigit);
        length = digits > 0 && digits <= maxDecimalDigits ? 1 + digits : 0;
    }
    else
    {
        length = countLeading (body, isNameChar);
    }

    if (length == 0 || body.substr (length, 1) != ";")
        return false;

    position += length + 2;
    return true;
}

// False where the locale decides where the name ends.
bool SavedStateScanner::readName (std::string_view& name)
{
    const auto length = countLeading (text.substr (position), isNameChar);
    name = text.substr (position, length);
    position += length;
    return position == text.size() || isAscii (text[position]);
}

bool SavedStateScanner::endElement()
{
    insideTag = false;
    --depth;
    return attributeNamesAreDistinct();
}

bool SavedStateScanner::addAttributeName (std::string_view name)
{
    if (numAttributes == maxAttributesPerElement || namesABinaryBlock (name) || ! addToDistinctNames (name))
        return false;

    attributeNames[(size_t) numAttributes++] = name;
    return true;
}

bool SavedStateScanner::addToDistinctNames (std::string_view name)
{
    const auto names = distinctNames.begin();
    const auto end = names + numDistinctNames;
    const auto place = std::lower_bound (names, end, name);

    if (place != end && *place == name)
        return true;

    if (numDistinctNames == maxDistinctNames)
        return false;

    std::move_backward (place, end, end + 1);
    *place = name;
    ++numDistinctNames;
    return true;
}

// The parser keeps an attribute named twice, which is not well-formed XML,
// and the value tree made from it answers the first "id" but saves the last,
// so a parameter would be saved under another's id. Sorting the element's
// few names finds a repeat in n log n; the bound on their number keeps the
// value tree, which looks each name up among those before it, linear too.
bool SavedStateScanner::attributeNamesAreDistinct()
{
    const auto names = attributeNames.begin();
    std::sort (names, names + numAttributes);
    return std::adjacent_find (names, names + numAttributes) == names + numAttributes;
}

// What the parser skips between markup: spaces, comments, and instructions
// where it may meet them safely. False at the end of the text.
bool SavedStateScanner::skipSpaceCommentsAndInstructions()
{
    for (;;)
    {
        while (position < text.size() && isSpace (text[position]))
            ++position;

        if (position == text.size())
            return false;

        if (startsWith ("<!--"))
        {
            if (! skipPast ("-->", position + 4))
                return false;
        }
        else if (startsWith ("<?"))
        {
            // Inside the root element the parser takes an instruction for
            // text and goes back before it, for ever.
            if (! instructionsAllowed || ! skipPast ("?>", position + 2))
                return false;
        }
        else
        {
            return true;
        }
    }
}

bool SavedStateScanner::skipPast (std::string_view terminator, size_t from)
{
    const auto end = text.find (terminator, from);

    if (end == npos)
        return false;

    position = end + terminator.size();
    return true;
}
