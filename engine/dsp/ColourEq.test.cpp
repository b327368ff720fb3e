/*
 * Holds the running colour EQ against independent yardsticks: its own response model, a
 * double-precision reference biquad, and a second filter fed the same samples. prepared() returns
 * a filter ready to process, and sineGain() measures its settled gain at one frequency. The fade
 * tests step through a shared noise signal with a running index, so that the filter and the
 * reference see the same input at the same time. Two short tests of the cubic interpolator close
 * the set.
 */
#include "kobu/dsp/Biquad.h"
#include "kobu/dsp/ColourEq.h"
#include "kobu/dsp/CubicInterpolate.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using kobu::dsp::ColourEqFilter;
using kobu::dsp::ColourEqResponse;
using kobu::dsp::ColourEqSettings;
using kobu::test::noise;

constexpr double kPi = 3.14159265358979323846;

// A slow reference for a cut band: the cookbook Butterworth biquad in direct
// form I, in double precision, from rest.
struct ReferenceBiquad
{
    explicit ReferenceBiquad (const kobu::dsp::BiquadCoefs& coefs) : c (coefs) {}
    double operator() (double x)
    {
        // The output is computed before the history shifts; moving the lines below above it would
        // feed the current sample in as the previous one.
        const double y = c[0] * x + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    kobu::dsp::BiquadCoefs c;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

ColourEqFilter prepared (const ColourEqSettings& s, double rate = 48000.0)
{
    ColourEqFilter eq;
    eq.prepare (rate);
    eq.configure (s);
    return eq;
}

// Gain of a settled sine through the filter (left channel), by correlation
// over the second half second (a whole number of cycles for even Hz).
double sineGain (ColourEqFilter& eq, double hz, double rate)
{
    const int n = (int) rate;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 2.0 * kPi * hz * i / rate;
        float l = (float) (0.25 * std::sin (w)), r = l;
        eq.process (l, r);
        // The first half is left out so that the filter's start-up does not enter the sums.
        if (i >= n / 2)
        {
            re += l * std::cos (w);
            im += l * std::sin (w);
        }
    }
    // Correlating N samples of a sine of amplitude A gives A * N / 2, hence the factor 2 / N;
    // dividing by the input amplitude 0.25 leaves the gain. hypot() makes the result independent
    // of the phase shift.
    return 2.0 * std::hypot (re, im) / (n - n / 2) / 0.25;
}

TEST (ColourEq, FlatSettingsPassTheSignalUnchanged)
{
    // Corners exactly at 20 Hz and 20 kHz and bells of exactly 0 dB are off,
    // whatever their frequencies.
    ColourEqSettings moved;
    moved.bell1Hz = 90.0f;
    moved.bell2Hz = 12000.0f;
    for (const auto& s : { ColourEqSettings {}, moved })
    {
        auto eq = prepared (s);
        EXPECT_EQ (eq.maxGain(), 1.0f);
        const auto x = noise (4096, 1);
        for (size_t i = 0; i < x.size(); ++i)
        {
            // The right channel is inverted, so a swap or a mix of the channels would show.
            float l = x[i], r = -x[i];
            eq.process (l, r);
            ASSERT_EQ (l, x[i]);
            ASSERT_EQ (r, -x[i]);
        }
    }
}

TEST (ColourEq, FilterFollowsItsResponseModel)
{
    struct Case
    {
        const char* what;
        ColourEqSettings s;
    };
    // The values are the high-pass and low-pass corners, then frequency and gain of each bell. 20
    // Hz, 20 kHz and 0 dB switch their band off.
    const Case cases[] = {
        { "high-pass 200 Hz", { 200.0f, 20000.0f, 400.0f, 0.0f, 3000.0f, 0.0f } },
        { "low-pass 2 kHz", { 20.0f, 2000.0f, 400.0f, 0.0f, 3000.0f, 0.0f } },
        { "two bells", { 20.0f, 20000.0f, 300.0f, 6.0f, 5000.0f, -9.0f } },
        { "everything", { 80.0f, 9000.0f, 250.0f, -4.0f, 2500.0f, 7.5f } },
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
            for (double hz : { 60.0, 200.0, 1000.0, 3000.0, 8000.0 })
            {
                SCOPED_TRACE (testing::Message() << c.what << " at " << rate << " Hz, " << hz << " Hz");
                auto eq = prepared (c.s, rate);
                const ColourEqResponse model (c.s, (float) rate);
                const double expected = model.magnitudeAt ((float) hz);
                // 1% of the expected gain, plus a small floor for frequencies far down a cut's
                // slope, where 1% alone would be next to nothing.
                EXPECT_NEAR (sineGain (eq, hz, rate), expected, 0.01 * expected + 1e-4);
            }
}

TEST (ColourEq, CornersAboveTheLimitActAtTheLimit)
{
    const double rate = 48000.0;
    // The corner lies above half the rate, so it can only work if it is held at 0.49 of the rate,
    // the corner of the second filter.
    auto high = prepared ({ 30000.0f, 20000.0f, 400.0f, 0.0f, 3000.0f, 0.0f }, rate);
    auto limit = prepared ({ 0.49f * 48000.0f, 20000.0f, 400.0f, 0.0f, 3000.0f, 0.0f }, rate);
    const auto x = noise (2048, 2);
    for (float v : x)
    {
        float a = v, b = v, c = v, d = v;
        high.process (a, b);
        limit.process (c, d);
        ASSERT_EQ (a, c);
    }
}

TEST (ColourEq, CutBandsFadeInFromRestAndOutToBypass)
{
    const double rate = 48000.0;
    ColourEqSettings flat, hp200;
    hp200.hpHz = 200.0f;
    auto eq = prepared (flat, rate);
    const auto x = noise (8192, 3);
    size_t at = 0;
    auto run = [&] (int n) {
        for (int i = 0; i < n; ++i, ++at)
        {
            float l = x[at], r = x[at];
            eq.process (l, r);
        }
    };

    // Leave stale states behind: on, then fully faded out.
    eq.configure (hp200);
    // 600 and 400 samples both outlast the 256-sample fade, so the band is fully in and then fully
    // out.
    run (600);
    eq.configure (flat);
    run (400);
    EXPECT_EQ (eq.highPassMix(), 0.0f);

    eq.configure (hp200);
    // The reference starts with zero history, so the match below holds only if the filter dropped
    // the states left by the first pass.
    ReferenceBiquad ref (kobu::dsp::highPassBiquad (200.0f, 0.70710678f, (float) rate));
    for (int k = 0; k < 1024; ++k, ++at)
    {
        // The mix has already taken its first step when the first sample comes out: 1/256 at k =
        // 0, and exactly 1 from k = 255 on.
        const double mix = std::min (1.0, (k + 1) / 256.0);
        const double h = ref (x[at]);
        float l = x[at], r = x[at];
        eq.process (l, r);
        ASSERT_NEAR (l, x[at] + mix * (h - x[at]), 2e-5) << "sample " << k;
        ASSERT_EQ (l, r);
    }
    EXPECT_EQ (eq.highPassMix(), 1.0f);

    eq.configure (flat);
    for (int k = 0; k < 512; ++k, ++at)
    {
        const double mix = std::max (0.0, 1.0 - (k + 1) / 256.0);
        // The reference runs on through the fade-out, because the band must keep filtering until
        // its mix reaches zero.
        const double h = ref (x[at]);
        float l = x[at], r = x[at];
        eq.process (l, r);
        // From sample 256 on the band is out of the path and the input must come back bit for bit.
        if (k < 256)
            ASSERT_NEAR (l, x[at] + mix * (h - x[at]), 2e-5) << "sample " << k;
        else
            ASSERT_EQ (l, x[at]) << "sample " << k;
    }
}

TEST (ColourEq, MaxGainMeasuresTheResponsePeak)
{
    struct Case
    {
        const char* what;
        ColourEqSettings s;
        double lo, hi;
    };
    // A bell's peak gain is 10^(dB/20): 6 dB gives 1.995 and 12 dB gives 3.981. The last two cases
    // cannot exceed 1 and show that the peak is not simply fixed there.
    const Case cases[] = {
        { "+6 dB bell at 1 kHz", { 20.0f, 20000.0f, 1000.0f, 6.0f, 3000.0f, 0.0f }, 1.993, 1.997 },
        { "+12 dB second bell at 7 kHz", { 20.0f, 20000.0f, 400.0f, 0.0f, 7000.0f, 12.0f }, 3.97, 3.99 },
        { "cuts alone never boost", { 300.0f, 3000.0f, 400.0f, 0.0f, 3000.0f, 0.0f }, 0.95, 1.0 },
        { "a cut bell stays near unity", { 20.0f, 20000.0f, 1000.0f, -6.0f, 3000.0f, 0.0f }, 0.99, 1.0 },
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate);
            auto eq = prepared (c.s, rate);
            EXPECT_GE (eq.maxGain(), c.lo);
            EXPECT_LE (eq.maxGain(), c.hi);
            EXPECT_FALSE (eq.isGainDirty());
        }
}

TEST (ColourEq, UnchangedSettingsTouchNoState)
{
    ColourEqSettings s { 20.0f, 20000.0f, 1000.0f, 6.0f, 3000.0f, 0.0f };
    auto eq = prepared (s);
    const auto x = noise (2048, 4);
    for (int i = 0; i < 300; ++i)
    {
        float l = x[(size_t) i], r = x[(size_t) i];
        eq.process (l, r);
    }
    // Mid-fade: a high-pass switched on 100 samples ago.
    s.hpHz = 150.0f;
    // 100 samples into a 256-sample fade the mix, the filter states and the old bell are all in
    // motion, so a needless reset or restart would be heard in the output.
    eq.configure (s);
    for (int i = 300; i < 400; ++i)
    {
        float l = x[(size_t) i], r = x[(size_t) i];
        eq.process (l, r);
    }
    // Read before the copy is taken, which also clears the dirty flag; the repeated configure()
    // must then leave it clear.
    const float gain = eq.maxGain();
    // The copy carries the same states and mix but gets no second configure(), so any difference
    // in the samples comes from that call.
    ColourEqFilter copy = eq;
    eq.configure (s);
    EXPECT_FALSE (eq.isGainDirty());
    EXPECT_EQ (eq.maxGain(), gain);
    for (size_t i = 400; i < x.size(); ++i)
    {
        float a = x[i], b = x[i], c = x[i], d = x[i];
        eq.process (a, b);
        copy.process (c, d);
        ASSERT_EQ (a, c);
    }
}

TEST (CubicInterpolate, HitsItsPointsAndStraightLines)
{
    EXPECT_EQ (kobu::cubicInterpolate (0.3f, -0.7f, 0.9f, 0.1f, 0.0f), -0.7f);
    EXPECT_NEAR (kobu::cubicInterpolate (0.3f, -0.7f, 0.9f, 0.1f, 1.0f), 0.9f, 1e-6f);
    for (float t : { 0.25f, 0.5f, 0.8f })
        EXPECT_NEAR (kobu::cubicInterpolate (1.0f, 2.0f, 3.0f, 4.0f, t), 2.0f + t, 1e-6f);
    // Catmull-Rom: the slope at y1 is (y2 - y0) / 2.
    const float h = 1e-3f;
    // Both neighbours of y1 are 0, so the slope there must be 0, whatever the outer point 5 does.
    EXPECT_NEAR ((kobu::cubicInterpolate (0.0f, 1.0f, 0.0f, 5.0f, h) - 1.0f) / h, -0.0f, 1e-2f);
}
} // namespace
