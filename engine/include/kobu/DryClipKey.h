#pragma once

#include "kobu/SessionData.h"

#include <cstdint>

namespace kobu
{
/** The key of what one player (0..23) of the session produces before its
    mixer channel, with the session's tempo and key: a 64-bit FNV-1a hash over
    the fields that shape the dry sound. The mixer (volume, pan, sends, mute,
    solo, inserts, channel EQ, drive), the shelf, the instrument, the fill,
    the kit's name, the stems and a synth preset's name and category are left
    out, and the notes are hashed in sorted order, so two renders that would
    sound the same share one key. 0 for an index outside the players. A pure
    function; any thread. */
uint64_t dryClipKey (const SessionData& session, int32_t player);
} // namespace kobu
