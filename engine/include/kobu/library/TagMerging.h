#pragma once

#include "kobu/library/SampleTags.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kobu::library
{
/** What a language model said about one sample; every member optional. The
    genres may come in any form and are made canonical when merged. */
struct TagAnswer
{
    std::optional<int> kind;    ///< 0 loop, 1 one-shot
    std::optional<int> bpm;
    std::optional<std::string> root;
    std::optional<std::string> scale;
    std::optional<int> voicing; ///< 0 mono, 1 poly
    std::optional<int> instrument; ///< only 0..17 is taken
    std::optional<std::string> userInstrument;
    std::optional<std::string> genre;
    std::optional<std::string> genre2;
    std::vector<std::string> style;
    std::optional<std::string> notes;
};

/** Length, peak and end level of a sound, and what its onsets say when they
    were measured (kobu/analysis/KindOnsets.h; all false and 0 when not). */
struct Levels
{
    double seconds = 0.0;
    float peak = 0.0f; ///< largest absolute sample
    float tail = 0.0f; ///< RMS of the last tenth (at least 20 ms, at most all)
    bool onsetsMeasured = false; ///< the onset facts below were measured
    bool evenOnsets = false; ///< four onsets or more over most of the length, at a tempo whose bars fill it
    int attacks = 0; ///< events after the first onset: onsets where the level jumps, and changes of harmony
    double attackSpan = 0.0; ///< seconds from the first onset to the last of those events
    int harmonyChanges = 0; ///< changes of harmony at a steady spacing (a held chord ringing into the next)
    double harmonySpacing = 0.0; ///< seconds between those changes (the middle gap); 0 without them
    double onGrid = 0.0; ///< share of the onsets on the sixteenths (or thirty-seconds) of the tempo evenOnsets found; 0 without one
};

/** The share of its onsets a sound named for one kit sound keeps to its
    tempo's grid (Levels::onGrid) to be a loop of that drum. */
inline constexpr double kKitLoopOnGrid = 0.75;

/** True when the onsets measured show a beat or a progression: two events or
    more after the first onset (attacks, or changes of harmony where a chord
    rings into the next), the last past half the length, or even onsets with
    one event at least. True as well where the onsets were not measured (the caller then
    judges by other means). */
bool onsetsRepeat (const Levels& levels) noexcept;

/** Measures a mono sound; all zero for no samples or a rate of 0 or less. */
Levels measureLevels (const float* samples, std::size_t count, double sampleRate);
} // namespace kobu::library
