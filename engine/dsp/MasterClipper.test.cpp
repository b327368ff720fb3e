#include "kobu/dsp/MasterClipper.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{
using kobu::MasterClipper;
constexpr double kRate = 48000.0;

struct Run
{
    std::vector<float> l, r;
};

// Configures before every 256 samples, as the master bus does.
Run runClipper (MasterClipper& c, const MasterClipper::Settings& s, const std::vector<float>& l,
                const std::vector<float>& r)
{
    Run out { l, r };
    for (size_t i = 0; i < l.size(); ++i)
    {
        if (i % 256 == 0)
            c.configure (s, kRate);
        c.process (out.l[i], out.r[i]);
    }
    return out;
}

std::vector<float> sine (int n, double hz, float level)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = level * (float) std::sin (2.0 * 3.14159265358979 * hz * i / kRate);
    return v;
}

TEST (Halfband, TapsAreSymmetricAndSumToHalf)
{
    for (int n : { 10, 14 })
    {
        const auto taps = kobu::dsp::designHalfband (n);
        ASSERT_EQ ((int) taps.size(), n);
        EXPECT_NEAR (std::accumulate (taps.begin(), taps.end(), 0.0), 0.5, 1e-6);
        for (int i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ (taps[(size_t) i], taps[(size_t) (n - 1 - i)]);
        EXPECT_GT (taps[(size_t) (n / 2)], 0.3f) << "the taps beside the centre carry most of the weight";
    }
}

TEST (MasterClipper, DelaysByExactly18WhetherOffOrUnderTheKnee)
{
    const auto l = kobu::test::noise (2000, 7, 0.25f), r = kobu::test::noise (2000, 8, 0.25f);
    struct Case { const char* what; MasterClipper::Settings s; float gain; };
    const Case cases[] = {
        { "off, loud drive ignored", { false, 18.0f, -12.0f, 0.35f }, 1.0f },
        { "on, driven but under the knee", { true, 3.0f, 0.0f, 0.35f }, std::pow (10.0f, 3.0f / 20.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MasterClipper clip;
        clip.configure (c.s, kRate);
        for (int i = 0; i < 300; ++i) // let the switch fade settle
        {
            float l = 0.0f, r = 0.0f;
            clip.process (l, r);
        }
        clip.reset();
        const auto out = runClipper (clip, c.s, l, r);
        for (size_t i = 0; i < l.size(); ++i)
        {
            const float wantL = i < 18 ? 0.0f : c.gain * l[i - 18];
            const float wantR = i < 18 ? 0.0f : c.gain * r[i - 18];
            ASSERT_NEAR (out.l[i], wantL, std::abs (wantL) * 1e-6f) << i;
            ASSERT_NEAR (out.r[i], wantR, std::abs (wantR) * 1e-6f) << i;
        }
        EXPECT_EQ (clip.overDb, 0.0f);
    }
}

TEST (MasterClipper, FollowsTheSoftClipOfTheInput18SamplesLate)
{
    // A slow sine, so the clip computed at four times the rate and the clip
    // of the base-rate sample agree closely; one sample of misalignment
    // would be off by about 0.03.
    const auto in = sine (9600, 100.0, 1.6f);
    MasterClipper::Settings s { true, 0.0f, -3.0f, 1.0f };
    MasterClipper clip;
    const auto out = runClipper (clip, s, in, in);
    double worst = 0.0;
    for (size_t i = 2400; i < in.size(); ++i)
        worst = std::max (worst, (double) std::abs (out.l[i] - clip.softClip (in[i - 18])));
    EXPECT_LT (worst, 0.004);
}

TEST (MasterClipper, HardCornerCutsFlatAtTheCeilingAndTheMeterReadsTheOvershoot)
{
    const float ceiling = std::pow (10.0f, -6.0f / 20.0f);
    MasterClipper::Settings s { true, 0.0f, -6.0f, 0.0f };
    MasterClipper clip;
    const auto in = sine (9600, 50.0, 2.0f * ceiling); // 6 dB over
    const auto out = runClipper (clip, s, in, in);
    float peak = 0.0f;
    for (size_t i = 2400; i < in.size(); ++i)
    {
        peak = std::max (peak, std::abs (out.l[i]));
        if (std::abs (in[i - 18]) > 1.3f * ceiling) // well inside the cut
        {
            ASSERT_NEAR (std::abs (out.l[i]), ceiling, 0.01f * ceiling) << i;
        }
    }
    EXPECT_LT (peak, 1.03f * ceiling) << "only the band-limiting ripple passes the ceiling";

    // The meter: exactly at the ceiling reads 0; 6 dB over reads 6 dB and
    // then falls over 250 ms.
    MasterClipper meter;
    const std::vector<float> at (64, ceiling), over (64, 2.0f * ceiling), quiet (100, 0.0f);
    runClipper (meter, s, at, at);
    EXPECT_EQ (meter.overDb, 0.0f);
    runClipper (meter, s, over, over);
    EXPECT_NEAR (meter.overDb, 20.0f * std::log10 (2.0f), 1e-4f);
    runClipper (meter, s, quiet, quiet);
    EXPECT_NEAR (meter.overDb, 20.0f * std::log10 (2.0f) * std::exp (-100.0f / (0.25f * 48000.0f)), 1e-4f);
}

TEST (MasterClipper, SwitchingFadesOver5Milliseconds)
{
    MasterClipper::Settings s { true, 12.0f, 0.0f, 0.35f };
    MasterClipper clip;
    const std::vector<float> dc (1000, 0.25f);
    const auto out = runClipper (clip, s, dc, dc);
    // Dry 0.25, driven by 12 dB to about 1.0 and clipped: after switching
    // the output moves from one to the other over 240 samples.
    const float driven = clip.softClip (clip.drive * 0.25f);
    EXPECT_LT (driven, 0.95f);
    EXPECT_NEAR (out.l[18], 0.25f + (driven - 0.25f) * 19.0f / 240.0f, 1e-3f);
    for (size_t i = 19; i < 240; ++i)
        ASSERT_GT (out.l[i], out.l[i - 1]) << i;
    EXPECT_NEAR (out.l[900], driven, 1e-5f);
}
} // namespace
