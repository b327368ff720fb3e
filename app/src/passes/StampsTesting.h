#pragma once

// For tests only: the stamp index as a program from before its entries
// carried their analysis wrote it.

#include "kobu/library/PassStamps.h"

#include <juce_core/juce_core.h>

#include <string>

namespace kobu::test
{
/** Rewrites the index in file in the old form: the old header, and each
    line without its analysis column (the fourth). */
inline void rewriteStampsInTheOldForm (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString ());
    lines.removeEmptyStrings ();
    lines.set (0, juce::String (std::string (kobu::library::PassStamps::kOldHeader)));
    for (int i = 1; i + 1 < lines.size (); ++i)
    {
        const auto& line = lines[i];
        const int settledEnd = line.indexOf (line.indexOf (line.indexOf (",") + 1, ",") + 1, ",");
        lines.set (i, line.substring (0, settledEnd) + line.substring (line.indexOf (settledEnd + 1, ",")));
    }
    file.replaceWithText (lines.joinIntoString ("\r\n") + "\r\n");
}
} // namespace kobu::test
