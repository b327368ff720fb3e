/*
 * Each scheduling call records in the refused move whether the engine took it, and the retry reads
 * that record and goes through the same calls, so a move stays recorded until accepted.
 */
#include "players/KeyMoves.h"

#include <algorithm>

namespace kobu::ui::building
{
void scheduleKeyPitches (Engine& engine, BuildState::RefusedKeyMove& refused, int64_t bar,
                         const std::array<float, BuildState::kPlayers>& pitches)
{
    float semitones[Engine::kStrips];
    static_assert (Engine::kStrips == BuildState::kPlayers);
    std::copy (pitches.begin(), pitches.end(), semitones);
    refused.pitches = pitches;
    refused.transpose = ! engine.scheduleTranspose (bar, semitones);
}

void scheduleStretch (Engine& engine, BuildState::RefusedKeyMove& refused, int strip, int64_t bar)
{
    // -1 means no strip is waiting.
    refused.pitchModeStrip = engine.schedulePitchMode (strip, bar, false) ? -1 : strip;
}

void retryRefusedMove (Engine& engine, BuildState& build, int64_t bar)
{
    auto& refused = build.refusedMove;
    if (refused.transpose)
    {
        // Copied because the call takes its pitches by reference and writes refused.pitches.
        const auto pitches = refused.pitches;
        scheduleKeyPitches (engine, refused, bar, pitches);
        // Moves even when the ring refuses again.
        build.pendingRetuneBar = bar;
    }
    if (refused.pitchModeStrip >= 0)
        scheduleStretch (engine, refused, refused.pitchModeStrip, bar);
}
} // namespace kobu::ui::building
