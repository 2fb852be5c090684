/*
 * Checks SavedStateScanner::isSafeToParse against two tables of texts, one whose rows must be
 * accepted and one whose rows must be refused, both run through the same parameterised test. Most
 * texts start from an empty saved state produced by StateTexts, and the helpers below edit it:
 * inRoot places content inside the root, withoutDeclaration strips the leading declaration, and
 * withDistinctNames and references build texts that sit exactly at one of the scanner's bounds or
 * one step past it. Every text is a std::string of raw bytes, so rows can hold invalid UTF-8,
 * nulls, a byte order mark or a text cut off part way.
 */
#include "processor/SavedStateScanner.h"
#include "support/StateTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Built of bytes: some texts here are not UTF-8, or not ASCII.
std::string inRoot (const std::string& content)
{
    // Starting from the text of a state with no extra content gives every row the same
    // declaration, root element and PARAM element as a real saved state, so a row differs from a
    // valid state only in what it adds.
    const auto empty = StateTexts::withContent ({}).toStdString();
    // rfind takes the last closing root tag, so the content goes after every child the skeleton
    // already holds, as the root's final content, and whatever follows that tag is kept after it.
    const auto end = empty.rfind ("</QuellonState>");
    return empty.substr (0, end) + content + empty.substr (end);
}

// Precondition: text must begin with StateTexts::declaration byte for byte, because the cut counts
// bytes and does not look for the declaration.
std::string withoutDeclaration (const std::string& text)
{
    // The length of the declaration is cast to size_t because substr takes an unsigned position;
    // the declaration itself is dropped and everything after it is kept unchanged.
    return text.substr ((size_t) StateTexts::declaration.length());
}

// Byte copies of the declaration and of the attack PARAM element, for rows that build the root by
// hand rather than through inRoot, so that a hand-built root still carries the same parameter
// element as the skeleton.
const std::string declaration = StateTexts::declaration.toStdString();
const std::string param = StateTexts::attackParam.toStdString();

// Elements named apart, up to the given number of names in the whole text.
std::string withDistinctNames (int count)
{
    const auto namesOfAnEmptyState = 4; // QuellonState, PARAM, id, value
    std::string content;

    // The loop adds one empty element per name still missing, named n4, n5 and so on. For example,
    // a count of 6 adds <n4/><n5/>, which gives six distinct names in the whole text. A count of 4
    // or less adds nothing, so the result is the bare skeleton.
    for (int i = namesOfAnEmptyState; i < count; ++i)
        content += "<n" + std::to_string (i) + "/>";

    return inRoot (content);
}

// Joins count copies of reference with nothing between them, so a value holds exactly count
// references. A count of zero or less gives an empty string. The tables call it with the scanner's
// per-value bound, or that bound plus one, to land on either side of the limit.
std::string references (const std::string& reference, int count)
{
    std::string repeated;

    for (int i = 0; i < count; ++i)
        repeated += reference;

    return repeated;
}

// One row of a table: name becomes the test's name through the instantiations' lambdas, text is
// the bytes handed to the scanner, and safe is the verdict the scanner must return for them.
struct ScannedText
{
    const char* name;
    std::string text;
    bool safe;
};

class SavedStateScannerTest : public ::testing::TestWithParam<ScannedText>
{
};

// Each row is checked with EXPECT_EQ, so a wrong verdict is reported for that row alone and the
// other rows still run.
TEST_P (SavedStateScannerTest, TellsWhetherJuceMayParseIt)
{
    // The text is passed as it stands, with no trimming or re-encoding, so the scanner sees
    // exactly the bytes the row built, including any embedded null.
    EXPECT_EQ (SavedStateScanner::isSafeToParse (GetParam().text), GetParam().safe);
}

// Markup inside comments, CDATA and quoted values is read as what it is.
INSTANTIATE_TEST_SUITE_P (
    Safe,
    SavedStateScannerTest,
    ::testing::Values (
        ScannedText { "asSaved", inRoot (""), true },
        ScannedText { "withoutDeclaration", withoutDeclaration (inRoot ("")), true },
        ScannedText { "spacesAndCommentsBeforeTheDeclaration", "\r\n \t<!-- x -->" + inRoot (""), true },
        ScannedText { "instructionsAndCommentsBeforeTheRoot",
                      declaration + "<?a b?><!--<?x?>-->\n" + withoutDeclaration (inRoot ("")),
                      true },
        ScannedText { "markupInsideAComment", inRoot ("<!-- <?x?> <!DOCTYPE a> <a><a> > -- ' \" & -->"), true },
        ScannedText { "markupInsideCData", inRoot ("<![CDATA[<?x?><!DOCTYPE a><a><a>&e;]]>"), true },
        ScannedText { "markupInsideQuotedValues",
                      inRoot (R"(<b x="<?x?><!DOCTYPE a><a>'>" y='"<a><a>' z = ">"/>)"),
                      true },
        ScannedText { "commentsInsideATag", inRoot ("<b <!-- > --> x <!--/>-->= <!---->\"1\"/>"), true },
        ScannedText { "references",
                      inRoot (R"(<b x="&amp;&LT;&gt;&quot;&apos;&#60;&#x3c;&#000000000060;&#x0001F600;&nbsp;"/>)"
                              "&lt;&#60;&name.with-chars:1;"),
                      true },
        // JUCE reads references in element text in linear time.
        ScannedText { "referencesAtTheBoundInEachValue",
                      inRoot ("<b x=\"" + references ("&lt;", SavedStateScanner::maxReferencesPerValue) + "\" y='"
                              + references ("&#60;", SavedStateScanner::maxReferencesPerValue) + "'>"
                              + references ("&amp;", 1000) + "</b>"),
                      true },
        ScannedText { "textBeyondAscii", inRoot (u8"<b x=\"\u00e9\u20ac\U0001f600\">\u00e9\u2003</b>"), true },
        ScannedText { "nestingAtTheBound", StateTexts::nested (SavedStateScanner::maxDepth - 1).toStdString(), true },
        ScannedText {
            "attributesAtTheBound",
            inRoot (StateTexts::elementWithAttributes (SavedStateScanner::maxAttributesPerElement).toStdString()),
            true },
        ScannedText { "distinctNamesAtTheBound", withDistinctNames (SavedStateScanner::maxDistinctNames), true },
        ScannedText { "sameNameInDifferentElements", inRoot (R"(<b id="x"><c id="y"/></b>)"), true },
        // JUCE's value tree decodes only attributes whose names begin
        // "base64:" exactly.
        ScannedText { "namesThatOnlyResembleABinaryBlock",
                      inRoot (R"(<base64:b base64="-1." Base64:a="-1." a.base64:b="-1." base64a="-1."/>)"),
                      true },
        ScannedText { "anyClosingTagClosesTheElement", inRoot ("<b></c>"), true },
        ScannedText { "closingTagWithoutEndClosesEveryElement", "<QuellonState>" + param + "<b><c></c", true },
        ScannedText { "unquotedValueEndsTheElement", inRoot ("<b x=1>text"), true },
        ScannedText { "whateverFollowsTheRoot", inRoot ("") + "<?x?>text<!DOCTYPE a>&<", true },
        ScannedText { "whateverFollowsANull", inRoot ("") + std::string (1, '\0') + "<?x?>text", true }),
    [] (const auto& p) { return std::string (p.param.name); });

// Every row here expects false. The texts range from entity and document type declarations to
// over-long or cut-off references, overlong UTF-8 encodings of the less-than sign, names and
// spacing beyond ASCII, and texts that end too early, down to the empty text. GoogleTest requires
// the row names within one instantiation to be unique and made only of letters, digits and
// underscores, which every name in both tables follows.
INSTANTIATE_TEST_SUITE_P (
    Refused,
    SavedStateScannerTest,
    ::testing::Values (
        ScannedText { "entityExpandedIntoMarkup", StateTexts::entityExpandedIntoMarkup().toStdString(), false },
        ScannedText { "selfReferencingEntity", StateTexts::selfReferencingEntity().toStdString(), false },
        ScannedText { "documentTypeWithoutEntities",
                      "<!DOCTYPE QuellonState>" + withoutDeclaration (inRoot ("")),
                      false },
        ScannedText { "entityDeclarationInsideTheRoot", inRoot (R"(<!ENTITY e "x">)"), false },
        ScannedText { "nestingBeyondTheBound", StateTexts::nested (SavedStateScanner::maxDepth).toStdString(), false },
        ScannedText {
            "attributesBeyondTheBound",
            inRoot (StateTexts::elementWithAttributes (SavedStateScanner::maxAttributesPerElement + 1).toStdString()),
            false },
        ScannedText { "distinctNamesBeyondTheBound",
                      withDistinctNames (SavedStateScanner::maxDistinctNames + 1),
                      false },
        ScannedText { "attributeNamedTwice", inRoot (R"(<b id="x" value="1" id="y"/>)"), false },
        ScannedText { "attributeNamedTwiceOnTheRoot",
                      R"(<QuellonState a="1" a="2">)" + param + "</QuellonState>",
                      false },
        ScannedText { "binaryBlock", inRoot (R"(<b base64:a="3.aGk"/>)"), false },
        ScannedText { "binaryBlockWithoutAName", inRoot (R"(<b base64:="-1."/>)"), false },
        ScannedText { "binaryBlockOnTheRoot", R"(<QuellonState base64:a="-1.">)" + param + "</QuellonState>", false },
        ScannedText { "referencesBeyondTheBoundInAValue",
                      inRoot ("<b x=\"" + references ("&amp;", SavedStateScanner::maxReferencesPerValue + 1) + "\"/>"),
                      false },
        ScannedText { "referencesBeyondTheBoundInTheParamsValue",
                      "<QuellonState><PARAM id='attack' value='4"
                          + references ("&#x30;", SavedStateScanner::maxReferencesPerValue + 1) + "'/></QuellonState>",
                      false },
        ScannedText { "instructionBeforeTextInsideTheRoot", inRoot ("<?x?>text"), false },
        ScannedText { "instructionInsideTheRootsTag", "<QuellonState <?x?>>" + param + "</QuellonState>", false },
        ScannedText { "instructionInsideAChild", inRoot ("<b><?x?></b>"), false },
        ScannedText { "unterminatedInstructionBeforeTheRoot",
                      "<?xml version=\"1.0\"" + withoutDeclaration (inRoot ("")),
                      false },
        ScannedText { "unterminatedComment", inRoot ("<!-- x"), false },
        ScannedText { "unterminatedCData", inRoot ("<![CDATA[ x"), false },
        ScannedText { "unterminatedValue", inRoot (R"(<b x="1/>)"), false },
        ScannedText { "ampersandWithoutSemicolon", inRoot (R"(<b x="R&D"/>)"), false },
        ScannedText { "ampersandsWithoutSemicolonInText", inRoot ("&&&&"), false },
        ScannedText { "referenceHoldingMarkup", inRoot ("&<a><a>;"), false },
        ScannedText { "hexReferenceAtTheEnd", "<QuellonState>" + param + "&#x", false },
        ScannedText { "hexReferenceCutShort", inRoot (R"(<b x="&#x"/>)"), false },
        ScannedText { "decimalReferenceOverAQuote", inRoot (R"(<b x="&#1"/>2;"/>)"), false },
        ScannedText { "decimalReferenceTooLong", inRoot (R"(<b x="&#1234567890123;"/>)"), false },
        ScannedText { "hexReferenceTooLong", inRoot (R"(<b x="&#x123456789;"/>)"), false },
        ScannedText { "overlongLessThan",
                      inRoot ("\xc0\xbc"
                              "a>"),
                      false },
        ScannedText { "threeByteOverlongLessThan",
                      inRoot ("\xe0\x80\xbc"
                              "a>"),
                      false },
        ScannedText { "textEndsInsideASequence", inRoot ("") + "\xcd", false },
        ScannedText { "nameBeyondAscii", inRoot (u8"<b\u00e9/>"), false },
        ScannedText { "attributeNameBeyondAscii", inRoot (u8"<b \u00e9=\"1\"/>"), false },
        ScannedText { "spaceBeyondAsciiBeforeAValue", inRoot (u8"<b x=\u2003\"<a>\"/>"), false },
        ScannedText { "textBeforeTheRoot", "hello" + inRoot (""), false },
        ScannedText { "byteOrderMark", "\xef\xbb\xbf" + inRoot (""), false },
        ScannedText { "tagWithoutName", inRoot ("< >"), false },
        ScannedText { "endsInsideTheRoot", "<QuellonState>" + param, false },
        ScannedText { "endsInsideTheRootsTag", R"(<QuellonState a="1")", false },
        ScannedText { "nullInsideTheRoot",
                      "<QuellonState>" + std::string (1, '\0') + param + "</QuellonState>",
                      false },
        ScannedText { "empty", "", false }),
    [] (const auto& p) { return std::string (p.param.name); });
} // namespace
