#pragma once

#include "kobu/dsp/ChannelEq.h"

namespace kobu::dsp
{
/** The master sweep filter: one knob from -1 (low-pass down to 80 Hz)
    through an open centre to +1 (high-pass up to 8 kHz), with resonance on
    the moving edge. Within 0.02 of the centre it is switched off; switching
    cross-fades over 5 ms, and a filter switched on from fully off starts
    from cleared states, so passing the centre never clicks.

    Audio thread only:

        filter.configure (position, resonance, rate);  // once per block
        for (int i = 0; i < n; ++i)
            filter.process (left[i], right[i]); */
class MasterFilter
{
public:
    /** Below this distance from the centre the filter is off. */
    static constexpr float kOffBelow = 0.02f;

    /** The two edges a position (-1..1) and resonance (0..1) give. */
    static ChannelEq::Spec specFor (float position, float resonance) noexcept;

    /** Switches on or off from the position and, while on, designs the
        filter; keeps its states. */
    void configure (float position, float resonance, double sampleRate) noexcept;

    /** One stereo frame in place; nothing is done once fully off. */
    void process (float& left, float& right) noexcept;

    /** Zeroes the states and ends any fade. */
    void reset() noexcept;

    /** True once switched off and faded out: every frame passes untouched. */
    bool restsOnSilence() const noexcept { return ! on && fade <= 0.0f; }

    /** True while the position asks for the filter. */
    bool isOn() const noexcept { return on; }
    /** The edges of the last design. */
    const ChannelEq::Spec& spec() const noexcept { return current; }

private:
    ChannelEq eq;
    ChannelEq::Spec current;
    bool on = false;
    float fade = 0.0f, fadeStep = 1.0f / 240.0f;
};
} // namespace kobu::dsp
