/*
 * Tests a windowed-sinc sample rate converter at three levels: the kernel table, single spans of
 * output frames, and whole buffers. Spans are checked against pure sines, against each other and
 * against the defining sum worked out in double. The rates are chosen to reach the different
 * routes through the converter: a plain copy, a table of weights on the stack or the heap, rows
 * made frame by frame, and a direct sum for rates that aren't whole hertz. Many checks ask for
 * exact equality, since a frame must not depend on the route or the span it was made in.
 */
#include "kobu/dsp/ResampleSpan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// The phase is 0 at frame 0 whatever the rate, so the same tone made at the target rate is what a
// converter without delay should give.
std::vector<float> sine (double hz, double rate, size_t n)
{
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (float) std::sin (2.0 * M_PI * hz * (double) i / rate);
    return v;
}

TEST (ResampleSpan, EqualRatesCopyAndWrap)
{
    const std::vector<float> src { 1, 2, 3, 4 };
    std::vector<float> out (6, -1.0f);
    // The rates differ by less than 1e-9, so this is the copying route. Frames 2 to 7 of a
    // four-frame loop are source frames 2, 3, 0, 1, 2, 3, and the output is written from index 0,
    // not from index 2.
    kobu::resampleSpan (src.data(), src.size(), 48000.0, 48000.0 + 1e-12, 2, 8, out.data(), true);
    EXPECT_EQ (out, (std::vector<float> { 3, 4, 1, 2, 3, 4 }));
    kobu::resampleSpan (src.data(), src.size(), 48000.0, 48000.0, 2, 8, out.data(), false);
    EXPECT_EQ (out, (std::vector<float> { 3, 4, 0, 0, 0, 0 }));
}

TEST (ResampleSpan, GuardsWriteNothingOrSilence)
{
    const std::vector<float> src (100, 1.0f);
    std::vector<float> out (10, 5.0f);
    kobu::resampleSpan (src.data(), src.size(), 44100, 48000, 5, 5, out.data(), false);
    EXPECT_EQ (out[0], 5.0f) << "an empty span writes nothing";
    kobu::resampleSpan (src.data(), src.size(), 0.0, 48000, 0, 10, out.data(), false);
    EXPECT_EQ (out, std::vector<float> (10, 0.0f));
    // The check for a null output has to come before the one for a null source, as the latter
    // fills the output with zeros.
    kobu::resampleSpan (nullptr, 0, 44100, 48000, 0, 10, nullptr, false); // no crash
}

TEST (ResampleSpan, KeepsAToneAndItsLevel)
{
    struct Case { double from, to; };
    for (const auto c : { Case { 44100, 48000 }, Case { 48000, 44100 }, Case { 96000, 44100 } })
    {
        SCOPED_TRACE (c.from);
        const auto src = sine (1000.0, c.from, (size_t) c.from);
        // Half a second of output from a full second of source keeps the taps away from the
        // source's end.
        const size_t outFrames = (size_t) c.to / 2;
        std::vector<float> out (outFrames);
        kobu::resampleSpan (src.data(), src.size(), c.from, c.to, 0, outFrames, out.data(), false);
        const auto expected = sine (1000.0, c.to, outFrames);
        double err = 0, ref = 0;
        // The first frames lack the taps before the source begins. The widest kernel here, for 96
        // to 44.1 kHz, reaches about 37 source frames or 17 output frames, so skipping 1000 is
        // ample.
        for (size_t i = 1000; i < outFrames; ++i)
        {
            err += std::pow (out[i] - expected[i], 2.0);
            ref += std::pow (expected[i], 2.0);
        }
        // -60 dB in energy is a ratio of one millionth, or an error of a thousandth of the tone's
        // amplitude.
        EXPECT_LT (10.0 * std::log10 (err / ref), -60.0) << "error well below the signal";
    }
}

TEST (ResampleSpan, SpansJoinSeamlessly)
{
    const auto src = sine (440.0, 44100, 20000);
    std::vector<float> whole (10000), a (4000), b (6000);
    kobu::resampleSpan (src.data(), src.size(), 44100, 48000, 0, 10000, whole.data(), true);
    kobu::resampleSpan (src.data(), src.size(), 44100, 48000, 0, 4000, a.data(), true);
    // Each frame's position comes from its absolute index and nothing is carried between calls, so
    // a span starting at 4000 matches the whole run bit for bit.
    kobu::resampleSpan (src.data(), src.size(), 44100, 48000, 4000, 10000, b.data(), true);
    for (size_t i = 0; i < 4000; ++i)
        ASSERT_EQ (whole[i], a[i]);
    for (size_t i = 0; i < 6000; ++i)
        ASSERT_EQ (whole[4000 + i], b[i]);
}
TEST (ResampleBuffer, LengthFollowsTheRatesFromTheWholeCount)
{
    struct Case
    {
        size_t count;
        double from, to;
        size_t frames;
    };
    // The length is rounded down: 1001 x 22050 / 44100 = 500.5 gives 500 frames.
    const Case cases[] {
        { 1001, 44100, 22050, 500 },
        { 48000, 48000, 22050, 22050 },
        { 44100, 44100, 16000, 16000 },
        { 10, 16000, 48000, 30 },
    };
    for (const auto& c : cases)
    {
        const auto src = sine (300.0, c.from, c.count);
        const auto out = kobu::resampleBuffer (src.data(), src.size(), c.from, c.to);
        ASSERT_EQ (out.size(), c.frames) << c.count << " frames from " << c.from << " to " << c.to;

        // One whole-buffer call of the span kernel, silence beyond the ends.
        std::vector<float> span (c.frames);
        kobu::resampleSpan (src.data(), src.size(), c.from, c.to, 0, c.frames, span.data(), false);
        // From 48 to 22.05 kHz there are 147 phases of 80 weights, 11760 in all and more than the
        // 8192 that the span call keeps on its stack. The buffer call then reads a table on the
        // heap while the span call makes each row as it goes, and both must agree exactly.
        EXPECT_EQ (out, span);
    }
}

TEST (ResampleBuffer, CopiesAtEqualRatesAndGivesNothingForNothing)
{
    const std::vector<float> src { 0.5f, -1.0f, 0.25f };
    EXPECT_EQ (kobu::resampleBuffer (src.data(), src.size(), 22050.0, 22050.0 + 1e-10), src);
    EXPECT_TRUE (kobu::resampleBuffer (nullptr, 3, 44100, 22050).empty());
    EXPECT_TRUE (kobu::resampleBuffer (src.data(), 0, 44100, 22050).empty());
    EXPECT_TRUE (kobu::resampleBuffer (src.data(), 3, 0.0, 22050).empty());
    EXPECT_TRUE (kobu::resampleBuffer (src.data(), 3, 44100, -1.0).empty());
    // NaN fails every comparison, so the test for a rate above 0 catches it; infinity passes that
    // one and is caught by the test for finite rates.
    EXPECT_TRUE (kobu::resampleBuffer (src.data(), 3, 44100, std::nan ("")).empty());
    EXPECT_TRUE (kobu::resampleBuffer (src.data(), 3, 44100, HUGE_VAL).empty());
}

TEST (ResampleKernel, IsTheKaiserWindowedSincAtFiveHundredTwelveStepsPerCrossing)
{
    const auto& t = kobu::resampleKernel();
    // 16 crossings x 512 steps put the kernel's end at index 8192. Interpolation reads entry j +
    // 1, and for positions below 16 j is at most 8191, so the lookups stay inside the table.
    ASSERT_EQ (t.size(), 8194u);
    const double norm = std::cyl_bessel_i (0.0, 8.6);
    for (const std::size_t i : { 0u, 1u, 256u, 511u, 512u, 700u, 4096u, 8000u, 8191u, 8192u, 8193u })
    {
        const double x = static_cast<double> (i) / 512.0;
        const double sinc = i == 0 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
        // Entry 8193 lies just past the window's end. Without the limit of 1 the root below would
        // be taken of a negative number and give NaN.
        const double r = std::min (x / 16.0, 1.0);
        EXPECT_NEAR (t[i], sinc * std::cyl_bessel_i (0.0, 8.6 * std::sqrt (1.0 - r * r)) / norm, 1e-13) << i;
    }
    EXPECT_EQ (t[0], 1.0);
    EXPECT_NEAR (t[512], 0.0, 1e-15) << "the first zero crossing";
}

TEST (ResampleKernel, EightFirstCallsAtOnceShareOneTable)
{
    // The vector has its full size before the threads start, so each writes its own element and
    // nothing is moved under them. The table is a local static, which C++ initialises once while
    // the other callers wait.
    std::vector<const kobu::ResampleKernel*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &kobu::resampleKernel(); });
    for (auto& t : threads)
        t.join();
    for (const auto* p : seen)
        EXPECT_EQ (p, seen[0]);
    EXPECT_EQ ((*seen[0])[0], 1.0);
}

TEST (ResampleSpan, HalfWidthFollowsTheLowerNyquist)
{
    // Going up, the ratio is held at 1 and the kernel keeps its width. Going down to 22050 the
    // ratio is 0.459375, and the kernel widens by its inverse so that it cuts off below the lower
    // rate's Nyquist.
    EXPECT_NEAR (kobu::resampleHalfWidth (44100, 48000), 16.0 / 0.95, 1e-12);
    EXPECT_NEAR (kobu::resampleHalfWidth (44100, 48000), 16.8421, 1e-4);
    EXPECT_NEAR (kobu::resampleHalfWidth (48000, 22050), 16.0 / (0.459375 * 0.95), 1e-12);
    EXPECT_NEAR (kobu::resampleHalfWidth (48000, 22050), 36.663, 1e-3);
}

TEST (ResampleSpan, EndsAreSilenceWithoutWrapAndTheOtherEndWithIt)
{
    // A constant source: without wrapping the first output frame, on source
    // frame 0, has only the taps from it onwards: with the full centre tap that
    // is (1 + 0.95) / 2 of the level. Wrapped, the taps before it come from the
    // end and the level holds. Away from the ends both read the same taps.
    const std::vector<float> ones (200, 1.0f);
    // Integer division rounds down: 9600000 / 44100 gives 217 frames.
    const std::size_t frames = 200 * 48000 / 44100;
    std::vector<float> plain (frames), wrapped (frames);
    kobu::resampleSpan (ones.data(), ones.size(), 44100, 48000, 0, frames, plain.data(), false);
    kobu::resampleSpan (ones.data(), ones.size(), 44100, 48000, 0, frames, wrapped.data(), true);
    EXPECT_NEAR (plain[0], (1.0 + 0.95) / 2.0, 3e-3);
    EXPECT_NEAR (wrapped[0], 1.0, 2e-3);
    EXPECT_GT (std::abs (plain.back() - wrapped.back()), 0.01f) << "the taps past the end are missing too";
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double x = static_cast<double> (i) * 44100.0 / 48000.0;
        // The kernel reaches 16.84 source frames to each side, so between these limits every tap
        // with weight lies inside the source. Rows are padded to 40 taps and some of the padding
        // does run past the end near 182, but its weights are 0, so silence and wrapped samples
        // give the same sum.
        if (x > 17.0 && x < 200.0 - 18.0)
        {
            EXPECT_EQ (plain[i], wrapped[i]) << i;
        }
    }

    // Wrapping equals reading the middle of three copies end to end.
    const auto src = sine (313.0, 44100, 300);
    std::vector<float> three;
    for (int c = 0; c < 3; ++c)
        three.insert (three.end(), src.begin(), src.end());
    std::vector<float> loopOut (40), middle (40);
    kobu::resampleSpan (src.data(), src.size(), 48000, 48000 * 0.5, 0, 40, loopOut.data(), true);
    // At half the rate output frame i reads around source frame 2 i, so output
    // 150 + i of the three copies reads the middle copy where the loop reads frame 2 i.
    kobu::resampleSpan (three.data(), three.size(), 48000, 48000 * 0.5, 150, 190, middle.data(), false);
    // 2:1 has a single phase, so both calls use the same weights on the same samples and the
    // results can be compared exactly.
    for (std::size_t i = 0; i < loopOut.size(); ++i)
        EXPECT_EQ (loopOut[i], middle[i]) << i;
}

TEST (ResampleSpan, DownToSixteenKilohertzStaysOnTheSine)
{
    const auto src = sine (1000.0, 48000, 48000);
    const auto out = kobu::resampleBuffer (src.data(), src.size(), 48000, 16000);
    ASSERT_EQ (out.size(), 16000u);
    const auto expected = sine (1000.0, 16000, out.size());
    double err = 0.0;
    std::size_t n = 0;
    // At 3:1 the kernel reaches about 51 source frames, or 17 output frames, so leaving out 100 at
    // each end removes the frames with missing taps.
    for (std::size_t i = 100; i + 100 < out.size(); ++i, ++n)
        err += std::pow (out[i] - expected[i], 2.0);
    EXPECT_LT (std::sqrt (err / static_cast<double> (n)), 1e-3);
}

/** Output frame i straight from the definition, in double: c x the sum of
    source[k] x K(|x - k| x c) over the taps within 16 zero crossings, K read
    from the table with linear interpolation. */
double definedFrame (const std::vector<float>& src, double from, double to, std::size_t i, bool loop)
{
    const auto& table = kobu::resampleKernel();
    const double c = 0.95 * std::min (1.0, to / from), x = static_cast<double> (i) * from / to;
    const auto n = static_cast<long long> (src.size());
    double sum = 0.0;
    // x + 16 / c is positive, so the cast rounds down as floor would; the lower end can be
    // negative and needs ceil.
    for (auto k = static_cast<long long> (std::ceil (x - 16.0 / c)); k <= static_cast<long long> (x + 16.0 / c); ++k)
    {
        if (! loop && (k < 0 || k >= n))
            continue;
        // The distance in table steps, 512 to a zero crossing; its whole part picks the entry and
        // the rest blends towards the next one.
        const double u = std::abs (x - static_cast<double> (k)) * c * 512.0;
        const auto j = static_cast<std::size_t> (u);
        if (j + 1 >= table.size())
            continue;
        // In C++ the remainder of a negative k is negative or zero, so n is added before the
        // second one: with n = 3000, k = -1 gives 2999.
        sum += src[static_cast<std::size_t> (((k % n) + n) % n)] * (table[j] + (u - static_cast<double> (j)) * (table[j + 1] - table[j]));
    }
    return c * sum;
}

TEST (ResampleSpan, EveryFrameIsTheDefinedSumWhateverTheRates)
{
    // Rates of one phase (2:1, 3:1), of many (147 and 160) and one that is
    // not a whole number of hertz; from the ends, where taps wrap or go
    // missing, into the middle.
    struct Case { double from, to; };
    std::vector<float> src (3000);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = 0.6f * (float) std::sin (0.05 * (double) i) + 0.3f * (float) std::sin (1.3 * (double) i + 0.2);
    // 44100.5 isn't a whole number of hertz, so it gets no phases and is summed directly with
    // double weights. The other pairs go through float weights.
    for (const auto c : { Case { 44100, 22050 }, Case { 48000, 16000 }, Case { 48000, 22050 }, Case { 44100, 16000 },
                          Case { 44100, 48000 }, Case { 22050, 44100 }, Case { 44100.5, 22050 } })
        for (const bool loop : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.from << " to " << c.to << (loop ? " wrapped" : ""));
            const auto frames = (std::size_t) ((double) src.size() * c.to / c.from);
            std::vector<float> out (frames);
            kobu::resampleSpan (src.data(), src.size(), c.from, c.to, 0, frames, out.data(), loop);
            double worst = 0.0;
            for (std::size_t i = 0; i < frames; ++i)
                worst = std::max (worst, std::abs (out[i] - definedFrame (src, c.from, c.to, i, loop)));
            // The tolerance leaves room for rounding, as the weights and running sums are float
            // for whole-hertz rates while the reference is summed in double.
            EXPECT_LT (worst, 2e-6);
            if (! loop)
            {
                const auto whole = kobu::resampleBuffer (src.data(), src.size(), c.from, c.to);
                EXPECT_EQ (whole, out) << "a buffer is one span";
            }
        }
}
} // namespace
