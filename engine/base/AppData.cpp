/*
 * Decides where settings and music live, from an override, the XDG variables or the home folder,
 * in that order for the settings. The override is state shared by the whole process and is guarded
 * by one mutex.
 */
#include "kobu/AppData.h"

#include <cstdlib>
#include <mutex>

namespace kobu
{
namespace
{
// A function-local static is built on first use, so callers during static initialisation are
// served too.
std::mutex& overrideLock()
{
    static std::mutex m;
    return m;
}

// Hold overrideLock() while using the returned reference.
juce::String& overridePath()
{
    static juce::String path;
    return path;
}

juce::String environment (const char* name)
{
    // Unset and empty variables look alike to callers.
    const char* v = std::getenv (name);
    return v != nullptr ? juce::String::fromUTF8 (v) : juce::String();
}

juce::File homeFolder()
{
    const auto home = environment ("HOME");
    if (juce::File::isAbsolutePath (home))
        return juce::File (home);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// XDG folders only count when absolute; a relative value would make the
// result depend on the working directory.
juce::File xdgOr (const char* variable, const juce::String& fallbackBelowHome)
{
    const auto value = environment (variable);
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);
    return homeFolder().getChildFile (fallbackBelowHome);
}
} // namespace

juce::File appDataFolder()
{
    {
        std::lock_guard<std::mutex> hold (overrideLock());
        if (overridePath().isNotEmpty())
            return juce::File (overridePath());
    }
    return xdgOr ("XDG_CONFIG_HOME", ".config").getChildFile ("Kobu Studio");
}

// An empty File has an empty path, which removes the override.
void setAppDataFolderOverride (const juce::File& folder)
{
    std::lock_guard<std::mutex> hold (overrideLock());
    overridePath() = folder.getFullPathName();
}

juce::File musicFolder()
{
    return xdgOr ("XDG_MUSIC_DIR", "Music");
}

juce::File madeMusicFolder()
{
    const auto music = musicFolder();
    // A failed creation is not reported; the path is returned either way.
    if (! music.isDirectory())
        (void) music.createDirectory();
    return music;
}
} // namespace kobu
