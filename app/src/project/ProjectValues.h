#pragma once

// The typed readers every project and favourite record is read with: each
// key has a default, so a damaged or older file loads instead of failing.
// Also the colour-EQ record of the master delay and reverb returns.

#include "common/AiJson.h"
#include "kobu/dsp/ColourEq.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace kobu::projectfile
{
/** The member `key` of an object value; null when the value is not an
    object, has no such member, or the member is void (JSON null). */
const juce::var* memberOf (const juce::var& object, const char* key);

/** The number a value holds: an integer, a decimal, a boolean (1 or 0) or
    text that is a number as a whole, blanks around it aside ("7" is 7).
    Nothing for other text, any other kind and a number that is not finite. */
std::optional<double> numberOf (const juce::var& value);

/** A value as an integer: a number from numberOf, truncated towards zero,
    when it lies within the range of int; `fallback` otherwise. */
int intOf (const juce::var& value, int fallback);

/** A value as a flag: a number that is not 0, or text that reads "true"
    (any case) or a number whose whole part is not 0; `fallback` otherwise. */
bool boolOf (const juce::var& value, bool fallback);

/** A value as UTF-8 text: a string as it stands, a number or boolean as the
    framework writes it; empty for void, objects and arrays. */
std::string textOf (const juce::var& value);

/** The typed readers: the member `key` of `object` converted as above, or
    `fallback` when the value is no object, lacks the member, holds null or
    holds something that does not convert. doubleOr and floatOr never give a
    number that is not finite (a double too large for a float gives the
    fallback). Pure; any thread. */
bool boolOr (const juce::var& object, const char* key, bool fallback);
int intOr (const juce::var& object, const char* key, int fallback);
double doubleOr (const juce::var& object, const char* key, double fallback);
float floatOr (const juce::var& object, const char* key, float fallback);
std::string textOr (const juce::var& object, const char* key, const std::string& fallback);

/** intOr limited to lo..hi. */
int clampedOr (const juce::var& object, const char* key, int fallback, int lo, int hi);

/** {"hpHz", "lpHz", "bell1Hz", "bell1Db", "bell2Hz", "bell2Db"} as numbers;
    the second form gives the value. */
void writeColour (ai::JsonSink& out, const dsp::ColourEqSettings& colour);
juce::var writeColour (const dsp::ColourEqSettings& colour);

/** The colour EQ after reading `value` over `current`: for an object each of
    the six keys defaults to the current value; any other value leaves the EQ
    as it was. Nothing is clamped. */
dsp::ColourEqSettings readColour (const juce::var& value, const dsp::ColourEqSettings& current);
} // namespace kobu::projectfile
