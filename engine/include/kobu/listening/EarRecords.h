#pragma once

#include "kobu/library/PitchMethod.h"

#include <cstdint>
#include <utility>
#include <vector>

/** The plain records passed between listening to a sample, the ear that cleans
    its notes, the harmony map built from them and the hear step that drives
    all three. Values only: copied and moved member by member. */
namespace kobu::harmony
{
/** What the hear pass sets once for a whole pass. The defaults are the values
    the pass uses. Times are in seconds unless the name says otherwise. */
struct ListenOptions
{
    /** Hz, the pYIN search floor. */
    double lowestPitch = 27.5;
    /** Samples added to an onset position before it becomes a time (half the
        1024-sample onset window). */
    int onsetOffset = 512;
    /** Onsets weaker than this are not used. */
    double onsetFloor = 0.1;
    /** Octave ghosts: starts this close count as one attack. */
    double octaveStartDistance = 0.05;
    /** Onsets are searched from this long before a note start ... */
    double onsetBefore = 0.08;
    /** ... to this long after it. */
    double onsetAfter = 0.03;

    /** Joins repeated notes of one pitch. */
    bool joinOn = true;
    /** Longest gap bridged. */
    double joinGap = 0.15;
    /** Starts this close always join. */
    double joinStartDistance = 0.15;

    /** Drops octave ghosts (note-model ear only). */
    bool octaveGhostsOn = true;
    /** Share of the ghost's length the louder note must cover. */
    double octaveOverlap = 0.5;
    /** The other note must be louder than this times the ghost's velocity. */
    double octaveLoudness = 1.0;
    /** A note under a higher note within an octave stays. */
    bool keepUnderHigher = true;

    /** Re-pitching from the track and absorbing short notes. */
    bool trackPassesOn = true;
    /** Absorbs short notes also for the note-model ear. */
    bool absorbForNoteModel = false;
    /** Re-pitches notes from the pitch track. */
    bool repitchOn = true;
    /** Longest note that is absorbed. */
    double shortNote = 0.15;
    /** Semitones, for a tracked ear. */
    int absorbStepTrack = 7;
    /** Semitones, for the note-model ear. */
    int absorbStepNoteModel = 2;
    /** Longest gap from a short note's end to the absorbing note's start. */
    double absorbGap = 0.04;

    /** Moves weak out-of-key notes to the events (mark 'd'). */
    bool removeWeakOutOfKey = false;
    /** Onset strength that confirms an out-of-key note. */
    double outOfKeyOnset = 0.3;
    /** Beats an out-of-key note must last to be confirmed. */
    double outOfKeyBeats = 0.5;
    /** Distance from the beat grid still counted as on the beat. */
    double gridTolerance = 0.05;
    /** Name-key share under which the notes disagree with the name. */
    double disagreeBelow = 0.1;

    /** Merges passing notes into slides (CREPE ear only). */
    bool slidesOn = true;
    /** Longest passing note. */
    double passingNote = 0.3;
    /** Largest gap to either neighbour. */
    double passingGap = 0.35;
    /** Semitones at most. */
    int stepFromPrevious = 3;
    /** Semitones at most. */
    int stepToNext = 3;
    /** A passing note on the beat grid stays. */
    bool passingGridCheck = false;
    /** A passing note with its own onset stays. */
    bool passingOnsetCheck = true;

    /** Replaces velocities with the attack loudness. */
    bool attackVelocityOn = true;
    double attackWindow = 0.03;
    /** Moves note starts onto onsets. */
    bool snapToOnsets = true;
    /** Least confidence of a track frame that counts as voiced. */
    double trackConfidence = 0.5;
    /** Semitones a frame may stray from the note's centre. */
    double trackDeviation = 0.6;
    /** Unvoiced frames bridged inside a note. */
    double trackGap = 0.03;
};

/** One note or taken-out event of the ear. */
struct EarNote
{
    /** Why a note was taken out; kKept for a note that stays. */
    static constexpr std::uint8_t kKept = 0;
    static constexpr std::uint8_t kJoined = 'a';      ///< joined into the previous note of its pitch
    static constexpr std::uint8_t kOctaveGhost = 'b'; ///< an octave ghost of a louder note
    static constexpr std::uint8_t kAbsorbed = 'c';    ///< a short note absorbed by the next note
    static constexpr std::uint8_t kOutOfKey = 'd';    ///< a weak out-of-key note removed
    static constexpr std::uint8_t kSlide = 'g';       ///< a passing note merged into a neighbour

    double start = 0.0;
    double length = 0.0;
    /** MIDI note number. */
    int pitch = 0;
    /** The note model's amplitude or the track's mean confidence; the attack
        loudness 0.02..1 once that pass ran. */
    double velocity = 0.0;
    std::uint8_t mark = kKept;
};

/** What the ear made of one listening. */
struct EarResult
{
    /** The notes kept, sorted by start, then by pitch. */
    std::vector<EarNote> notes;
    /** The notes taken out, each with its mark, in the order they were taken. */
    std::vector<EarNote> events;
    /** (time in s, strength) of the onsets at or above the onset floor. */
    std::vector<std::pair<double, double>> onsetTimes;
    /** Copied from the listening (a PitchMethod value). */
    int pitchMethod = static_cast<int> (PitchMethod::None);
    /** Copied from the listening. */
    int voicing = 0;
    /** The notes give the named key a share below disagreeBelow. */
    bool disagree = false;
    /** The named key's share among the notes. */
    double nameKeyShare = 0.0;
    bool hasNameKeyShare = false;
    /** Weak out-of-key notes after the slides pass. */
    int outOfKey = 0;
    /** Notes after the slides pass. */
    int notesCounted = 0;
    int outOfKeyBeforeSlides = 0;
    int notesBeforeSlides = 0;
};
} // namespace kobu::harmony
