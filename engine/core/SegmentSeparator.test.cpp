/*
 * Checks SegmentSeparator's calibration against FFTs of both sign conventions, then its envelope,
 * the round trip of its spectral path, silence, cancellation and failed memory reservations. The
 * fixture shares one separator among its tests, while each test gets its own model, cancel flag,
 * zeroed input and an output filled with -7, a value that shows whether anything was written.
 */
#include "kobu/SegmentSeparator.h"

#include "StemTestModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using kobu::stems::SegmentSeparator;
constexpr int S = SegmentSeparator::kSegment;
constexpr int N = SegmentSeparator::kFftSize;

TEST (SegmentSeparator, CalibrationFollowsTheLibrarysSignAndGain)
{
    kobu::dsp::RealFft fft (N);
    const auto minusI = kobu::stems::calibrateFft ([&] (const float* in, float* re, float* im)
        { fft.forward (in, re, im); },
        [&] (const float* re, const float* im, float* out) { fft.inverse (re, im, out); });
    // +1 means that bin 1 of an impulse at sample 1 has a negative imaginary part; both scales are
    // 1 / sqrt (4096).
    EXPECT_EQ (minusI.imagSign, 1.0f);
    EXPECT_NEAR (minusI.forwardScale, 1.0f / 64.0f, 1e-6f);
    EXPECT_NEAR (minusI.inverseScale, 1.0f / 64.0f, 1e-6f);

    // A library of the +i convention that also doubles its forward output.
    const auto plusI = kobu::stems::calibrateFft (
        [&] (const float* in, float* re, float* im)
        {
            fft.forward (in, re, im);
            for (int k = 0; k < N / 2; ++k)
            {
                re[k] *= 2.0f;
                im[k] *= k == 0 ? 2.0f : -2.0f; // bin 0's slot is the (real) Nyquist value
            }
        },
        [&] (const float* re, const float* im, float* out)
        {
            std::vector<float> conj (im, im + N / 2);
            // Undoes the conjugation before the real inverse; slot 0 is left alone since it holds
            // the Nyquist value.
            for (int k = 1; k < N / 2; ++k)
                conj[(size_t) k] = -conj[(size_t) k];
            fft.inverse (re, conj.data(), out);
        });
    EXPECT_EQ (plusI.imagSign, -1.0f);
    // The doubled output gives a gain of 2, so 1 / (64 * 2); the inverse was not scaled and keeps
    // 1/64.
    EXPECT_NEAR (plusI.forwardScale, 1.0f / 128.0f, 1e-6f);
    EXPECT_NEAR (plusI.inverseScale, 1.0f / 64.0f, 1e-6f);

    // Both give the model the same spectrogram values for one frame.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> frame (N), re (N / 2), im (N / 2);
    for (auto& v : frame)
        v = d (rng);
    fft.forward (frame.data(), re.data(), im.data());
    for (int k = 1; k < N / 2; k += 101)
    {
        const float a = re[(size_t) k] * minusI.forwardScale,
                    b = im[(size_t) k] * minusI.imagSign * minusI.forwardScale;
        // What the second library would return, built from the first one's output: both parts
        // doubled, the imaginary one also negated.
        const float a2 = 2.0f * re[(size_t) k] * plusI.forwardScale;
        const float b2 = -2.0f * im[(size_t) k] * plusI.imagSign * plusI.forwardScale;
        EXPECT_NEAR (a, a2, 1e-6f) << k;
        EXPECT_NEAR (b, b2, 1e-6f) << k;
    }
}

class SeparatorTest : public ::testing::Test
{
protected:
    // Building a separator computes an envelope over the whole segment, so it is done once per
    // suite. separate() refills its buffers on each call, so tests can share it in any order.
    static void SetUpTestSuite() { separator = std::make_unique<SegmentSeparator>(); }
    static void TearDownTestSuite() { separator.reset(); }
    static std::unique_ptr<SegmentSeparator> separator;

    kobu::test::EchoStemModel::Shared shared;
    // Made from shared, so it must be declared after it: members are initialised in that order.
    kobu::test::EchoStemModel model { shared };
    std::atomic<bool> cancel { false };
    std::vector<float> input = std::vector<float> ((size_t) 2 * S, 0.0f);
    std::vector<float> output = std::vector<float> ((size_t) 8 * S, -7.0f);
};
std::unique_ptr<SegmentSeparator> SeparatorTest::separator;

TEST_F (SeparatorTest, EnvelopeSumsTheSquaredWindowsOverEachFrame)
{
    const auto w = [] (int i) { return 0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * i / N); };
    // Where frame 0 falls inside full-STFT frames 0 to 3, each position a hop of 1024 less than
    // the one before.
    const double first = w (3584) * w (3584) + w (2560) * w (2560) + w (1536) * w (1536) + w (512) * w (512);
    EXPECT_NEAR (separator->envelopeData()[0], first, 1e-6);
    EXPECT_NEAR (separator->envelopeData()[S / 2], 1.5, 1e-5) << "a Hann window at hop N/4 sums to 1.5";
}

TEST_F (SeparatorTest, TheSpectralBranchInvertsBackToTheInput)
{
    // Band-limited: the transform drops the Nyquist bin, so only a signal
    // without content there can come back exactly.
    for (int c = 0; c < 2; ++c)
    {
        double mean = 0.0;
        for (int i = 0; i < S; ++i)
            mean += input[(size_t) (c * S + i)] = (float) (0.3 * std::sin (0.001 * i + c)
                + 0.2 * std::sin (0.05 * i) + 0.1 * std::sin (0.7 * i + 0.5 * c));
        mean /= S;
        for (int i = 0; i < S; ++i)
            input[(size_t) (c * S + i)] -= (float) mean; // zero-mean: the wave offset drops out
    }
    ASSERT_TRUE (separator->separate (model, input.data(), output.data(), cancel));
    float worst = 0.0f;
    // Only source 0 is compared, without its first and last 4096 frames: near the ends the
    // envelope counts full-STFT frames that istft() does not add.
    for (int c = 0; c < 2; ++c)
        for (int i = 4096; i < S - 4096; ++i)
            worst = std::max (worst, std::abs (output[(size_t) (c * S + i)] - input[(size_t) (c * S + i)]));
    EXPECT_LT (worst, 1e-4f);
    EXPECT_EQ (shared.runCount(), 1u);
}

TEST_F (SeparatorTest, ASilentSegmentStaysFinite)
{
    // The fixture's input is all zeros, so both deviations are 0 and only the small added term
    // keeps the scaling finite.
    ASSERT_TRUE (separator->separate (model, input.data(), output.data(), cancel));
    for (std::size_t i = 0; i < output.size(); i += 997)
        ASSERT_TRUE (std::isfinite (output[i])) << i;
    EXPECT_NEAR (output[(size_t) S / 2], 0.0f, 1e-6f);
}

TEST_F (SeparatorTest, ACancelledRunLeavesTheOutputAlone)
{
    shared.open = false;
    std::thread canceller (
        [this]
        {
            // Waits for started to leave 0, so that cancel isn't set before the run begins.
            while (shared.started.load() == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            cancel = true;
        });
    EXPECT_FALSE (separator->separate (model, input.data(), output.data(), cancel));
    canceller.join();
    EXPECT_EQ (output[0], -7.0f);
    EXPECT_EQ (output[output.size() - 1], -7.0f);
}

TEST (SegmentSeparatorMemory, AFailedReservationThrowsOutOfMemory)
{
    // The flag is shared by the whole process, so it must be cleared again before another
    // separator is built.
    SegmentSeparator::failReservationsForTests (true);
    EXPECT_THROW (SegmentSeparator(), std::bad_alloc);
    SegmentSeparator::failReservationsForTests (false);
    EXPECT_NO_THROW (SegmentSeparator());
}
} // namespace
