#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace kobu::ai
{
/** Limits of the reader: deeper nesting or more values than this refuse the
    whole text. They sit far above any service reply and keep a hostile one
    from exhausting the stack or the heap. */
inline constexpr int kMaxJsonDepth = 64;
inline constexpr int kMaxJsonValues = 200000;

/** Writes a JSON value as indented text, members in insertion order.

    Unlike the framework's writer, every control character in a string comes
    out as a valid JSON escape (\n, \t, ... or \u00XX), so texts holding BEL or
    other C0 bytes still make a body the services accept. Doubles are written
    with at most 15 decimals; non-finite numbers, void and values that have no
    JSON form are written as null. Pure; any thread. */
juce::String writeJson (const juce::var& value);

/** Reads JSON text (UTF-8 bytes) into a framework value: objects keep their
    members in order, integers that fit become int or int64, other numbers
    double (non-finite ones null), strings are valid UTF-8 with invalid bytes
    and lone surrogates replaced by U+FFFD.

    Total: nesting deeper than kMaxJsonDepth, more than kMaxJsonValues values,
    a syntax error or trailing text gives false and leaves out void. Members
    with an empty name are skipped (the framework cannot name them); a repeated
    name keeps its first place and its last value. Pure; any thread. */
bool parseJson (const char* text, size_t numBytes, juce::var& out);

/** The same with the value limit of the caller's files: a refused text puts
    where and why in `error` ("line 3, column 7: expected ',' or '}'", lines
    and columns counted from 1 in characters); on success `error` keeps what
    it held. */
bool parseJson (const char* text, size_t numBytes, juce::var& out, juce::String& error, int maxValues);

/** The same for a framework string. */
bool parseJson (const juce::String& text, juce::var& out);

/** The bytes as a valid UTF-8 framework string: every byte that does not
    begin a well-formed sequence, and every NUL, becomes U+FFFD. Used on every
    text that comes from outside before it is searched or shown. */
juce::String utf8FromBytes (const char* data, size_t numBytes);
} // namespace kobu::ai
