#pragma once

#include "kobu/Note.h"
#include "kobu/SpscRing.h"

#include <memory>
#include <vector>

namespace kobu
{
/** A strip's loop of notes: immutable once handed to the audio thread and
    shared by reference count; the last reference is always dropped on the
    message thread. */
struct Pattern
{
    std::vector<Note> notes;
    double lengthBeats = 16.0;
};

using PatternPtr = std::shared_ptr<Pattern>;

/** A single-producer single-consumer ring of patterns; an empty pointer in
    it means "no pattern wanted". */
template <int N>
using PatternRing = SpscRing<PatternPtr, N>;

/** 4, 8, 16, 32, 64 or 128 beats: the smallest that holds the latest note end
    (with a 1e-9 beat tolerance), never more than 128. */
double patternLengthBeats (const std::vector<Note>& notes) noexcept;

/** A new pattern of the notes with the length a stored part gets: the strip's
    part length in bars when at least one hundredth, else patternLengthBeats.
    Message thread. */
PatternPtr makePartPattern (const std::vector<Note>& notes, int seqLengthBarsX100);
} // namespace kobu
