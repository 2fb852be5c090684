#pragma once

#include <array>
#include <string_view>

/** Reads saved-state text in one pass, step for step as JUCE's XML parser
    will read it but building nothing, and tells whether that parser can be
    handed it. The parser expands entities of a document type declaration into
    markup, recurses once per level of nesting, and never returns from an
    instruction inside an element; this scan refuses such text in time
    proportional to its length and in constant memory.

    Following the parser's steps keeps the two agreeing on what is markup and
    what is a comment, a CDATA section, a quoted value or a reference. Where
    the parser would reject the text anyway, or could read it either way (it
    asks the host's locale whether a character beyond ASCII is a letter or a
    space), the scan refuses.
*/
class SavedStateScanner
{
public:
    /** A saved state has two levels: the root and its PARAM children. */
    static constexpr int maxDepth = 16;

    /** A saved element has at most two attributes. */
    static constexpr int maxAttributesPerElement = 64;

    /** Different element and attribute names in one state: a saved state
        has four. JUCE pools every name in one sorted array, where each new
        one costs time in proportion to those before it. */
    static constexpr int maxDistinctNames = 256;

    /** References (such as "&lt;") in one attribute value: a saved value
        holds none. JUCE's parser copies the value read so far once for each
        piece on either side of a reference, so its cost grows with the
        value's length times their number. */
    static constexpr int maxReferencesPerValue = 64;

    /** False for text, up to its first null, that JUCE's parser could hang
        or crash on, or spend more than linear time on, or whose elements
        name an attribute twice or one beginning "base64:", which JUCE's
        value tree decodes into a binary block. */
    static bool isSafeToParse (std::string_view text);

private:
    explicit SavedStateScanner (std::string_view textToScan) : text (textToScan) {}

    static bool isWellFormedUtf8 (std::string_view bytes);

    bool readDocument();
    bool readElementStart();
    bool readInsideTag();
    bool readContent();
    bool readText();
    bool readQuotedValue();
    bool readReferencesUpTo (size_t end);
    bool readReference();
    bool readName (std::string_view& name);
    bool endElement();
    bool addAttributeName (std::string_view name);
    bool addToDistinctNames (std::string_view name);
    bool attributeNamesAreDistinct();
    bool skipSpaceCommentsAndInstructions();
    bool skipPast (std::string_view terminator, size_t from);
    bool startsWith (std::string_view prefix) const { return text.substr (position, prefix.size()) == prefix; }

    const std::string_view text;
    size_t position = 0;
    int depth = 0;
    bool insideTag = false;
    bool instructionsAllowed = true;
    std::array<std::string_view, maxAttributesPerElement> attributeNames;
    int numAttributes = 0;
    std::array<std::string_view, maxDistinctNames> distinctNames; // sorted
    int numDistinctNames = 0;
};
