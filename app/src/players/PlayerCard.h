#pragma once

// What a strip keeps beside its player and a favourite carries with it: its
// crate, its pick and the modes it had before SYNTH or KIT.

#include <array>
#include <string>
#include <vector>

namespace kobu::ui::wholeplayer
{
/** One candidate sample of a strip's or a pad's crate. */
struct CrateEntry
{
    std::string path;
    int transpose = 0; ///< semitones
    bool wild = false;
};

/** What a strip keeps beside its player: its crate and pick, each pad's
    crate and pick, and the modes it had before SYNTH or KIT. */
struct Card
{
    std::string name;
    std::string child;
    std::vector<CrateEntry> crate;
    int pick = 0; ///< never negative
    std::array<std::vector<CrateEntry>, 8> padCrates {};
    std::array<int, 8> padPick {}; ///< never negative
    bool synthChosen = false;
    int modeBeforeSynth = 0; ///< a PlayMode
    int modeBeforeKit = 0; ///< a PlayMode
    bool handLoaded = false;
};
} // namespace kobu::ui::wholeplayer
