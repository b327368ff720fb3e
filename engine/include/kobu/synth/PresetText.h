#pragma once

#include "kobu/synth/Preset.h"

#include <array>
#include <string>
#include <string_view>

namespace kobu::synth
{
/** The canonical "kobu-synth 1" text of a preset: header, name, category and
    poly lines, the 78 parameters in table order, then each labelled macro's
    label line followed by its routes. Line feeds end every line; numbers are
    locale-free. A line feed inside a name, category or label is written as a
    blank so that one item always stays one line. */
std::string writePresetText (const Preset& preset);

/** Reads preset text; total over any input. Starts from INIT; lines before
    the header other than comments stop the reading; after it, known lines
    apply in any order and everything else (unknown words, numbers that do not
    read, out-of-range macro numbers, a fifth route of a macro) is skipped.
    Values are clamped to their parameter's range. *ok (when given) tells
    whether the header was seen; without it the result is INIT. */
Preset readPresetText (std::string_view text, bool* ok = nullptr);

/** The shortest "%g"-style text (1 to 12 significant digits, '.' as the
    decimal point whatever the locale) that parseNumber reads back as exactly
    x; "0" for either zero. */
std::string formatNumber (float x);

/** The preset text's number reader: optional sign, digits with at most one
    point (at least one digit), optional exponent ("e" or "E", optional sign,
    digits). Nothing else, no locale. Fails, leaving out alone, when the word
    is not such a number or its float value is not finite. */
bool parseNumber (std::string_view word, float& out) noexcept;

/** One built-in sound. */
struct FactoryPreset
{
    const char* name;
    const char* category; ///< upper case; empty for INIT
    const char* text;     ///< its preset text
};

/** The 13 built-in sounds, INIT first. */
const std::array<FactoryPreset, 13>& factoryPresets() noexcept;

/** The entry with exactly this name (case matters), or nullptr. */
const FactoryPreset* findFactoryPreset (std::string_view name) noexcept;

/** The text before its first "/" (all of it when there is none), upper-cased
    (ASCII letters), cut to 8 bytes. */
std::string categoryOf (std::string_view text);

/** The first entry whose category equals categoryOf (text); nullptr when that
    is empty or matches none. */
const FactoryPreset* factoryPresetForCategory (std::string_view text);

/** The list of built-in sounds the producer puts in its prompt, one line per
    sound after a heading, no final line feed. */
std::string presetDigest();
} // namespace kobu::synth
