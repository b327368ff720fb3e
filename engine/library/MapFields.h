#pragma once

// Field readers and writers shared by the chord and sample-map texts: the
// ranges here keep numbers from a hand-edited or damaged file inside what the
// code that uses a map can index.

#include "kobu/library/Json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace kobu::harmony::fields
{
inline double number (const json::Value& v) { return v.numberOr (0.0); }

/** A pitch class 0..11; anything else (missing, mistyped, out of range) is `fallback`. */
inline std::int32_t pitchClass (const json::Value& v, std::int32_t fallback)
{
    const auto n = v.intOr (fallback);
    return n >= 0 && n <= 11 ? n : fallback;
}

/** A MIDI note number, clamped to 0..127; 0 when not a number. */
inline std::int32_t midiPitch (const json::Value& v) { return std::clamp (v.intOr (0), 0, 127); }

/** True when `key` is a member of `v` and not null. */
inline bool present (const json::Value& v, std::string_view key)
{
    return v.hasMember (key) && v.member (key).type != json::Value::Type::Null;
}

inline void appendInteger (std::string& out, std::int64_t value)
{
    char digits[24];
    const auto end = std::to_chars (digits, digits + sizeof (digits), value).ptr;
    out.append (digits, static_cast<std::size_t> (end - digits));
}

inline void appendInts (std::string& out, const std::int32_t* values, std::size_t count)
{
    out += '[';
    for (std::size_t i = 0; i < count; ++i)
    {
        if (i > 0)
            out += ',';
        appendInteger (out, values[i]);
    }
    out += ']';
}
} // namespace kobu::harmony::fields
