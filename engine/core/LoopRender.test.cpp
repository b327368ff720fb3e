/*
 * Tests the loop renderer from its small helpers up to whole renders of generated sines and
 * silence. Request and key tests pin which loops may be rendered and which count as equal. Render
 * tests cover refusals, rounding, giving up part-way and the smoothness of the seam, and the curve
 * and correlation tests check the maths the seam rests on.
 */
#include "kobu/LoopRender.h"
#include "kobu/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Both channels carry the same sine. The frequency holds for the 48000 Hz given to the sample.
std::shared_ptr<const kobu::SampleData> sineSample (int frames, double hz, float amplitude = 0.5f)
{
    std::vector<float> l ((size_t) frames), r ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        l[(size_t) i] = r[(size_t) i] = (float) (amplitude * std::sin (2.0 * kPi * hz * i / 48000.0));
    return std::make_shared<const kobu::SampleData> (
        "sine", "/s/sine.wav", std::move (l), std::move (r), 48000.0f);
}

// The raw id and the shared pointer name the same object, which the renderer requires of the
// sample passed to it.
kobu::LoopRenderRequest requestFor (
    const std::shared_ptr<const kobu::SampleData>& s, int start, int end, double timeRatio = 1.0)
{
    kobu::LoopRenderRequest q;
    q.sampleId = s.get();
    q.sample = s;
    q.regionStart = start;
    q.regionEnd = end;
    q.deviceRate = 48000;
    q.settings.engine = kobu::EngineRubberBand;
    q.settings.timeRatio = timeRatio;
    return q;
}

TEST (LoopRenderRequest, RenderableLoopsLastFrom960FramesTo45Seconds)
{
    struct Case
    {
        int frames;
        bool renderable;
    };
    // The pairs sit on either side of each limit: 959 and 960, then 45 * 48000 = 2160000 and one
    // frame more. Regions of 1 and 0 frames count as having no length.
    for (const auto c : { Case { 959, false }, Case { 960, true }, Case { 2160000, true },
             Case { 2160001, false }, Case { 1, false }, Case { 0, false } })
    {
        kobu::LoopRenderKey k;
        k.regionEnd = c.frames;
        k.deviceRate = 48000;
        k.settings.timeRatio = 1.0;
        EXPECT_EQ (k.renderable(), c.renderable) << c.frames;
    }
    kobu::LoopRenderKey slow;
    slow.regionEnd = 480; // half a 960-frame pass, stretched to twice its length
    slow.deviceRate = 48000;
    slow.settings.timeRatio = 2.0;
    EXPECT_TRUE (slow.renderable());
    EXPECT_DOUBLE_EQ (slow.outputLength(), 960.0);
}

TEST (LoopRenderRequest, KeysThatDifferOnlyInThePlayerAreTheSame)
{
    const auto s = sineSample (48000, 440.0);
    auto a = requestFor (s, 0, 24000);
    auto b = a;
    // The player, the generation and the shared pointer all differ here, yet the keys match
    // because sampleId still names the same sample.
    b.settings.playerIndex = 7;
    b.generation = 3;
    b.sample = nullptr;
    EXPECT_TRUE (a.sameKey (b));
    b.fadeInMs = 0.5f;
    EXPECT_FALSE (a.sameKey (b));
    // Starting again from a leaves one difference at a time, so each field is shown to matter by
    // itself.
    b = a;
    b.settings.pitchFactor = 1.01;
    EXPECT_FALSE (a.sameKey (b));
    b = a;
    b.loopFadePoint = 100;
    EXPECT_FALSE (a.sameKey (b));
}

TEST (LoopRender, OnlyRenderableRequestsOfTheRightSampleRender)
{
    const auto s = sineSample (48000, 440.0);
    // Equal audio at another address: the renderer compares identity, not content.
    const auto other = sineSample (48000, 440.0);
    auto q = requestFor (s, 0, 24000);
    q.settings.engine = kobu::EnginePitch;
    EXPECT_EQ (kobu::renderLoop (q, s, nullptr, 0, nullptr), nullptr) << "the Pitch engine never renders";
    // The request is made valid again before the sample is varied, so the refusals below cannot
    // come from the engine.
    q = requestFor (s, 0, 24000);
    EXPECT_EQ (kobu::renderLoop (q, other, nullptr, 0, nullptr), nullptr) << "another sample";
    EXPECT_EQ (kobu::renderLoop (q, nullptr, nullptr, 0, nullptr), nullptr);
    q.deviceRate = 0;
    EXPECT_EQ (kobu::renderLoop (q, s, nullptr, 0, nullptr), nullptr);
    q = requestFor (s, 0, 500);
    EXPECT_EQ (kobu::renderLoop (q, s, nullptr, 0, nullptr), nullptr) << "too short";
}

TEST (LoopRender, AFractionalPassRoundsItsChannelsUp)
{
    const auto s = sineSample (8000, 440.0);
    const auto q = requestFor (s, 0, 4001, 0.25); // 4001 frames four times as fast: 1000.25
    ASSERT_DOUBLE_EQ (q.outputLength(), 1000.25);
    const auto loop = kobu::renderLoop (q, s, nullptr, 0, nullptr);
    ASSERT_NE (loop, nullptr);
    // 1000.25 frames need 1001 slots, while outputLength keeps the fraction.
    EXPECT_EQ (loop->left.size(), 1001u);
    EXPECT_EQ (loop->right.size(), 1001u);
    EXPECT_DOUBLE_EQ (loop->outputLength, 1000.25);
    EXPECT_TRUE (loop->key.sameKey (q));
    EXPECT_EQ (loop->sample, s);
}

TEST (LoopRender, AStaleOrStoppedRenderGivesUp)
{
    // Thirty seconds are 1440000 frames, and the render collects about twice that in pulls of at
    // most 4096. That takes over 700 passes, so the check on every 16th pass comes up long before
    // the end.
    const auto s = sineSample (48000 * 30, 440.0);
    const auto q = requestFor (s, 0, 48000 * 30);
    kobu::Relaxed<int32_t> generation { 5 };
    EXPECT_EQ (kobu::renderLoop (q, s, &generation, 4, nullptr), nullptr);
    std::atomic<bool> running { false };
    EXPECT_EQ (kobu::renderLoop (q, s, nullptr, 0, &running), nullptr);

    // A generation that moves on while the render runs.
    generation = 4;
    // Starts as a non-null loop, so the null at the end must have come from the render.
    kobu::RenderedLoopPtr result = std::make_unique<kobu::RenderedLoop>();
    std::thread render ([&] { result = kobu::renderLoop (q, s, &generation, 4, nullptr); });
    // Should the thread start late, it finds generation 5 at its first check and still returns
    // null.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    generation = 5;
    render.join();
    EXPECT_EQ (result, nullptr);
}

TEST (CrossfadeCurves, TheLoudnessLawFollowsTheCorrelation)
{
    constexpr int n = 480;
    std::vector<float> in (n + 1), out (n + 1);
    // For identical signals the amplitudes add up directly, so the gains must sum to 1.
    kobu::crossfadeCurves (1.0f, n, in.data(), out.data());
    for (int i = 0; i <= n; ++i)
        ASSERT_NEAR (in[(size_t) i] + out[(size_t) i], 1.0f, 1e-6f) << i;
    EXPECT_EQ (in[0], 0.0f);
    EXPECT_FLOAT_EQ (in[n], 1.0f);

    // For unrelated signals the powers add up, so here the squares of the gains must sum to 1.
    kobu::crossfadeCurves (0.0f, n, in.data(), out.data());
    for (int i = 0; i <= n; ++i)
        ASSERT_NEAR (in[(size_t) i] * in[(size_t) i] + out[(size_t) i] * out[(size_t) i], 1.0f, 1e-5f) << i;

    // All three values are limited to -0.5 or already equal it, so they give the same curves. The
    // divisor falls to 0.5 at the midpoint, where both gains reach 1.
    for (float c : { -1.0f, -0.5f, -7.0f })
    {
        kobu::crossfadeCurves (c, n, in.data(), out.data());
        for (int i = 0; i <= n; ++i)
        {
            // The undivided ramp is worked out again here, so that the limit of twice its value
            // can be checked.
            const double x = 0.5 - 0.5 * std::cos (kPi * i / n);
            ASSERT_LE (in[(size_t) i], 2.0 * x + 1e-6) << "divided by less than 0.5 at " << i;
            ASSERT_LE (out[(size_t) i], 2.0 * (1.0 - x) + 1e-6);
            ASSERT_TRUE (std::isfinite (in[(size_t) i]));
        }
    }
    EXPECT_EQ (kobu::crossfadeFrames (48000), 480);
    EXPECT_EQ (kobu::crossfadeFrames (44100), 441);
    // A hundredth of 10 rounds to 0 and is raised to 1, so a crossfade has at least one frame.
    EXPECT_EQ (kobu::crossfadeFrames (10), 1);
}

TEST (LoopCorrelation, SilenceCorrelatesFully)
{
    // The constant signals have equal energy, so only their sign decides between 1 and -1.
    const std::vector<float> zero (64, 0.0f), one (64, 0.5f), minus (64, -0.5f);
    EXPECT_EQ (kobu::loopCorrelation (zero.data(), zero.data(), one.data(), one.data(), 64), 1.0f);
    EXPECT_EQ (kobu::loopCorrelation (one.data(), one.data(), zero.data(), zero.data(), 64), 1.0f);
    EXPECT_FLOAT_EQ (kobu::loopCorrelation (one.data(), one.data(), one.data(), one.data(), 64), 1.0f);
    EXPECT_FLOAT_EQ (kobu::loopCorrelation (one.data(), one.data(), minus.data(), minus.data(), 64), -1.0f);
}

TEST (LoopRender, ASilentLoopKeepsItsSeamAtTheStart)
{
    const auto s = std::make_shared<const kobu::SampleData> (
        "quiet", "/s/quiet.wav", std::vector<float> (24000), std::vector<float> (24000), 48000.0f);
    const auto loop = kobu::renderLoop (requestFor (s, 0, 24000), s, nullptr, 0, nullptr);
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->startCorrelation, 1.0f);
    // Silence scores 1 at each offset, and only a strictly higher score moves the seam from the
    // start.
    EXPECT_EQ (loop->seamOffset, 0);
    EXPECT_EQ (loop->seamCorrelation, 1.0f);
}

// A loop of whole periods of a sine plays round its seam as smoothly as
// anywhere inside it.
TEST (LoopRender, ThePeriodicLoopHasNoStepAtItsSeam)
{
    const auto s = sineSample (48000, 375.0); // 128 frames a period
    // 75 periods of 128 frames make 9600, so the source itself wraps without a jump and any step
    // found comes from the render.
    const auto loop = kobu::renderLoop (requestFor (s, 0, 128 * 75), s, nullptr, 0, nullptr);
    ASSERT_NE (loop, nullptr);
    const auto& L = loop->left;
    ASSERT_EQ (L.size(), 9600u);
    // The steepest change of the sine between two frames: amplitude times 2 pi times 375 / 48000,
    // about 0.0245.
    const double signalStep = 0.5 * 2.0 * kPi * 375.0 / 48000.0;
    double seam = 0.0;
    for (size_t i = 0; i < 1024; ++i)
        seam = std::max (seam, (double) std::abs (L[(i + 1) % L.size()] - L[i]));
    // The step heard when playback goes from the last frame back to the first.
    const double wrap = std::abs (L.front() - L.back());
    EXPECT_LE (wrap, signalStep * 1.05);
    EXPECT_LE (seam, signalStep * 1.05) << "the crossfaded start";
    EXPECT_GT (loop->seamCorrelation, 0.9f);
}
} // namespace
