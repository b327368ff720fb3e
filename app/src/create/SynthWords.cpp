#include "SynthWords.h"

#include "kobu/synth/Params.h"

#include <cmath>

namespace kobu::synth
{
juce::String valueText (int id, float v)
{
    if (isParamId (id) && juce::String (kParams[id].textId) == "flt.cutoff")
    {
        if (v >= 1000.0f)
            return juce::String (v / 1000.0f, 1) + "k";
        return juce::String ((int) std::nearbyint (v));
    }
    const auto percent = (int) std::nearbyint (v * 100.0f);
    const bool signedRange = isParamId (id) && kParams[id].min < 0.0f;
    return (signedRange && percent > 0 ? "+" : "") + juce::String (percent) + "%";
}
} // namespace kobu::synth
