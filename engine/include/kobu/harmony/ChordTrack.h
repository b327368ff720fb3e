#pragma once

#include "kobu/Note.h"
#include "kobu/harmony/Chord.h"
#include "kobu/harmony/Key.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::harmony
{
/** Two chord lengths in beats are one length when they differ by less than 1e-6. */
inline bool sameChordBeats (double a, double b) noexcept { return a - b < 1e-6 && b - a < 1e-6; }

/** The smallest repeating unit of n chords: the first p below n that divides
    n and for which every chord j from p on plays chord j mod p again
    (same (j, j mod p)); n when there is none, also for n of 1 or less. The
    one rule for a track's spans and for the chords a screen shows. */
template <typename Same>
int shortestPeriod (int n, const Same& same)
{
    for (int p = 1; p < n; ++p)
    {
        if (n % p != 0)
            continue;
        bool repeats = true;
        for (int j = p; j < n && repeats; ++j)
            repeats = same (j, j % p);
        if (repeats)
            return p;
    }
    return n;
}

/** One chord of a timed track, in absolute pitch classes. */
struct ChordSpan
{
    double start = 0.0;    ///< beats from the start of the loop or song
    double beats = 4.0;    ///< duration in beats
    int32_t root = -1;     ///< pitch class 0..11, -1 for no chord ("N.C.")
    std::string quality;   ///< a table name or empty
    int32_t bass = -1;     ///< pitch class of a bass other than the root, or -1

    /** A single note rather than a chord: a root and the quality "1". */
    bool isSingleNote() const noexcept { return root >= 0 && quality == "1"; }
};

/** A timed progression in a key. Lookups wrap at the length. */
struct ChordTrack
{
    double beats = 0.0;
    std::vector<ChordSpan> spans;  ///< in start order
    Key key;

    /** The span sounding at the beat, taken modulo the length (negative beats
        wrap backwards). In a gap, the last span starting before the beat;
        null without spans or length. The pointer lives while the track is
        unchanged. */
    const ChordSpan* chordAt (double beat) const noexcept;

    /** The track read as a loop from `from` (taken modulo the length) for
        `length` beats, in this track's key: one span per stretch of one
        chord, neighbours with the same root, quality and bass merged, at
        most 64 pieces read. Empty (length 0) without spans, length or a
        positive `length`. */
    ChordTrack window (double from, double length) const;

    /** The smallest repeating unit of the spans (shortestPeriod): a span
        plays another again when root, quality and bass are equal and the
        beats the same (sameChordBeats). */
    int period() const noexcept;
};

struct DegreePart;
struct DegreeRenderOptions;

/** True when both tracks play the same chords at the same times in the same
    key: lengths, span starts and lengths compared exactly, roots, qualities
    and basses equal, and the keys' tonic and minor flag equal (confidence
    and source are not compared). */
bool sameProgression (const ChordTrack& a, const ChordTrack& b);

/** Moves every option of [first, last) whose `track` is the same progression
    as `track` behind the returned iterator, the others keeping their order;
    the caller erases from there to `last`. */
template <typename Iterator>
Iterator removeSameProgression (Iterator first, Iterator last, const ChordTrack& track)
{
    return std::stable_partition (
        first, last, [&track] (const auto& option) { return ! sameProgression (option.track, track); });
}

/** The track moved by semitones: every root, bass and key tonic of 0 or more
    goes up by that many, taken into 0..11; those of -1 stay. */
ChordTrack transposeTrack (ChordTrack&& track, int semitones);

/** The degree part that one 4-beat bar of notes plays over a chord window,
    read with the pitch role handed through. */
DegreePart degreesOfBar (const std::vector<Note>& notes, const ChordTrack& window, int32_t pitchRole);

/** The notes of bar `bar` of a degree part played over the track: rendered
    over the 4-beat window from 4 × bar − offset, notes from beat 4 on
    dropped and the rest cut to end by beat 4, in render order. */
std::vector<Note> renderBar (const DegreePart& part, const ChordTrack& track, double offset, int64_t bar,
                             int32_t pitchRole, const DegreeRenderOptions& options);

/** The chord tracks a written hearing stands for ("fake:Am.F.C.G|Dm.G"):
    an optional "fake:", sections split by "|", chords split by ".", each
    chord a root A to G with an optional '#' or 'b' and one quality word
    ("m", "5", "7", "maj7", "m7", "m9", "9", "maj9", "add9", "madd9", "sus2",
    "sus4", "dim", "m6", "6", "m7b5") or none; one "|" or "." may end the text
    or a section. Each chord lasts 4 beats; each section's key is its first
    chord's root, minor when that chord's quality begins with "m". Empty when
    the text is empty or anything in it does not follow the format. */
std::vector<ChordTrack> parseFakeHearing (std::string_view text);

/** The display symbol in the key's spelling ("Ebmaj7/G", "Am", "N.C."):
    "M" shows as nothing, "M7" as "maj7", "M9" as "maj9"; a bass of another
    pitch class than the root is added after "/". */
std::string chordSymbol (const ChordSpan& span, const Key& key);

/** A copy of the span whose power chord ("5") becomes "M" or "m" by the
    third of its degree in the key's scale, where that degree has a perfect
    fifth; every other span comes back unchanged. */
ChordSpan settlePowerChord (const ChordSpan& span, const Key& key);

/** The written chords laid end to end in the key: roots moved onto the
    tonic (0 without a tonic), a missing quality filled with the first of
    "M", "m", "dim" that fits the key, chords of no beats dropped. */
ChordTrack spellProgression (const std::vector<Chord>& chords, const Key& key);

/** One flag per pitch class: the chord's pitch classes; all false for a
    negative root. */
std::array<bool, 12> chordPitchMask (int32_t root, std::string_view quality);

/** True when every chord tone lies in the key's scale, or the key has no
    tonic. */
bool chordFitsKey (int32_t root, std::string_view quality, const Key& key);

/** The step of chordScale: when every tone (intervals above the root) lies
    in row `row` of kChordScaleModes on the tonic, writes the row as
    semitones above the root, ascending from 0, and returns true. */
bool modeScaleOverChord (int32_t tonic, int row, int32_t root, const std::vector<int32_t>& tones,
                         std::array<int32_t, 7>& out);

/** A seven-note scale for playing over one chord, in semitones above its
    root: the wanted row on the key's tonic when it holds the chord, else the
    first fitting row in the key's order of preference, else one built degree
    by degree. Without a tonic the rows are tried on the chord root. */
std::array<int32_t, 7> chordScale (int32_t root, std::string_view quality, const Key& key, int row);

/** Where degree 1..7 of a chord's scale lies above the root, chord tones
    first (a "sus4" third is 5, a "dim" fifth 6); 0 for any other degree. */
int32_t chordDegreeOffset (int degree, std::string_view quality, const std::array<int32_t, 7>& scale);

/** How busy and coloured a progression is: changes per bar beyond one,
    distinct chords, beats outside the key and coloured beats; 0 for a track
    without chords. */
float progressionComplexity (const ChordTrack& track);
} // namespace kobu::harmony
