#pragma once

#include "kobu/harmony/Key.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kobu::harmony
{
/** The key a sample's map reads it in. */
struct KeyReading
{
    int32_t tonic = 0;  ///< pitch class 0..11
    int32_t mode = 0;   ///< 0..5
    double p = 0.0;     ///< carried, not used by the calculator
    std::string name;   ///< carried, not used by the calculator
};

/** A pitch class named as a degree of the project's scale. */
struct NoteName
{
    int32_t pitchClass = 0;
    std::string degree;
};

/** How a sample moves into the project key. */
struct KeyMove
{
    int32_t semitones = 0;           ///< -6..5
    int32_t sharedNotes = 0;         ///< 0..7 of its moved notes in the project's scale
    bool homeOnProject = false;      ///< its tonic lands on the project's
    std::vector<NoteName> colour;    ///< its moved notes the project lacks
    std::vector<NoteName> missing;   ///< the project's notes it lacks
    std::string text;                ///< "A minor: down 5 — the same seven notes, its home elsewhere"
};

/** Tonic to tonic when both modes are of one family (minor third or not);
    across families towards the relative key, taking the move that shares the
    most notes. Without a reading nothing moves. */
KeyMove moveToKey (const std::optional<KeyReading>& reading, const Scale& project);
} // namespace kobu::harmony
