#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace kobu::test
{
/** Points XDG_MUSIC_DIR, for as long as it lives, at a music folder that does
    not exist yet, as in a fresh home; then puts the variable back and removes
    what the test made. */
struct FreshMusicFolder
{
    FreshMusicFolder()
    {
        const char* was = std::getenv ("XDG_MUSIC_DIR");
        before = was != nullptr ? was : "";
        setenv ("XDG_MUSIC_DIR", music.getFullPathName().toRawUTF8(), 1);
    }
    ~FreshMusicFolder()
    {
        setenv ("XDG_MUSIC_DIR", before.c_str(), 1);
        home.deleteRecursively();
    }
    FreshMusicFolder (const FreshMusicFolder&) = delete;
    FreshMusicFolder& operator= (const FreshMusicFolder&) = delete;

    const juce::File home = juce::File::createTempFile ("kobu-fresh-home");
    const juce::File music = home.getChildFile ("Music");
    std::string before;
};
} // namespace kobu::test
