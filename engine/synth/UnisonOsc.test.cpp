/*
 * Drives one oscillator through configure() and then render(), checking both its exposed state and
 * the samples it plays. Passing true as configure()'s second argument applies the settings at
 * once, while false starts the fades and glides whose counters the tests watch as frames are
 * rendered. Frequencies are in cycles per sample and the expected numbers assume 48 kHz, so 240
 * samples are 5 ms.
 */
#include "kobu/synth/UnisonOsc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace kobu::synth;

namespace
{
struct Osc
{
    UnisonOsc osc;
    uint32_t generator = 1;

    void configure (const OscSettings& s, bool first) { osc.configure (s, first, generator); }

    std::vector<float> render (int frames, std::vector<float>* right = nullptr)
    {
        // Fresh zeroed buffers on each call keep one block's samples out of the next.
        std::vector<float> l ((size_t) frames, 0.0f), r ((size_t) frames, 0.0f);
        osc.render (wavetableBanks(), l.data(), r.data(), frames);
        if (right != nullptr)
            *right = r;
        return l;
    }
};

OscSettings saw (int unison, float detune = 0.0f, float spread = 0.0f)
{
    OscSettings s;
    s.shape = ShapeSaw;
    s.unison = unison;
    s.detune = detune;
    s.spread = spread;
    s.level = 1.0f;
    s.frequency = 440.0 / 48000.0;
    return s;
}

// Magnitude of harmonic k of a signal whose period is exactly `period` samples.
double harmonic (const std::vector<float>& x, int period, int k)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        sum += (double) x[i] * std::polar (1.0, -2.0 * M_PI * (double) k * (double) i / (double) period);
    // Over whole periods a sine of amplitude A gives A / 2. A length that cuts a period short
    // would let other harmonics leak into this one.
    return std::abs (sum) / (double) x.size();
}
} // namespace

TEST (UnisonOsc, CopiesSitEvenlyAcrossDetuneAndSpread)
{
    {
        Osc o;
        // A single copy has nothing to spread: even with detune and spread at 1 it stays in tune,
        // at full gain on both sides.
        o.configure (saw (1, 1.0f, 1.0f), true);
        EXPECT_EQ (o.osc.activeCount, 1);
        EXPECT_EQ (o.osc.ratios[0], 1.0f);
        EXPECT_EQ (o.osc.panLeft[0], 1.0f);
        EXPECT_EQ (o.osc.panRight[0], 1.0f);
        EXPECT_EQ (o.osc.amps[0], 1.0f);
    }
    {
        Osc o;
        o.configure (saw (7, 1.0f), true);
        // Full detune puts the outer copies 50 cents either side of the note, which is a ratio of
        // about 0.9715 below and 1.0293 above.
        EXPECT_FLOAT_EQ (o.osc.ratios[0], (float) std::exp2 (-50.0 / 1200.0));
        EXPECT_FLOAT_EQ (o.osc.ratios[6], (float) std::exp2 (50.0 / 1200.0));
        EXPECT_EQ (o.osc.ratios[3], 1.0f) << "the middle copy is exactly in tune";
        for (int j = 1; j < 7; ++j)
            EXPECT_GT (o.osc.ratios[j], o.osc.ratios[j - 1]);
    }
    {
        // Spread 1 with two copies: hard left and hard right, heard as such.
        Osc o;
        OscSettings s = saw (2, 1.0f, 1.0f);
        // Both oscillators reset their phases, since the comparison sample by sample below holds
        // only if they start at the same point of the cycle.
        s.resetPhases = true;
        o.configure (s, true);
        EXPECT_EQ (o.osc.panLeft[0], 1.0f);
        EXPECT_EQ (o.osc.panRight[0], 0.0f);
        EXPECT_EQ (o.osc.panLeft[1], 0.0f);
        EXPECT_EQ (o.osc.panRight[1], 1.0f);

        Osc single;
        OscSettings one = saw (1);
        one.resetPhases = true;
        // The left channel carries copy 0 alone, 50 cents flat, so a single oscillator tuned there
        // must match it once scaled by 1 / sqrt (2), the gain of each of two copies.
        one.frequency = s.frequency * std::exp2 (-50.0 / 1200.0);
        single.configure (one, true);
        std::vector<float> right;
        const auto left = o.render (256, &right);
        const auto ref = single.render (256);
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (left[(size_t) i], ref[(size_t) i] / std::sqrt (2.0f), 1e-4f) << i;
    }
}

TEST (UnisonOsc, UnisonChangesFadeEveryCopyOver240Samples)
{
    Osc o;
    o.configure (saw (3), true);
    o.render (32);
    o.configure (saw (5), false);
    // The new copies count as active at once but start from zero gain, so they enter without a
    // click.
    EXPECT_EQ (o.osc.activeCount, 5);
    EXPECT_EQ (o.osc.amps[3], 0.0f);
    EXPECT_EQ (o.osc.amps[4], 0.0f);
    o.render (120);
    // Gains move in a straight line: halfway from 0.577 to 0.447 is 0.512, and a new copy has
    // reached 0.224.
    EXPECT_NEAR (o.osc.amps[0], 0.5f * (1.0f / std::sqrt (3.0f) + 1.0f / std::sqrt (5.0f)), 1e-5f) << "halfway";
    EXPECT_NEAR (o.osc.amps[4], 0.5f / std::sqrt (5.0f), 1e-5f);
    o.render (120);
    EXPECT_EQ (o.osc.fadeLeft, 0);
    for (int j = 0; j < 5; ++j)
        EXPECT_FLOAT_EQ (o.osc.amps[j], 1.0f / std::sqrt (5.0f)) << j;

    // Back to 3: the two outer copies keep sounding while they fade out.
    o.configure (saw (3), false);
    // One sample short of the fade's end all five copies must still be active. Dropping the count
    // any sooner would cut off copies that are still sounding.
    o.render (239);
    EXPECT_EQ (o.osc.activeCount, 5);
    EXPECT_GT (o.osc.amps[4], 0.0f);
    o.render (1);
    EXPECT_EQ (o.osc.activeCount, 3);
    EXPECT_EQ (o.osc.amps[4], 0.0f);
    EXPECT_FLOAT_EQ (o.osc.amps[0], 1.0f / std::sqrt (3.0f));
}

TEST (UnisonOsc, LevelKeepsTheTopPartialBelowTheLimit)
{
    struct Case
    {
        double hz;
        int level;
    };
    // The level is the first whose top partial fits under 0.55 of the sample rate, 26400 Hz. At
    // 100 Hz, 512 partials would reach 51200 Hz but 256 reach 25600, so level 1 is taken.
    for (const Case c : { Case { 100.0, 1 }, Case { 261.6255798339844, 3 }, Case { 4000.0, 7 },
                          Case { 20.0, 0 }, Case { 21000.0, 9 } })
    {
        Osc o;
        OscSettings s = saw (1);
        s.frequency = c.hz / 48000.0;
        o.configure (s, true);
        EXPECT_EQ (o.osc.level, c.level) << c.hz;
        const int partials = 512 >> c.level;
        // Level 9 holds the fundamental alone and there is no duller level to fall back on, so the
        // limit is not asked of it.
        if (c.level < 9)
        {
            EXPECT_LE (c.hz * partials, 0.55 * 48000.0) << c.hz;
        }
    }
}

TEST (UnisonOsc, TableChangesCrossFade)
{
    Osc o;
    OscSettings s = saw (1);
    o.configure (s, true);
    EXPECT_EQ (o.osc.xfadeLeft, 0);

    s.shape = ShapeSquare;
    o.configure (s, false);
    EXPECT_EQ (o.osc.xfadeLength, 240);
    // The old shape is remembered because both tables sound until the fade ends.
    EXPECT_EQ (o.osc.prevShape, ShapeSaw);
    o.render (240);
    EXPECT_EQ (o.osc.xfadeLeft, 0);

    // A glide across a level boundary fades over one control step.
    s.frequency = 1000.0 / 48000.0;
    // At 440 Hz level 4 fits, with 32 partials up to 14080 Hz. At 1000 Hz those would reach 32000,
    // so level 5 takes over.
    o.configure (s, false);
    EXPECT_EQ (o.osc.xfadeLength, 16);
    EXPECT_NE (o.osc.level, o.osc.prevLevel);
}

TEST (UnisonOsc, WavetablePositionPicksTwoFrames)
{
    struct Case
    {
        float position;
        int frame;
        float morph;
    };
    // Eight frames leave seven steps, so position 0.5 is 3.5: frame 3, morphed halfway to frame 4.
    // Position 1 gives frame 6 with a full morph rather than frame 7, which would have no next
    // frame.
    for (const Case c : { Case { 1.0f, 6, 1.0f }, Case { 0.5f, 3, 0.5f }, Case { 0.0f, 0, 0.0f } })
    {
        Osc o;
        OscSettings s = saw (1);
        s.shape = ShapeWavetable;
        s.position = c.position;
        o.configure (s, true);
        EXPECT_EQ (o.osc.frame, c.frame) << c.position;
        EXPECT_FLOAT_EQ (o.osc.morph, c.morph) << c.position;
    }
}

TEST (UnisonOsc, HalfWidthSquareHasOnlyOddHarmonicsAtTwiceTheSaw)
{
    // 750 Hz at 48 kHz: a period of exactly 64 samples.
    auto play = [] (int shape) {
        Osc o;
        OscSettings s = saw (1);
        s.shape = shape;
        s.frequency = 1.0 / 64.0;
        s.resetPhases = true;
        o.configure (s, true);
        // Sixteen whole periods, as harmonic() needs.
        return o.render (64 * 16);
    };
    const auto sq = play (ShapeSquare);
    const auto sw = play (ShapeSaw);
    for (int k = 1; k <= 7; ++k)
    {
        // A square has odd harmonics of 4 / (k pi) and a saw has 2 / (k pi), so the factor of two
        // also proves that both shapes play at the same gain.
        const double hs = harmonic (sq, 64, k), hw = harmonic (sw, 64, k);
        if (k % 2 == 0)
            EXPECT_LT (hs, 1e-4) << k;
        else
            EXPECT_NEAR (hs, 2.0 * hw, 2e-3 * hw) << k;
    }
}

TEST (UnisonOsc, SilentOscillatorKeepsItsGlidesRunning)
{
    Osc o;
    OscSettings s = saw (1);
    s.level = 0.0f;
    o.configure (s, true);
    s.frequency *= 2.0;
    s.shape = ShapeTriangle;
    o.configure (s, false);
    const auto out = o.render (16);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);
    EXPECT_NEAR (o.osc.increment, s.frequency, 1e-12);
    // Going from 440 to 880 Hz changes the level as well as the shape, and the 224 samples left
    // show that the longer fade of the shape is the one running.
    EXPECT_EQ (o.osc.xfadeLeft, 240 - 16);
}
