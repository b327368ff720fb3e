#include "kobu/dsp/ResampleSpan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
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
    kobu::resampleSpan (nullptr, 0, 44100, 48000, 0, 10, nullptr, false); // no crash
}

TEST (ResampleSpan, KeepsAToneAndItsLevel)
{
    struct Case { double from, to; };
    for (const auto c : { Case { 44100, 48000 }, Case { 48000, 44100 }, Case { 96000, 44100 } })
    {
        SCOPED_TRACE (c.from);
        const auto src = sine (1000.0, c.from, (size_t) c.from);
        const size_t outFrames = (size_t) c.to / 2;
        std::vector<float> out (outFrames);
        kobu::resampleSpan (src.data(), src.size(), c.from, c.to, 0, outFrames, out.data(), false);
        const auto expected = sine (1000.0, c.to, outFrames);
        double err = 0, ref = 0;
        for (size_t i = 1000; i < outFrames; ++i)
        {
            err += std::pow (out[i] - expected[i], 2.0);
            ref += std::pow (expected[i], 2.0);
        }
        EXPECT_LT (10.0 * std::log10 (err / ref), -60.0) << "error well below the signal";
    }
}

TEST (ResampleSpan, SpansJoinSeamlessly)
{
    const auto src = sine (440.0, 44100, 20000);
    std::vector<float> whole (10000), a (4000), b (6000);
    kobu::resampleSpan (src.data(), src.size(), 44100, 48000, 0, 10000, whole.data(), true);
    kobu::resampleSpan (src.data(), src.size(), 44100, 48000, 0, 4000, a.data(), true);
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
    EXPECT_TRUE (kobu::resampleBuffer (src.data(), 3, 44100, std::nan ("")).empty());
    EXPECT_TRUE (kobu::resampleBuffer (src.data(), 3, 44100, HUGE_VAL).empty());
}
} // namespace
