#include "ProgressionOptions.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/HeardChords.h"

#include <cstdio>

namespace kobu
{
std::string chordLoopWhy (float fit)
{
    char number[64];
    std::snprintf (number, sizeof number, "%f", (double) fit);
    return std::string ("a chord loop, heard at ") + number;
}

std::optional<SessionData::McpOption> chordLoopOption (const HeardLoop& loop,
                                                       const harmony::ChordTrack& track, float fit)
{
    if (harmony::hasNoChords (track) || ! (fit >= kChordLoopFit))
        return std::nullopt;
    return SessionData::McpOption { loop.path, loop.name, track, fit, chordLoopWhy (fit) };
}

ChordLoopOptions chordLoopOptions (const std::vector<HeardLoop>& loops)
{
    ChordLoopOptions out;
    for (const auto& loop : loops)
    {
        if (out.options.size() >= kMostChordLoopOptions)
            break;
        if (loop.hearing.voicing != 2)
            continue;
        const auto key = harmony::loopKey (loop.hearing, loop.span, loop.stated);
        const auto track = harmony::heardProgression (loop.hearing, loop.span, key);
        auto option = chordLoopOption (loop, track, harmony::chromaFit (loop.hearing, loop.span, track));
        if (! option)
            continue;
        out.options.push_back (std::move (*option));
        out.picks.push_back ({ loop.path, loop.pitch });
    }
    return out;
}
} // namespace kobu
