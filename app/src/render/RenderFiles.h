#pragma once

// The files a render writes: WAV files of rendered players, Standard MIDI
// files of their rolls, and byte copies. Each one is written to a hidden
// temporary file beside its target and moved onto the target only once every
// byte is out, so a full disk or a stop leaves no half-written file under the
// final name.
//
//     juce::String error;
//     if (! kobu::writeWavFile (folder.getChildFile ("01 Bass 124bpm 4bar.wav"), left, right, 48000.0,
//     error))
//         failures.add ("Bass: " + error);

#include "kobu/OfflineRender.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace kobu
{
/** Opens the stream a writer writes into, given the temporary file beside
    the target; null when it cannot be opened. Empty: a file stream with a
    32,768-byte buffer. Tests pass one that fails part-way. */
using OpenRenderStream = std::function<std::unique_ptr<juce::OutputStream> (const juce::File& temporary)>;

/** Opens the temporary file as a new file of this user only (mode 0600),
    refusing a name that already exists in any form, a link included, so a
    link planted in a folder others can write never turns into a write
    elsewhere. For folders that are not the user's own. */
std::unique_ptr<juce::OutputStream> openExclusively (const juce::File& temporary);

/** A file on its way to its target: written to the hidden staging file
    "." + the target's name + ".saving" in the target's folder, flushed to
    disk and moved onto the target by commit. One name per target, so what a
    killed save left there is cleared by the next save to the same target;
    while one save of this program is writing a target, another to the same
    target is refused. Whatever was not committed is deleted with this
    object. Opened here (no `open` given), the file gets the mode of any new
    file of the user (0666 less the umask); a stream the caller opens keeps
    the mode it was made with. Any thread but the audio thread. */
class StagedFile
{
public:
    StagedFile (const juce::File& target, const OpenRenderStream& open = {});
    ~StagedFile ();
    StagedFile (const StagedFile&) = delete;
    StagedFile& operator= (const StagedFile&) = delete;

    /** The stream to write into; null when it could not be opened. A write
        that fails is remembered, so commit refuses even when the writer did
        not look at the result. */
    juce::OutputStream* stream () noexcept;

    /** Flushes and closes the stream, puts the file's bytes on disk and
        moves it onto the target (replacing what is there), the folder then
        flushed too: once it returns true, the new target survives a power
        cut. False, with the staging file deleted, when any write, the flush
        or the move failed. */
    bool commit ();

    /** The staging file of a target. */
    static juce::File stagingFileFor (const juce::File& target);
    /** Deletes what a killed save left at the target's staging file, unless
        a save of this program is writing it now. For a save that replaces
        the target without staging. */
    static void clearLeftover (const juce::File& target);

    /** After a failed commit: the operating system's reason when the file
        stream gave one, else empty. */
    const juce::String& errorText () const noexcept { return error; }

    /** Hands the stream to a writer that deletes it (JUCE's audio writers);
        failures are still recorded here. Call at most once. */
    juce::OutputStream* releaseStream () noexcept;

private:
    class Checked;
    juce::File target, staging;
    bool claimed = false; ///< this object holds the staging name in the process
    std::unique_ptr<juce::OutputStream> inner;
    std::unique_ptr<Checked> checked;
    bool failed = false;
    bool ordinary = false; ///< opened here: committed with the mode of a user's file
    juce::String error;
};

/** Writes `left` and `right` as a stereo PCM WAV file of `bitsPerSample`
    bits (24 for renders, 16 for share packages) at `sampleRate`. Refuses
    empty or unequal channels with "nothing to write" and touches no file;
    "could not open " + the file name when the file cannot be made there;
    "could not write " + the file name when any write fails, leaving no
    file. Any thread but the audio thread. */
bool writeWavFile (const juce::File& file, const std::vector<float>& left, const std::vector<float>& right,
    double sampleRate, juce::String& error, int bitsPerSample = 24, const OpenRenderStream& open = {});

/** Writes a roll as a Standard MIDI file: format 1, one track, 960 ticks per
    quarter note; the track name, the tempo and a 4/4 time signature at tick
    0, then the notes on channel 1, the end of the track at the loop end.
    "could not open " or "could not write " + the file name on failure,
    leaving no file. Any thread but the audio thread. */
bool writeMidiFile (const juce::File& file, const RollExport& roll, const juce::String& trackName,
    juce::String& error, const OpenRenderStream& open = {});

namespace ui
{
/** A value rounded to the nearest integer, halves to the even neighbour;
    0 for anything not finite. */
juce::int64 roundHalfEven (double x) noexcept;

/** Beats as MIDI ticks at 960 a quarter note, halves to even. */
juce::int64 beatsToTicks (double beats) noexcept;
} // namespace ui
} // namespace kobu
