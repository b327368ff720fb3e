#pragma once

#include "kobu/Note.h"
#include "kobu/SpscRing.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kobu
{
/** A strip's loop of notes: immutable once made and shared by reference
    count; the last reference is always dropped on the message thread. */
struct Pattern
{
    std::vector<Note> notes;
    double lengthBeats = 16.0;
};

/** How every pattern travels: made on the message thread in one allocation
    with its count (std::make_shared), read-only everywhere after. */
using PatternPtr = std::shared_ptr<const Pattern>;

/** A single-producer single-consumer ring of patterns, N - 1 of them waiting
    at most. The message thread pushes, the audio thread takes.

    The hand-over contract of the part and fill rings (four cells):
    - push copies the caller's pointer (one more reference) and returns true,
      or returns false when three patterns wait, touching none of them; the
      caller keeps its own reference either way and pushes again from its
      timer.
    - the audio thread takes every waiting pattern at the start of a block
      (the newest part wins at once) and hands the one it replaces back
      through the strip's return ring, never releasing it; when it cannot,
      it leaves the rest waiting for a later block.
    - the message thread empties the return ring, so a pattern's memory is
      always given back there.

    Only the follow ring carries an empty pointer: "back to the part". */
template <int N>
using PatternRing = SpscRing<PatternPtr, N>;

/** A strip's roll loop as the interface sets it, in hundredths of a bar:
    the part length (at least 1 to count) and where the loop starts in the
    part. */
struct RollLoop
{
    int32_t seqLengthBarsX100 = 0;
    int32_t loopStartBarsX100 = 0;

    /** The loop in beats: the part length when set, else the part's own
        length (at least 4), or 4 without a part. */
    double lengthBeats (const Pattern* part) const noexcept;

    /** Where the loop starts in the part, in beats; 0 without a part length. */
    double startBeats() const noexcept;

    bool operator== (const RollLoop& o) const noexcept
    {
        return seqLengthBarsX100 == o.seqLengthBarsX100 && loopStartBarsX100 == o.loopStartBarsX100;
    }
    bool operator!= (const RollLoop& o) const noexcept { return ! (*this == o); }
};

/** 4, 8, 16, 32, 64 or 128 beats: the smallest that holds the latest note end
    (with a 1e-9 beat tolerance), never more than 128. */
double patternLengthBeats (const std::vector<Note>& notes) noexcept;

/** A new pattern of the notes with the length a stored part gets: the strip's
    part length in bars when at least one hundredth, else patternLengthBeats.
    Message thread. */
PatternPtr makePartPattern (const std::vector<Note>& notes, int seqLengthBarsX100);
} // namespace kobu
