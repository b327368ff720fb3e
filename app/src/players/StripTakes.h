#pragma once

// A strip's takes: where an audio take is written and what its strip calls
// it (the files go into a folder per day; no take is ever written over), and
// how a note take joins the part.

#include "kobu/Note.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kobu
{
struct SampleData;
class Transport;

/** A finished note take as the part: the base notes (none for a take that
    replaces the part), then the recorded ones folded into the loop of L
    beats and moved to the loop's start. L is the part's length in beats;
    without one, 0 when there are no base notes, else the shortest of 4, 8,
    16 ... 128 beats that reaches the base notes' latest end. Without a part
    length a folded note is also cut at the loop's end. */
std::vector<Note> foldTake (std::vector<Note> base, std::vector<Note> recorded, double partBeats, double loopStart);

/** What a note take folds into: the part notes it keeps (none for a take
    that replaces the part) and the part's loop once the take has joined it
    (a replacing take makes the part as long as its bars, from beat 0). */
struct NoteTakeFold
{
    std::vector<Note> base;
    int partX100 = 0; ///< the part's length, hundredths of a bar; 0 none
    double loopStart = 0.0;
    double partBeats() const noexcept { return partX100 > 0 ? partX100 / 100.0 * 4.0 : 0.0; }
};

/** The fold of a take that replaces the part (fresh) or adds to it, from
    the player's take length and its part as they stand. */
NoteTakeFold noteTakeFold (bool fresh, int loopLengthX100, int partX100, double rollLoopStart,
                           const std::vector<Note>& part);

/** The reference point a note take is armed with (the recorder's beat 0):
    for a take that adds to the part of a player whose part is playing, the
    transport sample of the part's start beat, so an overdub begun on any bar
    of the loop folds in phase with the part; -1 otherwise (beat 0 is the
    bar the take starts on). */
int64_t noteTakeStart (bool fresh, bool partPlaying, double partStartBeat, const Transport& transport) noexcept;

/** The file a take ending at the time (ms since the epoch, local time) goes
    to: the day folder folder/"YYYY-MM-DD", then "take HH-MM.wav"; when that
    exists, "take HH-MM-SS.wav"; when that exists too, "take HH-MM-SS 2.wav",
    " 3" and so on. */
juce::File takeFile (const juce::File& folder, juce::int64 timeMs);

/** Writes the sample as a stereo WAV file of 32-bit float samples at its
    own rate into takeFile (folder, timeMs). The file is created only when
    no file of its name exists, so a name taken in between (a second take of
    the same second, another program) moves the take on to the next free
    name and nothing is ever written into or over another file. The file's
    full path, or empty with the error set: "an empty take", "could not
    make " + the day folder, "could not open " + the file name, "could not
    write " + the file name (a partly written file is deleted). */
juce::String writeTakeWav (const juce::File& folder, const SampleData& sample, juce::String& error, juce::int64 timeMs);

/** The steps of writeTakeWav that tests stand in for; an empty function
    keeps the real step. */
struct TakeFileSeams
{
    /** Told each name just before the file is created under it. */
    std::function<void (const juce::File&)> nameChosen;
    /** Opens the created (empty) file for writing; null when it cannot. */
    std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)> openStream;
};

/** Puts the seams in place for the whole process (tests only; message
    thread); a default TakeFileSeams puts the real steps back. */
void setTakeFileSeamsForTests (TakeFileSeams seams);

/** The master bar's note for a take that was not written: a failed write
    asks for disk space, anything else says what went wrong. */
juce::String takeNotSavedNote (const juce::String& error);

/** A take file's caption: its name without folder and extension; a name
    "take HH-MM" or "take HH-MM-SS" reads "take HH:MM" or "take HH:MM:SS". */
juce::String takeCaption (const juce::String& path);
} // namespace kobu
