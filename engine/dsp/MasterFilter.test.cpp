#include "kobu/dsp/MasterFilter.h"
#include "kobu/dsp/Dynamics.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using kobu::dsp::MasterFilter;

TEST (MasterFilter, PositionGivesTheEdgesAndTheCentreIsOff)
{
    struct Case { float pos; bool on; float hp, lp; };
    const Case cases[] = {
        { 0.019f, false, 20.0f, 20000.0f },
        { -0.019f, false, 20.0f, 20000.0f },
        { 0.02f, true, 22.546f, 20000.0f }, // 20 x 400^0.02
        { 1.0f, true, 8000.0f, 20000.0f },
        { -1.0f, true, 20.0f, 80.0f },
        { -0.5f, true, 20.0f, 1264.9f },
        { 3.0f, true, 8000.0f, 20000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pos);
        MasterFilter f;
        f.configure (c.pos, 0.5f, 48000.0);
        EXPECT_EQ (f.isOn(), c.on);
        if (c.on)
        {
            EXPECT_NEAR (f.spec().hpFreq, c.hp, c.hp * 1e-3f);
            EXPECT_NEAR (f.spec().lpFreq, c.lp, c.lp * 1e-3f);
            EXPECT_EQ (c.pos > 0 ? f.spec().hpRes : f.spec().lpRes, 0.5f);
            EXPECT_EQ (c.pos > 0 ? f.spec().lpRes : f.spec().hpRes, 0.0f);
        }
        // Off, the signal passes bit-exact.
        float l = 0.3f, r = -0.7f;
        f.process (l, r);
        if (! c.on)
        {
            EXPECT_TRUE (l == 0.3f && r == -0.7f);
        }
    }
}

// The largest step between neighbouring samples from frame `from` on.
float largestStep (const std::vector<float>& v, size_t from)
{
    float s = 0.0f;
    for (size_t i = from + 1; i < v.size(); ++i)
        s = std::max (s, std::abs (v[i] - v[i - 1]));
    return s;
}

TEST (MasterFilter, SweepingThroughTheCentreDoesNotClick)
{
    // A 5 kHz tone while the knob sweeps from a low-pass through the off
    // centre to a high-pass and back, one design per 64-sample block; near
    // the centre the low-pass still turns the tone's phase, so a hard switch
    // to the dry signal would jump.
    const double rate = 48000.0;
    std::vector<float> in, out;
    MasterFilter f;
    const int blocks = 400;
    for (int b = 0; b < blocks; ++b)
    {
        const float t = (float) b / (blocks - 1);
        const float pos = -0.1f + 0.2f * (t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t) + 0.0001f;
        f.configure (pos, 0.5f, rate);
        for (int i = 0; i < 64; ++i)
        {
            const float x = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 5000.0 * (double) in.size() / rate);
            float l = x, r = x;
            f.process (l, r);
            in.push_back (x);
            out.push_back (l);
        }
    }
    EXPECT_LE (largestStep (out, 2000), 1.1f * largestStep (in, 0));
}

TEST (BusCompressor, StageBlendsByMixAndFadesWhenSwitched)
{
    using kobu::dsp::Dynamics;
    const auto in = kobu::test::noise (4000, 5, 0.9f);
    struct Case { const char* what; float ratio, makeupDb, mix; };
    for (const auto c : { Case { "ratio 1: only the makeup", 1.0f, 6.0f, 1.0f }, Case { "mix 0: unchanged", 10.0f, 6.0f, 0.0f } })
    {
        SCOPED_TRACE (c.what);
        Dynamics d;
        d.configure ({ true, -20.0f, c.ratio, 1.0f, 50.0f, c.makeupDb, c.mix }, 48000.0);
        for (size_t i = 0; i < in.size(); ++i)
        {
            float l = in[i], r = 0.5f * in[i];
            d.compress (l, r);
            const float want = c.mix == 0.0f ? in[i] : std::pow (10.0f, c.makeupDb / 20.0f) * in[i];
            ASSERT_NEAR (l, want, 1e-5f) << i;
        }
        if (c.mix == 0.0f)
        {
            EXPECT_LT (d.envDb, -3.0f) << "the reduction still moves";
        }
    }

    // Switched off while compressing: fades out over 5 ms, then passes the
    // signal exactly with the reading back at 0.
    Dynamics d;
    d.configure ({ true, -30.0f, 10.0f, 1.0f, 50.0f, 0.0f, 1.0f }, 48000.0);
    float l = 0.8f, r = 0.8f;
    for (int i = 0; i < 2000; ++i)
    {
        l = r = 0.8f;
        d.compress (l, r);
    }
    ASSERT_LT (l, 0.2f);
    d.configure ({ false, -30.0f, 10.0f, 1.0f, 50.0f, 0.0f, 1.0f }, 48000.0);
    std::vector<float> fading;
    for (int i = 0; i < 300; ++i)
    {
        l = r = 0.8f;
        d.compress (l, r);
        fading.push_back (l);
    }
    EXPECT_GT (fading[100], fading[10]);
    EXPECT_LT (fading[100], 0.8f);
    EXPECT_EQ (fading[299], 0.8f);
    EXPECT_EQ (d.envDb, 0.0f);
}
} // namespace
