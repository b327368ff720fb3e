#pragma once

#include <juce_core/juce_core.h>

namespace kobu
{
/** The per-user folder "Kobu Studio" that holds every settings, log, store and
    side file of the program: $XDG_CONFIG_HOME/Kobu Studio, else
    ~/.config/Kobu Studio.

    It only names the folder and creates nothing: whoever writes a file creates
    the folder (or the file's parent) first; readers treat a missing folder like
    a missing file. Safe from any thread. */
juce::File appDataFolder();

/** Points appDataFolder() at another folder for the whole process (tests use a
    temporary folder). An empty File removes the override. Any thread. */
void setAppDataFolderOverride (const juce::File& folder);

/** The user's music folder for renders, takes and projects: the XDG music
    folder, else ~/Music. Creates nothing. Any thread. */
juce::File musicFolder();

/** musicFolder(), made first when missing (a fresh home often has none), for a
    file dialog that starts there: a name typed into a folder that is not there
    cannot be written. Should the making fail, the save that follows says why.
    Message thread or any thread. */
juce::File madeMusicFolder();
} // namespace kobu
