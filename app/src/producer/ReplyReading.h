#pragma once

// What the readers of the model's replies share: the failure sentence, the
// reading of a reply's text into a value, and the small member readers that
// never fail. A member that is missing, of another kind, or a placeholder word
// gives the reader's fixed fallback, so each reader decides per member what a
// bad answer means. Pure functions; any thread.

#include "kobu/harmony/GridContext.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kobu::ui
{
/** What every reply reader reports when the reply holds no JSON object at
    its top. The executive producer's failure puts the service's name in
    front of it and a full stop after it. */
inline constexpr const char* kUnreadableReply = "a reply came back in a shape this build could not read";

/** The longest reply text read, in bytes; a longer one reads as no value. */
inline constexpr std::size_t kMaxReplyBytes = 256 * 1024;
/** The deepest nesting of arrays and objects read; deeper text reads as no
    value, since the readers recurse. */
inline constexpr int kMaxReplyDepth = 64;

/** True when the text is within kMaxReplyBytes and nests arrays and objects
    no deeper than kMaxReplyDepth (brackets inside strings do not count). */
bool replyWithinBounds (std::string_view text) noexcept;

/** The first object or array of the reply's text as a value (text after it
    is not looked at), read by the project's own JSON reader: whole numbers
    come as int or int64 where they fit, a number beyond the double range as
    no value, and an object's members in the order of the text (a key
    written twice at its first place, with its last value). A void value for text
    that does not start with one well-formed object or array, or is out of
    bounds. */
juce::var parseReplyValue (const juce::String& reply);

/** A string member that is not empty and not "null" or "unknown" in any
    case, unchanged (not trimmed); nothing otherwise. */
std::optional<juce::String> memberText (const juce::var& value, const char* name);
/** A bool member's value, or true for a string member "true" in any case;
    false for everything else. */
bool memberFlag (const juce::var& value, const char* name);
/** A number member (int, int64 or double); the fallback otherwise, a string
    of digits included. */
double memberNumber (const juce::var& value, const char* name, double fallback);
/** memberNumber cut toward zero when strictly inside ±1000000; the fallback
    otherwise. */
int memberInt (const juce::var& value, const char* name, int fallback);
/** An array's string elements in order, or a string split at blanks, commas
    and semicolons; nothing for any other value. Empty words are dropped. */
std::vector<std::string> valueWords (const juce::var& value);
/** valueWords of a member; nothing when the value is no object. */
std::vector<std::string> memberWords (const juce::var& value, const char* name);
/** Each word's canonical style word, in order; words without one, and
    repeats, are dropped. */
std::vector<std::string> canonicalStyleWords (const std::vector<std::string>& words);
/** With the held lists and an instrument 0..17, the words that instrument's
    list holds; then at most the first three. */
std::vector<std::string> keepHeldStyleWords (
    std::vector<std::string> words, int instrument, const std::array<std::vector<std::string>, 18>* held);
/** The style words of a strip: the "style" member's words made canonical,
    then held and cut for the instrument. */
std::vector<std::string> stripStyleWords (
    const juce::var& entry, int instrument, const std::array<std::vector<std::string>, 18>* held);
/** How a written degree part is played on its strip: chord tones unless it
    is a chords recording, the wide register, anticipations and splits kept,
    no chord-scale row and no snapping to the scale. */
harmony::DegreeRenderOptions writtenPartOptions (bool polyphonic);
} // namespace kobu::ui
