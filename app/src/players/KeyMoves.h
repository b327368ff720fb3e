#pragma once

// Handing the master's key moves to the engine: the 24 pitches and the
// master leaving the turntable, each kept for the master tick when the
// engine's ring refuses it. Message thread.

#include "producer/TrackBuild.h"

#include "kobu/Engine.h"

#include <array>
#include <cstdint>

namespace kobu::ui::building
{
/** Schedules the pitches for the bar; a full ring leaves them in `refused`
    (its transpose flag set) for the master tick to schedule again. */
void scheduleKeyPitches (Engine& engine, BuildState::RefusedKeyMove& refused, int64_t bar,
                         const std::array<float, BuildState::kPlayers>& pitches);

/** Schedules the strip's switch to time-stretch at the bar; a full ring
    keeps the strip in `refused`. */
void scheduleStretch (Engine& engine, BuildState::RefusedKeyMove& refused, int strip, int64_t bar);

/** The master tick's part: what a full ring refused, scheduled again for the
    bar, the pending retune bar moved with it. */
void retryRefusedMove (Engine& engine, BuildState& build, int64_t bar);
} // namespace kobu::ui::building
