#pragma once

#include "kobu/dsp/Biquad.h"

#include <array>

namespace kobu::dsp
{
/** The six values of one colour EQ, in the order the project file stores
    them. The defaults are flat. */
struct ColourEqSettings
{
    float hpHz = 20.0f;     ///< high-pass corner; the band is on above 20 Hz
    float lpHz = 20000.0f;  ///< low-pass corner; the band is on below 20 kHz
    float bell1Hz = 400.0f; ///< first bell centre
    float bell1Db = 0.0f;   ///< first bell gain; the bell is on when not 0 (NaN counts as on)
    float bell2Hz = 3000.0f;
    float bell2Db = 0.0f;

    /** Exact comparison of all six values (a NaN never compares equal). */
    bool operator== (const ColourEqSettings& o) const noexcept
    {
        return hpHz == o.hpHz && lpHz == o.lpHz && bell1Hz == o.bell1Hz && bell1Db == o.bell1Db
            && bell2Hz == o.bell2Hz && bell2Db == o.bell2Db;
    }
    bool operator!= (const ColourEqSettings& o) const noexcept { return ! (*this == o); }
};

/** The magnitude response of a colour EQ as biquads: Butterworth cut bands
    and Q 0.7 bells. It models ColourEqFilter exactly (the filter's
    state-variable cut bands have the same response) and is what the
    interface draws. Pure; any thread. */
struct ColourEqResponse
{
    ColourEqResponse (const ColourEqSettings& settings, float sampleRate) noexcept;

    /** The linear magnitude at `hz`, which is kept within 1 Hz .. rate / 2. */
    float magnitudeAt (float hz) const noexcept;

    BiquadCoefs hp = kIdentityBiquad, lp = kIdentityBiquad, bell1 = kIdentityBiquad, bell2 = kIdentityBiquad;
    bool hpOn = false, lpOn = false, bell1On = false, bell2On = false;
    float sampleRate = 48000.0f;
};

/** A stereo colour EQ: 12 dB/octave high-pass and low-pass, two bells.

    Audio thread only. Holds no heap memory; owners keep it by value.

        eq.prepare (sampleRate);          // when the owner is prepared
        eq.configure (settings);          // once per block
        for (...) eq.process (l[i], r[i]);

    Switching a cut band on or off fades it over 256 samples; bells switch at
    once. Unchanged settings cost one comparison per block. */
class ColourEqFilter
{
public:
    /** Takes the sample rate (at least 1), forgets the applied settings so
        the next configure snaps the fades, and clears the states. */
    void prepare (double sampleRate) noexcept;

    /** Applies settings; call once per block before its samples. Identical
        settings return at once and touch nothing. */
    void configure (const ColourEqSettings& s) noexcept;

    /** Zeroes every filter state and settles the cut-band fades. */
    void reset() noexcept;

    /** Filters one stereo sample in place. */
    inline void process (float& left, float& right) noexcept;

    /** The largest magnitude of the present response over 20 Hz .. 20 kHz
        and at the two bell centres; 1 when flat. Computed lazily, once per
        change of settings. */
    float maxGain() noexcept;

    const ColourEqSettings& settings() const noexcept { return applied; }
    /** True until maxGain() has measured the present settings. */
    bool isGainDirty() const noexcept { return gainDirty; }
    float highPassMix() const noexcept { return hpMix; }
    float lowPassMix() const noexcept { return lpMix; }

private:
    struct Cut
    {
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 1.41421356f;
        float ic1[2] {}, ic2[2] {};
    };
    struct Bell
    {
        BiquadCoefs c = kIdentityBiquad;
        float s1[2] {}, s2[2] {};
    };

    static void design (Cut& cut, float cornerHz, float rate) noexcept;
    static void clearStates (Cut& cut) noexcept;
    /** One channel through a state-variable cut band: returns high or low. */
    static inline float cutSample (Cut& cut, int ch, float x, bool high) noexcept;
    static inline float bellSample (Bell& bell, int ch, float x) noexcept;

    float sampleRate = 48000.0f;
    ColourEqSettings applied;
    bool initialised = false;
    bool gainDirty = true;
    float cachedMaxGain = 1.0f;
    Cut hp, lp;
    Bell bell1, bell2;
    bool hpOn = false, lpOn = false, bell1On = false, bell2On = false;
    float hpMix = 0.0f, lpMix = 0.0f;
};

inline float ColourEqFilter::cutSample (Cut& c, int ch, float x, bool high) noexcept
{
    const float d = x - c.ic2[ch];
    const float band = c.a1 * c.ic1[ch] + c.a2 * d;
    const float low = c.ic2[ch] + c.a2 * c.ic1[ch] + c.a3 * d;
    c.ic1[ch] = 2.0f * band - c.ic1[ch];
    c.ic2[ch] = 2.0f * low - c.ic2[ch];
    return high ? x - c.k * band - low : low;
}

inline float ColourEqFilter::bellSample (Bell& b, int ch, float x) noexcept
{
    const float y = b.c[0] * x + b.s1[ch];
    b.s1[ch] = b.c[1] * x - b.c[3] * y + b.s2[ch];
    b.s2[ch] = b.c[2] * x - b.c[4] * y;
    return y;
}

inline void ColourEqFilter::process (float& left, float& right) noexcept
{
    constexpr float fadeStep = 1.0f / 256.0f;
    const auto stage = [] (Cut& cut, float& mix, bool on, bool high, float& l, float& r) noexcept {
        if (! (mix > 0.0f || on))
            return;
        mix = on ? (mix + fadeStep < 1.0f ? mix + fadeStep : 1.0f) : (mix - fadeStep > 0.0f ? mix - fadeStep : 0.0f);
        const float yl = cutSample (cut, 0, l, high);
        const float yr = cutSample (cut, 1, r, high);
        if (mix >= 1.0f)
        {
            l = yl;
            r = yr;
        }
        else
        {
            l += mix * (yl - l);
            r += mix * (yr - r);
        }
    };
    stage (hp, hpMix, hpOn, true, left, right);
    stage (lp, lpMix, lpOn, false, left, right);
    if (bell1On)
    {
        left = bellSample (bell1, 0, left);
        right = bellSample (bell1, 1, right);
    }
    if (bell2On)
    {
        left = bellSample (bell2, 0, left);
        right = bellSample (bell2, 1, right);
    }
}
} // namespace kobu::dsp
