#pragma once

#include "kobu/analysis/Groove.h"

#include <cstdint>
#include <optional>
#include <string>

/** What the prompts say of a measured groove, and the groove the band locks
    to: the top loop's when its measurement is sure enough, else one made from
    the genre sheet's swing. Pure functions; reentrant. */
namespace kobu::groove
{
/** The value with exactly `digits` digits after the point: value × 10^digits
    rounded to the nearest integer, halves away from zero ("0.13" for 0.125
    with 2, "58" for 57.5 with 0). A value that is not finite reads as 0;
    digits are held to 0..9 and the value to what 64 bits hold at them. */
std::string formatFixed (double value, int digits);

/** One line for the prompts, in this order: the tempo ("124 bpm", "123.5 bpm",
    or "tempo unknown" at 0 or less), " (" the tempo's source ")" when there is
    one, " · swing 8ths " and " 16ths " with no digits, " · kick" or
    " · no kick", " · " the density with no digits " hits a bar", and
    " · sure " the confidence with two digits. */
std::string describeGroove (const Groove& groove);

/** The groove the band locks to and why. */
struct BandSwing
{
    Groove groove;
    std::string reason;
    bool fromTopLoop = false;
};

/** The top loop's groove when it is given with a confidence of 0.8 or more (a
    confidence that is not a number counts as less): reason "the top loop
    (<name>, sure 0.86)". Otherwise swingGroove of the sheet's swing: reason
    "the sheet's swing 56", followed, when a groove was given, by " (the top
    loop's groove is not sure enough: 0.79)". */
BandSwing bandSwing (
    const std::optional<Groove>& topLoop, const std::string& topLoopName, int32_t sheetSwing);
} // namespace kobu::groove
