/*
 * Checks the wavetable store by measuring its samples: peaks, single harmonics through a plain
 * DFT, and float-for-float comparison between tables, followed by a check of the FFT on its own.
 * The store lives as long as the process, so the tests share one build and only the first to ask
 * for it sees it happen.
 */
#include "kobu/synth/Wavetables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using namespace kobu::synth;
using Store = WavetableStore;

namespace
{
constexpr double kPi = 3.14159265358979323846;

float peakOf (const float* level)
{
    float peak = 0.0f;
    // Leaves out the guard sample, which only repeats the first.
    for (int i = 0; i < Store::kCycle; ++i)
        peak = std::max (peak, std::abs (level[i]));
    return peak;
}

/** Amplitude of harmonic k in one cycle, by a plain DFT. */
double harmonic (const float* level, int k)
{
    double re = 0.0, im = 0.0;
    for (int n = 0; n < Store::kCycle; ++n)
    {
        const double a = 2.0 * kPi * k * n / Store::kCycle;
        re += level[n] * std::cos (a);
        im += level[n] * std::sin (a);
    }
    // The factor 2 / kCycle turns the sum into the sine's amplitude, and hypot makes the result
    // independent of its phase.
    return 2.0 * std::hypot (re, im) / Store::kCycle;
}

bool sameLevel (const float* a, const float* b)
{
    // Covers the guard sample too and allows no tolerance, so it suits only tables built from the
    // same bins.
    return std::equal (a, a + Store::kLevelStride, b);
}
} // namespace

TEST (WavetableStore, BuiltOnceForConcurrentFirstCalls)
{
    std::vector<const Store*> seen (8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own slot and the slots are read only after the joins, so the test
    // itself adds no data race.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &wavetableBanks(); });
    for (auto& t : threads)
        t.join();
    for (const auto* s : seen)
        EXPECT_EQ (s, seen[0]);
    EXPECT_EQ (wavetableBuildCount(), 1);
    EXPECT_EQ (&wavetableBanks(), seen[0]);
    EXPECT_EQ (wavetableBuildCount(), 1);
}

TEST (WavetableStore, LayoutPeaksAndGuards)
{
    const auto& store = wavetableBanks();
    // 51 tables of 10 levels, each 2049 samples long with its guard.
    EXPECT_EQ (Store::size(), 1044990u);
    EXPECT_EQ (store.level (1, 0), store.data() + 10 * 2049);
    // The last level of the last table must end exactly where the data ends, which rules out a gap
    // or an overrun in the layout.
    EXPECT_EQ (store.level (Store::tableOf (5, 7), 9) + Store::kLevelStride, store.data() + Store::size());
    for (int t = 0; t < Store::kTables; ++t)
    {
        SCOPED_TRACE (t);
        // Exact equality is fair here: the peak is scaled by its own inverse in double, and the
        // tiny error is lost in the rounding to float.
        EXPECT_EQ (peakOf (store.level (t, 0)), 1.0f);
        for (int l = 0; l < Store::kLevels; ++l)
        {
            const float* level = store.level (t, l);
            EXPECT_EQ (level[Store::kCycle], level[0]);
            EXPECT_TRUE (std::all_of (level, level + Store::kLevelStride, [] (float x) { return std::isfinite (x); }));
            // Only harmonics up to 512 >> l: the next one above is absent.
            const int top = 512 >> l;
            // Level 0 is checked at harmonic 513 and level 9 at harmonic 2.
            EXPECT_LT (harmonic (level, top + 1), 1e-5) << "level " << l;
        }
    }
}

TEST (WavetableStore, BasicShapes)
{
    const auto& store = wavetableBanks();
    const float* saw = store.level (Store::kSawTable, 0);
    // The samples sit at odd eighths of the cycle, where an ideal saw is at -0.75, -0.25, 0.25 and
    // 0.75. That is well away from the jump and its ripple.
    EXPECT_LT (saw[256], -0.5f) << "the saw rises from -1";
    EXPECT_LT (saw[256], saw[768]);
    EXPECT_LT (saw[768], saw[1280]);
    EXPECT_LT (saw[1280], saw[1792]);
    EXPECT_GT (saw[1792], 0.5f);
    EXPECT_LT (std::abs (saw[Store::kCycle / 2]), 0.01f);

    const float* tri = store.level (Store::kTriangleTable, 0);
    EXPECT_LT (std::abs (tri[0]), 0.01f);
    // The peak falls exactly on sample 512, so it is the very value the gain was taken from.
    EXPECT_EQ (tri[Store::kCycle / 4], 1.0f) << "the triangle peaks at a quarter";

    // Level 9 of the saw is one sine at the saw's own gain, so below 1.
    const float* saw9 = store.level (Store::kSawTable, 9);
    // An ideal saw's fundamental is 2 / pi, about 0.637. The ripple at the jump peaks at up to
    // about 1.18, and scaling that to 1 leaves the fundamental at 0.54 or more.
    const double fundamental = harmonic (saw9, 1);
    EXPECT_NEAR (peakOf (saw9), fundamental, 1e-4);
    EXPECT_LT (fundamental, 0.99);
    EXPECT_GT (fundamental, 0.5);
    EXPECT_LT (harmonic (saw9, 2) + harmonic (saw9, 3), 1e-6);

    // A sine has no harmonic for the duller levels to drop, so they all come from the same single
    // bin.
    for (int l = 1; l < Store::kLevels; ++l)
        EXPECT_TRUE (sameLevel (store.level (Store::kSineTable, l), store.level (Store::kSineTable, 0)));
    EXPECT_NEAR (store.level (Store::kSineTable, 0)[Store::kCycle / 4], 1.0f, 1e-6f);
}

TEST (WavetableStore, BankFrames)
{
    const auto& store = wavetableBanks();
    for (int l = 0; l < Store::kLevels; ++l)
    {
        SCOPED_TRACE (l);
        // Equality to the last bit works because the end frames of the bank mix with weights of
        // exactly 0 and 1.
        EXPECT_TRUE (sameLevel (store.level (Store::tableOf (Store::Analog, 0), l), store.level (Store::kSawTable, l)));
        EXPECT_TRUE (sameLevel (store.level (Store::tableOf (Store::Analog, 7), l), store.level (Store::kSineTable, l)));
    }

    // PWM frame 0 is a square: the second half mirrors the first.
    const float* square = store.level (Store::tableOf (Store::Pwm, 0), 0);
    for (int n = 0; n < Store::kCycle / 2; ++n)
        ASSERT_NEAR (square[n + Store::kCycle / 2], -square[n], 1e-5f) << n;
    EXPECT_GT (square[Store::kCycle / 4], 0.5f);
    // Narrower pulses later in the bank: the high part gets shorter.
    auto highShare = [&] (int frame) {
        const float* x = store.level (Store::tableOf (Store::Pwm, frame), 0);
        // Sample 8 lies just inside the pulse and stands for its height. The high part is about
        // 1024 samples at frame 0 and 123 at frame 7, a ratio of about 8, so asking for 4 leaves
        // room for ripple.
        return std::count_if (x, x + Store::kCycle, [&] (float v) { return v > 0.5f * x[8]; });
    };
    EXPECT_GT (highShare (0), highShare (7) * 4);

    const float* digital = store.level (Store::tableOf (Store::Digital, 0), 0);
    for (int k = 2; k <= 40; k += 2)
        EXPECT_LT (harmonic (digital, k), 1e-6) << "no even harmonic " << k;
    // Guards against a table that passes the loop above merely by being silent.
    EXPECT_GT (harmonic (digital, 3), 0.1);

    EXPECT_TRUE (sameLevel (store.level (Store::tableOf (Store::Organ, 0), 0), store.level (Store::kSineTable, 0)));
    const float* organ7 = store.level (Store::tableOf (Store::Organ, 7), 0);
    // Frame 7 reaches the full set of twelve harmonics, 16 among them.
    EXPECT_GT (harmonic (organ7, 16), 0.01);
    EXPECT_LT (harmonic (organ7, 11), 1e-6) << "11 is not a drawbar";
}

TEST (Fft, InverseUndoesForward)
{
    std::vector<std::complex<double>> x (64), original;
    // Real and imaginary parts follow unrelated patterns, so a mix-up between them or a lost
    // conjugate cannot hide behind symmetry.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = { std::sin (0.3 * (double) i) + 0.25 * (double) (i % 5), std::cos (1.7 * (double) i) };
    original = x;
    fft (x, false);
    // Bin 3 of the forward transform against the plain sum.
    std::complex<double> bin3 {};
    for (size_t n = 0; n < original.size(); ++n)
        bin3 += original[n] * std::polar (1.0, -2.0 * kPi * 3.0 * (double) n / 64.0);
    // The round trip alone would also pass if both directions had their signs exchanged. Comparing
    // one bin with the plain sum pins down the sign, the order and the missing scale of the
    // forward transform.
    EXPECT_NEAR (std::abs (x[3] - bin3), 0.0, 1e-9);
    fft (x, true);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (std::abs (x[i] - original[i]), 0.0, 1e-12);
}
