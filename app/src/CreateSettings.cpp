#include "CreateSettings.h"

namespace kobu::ui
{
void CreateSettings::Row::applyMenuAnswer (int32_t family, int32_t answer, const std::string& word)
{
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

std::string CreateSettings::headerText() const
{
    int on = 0, perMode[3] = {};
    for (const auto& row : rows)
        if (row.on)
        {
            ++on;
            if (row.mode >= 0 && row.mode < 3)
                ++perMode[row.mode];
        }
    std::string text = std::to_string (on) + " on";
    const char* modeWords[3] = { " AI", " MIDI", " RND" };
    for (int m = 0; m < 3; ++m)
        if (perMode[m] > 0)
            text += " \xc2\xb7 " + std::to_string (perMode[m]) + modeWords[m];
    return text;
}
} // namespace kobu::ui
