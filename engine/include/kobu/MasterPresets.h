#pragma once

#include "kobu/MasterState.h"

#include <array>

namespace kobu
{
/** One of the master delay's presets. The division and feel are used by
    synced rows, the free time by the others. */
struct DelayPreset
{
    const char* name;
    bool sync;
    int division; ///< 0..6: 1/32 .. 2 bars
    int feel;     ///< 0 straight, 1 triplet, 2 dotted
    float freeTimeMs;
    float feedback;
    bool pingPong;
    float drive, wow, returnLevel;
    dsp::ColourEqSettings colour;
};

/** One of the master reverb's presets. */
struct ReverbPreset
{
    const char* name;
    float preDelayMs, size, decaySeconds, dampingHz, width, returnLevel;
    dsp::ColourEqSettings colour;
};

extern const std::array<DelayPreset, 3> kDelayPresets;
extern const std::array<ReverbPreset, 3> kReverbPresets;

/** Message thread: writes delay preset `index` (0..2) into the written
    values of the master settings, so the bus glides to it; any other
    index changes nothing. */
void applyDelayPreset (MasterState& master, int index) noexcept;
/** Message thread: the same for the reverb presets. */
void applyReverbPreset (MasterState& master, int index) noexcept;

/** Message thread: the first delay preset the written settings equal
    (values within 0.1 %, switches and steps exactly), or -1. */
int delayPresetIndex (const MasterState& master) noexcept;
/** Message thread: the same for the reverb. */
int reverbPresetIndex (const MasterState& master) noexcept;
} // namespace kobu
