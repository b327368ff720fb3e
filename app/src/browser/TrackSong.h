#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kobu::ui
{
/** One song of the musician's song folders, as the song scan finds it and
    the tracks view lists it. */
struct TrackSong
{
    juce::String path;     ///< full path; the row's identity and the selection's key
    std::string slashPath; ///< UTF-8, back slashes made forward: the name results arrive under
    juce::String folder;   ///< the folder holding the file
    juce::String title;
    juce::String artist;
    double seconds = 0.0; ///< 0 until a length is read
    double bpm = 0.0;     ///< 0 = none
    int pitchClass = -1;  ///< 0..11; -1 = no key
    bool minor = false;
    int state = 0; ///< 0 not read, 1 read with a tempo, 2 read without, 3 failed or refused
};
} // namespace kobu::ui
