/*
 * Answers whether a player can sound or play notes, and cuts a session down in place, either to
 * one player or to the chosen options.
 */
#include "kobu/SessionData.h"

#include "kobu/PlayerState.h"

#include <utility>

namespace kobu
{
// A kit is judged by its pads alone, so a sample path doesn't make an empty kit sound.
bool SessionData::Player::hasSound () const noexcept
{
    if (mode == ModeSynth)
        return true;
    if (mode == ModeKit)
        return kit.hasAnyPad ();
    return !samplePath.empty ();
}

bool SessionData::Player::playsNotes () const noexcept
{
    return !notes.empty () && (mode != ModeLoop || loopFollowsRoll);
}

void SessionData::isolatePlayer (int player)
{
    SessionData reduced;
    reduced.bpm = bpm;
    reduced.root = root;
    reduced.minor = minor;
    reduced.writtenRoot = writtenRoot;
    reduced.mode = mode;
    reduced.players.resize (players.size());
    // An index out of range leaves every player at its defaults. The player count stays the same
    // either way, so indices keep their meaning.
    if (player >= 0 && (size_t) player < players.size())
    {
        const Player plain;
        Player kept = std::move (players[(size_t) player]);
        kept.volume = 1.0f;
        kept.isSidechainSource = false;
        kept.delaySend = plain.delaySend;
        kept.reverbSend = plain.reverbSend;
        kept.sidechainAmount = plain.sidechainAmount;
        kept.eqHpFreq = plain.eqHpFreq;
        kept.eqHpRes = plain.eqHpRes;
        kept.eqLpFreq = plain.eqLpFreq;
        kept.eqLpRes = plain.eqLpRes;
        kept.eqMidFreq = plain.eqMidFreq;
        kept.eqMidGainDb = plain.eqMidGainDb;
        kept.eqLowGainDb = plain.eqLowGainDb;
        kept.eqHighGainDb = plain.eqHighGainDb;
        kept.drive = plain.drive;
        kept.kit.keySource = plain.kit.keySource;
        kept.kit.ducks = plain.kit.ducks;
        reduced.players[(size_t) player] = std::move (kept);
    }
    *this = std::move (reduced);
}

void SessionData::Mcp::keepChosenOnly ()
{
    const auto keepOne = [this] (auto& list) {
        if (chosen >= 0 && (size_t) chosen < list.size())
        {
            // Copied out first, since clear destroys the entry.
            auto kept = list[(size_t) chosen];
            list.clear();
            list.push_back (std::move (kept));
        }
        else
            list.clear();
    };
    keepOne (options);
    keepOne (loopPick);
}

void SessionData::keepChosenOptionsOnly ()
{
    mcp.keepChosenOnly();
    for (auto& slot : options.slots)
    {
        if (slot.session == nullptr)
            continue;
        // Nested sessions are shared and const, so the trim works on a copy and swaps the pointer;
        // other holders keep the untrimmed one.
        auto trimmed = std::make_shared<SessionData> (*slot.session);
        trimmed->mcp.keepChosenOnly();
        slot.session = std::move (trimmed);
    }
}
} // namespace kobu
