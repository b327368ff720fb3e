/*
 * Holds the delay and reverb preset tables and uses them in both directions: the apply functions
 * turn a row into control values of a MasterState, and the index functions search for the row that
 * a state currently equals. Applying stores no preset index, so an edited control simply stops
 * matching. Delay time, reverb decay and damping are tabled in musical or physical units but kept
 * in the state as knob positions. Each conversion made on applying therefore has its inverse on
 * recognition, and the two must change together.
 */
#include "kobu/MasterPresets.h"

#include "kobu/synth/Params.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
const std::array<DelayPreset, 3> kDelayPresets { {
    { "SLAP", false, 0, 0, 110.0f, 0.12f, false, 0.2f, 0.0f, 0.8f, { 120.0f, 6000.0f, 400.0f, 0.0f, 2500.0f, 2.0f } },
    { "ECHO", true, 3, 0, 0.0f, 0.38f, true, 0.0f, 0.0f, 0.9f, { 200.0f, 8000.0f, 80.0f, 0.0f, 3000.0f, 0.0f } },
    { "DUB", true, 2, 2, 0.0f, 0.72f, false, 0.45f, 0.35f, 1.0f, { 350.0f, 2200.0f, 800.0f, 4.0f, 12000.0f, 0.0f } },
} };

const std::array<ReverbPreset, 3> kReverbPresets { {
    { "SHORT", 5.0f, 0.2f, 0.55f, 7000.0f, 0.7f, 0.9f, { 250.0f, 10000.0f, 80.0f, 0.0f, 3000.0f, 0.0f } },
    { "MEDIUM", 20.0f, 0.5f, 1.8f, 5000.0f, 1.0f, 1.0f, { 220.0f, 9000.0f, 80.0f, 0.0f, 3000.0f, 0.0f } },
    { "HUGE", 45.0f, 0.95f, 7.0f, 4000.0f, 1.0f, 1.0f, { 160.0f, 8000.0f, 400.0f, 0.0f, 5000.0f, 2.0f } },
} };

namespace
{
// The tolerance is 0.1 % of b, the preset's value, but at least 0.001, so a tabled zero can match
// too. For b = 6000 it is 6; for b = 0.38 it is 0.001.
bool matches (float a, float b) noexcept { return std::abs (a - b) <= std::max (1.0f, std::abs (b)) * 0.001f; }

bool matches (const dsp::ColourEqControls& c, const dsp::ColourEqSettings& s) noexcept
{
    return matches (c.hpHz.value, s.hpHz) && matches (c.lpHz.value, s.lpHz) && matches (c.bell1Hz.value, s.bell1Hz)
        && matches (c.bell1Db.value, s.bell1Db) && matches (c.bell2Hz.value, s.bell2Hz)
        && matches (c.bell2Db.value, s.bell2Db);
}

void write (dsp::ColourEqControls& c, const dsp::ColourEqSettings& s) noexcept
{
    c.hpHz.value = s.hpHz;
    c.lpHz.value = s.lpHz;
    c.bell1Hz.value = s.bell1Hz;
    c.bell1Db.value = s.bell1Db;
    c.bell2Hz.value = s.bell2Hz;
    c.bell2Db.value = s.bell2Db;
}

// Limits the value to 0..1 so that the step or time worked out from it stays in range.
float knob (const SmoothedValue& v) noexcept { return std::clamp (v.value.load(), 0.0f, 1.0f); }
} // namespace

void applyDelayPreset (MasterState& m, int index) noexcept
{
    // Checked before the first write, so a bad index leaves the whole state untouched.
    if (index < 0 || index >= (int) kDelayPresets.size())
        return;
    const auto& p = kDelayPresets[(size_t) index];
    m.delaySync = p.sync;
    if (p.sync)
    {
        m.delayFeel = p.feel;
        // Steps 0 to 6 are spread evenly over the knob: step 3 becomes 0.5, step 2 becomes 0.333.
        m.delayTimeNorm.value = (float) std::clamp (p.division, 0, 6) / 6.0f;
    }
    else
    {
        // Clears a feel left by a synced setting; recognition ignores the feel of free-time rows.
        m.delayFeel = 0;
        m.delayTimeNorm.value = logPosition (1.0f, 4000.0f, p.freeTimeMs); // the inverse of 4000^knob
    }
    m.delayFeedback.value = p.feedback;
    m.delayPingPong = p.pingPong;
    m.delayDrive.value = p.drive;
    m.delayWow.value = p.wow;
    m.delayReturn.value = p.returnLevel;
    write (m.delayColour, p.colour);
}

void applyReverbPreset (MasterState& m, int index) noexcept
{
    if (index < 0 || index >= (int) kReverbPresets.size())
        return;
    const auto& p = kReverbPresets[(size_t) index];
    m.reverbPreDelayMs.value = p.preDelayMs;
    m.reverbSize.value = p.size;
    // The knob is logarithmic from 200 to 8000 ms: 0.55 s is 550 ms, and ln(2.75) / ln(40) gives
    // 0.2742.
    m.reverbDecay.value = logPosition (200.0f, 8000.0f, std::clamp (p.decaySeconds * 1000.0f, 200.0f, 8000.0f));
    // Falls as the frequency rises, so a brighter preset stores a smaller value.
    m.reverbDamp.value = (float) std::exp (-std::clamp ((double) p.dampingHz, 1000.0, 20000.0) / MasterFx::kDampScaleHz);
    m.reverbWidth.value = p.width;
    m.reverbReturn.value = p.returnLevel;
    write (m.reverbColour, p.colour);
}

// Returns the first row whose compared controls all agree, or -1. Free-time rows are compared in
// milliseconds, so 110 ms allows 0.11 ms either way.
int delayPresetIndex (const MasterState& m) noexcept
{
    for (int i = 0; i < (int) kDelayPresets.size(); ++i)
    {
        const auto& p = kDelayPresets[(size_t) i];
        if (m.delaySync != p.sync || m.delayPingPong != p.pingPong)
            continue;
        if (p.sync)
        {
            // Rounds to the nearest step, so a knob at 0.55 gives 3.3 and still counts as step 3.
            const int division = (int) std::clamp (std::lroundf (knob (m.delayTimeNorm) * 6.0f), 0L, 6L);
            if (division != p.division || m.delayFeel != p.feel)
                continue;
        }
        else if (! matches (std::pow (4000.0f, knob (m.delayTimeNorm)), p.freeTimeMs))
            continue;
        if (matches (m.delayFeedback.value, p.feedback) && matches (m.delayDrive.value, p.drive)
            && matches (m.delayWow.value, p.wow) && matches (m.delayReturn.value, p.returnLevel)
            && matches (m.delayColour, p.colour))
            return i;
    }
    return -1;
}

int reverbPresetIndex (const MasterState& m) noexcept
{
    // Converted back to ms and Hz once, as neither depends on the row being compared.
    const float decayMs = MasterFx::reverbDecayMs (m.reverbDecay.value);
    const float dampHz = MasterFx::reverbDampingHz (m.reverbDamp.value);
    for (int i = 0; i < (int) kReverbPresets.size(); ++i)
    {
        const auto& p = kReverbPresets[(size_t) i];
        if (matches (m.reverbPreDelayMs.value, p.preDelayMs) && matches (m.reverbSize.value, p.size)
            && matches (decayMs, p.decaySeconds * 1000.0f) && matches (dampHz, p.dampingHz)
            && matches (m.reverbWidth.value, p.width) && matches (m.reverbReturn.value, p.returnLevel)
            && matches (m.reverbColour, p.colour))
            return i;
    }
    return -1;
}
} // namespace kobu
