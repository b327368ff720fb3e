#include "RenderLabels.h"

#include "common/StemMask.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
}

juce::String stemNames (int mask)
{
    mask &= 15;
    if (mask == 0 || mask == 15)
        return stemmask::longName (0);
    juce::StringArray names;
    for (int k = 1; k <= 4; ++k)
        if ((mask & (1 << (k - 1))) != 0)
            names.add (stemmask::longName (k));
    return names.joinIntoString ("+");
}

juce::String withStemNames (const juce::String& label, int mask, bool waiting)
{
    mask &= 15;
    if (mask == 0 || mask == 15 || waiting)
        return label;
    return label + dot + stemNames (mask);
}

juce::String loopLengthLabel (const RenderLength& length)
{
    if (!(length.samples >= 1.0))
        return {};
    return juce::String (length.bars, 2) + " BAR" + (length.fromRoll ? dot + "ROLL" : juce::String ());
}

bool spanLoops (const RenderPage::TrackSpan& span) noexcept
{
    return span.loop && span.bpm > 0.0 && span.loopEndBar > span.loopStartBar;
}

juce::String trackLabel (const RenderPage::TrackSpan& span, juce::int64 frames, double sampleRate, double projectBpm)
{
    if (spanLoops (span))
        return "LOOP " + juce::String (span.loopEndBar - std::floor (span.loopStartBar), 2) + " BAR";
    const double start = span.bpm > 0.0 ? span.startBar * 4.0 * 60.0 / span.bpm + span.offsetSeconds
                                        : span.startSeconds;
    const double length = sampleRate > 0.0 ? (double)frames / sampleRate : 0.0;
    double rest = std::max (0.0, length - std::max (0.0, start));
    if (span.bpm > 0.0 && projectBpm > 0.0)
        rest *= span.bpm / projectBpm;
    const auto seconds = std::isfinite (rest) ? (juce::int64)std::llround (std::min (rest, 1.0e9)) : 0;
    return "SONG " + juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}
} // namespace kobu::ui
