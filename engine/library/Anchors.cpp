/*
 * Converts spoken or typed words to anchors and anchors back to display names, and maps shelf and
 * instrument numbers to small role and writer codes, all without shared state.
 */
#include "kobu/library/Anchors.h"

#include "kobu/library/SampleTags.h"

#include <cctype>
#include <string>

namespace kobu::library
{
std::optional<Anchor> anchorFromWord (std::string_view word)
{
    // Only letters and digits survive, in upper case, so "poly-loop" and "POLY_LOOP" both become
    // POLYLOOP. The whole key must match, so "poly loops" gives nullopt.
    std::string key;
    for (const char c : word)
        if (std::isalnum ((unsigned char) c))
            key += (char) std::toupper ((unsigned char) c);
    if (key == "POLYLOOP")
        return Anchor::PolyLoop;
    if (key == "MONOLOOP")
        return Anchor::MonoLoop;
    if (key == "BASSMELODY" || key == "BASS" || key == "BASSLINE")
        return Anchor::BassMelody;
    if (key == "MAINMELODY" || key == "MELODY")
        return Anchor::MainMelody;
    if (key == "CHORDPROGRESSION" || key == "CHORDS")
        return Anchor::ChordProgression;
    if (key == "AUTO")
        return Anchor::Auto;
    return std::nullopt;
}

std::string_view anchorName (int anchor) noexcept
{
    switch (anchor)
    {
        case 1: return "POLY LOOP";
        case 2: return "MONO LOOP";
        case 3: return "BASS MELODY";
        case 4: return "MAIN MELODY";
        case 5: return "CHORD PROGRESSION";
        default: return "AUTO";
    }
}

int shelfPitchRole (int shelf) noexcept
{
    if (shelf < 0 || shelf >= kShelfCount)
        return 2;
    // The role follows the shelf's name, not its position: shelves may be reordered freely, but
    // renaming "Bass" or "Harmony" here or in kShelves turns that role into 2.
    const auto name = kShelves[(size_t) shelf].name;
    return name == "Bass" ? 0 : name == "Harmony" ? 1 : 2;
}

int writerOfInstrument (int instrument) noexcept
{
    if (instrument < 0 || instrument > 17)
        return -1;
    if (instrument <= 9)
        return 0;
    if (instrument <= 11)
        return 1;
    if (instrument <= 13)
        return 2;
    if (instrument <= 15)
        return 3;
    return 4;
}
} // namespace kobu::library
