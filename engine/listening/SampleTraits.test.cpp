/*
 * Checks how measureTraits turns a sample's audio into brightness, distortion and confidence, and
 * how mapCoordinates ranks a list of such results. The audio is synthesised here: a generator
 * fills a float vector, sampleOf wraps it as a two-channel sample, and the traits that come back
 * are compared with worked numbers or with each other. A result of -1, -1 and confidence 0 stands
 * for unmeasured. The ranking test feeds hand-written traits and needs no audio.
 */
#include "kobu/listening/SampleTraits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace kobu::library;

constexpr double kPi = 3.14159265358979323846;

kobu::SampleData sampleOf (std::vector<float> mono, float rate = 48000.0f)
{
    // The copy has to come before mono is moved away in the return; both channels then hold the
    // same audio.
    auto right = mono;
    return kobu::SampleData ("s", "/s.wav", std::move (mono), std::move (right), rate);
}

std::vector<float> sine (double hz, std::size_t count, double rate = 48000.0)
{
    std::vector<float> s (count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = 0.5f * static_cast<float> (std::sin (2.0 * kPi * hz * static_cast<double> (i) / rate));
    return s;
}

std::vector<float> noise (std::size_t count, unsigned seed = 3)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> s (count);
    for (auto& v : s)
        v = u (rng);
    return s;
}

bool unmeasured (const SampleTraits& t)
{
    return t.bright == -1.0f && t.distorted == -1.0f && t.confidence == 0.0f;
}

TEST (SampleTraits, TooShortSilentOrRatelessSamplesAreNotMeasured)
{
    EXPECT_TRUE (unmeasured (measureTraits (sampleOf (noise (511)))));
    EXPECT_FALSE (unmeasured (measureTraits (sampleOf (noise (512)))));
    EXPECT_TRUE (unmeasured (measureTraits (sampleOf (std::vector<float> (48000, 0.0f)))));
    EXPECT_TRUE (unmeasured (measureTraits (sampleOf (std::vector<float> (48000, 0.0005f)))))
        << "below the RMS of a sounding block";
    // NaN fails every ordered comparison and infinity is above zero, so a bare test for rate <= 0
    // would let both through.
    for (const float rate : { 0.0f, -48000.0f, std::nanf (""), std::numeric_limits<float>::infinity() })
        EXPECT_TRUE (unmeasured (measureTraits (sampleOf (noise (48000), rate)))) << rate;
    // Only 30 seconds count: at 16 Hz that is 480 frames, below the 512 needed.
    EXPECT_TRUE (unmeasured (measureTraits (sampleOf (noise (4800), 16.0f))));
    EXPECT_TRUE (unmeasured (measureTraits (kobu::SampleData ("s", "/s.wav", {}, {}, 48000.0f))));
}

TEST (SampleTraits, ConfidenceCountsSoundingFrames)
{
    // Three sounding blocks of 2048 at 48 kHz: 6144 / 12000.
    auto audio = noise (6144);
    // The 8192 silent frames appended must add nothing: counted in, they would lift the confidence
    // to 1.
    audio.resize (6144 + 8192, 0.0f);
    EXPECT_FLOAT_EQ (measureTraits (sampleOf (audio)).confidence, 0.512f);
    // 12000 frames are five blocks of 2048 and 1760 over; a full 1.0 means the remainder counts
    // too, as 10240 / 12000 would give 0.853.
    EXPECT_FLOAT_EQ (measureTraits (sampleOf (noise (12000))).confidence, 1.0f);
    EXPECT_FLOAT_EQ (measureTraits (sampleOf (noise (48000 * 40))).confidence, 1.0f);
}

TEST (SampleTraits, BrightnessAndDistortionFollowTheSound)
{
    const auto low = measureTraits (sampleOf (sine (500.0, 48000)));
    EXPECT_LT (low.bright, 0.01f);
    EXPECT_LT (low.distorted, 0.2f);

    const auto white = measureTraits (sampleOf (noise (48000)));
    // White noise has equal energy at every frequency up to 24000 Hz, so the share above 2000 Hz
    // is 22 / 24, about 0.917.
    EXPECT_NEAR (white.bright, 1.0 - 2000.0 / 24000.0, 0.02);
    EXPECT_GT (white.distorted, 0.9f);

    // The sign flips every 48 frames, a period of 96 or 500 Hz as in the sine, so the differences
    // below come from the wave's shape and level, not its pitch.
    std::vector<float> square (48000);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 48) % 2 == 0 ? 0.9f : -0.9f; // 500 Hz
    const auto buzz = measureTraits (sampleOf (square));
    EXPECT_GT (buzz.distorted, low.distorted + 0.1f);
    EXPECT_LT (buzz.distorted, white.distorted);
    EXPECT_GT (buzz.bright, low.bright);

    // A single click over silence: a high crest factor is quiet, not distorted.
    std::vector<float> click (48000, 0.0f);
    for (std::size_t i = 0; i < 2048; ++i)
        click[i] = 0.001f * static_cast<float> (i % 3);
    // The block's RMS is about 0.022, so this peak stands some 45 times above it.
    click[1000] = 1.0f;
    EXPECT_EQ (measureTraits (sampleOf (click)).distorted, 0.0f);
}

TEST (SampleTraits, DamagedSamplesGiveValuesInRange)
{
    auto audio = noise (30000);
    // Indices 0, 14, 28 become NaN and 7, 21, 35 the largest float, whose square overflows a
    // float.
    for (std::size_t i = 0; i < audio.size(); i += 7)
        audio[i] = i % 2 == 0 ? std::nanf ("") : std::numeric_limits<float>::max();
    const auto t = measureTraits (sampleOf (audio));
    for (const float v : { t.bright, t.distorted, t.confidence })
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << v;
    // A missing right channel reads as the left.
    const auto left = noise (4096);
    const auto mono = measureTraits (kobu::SampleData ("s", "/s.wav", left, {}, 48000.0f));
    const auto both = measureTraits (sampleOf (left));
    EXPECT_EQ (mono.bright, both.bright);
    EXPECT_EQ (mono.distorted, both.distorted);
}

TEST (SampleTraits, ACancelSeenGivesUnmeasuredAndALoweredOneChangesNothing)
{
    // Thirty seconds, the most that is measured: a pass asked to stop must not sit through it.
    const auto song = sampleOf (noise (48000 * 30));
    const auto plain = measureTraits (song);
    ASSERT_FALSE (unmeasured (plain));

    std::atomic<bool> cancel { false };
    const auto lowered = measureTraits (song, &cancel);
    EXPECT_EQ (lowered.bright, plain.bright);
    EXPECT_EQ (lowered.distorted, plain.distorted);
    EXPECT_EQ (lowered.confidence, plain.confidence);

    cancel = true;
    EXPECT_TRUE (unmeasured (measureTraits (song, &cancel)));
}

TEST (MapCoordinates, RanksWithSharedTies)
{
    const std::vector<SampleTraits> in { { 0.2f, 0.7f, 0.3f }, { 0.2f, 0.1f, 1.0f }, { 0.9f, 0.4f, 0.5f },
        { -1.0f, 0.5f, 0.0f }, { 0.5f, -1.0f, 0.2f } };
    const auto out = mapCoordinates (in);
    ASSERT_EQ (out.size(), in.size());
    // Each value is a rank divided by the highest rank among the three fully measured rows:
    // brightness 0.2, 0.2, 0.9 holds ranks 0, 1, 2, the tied pair shares 0.5, and 0.5 / 2 is 0.25.
    // The last two rows lack one coordinate and lose both.
    const float bright[] = { 0.25f, 0.25f, 1.0f, -1.0f, -1.0f };
    const float distorted[] = { 1.0f, 0.0f, 0.5f, -1.0f, -1.0f };
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        EXPECT_FLOAT_EQ (out[i].bright, bright[i]) << i;
        EXPECT_FLOAT_EQ (out[i].distorted, distorted[i]) << i;
        EXPECT_EQ (out[i].confidence, in[i].confidence) << i;
    }

    // One measured row has nothing to be ranked against and lands in the middle; the unmeasured
    // row beside it does not count.
    const auto single = mapCoordinates ({ { 0.3f, 0.8f, 0.6f }, { -1.0f, -1.0f, 0.0f } });
    EXPECT_EQ (single[0].bright, 0.5f);
    EXPECT_EQ (single[0].distorted, 0.5f);
    EXPECT_EQ (single[1].bright, -1.0f);
    EXPECT_TRUE (mapCoordinates ({}).empty());
    const auto none = mapCoordinates ({ { std::nanf (""), 0.5f, 0.4f } });
    EXPECT_EQ (none[0].bright, -1.0f);
    EXPECT_EQ (none[0].confidence, 0.4f);
}
} // namespace
