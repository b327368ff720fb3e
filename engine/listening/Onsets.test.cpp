/*
 * Checks onset picking on hand-made flux series, where peaks and medians are known exactly, and
 * the whole path from audio to onsets on generated noise. The flux tests pin down the gap, tie,
 * plateau and scaling rules; the audio tests cover short input, bursts at known places and damaged
 * samples. Random generators have fixed seeds.
 */
#include "kobu/listening/Onsets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace kobu::library;

kobu::SampleData sampleOf (std::vector<float> left, float rate = 44100.0f)
{
    // Copied first, as left is moved from in the next statement.
    auto right = left;
    return kobu::SampleData ("s", "/s.wav", std::move (left), std::move (right), rate);
}

// A flux series of zeros with the given peaks (frame, value).
std::vector<float> fluxWith (std::size_t count, std::initializer_list<std::pair<std::size_t, float>> peaks)
{
    std::vector<float> flux (count, 0.0f);
    for (const auto& [frame, value] : peaks)
        flux[frame] = value;
    return flux;
}

TEST (Onsets, ShortSamplesGiveNoOnsets)
{
    // 1023 samples are one short of an analysis frame, so the flux is empty; the map still reports
    // the sample's length.
    const auto tooShort = measureOnsets (sampleOf (std::vector<float> (1023, 0.5f)));
    EXPECT_TRUE (tooShort.positions.empty());
    EXPECT_EQ (tooShort.frames, 1023);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> noise (1024);
    for (auto& v : noise)
        v = u (rng);
    // 1024 samples make exactly one analysis frame, but a peak needs a neighbour on each side.
    EXPECT_EQ (onsetFlux (sampleOf (noise)).size(), 1u);
    const auto oneFrame = measureOnsets (sampleOf (noise));
    EXPECT_TRUE (oneFrame.positions.empty());
    EXPECT_EQ (oneFrame.frames, 1024);

    // Two analysis frames (1280 samples) still leave no frame with two neighbours.
    noise.resize (1280, 0.0f);
    EXPECT_EQ (onsetFlux (sampleOf (noise)).size(), 2u);
    EXPECT_TRUE (measureOnsets (sampleOf (noise)).positions.empty());
    EXPECT_TRUE (pickOnsets ({ 0.0f, 5.0f }, 44100.0, 1280).positions.empty());
}

TEST (Onsets, SpacingConstantsFollowTheRate)
{
    // Results are rounded down and held between 1 and 1000000000. 48000 Hz gives 65.6 and 4.7
    // hops, so 65 and 4; 8000 Hz gives 10.9 and 0.8, so 10 and 1. Zero, negative and NaN rates
    // fall to the lower limit and infinity to the upper.
    for (const auto& [rate, halfWidth, gap] : std::vector<std::tuple<double, int, int>> { { 44100.0, 60, 4 },
             { 48000.0, 65, 4 }, { 8000.0, 10, 1 }, { 0.0, 1, 1 }, { -44100.0, 1, 1 },
             { std::nan (""), 1, 1 }, { std::numeric_limits<double>::infinity(), 1000000000, 1000000000 } })
    {
        const auto spacing = onsetSpacing (rate);
        EXPECT_EQ (spacing.medianHalfWidth, halfWidth) << rate;
        EXPECT_EQ (spacing.minGap, gap) << rate;
    }
}

TEST (Onsets, CandidatesWithinTheGapKeepTheStronger)
{
    // At 44100 Hz the gap is 4 frames: 4 apart is too close, 5 apart is not.
    struct Case
    {
        std::size_t second;
        float first, other;
        std::vector<int32_t> positions;
    };
    // The cases are a stronger second peak, a weaker one and a tie, all 4 frames apart, then a
    // pair 5 apart. On the tie the earlier peak stays.
    for (const auto& c :
        std::vector<Case> { { 14, 5.0f, 8.0f, { 14 * 256 } }, { 14, 8.0f, 5.0f, { 10 * 256 } },
            { 14, 5.0f, 5.0f, { 10 * 256 } }, { 15, 5.0f, 8.0f, { 10 * 256, 15 * 256 } } })
    {
        // The floor is zero, so the median is zero and each strength is the peak's own value. The
        // length, 200 * 256 + 768 samples, is the shortest that gives 200 analysis frames.
        const auto map = pickOnsets (
            fluxWith (200, { { 10, c.first }, { c.second, c.other } }), 44100.0, 200 * 256 + 768);
        EXPECT_EQ (map.positions, c.positions) << c.second << " " << c.first << " " << c.other;
        EXPECT_EQ (map.frames, 200 * 256 + 768);
    }
}

TEST (Onsets, APeakMayEqualTheNextFrameButNotThePrevious)
{
    // Frame 20 rises from 0 and equals frame 21, so it passes. Frame 21 does not exceed frame 20,
    // so the plateau is counted once.
    const auto map = pickOnsets (fluxWith (100, { { 20, 3.0f }, { 21, 3.0f } }), 44100.0, 100 * 256);
    EXPECT_EQ (map.positions, std::vector<int32_t> { 20 * 256 });
}

TEST (Onsets, StrengthsAreAboveTheLocalMedianAndScaledToTheStrongest)
{
    // A floor of 1 everywhere: the median is 1, so a peak of 3 has strength
    // 3 − 1.1 and one of 1.05 has none.
    std::vector<float> flux (300, 1.0f);
    flux[50] = 3.0f;
    flux[100] = 5.0f;
    flux[150] = 1.05f;
    // The flat floor itself gives no candidates, as a frame must exceed the one before it. The
    // window around frame 50 also takes in the peak at 100, but one large value does not move the
    // median.
    const auto map = pickOnsets (flux, 44100.0, 300 * 256);
    ASSERT_EQ (map.positions, (std::vector<int32_t> { 50 * 256, 100 * 256 }));
    EXPECT_EQ (map.strengths[1], 1.0f) << "the strongest onset";
    // Before scaling the strengths are 1.9 and 3.9, so the weaker becomes about 0.487.
    EXPECT_NEAR (map.strengths[0], (3.0 - 1.1) / (5.0 - 1.1), 1e-6);
}

TEST (Onsets, NoiseBurstsAreFoundWhereTheyStart)
{
    // Bursts of decaying noise every quarter second: a strong onset in a frame
    // that reaches each burst's start.
    const std::size_t length = 44100 * 3;
    std::vector<float> audio (length, 0.0f);
    std::mt19937 rng (6);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<std::size_t> starts;
    // Twelve bursts fit, the last starting at sample 126275. Each fades by a factor of e every 300
    // samples, so it is practically silent well before the next begins.
    for (std::size_t p = 5000; p + 6000 < length; p += 11025)
    {
        starts.push_back (p);
        for (std::size_t i = 0; i < 6000; ++i)
            audio[p + i] = 0.8f * u (rng) * std::exp (-static_cast<float> (i) / 300.0f);
    }
    const auto map = measureOnsets (sampleOf (audio));
    ASSERT_EQ (map.positions.size(), map.strengths.size());
    std::vector<int32_t> strong;
    for (std::size_t i = 0; i < map.positions.size(); ++i)
    {
        EXPECT_EQ (map.positions[i] % 256, 0);
        EXPECT_GT (map.strengths[i], 0.0f);
        EXPECT_LE (map.strengths[i], 1.0f);
        // The decaying noise itself flickers a little, far below the attacks.
        if (map.strengths[i] > 0.3f)
            strong.push_back (map.positions[i]);
        else
            EXPECT_LT (map.strengths[i], 0.1f) << map.positions[i];
    }
    // Asserted so that the loop below can pair each strong onset with its burst by index.
    ASSERT_EQ (strong.size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        // Together these say that the burst's first sample lies inside the 1024 samples of the
        // reported frame.
        EXPECT_LE (static_cast<std::size_t> (strong[i]), starts[i]) << i;
        EXPECT_GT (static_cast<std::size_t> (strong[i]) + 1024, starts[i]) << i;
    }
    EXPECT_EQ (*std::max_element (map.strengths.begin(), map.strengths.end()), 1.0f);
}

TEST (Onsets, DamagedSamplesAndShortRightChannelsStayFinite)
{
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    // The right channel ends at sample 7000, so frames past that point use the left alone.
    std::vector<float> left (20000), right (7000);
    // Mixes NaN, infinity and the largest float into the noise. The first two are read as silence
    // and the last is clamped, so every frame holding them must still give a finite flux.
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = i % 97 == 0 ? std::nanf ("")
            : i % 89 == 0     ? std::numeric_limits<float>::infinity()
            : i % 83 == 0     ? std::numeric_limits<float>::max()
                              : u (rng);
    for (auto& v : right)
        v = u (rng);
    const kobu::SampleData sample ("s", "/s.wav", left, right, 44100.0f);
    const auto flux = onsetFlux (sample);
    // 18976 / 256 rounds down to 74, so 75 frames are expected.
    ASSERT_EQ (flux.size(), (20000u - 1024u) / 256u + 1u);
    for (const float f : flux)
        ASSERT_TRUE (std::isfinite (f));
    const auto map = measureOnsets (sample);
    EXPECT_EQ (map.positions.size(), map.strengths.size());
    // Written as one condition that a NaN strength would fail as well.
    for (const float s : map.strengths)
        EXPECT_TRUE (s > 0.0f && s <= 1.0f) << s;
}
} // namespace
