#pragma once

// FIT: how well two analysed loops play together once both are moved into the
// project key, as six scored parts with a reason each; and FIT over the MCP
// (the master's chord progression), which ranks candidate loops by how well
// each fits that chord track. Pure functions; any thread.

#include "kobu/calculator/Calculator.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Key.h"
#include "kobu/harmony/KeyMove.h"
#include "kobu/harmony/SampleMap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::calculator
{
/** The most points each part can give. The defaults are the library's. */
struct FitWeights
{
    double scale = 30.0;
    double clashes = 30.0;
    double registerRange = 15.0; ///< the "register" part
    double rhythm = 10.0;
    double moved = 0.0;
    double colour = 5.0;
};

/** How the parts are judged. The defaults are the library's. */
struct FitParams
{
    /** Share of notes in one scale that scores nothing. */
    double scaleBase = 0.7;
    /** Share of coinciding onsets still counted as interlocking. */
    double rhythmBase = 0.3;
    /** Score lost per colour note. */
    double colourPenalty = 0.5;
    /** Weight of beats 1 and 3 of a bar in the clash count (2 and 4 weigh 1). */
    double downbeatWeight = 1.5;
    /** A loop's harmony at a beat for the clash count: 0 its map's chord, 1 its
        three longest pitch classes in that bar, else its notes in the beat. */
    int32_t chordSource = 0;
    /** Part of a beat a note must fill to sound against the other's chord. */
    double soundThreshold = 0.5;
};

/** One scored part. */
struct FitPart
{
    std::string name; ///< "scale", "clashes", "register", "rhythm", "moved" or "colour"
    double points = 0.0; ///< a multiple of 0.1 in 0 .. max
    double max = 0.0;
    std::string text;
};

struct FitReport
{
    /** The rounded sum of the parts' points; empty when FIT was refused. */
    std::optional<int32_t> fit;
    /** scale, clashes, register, rhythm, moved, colour; empty when refused. */
    std::vector<FitPart> parts;
    harmony::KeyMove moveA;
    /** The second loop, or the candidate in FIT over the MCP. */
    harmony::KeyMove moveB;
    /** The parts in short, the refusal, or the MCP line. */
    std::string note;
};

/** One candidate of FIT over the MCP; map points into the caller's list. */
struct McpFit
{
    const harmony::SampleMap* map = nullptr;
    FitReport report;
};

/** The library's fit of a loop over a chord track in the project key, 0..100;
    nothing when the loop cannot be fitted. */
using TrackFit = std::function<std::optional<double> (
    const harmony::SampleMap&, const harmony::ChordTrack&, const harmony::Scale&)>;

/** FIT between two loops moved into the project's key. Refused, with the
    reason in note and both moves still filled, when a loop is not 4/4, has no
    bars or gives no notes in beats. */
FitReport fitLoops (const harmony::SampleMap& a, const harmony::SampleMap& b, const harmony::Scale& project,
    const FitWeights& weights = {}, const FitParams& params = {});

/** The candidates that fitOverTrack can fit over the MCP, best first (equal
    fits in the candidates' order), at most max(keep, 0) of them; none for an
    MCP without chords. */
std::vector<McpFit> fitOverMcp (const harmony::ChordTrack& mcp,
    const std::vector<harmony::SampleMap>& candidates, const harmony::Scale& project, int keep,
    const TrackFit& fitOverTrack);

/** The results point into the candidates, so a temporary list would leave them dangling. */
std::vector<McpFit> fitOverMcp (const harmony::ChordTrack&, std::vector<harmony::SampleMap>&&,
    const harmony::Scale&, int, const TrackFit&) = delete;

/** Each pitch class's share of the notes' summed length. */
std::array<double, 12> pitchHistogram (const std::vector<BeatNote>& notes);

/** The pitch classes of notes that fill at least `part` of the beat (the
    beat taken modulo the loop's beats). */
std::array<bool, 12> soundingPitchClasses (
    const std::vector<BeatNote>& notes, int beat, int loopBeats, double part);

/** A loop's harmony at a beat for the clash count, as params.chordSource
    says; a loop heard by the note model always gives its map's chord. Without
    any chord in the loop, its notes in the beat. */
std::array<bool, 12> chordPitchesAt (const FitParams& params, const std::vector<BeatChord>& chords,
    bool earIsNoteModel, const std::vector<BeatNote>& notes, int beat, int loopBeats);

/** True when a sounding pitch class outside the chord lies a semitone from
    one of its tones. */
bool rubsSemitone (const std::array<bool, 12>& sounding, const std::array<bool, 12>& chord);

/** The pitch under which the share x of the notes' summed length lies (the
    last pitch when the sum never reaches it); 0 for no notes. */
int32_t pitchQuantile (const std::vector<BeatNote>& notes, double x);

/** The notes repeated every loopBeats up to targetBeats; only the starts
    move. */
std::vector<BeatNote> tileNotes (const std::vector<BeatNote>& notes, int loopBeats, int targetBeats);

/** The sixteenth steps, modulo the beats' steps, on which a note starts. */
std::set<int32_t> onsetSteps (const std::vector<BeatNote>& notes, int beats);

/** floor(share × 100 + 0.5) in decimal. */
std::string percentText (double share);

/** "+3", "+0", "-2". */
std::string signedText (int value);

/** Appends the part: points = the score limited to 0..1 times the weight, in
    tenths rounded half up. */
void addFitPart (FitReport& report, std::string_view name, double weight, double score, std::string text);
} // namespace kobu::calculator
