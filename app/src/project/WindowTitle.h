#pragma once

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** The main window's title, as desktop programs name their documents: the
    project's name and the program's, marked with "*" while it holds work
    not saved ("*Night drive — Kobu Studio"); a project never saved is
    "Untitled" once it holds work, and a fresh one names only the program.
    Pure. */
juce::String windowTitle (const juce::File& project, bool unsaved);
} // namespace kobu::ui
