#pragma once

#include "kobu/SessionData.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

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

/** dryClipKey for many players in a row, as a share plans its loops: a
    record met before (above all the same player as in the section before)
    costs a compare instead of a hash, and each synth sound's text is written
    once. The keys are dryClipKey's. Holds what it has seen while it lives;
    one thread at a time. */
class DryClipKeys
{
public:
    uint64_t operator() (const SessionData& session, int32_t player);

private:
    struct Last
    {
        std::string bytes;
        uint64_t key = 0;
    };
    std::array<Last, 24> lastOf {}; ///< per player, the record it had last
    std::unordered_map<std::string, uint64_t> made; ///< every record's bytes to its key
    std::unordered_map<std::string, std::string> sounds; ///< a synth sound's bits to its text
    std::string scratch;
};

} // namespace kobu
