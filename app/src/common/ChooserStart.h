#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** Where a file or folder chooser opens: the folder chosen last (a file's
    own folder) while it is still there, else the user's home folder, never
    the folder the program was started from. */
juce::File chooserStart (const juce::String& lastChosen);

/** Shows the chooser and hands its answer to done. Once the chooser has
    closed and the window it was opened from has the system's focus again,
    the keyboard focus goes back to the component that had it before (none
    when none had it), not to the window's first text field. A save or
    open dialog of the framework's own opens with its name field focused and
    its text selected, so a typed name or path and Return save or open
    that file. */
void launchChooser (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> done);
} // namespace kobu::ui
