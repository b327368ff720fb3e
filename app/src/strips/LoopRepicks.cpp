/*
 * Turns a captured strip and a chosen loop into the settings that play that loop, and reads a
 * chord number off the end of a text. Neither function keeps state or touches a running player:
 * the strip comes in as a copy and goes back changed.
 */
#include "strips/LoopRepicks.h"

#include "kobu/library/PathTags.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui::building
{
SessionData::Player repickSettings (SessionData::Player captured, const SessionData::LoopPick& pick,
    const SampleData* sample, double transportBpm)
{
    auto& p = captured;
    p.samplePath = pick.path;
    p.markerL = 0.0f;
    p.markerS = 0.0f;
    p.markerE = 1.0f;
    p.loopSeat = 0;
    p.loopSeatApplied = 0;
    p.bpmManual = false;
    p.pitchSemitones = pick.pitch;
    const auto stated = library::tagsFromPath (pick.path).bpm.value;
    p.sampleBpm = (float) (stated ? (double) *stated : transportBpm);
    if (stated && sample != nullptr && sample->sampleRate > 0.0f && sample->frames > 0)
    {
        const double seconds = (double) sample->frames / (double) sample->sampleRate;
        // Four beats to a bar: 8 seconds at 120 give 4 bars, stored as 400.
        const auto bars = std::lround ((double) *stated * seconds / 60.0 * 0.25);
        p.loopLengthBarsX100 = 100 * (int32_t) std::clamp<long> (bars, 1, 8);
    }
    return captured;
}

int soundingOverride (const std::string& text) noexcept
{
    size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    if (start == text.size())
        return 0;
    long value = 0;
    // Reading stops at a million, so the value never passes 9999999 and fits an int.
    for (size_t i = start; i < text.size() && value < 1000000; ++i)
        value = value * 10 + (text[i] - '0');
    return (int) (start > 0 && text[start - 1] == '-' ? -value : value);
}
} // namespace kobu::ui::building
