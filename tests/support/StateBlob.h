#pragma once

#include <juce_core/juce_core.h>

/** State text wrapped as JUCE's AudioProcessor wraps it ("VC2!", the length,
    the text, a null), unparsed: a host hands such blobs over as they are. */
inline juce::MemoryBlock wrapStateText (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    out.flush();
    return block;
}
