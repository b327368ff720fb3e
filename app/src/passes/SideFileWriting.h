#pragma once

#include "kobu/Diagnostics.h"
#include "kobu/library/PassStamps.h"
#include "kobu/library/TextFiles.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace kobu::ui
{
/** Writes one side file of the hearing folder whole: its folder is made
    first, the text goes to a temporary sibling that then replaces the file
    (CR LF line ends when crLf). False when any step failed; the old file is
    then untouched. Any thread. */
inline bool writeSideFile (const juce::File& file, std::string_view text, bool crLf)
{
    const auto path = file.getFullPathName ().toStdString ();
    if (!kobu::library::createFolders (file.getParentDirectory ().getFullPathName ().toStdString ()))
        return false;
    const auto temp = path + ".writing";
    return crLf ? kobu::library::writeFileReplacingWithCrLf (path, text, temp)
                : kobu::library::writeFileReplacing (path, text, temp);
}

/** Reads the stamp index on its first use; a file that cannot be read is
    said in the log once (the index then knows nothing). Message thread. */
inline void readPassStamps (kobu::library::PassStamps* stamps)
{
    if (stamps == nullptr || stamps->loaded ())
        return;
    if (const auto problem = stamps->load (); !problem.empty ())
        kobu::diagLog ("pass stamps: " + juce::String::fromUTF8 (problem.c_str ()));
}

/** Writes the stamp index when it changed; a failed write is said in the log
    under the pass's name (the index is written again at the next change). */
inline void savePassStamps (kobu::library::PassStamps* stamps, const char* pass)
{
    if (stamps != nullptr && stamps->size () > 0 && !stamps->save ())
        kobu::diagLog (juce::String (pass) + ": could not write " + kobu::library::PassStamps::kFileName);
}
} // namespace kobu::ui
