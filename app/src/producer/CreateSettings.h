#pragma once

#include "kobu/Note.h"
#include "kobu/harmony/SongForm.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kobu::ui
{
/** What the musician asks of a build on the CREATE panel, and the facts of
    the eight visible strips as BUILD found them. A plain value: the panel
    edits one, BUILD copies it and adds the strip facts, the producer keeps its
    own copy for the whole build. */
struct CreateSettings
{
    static constexpr int kRows = 8;
    static constexpr int kSectionTypes = library::kSectionTypeCount;

    /** The menu's special instrument answers. */
    static constexpr int kMenuRandom = -2;
    static constexpr int kMenuDrumKit = -3;
    static constexpr int kMenuSynthPreset = -4;

    /** One player row: whether and how the build may touch its strip. */
    struct Row
    {
        bool on = true;
        int32_t mode = 0;           ///< 0 AI, 1 MIDI (new part, same sound), 2 RND (a sample by chance)
        int32_t shelf = -1;         ///< the shelf 0..7 the instrument must come from; -1 any
        int32_t instrument = -1;    ///< the instrument 0..17 the strip must have; -1 any
        std::string ownInstrument;  ///< the musician's own instrument word chosen with it
        bool anyInstrument = false; ///< RANDOM: any instrument in the library
        bool kit = false;           ///< DRUM KIT: the strip must be the kit
        std::string preset;         ///< SYNTH PRESET: the synth playing this preset

        /** Writes the instrument menu's answer: RANDOM (kMenuRandom), DRUM KIT
            (kMenuDrumKit), SYNTH PRESET (kMenuSynthPreset, word the preset),
            AUTO or a shelf (-1, family the shelf or -1) or an instrument 0..17
            with its own word. `on` and `mode` are left alone. */
        void applyMenuAnswer (int32_t family, int32_t instrument, const std::string& word);
    };

    /** The song request as the dry run reads it. */
    struct SongAsk
    {
        std::array<bool, kSectionTypes> lit {};
        std::array<int32_t, kSectionTypes> energy {};
    };

    std::array<Row, kRows> rows {};
    bool keepBpm = false;
    bool keepKey = false;
    /** SONG (true) or LOOP (false). */
    bool song = true;
    /** Per section type (intro … bridge): the types the song may use. */
    std::array<bool, kSectionTypes> songLit = { true, true, true, true, true, true };
    /** Per section type: the energy 1..5 the musician pinned, 0 when not pinned. */
    std::array<int32_t, kSectionTypes> songEnergy {};
    /** One-bar fills to ask for, 1..6; counts only with SONG. */
    int32_t fillCount = 3;

    // The facts of the visible strips, filled when BUILD is pressed.
    std::array<int32_t, kRows> stripInstrument = { -1, -1, -1, -1, -1, -1, -1, -1 };
    /** 0 a sample strip, 1 the synth, 2 a drum kit. */
    std::array<int32_t, kRows> stripEngine {};
    std::array<bool, kRows> stripInSlice {};
    std::array<std::string, kRows> stripPreset {};
    /** Bit n - 1 set when pad n (1..8) holds a sample. */
    std::array<uint8_t, kRows> stripPadMask {};
    /** The notes each strip plays (pad index as the pitch on a kit), so that
        a strip the build keeps can be shown to the writers beside it. */
    std::array<std::vector<Note>, kRows> stripNotes {};

    /** The lit types and pinned energies with SONG; nothing lit or pinned
        with LOOP. */
    SongAsk songAsk() const;

    /** The number of rows whose on flag is set. */
    int rowsOn() const noexcept;
    /** The number of rows that are on and whose mode is `mode`. */
    int rowsOnWith (int mode) const noexcept;

    /** The panel header: rows on, then rows on per mode, each part only when
        above 0 ("8 on · 8 AI", "6 on · 4 AI · 1 MIDI · 1 RND"). */
    std::string headerText() const;

    /** True when the panel part asks nothing of a build: tempo and key left to
        the producer, SONG with every section type and no pinned energy, three
        fills, and every row on, AI, with nothing pinned. A row's own word and
        the strip facts are not looked at. */
    bool isDefault() const noexcept;
};
} // namespace kobu::ui
