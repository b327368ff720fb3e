#pragma once

#include "kobu/Note.h"
#include "kobu/SampleData.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/listening/NoteModel.h"

#include <atomic>
#include <optional>
#include <vector>

namespace kobu::harmony
{
/** The notes in the note model's activations, start and length in seconds,
    pitch a MIDI note 21..108 and velocity the key's mean activation over the
    note. Onsets come from the onset map and from rises of the note map; each
    grows into a note while the key keeps sounding (11 frames under
    frameThreshold end it), and energy left over becomes further notes from its
    strongest points outward. A note needs more than minNoteFrames frames.
    Sorted by start, equal starts lower pitch first. Nothing for 2 frames or
    fewer or activations shorter than frameCount says. Any thread. */
std::vector<Note> decodeNotes (
    const Posteriorgram& activations, float onsetThreshold, float frameThreshold, int minNoteFrames);

/** The time in seconds of a frame of the activations: 256 / 22050 s a frame,
    less a correction of 0.010326077097505668 s per 172 frames. */
double noteFrameSeconds (int frame);

/** The notes the note model hears in a sample's mono mix at 22050 Hz,
    decoded (0.5, 0.3, 5): seconds and MIDI pitches. Nothing when there is
    nothing to mix, the model fails or cancel is set before or after the run.
    On the caller's thread, which must own the model. */
std::optional<std::vector<Note>> noteModelNotes (
    const SampleData& sample, NoteModel& model, const std::atomic<bool>& cancel);

/** The sample's own length: frames / rate, 0 when the rate is not above 0. */
double sampleSeconds (const SampleData& sample) noexcept;

/** What the note model hears in a sample: its mono mix at 22050 Hz through
    the model, the notes decoded (0.5, 0.3, 5) and made into a hearing in
    seconds over the sample's own length. The empty hearing when there is
    nothing to hear, the model fails or cancel is set before or after the run.
    On the caller's thread, which must own the model. */
Hearing hearWithNoteModel (const SampleData& sample, NoteModel& model, const std::atomic<bool>& cancel);
} // namespace kobu::harmony
