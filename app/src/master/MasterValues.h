#pragma once

// The master effects row's plain data: the dynamics knobs' table, the delay
// divisions and feels, the preset names and the value texts. Pure; any
// thread.

#include <juce_core/juce_core.h>

#include <array>
#include <string>

namespace kobu::master
{
/** The dynamics knobs of the sidechain, clipper, compressor and limiter, in
    table order. */
enum class Knob
{
    ScThreshold = 0,
    ScRelease,
    ScRatio,
    ScAttack,
    Clip,
    ClipDrive,
    ClipCeiling,
    ClipSoft,
    CompThreshold,
    CompMix,
    CompRatio,
    CompAttack,
    CompRelease,
    CompMakeup,
    LimitGain,
    LimitRelease,
    LimitCeiling
};

constexpr int kKnobCount = 17;

/** One dynamics knob: its device group (0 SIDECHAIN, 1 CLIPPER, 2
    COMPRESSOR, 3 LIMITER), whether it sits in the MORE panel, the map id
    part, the label under it, its range and default, and its unit. */
struct KnobSpec
{
    Knob knob;
    int group;
    int more;
    const char* id;
    const char* label;
    float min, max, def;
    int log; ///< 1: the range is spread geometrically
    const char* unit;

    /** The value at knob position x (clamped to 0..1). */
    float fromNormalised (float x) const noexcept;
    /** The knob position of a value (clamped into the range). */
    float toNormalised (float v) const noexcept;
};

extern const std::array<KnobSpec, kKnobCount> knobSpecs;

const KnobSpec& knobSpec (Knob k) noexcept;

/** A delay division: its length in beats and its name. */
struct Division
{
    float beats;
    const char* name;
};

extern const std::array<Division, 7> divisions;

/** A delay feel: the factor on the division's length and the name suffix. */
struct Feel
{
    float factor;
    const char* suffix;
};

extern const std::array<Feel, 3> feels;

/** "TRIPLET" for 1, "DOTTED" for 2, "STRAIGHT" for anything else. */
const char* feelName (int feel) noexcept;

/** The division index of a TIME knob position: 0 (1/32) .. 6 (2 bars). */
int divisionIndex (float x) noexcept;
const Division& division (float x) noexcept;

/** The synced TIME text: the division's name without spaces, "bars" as
    "bar", then the feel's suffix (1/8, 1/16T, 1/4., 1bar, 2bar). */
juce::String divisionText (float x, int feel);

int presetCount () noexcept;
/** Preset i of bus 0 (delay: SLAP, ECHO, DUB) or 1 (reverb: SHORT, MEDIUM,
    HUGE); empty for anything else. */
const char* presetName (int bus, int i) noexcept;
/** The index of an exact name in the bus's presets, or -1. */
int presetIndex (int bus, const juce::String& name);
/** The colour-EQ bands that are gains (LO GAIN and HI GAIN). */
bool isGainBand (int band) noexcept;

/** Texts: "35%", "63ms", "-17dB" / "-0.3dB" / "0.0dB". */
juce::String pctText (float v);
juce::String msText (float v);
juce::String dbText (float v);
/** The knob's value at position x in its unit's text. */
juce::String specText (Knob k, float x);
/** The part of a map id after its last '.', in capitals. */
juce::String idLabel (const std::string& id);

/** The width of a pill holding the text in the bar's bold mono face (at the
    type floor): rounded up, plus 8. */
int pillWidth (const juce::String& text);
/** The width of the text in the bar's bold mono face, rounded up. */
int textWidth (const juce::String& text);
} // namespace kobu::master
