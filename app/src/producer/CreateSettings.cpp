/*
 * Turns the choices held in a CreateSettings into answers for the panel and the build. A menu
 * answer overwrites one row's instrument fields; the const queries then derive the song request,
 * counts, header and default check from the fields on each call. Nothing is cached, so fields may
 * be edited directly between calls.
 */
#include "CreateSettings.h"

#include <algorithm>

namespace kobu::ui
{
void CreateSettings::Row::applyMenuAnswer (int32_t family, int32_t answer, const std::string& word)
{
    // Everything but on and mode is reset first, so no earlier choice survives beside the new one;
    // the special answers then return with shelf at -1, ignoring family.
    anyInstrument = false;
    kit = false;
    preset.clear();
    ownInstrument.clear();
    shelf = -1;
    instrument = -1;
    switch (answer)
    {
        case kMenuRandom: anyInstrument = true; return;
        case kMenuDrumKit: kit = true; return;
        case kMenuSynthPreset: preset = word; return;
        default: break;
    }
    shelf = family;
    // Out of range means any instrument, but the shelf stays: family 4 with answer -1 gives shelf
    // 4, instrument -1.
    instrument = answer >= 0 && answer <= 17 ? answer : -1;
    ownInstrument = word;
}

CreateSettings::SongAsk CreateSettings::songAsk() const
{
    SongAsk ask;
    if (song)
    {
        ask.lit = songLit;
        ask.energy = songEnergy;
    }
    return ask;
}

int CreateSettings::rowsOn() const noexcept
{
    return (int) std::count_if (rows.begin(), rows.end(), [] (const Row& row) { return row.on; });
}

int CreateSettings::rowsOnWith (int mode) const noexcept
{
    return (int) std::count_if (rows.begin(), rows.end(),
                                [mode] (const Row& row) { return row.on && row.mode == mode; });
}

bool CreateSettings::isDefault() const noexcept
{
    if (keepBpm || keepKey || ! song || fillCount != 3)
        return false;
    for (int i = 0; i < kSectionTypes; ++i)
        if (! songLit[(size_t) i] || songEnergy[(size_t) i] != 0)
            return false;
    return std::all_of (rows.begin(), rows.end(), [] (const Row& r) {
        return r.on && r.mode == 0 && r.shelf < 0 && r.instrument < 0 && ! r.kit && r.preset.empty()
               && ! r.anyInstrument;
    });
}

std::string CreateSettings::headerText() const
{
    std::string text = std::to_string (rowsOn()) + " on";
    const char* modeWords[3] = { " AI", " MIDI", " RND" };
    // A row that is on with a mode outside 0..2 counts in the total but in no part.
    for (int m = 0; m < 3; ++m)
        if (const int n = rowsOnWith (m); n > 0)
            text += " \xc2\xb7 " + std::to_string (n) + modeWords[m];
    return text;
}
} // namespace kobu::ui
