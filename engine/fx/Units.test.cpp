/*
 * Drives each effect kernel directly, without the chain around it. A test prepares a Unit, fills a
 * Block, runs the kernel with a constant mix and compares the wet buffers with hand-worked values
 * or with a double-precision model written out here. The Unit outlives the blocks passed through
 * it, so the tests that run several blocks also check that state carries over their borders. Exact
 * comparisons are kept for paths that copy, hold or add zero; filters get a tolerance.
 */
#include "kobu/fx/RackState.h"
#include "kobu/fx/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <set>
#include <vector>

using kobu::fx::MixRamp;
using kobu::fx::Unit;
using kobu::fx::UnitIo;

namespace
{
constexpr double kPi = 3.14159265358979323846;

// A unit as the chain prepares it.
Unit preparedUnit (double rate)
{
    Unit u;
    // At 48000 Hz this is 5760 + 4 = 5764 samples. The doubler caps its delay at the length less
    // 4, so exactly 0.12 s stays reachable.
    const auto length = (size_t) std::ceil (0.12 * rate) + 4;
    u.delayLeft.assign (length, 0.0f);
    u.delayRight.assign (length, 0.0f);
    kobu::fx::resetUnitState (u);
    return u;
}

// Owns the input and wet buffers of one block. They start at zero, which the impulse test counts
// on for its silent frames.
struct Block
{
    std::vector<float> l, r, wl, wr;

    explicit Block (int n) : l ((size_t) n), r ((size_t) n), wl ((size_t) n), wr ((size_t) n) {}

    // The pointers lead into this block's vectors, so the block must outlive the call and keep its
    // size.
    UnitIo io() { return { l.data(), r.data(), wl.data(), wr.data(), (int) l.size() }; }
};

// A fixed seed repeats the same noise in every run. The generator's sequence is set by the C++
// standard but the distribution's is not, so the values can differ between standard libraries; the
// tests must not depend on particular samples.
Block noiseBlock (int n, uint32_t seed, float amp = 0.5f)
{
    Block b (n);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amp, amp);
    for (int i = 0; i < n; ++i)
    {
        b.l[(size_t) i] = d (rng);
        b.r[(size_t) i] = d (rng);
    }
    return b;
}

// Equal ends hold the mix at m for the whole block.
MixRamp steady (float m, int n) { return { m, m, n }; }

// |H| of normalised biquad coefficients at f.
double magnitude (const kobu::dsp::BiquadCoefs& c, double f, double rate)
{
    // z^-1 on the unit circle at f, so the quotient below is the frequency response.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * f / rate);
    const auto num = (double) c[0] + (double) c[1] * z1 + (double) c[2] * z1 * z1;
    const auto den = 1.0 + (double) c[3] * z1 + (double) c[4] * z1 * z1;
    return std::abs (num / den);
}
} // namespace

// Frame i of n has covered (i + 1) / n of the way: the first of four frames is already at 0.25 and
// the last sits on the target, ready for the next ramp to leave from there.
TEST (FxUnits, MixRampRisesToTheNewMixOnTheLastSample)
{
    const MixRamp ramp { 0.0f, 1.0f, 4 };
    EXPECT_EQ (ramp.at (0), 0.25f);
    EXPECT_EQ (ramp.at (1), 0.5f);
    EXPECT_EQ (ramp.at (3), 1.0f);
    // Compared exactly: a ramp with equal ends may not pick up rounding on the way.
    EXPECT_EQ ((MixRamp { 0.3f, 0.3f, 7 }).at (2), 0.3f);
}

TEST (FxUnits, ReadDelayInterpolatesAndWraps)
{
    const std::vector<float> line { 1, 2, 3, 4 };
    EXPECT_FLOAT_EQ (kobu::fx::readDelay (line, 1.25), 2.25f);
    // -0.5 + 4 = 3.5, halfway between the 4 at index 3 and the 1 at index 0.
    EXPECT_FLOAT_EQ (kobu::fx::readDelay (line, -0.5), 2.5f) << "between the last sample and the first";
    EXPECT_FLOAT_EQ (kobu::fx::readDelay (line, -3.0), 2.0f);
    EXPECT_FLOAT_EQ (kobu::fx::readDelay (line, 3.5), 2.5f) << "the last sample blends with the first";
    // Index 9 wraps to 9 % 4 = 1, and half way from 2 to 3 is 2.5.
    EXPECT_FLOAT_EQ (kobu::fx::readDelay (line, 9.5), 2.5f) << "past the end wraps";
}

TEST (FxUnits, CompSettlesAtTheKneeAndSlopeOfItsCurve)
{
    // The expected reductions follow a soft knee reaching 3 dB either side of the threshold: slope
    // * (over + 3)^2 / 12, with slope = 1 - 1 / ratio. At the threshold with 4:1 that is 0.75 * 9
    // / 12 = 0.5625 dB; beyond the knee it is slope * over, so 10 dB over gives 7.5.
    struct Case { const char* what; float levelDb, thresh, ratio, makeup, reduction; };
    const Case cases[] = {
        { "3 dB under passes with only the makeup", -21, -18, 4, 6, 0 },
        { "at the threshold, 9/12 of the slope", -18, -18, 4, 0, 0.5625f },
        { "10 dB over at 4:1", -8, -18, 4, 0, 7.5f },
        { "ratio 1 never reduces", -2, -30, 1, 0, 0 },
        { "inside the knee", -19.5f, -18, 2, 0, 0.5f * 2.25f / 12.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto u = preparedUnit (48000.0);
        const float p[8] = { c.thresh, c.ratio, 1.0f, 5.0f, c.makeup, 1.0f, 0, 0 };
        const float level = std::pow (10.0f, c.levelDb / 20.0f);
        Block b (4800);
        std::fill (b.l.begin(), b.l.end(), level);
        std::fill (b.r.begin(), b.r.end(), -0.5f * level); // linked: the louder side leads
        float meter = 0.0f;
        // Ten blocks of 4800 frames are one second, long past the 1 ms attack, so the envelope has
        // settled when the meter is read.
        for (int k = 0; k < 10; ++k)
            meter = kobu::fx::processComp (u, p, 48000.0, b.io(), steady (1.0f, 4800));
        // The meter shows the reduction alone: the first case has 6 dB of makeup and still reads
        // 0.
        EXPECT_NEAR (meter, -c.reduction, 1e-3);
        EXPECT_LE (meter, 0.0f);
        const float gain = std::pow (10.0f, (c.makeup - c.reduction) / 20.0f);
        EXPECT_NEAR (b.wl.back(), level * gain, 1e-4);
        EXPECT_NEAR (b.wr.back(), -0.5f * level * gain, 1e-4);
    }
}

TEST (FxUnits, CompMixBlendsWithTheDrySignal)
{
    auto u = preparedUnit (48000.0);
    // Set to compress hard, so any wet signal leaking through at mix 0 would show. The kernel
    // takes its mix from the ramp and does not read p[5].
    const float p[8] = { -40, 20, 0.1f, 5, 0, 0.0f, 0, 0 };
    Block b (480);
    std::fill (b.l.begin(), b.l.end(), 0.5f);
    std::fill (b.r.begin(), b.r.end(), 0.5f);
    kobu::fx::processComp (u, p, 48000.0, b.io(), steady (0.0f, 480));
    EXPECT_EQ (b.wl, b.l) << "MIX 0 is the input";
}

// The eight bands typed from their cookbook formulas in double precision and
// run as one cascade: the reference for the unit's float filters.
std::vector<std::array<double, 5>> referenceEq8 (const float* gains, double rate)
{
    const double freqs[8] = { 60, 150, 400, 1000, 2500, 5000, 10000, 16000 };
    std::vector<std::array<double, 5>> bands;
    for (int b = 0; b < 8; ++b)
    {
        // Flat bands are left out as in the unit, so the two cascades have the same number of
        // stages.
        if (gains[b] == 0.0f)
            continue;
        const double f = std::clamp (std::min (freqs[b], 0.45 * rate), 10.0, 0.49 * rate);
        const double w0 = 2 * kPi * f / rate, c = std::cos (w0), s = std::sin (w0);
        // The square root of the linear gain, because A multiplies the numerator and divides the
        // denominator: 6 dB gives 10^(6 / 40), about 1.41.
        const double A = std::pow (10.0, gains[b] / 40.0);
        // The shelf term for slope 1; the bells below use alpha for a Q of 1.
        const double beta = std::sqrt (2.0) * std::sqrt (A) * s;
        double a0;
        std::array<double, 5> k;
        if (b == 0)
        {
            a0 = (A + 1) + (A - 1) * c + beta;
            k = { A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - beta),
                  -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - beta };
        }
        else if (b == 7)
        {
            a0 = (A + 1) - (A - 1) * c + beta;
            k = { A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - beta),
                  2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - beta };
        }
        else
        {
            const double alpha = s / 2;
            a0 = 1 + alpha / A;
            k = { 1 + alpha * A, -2 * c, 1 - alpha * A, -2 * c, 1 - alpha / A };
        }
        // Divides by a0, which gives the same five-value layout the unit's filters use.
        for (auto& x : k)
            x /= a0;
        bands.push_back (k);
    }
    return bands;
}

TEST (FxUnits, Eq8MatchesTheReferenceCascade)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> g (-15.0f, 15.0f);
        float p[8];
        for (auto& x : p)
            x = g (rng);
        p[4] = 0.0f; // one band left out
        const auto ref = referenceEq8 (p, rate);
        // Stops here if the cascade is not the seven bands expected, before the samples are
        // compared.
        ASSERT_EQ (ref.size(), 7u);

        auto u = preparedUnit (rate);
        // Lives outside the block loop, as the unit's memory does; a kernel that lost its state
        // between blocks would drift away from this one.
        std::vector<std::array<double, 2>> st (ref.size(), { 0.0, 0.0 });
        double worst = 0.0;
        for (int blk = 0; blk < 8; ++blk)
        {
            auto b = noiseBlock (512, 40 + (uint32_t) blk, 0.1f);
            kobu::fx::processEq8 (u, p, rate, b.io());
            for (int i = 0; i < 512; ++i)
            {
                double x = b.l[(size_t) i];
                for (size_t k = 0; k < ref.size(); ++k)
                {
                    const auto& c = ref[k];
                    const double y = c[0] * x + st[k][0];
                    st[k][0] = c[1] * x - c[3] * y + st[k][1];
                    st[k][1] = c[2] * x - c[4] * y;
                    x = y;
                }
                worst = std::max (worst, std::abs (x - (double) b.wl[(size_t) i]));
            }
        }
        // Room for the rounding of seven float stages in a row, measured against noise with peaks
        // of 0.1.
        EXPECT_LT (worst, 2e-4);
    }
}

TEST (FxUnits, Eq8AtZeroPassesExactlyAndABandBackAtZeroForgetsItsState)
{
    auto u = preparedUnit (48000.0);
    float p[8] = {};
    auto b = noiseBlock (256, 3);
    kobu::fx::processEq8 (u, p, 48000.0, b.io());
    EXPECT_EQ (b.wl, b.l);
    EXPECT_EQ (b.wr, b.r);

    p[3] = 6.0f;
    kobu::fx::processEq8 (u, p, 48000.0, b.io());
    // Proves that the band has run and holds memory, without which the zero checks further down
    // would pass for nothing.
    EXPECT_NE (u.bands[3].s1[0], 0.0f);
    p[3] = 0.0f;
    kobu::fx::processEq8 (u, p, 48000.0, b.io());
    EXPECT_EQ (b.wl, b.l);
    EXPECT_EQ (u.bands[3].s1[0], 0.0f);
    EXPECT_EQ (u.bands[3].s2[1], 0.0f);
}

TEST (FxUnits, Eq8TopBandFollowsTheSampleRateDown)
{
    EXPECT_EQ (kobu::fx::eq8BandHz (7, 48000.0), 16000.0f);
    EXPECT_EQ (kobu::fx::eq8BandHz (7, 22050.0), 9922.5f);
    // Band 6 is capped as well, since its 10000 Hz lies above 0.45 * 22050.
    EXPECT_EQ (kobu::fx::eq8BandHz (6, 22050.0), 9922.5f);
    EXPECT_EQ (kobu::fx::eq8BandHz (0, 22050.0), 60.0f);

    auto u = preparedUnit (22050.0);
    float p[8] = {};
    p[7] = 6.0f;
    auto b = noiseBlock (64, 1);
    // Run only so that the unit designs band 7; the check reads the coefficients and not the
    // audio.
    kobu::fx::processEq8 (u, p, 22050.0, b.io());
    // A slope-1 shelf is at half its gain at its corner.
    EXPECT_NEAR (20.0 * std::log10 (magnitude (u.bands[7].c, 9922.5, 22050.0)), 3.0, 0.01);
}

TEST (FxUnits, FlangerAtDepthZeroIsAFixedDelayAndFeedbackStopsAtNinetyFive)
{
    // echo2 is the feedback after clamping, which is the level of the second echo relative to the
    // first.
    struct Case { float feedback; float echo2; };
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 0.5f, 0.5f }, Case { 2.0f, 0.95f }, Case { -3.0f, -0.95f } })
    {
        SCOPED_TRACE (c.feedback);
        auto u = preparedUnit (48000.0);
        const float p[8] = { 1.0f, 0.0f, c.feedback, 0.5f, 1.0f, 0, 0, 0 }; // DELAY 1 ms = 48 samples
        Block b (200);
        b.l[0] = 1.0f;
        // With mix 0.5 the impulse leaves half of itself at frame 0, its echo half at frame 48,
        // and the fed-back echo 0.5 * echo2 at frame 96.
        kobu::fx::processFlanger (u, p, 48000.0, b.io(), steady (0.5f, 200));
        EXPECT_FLOAT_EQ (b.wl[0], 0.5f);
        EXPECT_FLOAT_EQ (b.wl[48], 0.5f);
        EXPECT_NEAR (b.wl[96], 0.5f * c.echo2, 1e-6);
        // Silence on both sides of the echo shows that a whole-sample delay is not smeared by the
        // interpolation.
        EXPECT_EQ (b.wl[47], 0.0f);
        EXPECT_EQ (b.wl[49], 0.0f);
        // The impulse went in on the left only, so any sound here would be crosstalk.
        for (float v : b.wr)
            EXPECT_EQ (v, 0.0f);
    }
}

TEST (FxUnits, PhaserAtDepthZeroHoldsBothCornersAt300Hz)
{
    const double rate = 48000.0;
    auto u = preparedUnit (rate);
    // Depth 0 makes the sweep factor 2^0 = 1, so the LFO still turns but the corner stays at 300
    // Hz and one fixed a can model both channels.
    const float p[8] = { 2.0f, 0.0f, 0.5f, 1.0f, 0, 0, 0, 0 };
    const double t = std::tan (kPi * 300.0 / rate);
    const double a = (t - 1) / (t + 1);
    double x1[6] = {}, y1[6] = {}, last = 0;
    double worst = 0.0;
    // Blocks of 100 are no multiple of the kernel's 16-frame update, and the model's memory runs
    // on across them, so a reset at a block border would show.
    for (int blk = 0; blk < 4; ++blk)
    {
        auto b = noiseBlock (100, 60 + (uint32_t) blk);
        kobu::fx::processPhaser (u, p, rate, b.io(), steady (1.0f, 100));
        for (int i = 0; i < 100; ++i)
        {
            // The right channel is the one compared, with last carrying the previous output back
            // at the feedback of 0.5.
            double x = b.r[(size_t) i] + 0.5 * last;
            for (int s = 0; s < 6; ++s)
            {
                const double y = a * x + x1[s] - a * y1[s];
                x1[s] = x;
                y1[s] = y;
                x = y;
            }
            last = x;
            worst = std::max (worst, std::abs (x - (double) b.wr[(size_t) i]));
        }
    }
    EXPECT_LT (worst, 1e-5);
}

TEST (FxUnits, CrusherHoldsFractionalLengthsAndQuantises)
{
    auto runs = [] (float downsample) {
        auto u = preparedUnit (48000.0);
        // At 16 bits the steps are 1/32768, far finer than the ramp's 0.01, so neighbouring holds
        // differ and each run of equal values is one hold.
        const float p[8] = { 16.0f, downsample, 1.0f, 0, 0, 0, 0, 0 };
        Block b (40);
        for (int i = 0; i < 40; ++i)
            b.l[(size_t) i] = b.r[(size_t) i] = 0.01f * (float) (i + 1);
        kobu::fx::processCrusher (u, p, b.io(), steady (1.0f, 40));
        std::vector<int> lengths { 1 };
        for (int i = 1; i < 40; ++i)
        {
            if (b.wl[(size_t) i] == b.wl[(size_t) i - 1])
                ++lengths.back();
            else
                lengths.push_back (1);
        }
        lengths.pop_back(); // the last run may be cut by the block's end
        return lengths;
    };
    // The first hold is taken at once after a reset; from then on 2.5 alternates.
    EXPECT_EQ (runs (2.5f), (std::vector<int> { 2, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2 }));
    // Forty runs of one frame, less the last one dropped above.
    EXPECT_EQ (runs (1.0f), std::vector<int> (39, 1));

    auto u = preparedUnit (48000.0);
    const float p[8] = { 1.0f, 1.0f, 1.0f, 0, 0, 0, 0, 0 };
    // Peaks up to 2 reach past full scale, so the clamp is tested along with the rounding.
    auto b = noiseBlock (1000, 5, 2.0f);
    kobu::fx::processCrusher (u, p, b.io(), steady (1.0f, 1000));
    std::set<float> seen (b.wl.begin(), b.wl.end());
    seen.insert (b.wr.begin(), b.wr.end());
    // With q = 1 only three levels remain. Small negative inputs round to -0.0, which the set
    // treats as equal to 0.0.
    EXPECT_EQ (seen, (std::set<float> { -1.0f, 0.0f, 1.0f }));
}

TEST (FxUnits, DoublerAddsVoicesToTheWholeDrySignal)
{
    {
        auto u = preparedUnit (48000.0);
        const float p[8] = { 0.8f, 8.0f, 15.0f, 0.0f, 0, 0, 0, 0 };
        auto b = noiseBlock (2000, 11);
        kobu::fx::processDoubler (u, p, 48000.0, b.io(), steady (0.0f, 2000));
        EXPECT_EQ (b.wl, b.l) << "MIX 0 passes the input";
        EXPECT_EQ (b.wr, b.r);
    }
    {
        // WIDTH 1: the silent right side gets nothing from the left.
        auto u = preparedUnit (48000.0);
        // Width 1 gives gains of 1 and 0, so each side hears only the voice read from its own
        // delay line.
        const float p[8] = { 1.0f, 30.0f, 40.0f, 1.0f, 0, 0, 0, 0 };
        auto b = noiseBlock (8000, 12);
        std::fill (b.r.begin(), b.r.end(), 0.0f);
        kobu::fx::processDoubler (u, p, 48000.0, b.io(), steady (1.0f, 8000));
        // ASSERT ends the test at the first bad frame instead of reporting thousands.
        for (float v : b.wr)
            ASSERT_EQ (v, 0.0f);
        // The left voice starts after about 40 ms and adds to the dry signal.
        EXPECT_EQ (b.wl[1000], b.l[1000]);
        // The left voice's delay runs from 1920 samples to at most about 3957, so frame 1000 still
        // reads the empty line and frame 7000 surely reads noise.
        EXPECT_NE (b.wl[7000], b.l[7000]);
    }
}
