/*
 * Tests the pitch correction from its parts up to a whole Tune: the tracker's periods, the
 * shifter's splices and delay, note snapping, the corrector's timing, then complete runs on sines.
 * The shifter and Tune tests feed their output back through a fresh PitchTracker, so the tracker
 * tests come first and a failure there casts doubt on the later ones. Most expected values are
 * worked out by hand from the sample rate and the 128-sample hop at 48 kHz. Changing a range, time
 * constant or hop in the engine therefore means recalculating them here.
 */
#include "kobu/fx/Rack.h"
#include "kobu/fx/TunePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using kobu::fx::NoteCorrector;
using kobu::fx::PitchShifter;
using kobu::fx::PitchTracker;
using kobu::fx::Tune;
using kobu::fx::TuneSettings;

namespace
{
constexpr double kTwoPi = 6.28318530717958647692;

// start shifts the time origin, so consecutive calls can continue one wave without a break in
// phase.
std::vector<float> sine (double hz, double rate, int n, float amp = 0.5f, int start = 0)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = amp * (float) std::sin (kTwoPi * hz * (start + i) / rate);
    return s;
}

/** The period the tracker finds in the latest stretch of a signal. */
double periodOf (const std::vector<float>& s, double rate, int voice = 1)
{
    // A new tracker for each reading means no earlier period can influence the result. It uses
    // detect, while the test of held periods calls estimate.
    PitchTracker t;
    t.prepare (rate);
    t.setVoice (voice);
    t.push (s.data(), (int) s.size());
    return t.detect();
}

/** Runs a TUNE instance on a mono signal (both channels) in blocks. */
struct TuneRun
{
    // Settings arrive after prepare, so every run also relies on setSettings taking effect without
    // preparing again.
    TuneRun (double rate, const TuneSettings& s) : rate (rate)
    {
        tune.prepare (rate, 2);
        tune.setSettings (s);
    }

    std::vector<float> run (const std::vector<float>& in, int block = 256)
    {
        std::vector<float> out (in.size()), right (in.size());
        for (size_t at = 0; at < in.size(); at += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, in.size() - at);
            // Both channels read the same samples, so the engine's mix (a + a) * 0.5 is the input
            // itself. The right output is written but not returned.
            const float* ins[2] = { in.data() + at, in.data() + at };
            float* outs[2] = { out.data() + at, right.data() + at };
            tune.process (ins, outs, n);
        }
        return out;
    }

    double rate;
    Tune tune;
};

// Fields not named here, such as humanize and vibrato, keep their defaults; tests that need them
// set them afterwards.
TuneSettings settingsFor (int key, int scale, float speed, float amount)
{
    TuneSettings s;
    s.key = key;
    s.scale = scale;
    s.speed = speed;
    s.amount = amount;
    return s;
}
} // namespace

// ---------------------------------------------------------------- tracker

TEST (PitchTracker, FindsThePeriodOfASineWithinTheVoicesRange)
{
    struct Case
    {
        double rate, hz;
        int voice;
    };
    for (const Case c : { Case { 48000, 440, 1 }, Case { 48000, 1000, 0 }, Case { 48000, 70, 2 },
                          Case { 44100, 261.63, 1 }, Case { 96000, 150, 2 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz " << c.hz << " voice " << c.voice);
        // The allowed error is a twentieth of a sample, so the tracker has to resolve periods
        // between whole lags: 48000 / 440 is 109.09.
        EXPECT_NEAR (periodOf (sine (c.hz, c.rate, 4000), c.rate, c.voice), c.rate / c.hz, 0.05);
    }
    EXPECT_NEAR (periodOf (sine (440, 48000, 4000), 48000), 109.09, 0.02);
}

TEST (PitchTracker, LagRangesFollowTheVoice)
{
    struct Case
    {
        double rate;
        int voice, lo, hi;
    };
    // The low end is rounded down and the high end up: at 44.1 kHz voice 0 spans 44100 / 1200 =
    // 36.75, so 36, to 44100 / 140 = 315. An unknown voice such as 9 gets the range of voice 1. At
    // 2 kHz the low end would be 1, but it stops at 2.
    for (const Case c : { Case { 48000, 0, 40, 343 }, Case { 48000, 1, 50, 565 }, Case { 48000, 2, 80, 873 },
                          Case { 48000, 9, 50, 565 }, Case { 44100, 0, 36, 315 }, Case { 44100, 2, 73, 802 },
                          Case { 8000, 0, 6, 58 }, Case { 2000, 0, 2, 15 } })
    {
        PitchTracker t;
        t.prepare (c.rate);
        t.setVoice (c.voice);
        EXPECT_EQ (t.minLag(), c.lo) << c.rate << " voice " << c.voice;
        EXPECT_EQ (t.maxLag(), c.hi) << c.rate << " voice " << c.voice;
    }
}

TEST (PitchTracker, NeverReportsAPeriodOutsideTheVoicesLags)
{
    // Voice 0 at 48 kHz searches 40..343: tones below 140 Hz or above 1200 Hz
    // give nothing or a period inside the range (an octave of them), never
    // one outside it.
    for (double hz = 60.0; hz < 2400.0; hz *= 1.07)
    {
        PitchTracker t;
        t.prepare (48000.0);
        t.setVoice (0);
        const auto s = sine (hz, 48000.0, 3000);
        t.push (s.data(), (int) s.size());
        const double p = t.detect();
        if (p != 0.0)
        {
            // One sample of slack on either side of 40..343, as the reported period is fractional.
            EXPECT_GE (p, 39.0) << hz;
            EXPECT_LE (p, 344.0) << hz;
        }
    }
}

TEST (PitchTracker, QuietInputHasNoPitch)
{
    // Amplitude 0.0024 is 0.0017 RMS, under the floor of 0.00178; 0.0027 is over it.
    EXPECT_EQ (periodOf (sine (440, 48000, 4000, 0.0024f), 48000), 0.0);
    // 0.0027 over root two is 0.0019 RMS, just above the floor, and the period must still be
    // accurate there.
    EXPECT_NEAR (periodOf (sine (440, 48000, 4000, 0.0027f), 48000), 109.09, 0.05);
    EXPECT_EQ (periodOf (std::vector<float> (4000, 0.0f), 48000), 0.0);

    // A fixed seed repeats the same engine sequence on each run, so a failure can be reproduced.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<float> noise (4000);
    for (auto& v : noise)
        v = d (rng);
    EXPECT_EQ (periodOf (noise, 48000), 0.0) << "white noise is not periodic";
}

TEST (PitchTracker, OneOctaveJumpOrOneDropOutKeepsThePreviousPeriod)
{
    PitchTracker t;
    t.prepare (48000.0);
    // Counts the samples fed so far. Each tone is generated from this common time, so repeating a
    // frequency continues its wave seamlessly, and silent stretches advance it too.
    int clock = 0;
    const auto feed = [&] (double hz, float amp = 0.5f)
    {
        const auto s = sine (hz, 48000.0, 1500, amp, clock);
        clock += 1500;
        t.push (s.data(), (int) s.size());
        return t.estimate();
    };
    const double low = 48000.0 / 220.0, high = 48000.0 / 440.0;
    EXPECT_NEAR (feed (220), low, 0.05);
    EXPECT_NEAR (feed (220), low, 0.05);
    EXPECT_NEAR (feed (440), low, 0.05) << "a single jump is held";
    EXPECT_NEAR (feed (440), high, 0.05) << "the second at the new octave is taken";
    EXPECT_NEAR (feed (440), high, 0.05);

    EXPECT_NEAR (feed (440, 0.0f), high, 0.05) << "a single drop-out is held";
    // lastEstimate reports the held period, not the failed reading behind it, and only falls to 0
    // once estimate does.
    EXPECT_NEAR (t.lastEstimate(), high, 0.05);
    EXPECT_EQ (feed (440, 0.0f), 0.0) << "two in a row are silence";
    EXPECT_EQ (t.lastEstimate(), 0.0);
}

// ---------------------------------------------------------------- shifter

namespace
{
struct Shifted
{
    std::vector<float> out;
    std::vector<double> jumps; ///< how far the reader moved at each splice (negative: back)
    std::vector<size_t> at;    ///< the sample of each splice
};

/** Runs a mono shifter one sample at a time, recording every splice. */
Shifted shift (PitchShifter& s, const std::vector<float>& in, double ratio, double period)
{
    Shifted r;
    r.out.resize (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        // Position and counter are read before the call, because process both advances the reader
        // and may splice. Feeding one sample at a time ties each splice to its exact index.
        const double before = s.readPosition();
        const auto splices = s.spliceCount();
        const float* ins[1] = { in.data() + i };
        float* outs[1] = { r.out.data() + i };
        s.process (ins, outs, 1, ratio, period);
        if (s.spliceCount() != splices)
        {
            // The ordinary advance is taken off to leave the jump alone. At ratio 2 a splice back
            // by 240 moves the position by -238, and -238 - 2 = -240.
            r.jumps.push_back (s.readPosition() - before - s.currentRatio());
            r.at.push_back (i);
        }
    }
    return r;
}
} // namespace

TEST (PitchShifter, RingIsSizedForEightLongestPeriods)
{
    PitchShifter s;
    s.prepare (48000.0, 2, 48000.0 / 55.0);
    // Eight periods plus 1024, raised to a power of two: 8 x 872.7 + 1024 is about 8006, hence
    // 8192. At 96 kHz about 14988 becomes 16384.
    EXPECT_EQ (s.ringSize(), 8192);
    s.prepare (96000.0, 1, 96000.0 / 55.0);
    EXPECT_EQ (s.ringSize(), 16384);
    s.prepare (48000.0, 1, 0.0);
    EXPECT_EQ (s.ringSize(), 4096) << "at least 6 ms: 8 x 288 + 1024";
}

TEST (PitchShifter, RatioOneIsTheInputFourSamplesLateWithNoSplice)
{
    PitchShifter s;
    s.prepare (48000.0, 2, 48000.0 / 55.0);
    const auto in = sine (200, 48000.0, 5000);
    std::vector<float> right (in.size()), outL (in.size()), outR (in.size());
    // The right channel is inverted, so swapped or mixed channels would show up in the comparison
    // below.
    for (size_t i = 0; i < in.size(); ++i)
        right[i] = -in[i];
    // 333 does not divide 5000, so the run ends with a block of 5 samples and covers uneven block
    // sizes.
    for (size_t at = 0; at < in.size(); at += 333)
    {
        const int n = (int) std::min<size_t> (333, in.size() - at);
        const float* ins[2] = { in.data() + at, right.data() + at };
        float* outs[2] = { outL.data() + at, outR.data() + at };
        s.process (ins, outs, n, 1.0, 240.0);
    }
    EXPECT_EQ (s.spliceCount(), 0);
    for (size_t i = 0; i < in.size(); ++i)
    {
        // Equality is exact: at ratio 1 the reader stays a whole four samples behind, so no
        // interpolation may alter a value. The first four outputs come from the empty ring.
        ASSERT_EQ (outL[i], i < 4 ? 0.0f : in[i - 4]) << i;
        ASSERT_EQ (outR[i], i < 4 ? 0.0f : right[i - 4]) << i;
    }
}

TEST (PitchShifter, RatioTwoJumpsBackAPeriodAndDoublesThePitch)
{
    PitchShifter s;
    s.prepare (48000.0, 1, 48000.0 / 55.0);
    const auto in = sine (200, 48000.0, 24000);
    const auto r = shift (s, in, 2.0, 240.0);
    // At ratio 2 the reader gains one sample per output sample and must go back 240 each time, so
    // 24000 samples give roughly 100 splices.
    ASSERT_GT (r.jumps.size(), 50u);
    // Once the ring holds more than the search reaches (the first splices
    // compare against its silent start), every jump is one period.
    for (size_t k = 0; k < r.jumps.size(); ++k)
        if (r.at[k] > 1000)
        {
            EXPECT_NEAR (r.jumps[k], -240.0, 3.0) << r.at[k];
        }
    // A splice's 120-sample fade runs to its end before the next decision.
    for (size_t k = 1; k < r.at.size(); ++k)
        ASSERT_GE (r.at[k] - r.at[k - 1], 120u) << k;
    // Only the last 4000 samples are measured, well after the early splices against silence.
    const std::vector<float> tail (r.out.end() - 4000, r.out.end());
    EXPECT_NEAR (periodOf (tail, 48000.0), 120.0, 0.5) << "200 Hz comes out at 400 Hz";
}

TEST (PitchShifter, RatioHalfJumpsForwardWithAPitchAndWaitsForTheRingWithout)
{
    {
        PitchShifter s;
        s.prepare (48000.0, 1, 48000.0 / 55.0);
        const auto in = sine (200, 48000.0, 24000);
        double most = 0.0;
        Shifted r;
        r.out.resize (in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float* ins[1] = { in.data() + i };
            float* outs[1] = { r.out.data() + i };
            s.process (ins, outs, 1, 0.5, 240.0);
            // Tracked on every sample, as the delay peaks just before a forward jump and the value
            // at the end of the run would miss it.
            most = std::max (most, s.delay());
        }
        // At half speed the reader loses half a sample per sample and needs 480 samples to fall
        // one period behind, so about 50 splices are expected.
        EXPECT_GT (s.spliceCount(), 20);
        // 269 is 240 x 1.12 rounded up, the longest lag searched for this period, just as 323 is
        // 288 x 1.12 in the case below.
        EXPECT_LE (most, 269.0 + 4.0 + 2.0 + 1.0) << "hi + margin + 2, plus one step";
        const std::vector<float> tail (r.out.end() - 4000, r.out.end());
        EXPECT_NEAR (periodOf (tail, 48000.0, 2), 480.0, 2.0) << "200 Hz comes out at 100 Hz";
    }
    {
        // No pitch ever: 6 ms stands in, and the delay grows until the ring
        // is nearly full (8192 - 2 x 288 - 323 - 64).
        PitchShifter s;
        s.prepare (48000.0, 1, 48000.0 / 55.0);
        // The limit works out at 7229 samples of delay. Growing by half a sample each time, the
        // reader gets there after about 14450 samples, so 20000 are enough to force a jump.
        const auto r = shift (s, sine (200, 48000.0, 20000), 0.5, 0.0);
        // Without this check an empty list would let the loop below pass having tested nothing.
        ASSERT_FALSE (r.jumps.empty());
        EXPECT_GT (s.delay(), 3000.0);
        for (double j : r.jumps)
            EXPECT_GT (j, 0.0);
    }
}

TEST (PitchShifter, RatiosAreLimitedToAnOctave)
{
    for (const auto& [asked, runs] : { std::pair { 0.3, 0.5 }, std::pair { 3.0, 2.0 }, std::pair { 1.5, 1.5 } })
    {
        PitchShifter s;
        s.prepare (48000.0, 1, 48000.0 / 55.0);
        const auto in = sine (200, 48000.0, 256);
        std::vector<float> out (256);
        const float* ins[1] = { in.data() };
        float* outs[1] = { out.data() };
        s.process (ins, outs, 256, asked, 240.0);
        // A single call must end exactly on the limited ratio. Tune::process depends on this when
        // it reads currentRatio to continue its ramp in the next chunk.
        EXPECT_EQ (s.currentRatio(), runs) << asked;
    }
}

TEST (PitchShifter, TheReaderNeverComesWithinThreeSamplesOfTheWriter)
{
    PitchShifter s;
    s.prepare (48000.0, 1, 48000.0 / 55.0);
    std::mt19937 rng (11);
    // Both ranges overshoot on purpose: ratios pass the octave limits, and periods below zero are
    // raised to 0, so some blocks run without a pitch.
    std::uniform_real_distribution<double> ratio (0.3, 3.0), period (-20.0, 900.0);
    std::uniform_int_distribution<int> length (1, 300);
    // As long as the longest block. Each block starts again at its first sample, so the signal
    // also has abrupt breaks that no period fits.
    const auto in = sine (311, 48000.0, 300);
    std::vector<float> out (300);
    for (int b = 0; b < 2000; ++b)
    {
        const int n = length (rng);
        const double r = ratio (rng), p = std::max (0.0, period (rng));
        for (int i = 0; i < n; ++i)
        {
            const float* ins[1] = { in.data() + i };
            float* outs[1] = { out.data() + i };
            s.process (ins, outs, 1, r, p);
            // The read was made at most 3 samples behind, then moved on by the ratio.
            ASSERT_GE (s.delay() + s.currentRatio(), 3.0 - 1e-9) << b;
        }
    }
}

TEST (PitchShifter, ASilentRingTakesTheShortestLag)
{
    // No pitch and silence: c = 288, lags 253..323 all score 0.
    PitchShifter s;
    s.prepare (48000.0, 1, 48000.0 / 55.0);
    const auto r = shift (s, std::vector<float> (2000, 0.0f), 2.0, 0.0);
    ASSERT_FALSE (r.jumps.empty());
    // 253 is 288 x 0.88 rounded down, the first lag tried. With equal scores throughout, the
    // earliest has to win, which keeps the choice predictable on silence.
    for (double j : r.jumps)
        EXPECT_EQ (j, -253.0);
}

// ---------------------------------------------------------------- scales and snapping

TEST (TuneScales, SnapToScaleTakesTheNearestAllowedNoteOrTheHeldOne)
{
    // Bit 0 stands for C, bit 11 for B, and the same bits serve every octave. C major comes to
    // 2741, the number used in the corrector tests.
    const uint32_t cMajor = kobu::tuneScaleMask (0, 1);
    // A hold of -1 means no note is held. A held note stays if it is allowed and its distance is
    // within the nearest note's distance plus the tolerance. In the last case only C sharp is
    // allowed: 73 is 5.6 above 67.4 and 61 is 6.4 below, so 73 wins.
    struct Case
    {
        double pitch;
        uint32_t mask;
        int hold;
        double tolerance;
        int expected;
    };
    for (const Case c : {
             Case { 60.5, cMajor, -1, 0.0, 60 },   // C sharp is not allowed
             Case { 60.5, 4095, -1, 0.0, 60 },     // of two equally near, the lower
             Case { 60.8, cMajor, -1, 0.0, 60 },
             Case { 64.7, cMajor, 64, 0.2, 65 },   // E dropped: 0.7 > 0.3 + 0.2
             Case { 64.7, cMajor, 64, 0.6, 64 },   // the hold wins
             Case { 64.7, cMajor, 66, 5.0, 65 },   // F sharp is not in the scale
             Case { 60.0, 0, -1, 0.0, -1 },        // nothing allowed
             Case { 60.0, 1u << 12, -1, 0.0, -1 }, // bits above B mean nothing
             Case { 66.0, 1u << 0, -1, 0.0, 60 },  // only C: six below wins the tie
             Case { 67.4, 1u << 1, -1, 0.0, 73 },  // six above is searched too
         })
        EXPECT_EQ (kobu::snapToScale (c.pitch, c.mask, c.hold, c.tolerance), c.expected)
            << c.pitch << " mask " << c.mask << " hold " << c.hold << " tolerance " << c.tolerance;
    EXPECT_EQ (kobu::snapToScale (72.0, 1u << 0, -1, 0.0), 72);
    // NaN must yield -1 like an empty mask, not some arbitrary note.
    EXPECT_EQ (kobu::snapToScale (std::nan (""), 4095, -1, 0.0), -1);
}

TEST (TuneScales, SettingsComeFromTheSlotsValues)
{
    // KEY SCALE SPEED AMOUNT VOICE HUMANIZE VIBRATO NOTES-OFF
    const float params[8] = { 2.5f, 12.6f, 500.0f, -1.0f, 1.5f, 0.5f, 2.0f, 2.0f };
    // Rounding comes before limiting: 12.6 becomes 13 and then 12. The last value, 2, clears bit 1
    // of the mask, leaving 4093.
    const auto s = TuneSettings::fromParams (params);
    EXPECT_EQ (s.key, 3) << "halves away from zero";
    EXPECT_EQ (s.scale, 12);
    EXPECT_EQ (s.voice, 2);
    EXPECT_EQ (s.speed, 400.0f);
    EXPECT_EQ (s.amount, 0.0f);
    EXPECT_EQ (s.vibrato, 1.0f);
    EXPECT_EQ (s.notesMask, 4093) << "D switched off";

    const float broken[8] = { NAN, INFINITY, NAN, NAN, -INFINITY, NAN, NAN, 9999.0f };
    // Infinity counts as broken, not as very large, so SCALE falls back to 0 instead of 12. 9999
    // is finite and is limited to 4095, which clears the whole mask.
    const auto d = TuneSettings::fromParams (broken);
    EXPECT_EQ (d.key, 0);
    EXPECT_EQ (d.scale, 0);
    EXPECT_EQ (d.speed, 20.0f);
    EXPECT_EQ (d.amount, 1.0f);
    EXPECT_EQ (d.voice, 1);
    EXPECT_EQ (d.notesMask, 0) << "every note switched off";
}

// ---------------------------------------------------------------- corrector

TEST (NoteCorrector, HoldsANoteThroughShortGapsOnly)
{
    NoteCorrector c;
    c.prepare (128.0 / 48000.0);
    c.setSettings (settingsFor (0, 1, 0.0f, 1.0f));
    // Fifty steps on one pitch leave no measured deviation, so the tolerance is at its minimum of
    // 0.2. At 64.55 E is 0.55 away and F 0.45; E stays because 0.55 is under 0.45 + 0.2.
    for (int i = 0; i < 50; ++i)
        c.step (64.2);
    ASSERT_EQ (c.note(), 64);
    // 64.55: F is nearer, but E is held within the tolerance.
    EXPECT_NEAR (c.step (64.55), 64.0 - 64.55, 1e-9);
    EXPECT_EQ (c.note(), 64);

    for (int i = 0; i < 37; ++i) // 98.7 ms without a pitch
        c.step (-1.0);
    EXPECT_EQ (c.note(), 64);
    // The note survives the gap, but the cents reading returns to zero at the first step without a
    // pitch.
    EXPECT_EQ (c.cents(), 0.0);
    c.step (64.55);
    EXPECT_EQ (c.note(), 64) << "a gap under 150 ms keeps the note";

    // The voiced step above restarted the gap clock, so these steps must reach 150 ms on their
    // own; 56 would stop at 149.3 ms.
    for (int i = 0; i < 57; ++i) // 152 ms
        c.step (-1.0);
    EXPECT_EQ (c.note(), -1);
    c.step (64.55);
    EXPECT_EQ (c.note(), 65) << "after a long gap the note is chosen afresh";
}

TEST (NoteCorrector, NoAllowedNoteOrNoPitchLetsTheCorrectionDecay)
{
    NoteCorrector c;
    const double dt = 128.0 / 48000.0;
    c.prepare (dt);
    c.setSettings (settingsFor (0, 1, 0.0f, 1.0f));
    const double first = c.step (60.4);
    EXPECT_NEAR (first, -0.4, 1e-9);
    // Every note of C major switched off.
    auto off = settingsFor (0, 1, 0.0f, 1.0f);
    // 2741 is the C major mask. Removing its notes leaves only those outside the scale, so the two
    // masks share no bit.
    off.notesMask = (uint16_t) (~2741u & 4095u);
    c.setSettings (off);
    EXPECT_EQ (c.allowed(), 0u);
    // The pitch is valid, yet with no note allowed step takes the same path as for silence: -0.4
    // shrinks to about -0.35.
    const double decayed = c.step (60.4);
    EXPECT_NEAR (decayed, first * std::exp (-dt / 0.02), 1e-9);
    EXPECT_EQ (c.cents(), 0.0);
}

TEST (NoteCorrector, SpeedAndHumanizeSetHowFastTheCorrectionSettles)
{
    // With SPEED 400 and HUMANIZE 1 a settled note corrects with 650 ms.
    NoteCorrector c;
    const double dt = 128.0 / 48000.0;
    c.prepare (dt);
    auto s = settingsFor (0, 0, 400.0f, 1.0f);
    s.humanize = 1.0f;
    c.setSettings (s);
    double last = 0.0;
    // 400 steps last 1.07 s, well past the 320 ms at which HUMANIZE reaches its full 250 ms on top
    // of SPEED.
    for (int i = 0; i < 400; ++i) // over a second on one note
        last = c.step (60.3);
    const double before = last;
    const double after = c.step (60.3);
    const double k = 1.0 - std::exp (-dt / (650.0 / 3000.0));
    // With AMOUNT 1 the returned value equals the internal correction, so one further step reveals
    // the smoothing factor: it covers the fraction k of the way to 60 - 60.3 = -0.3.
    EXPECT_NEAR (after - before, k * (-0.3 - before), 1e-9);

    auto half = settingsFor (0, 0, 0.0f, 0.5f);
    // New settings do not reset the corrector. SPEED 0 takes the correction to -0.3 in a single
    // step, and AMOUNT halves it on output.
    c.setSettings (half);
    EXPECT_NEAR (c.step (60.3), -0.15, 1e-9) << "AMOUNT scales the correction";
}

// ---------------------------------------------------------------- one instance

TEST (Tune, ASteadyToneIsPulledToItsNote)
{
    struct Case
    {
        double hz;
        int key, scale, note;
        double ratio, cents;
    };
    // 452 Hz is 46.6 cents above A; 440 Hz is A itself.
    for (const Case k : { Case { 452, 9, 2, 69, 440.0 / 452.0, 46.6 }, Case { 440, 0, 1, 69, 1.0, 0.0 } })
    {
        SCOPED_TRACE (k.hz);
        TuneRun run (48000.0, settingsFor (k.key, k.scale, 0.0f, 1.0f));
        // One second is 375 analyses, ample for the tracker, corrector and shifter to settle
        // before the tail is measured.
        const auto out = run.run (sine (k.hz, 48000.0, 48000));
        EXPECT_EQ (run.tune.note(), k.note);
        EXPECT_NEAR (run.tune.cents(), k.cents, 1.0);
        EXPECT_NEAR (run.tune.targetRatio(), k.ratio, 0.002);
        const std::vector<float> tail (out.end() - 4000, out.end());
        EXPECT_NEAR (periodOf (tail, 48000.0), 48000.0 / 440.0, 0.3) << "the output sings A";
    }
}

TEST (Tune, AmountZeroNeverShifts)
{
    TuneRun run (48000.0, settingsFor (9, 2, 0.0f, 0.0f));
    const auto in = sine (452, 48000.0, 24000);
    const auto out = run.run (in);
    // AMOUNT 0 turns every correction into 0, and exp2 (0) is exactly 1, so the shifter never
    // splices and the output is the input four samples late, bit for bit.
    EXPECT_EQ (run.tune.pitchShifter().spliceCount(), 0);
    EXPECT_EQ (run.tune.note(), 69) << "the note is still shown";
    for (size_t i = 4; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i - 4]) << i;
}

TEST (Tune, SilenceShowsNoNoteAndResetForgetsThePitch)
{
    TuneRun run (48000.0, settingsFor (0, 0, 0.0f, 1.0f));
    run.run (sine (452, 48000.0, 24000));
    ASSERT_GE (run.tune.note(), 0);
    // 9600 samples are 200 ms, or 75 analyses. That must outlast both the drop-out the tracker
    // holds and the corrector's 150 ms gap.
    run.run (std::vector<float> (9600, 0.0f));
    EXPECT_EQ (run.tune.note(), -1);
    EXPECT_EQ (run.tune.cents(), 0.0f);
    EXPECT_NEAR (run.tune.targetRatio(), 1.0, 1e-4) << "the correction has decayed";

    // The tone is played again so that reset has a note and a shifted ratio to clear. The ratio
    // must then be exactly 1, not merely close to it as after the decay.
    run.run (sine (452, 48000.0, 24000));
    run.tune.reset();
    EXPECT_EQ (run.tune.note(), -1);
    EXPECT_EQ (run.tune.targetRatio(), 1.0);
    EXPECT_EQ (run.tune.pitchShifter().currentRatio(), 1.0);
}

TEST (Tune, LatencyIsHalfTheVoicesTypicalPeriodAndFour)
{
    struct Case
    {
        double rate;
        int voice, latency;
    };
    // Voice 0 at 48 kHz: 24000 / 330 = 72.7, rounded to 73, plus 4 is 77. Voice 1 at 44.1 kHz
    // gives 22050 / 196 = 112.5 exactly, which rounds up to 113 and makes 117.
    for (const Case c : { Case { 48000, 0, 77 }, Case { 48000, 1, 126 }, Case { 48000, 2, 222 },
                          Case { 44100, 0, 71 }, Case { 44100, 1, 117 }, Case { 44100, 2, 204 } })
    {
        Tune t;
        t.prepare (c.rate, 2);
        auto s = settingsFor (0, 0, 20.0f, 1.0f);
        s.voice = c.voice;
        t.setSettings (s);
        EXPECT_EQ (t.latency(), c.latency) << c.rate << " voice " << c.voice;
    }
}

TEST (Tune, AVoiceChangeSwitchesTheSearchedRangeAtOnce)
{
    // 100 Hz lies below voice 0's range and inside voice 2's.
    auto s = settingsFor (0, 0, 0.0f, 1.0f);
    s.voice = 0;
    TuneRun run (48000.0, s);
    const auto in = sine (103.83, 48000.0, 24000); // G sharp 2, note 44
    run.run (in);
    // The period is about 462 samples, beyond the 343 voice 0 searches, so it can at best find an
    // octave or another multiple of the tone, never note 44.
    EXPECT_NE (run.tune.note(), 44);
    s.voice = 2;
    run.tune.setSettings (s);
    // 2048 samples are 16 analyses, about 43 ms, so the new range has to apply without a reset or
    // another prepare.
    std::vector<float> next (in.begin(), in.begin() + 2048);
    run.run (next);
    EXPECT_EQ (run.tune.note(), 44);
}
