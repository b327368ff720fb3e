#pragma once

// The typed readers every project and favourite record is read with: each
// key has a default, so a damaged or older file loads instead of failing.
// Also the colour-EQ record of the master delay and reverb returns.

#include "common/AiJson.h"
#include "kobu/dsp/ColourEq.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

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

/** The typed readers limited to lo..hi: a stored number outside the range
    is brought to its nearer end, and one that is no number (NaN, text) gives
    the fallback; either is said in the diagnostics log, naming the key (see
    RangeNotes). A missing key gives the fallback unsaid. Pure otherwise. */
int clampedOr (const juce::var& object, const char* key, int fallback, int lo, int hi);
double clampedOr (const juce::var& object, const char* key, double fallback, double lo, double hi);
float clampedOr (const juce::var& object, const char* key, float fallback, float lo, float hi);

/** A bare value (an array's element) read as clampedOr reads a member,
    said under the name `field`. */
double clampedValue (const juce::var& value, const char* field, double fallback, double lo, double hi);

/** intOr for a value with a "none" of its own (a pitch class, an index): a
    stored number outside lo..hi gives the fallback, said as clampedOr says it. */
int inRangeOr (const juce::var& object, const char* key, int fallback, int lo, int hi);

/** What the readers of one thread brought into range while it lives: each
    key is said once in the diagnostics log when it goes, with the first
    value and how many more there were, so a file full of absurd numbers
    gives a line a key and not one a value. Without one alive, each note is
    logged at once. One lives on the stack of each project read.

        RangeNotes notes;
        readSession (json, session, error); // notes every clamp
        // ~RangeNotes: 'project: "bpm" 1e+308 is outside 40..300, read as 300' */
class RangeNotes
{
public:
    RangeNotes ();
    ~RangeNotes ();
    RangeNotes (const RangeNotes&) = delete;
    RangeNotes& operator= (const RangeNotes&) = delete;

    /** A stored value of `key` not taken as it stood: what was stored, why,
        and what was read instead. */
    static void note (const char* key, const juce::String& stored, const juce::String& why, const juce::String& readAs);

private:
    struct Entry
    {
        std::string key;
        juce::String line;
        int more = 0;
    };
    std::vector<Entry> entries;
    RangeNotes* outer;
};

/** {"hpHz", "lpHz", "bell1Hz", "bell1Db", "bell2Hz", "bell2Db"} as numbers;
    the second form gives the value. */
void writeColour (ai::JsonSink& out, const dsp::ColourEqSettings& colour);
juce::var writeColour (const dsp::ColourEqSettings& colour);

/** The colour EQ after reading `value` over `current`: for an object each of
    the six keys defaults to the current value; any other value leaves the EQ
    as it was. Nothing is clamped. */
dsp::ColourEqSettings readColour (const juce::var& value, const dsp::ColourEqSettings& current);
} // namespace kobu::projectfile
