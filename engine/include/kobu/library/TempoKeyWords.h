#pragma once

#include "kobu/library/NameWords.h"
#include "kobu/library/SampleTags.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kobu::library
{
/** What one word says about a key. */
struct KeyGuess
{
    std::string root;  ///< "A".."G", then "#", "b" or nothing
    std::string scale; ///< "minor", "major" or empty
    float confidence = 0.0f;
    bool found = false;
};

/** The root and scale tags read from words; either may be absent. */
struct KeyTags
{
    TagValue<std::string> root;
    TagValue<std::string> scale;
};

/** The value of a run of ASCII digits, saturating at the largest int, so a
    number of any length parses without error; nothing when the text is empty
    or holds any other byte. */
std::optional<int> digitsValue (std::string_view text) noexcept;

/** The tempo the words name, source filename: a labelled number ("124bpm",
    "bpm124", "124 bpm") from 50 to 200 with 0.95, else the first bare number
    from 50 to 178 with 0.6; absent when none. */
TagValue<int> bpmFromWords (const std::vector<Word>& words);

/** The number a lower-case word of four bytes or more offers around "bpm"
    ("124bpm", "bpm124"); nothing otherwise. The range is the caller's test. */
std::optional<int> bpmWordValue (std::string_view lowerWord) noexcept;

/** The first tempo 60..180 written as two to four lower-case letters and two or
    three digits not starting with 0 ("kick125"); 0 when none. */
int prefixedBpm (const std::vector<Word>& words);

/** The key the words name, source filename. Two different sure keys in one
    list cancel each other: neither root nor scale is found. */
KeyTags keyFromWords (const std::vector<Word>& words);

/** The key one word spells as written: "Am", "F#m", "Cmaj7" (0.95), "Dsus4"
    (root alone, 0.75), "Bb" (root alone, 0.6). */
KeyGuess keyOfWord (std::string_view word);

/** The key of a Camelot code "1a".."12b" (lower case), 0.95. */
KeyGuess camelotKey (std::string_view lowerWord);

/** Splits the text after a key letter into its accidental ("#", "b" or empty)
    and the suffix after it; a "b" counts as flat only before a key suffix or
    the end, so "ass" of "Bass" stays whole. */
std::pair<std::string, std::string> splitAccidental (std::string_view rest);

/** True when the text without trailing digits, lowered, is "", "m", "min",
    "minor", "maj", "major", "sus", "dim" or "aug". */
bool isKeySuffix (std::string_view text);

/** True for one of the five mode words of a brief or an own word: "minor",
    "major", "dorian", "phrygian", "mixolydian" (lower case, exact). */
bool isModeWord (std::string_view lowerWord) noexcept;

/** The text without all its trailing ASCII digits. */
std::string_view withoutTrailingDigits (std::string_view text) noexcept;

/** The text without all its trailing digits, A to Z lowered. */
std::string lowerWithoutTrailingDigits (std::string_view text);

/** A meter other than 4/4 that a file name states. */
struct NameMeter
{
    bool present = false;
    std::string text;    ///< "3/4", "5/4", "6/4", "7/4", "5/8", "6/8", "7/8", "9/8" or "12/8"
    int beatsPerBar = 0;
    int unit = 0;        ///< 4 or 8
};

/** The first meter written as N-M or N_M (N one or two digits, two tried
    first; M 4 or 8) that starts the name or follows a byte that is neither an
    ASCII letter nor a digit, is not followed by a letter or digit ("6-8th" and
    "6-80" are no meters) and is one of the nine above; a form outside them is
    passed over. Slash forms are not read. */
NameMeter readMeter (std::string_view fileName);
} // namespace kobu::library
