#pragma once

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
} // namespace kobu::ui
