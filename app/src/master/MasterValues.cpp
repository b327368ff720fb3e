/*
 * Maps knob positions in 0..1 to real values and short display texts, driven by constant tables.
 * specText shows the whole path: the knob picks its row, the row turns the position into a value,
 * and the row's unit string picks the formatter. Delay divisions, feels and presets are looked up
 * by index in the same way. Out-of-range indexes are clamped or answered with an empty text or -1,
 * so lookups stay inside their tables. Nothing here changes after start-up.
 */
#include "MasterValues.h"

#include "look/Icons.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kobu::master
{
// Rows must stay in enum order, because knobSpec uses the enum's number as the index. Ids repeat
// across groups ("rel", "ratio", "ceil") and are unique only within one. Rows with log set to 1
// need a min above 0, and "%" rows hold fractions that pctText multiplies by 100.
const std::array<KnobSpec, kKnobCount> knobSpecs { {
    { Knob::ScThreshold, 0, 0, "thr", "THR", -48.0f, 0.0f, -17.0f, 0, "dB" },
    { Knob::ScRelease, 0, 0, "rel", "REL", 20.0f, 800.0f, 180.0f, 1, "ms" },
    { Knob::ScRatio, 0, 1, "ratio", "RATIO", 1.0f, 20.0f, 20.0f, 0, ":1" },
    { Knob::ScAttack, 0, 1, "atk", "ATK", 0.1f, 100.0f, 3.0f, 1, "ms" },
    { Knob::Clip, 1, 0, "clip", "CLIP", 0.0f, 1.0f, 0.0f, 0, "%" },
    { Knob::ClipDrive, 1, 1, "drive", "DRIVE", 0.0f, 18.0f, 0.0f, 0, "dB" },
    { Knob::ClipCeiling, 1, 1, "ceil", "CEIL", -12.0f, 0.0f, 0.0f, 0, "dB" },
    { Knob::ClipSoft, 1, 1, "soft", "SOFT", 0.0f, 1.0f, 0.35f, 0, "%" },
    { Knob::CompThreshold, 2, 0, "thresh", "THR", -30.0f, 0.0f, 0.0f, 0, "dB" },
    { Knob::CompMix, 2, 0, "mix", "MIX", 0.0f, 1.0f, 1.0f, 0, "%" },
    { Knob::CompRatio, 2, 1, "ratio", "RATIO", 1.0f, 20.0f, 3.0f, 0, ":1" },
    { Knob::CompAttack, 2, 1, "attack", "ATK", 0.1f, 100.0f, 30.0f, 1, "ms" },
    { Knob::CompRelease, 2, 1, "release", "REL", 5.0f, 2000.0f, 80.0f, 1, "ms" },
    { Knob::CompMakeup, 2, 1, "makeup", "MAKEUP", 0.0f, 24.0f, 0.0f, 0, "dB" },
    { Knob::LimitGain, 3, 0, "gain", "GAIN", 0.0f, 12.0f, 0.0f, 0, "dB" },
    { Knob::LimitRelease, 3, 0, "rel", "RELEASE", 20.0f, 500.0f, 120.0f, 1, "ms" },
    { Knob::LimitCeiling, 3, 1, "ceil", "CEIL", -12.0f, 0.0f, -0.3f, 0, "dB" },
} };

// Beats count quarter notes. divisionIndex has the last index, 6, written in, so a row added or
// removed here needs a change there too.
const std::array<Division, 7> divisions { {
    { 0.125f, "1/32" },
    { 0.25f, "1/16" },
    { 0.5f, "1/8" },
    { 1.0f, "1/4" },
    { 2.0f, "1/2" },
    { 4.0f, "1 bar" },
    { 8.0f, "2 bars" },
} };

const std::array<Feel, 3> feels { {
    { 1.0f, "" },
    { 2.0f / 3.0f, "T" },
    { 1.5f, "." },
} };

float KnobSpec::fromNormalised (float x) const noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);
    // Equal knob steps multiply the value by equal factors. For 20..800 ms, the middle gives 20 *
    // sqrt(40), about 126 ms, where a linear spread would give 410.
    if (log != 0)
        return min * std::pow (max / min, x);
    return min + (max - min) * x;
}

float KnobSpec::toNormalised (float v) const noexcept
{
    // Sorting the ends meets std::clamp's need for low <= high even if a row runs downwards.
    v = std::clamp (v, std::min (min, max), std::max (min, max));
    if (log != 0)
        return std::log (v / min) / std::log (max / min);
    return (v - min) / (max - min);
}

const KnobSpec& knobSpec (Knob k) noexcept
{
    return knobSpecs[(size_t)std::clamp ((int)k, 0, kKnobCount - 1)];
}

const char* feelName (int feel) noexcept { return feel == 1 ? "TRIPLET" : feel == 2 ? "DOTTED" : "STRAIGHT"; }

int divisionIndex (float x) noexcept
{
    // Only NaN differs from itself. std::clamp would let it through, and lround has no defined
    // result for it.
    if (!(x == x))
        x = 0.0f;
    // The seven divisions sit at multiples of 1/6 and the nearest wins: 0.4 gives 2.4, so index 2
    // (1/8).
    return std::clamp ((int)std::lround (std::clamp (x, 0.0f, 1.0f) * 6.0f), 0, 6);
}

const Division& division (float x) noexcept { return divisions[(size_t)divisionIndex (x)]; }

juce::String divisionText (float x, int feel)
{
    auto name = juce::String (division (x).name).removeCharacters (" ").replace ("bars", "bar");
    return name + feels[(size_t)std::clamp (feel, 0, 2)].suffix;
}

namespace
{
constexpr const char* kPresetNames[2][3] = { { "SLAP", "ECHO", "DUB" }, { "SHORT", "MEDIUM", "HUGE" } };
} // namespace

int presetCount () noexcept { return 3; }

const char* presetName (int bus, int i) noexcept
{
    // Gives an empty string, not null, so the result can be used as text without a check.
    if (bus < 0 || bus > 1 || i < 0 || i >= presetCount ())
        return "";
    return kPresetNames[bus][i];
}

int presetIndex (int bus, const juce::String& name)
{
    if (bus < 0 || bus > 1)
        return -1;
    for (int i = 0; i < presetCount (); ++i)
        if (name == kPresetNames[bus][i])
            return i;
    return -1;
}

bool isGainBand (int band) noexcept { return band == 2 || band == 4; }

juce::String pctText (float v) { return juce::String ((int)std::nearbyint (100.0f * v)) + "%"; }

juce::String msText (float v)
{
    // nearbyint: halves go to the even neighbour (179.5 -> 180, 0.5 -> 0).
    return juce::String ((int)std::nearbyint (v)) + "ms";
}

juce::String dbText (float v)
{
    // From 9.95 up, one decimal would round to 10.0, so whole dB take over there.
    if (std::abs (v) >= 9.95f)
        return juce::String ((int)std::nearbyint (v)) + "dB";
    const float tenths = std::round (v * 10.0f) / 10.0f;
    // Rounding -0.04 gives negative zero, which equals 0.0f and is swapped for it, so the text has
    // no minus sign.
    return juce::String (tenths == 0.0f ? 0.0f : tenths, 1) + "dB";
}

juce::String specText (Knob k, float x)
{
    const auto& row = knobSpec (k);
    const float v = row.fromNormalised (x);
    const char* unit = row.unit;
    if (std::strcmp (unit, "dB") == 0)
        return dbText (v);
    if (std::strcmp (unit, "ms") == 0)
        return msText (v);
    if (std::strcmp (unit, "%") == 0)
        return pctText (v);
    if (std::strcmp (unit, ":1") == 0)
        return juce::String (v, 1) + ":1";
    // Fallback for a unit without its own format; no row in the table reaches it.
    return juce::String (v, 2);
}

juce::String idLabel (const std::string& id)
{
    const auto dot = id.rfind ('.');
    const auto part = dot == std::string::npos ? id : id.substr (dot + 1);
    return juce::String::fromUTF8 (part.c_str ()).toUpperCase ();
}

int textWidth (const juce::String& text)
{
    return kobu::ui::pixelWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), text);
}

int pillWidth (const juce::String& text) { return textWidth (text) + 8; }
} // namespace kobu::master
