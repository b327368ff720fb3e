/*
 * Checks the limiter's window lengths, its answer to a single peak, its output on bursty noise and
 * its switched-off path. SlowLimiter keeps whole histories and recomputes its windows for each
 * sample, so the limiter's incremental queue and sums can be held against it within a small
 * rounding margin.
 */
#include "kobu/dsp/MasterLimiter.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace
{
using kobu::MasterLimiter;

// The limiter written the plain way: the minimum over the whole hold window
// and the averages recomputed from scratch at every sample.
struct SlowLimiter
{
    int w, s, h;
    float ceiling, release;
    // One entry per sample since the start, so a sample's number is its index in all five.
    std::vector<float> inL, inR, targets, helds, firsts;
    float held = 1.0f;

    SlowLimiter (int window, float ceilingDb, float releaseMs, double rate)
        : w (window), s (window / 2 + 1), h (window + 1), ceiling (std::pow (10.0f, ceilingDb / 20.0f)),
          release ((float) std::exp (-1.0 / (releaseMs * 0.001 * rate)))
    {
    }

    // Supplies the time before the first sample: 0 for sound and 1 for gain, matching what the
    // limiter's reset fills in.
    static float at (const std::vector<float>& v, int i, float before) { return i < 0 ? before : v[(size_t) i]; }

    // Applies g on entry instead of delaying it beside the sample, which gives the same product.
    // There is no on/off fade, so it only describes a limiter that is fully on.
    void process (float& l, float& r, float g)
    {
        inL.push_back (g * l);
        inR.push_back (g * r);
        const float peak = std::max (std::abs (g * l), std::abs (g * r));
        targets.push_back (peak > ceiling ? ceiling / peak : 1.0f);
        const int n = (int) targets.size() - 1;
        float m = 1.0f;
        // Early on the window is shorter; the missing targets count as 1 through m's start value.
        for (int k = std::max (0, n - h + 1); k <= n; ++k)
            m = std::min (m, targets[(size_t) k]);
        held = m <= held ? m : m + (held - m) * release;
        helds.push_back (held);
        double a = 0.0;
        for (int k = n - s + 1; k <= n; ++k)
            a += at (helds, k, 1.0f);
        firsts.push_back ((float) (a / s));
        double v = 0.0;
        for (int k = n - s + 1; k <= n; ++k)
            v += at (firsts, k, 1.0f);
        l = (float) (v / s) * at (inL, n - w, 0.0f);
        r = (float) (v / s) * at (inR, n - w, 0.0f);
    }
};

TEST (MasterLimiter, WindowFollowsTheRate)
{
    // 44100 Hz gives 88.2, rounded to 88. A rate of 0 is raised to 1 Hz, and the window then to
    // its minimum of 2.
    struct Case { double rate; int w, s, h; };
    for (const auto c : { Case { 48000.0, 96, 49, 97 }, Case { 44100.0, 88, 45, 89 }, Case { 96000.0, 192, 97, 193 },
                          Case { 0.0, 2, 2, 3 } })
    {
        MasterLimiter lim;
        lim.prepare (c.rate);
        EXPECT_EQ (lim.window(), c.w) << c.rate;
        EXPECT_EQ (lim.smoothLength(), c.s) << c.rate;
        EXPECT_EQ (lim.holdLength(), c.h) << c.rate;
    }
}

TEST (MasterLimiter, ASinglePeakComesOutAtTheCeilingOneWindowLater)
{
    MasterLimiter lim;
    lim.configure ({ true, -0.3f, 120.0f }, 48000.0);
    std::vector<float> out;
    for (int i = 0; i < 400; ++i)
    {
        float l = i == 100 ? 2.0f : 0.5f, r = 0.5f;
        lim.process (l, r, 1.0f);
        out.push_back (l);
    }
    // The peak enters at 100 and leaves at 100 + 96. Its gain is 0.966 / 2 = 0.483, about -6.3 dB,
    // hence the -6 dB bound below.
    EXPECT_NEAR (out[196], std::pow (10.0f, -0.3f / 20.0f), 1e-5f) << "0.966";
    // The level around it falls smoothly to meet it: never a step up on the
    // way down, and never above the plain delayed input.
    for (int i = 100; i < 196; ++i)
        ASSERT_LE (out[(size_t) i], out[(size_t) i - 1] + 1e-7f) << i;
    EXPECT_EQ (out[99], 0.5f) << "untouched until the peak enters";
    EXPECT_LT (out[195], 0.49f);
    EXPECT_LT (lim.heldReductionDb, -6.0f);
}

TEST (MasterLimiter, MatchesThePlainReferenceAndNeverPassesTheCeiling)
{
    // Noise with sparse loud bursts, a ramped input gain, in uneven blocks.
    auto l = kobu::test::noise (6000, 11, 0.6f), r = kobu::test::noise (6000, 12, 0.6f);
    for (int i = 500; i < 6000; i += 733)
        for (int k = 0; k < 40; ++k)
            l[(size_t) (i + k) % l.size()] *= 3.0f;
    MasterLimiter lim;
    lim.prepare (44100.0);
    SlowLimiter slow (lim.window(), -1.0f, 50.0f, 44100.0);
    const float ceiling = std::pow (10.0f, -1.0f / 20.0f);
    // Uneven blocks show that configuring in mid-stream leaves the running state alone.
    const int blocks[] = { 1, 17, 256, 3, 100 };
    size_t i = 0;
    for (int b = 0; i < l.size(); ++b)
    {
        lim.configure ({ true, -1.0f, 50.0f }, 44100.0);
        for (int k = 0; k < blocks[b % 5] && i < l.size(); ++k, ++i)
        {
            // Changes at every sample, so a gain not delayed together with its own sample would
            // show up.
            const float g = 1.0f + (float) i / 6000.0f;
            float fl = l[i], fr = r[i], sl = l[i], sr = r[i];
            lim.process (fl, fr, g);
            slow.process (sl, sr, g);
            ASSERT_NEAR (fl, sl, 2e-5f) << i;
            ASSERT_NEAR (fr, sr, 2e-5f) << i;
            ASSERT_LE (std::max (std::abs (fl), std::abs (fr)), ceiling * 1.00001f) << i;
        }
    }
}

TEST (MasterLimiter, OffDelaysByTheWindowAndIgnoresTheInputGain)
{
    MasterLimiter lim;
    lim.configure ({ false, -0.3f, 120.0f }, 48000.0);
    const auto in = kobu::test::noise (1000, 3, 1.0f);
    // The fade takes 240 samples at 48000 Hz; 300 silent ones also flush the 96-sample delay, so
    // the comparison can be exact.
    for (int i = 0; i < 300; ++i) // fade out fully
    {
        float l = 0.0f, r = 0.0f;
        lim.process (l, r, 4.0f);
    }
    for (size_t i = 0; i < in.size(); ++i)
    {
        float l = in[i], r = -in[i];
        lim.process (l, r, 4.0f);
        const float want = i < 96 ? 0.0f : in[i - 96];
        ASSERT_EQ (l, want) << i;
        ASSERT_EQ (r, -want) << i;
    }
}
} // namespace
