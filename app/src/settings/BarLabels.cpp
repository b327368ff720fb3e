#include "BarLabels.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
juce::String wholeBarsText (int bars) { return juce::String (bars) + (bars == 1 ? " bar" : " bars"); }
} // namespace

juce::String barsLabel (int hundredths)
{
    if (hundredths == 0)
        return "FREE";
    if (hundredths < 0)
        return "ALL";
    if (hundredths % 100 == 0)
        return juce::String (hundredths / 100);
    switch (hundredths)
    {
    case 25:
        return "1/4";
    case 50:
        return "1/2";
    case 75:
        return "3/4";
    default:
        return juce::String (hundredths / 100.0, 1);
    }
}

juce::String barLengthText (int hundredths)
{
    if (hundredths == 0)
        return "Free";
    if (hundredths < 0)
        return "All";
    if (hundredths % 100 != 0)
        return juce::String (hundredths / 100.0, 2) + " bar";
    return wholeBarsText (hundredths / 100);
}

juce::StringArray barLengthChoices()
{
    juce::StringArray out;
    for (int v : kBarLengths)
        out.add (barLengthText (v));
    return out;
}

juce::String divisionLabel (int thirtySeconds)
{
    if (thirtySeconds < 32 || thirtySeconds % 32 != 0)
        return "1/" + juce::String (32 / std::max (thirtySeconds, 1));
    // barLengthText of the length in hundredths, counted in whole bars so a
    // huge division cannot overflow.
    return wholeBarsText (thirtySeconds / 32);
}

juce::StringArray divisionChoices()
{
    juce::StringArray out;
    for (int d : kDivisions)
        out.add (divisionLabel (d));
    return out;
}
} // namespace kobu::ui
