#pragma once

#include <juce_core/juce_core.h>

/** Saved-state texts that a host may hand over unparsed: Quellon's own form,
    and damaged or hostile forms that JUCE's parser hangs or crashes on. Each
    state holds attack at 4.0, away from its default, so that a load shows. */
namespace StateTexts
{
inline const juce::String declaration { R"(<?xml version="1.0" encoding="UTF-8"?> )" };
inline const juce::String attackParam { R"(<PARAM id="attack" value="4.0"/>)" };

/** A state whose root holds the attack PARAM followed by content. */
inline juce::String withContent (const juce::String& content)
{
    return declaration + "<QuellonState>" + attackParam + content + "</QuellonState>";
}

/** Elements nested the given number of levels below the root. */
inline juce::String nested (int levels)
{
    return withContent (juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels));
}

/** An element with the given number of distinct attributes. */
inline juce::String elementWithAttributes (int count)
{
    // Appending to a juce::String takes time in proportion to its length.
    juce::MemoryOutputStream element;
    element << "<b";

    for (int i = 0; i < count; ++i)
        element << " a" << i << "=\"\"";

    return element.toString() + "/>";
}

/** At least the given number of bytes of empty sibling elements. */
inline juce::String siblings (int bytes) { return withContent (juce::String::repeatedString ("<a/>", bytes / 4)); }

/** A state of exactly the given number of bytes: the root holds the attack
    PARAM, then open, the unit as often as it fits, and close; spaces after
    the root, which the parser never reads, make up the rest. */
inline juce::String
    filledTo (int bytes, const juce::String& unit, const juce::String& open = {}, const juce::String& close = {})
{
    const auto frameBytes = (int) withContent (open + close).getNumBytesAsUTF8();
    const auto units = (bytes - frameBytes) / (int) unit.getNumBytesAsUTF8();
    const auto text = withContent (open + juce::String::repeatedString (unit, units) + close);
    return text + juce::String::repeatedString (" ", bytes - (int) text.getNumBytesAsUTF8());
}

/** A state of exactly the given number of bytes whose one attribute value is
    made of references: JUCE's parser appends each piece of a value to a
    string resized to fit, in time growing with the square of its length. */
inline juce::String referenceDenseValue (int bytes) { return filledTo (bytes, "a&lt;", "<b note=\"", "\"/>"); }

/** A state of exactly the given number of bytes whose one attribute value
    ends in the given number of references: there JUCE's parser copies the
    whole value read so far for each piece. */
inline juce::String valueEndingInReferences (int bytes, int references)
{
    return filledTo (bytes, "x", "<b note=\"", juce::String::repeatedString ("&lt;", references) + "\"/>");
}

/** At least the given number of bytes of sibling elements, each with a name
    and an attribute name of its own. */
inline juce::String distinctlyNamedSiblings (int bytes)
{
    juce::MemoryOutputStream content;

    for (int i = 0; (int) content.getDataSize() < bytes; ++i)
        content << "<e" << i << " a" << i << "=\"\"/>";

    return withContent (content.toString());
}

/** A state whose root holds, after the attack PARAM, an element with an
    attribute that JUCE's value tree decodes into a binary block, of the size
    that the value gives before its '.', unchecked. */
inline juce::String binaryAttribute (const juce::String& value)
{
    return withContent (R"(<x base64:a=")" + value + R"("/>)");
}

/** The same attribute on the attack PARAM itself. */
inline juce::String binaryAttributeOnTheParam (const juce::String& value)
{
    return declaration + R"(<QuellonState><PARAM id="attack" value="4.0" base64:b=")" + value + R"("/></QuellonState>)";
}

/** An internal entity that JUCE's parser expands into markup, and then loops
    for ever on the instruction inside it. */
inline juce::String entityExpandedIntoMarkup()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?> <!DOCTYPE QuellonState [<!ENTITY d "<"> )"
           R"(<!ENTITY e "<ab>&lt;?x?>t</ab>">]><QuellonState>)"
           + attackParam + "&e;</QuellonState>";
}

/** An entity that names itself: JUCE's expansion recurses until the stack
    runs out. */
inline juce::String selfReferencingEntity()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?> <!DOCTYPE QuellonState [<!ENTITY e "x&e;">]>)"
           "<QuellonState>"
           + attackParam + "<t>&e;</t></QuellonState>";
}

/** Ten entities, each naming the one before ten times. */
inline juce::String tenfoldEntities()
{
    juce::String entities { R"(<!ENTITY e0 "x">)" };

    for (int i = 1; i < 10; ++i)
        entities << "<!ENTITY e" << i << " \"" << juce::String::repeatedString ("&e" + juce::String (i - 1) + ";", 10)
                 << "\">";

    return R"(<?xml version="1.0" encoding="UTF-8"?> <!DOCTYPE QuellonState [)" + entities + "]><QuellonState>"
           + attackParam + "<t>&e9;</t></QuellonState>";
}
} // namespace StateTexts
