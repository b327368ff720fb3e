#pragma once

// For tests only: a private application-data folder for one test, the
// permission bits of a file, and a umask for one test.

#include "kobu/AppData.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/stat.h>

namespace kobu::ai::fake
{
/** Points the application-data folder at a new temporary folder and clears
    KOBU_NO_KEYCHAIN for the scope's life; the folder goes with the scope. */
class TempAppData
{
public:
    explicit TempAppData (const char* prefix) : folder (juce::File::createTempFile (prefix))
    {
        folder.createDirectory();
        kobu::setAppDataFolderOverride (folder);
        unsetenv ("KOBU_NO_KEYCHAIN");
    }
    ~TempAppData()
    {
        unsetenv ("KOBU_NO_KEYCHAIN");
        kobu::setAppDataFolderOverride ({});
        folder.deleteRecursively();
    }
    TempAppData (const TempAppData&) = delete;
    TempAppData& operator= (const TempAppData&) = delete;

    const juce::File folder;
};

/** The permission bits of the path itself (a link is not followed), or -1. */
inline int modeOf (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}
/** Sets the process's umask for the scope's life. */
class ScopedUmask
{
public:
    explicit ScopedUmask (mode_t mask) : before (::umask (mask)) {}
    ~ScopedUmask() { ::umask (before); }
    ScopedUmask (const ScopedUmask&) = delete;
    ScopedUmask& operator= (const ScopedUmask&) = delete;

private:
    const mode_t before;
};
} // namespace kobu::ai::fake
