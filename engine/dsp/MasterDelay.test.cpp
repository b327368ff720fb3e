#include "kobu/dsp/MasterDelay.h"

#include "AllocationCounter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using kobu::MasterDelay;
using kobu::test::noise;
using kobu::test::Wet;

MasterDelay::Settings plain (float timeMs, float feedback = 0.0f)
{
    MasterDelay::Settings s;
    s.timeMs = timeMs;
    s.sync = false;
    s.feedback = feedback;
    return s;
}

Wet run (MasterDelay& d, const MasterDelay::Settings& s, int n, const float* inL, const float* inR, int block = 256)
{
    return kobu::test::runUnit (d, s, n, inL, inR, block);
}

int firstNonZero (const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return (int) i;
    return -1;
}

TEST (MasterDelay, TimeIsHeldBetweenFourSamplesAndEightSeconds)
{
    struct Case
    {
        float timeMs;
        double seconds; // expected delay, or 0 for the 4-sample floor
    };
    const Case cases[] = { { 0.0f, 0.0 }, { -5.0f, 0.0 }, { 250.0f, 0.25 }, { 8000.0f, 8.0 }, { 9000.0f, 8.0 } };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        MasterDelay d;
        d.prepare (rate);
        EXPECT_GE (d.lineLength(), (int) (8.00165 * rate) + 16);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.timeMs << " ms at " << rate);
            d.reset();
            const int expected = c.seconds == 0.0 ? 4 : (int) std::lround (c.seconds * rate);
            const int n = expected + 10;
            std::vector<float> in ((size_t) n, 0.0f);
            in[0] = 0.5f;
            const auto out = run (d, plain (c.timeMs), n, in.data(), in.data());
            EXPECT_EQ (d.currentDelay(), (double) expected);
            EXPECT_EQ (firstNonZero (out.l), expected);
            EXPECT_EQ (out.l[(size_t) expected], 0.5f);
        }
    }
}

TEST (MasterDelay, FeedbackIsDividedByTheColourBoost)
{
    struct Case
    {
        const char* what;
        float feedback, bellDb, expected;
    };
    const Case cases[] = {
        { "flat keeps the knob", 0.6f, 0.0f, 0.6f },
        { "held at 0.95", 3.0f, 0.0f, 0.95f },
        { "+6 dB bell", 0.95f, 6.0f, 0.95f / 1.9953f },
        { "a cut does not raise it", 0.5f, -6.0f, 0.5f },
        { "negative is none", -1.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MasterDelay d;
        d.prepare (48000.0);
        auto s = plain (100.0f, c.feedback);
        s.colour.bell1Hz = 1000.0f;
        s.colour.bell1Db = c.bellDb;
        d.configure (s);
        EXPECT_NEAR (d.feedbackTarget(), c.expected, 5e-4f);
    }

    // Whatever the boost, the repeats die away: a 1 kHz tone burst at full
    // feedback through a +12 dB bell decays rather than grows.
    MasterDelay d;
    d.prepare (48000.0);
    auto s = plain (20.0f, 0.95f);
    s.colour.bell1Hz = 1000.0f;
    s.colour.bell1Db = 12.0f;
    std::vector<float> in (96000, 0.0f);
    for (int i = 0; i < 960; ++i)
        in[(size_t) i] = 0.3f * (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * i / 48000.0);
    const auto out = run (d, s, (int) in.size(), in.data(), in.data());
    float early = 0.0f, late = 0.0f;
    for (size_t i = 0; i < 4800; ++i)
        early = std::max (early, std::abs (out.l[i]));
    for (size_t i = out.l.size() - 4800; i < out.l.size(); ++i)
        late = std::max (late, std::abs (out.l[i]));
    EXPECT_LT (late, 0.5f * early);
}

// A slow ramp into the line makes every output sample name the delay it was
// read at: out = a (t - p), so p = t - out / a (feedback 0, flat colour).
struct Probe
{
    static constexpr double a = 1e-6;
    MasterDelay d;
    MasterDelay::Settings s;
    int64_t t = 0;
    Probe (double tempo)
    {
        d.prepare (48000.0);
        s = plain (60000.0f / (float) tempo, 0.0f);
        s.sync = true;
        step (30000);
    }
    // Processes n samples in blocks of 256 from now; returns the delay each
    // was read at.
    std::vector<double> step (int n)
    {
        std::vector<double> p;
        for (int i = 0; i < n; ++i, ++t)
        {
            if (i % 256 == 0)
                d.configure (s);
            float l, r;
            const auto x = (float) (a * (double) t);
            d.process (x, x, l, r);
            p.push_back ((double) t - (double) l / a);
        }
        return p;
    }
    void retime (double tempo) { s.timeMs = 60000.0f / (float) tempo; }
};

TEST (MasterDelay, SyncedSmallTempoMovesGlide)
{
    Probe probe (120.0);
    probe.retime (121.0);
    const auto p = probe.step (96000); // the glide's time constant is 0.12 s
    EXPECT_EQ (probe.d.crossfadeRemaining(), 0);
    const double goal = (double) (60000.0f / 121.0f) * 48.0;
    EXPECT_NEAR (p.front(), 24000.0, 1.0);
    for (size_t i = 1; i < p.size(); ++i)
    {
        // The probe reads the delay to within a few hundredths of a sample.
        ASSERT_LE (p[i], p[i - 1] + 0.05) << "sample " << i;
        ASSERT_GE (p[i], p[i - 1] - 0.55) << "sample " << i;
    }
    EXPECT_NEAR (p.back(), goal, 0.02);
    EXPECT_EQ (probe.d.currentDelay(), goal);
}

TEST (MasterDelay, SyncedTempoJumpsCrossFadeWithoutBending)
{
    Probe probe (120.0);
    probe.retime (100.0);
    const auto p = probe.step (4000);
    EXPECT_EQ (probe.d.currentDelay(), 28800.0);
    for (int k = 0; k < 2400; ++k)
    {
        const double w = 0.5 - 0.5 * std::cos ((1.0 - (2400.0 - k) / 2400.0) * 3.14159265358979);
        ASSERT_NEAR (p[(size_t) k], 24000.0 + 4800.0 * w, 0.05) << "sample " << k;
    }
    for (size_t k = 2400; k < p.size(); ++k)
        ASSERT_NEAR (p[k], 28800.0, 0.02) << "sample " << k;
}

TEST (MasterDelay, AChangeDuringACrossFadeStartsTheNextFadeAtOnce)
{
    Probe probe (120.0);
    probe.step (20000); // the line holds the ramp far enough back for 800 ms
    probe.retime (100.0);
    auto p = probe.step (256); // the jump to 600 ms starts a cross-fade
    const double before = p.back();
    probe.s.sync = false;
    probe.s.timeMs = 800.0f;
    p = probe.step (256); // the switch is taken by the block that reads it
    EXPECT_EQ (probe.d.currentDelay(), 38400.0);
    EXPECT_EQ (probe.d.crossfadeRemaining(), 2400 - 256);
    EXPECT_NEAR (p.front(), before, 10.0) << "what played fades out from where it was";
    for (size_t i = 1; i < p.size(); ++i)
        ASSERT_GE (p[i], p[i - 1] - 0.05) << "heading for the new time from the first sample, " << i;
    EXPECT_GT (p.back(), before + 200.0);
    p = probe.step (2400 - 256);
    EXPECT_EQ (probe.d.crossfadeRemaining(), 0);
    EXPECT_NEAR (p.back(), 38400.0, 0.05);
    EXPECT_EQ (probe.d.previousDelay(), 38400.0);

    // A third change while two heads still fade: the lightest goes, the
    // rest keeps fading towards the newest time.
    probe.s.sync = true;
    probe.retime (100.0);
    probe.step (512);
    probe.retime (150.0);
    probe.step (512);
    probe.retime (120.0);
    p = probe.step (2400);
    EXPECT_EQ (probe.d.currentDelay(), 24000.0);
    EXPECT_NEAR (p.back(), 24000.0, 0.05);

    // Free time then glides: no new cross-fade for a big knob move.
    probe.s.sync = false;
    probe.s.timeMs = 800.0f;
    probe.step (2400);
    probe.step (2400);
    probe.s.timeMs = 1000.0f;
    probe.step (256);
    EXPECT_EQ (probe.d.crossfadeRemaining(), 0);
}

// Whatever is turned while an earlier change still fades in, the delay takes
// it in the block that reads it: what it reads is heard in that block, what
// shapes the repeats in the first repeat written after it.
TEST (MasterDelay, EveryChangeIsTakenInTheBlockThatReadsIt)
{
    constexpr int kBlock = 256, kTurn = 150, kRepeat = 28800 + 256; // 600 ms and the feedback's ramp
    struct Case
    {
        const char* what;
        void (*turn) (MasterDelay::Settings&);
        bool inTheBlock; ///< heard in the block; else in the first repeat after it
    };
    const Case cases[] = {
        { "time", [] (MasterDelay::Settings& s) { s.timeMs = 375.0f; }, true },
        { "sync off", [] (MasterDelay::Settings& s) { s.sync = false, s.timeMs = 700.0f; }, true },
        { "wow", [] (MasterDelay::Settings& s) { s.wow = 1.0f; }, true },
        { "colour", [] (MasterDelay::Settings& s) { s.colour.lpHz = 1500.0f; }, true },
        { "feedback", [] (MasterDelay::Settings& s) { s.feedback = 0.9f; }, false },
        { "drive", [] (MasterDelay::Settings& s) { s.drive = 1.0f; }, false },
        { "ping-pong", [] (MasterDelay::Settings& s) { s.pingPong = true; }, false },
    };
    const auto in = noise (96000, 7), other = noise (96000, 8);
    for (const auto& c : cases)
    {
        MasterDelay kept, turned;
        auto s = plain (500.0f, 0.5f);
        s.sync = true;
        std::vector<float> keptL, turnedL;
        for (auto* d : { &kept, &turned })
        {
            d->prepare (48000.0);
            auto settings = s;
            auto& out = d == &kept ? keptL : turnedL;
            for (int b = 0; b * kBlock < (int) in.size(); ++b)
            {
                if (b == kTurn - 1)
                    settings.timeMs = 600.0f; // a cross-fade runs from here, the lines full
                if (b == kTurn && d == &turned)
                    c.turn (settings);
                d->configure (settings);
                for (int i = b * kBlock; i < (b + 1) * kBlock; ++i)
                {
                    float l, r;
                    d->process (in[(size_t) i], other[(size_t) i], l, r);
                    out.push_back (l);
                }
            }
        }
        const size_t from = (size_t) kTurn * kBlock;
        size_t first = keptL.size();
        for (size_t i = from; i < keptL.size() && first == keptL.size(); ++i)
            if (std::abs (keptL[i] - turnedL[i]) > 1e-5f)
                first = i;
        EXPECT_GE (first, from) << c.what;
        EXPECT_LT (first, from + kBlock + (c.inTheBlock ? 0 : kRepeat)) << c.what;
    }
}

TEST (MasterDelay, EchoesAlternateInPingPong)
{
    struct Case
    {
        const char* what;
        bool pingPong, leftIn;
        float echoes[3][2]; // L, R at one, two and three times the delay
    };
    const Case cases[] = {
        { "ping-pong, left input", true, true, { { 0.5f, 0.0f }, { 0.0f, 0.25f }, { 0.125f, 0.0f } } },
        { "ping-pong, right input starts left too", true, false, { { 0.5f, 0.0f }, { 0.0f, 0.25f }, { 0.125f, 0.0f } } },
        { "straight, left input", false, true, { { 1.0f, 0.0f }, { 0.5f, 0.0f }, { 0.25f, 0.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MasterDelay d;
        d.prepare (48000.0);
        auto s = plain (125.0f, 0.5f); // 6000 samples
        s.pingPong = c.pingPong;
        std::vector<float> impulse (18010, 0.0f), none (18010, 0.0f);
        impulse[0] = 1.0f;
        const auto out = run (d, s, 18010, c.leftIn ? impulse.data() : none.data(),
                              c.leftIn ? none.data() : impulse.data());
        for (int k = 0; k < 3; ++k)
        {
            const size_t at = (size_t) (6000 * (k + 1));
            EXPECT_FLOAT_EQ (out.l[at], c.echoes[k][0]) << "echo " << k + 1;
            EXPECT_FLOAT_EQ (out.r[at], c.echoes[k][1]) << "echo " << k + 1;
        }
    }
}

TEST (MasterDelay, CleanAtDriveZeroAndInAnyChunking)
{
    const int n = 20000, delay = 6000;
    const auto inL = noise (n, 5, 0.99f), inR = noise (n, 6, 0.99f);
    MasterDelay d;
    d.prepare (48000.0);
    const auto out = run (d, plain (125.0f), n, inL.data(), inR.data());
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (out.l[(size_t) i], i < delay ? 0.0f : inL[(size_t) (i - delay)]) << i;
        ASSERT_EQ (out.r[(size_t) i], i < delay ? 0.0f : inR[(size_t) (i - delay)]) << i;
    }

    // With feedback, drive, ping-pong and colour on, blocks of any length give
    // the same output as one long block.
    auto s = plain (77.3f, 0.7f);
    s.drive = 0.6f;
    s.pingPong = true;
    s.colour.hpHz = 150.0f;
    s.colour.bell2Db = 4.0f;
    MasterDelay whole, chunked;
    whole.prepare (48000.0);
    chunked.prepare (48000.0);
    const auto ref = run (whole, s, n, inL.data(), inR.data(), n);
    const int sizes[] = { 1, 7, 256, 1000, 33 };
    for (int i = 0, c = 0; i < n; ++c)
    {
        const int len = std::min (sizes[c % 5], n - i);
        chunked.configure (s);
        for (int k = 0; k < len; ++k, ++i)
        {
            float l, r;
            chunked.process (inL[(size_t) i], inR[(size_t) i], l, r);
            ASSERT_EQ (l, ref.l[(size_t) i]) << i;
            ASSERT_EQ (r, ref.r[(size_t) i]) << i;
        }
    }
}

TEST (MasterDelay, DriveSaturatesTowardsTwoOverTheGain)
{
    for (float driveKnob : { 0.25f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (driveKnob);
        const float g = std::pow (10.0f, driveKnob * 24.0f / 20.0f);
        MasterDelay d;
        d.prepare (48000.0);
        auto s = plain (10.0f);
        s.drive = driveKnob;
        std::vector<float> dc (2000, 1.0f), neg (2000, -1.0f);
        const auto out = run (d, s, 2000, dc.data(), neg.data());
        const float expected = (1.0f + std::tanh (g - 1.0f)) / g;
        EXPECT_NEAR (out.l.back(), expected, 2e-3f);
        EXPECT_NEAR (out.r.back(), -expected, 2e-3f);
    }

    // The curve itself: linear within the knee, continuous and bounded beyond.
    MasterDelay::DriveState st;
    EXPECT_EQ (MasterDelay::driveSample (st, 0.7f), 0.7f);
    EXPECT_EQ (MasterDelay::driveSample (st, -1.0f), -1.0f);
    float prev = MasterDelay::driveSample (st, 1.0f);
    for (int i = 1; i <= 4000; ++i)
    {
        const float x = 1.0f + 0.005f * (float) i;
        const float y = MasterDelay::driveSample (st, x);
        const float curve = 1.0f + std::tanh (x - 1.0f);
        ASSERT_NEAR (y, curve, 3e-3f) << x;
        ASSERT_LE (std::abs (y - prev), 0.006f) << x;
        ASSERT_LE (y, 2.0f);
        prev = y;
    }
}

TEST (MasterDelay, SilenceCountsAfterTheLastEcho)
{
    MasterDelay d;
    d.prepare (48000.0);
    EXPECT_GT (d.silentSamples(), int64_t (1) << 29);
    auto s = plain (250.0f, 0.5f);
    s.wow = 1.0f;
    std::vector<float> in (48000 * 4, 0.0f);
    in[0] = 1.0f;
    const auto out = run (d, s, (int) in.size(), in.data(), in.data());
    EXPECT_EQ (d.idleThreshold(), (int64_t) std::ceil (0.00165 * 48000.0 + 12000.0) + 4);
    // Echoes of 0.5^k stay above 1e-6 for about 20 repeats (5 s); until then
    // the count never passes the threshold.
    EXPECT_LT (d.silentSamples(), d.idleThreshold());
    run (d, s, 48000 * 4, nullptr, nullptr);
    EXPECT_GT (d.silentSamples(), d.idleThreshold());
}

TEST (MasterDelay, NoAllocationAfterPrepareAndInstancesAgree)
{
    auto s = plain (333.0f, 0.8f);
    s.sync = true;
    s.drive = 0.4f;
    s.wow = 0.7f;
    s.pingPong = true;
    s.colour = { 120.0f, 8000.0f, 500.0f, 3.0f, 4000.0f, -2.0f };
    const int n = 48000;
    const auto inL = noise (n, 7, 0.8f), inR = noise (n, 8, 0.8f);
    MasterDelay a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    Wet outA { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) }, outB = outA;
    {
        kobu::test::ScopedAllocationCounter allocations;
        for (int i = 0; i < n; ++i)
        {
            if (i % 256 == 0)
            {
                s.timeMs = i < n / 2 ? 333.0f : 250.0f; // a cross-fade half-way
                s.pingPong = i < n / 3;
                a.configure (s);
                b.configure (s);
            }
            a.process (inL[(size_t) i], inR[(size_t) i], outA.l[(size_t) i], outA.r[(size_t) i]);
            b.process (inL[(size_t) i], inR[(size_t) i], outB.l[(size_t) i], outB.r[(size_t) i]);
        }
        EXPECT_EQ (allocations.count(), 0u);
    }
    EXPECT_EQ (outA.l, outB.l);
    EXPECT_EQ (outA.r, outB.r);
    float peak = 0.0f;
    for (float v : outA.l)
    {
        ASSERT_TRUE (std::isfinite (v));
        peak = std::max (peak, std::abs (v));
    }
    EXPECT_GT (peak, 0.1f);
}
} // namespace
