#pragma once

// The pure rules of the browsers: the natural text order, the Camelot wheel
// of keys, and how well a library sample fits what plays now (the tempo and
// key scores, the texts that explain them, the NOW comparison). Functions of
// their arguments only; any thread.

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace kobu::ui
{
/** The natural order of two UTF-8 texts: A-Z folded to a-z, runs of digits
    compared as numbers (leading zeros skipped, the longer run larger), an
    empty text and a prefix first. -1, 0 or 1. */
int naturalCompare (std::string_view a, std::string_view b) noexcept;

/** The key's place on the Camelot wheel, 0..23 (1A, 1B, 2A … 12B); -1 for a
    pitch class outside 0..11. */
int camelotIndex (int pitchClass, bool minor) noexcept;

/** The Camelot code: "8A" for A minor, "8B" for C major; empty for no key. */
juce::String camelotName (int pitchClass, bool minor);

/** What the match of one sample reads. */
struct MatchFacts
{
    int role = 6; ///< 0 DRUMS, 1 BASS, 2 CHORDS, 3 MELODY, 4 VOCALS, 5 FX, 6 none
    bool tonal = true; ///< its key matters (false for drums)
    bool hasKey = false; ///< its key was read and parses
    bool heardKey = false; ///< it shows a key heard in its sound only, which matching does not tune to
    int rootPc = -1; ///< its tonic 0..11; -1 none
    bool minor = true; ///< any mode word but "major"
    bool notOneShot = true; ///< counts as a loop, so its tempo matters
    double bpm = 0.0; ///< its tempo; 0 not read
    int kind = -1; ///< -1 not decided, 0 loop, 1 one-shot
    int move = 0; ///< semitones into NOW's key, filled at each ranking
};

/** NOW: the tempo and key the samples are matched against. */
struct SamplesNow
{
    double bpm = 120.0;
    int rootPc = 0;
    bool minor = true;
    std::string mode = "minor";
    bool keyFromTrack = false; ///< follows a TRACK strip rather than the bar
    int trackStrip = -1; ///< that strip; -1 none
    bool songKey = false; ///< the key is the song's, not the bar's; not compared
    bool keyPending = false; ///< the track's key is still being read
};

/** Which of a sample's tempo, its double or its half lies nearest NOW's. */
struct TempoFit
{
    double tempo = 0.0;
    double percentOff = 0.0;
    int ratio = 1; ///< 1 own tempo, 2 its double, -2 its half
};

/** A sample's score against NOW with the texts that explain it. */
struct SampleMatch
{
    int score = -1; ///< 0..100; -1 nothing could be judged
    int keyScore = -1; ///< -1 key not judged
    int tempoScore = -1; ///< -1 tempo not judged
    int move = 0;
    bool partial = false; ///< a side that applies lacked its fact
    bool both = false; ///< key and tempo scores combined
    std::string text; ///< long key text · tempo text
    std::string shortText; ///< short key text · tempo text
};

/** The text between the pieces of the browsers' texts: " · ". */
inline constexpr std::string_view kDot = " \xc2\xb7 ";

TempoFit nearestTempo (double sampleBpm, double nowBpm);
std::string keyMatchText (const MatchFacts& facts, const SamplesNow& now, bool shortForm);
std::string tempoMatchText (const MatchFacts& facts, const SamplesNow& now);
SampleMatch matchSample (const MatchFacts& facts, const SamplesNow& now);

/** "8A → 5A" from the sample's key to NOW's; empty when the sample has none. */
std::string camelotMove (const MatchFacts& facts, const SamplesNow& now);

/** The pitch class of a key text ("F#m", "Eb"); -1 when it starts with no note letter. */
int keyPitchClass (std::string_view keyText);


/** Tempo in whole tenths, key, mode and where the key comes from; the song-key flag is not compared. */
bool sameNow (const SamplesNow& a, const SamplesNow& b);

} // namespace kobu::ui
