#pragma once

// The few non-ASCII marks the panels and the log lines write, and the way
// into a framework string from UTF-8 bytes: a plain const char* would be
// read as Latin-1 and mangle every dash and dot.
//
//     status = name + dotSeparator () + "same tempo"; // "kick · same tempo"

#include <juce_core/juce_core.h>

#include <string_view>

namespace kobu::ui
{
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
inline juce::String utf8 (std::string_view text) { return juce::String::fromUTF8 (text.data (), (int) text.size ()); }

/** " · " between the parts of one line. */
inline const juce::String& dotSeparator ()
{
    static const juce::String text = utf8 (" \xc2\xb7 ");
    return text;
}

/** " — " before what a line adds. */
inline const juce::String& dashSeparator ()
{
    static const juce::String text = utf8 (" \xe2\x80\x94 ");
    return text;
}

/** " → " from one thing to another. */
inline const juce::String& arrowSeparator ()
{
    static const juce::String text = utf8 (" \xe2\x86\x92 ");
    return text;
}

/** "—" where a value is missing. */
inline const juce::String& dashMark ()
{
    static const juce::String text = utf8 ("\xe2\x80\x94");
    return text;
}

/** "…" after a text cut short or still coming. */
inline const juce::String& ellipsisMark ()
{
    static const juce::String text = utf8 ("\xe2\x80\xa6");
    return text;
}
} // namespace kobu::ui
