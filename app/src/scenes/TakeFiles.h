#pragma once

// Where a strip's audio take is written and what its strip calls it. The
// files go into a folder per day; no take is ever written over.

#include <juce_core/juce_core.h>

namespace kobu
{
struct SampleData;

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
