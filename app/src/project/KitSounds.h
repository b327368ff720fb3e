#pragma once

// A kit as it sounds: the comparison that tells a changed kit from its file,
// and the kit with the player's live pad settings.

#include "kobu/PlayerState.h"
#include "kobu/SessionData.h"

namespace kobu::ui
{
/** True when two kits sound the same: duck key source, and per pad the
    path, gain and drive (within 0.0005) and, for the snare and clap pads
    that keep one, the duck flag. Names are not compared. */
bool kitsMatch (const SessionData::Player::Kit& a, const SessionData::Player::Kit& b);

/** The kit with the player's live pad gains, drives, duck flags and duck
    key source, as it sounds now. */
SessionData::Player::Kit withLiveSounds (SessionData::Player::Kit kit, const PlayerState& player);
} // namespace kobu::ui
