#pragma once

// The arpeggiator that writes the ARP strip: a pattern of chord tones in
// degrees, seated an octave away from the main melody, with a few seeded
// touches. The part follows whatever chords it is rendered over.

#include "kobu/Note.h"
#include "kobu/harmony/GridDegrees.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace kobu::harmony
{
/** How an ARP plays. The text form (ArpSettingsText.h) keys each field by
    its name. */
struct ArpSettings
{
    uint8_t rate = 1;                 ///< 0 eighths, 1 sixteenths, 2 sixteenth triplets; others play as 1
    uint8_t order = 0;                ///< 0 up, 1 down, 2 up-down, 3 custom steps
    std::array<int8_t, 16> steps {};  ///< custom order: chord-tone indices, -1 a rest
    int32_t stepCount = 0;            ///< how many steps are used (custom order needs > 0)
    int32_t octaves = 1;              ///< octaves of chord tones, used clamped to 1..3
    float gate = 0.5f;                ///< a note's share of a step
    float colour = 0.0f;              ///< colour-tone factor: a step turns colour when a draw is below half of it
    float passing = 0.25f;            ///< chance that a step becomes a passing note
    uint8_t feel = 0;                 ///< 0 synth arp, 1 broken chord
    int32_t bars = 1;                 ///< part length, snapped to 1, 2, 4 or 8
    uint64_t seed = 0;                ///< seed of the touches and velocity changes

    bool operator== (const ArpSettings& o) const
    {
        return rate == o.rate && order == o.order && steps == o.steps && stepCount == o.stepCount
               && octaves == o.octaves && gate == o.gate && colour == o.colour && passing == o.passing
               && feel == o.feel && bars == o.bars && seed == o.seed;
    }
};

/** Where the arp's register starts (semitones above the tonic offset) and
    how many octaves it uses. */
struct ArpPlacement
{
    int32_t anchor = -5;
    int32_t octaves = 1;
};

/** Estimates in semitones above the anchor: the middle of what the arp
    plays and the top of its highest octave. */
struct ArpProfile
{
    int32_t median = 6;
    int32_t top = 11;
};

/** The ARP part in degrees, seated around the melody centre (the main
    melody's median pitch less the tonic offset; nothing without a melody).
    The same settings and centre always give the same part. */
DegreePart arp (const ArpSettings& settings, std::optional<int32_t> melodyCentre);

/** The preset of a genre index (-1 none) for a strip kind: its library
    instrument 0..17, -2 for a guitar, -3 for the built-in synth, -1. */
ArpSettings arpSettingsForGenre (int genre, int kind);

/** The synth-arp preset of a genre index. */
ArpSettings synthArpSettings (int genre);

/** True when the genre index is that of one of the words. */
bool genreIn (int genre, std::initializer_list<std::string_view> words);

/** The custom order: the first stepCount steps (at most 16), each clamped
    to -1..7. */
std::vector<int32_t> arpStepOrder (const ArpSettings& settings);

/** The walk over the chord tones: the custom order when it applies, else
    up, down or up-down without repeating the ends (0 1 2 1). */
std::vector<int32_t> arpOrder (const ArpSettings& settings, int tones);

/** The chord-tone indices that follow a broken-chord group's bass note:
    groupSteps − 1 entries; up-down turns direction every other group. */
std::vector<int32_t> brokenChordPhrase (const ArpSettings& settings, int tones, int groupSteps, int group);

/** The producer's name for the same walk. */
inline std::vector<int32_t> arpToneOrder (const ArpSettings& settings, int tones, int positions, int pass)
{
    return brokenChordPhrase (settings, tones, positions, pass);
}

ArpProfile arpProfile (const ArpSettings& settings, int tones);

/** The register: an octave above (synth arp) or below (broken chord) the
    melody where it fits between -12 and 23, with fewer octaves when needed. */
ArpPlacement placeArp (const ArpSettings& settings, std::optional<int32_t> melodyCentre);

/** The lower median of the notes' pitches; 0 for no notes. */
int32_t medianPitch (const std::vector<Note>& notes);
} // namespace kobu::harmony
