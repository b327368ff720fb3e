/*
 * Checks a stereo reverb from two sides: the lengths, losses and counters it reports, and the
 * samples that come out when an impulse or noise goes in. Each test prepares its own reverb for a
 * sample rate before configuring it or running audio through it, so no state passes between tests.
 * Most expected numbers are in samples at 48 kHz, where 48 samples make a millisecond. The last
 * test configures and processes by hand, so that it can choose the block lengths and count
 * allocations.
 */
#include "kobu/dsp/MasterReverb.h"

#include "AllocationCounter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using kobu::MasterReverb;
using kobu::test::noise;
using kobu::test::Wet;

// Sets size and decay and leaves the other settings at their defaults, so a test that needs
// pre-delay, damping, width or colour changes the returned copy.
MasterReverb::Settings room (float size = 0.5f, float decayMs = 1000.0f)
{
    MasterReverb::Settings s;
    s.size = size;
    s.decayMs = decayMs;
    return s;
}

Wet run (MasterReverb& v, const MasterReverb::Settings& s, int n, const float* inL, const float* inR, int block = 256)
{
    return kobu::test::runUnit (v, s, n, inL, inR, block);
}

// A single 1 at frame 0, so the index of the first non-zero output frame is the delay in samples.
// n must be at least 1, because v[0] is written unconditionally.
std::vector<float> impulse (int n)
{
    std::vector<float> v ((size_t) n, 0.0f);
    v[0] = 1.0f;
    return v;
}

TEST (MasterReverb, LineRatiosAreTheSameAtEveryRate)
{
    MasterReverb reference;
    reference.prepare (48000.0);
    EXPECT_NEAR (reference.lineRatio (0), 0.41235f, 1e-4f);
    EXPECT_NEAR (reference.lineRatio (15), 1.55925f, 1e-4f);
    for (int i = 1; i < MasterReverb::kLines; ++i)
        EXPECT_GT (reference.lineRatio (i), reference.lineRatio (i - 1));
    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        MasterReverb v;
        v.prepare (rate);
        for (int i = 0; i < MasterReverb::kLines; ++i)
            EXPECT_EQ (v.lineRatio (i), reference.lineRatio (i)) << rate << " line " << i;
    }
}

TEST (MasterReverb, TankLengthsFollowTheSize)
{
    struct Case
    {
        float size;
        int shortest, longest;
    };
    const Case cases[] = { { 0.5f, 664, 2510 }, { 0.0f, 297, 1123 }, { -1.0f, 297, 1123 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        MasterReverb v;
        v.prepare (48000.0);
        v.configure (room (c.size));
        EXPECT_EQ (v.lineLengthSamples (0), c.shortest);
        EXPECT_EQ (v.lineLengthSamples (15), c.longest);
        // The first configure after prepare takes its size at once; a fade here would mean that
        // the lengths above were still being approached.
        EXPECT_EQ (v.sizeFadeRemaining(), 0);
    }
}

TEST (MasterReverb, HeardPreDelayMatchesTheKnob)
{
    MasterReverb probe;
    probe.prepare (48000.0);
    probe.configure (room());
    // Finds the earliest way through the diffusers: the shortest of the four delays in each stage,
    // summed over the stages, then the smaller sum of the two channels. The probe has the same
    // settings as the reverbs below apart from the pre-delay, so its figure holds for them too.
    int shortest = 1 << 30;
    for (int ch = 0; ch < 2; ++ch)
    {
        int path = 0;
        for (int st = 0; st < MasterReverb::kStages; ++st)
        {
            int m = 1 << 30;
            for (int k = 0; k < 4; ++k)
                m = std::min (m, probe.diffuserLengthSamples (ch, st, k));
            path += m;
        }
        shortest = std::min (shortest, path);
    }
    ASSERT_GT (shortest, 100);

    struct Case
    {
        const char* what;
        float knobMs;
        int line, arrival;
    };
    const float pathMs = (float) shortest / 48.0f;
    // The diffusers already delay the sound, so the pre-delay line makes up just the rest of what
    // the knob asks for. At 100 ms the target is 4800 samples and the line holds 4800 - shortest.
    // When the knob asks for less than the diffusers take, the line is 0 and the sound arrives
    // after shortest samples.
    const Case cases[] = {
        { "no pre-delay: the diffusers alone", 0.0f, 0, shortest },
        { "as long as the diffusers", pathMs, 0, shortest },
        { "100 ms", 100.0f, 4800 - shortest, 4800 },
        { "held at 250 ms", 400.0f, 12000 - shortest, 12000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MasterReverb v;
        v.prepare (48000.0);
        auto s = room();
        s.preDelayMs = c.knobMs;
        // 13000 frames leave room for the latest arrival expected, 12000 samples at the 250 ms
        // limit.
        const auto in = impulse (13000);
        const auto out = run (v, s, 13000, in.data(), in.data());
        EXPECT_EQ (v.preDelaySamples(), c.line);
        int first = -1;
        for (size_t i = 0; i < out.l.size() && first < 0; ++i)
            if (out.l[i] != 0.0f || out.r[i] != 0.0f)
                first = (int) i;
        EXPECT_EQ (first, c.arrival);
    }
}

TEST (MasterReverb, SizeChangesCrossFadeAndWaitForARunningFade)
{
    MasterReverb v;
    v.prepare (48000.0);
    const auto in = noise (20000, 9);
    auto s = room (0.5f);
    // Audio has to run at the first size before the change, since a freshly prepared reverb takes
    // its size without a fade.
    run (v, s, 2048, in.data(), in.data());
    s.size = 0.0f;
    run (v, s, 256, in.data(), in.data());
    EXPECT_EQ (v.lineLengthSamples (0), 297);
    // 40 ms is 1920 samples, and the block that starts the fade already uses up 256 of them, which
    // leaves 1664.
    EXPECT_EQ (v.sizeFadeRemaining(), 1920 - 256);

    // While the 40 ms fade runs a new size waits; the first block after it
    // takes it.
    s.size = 1.0f;
    run (v, s, 1792, in.data(), in.data());
    EXPECT_EQ (v.lineLengthSamples (0), 297);
    run (v, s, 256, in.data(), in.data());
    EXPECT_EQ (v.lineLengthSamples (0), (int) std::lroundf (5.0f * 15.0f * v.lineRatio (0) * 48.0f));
    EXPECT_GT (v.sizeFadeRemaining(), 0);
}

// Energy of the left output in a 50 ms window starting at `fromMs`.
double windowEnergy (const Wet& w, double fromMs)
{
    // A start of 200 ms is frame 9600, and the 2400 frames from there are 50 ms. Both channels go
    // into the sum. The output must reach at least 2400 frames past the start, as the loop doesn't
    // check its length.
    const size_t from = (size_t) (fromMs * 48.0);
    double e = 0.0;
    for (size_t i = from; i < from + 2400; ++i)
        e += (double) w.l[i] * w.l[i] + (double) w.r[i] * w.r[i];
    return e;
}

TEST (MasterReverb, TailFallsSixtyDecibelsInTheDecayTime)
{
    for (float decayMs : { 1000.0f, 3000.0f })
    {
        SCOPED_TRACE (decayMs);
        MasterReverb v;
        v.prepare (48000.0);
        const auto in = impulse (48000);
        const auto out = run (v, room (0.5f, decayMs), 48000, in.data(), in.data());
        // The two windows start 500 ms apart, so a fall of 60 dB per decay time gives -30 dB
        // between them for 1000 ms and -10 dB for 3000 ms. Comparing two windows of the tail makes
        // the result independent of the reverb's output level.
        const double dropDb = 10.0 * std::log10 (windowEnergy (out, 700.0) / windowEnergy (out, 200.0));
        EXPECT_NEAR (dropDb, -60.0 * 500.0 / decayMs, 3.0);
    }

    // Without damping highs fall as fast as lows; with it three times faster,
    // and the shelf corner moves down with the loss.
    MasterReverb v;
    v.prepare (48000.0);
    auto s = room (0.5f, 8000.0f);
    v.configure (s);
    for (int i : { 0, 15 })
    {
        const auto loss = v.lineLoss (i);
        EXPECT_EQ (loss.high, loss.low);
        // The gain for one pass through a line: 60 dB is a factor of 10^-3, shared out by the part
        // of the decay time that the line lasts. For 664 samples and 8 s it is 10^(-3 x 664 /
        // 384000), about 0.988. Longer lines lose more per pass, so all of them decay at the same
        // speed.
        EXPECT_NEAR (loss.low, std::pow (10.0, -3.0 * v.lineLengthSamples (i) / (8000.0 * 48.0)), 1e-6);
    }
    MasterReverb damped;
    damped.prepare (48000.0);
    s.dampHz = 4000.0f;
    damped.configure (s);
    const auto loss = damped.lineLoss (3);
    // Cubing a gain triples its loss in decibels, which is how the highs come to die away three
    // times as fast.
    EXPECT_NEAR (loss.high, std::pow (loss.low, 3.0f), 1e-6f);
    EXPECT_NEAR (loss.coef, 1.0 - std::exp (-2.0 * 3.14159265358979 * 4000.0 * std::sqrt (loss.low) / 48000.0), 1e-6);
}

TEST (MasterReverb, WidthZeroIsMonoBeforeTheColour)
{
    MasterReverb::Settings plain = room();
    MasterReverb::Settings coloured = room();
    coloured.colour = { 150.0f, 6000.0f, 400.0f, 5.0f, 3000.0f, -3.0f };
    for (const auto* base : { &plain, &coloured })
    {
        auto s = *base;
        s.width = 0.0f;
        MasterReverb v;
        v.prepare (48000.0);
        // Two different seeds give unrelated channels, so equal outputs can't come from equal
        // inputs.
        const auto inL = noise (9600, 10), inR = noise (9600, 11);
        const auto out = run (v, s, 9600, inL.data(), inR.data());
        EXPECT_EQ (out.l, out.r);

        // At full width the same input must give different channels; without this a reverb that
        // was mono at every width would pass.
        s.width = 1.0f;
        MasterReverb wide;
        wide.prepare (48000.0);
        const auto stereo = run (wide, s, 9600, inL.data(), inR.data());
        EXPECT_NE (stereo.l, stereo.r);
    }
}

TEST (MasterReverb, SilenceLetsBothCountersPassTheirBounds)
{
    MasterReverb v;
    v.prepare (48000.0);
    // Straight after prepare both counters are already past their bounds, so an unused reverb
    // counts as idle.
    EXPECT_GT (v.silentInputSamples(), v.idleInputThreshold());
    EXPECT_GT (v.silentTankSamples(), v.idleTankThreshold());
    auto s = room (1.0f, 300.0f);
    s.preDelayMs = 250.0f;
    const auto in = noise (4800, 12);
    run (v, s, 4800, in.data(), in.data());
    EXPECT_EQ (v.silentInputSamples(), 0);
    // The input bound covers the pre-delay and the longest diffuser path.
    EXPECT_GT (v.idleInputThreshold(), 12000);

    // The sound still in the pre-delay line keeps the reverb awake until it
    // has passed through the tank and died there.
    int n = 0;
    bool tankFed = false;
    // Both counters have to pass. The 4800 frames of noise are shorter than the 12000-sample
    // pre-delay, so at first the sound is still on its way to the tank and the tank's silence
    // alone says nothing. The cap of ten seconds ends the loop if the reverb stays awake.
    while (! (v.silentInputSamples() > v.idleInputThreshold() && v.silentTankSamples() > v.idleTankThreshold())
           && n < 48000 * 10)
    {
        run (v, s, 256, nullptr, nullptr);
        // A count below 256 after a block of 256 frames means that the tank's counter restarted
        // within that block, so the delayed noise did reach the tank.
        tankFed = tankFed || v.silentTankSamples() < 256;
        n += 256;
    }
    EXPECT_TRUE (tankFed);
    EXPECT_GT (n, 12000);
    EXPECT_LT (n, 48000 * 10);
    // By then the tail is gone: more silence gives (almost) nothing.
    const auto after = run (v, s, 4800, nullptr, nullptr);
    for (size_t i = 0; i < after.l.size(); ++i)
        ASSERT_LT (std::abs (after.l[i]), 1e-5f) << i;
}

TEST (MasterReverb, ChunkingAllocationAndInstancesAgree)
{
    auto s = room (0.7f, 2500.0f);
    s.dampHz = 6000.0f;
    s.preDelayMs = 30.0f;
    s.width = 0.6f;
    s.colour.lpHz = 9000.0f;
    const int n = 24000;
    const auto inL = noise (n, 13), inR = noise (n, 14);

    MasterReverb whole, chunked, twin;
    whole.prepare (48000.0);
    chunked.prepare (48000.0);
    twin.prepare (48000.0);
    const auto ref = run (whole, s, n, inL.data(), inR.data(), n);
    const auto same = run (twin, s, n, inL.data(), inR.data(), n);
    EXPECT_EQ (ref.l, same.l);
    EXPECT_EQ (ref.r, same.r);

    // Blocks of uneven length, a size, pre-delay, decay and width move on
    // the way, all without allocating.
    MasterReverb moved;
    moved.prepare (48000.0);
    {
        // The reverbs are prepared and the noise and reference vectors filled before this scope,
        // so the count covers the configure and process calls inside it.
        kobu::test::ScopedAllocationCounter allocations;
        const int sizes[] = { 1, 7, 256, 1000, 33 };
        // The inner loop advances i and this one advances c, which steps through the five block
        // lengths. The last block is cut to what is left: 18 rounds of 1297 frames and 264 more
        // leave 390 of a 1000-frame block.
        for (int i = 0, c = 0; i < n; ++c)
        {
            const int len = std::min (sizes[c % 5], n - i);
            chunked.configure (s);
            auto m = s;
            if (i > n / 2)
                m.size = 0.2f, m.preDelayMs = 80.0f, m.decayMs = 900.0f, m.width = 1.0f;
            moved.configure (m);
            for (int k = 0; k < len; ++k, ++i)
            {
                float l, r, ml, mr;
                chunked.process (inL[(size_t) i], inR[(size_t) i], l, r);
                moved.process (inL[(size_t) i], inR[(size_t) i], ml, mr);
                // Each configure re-normalises the modulators: a rounding
                // difference, no more.
                ASSERT_NEAR (l, ref.l[(size_t) i], 1e-6f) << i;
                ASSERT_NEAR (r, ref.r[(size_t) i], 1e-6f) << i;
                ASSERT_TRUE (std::isfinite (ml) && std::abs (ml) < 10.0f) << i;
            }
        }
        EXPECT_EQ (allocations.count(), 0u);
    }
}
} // namespace
