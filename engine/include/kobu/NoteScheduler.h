#pragma once

#include "kobu/StripCommand.h"

#include <cstdint>

namespace kobu
{
/** A note the scheduler has started and not yet ended, in beats of the clip. */
struct SoundingNote
{
    double startBeat = 0.0;
    double endBeat = 0.0;
    int32_t pitch = 0;
};

/** A strip's note scheduling state on the audio thread: 16 sounding notes.
    Patterns join with the launch path; until then it schedules nothing. */
struct NoteScheduler
{
    static constexpr int kMaxSounding = 16;
    SoundingNote sounding[kMaxSounding] {};
    int soundingCount = 0;
};
} // namespace kobu
