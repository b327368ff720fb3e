#pragma once

// The harmony map of a heard pitched sample (the "kobu-meta" record): its
// identity, tempo and length in bars, its key, a chord for every beat and
// every bar with numerals in that key (tracked from the note model's notes,
// implied from a single line's), one chord for a sample without a beat grid,
// its notes and a few flags. Pure functions over the ear's result and the
// name reading; they run on the hear pass thread, but any thread may call
// them.
//
//     const auto map = kobu::harmony::buildSampleMap (ear, listening.seconds, readName (path), tagTempo, identity);

#include "kobu/harmony/Hearing.h"
#include "kobu/harmony/SampleMap.h"
#include "kobu/listening/EarRecords.h"
#include "kobu/listening/KeyFinding.h"
#include "kobu/listening/Listening.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::harmony
{
/** Who the sample is, as its map names it; built from its tag row. */
struct SampleIdentity
{
    std::string id;         ///< the file key, given by the caller
    std::string name;       ///< the path after its last '/' or '\'
    std::string path;
    std::string instrument; ///< the row's instrument word, empty without one
    std::string sampleKind; ///< "OneShot", "Loop" or empty
    int64_t size = 0;
    int64_t mtimeMs = 0;
    std::string made;       ///< when the map was made, given by the caller
};

/** The tag row's tempo: its bpm and the name of the bpm tag's source; bpm 0
    and no source when the row has no bpm. */
struct TagTempo
{
    double bpm = 0.0;
    std::string source;
};

/** One beat of the chord tracker. */
struct BeatChord
{
    int root = -1;           ///< -1: no chord
    std::string quality;
    int bass = -1;           ///< pitch class of the lowest note, -1 none
    double p = 0.0;
    double rootP = 0.0;
    int lowest = -1;         ///< MIDI pitch, -1 none
    std::vector<int> notes;  ///< notesInBeat
};

/** The chord a bar of a single line implies. */
struct ImpliedChord
{
    bool has = false;
    int root = -1;
    std::string quality;
    double p = 0.0;
};

/** The weights of the implied bar chords: chroma, bass on the root, root on
    the tonic, diminished, temperature, then the calibration's slope and
    intercept. */
struct ImpliedWeights
{
    double chroma, bassIsRoot, rootIsTonic, diminished, temperature, slope, intercept;
};
inline constexpr ImpliedWeights kPyinImpliedWeights { 3.0, 1.0, 0.0, 0.0, 1.0, 1.694, 0.822 };
inline constexpr ImpliedWeights kOtherImpliedWeights { 3.0, 1.0, 1.0, 0.0, 1.0, 0.482, -0.221 };

/** A triad on a degree of a key. */
struct DiatonicTriad
{
    int root = 0;
    std::string quality; ///< "M", "m" or "dim"
    std::array<int, 3> pcs {};
};

/** The tempo block: the name's bpm (with its source word), else the tag
    row's ("tags:" + its source, "?" without one), else none ("none", all 0).
    A one-shot stops there; a loop gets its bars: a whole number of them when
    its length is within 2 % of one, else the bars it fills (at least 1). */
TempoBlock tempoBlock (double seconds, int nameBpm, std::string_view nameFrom, const TagTempo& tag, bool oneShot);

/** The ear's notes on a beat grid, cut to the sample's span (or to the last
    note's end when seconds is not above 0): beatCount beats over the span,
    else whole bars of the bpm (at least one), else one beat a second.
    Nothing when the span is empty. */
SpanNotes beatGrid (const std::vector<EarNote>& notes, double seconds, int beatCount, double bpm);

/** The chord of every beat of notes in beats: the progression search's
    scores and path, each chord's calibrated probability and that of its
    root, and the beat's notes. */
std::vector<BeatChord> trackBeatChords (const SpanNotes& notes, int beats);

/** The diatonic triad of each bar of notes in beats that a key implies: the
    bar's chroma (notes starting on its first or third beat weigh more), its
    bass and the key's tonic pick among the key's major, minor and diminished
    triads. */
std::vector<ImpliedChord> impliedBarChords (
    const SpanNotes& notes, int bars, int tonic, int mode, const ImpliedWeights& weights);

/** The major, minor and diminished triads on the degrees of a key, in degree
    order; the other degrees are left out. */
std::vector<DiatonicTriad> diatonicTriads (int tonic, int mode);

/** The distinct pitches sounding at least a quarter of the beat, ascending. */
std::vector<int> notesInBeat (const SpanNotes& notes, int beat);

/** The share the notes give the named key, from the notes-only posterior a
    loop of that length and bpm would get in its map; nothing when the name
    states no tonic or the notes give no key. */
std::optional<double> earKeyShare (
    const std::vector<EarNote>& notes, double seconds, double bpm, bool noteModelEar, const NameKey& nameKey);

/** exp(x - max) / sum. */
std::vector<double> softmax (const std::vector<double>& x);

/** The first index of the largest value; 0 for fewer than two values. */
int argmaxIndex (const std::vector<double>& x) noexcept;

/** The sample's map from what its ear heard, its length, its name reading,
    the tag row's tempo and its identity. Without a key (notes summing to no
    length) the map has no bars and no chord. The key gives its mode only for
    a sound with a tempo that is no one-shot, whose notes hold more than one
    pitch class (the others together a tenth of the weight or more) and whose
    top mode reading is at least 1.25 times as likely as the likeliest reading
    of another tonic, or of the other of major and minor; otherwise
    it gives the root alone (its home, no mode, no tonic, no mode
    alternatives) and the chords carry no numerals. */
SampleMap buildSampleMap (const EarResult& ear, double seconds, const NameReading& name, const TagTempo& tagTempo,
    const SampleIdentity& identity);
} // namespace kobu::harmony
