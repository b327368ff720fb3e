#pragma once

// Small value laws shared by the main component and several panels: the
// fader law, the one-knob filter of the mixer strips and a pitch shift
// folded around the nearest octave, and the text of a path in records.
// Pure functions, any thread.

#include <juce_core/juce_core.h>

#include <string>

namespace kobu::ui
{
/** Decibels of a fader position: the position clamped to 0..1, 0 dB at the
    middle, linear in decibels on each side down to -40 dB at 0 and up to
    +6 dB at 1. */
float faderDb (float position) noexcept;

/** The filter settings of one strip. Both filters start open: a high-pass at
    20 Hz and a low-pass at 20000 Hz, neither resonant. */
struct StripFilter
{
    float hpFreq = 20.0f;
    float hpRes = 0.0f;
    float lpFreq = 20000.0f;
    float lpRes = 0.0f;
};

/** The one-knob filter law. The knob (clamped to -1..1) closes the low-pass
    below 0, down to 80 Hz at -1, and opens the high-pass above 0, up to
    8000 Hz at +1; the filter it moves gets the resonance (clamped to 0..1).
    At exactly 0 both stay open. The mixer strip feeds 2 x position - 1 of
    its FILTER knob with resonance 0. */
StripFilter knobFilter (float knob, float resonance) noexcept;
} // namespace kobu::ui

namespace kobu
{
/** The pitch shifted by `shift` semitones and placed within six semitones of
    the octave (relative to `base`) nearest to the pitch: the result has the
    pitch class of pitch + shift, lies in base + o - 6 .. base + o + 6 for
    that octave o, and keeps the pitch's fraction of a semitone (its
    detune). */
float foldShift (float pitch, int shift, int base) noexcept;

/** A file path as UTF-8 text for engine and library records. On Windows its
    backslashes become forward slashes; elsewhere the path stays as it is,
    since a backslash there is part of a file name. */
std::string toForwardSlashes (const juce::String& path);
} // namespace kobu
