#pragma once

#include "kobu/AppData.h"

#include <juce_core/juce_core.h>

namespace kobu::test
{
/** Points the application-data folder at a fresh temporary folder for as long
    as it lives (settings files and log lines of one test stay apart), then
    removes the override and the folder. The folder itself is not created:
    code that writes must create it, as it does in the real one.

        kobu::test::ScopedAppDataFolder data;
        map.save();
        EXPECT_TRUE (data.folder.getChildFile ("midi-map.json").existsAsFile()); */
struct ScopedAppDataFolder
{
    ScopedAppDataFolder()
        : folder (juce::File::createTempFile ("kobu-data"))
    {
        setAppDataFolderOverride (folder);
    }
    ~ScopedAppDataFolder()
    {
        setAppDataFolderOverride ({});
        folder.deleteRecursively();
    }
    ScopedAppDataFolder (const ScopedAppDataFolder&) = delete;
    ScopedAppDataFolder& operator= (const ScopedAppDataFolder&) = delete;

    const juce::File folder;
};
} // namespace kobu::test
