#pragma once

// The project-wide harmony blocks the player model, the lead and track
// building share: the master strip, the master chord progression, the
// option slots and the band groove. The project file reads and writes them
// (project/ProjectBlocks.h).

#include "kobu/SessionData.h"
#include "kobu/analysis/Groove.h"

#include <optional>

namespace kobu::ui
{
/** The project-wide blocks track building keeps (master, progression,
    option slots, band groove), captured and applied whole with the project,
    and the strip whose measured groove the band groove is (-1 none). */
struct ProjectBlocks
{
    SessionData::Master master;
    SessionData::Mcp mcp;
    SessionData::OptionSlots options;
    std::optional<groove::Groove> bandGroove;
    int topLoop = -1;
};
} // namespace kobu::ui
