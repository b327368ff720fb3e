#pragma once

// What a progression option's loop re-pick puts on a strip, as a plain
// function of the captured player, the pick and its decoded sample, and the
// chord the developer text holds the chord screen on. The song options
// make the swap's lanes with them and feed the screen
// (SongOptionsController.cpp).

#include "kobu/SampleData.h"
#include "kobu/SessionData.h"

#include <string>

namespace kobu::ui::building
{
/** The captured player with the pick's path and pitch, playing the whole
    file from no seat, at the tempo its name or folder states (else
    transportBpm, by hand off). Only a stated tempo sets the loop length:
    whole bars 1..8 of the sample's seconds, when its rate and length are
    above 0. */
SessionData::Player repickSettings (SessionData::Player captured, const SessionData::LoopPick& pick,
    const SampleData* sample, double transportBpm);

/** The chord index a developer text "sounding…" holds the chord screen on:
    the integer the text ends in, negative with a minus before its digits; 0
    when it ends in no digit. */
int soundingOverride (const std::string& text) noexcept;
} // namespace kobu::ui::building
