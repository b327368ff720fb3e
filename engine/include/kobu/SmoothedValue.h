#pragma once

#include "kobu/Relaxed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kobu
{
/** A continuous setting: the UI stores `value`; the audio thread ramps
    `current` to it linearly over max(block length, 256) samples and keeps a
    one-pole `follower` advanced once per block.

    Audio thread, once per block of n frames:

        level.retarget (n);
        for (int i = 0; i < n; ++i)
            out[i] *= level.next();

    Only `value` is touched by the message thread; every other field belongs
    to the audio thread. */
struct SmoothedValue
{
    Relaxed<float> value;   ///< the setting as last written by the UI
    float current;          ///< the value used sample by sample
    float follower;         ///< one-pole follower of value, once per block
    float rampTarget;       ///< end point of the ramp in progress
    float step = 0.0f;      ///< per-sample increment of the ramp
    int32_t remaining = 0;  ///< samples left in the ramp; 0 = not ramping

    explicit SmoothedValue (float initial = 0.0f) noexcept
        : value (initial), current (initial), follower (initial), rampTarget (initial)
    {
    }

    SmoothedValue (const SmoothedValue&) = default;
    SmoothedValue& operator= (const SmoothedValue&) = default;

    /** Audio thread, once per block of n frames, before the per-sample steps. */
    void retarget (int n) noexcept { retargetTo (value.load(), n); }

    /** retarget(), with a written value that is not finite counting as
        `fallback`; a ramp or follower left non-finite restarts there. */
    void retarget (int n, float fallback) noexcept
    {
        const float v = value.load();
        const float to = std::isfinite (v) ? v : fallback;
        if (! std::isfinite (current) || ! std::isfinite (follower))
        {
            current = follower = rampTarget = to;
            step = 0.0f;
            remaining = 0;
        }
        retargetTo (to, n);
    }

    /** The written value, or `fallback` when it is not finite. */
    float finiteValue (float fallback) const noexcept
    {
        const float v = value.load();
        return std::isfinite (v) ? v : fallback;
    }

    /** retarget towards a given value in place of the written one (a reader
        that must replace an unusable setting, such as a non-finite one). */
    void retargetTo (float v, int n) noexcept
    {
        if (n <= 0)
            return;
        if (follower != v)
        {
            follower += std::min ((float) n / 512.0f, 1.0f) * (v - follower);
            if (std::abs (v - follower) <= std::abs (v) * 1e-4f + 1e-6f)
                follower = v;
        }
        if (current == v)
        {
            rampTarget = v;
            step = 0.0f;
            remaining = 0;
            return;
        }
        if (remaining > 0 && rampTarget == v)
            return;
        rampTarget = v;
        remaining = std::max (n, 256);
        step = (v - current) / (float) remaining;
    }

    /** Audio thread: one sample's step of the ramp; returns the new current. */
    float next() noexcept
    {
        if (remaining > 0)
        {
            current += step;
            if (--remaining == 0)
                current = rampTarget;
        }
        return current;
    }

    /** Jumps to the written value at once: no ramp, follower on target. */
    void snap() noexcept { snapTo (value.load()); }

    /** snap to a given value in place of the written one. */
    void snapTo (float v) noexcept
    {
        current = follower = rampTarget = v;
        step = 0.0f;
        remaining = 0;
    }
};
} // namespace kobu
