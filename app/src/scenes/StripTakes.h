#pragma once

// A strip's takes: where an audio take is written and what its strip calls
// it (the files go into a folder per day; no take is ever written over), and
// how a note take joins the part.

#include "kobu/Note.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kobu
{
struct SampleData;

/** A finished note take as the part: the base notes (none for a take that
    replaces the part), then the recorded ones folded into the loop of L
    beats and moved to the loop's start. L is the part's length in beats;
    without one, 0 when there are no base notes, else the shortest of 4, 8,
    16 ... 128 beats that reaches the base notes' latest end. Without a part
    length a folded note is also cut at the loop's end. */
std::vector<Note> foldTake (std::vector<Note> base, std::vector<Note> recorded, double partBeats, double loopStart);

/** The file a take ending at the time (ms since the epoch, local time) goes
    to: the day folder folder/"YYYY-MM-DD", then "take HH-MM.wav"; when that
    exists, "take HH-MM-SS.wav"; when that exists too, "take HH-MM-SS 2.wav",
    " 3" and so on. */
juce::File takeFile (const juce::File& folder, juce::int64 timeMs);

/** Writes the sample as a stereo WAV file of 32-bit float samples at its
    own rate into takeFile (folder, timeMs). The file's full path, or empty
    with the error set: "an empty take", "could not make " + the day folder,
    "could not open " + the file name, "could not write " + the file name
    (a partly written file is deleted). */
juce::String writeTakeWav (const juce::File& folder, const SampleData& sample, juce::String& error, juce::int64 timeMs);

/** A take file's caption: its name without folder and extension; a name
    "take HH-MM" or "take HH-MM-SS" reads "take HH:MM" or "take HH:MM:SS". */
juce::String takeCaption (const juce::String& path);
} // namespace kobu
