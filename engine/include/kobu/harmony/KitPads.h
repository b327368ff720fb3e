#pragma once

// The eight pads of a KIT strip. A pad index 0..7 is a row of kKitPads
// everywhere: kit parts, pad crates, the engine's pads and MIDI.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** One pad: its display name, its lane word in grids and model replies, the
    library instrument (0..17) whose one-shots it loads and its General MIDI
    percussion note. */
struct KitPad
{
    const char* name;
    const char* lane;
    int32_t instrument;
    int32_t gmNote;
};

inline constexpr int kKitPadCount = 8;

/** The pads in pad order. Both hat pads hold the hi-hat instrument; the
    cymbal pad's lane word is "crash". */
inline constexpr std::array<KitPad, kKitPadCount> kKitPads = { {
    { "kick", "kick", 0, 36 },
    { "snare", "snare", 2, 38 },
    { "clap", "clap", 3, 39 },
    { "closed hat", "chat", 5, 42 },
    { "open hat", "ohat", 5, 46 },
    { "perc", "perc", 4, 75 },
    { "tom", "tom", 1, 45 },
    { "cymbal", "crash", 7, 49 },
} };

/** The pad a lane word names, or -1. Blanks, tabs and carriage returns are
    dropped wherever they stand and letters compared in lower case; besides
    the lane words, "rim" is the snare, "htom" the tom and "ride" the cymbal. */
int padIndexForLane (std::string_view lane);

/** The text after the last '/' or '\', a view into the argument; the whole
    argument when it has neither. */
std::string_view fileNamePart (std::string_view path) noexcept;

/** True for the lower-case words "fill", "fills", "roll", "rolls", "riser",
    "risers". */
bool isFillWord (std::string_view lowerWord) noexcept;

/** True when some word, lower-cased, is a fill word. */
bool wordsSayFill (const std::vector<std::string>& words);
} // namespace kobu::library
