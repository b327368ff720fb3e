#pragma once

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** Where a file or folder chooser opens: the folder chosen last (a file's
    own folder) while it is still there, else the user's home folder, never
    the folder the program was started from. */
juce::File chooserStart (const juce::String& lastChosen);
} // namespace kobu::ui
