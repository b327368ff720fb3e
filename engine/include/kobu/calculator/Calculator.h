#pragma once

// The calculator's ground floor: scales as pitch-class sets, degree names,
// and a sample map or a chord track read beat by beat.

#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/KeyMove.h"
#include "kobu/harmony/SampleMap.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::calculator
{
/** The chord of one beat. */
struct BeatChord
{
    int32_t root = -1;                  ///< -1: no chord on this beat
    std::string quality;
    int32_t bass = -1;
    double p = 0.0;                     ///< 1 for a written chord, 0 for none
    bool implied = false;               ///< the beat's bar is marked implied
    std::vector<int32_t> pitchClasses;  ///< empty for no chord
};

/** One note of a map in beats. */
struct BeatNote
{
    double start = 0.0;
    double end = 0.0;
    int32_t pitch = 0;   ///< MIDI pitch after the key move
    double velocity = 0.0;
};

using PitchClasses = std::array<int32_t, 7>;

PitchClasses scalePitchClasses (int tonic, int mode);
bool isScaleTone (const PitchClasses& scale, int pitch);
/** How many own pitch classes, moved by s, the project holds. */
int sharedNoteCount (const PitchClasses& own, const PitchClasses& project, int semitones);
/** The same move in -6..5 (a tritone is down 6). */
int nearestMove (int semitones);
/** "1", "b3", "#4" …: a pitch class as a degree of the scale. */
std::string degreeName (int pitch, const harmony::Scale& scale);
/** "G# (b6), F# (#4)". */
std::string noteNameList (const std::vector<harmony::NoteName>& names);
std::string joinTexts (const std::vector<std::string>& texts, std::string_view separator);
/** The Scale as a stated Key: minor when its mode has a minor third. */
harmony::Key keyOfScale (const harmony::Scale& scale);

/** The map's chords beat by beat, moved by s semitones. */
std::vector<BeatChord> beatChordsOfMap (const harmony::SampleMap& map, int semitones);
/** The chord sounding in the middle of each beat of the track. */
std::vector<BeatChord> beatChordsOfTrack (const harmony::ChordTrack& track);
/** The last chord at or before the beat, walking back and wrapping; null
    when no beat has a chord. Points into the list. */
const BeatChord* chordAtBeat (const std::vector<BeatChord>& chords, double beat);
/** The map's notes in beats, moved by s semitones; none without a tempo. */
std::vector<BeatNote> beatNotesOfMap (const harmony::SampleMap& map, int semitones);
} // namespace kobu::calculator
