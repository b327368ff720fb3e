/*
 * Turns synth parameter ids and values into display text, and maps an oscillator's separate shape
 * and bank onto one combined list. Fixed word lists come first; where a parameter has none, the
 * range in kParams supplies whole numbers, and valueText picks from the same words for integer
 * parameters. Other values get a unit chosen by id or by the ending of the parameter's text id.
 * The only state kept is the constant word lists, and only setShapeWord writes to a patch.
 */
#include "SynthWords.h"

#include "kobu/synth/Params.h"
#include "kobu/synth/Patch.h"

#include <algorithm>
#include <cmath>

namespace kobu::synth
{
namespace
{
// Returns a reference, which stays valid because the lists are static; an id without a list gets
// the empty one, and choiceWords takes that as the sign to build numbers.
const juce::StringArray& namedWords (int id)
{
    static const juce::StringArray none;
    // The position in a list is its meaning: valueText indexes by the value's distance from the
    // parameter's minimum, so reordering words would mislabel stored patches. The LFO shapes have
    // their own order, with SINE first where this list has SAW.
    static const juce::StringArray oscShapes { "SAW", "SQR", "TRI", "SINE", "WT" };
    static const juce::StringArray banks { "ANALOG", "DIGITAL", "VOCAL", "PWM", "ORGAN", "GROWL" };
    static const juce::StringArray lfoShapes { "SINE", "TRI", "SAW", "SQR", "S&H" };
    static const juce::StringArray divisions { "4 BAR", "2 BAR", "1 BAR", "1/2", "1/4.", "1/4", "1/4T",
        "1/8.", "1/8", "1/8T", "1/16", "1/16T", "1/32" };
    static const juce::StringArray filterTypes { "LP", "BP", "HP" };
    static const juce::StringArray slopes { "12 dB", "24 dB" };
    static const juce::StringArray subOctaves { "-1 OCT", "-2 OCT" };
    static const juce::StringArray subShapes { "SINE", "SQR" };
    switch (id)
    {
    case param::o1Shape:
    case param::o2Shape:
        return oscShapes;
    case param::o1Bank:
    case param::o2Bank:
        return banks;
    case param::l1Shape:
    case param::l2Shape:
        return lfoShapes;
    case param::l2Div:
        return divisions;
    case param::fltType:
        return filterTypes;
    case param::fltSlope:
        return slopes;
    case param::subOct:
        return subOctaves;
    case param::subShape:
        return subShapes;
    default:
        return none;
    }
}

bool endsWith (const char* text, const char* tail) { return juce::String (text).endsWith (tail); }

// Supplies the plus only, since a negative number already prints its own minus.
juce::String signedPlus (float v) { return v > 0.0f ? "+" : ""; }
} // namespace

juce::StringArray choiceWords (int id)
{
    if (!isParamId (id))
        return {};
    if (const auto& words = namedWords (id); !words.isEmpty ())
        return words;
    juce::StringArray out;
    const auto& p = kParams[id];
    // Fractional bounds are rounded inwards, so no word lies outside the range. A range of -3 to 3
    // gives seven words, from "-3" through "0" to "+3".
    const int lo = (int)std::ceil (p.min), hi = (int)std::floor (p.max);
    for (int n = lo; n <= hi; ++n)
        out.add ((n > 0 && p.min < 0.0f ? "+" : "") + juce::String (n));
    return out;
}

juce::String timeText (float ms)
{
    if (ms >= 1000.0f)
        return juce::String (ms / 1000.0f, 2) + "s";
    if (ms < 10.0f)
        return juce::String (ms, 1) + "ms";
    return juce::String ((int)std::nearbyint (ms)) + "ms";
}

juce::String valueText (int id, float v)
{
    // An id outside the table is written as a plain percentage, 0.35 as "35%", and must not reach
    // the kParams lookup below.
    if (!isParamId (id))
        return juce::String ((int)std::nearbyint (v * 100.0f)) + "%";
    const auto& p = kParams[id];
    const char* name = p.textId;

    if (p.curve == ParamCurve::Integer)
    {
        // Counted from the minimum to match the order of choiceWords: with a range of -3 to 3, the
        // value 2 gives index 5, the word "+2".
        const int index = (int)std::nearbyint (v - p.min);
        const auto words = choiceWords (id);
        return juce::isPositiveAndBelow (index, words.size ()) ? words[index] : juce::String (index);
    }
    if (id == param::fltCutoff)
    {
        if (v >= 1000.0f)
            return juce::String (v / 1000.0f, 1) + "k";
        return juce::String ((int)std::nearbyint (v));
    }
    // The unit follows the ending of the text id, so a parameter's name decides how it is written;
    // the ones compared by id are given their unit whatever their name ends in.
    if (endsWith (name, ".att") || endsWith (name, ".dec") || endsWith (name, ".rel") || id == param::vGlide
        || id == param::vSlide)
        return timeText (v);
    if (endsWith (name, "rate"))
        return juce::String (v, v < 10.0f ? 2 : 1) + "Hz";
    if (endsWith (name, ".fine"))
        return signedPlus (v) + juce::String ((int)std::nearbyint (v)) + "ct";
    if (endsWith (name, ".semi") || endsWith (name, ".pitch") || id == param::peAmt)
        return signedPlus (v) + juce::String (v, 1) + "st";

    // Rounded before the sign is chosen, so 0.004 on a signed range reads "0%" and not "+0%".
    const auto percent = (int)std::nearbyint (v * 100.0f);
    return (p.min < 0.0f && percent > 0 ? "+" : "") + juce::String (percent) + "%";
}

juce::String paramWord (int id)
{
    if (!isParamId (id))
        return {};
    const juce::String text (kParams[id].textId);
    const int dot = text.indexOfChar ('.');
    return (dot < 0 ? text : text.substring (dot + 1)).toUpperCase ();
}

juce::StringArray shapeWords ()
{
    juce::StringArray out { "SAW", "SQR", "TRI", "SINE" };
    // The banks follow the four plain shapes, so bank n sits at index 4 + n; shapeWordIndex and
    // setShapeWord count on that offset.
    out.addArray (namedWords (param::o1Bank));
    return out;
}

int shapeWordIndex (const Patch& patch, int shapeParam)
{
    if (shapeParam != param::o1Shape && shapeParam != param::o2Shape)
        return 0;
    const int shape = (int)paramValue (patch, shapeParam);
    if (shape < 4)
        return std::max (shape, 0);
    // The bank's id must directly follow its shape's id, for both oscillators. With shape WT and
    // bank 2 the result is 6, "VOCAL" in shapeWords.
    return 4 + std::clamp ((int)paramValue (patch, shapeParam + 1), 0, 5);
}

void setShapeWord (Patch& patch, int shapeParam, int index)
{
    // Without this check, another id would have its own value and its neighbour's overwritten.
    if (shapeParam != param::o1Shape && shapeParam != param::o2Shape)
        return;
    if (index >= 4)
    {
        // The bank is stored before the shape, so the wanted bank is already set when the shape
        // turns to WT. Index 7 stores bank 3, PWM.
        setParamTarget (patch, shapeParam + 1, (float)std::min (index - 4, 5));
        setParamTarget (patch, shapeParam, 4.0f);
        return;
    }
    setParamTarget (patch, shapeParam, (float)std::max (index, 0));
}
} // namespace kobu::synth
