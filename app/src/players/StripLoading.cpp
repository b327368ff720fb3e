/*
 * Decides what a strip becomes when a sample is loaded, when its play mode changes and when its
 * slices are edited. Nothing is remembered between calls, so the caller stores what it is given. A
 * mode change takes two steps: noteMoveFor works out the shift, then shiftPitches applies it to
 * the part and the fill, and the returned partShift has to be kept for the way back to be undone.
 * For a slice drag, manualIndexOf turns a shown index into the manual one that moveSlicePoint
 * expects, with sliceGap as the spacing.
 */
#include "StripLoading.h"

#include "kobu/SampleLoader.h"
#include "kobu/library/PathTags.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kobu::ui::loading
{
int loopLengthFor (double frames, double rate, double bpm) noexcept
{
    // The comparisons are negated so that NaN is caught too: NaN > 0.0 is false, whereas a test
    // for <= 0.0 would let it through.
    if (! (frames > 0.0) || ! (rate > 0.0) || ! (bpm > 0.0))
        return 0;
    // A bar is four beats: 192000 frames at 48000 Hz and 120 BPM are 192000 / 96000 = 2 bars,
    // which gives 200.
    const double bars = frames / (rate * 4.0 * 60.0 / bpm);
    // Extreme but positive inputs can still overflow to infinity or vanish to 0 in the division.
    if (! (bars > 0.0) || ! std::isfinite (bars))
        return 0;
    for (const int c : kLoopLengths)
    {
        const double candidate = c / 100.0;
        // The 2 % limit is the tighter one up to 3.125 bars; 4 and 8 bars are held to 0.0625. The
        // windows do not overlap, so at most one length can match.
        if (std::abs (bars - candidate) <= std::min (0.02 * candidate, 0.0625))
            return c;
    }
    return 0;
}

int foldSemitones (int x) noexcept
{
    // 19 leaves 7 and becomes -5; -7 becomes 5. Both 6 and -6 stay as they are, so a tritone keeps
    // its direction.
    int r = x % 12; // the sign of x
    if (r >= 7)
        r -= 12;
    else if (r < -6)
        r += 12;
    return r;
}

bool soundHasKey (PlayMode mode, int shelf) noexcept
{
    return mode != ModeKit && ! (mode == ModeOneShot && shelf >= 0 && shelf <= 3);
}

PlayMode modeAfterLoad (
    PlayMode old, bool byHand, std::optional<int> kind, PlayMode beforeSynth, PlayMode beforeKit) noexcept
{
    if (old == ModeKit && ! byHand)
        return ModeKit;
    if (kind)
        return *kind == 1 ? ModeOneShot : ModeLoop;
    // The remembered mode can itself be SYNTH or KIT, for example when one was entered from the
    // other, so it is checked before it is restored.
    const auto notInstrument = [] (PlayMode m) { return m == ModeSynth || m == ModeKit ? ModeLoop : m; };
    if (old == ModeSynth)
        return notInstrument (beforeSynth);
    if (old == ModeKit)
        return notInstrument (beforeKit);
    return old;
}

bool loopKeepsTime (int instrument) noexcept { return instrument >= 11 && instrument <= 17; }

bool pitchModeAfterLoad (PlayMode mode, int instrument, bool current) noexcept
{
    if (mode != ModeLoop)
        return true;
    if (instrument >= 0 && instrument <= 10)
        return true;
    if (loopKeepsTime (instrument))
        return false;
    // Reached by any number outside 0..17, not only by -1.
    return current;
}

juce::String fileNameOf (const juce::String& path)
{
    // lastIndexOfChar gives -1 when the character is absent, so a path without separators is cut
    // at 0 and returned whole.
    const int cut = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (cut + 1);
}

juce::String sampleNameOf (const juce::String& path, const juce::String& caption)
{
    return path.isEmpty() ? caption : juce::String::fromUTF8 (kobu::sampleNameOfPath (path.toStdString()).c_str());
}

juce::String unreadableCaption (const juce::String& path)
{
    const juce::File file (path);
    // The file is opened again only to learn the reason; one that opens is then judged by its
    // size.
    juce::FileInputStream in (file);
    juce::String why;
    if (in.failedToOpen())
        why = in.getStatus().getErrorMessage();
    if (why.isEmpty())
        why = file.getSize() == 0 ? "the file is empty" : "no sound in it that can be decoded";
    return "could not read " + fileNameOf (path) + ": " + why;
}

juce::String kindText (const library::SampleTags& tags, PlayMode mode)
{
    if (tags.kind.value)
        return juce::String (library::kindWord (*tags.kind.value)) + " ("
            + library::tagSourceName (tags.kind.source) + ")";
    return juce::String ("unknown, strip keeps ") + (mode == ModeLoop ? "Loop" : "1-shot");
}

juce::String loadLine (
    int slot, const juce::String& fileName, double seconds, const juce::String& kind, bool pitchMode)
{
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    return "load strip " + juce::String (slot + 1) + ": " + fileName + dot + juce::String (seconds, 2) + " s"
        + dot + "kind " + kind + dot + (pitchMode ? "turntable" : "TS");
}

namespace
{
// LOOP belongs to neither group, which is why a change to or from it moves no notes and drops the
// shift.
bool isPitched (PlayMode m) { return m == ModeOneShot || m == ModeSynth; }
bool isRowed (PlayMode m) { return m == ModeSlice || m == ModeKit; }

int lowestPitch (const std::vector<Note>& part, const std::vector<Note>& fill, bool& any)
{
    int lowest = std::numeric_limits<int>::max();
    any = false;
    for (const auto* notes : { &part, &fill })
        for (const auto& n : *notes)
        {
            lowest = std::min (lowest, n.pitch);
            any = true;
        }
    return any ? lowest : 0;
}
} // namespace

NoteMove noteMoveFor (
    PlayMode from, PlayMode to, const std::vector<Note>& part, const std::vector<Note>& fill, int partShift)
{
    NoteMove move;
    bool any = false;
    const int lowest = lowestPitch (part, fill, any);
    if (isPitched (from) && isRowed (to))
    {
        move.semitones = any ? -lowest : 0;
        move.partShift = move.semitones;
    }
    else if (isRowed (from) && isPitched (to))
    {
        // With a shift of -5, pitches 0, 2, 7 return to 5, 7, 12. If the lowest note is no longer
        // 0, the rows were edited and the old shift no longer describes them.
        if (partShift != 0 && any && lowest == 0)
            move.semitones = -partShift;
        move.partShift = 0;
    }
    else if (isRowed (from) && isRowed (to))
        move.partShift = partShift;
    if (move.semitones != 0)
        move.reason = to == ModeSlice ? "into Slice, lowest note on slice 1"
            : to == ModeKit           ? "into KIT, lowest note on pad 1"
            : to == ModeSynth         ? "out of Slice or KIT into Synth"
                                      : "back to 1-Shot";
    return move;
}

void shiftPitches (std::vector<Note>& notes, int semitones)
{
    for (auto& n : notes)
        n.pitch += semitones;
}

bool shiftSliceNotes (std::vector<Note>& notes, int index, int step)
{
    if (notes.empty() || index < 0)
        return false;
    for (auto& n : notes)
        if (n.pitch >= index)
            n.pitch = std::max (0, n.pitch + step);
    // True even when no note was high enough to move.
    return true;
}

float sliceGap (int frames) noexcept { return frames > 0 ? 32.0f / (float) frames : 1e-4f; }

int manualIndexOf (const std::vector<float>& manual, const std::vector<float>& shown, int index) noexcept
{
    if (index < 0 || index >= (int) shown.size())
        return -1;
    // The match is by exact float equality, so a shown value that was recomputed would not be
    // found. Of equal manual values the first wins.
    for (size_t j = 0; j < manual.size(); ++j)
        if (manual[j] == shown[(size_t) index])
            return (int) j;
    return -1;
}

void moveSlicePoint (std::vector<float>& manual, int j, float x, float gap) noexcept
{
    if (j < 0 || j >= (int) manual.size())
        return;
    const float lower = j > 0 ? manual[(size_t) j - 1] + gap : 0.0f;
    const float upper = j + 1 < (int) manual.size() ? manual[(size_t) j + 1] - gap : 1.0f;
    // The outer max puts the upper bound no lower than the lower one, so crossed bounds give a
    // definite result.
    manual[(size_t) j] = std::min (std::max (x, lower), std::max (lower, upper));
}
} // namespace kobu::ui::loading
