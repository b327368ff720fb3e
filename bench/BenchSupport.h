#pragma once

// What the interface benchmarks share: the framework's GUI services for the
// whole run and a private application-data folder per benchmark.

#include "kobu/AppData.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::bench
{
/** Kept for the whole run: shutting the framework down from a static
    destructor at exit would run after the statics it needs are gone. */
inline void guiServices() { [[maybe_unused]] static auto* services = new juce::ScopedJuceInitialiser_GUI(); }

/** A private application-data folder while it lives. */
struct Folder
{
    Folder()
    {
        folder = juce::File::createTempFile ("kobu-bench");
        folder.createDirectory();
        setAppDataFolderOverride (folder);
    }
    ~Folder()
    {
        setAppDataFolderOverride ({});
        folder.deleteRecursively();
    }
    juce::File folder;
};
} // namespace kobu::bench
