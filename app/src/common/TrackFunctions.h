#pragma once

// Small functions of the tracks view that the strips, the deck, the song scan
// and the favourites code share. Each acts only on its arguments and touches
// no file.

#include "kobu/SessionData.h"

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <utility>

namespace kobu::harmony
{
/** The short key label: "Am", "Eb", "C#m", "B"; flats where the key prefers
    them; "—" for a pitch class below 0. */
juce::String keyLabel (int pitchClass, bool minor);
} // namespace kobu::harmony

namespace kobu::ui
{
/** A song's length as "3:07" or "1:02:05", rounded to whole seconds; empty for
    0 or less. */
std::string durationText (double seconds);

/** A tempo to a tenth: "120" when that lies within 0.05 of a whole number,
    else "123.5"; empty for a tempo that is not finite. */
juce::String bpmText (double tempo);
} // namespace kobu::ui

namespace kobu
{
/** The file name cleaned (extension, underscores, a leading track number and
    runs of spaces gone) and the text after its first " - " or " – "
    separator, or empty. */
std::pair<std::string, std::string> titleArtistFromFileName (std::string_view fileName);

/** Title and artist of a song file: "Artist - Title" names split, then the
    file's own tags (trimmed) win when not empty. The title is never empty for
    a non-empty file name. */
std::pair<std::string, std::string> songTitleArtist (std::string_view fileName, std::string_view artistTag,
                                                     std::string_view titleTag);

/** The wildcard of every audio format the sample loader reads ("*.wav;*.aif;
    ..."), built once on first use and then shared; any thread. */
const juce::String& audioFileWildcard();

/** How many times the wildcard was built (once per run): a test seam. */
int audioFileWildcardBuilds() noexcept;

/** Turns the player's mute and solo off, as a new player has them. */
void clearMuteSolo (SessionData::Player& player);
} // namespace kobu
