/*
 * Checks the sample readers, the bar-fitting helpers and the audition player by rendering short,
 * predictable signals and comparing single output frames. The test's own thread takes the audio
 * thread's part: the Voice fixture drives a player and a transport block by block and collects the
 * output, while AuditionPlayerProbe reads the player's private state between blocks. InKey extends
 * that fixture with a fake render and a fake clock, passed in as worker hooks before any request
 * is made, so a test decides when a render finishes and what time it is. State shared with the
 * worker is atomic or guarded by FakeRender's mutex. The last test runs requests from a second
 * thread against live rendering and counts allocations and frees.
 */
#include "kobu/analysis/AuditionPlayer.h"
#include "kobu/Diagnostics.h"
#include "kobu/SampleReaders.h"
#include "kobu/SincKernel.h"
#include "kobu/Transport.h"
#include "kobu/dsp/CubicInterpolate.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

namespace kobu
{
/** What the tests look at inside the player, as the audio thread (the
    test's own thread) would. */
struct AuditionPlayerProbe
{
    static const AuditionPlayer::Voice& voice (const AuditionPlayer& p, int i) { return p.voices[i]; }
    static int activeVoices (const AuditionPlayer& p)
    {
        int n = 0;
        for (const auto& v : p.voices)
            n += v.active ? 1 : 0;
        return n;
    }
    // Gives the first voice that is active, sounding and keyed at once, or null, so a version in
    // key that is still waiting to start is not reported. The pointer leads into the player's own
    // voice array and must not outlive the player.
    static const AuditionPlayer::Voice* keyedVoice (const AuditionPlayer& p)
    {
        for (const auto& v : p.voices)
            if (v.active && v.sounding && v.keyed)
                return &v;
        return nullptr;
    }
    static bool ringsEmpty (const AuditionPlayer& p)
    {
        return p.commands.empty() && p.results.empty() && p.returned.empty() && p.overflow[0] == nullptr;
    }
    static int waitingResults (const AuditionPlayer& p) { return p.results.size(); }
    static uint32_t awaited (const AuditionPlayer& p) { return p.awaitedId.load(); }
    // Sets the counter that request numbers come from, so a test can reach the wrap at UINT32_MAX
    // without making four billion requests.
    static void countFrom (AuditionPlayer& p, uint32_t n) { p.requestCounter.store (n); }
    // The generation is read back as unsigned, the type of the request counter, so ids compare
    // directly with values such as 1u.
    static uint32_t newest (const AuditionPlayer& p) { return (uint32_t) p.generation.load(); }
    /** Fills the return ring and every overflow slot with samples of nobody's. */
    static void fillReturnSide (AuditionPlayer& p)
    {
        // Pushes until the ring refuses, so the ring's capacity need not be known here.
        for (;;)
        {
            auto s = std::make_shared<const SampleData> ("x", "", std::vector<float> (1), std::vector<float> (1),
                                                         48000.0f);
            if (! p.returned.push (std::move (s)))
                break;
        }
        // With the ring full and these slots taken too, a voice that ends has nowhere to hand its
        // sample.
        for (auto& o : p.overflow)
            o = std::make_shared<const SampleData> ("x", "", std::vector<float> (1), std::vector<float> (1), 48000.0f);
    }
};
} // namespace kobu

namespace
{
using kobu::AuditionPlayer;
using Probe = kobu::AuditionPlayerProbe;
using SamplePtr = std::shared_ptr<const kobu::SampleData>;
using namespace std::chrono_literals;

// Both channels carry the same frames, so tests that keep only the left channel lose nothing.
SamplePtr samples (std::vector<float> l, float rate = 48000.0f)
{
    // The copy has to be made before l is moved into the sample, or the right channel would be
    // empty.
    auto r = l;
    return std::make_shared<const kobu::SampleData> ("s", "/s.wav", std::move (l), std::move (r), rate);
}

// Each frame's value is its own index, so an output value tells which position was read: an output
// of 20 means frame 20. The lengths used here stay far below the point where a float stops holding
// whole numbers exactly.
SamplePtr ramp (int frames, float rate)
{
    std::vector<float> l ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        l[(size_t) i] = (float) i;
    return samples (std::move (l), rate);
}

// With every frame equal, the output is the value times the gain, which lays the fades bare.
SamplePtr constant (int frames, float value = 1.0f, float rate = 48000.0f)
{
    return samples (std::vector<float> ((size_t) frames, value), rate);
}

SamplePtr noise (int frames, unsigned seed)
{
    // A fixed seed gives the same frames on every run with the same standard library. The readers
    // are compared with kernels fed from the same data, so the actual values do not matter.
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> l ((size_t) frames);
    for (auto& x : l)
        x = u (gen);
    return samples (std::move (l));
}

/** The player on a transport, rendered block by block as the engine does:
    the tempo stored, the voices added into cleared buffers, the clock
    advanced. `out` keeps every frame rendered so far. */
struct Voice
{
    AuditionPlayer voice;
    kobu::Transport transport;
    int blockSize = 64;
    std::vector<float> l = std::vector<float> (64), r = std::vector<float> (64);
    // Holds the left channel only. block() appends to it even when the player is idle, so an index
    // is the number of frames rendered since construction.
    std::vector<float> out;

    explicit Voice (double bpm = 120.0, int block = 64) : blockSize (block)
    {
        l.resize ((size_t) block);
        r.resize ((size_t) block);
        // Room for 2,097,152 frames, which is 32768 blocks of 64. blocksUntil sleeps 1 ms per
        // block, so its default 10 s adds at most about 10000 of them.
        out.reserve (1u << 21); // so that keeping the frames allocates nothing while blocks render
        transport.setTempo (bpm);
        transport.prepare (48000.0);
        // Comes before tempo() is read below, the same order block() keeps.
        transport.takePendingTempo();
        voice.prepare (48000.0);
        // As the audio thread's blocks tell it: the worker may take a request
        // before the first block runs.
        voice.setTempo (transport.tempo());
    }

    // Returns what render() says, or false without calling it when the player is idle. Anything
    // the player does only while rendering, such as handing a finished sample back, therefore
    // depends on isIdle() staying false until it is done.
    bool block()
    {
        // The voices add to what is in the buffers, so without clearing them the previous block
        // would be heard again.
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        transport.takePendingTempo();
        voice.setTempo (transport.tempo());
        const bool sounded = voice.isIdle() ? false : voice.render (transport, l.data(), r.data(), (int) l.size());
        out.insert (out.end(), l.begin(), l.end());
        transport.advance ((int) l.size());
        return sounded;
    }

    void blocks (int n)
    {
        for (int i = 0; i < n; ++i)
            block();
    }

    /** Renders until the condition holds, at most for the time given. */
    template <typename Fn>
    bool blocksUntil (Fn done, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the time, so one that already holds succeeds without
        // rendering a block.
        while (! done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            block();
            // Blocks render far faster than real time; the pause gives the worker thread a chance
            // to run between them.
            std::this_thread::sleep_for (1ms);
        }
        return true;
    }
};

// ---- readers ------------------------------------------------------------------------

TEST (SampleReaderTest, EachStepReachesAsFarAsItsKernel)
{
    // An impulse read from further and further away: the cubic reaches two
    // frames, the sinc min (step, 4) x 11.
    std::vector<float> l (400, 0.0f);
    // A single frame that is not 0: a read gives something other than 0 only if its kernel reaches
    // frame 200.
    l[200] = 1.0f;
    const auto s = samples (l);
    struct Case
    {
        double step, reaches, missesFrom;
    };
    // Step 1.18 still takes the cubic, 1.19 already the sinc. The sinc's half-width is 1.19 x 11 =
    // 13.09 frames, so 12.9 is heard and 13.2 is not; at step 8 it is held to 4 x 11 = 44, between
    // 43.5 and 44.5.
    for (const Case c : { Case { 1.18, 1.5, 2.5 }, Case { 1.19, 12.9, 13.2 }, Case { 8.0, 43.5, 44.5 } })
        for (const double side : { -1.0, 1.0 })
        {
            float a, b, unused;
            kobu::readSampleClamped (*s, 200.0 + side * c.reaches, c.step, a, unused);
            kobu::readSampleClamped (*s, 200.0 + side * c.missesFrom, c.step, b, unused);
            EXPECT_NE (a, 0.0f) << c.step << " at " << side * c.reaches;
            EXPECT_EQ (b, 0.0f) << c.step << " at " << side * c.missesFrom;
        }
    EXPECT_NEAR (kobu::sincHalfWidth (1.19), 13.09, 1e-9);
    EXPECT_DOUBLE_EQ (kobu::sincHalfWidth (8.0), 44.0);
}

TEST (SampleReaderTest, InsideTheSampleBothReadersAgreeWithTheKernels)
{
    const auto s = noise (1000, 7);
    const auto& L = s->left;
    // These positions lie more than 44 frames, the widest reach, from both ends of the 1000
    // frames, so no edge rule takes part and both readers must give the same result. The whole
    // number covers a fraction of 0.
    for (const double p : { 500.0, 500.25, 611.7 })
    {
        float l, r, ll, lr;
        kobu::readSampleClamped (*s, p, 1.18, l, r);
        kobu::readSampleLooped (*s, p, 1.18, ll, lr);
        const auto i = (size_t) std::floor (p);
        const float t = (float) (p - std::floor (p));
        // Compared without a tolerance: the reader has to give exactly what the kernel gives for
        // the frames at i - 1 to i + 2.
        EXPECT_EQ (l, kobu::cubicInterpolate (L[i - 1], L[i], L[i + 1], L[i + 2], t));
        EXPECT_EQ (ll, l);
        for (const double step : { 1.19, 2.5, 8.0 })
        {
            kobu::readSampleClamped (*s, p, step, l, r);
            kobu::readSampleLooped (*s, p, step, ll, lr);
            const auto x = kobu::sincReadStereo (s->left.data(), s->right.data(), 0, p, step);
            EXPECT_EQ (l, x.left) << step;
            EXPECT_EQ (ll, x.left) << step;
        }
    }
}

TEST (SampleReaderTest, EachReaderHasItsOwnEdgeRule)
{
    const auto s = noise (300, 11);
    const auto& L = s->left;
    const int n = 300;
    float l, r;

    // Clamped cubic: the first frame for taps before the start, 0 at or past the end.
    kobu::readSampleClamped (*s, -0.5, 1.0, l, r);
    EXPECT_EQ (l, kobu::cubicInterpolate (L[0], L[0], L[0], L[1], 0.5f));
    // Position 298.5 has taps 297, 298, 299 and 300; the last is past the end and counts as 0.
    kobu::readSampleClamped (*s, n - 1.5, 1.0, l, r);
    EXPECT_EQ (l, kobu::cubicInterpolate (L[n - 3], L[n - 2], L[n - 1], 0.0f, 0.5f));

    // Looped cubic: wraps both ways, so a read just before the start and one
    // just before the end see the same four frames.
    float a, b;
    // The taps -2, -1, 0 and 1 wrap to 298, 299, 0 and 1; position 299.5 has taps 298 to 301,
    // which wrap to the same frames.
    kobu::readSampleLooped (*s, -0.5, 1.0, a, r);
    kobu::readSampleLooped (*s, n - 0.5, 1.0, b, r);
    EXPECT_EQ (a, kobu::cubicInterpolate (L[n - 2], L[n - 1], L[0], L[1], 0.5f));
    EXPECT_EQ (a, b);

    // Sinc: the clamped reader hears silence outside (its weights still
    // count); the looped one the other end.
    const auto one = constant (300);
    kobu::readSampleClamped (*one, 0.0, 2.0, l, r);
    float inside = 0.0f, all = 0.0f;
    // At step 2 the sinc reaches 2 x 11 = 22 frames each way. Read at frame 0, the taps from k = 0
    // up fall inside the sample, and dividing by the sum of all weights gives the expected level.
    for (int k = -22; k <= 22; ++k)
    {
        all += kobu::sincWeight (k, 2.0);
        inside += k >= 0 ? kobu::sincWeight (k, 2.0) : 0.0f;
    }
    EXPECT_NEAR (l, inside / all, 1e-5f) << "the taps before the start are silent, not the first frame";
    // Wrapped, each tap finds a 1, so the weighted mean is 1 again.
    kobu::readSampleLooped (*one, 0.0, 2.0, l, r);
    EXPECT_NEAR (l, 1.0f, 1e-5f);
    kobu::readSampleLooped (*s, -3.0, 2.0, a, r);
    kobu::readSampleLooped (*s, n - 3.0, 2.0, b, r);
    EXPECT_NEAR (a, b, 1e-6f);
    // 320.25 is one loop length past 20.25. At step 8 the kernel reaches 44 frames, so the second
    // read also crosses the start. The tolerance allows for rounding in the larger position.
    kobu::readSampleLooped (*s, n + 20.25, 8.0, a, r);
    kobu::readSampleLooped (*s, 20.25, 8.0, b, r);
    EXPECT_NEAR (a, b, 1e-6f);
}

// ---- shared functions ------------------------------------------------------------

TEST (AuditionBarsTest, ALoopFitsTheNearestPowerOfTwoBars)
{
    struct Case
    {
        double seconds, bpm, bars;
    };
    // Worked as length over bar length: 2.1 s at 90 BPM is 2.1 / 2.667 = 0.79 bars, giving 1; 3 s
    // at 120 is 1.5 bars, giving 2; 6 s is 3 bars, giving 4, so these midpoints go up. A length of
    // 0 still gives 1 bar, and 600 s, 300 bars, is held to 16.
    for (const Case c : { Case { 2.1, 120.0, 1.0 }, Case { 2.1, 90.0, 1.0 }, Case { 3.0, 120.0, 2.0 },
                          Case { 0.0, 120.0, 1.0 }, Case { 1.8, 100.0, 1.0 }, Case { 6.0, 120.0, 4.0 },
                          Case { 30.0, 120.0, 16.0 }, Case { 600.0, 120.0, 16.0 } })
        EXPECT_EQ (kobu::fitBars (c.seconds, c.bpm), c.bars) << c.seconds << " s at " << c.bpm;
}

TEST (AuditionBarsTest, TheNextBarLineIsTheCurrentOneOnItsFirstSample)
{
    for (const double bpm : { 120.0, 124.0 }) // 124: bar lines fall between samples
    {
        kobu::Transport t;
        t.setTempo (bpm);
        t.prepare (48000.0);
        t.takePendingTempo();
        for (const int bar : { 0, 1, 3 })
        {
            // The first sample of the bar. Asked exactly there, the answer is that bar's own beat;
            // one sample later it is already the next bar, 4 beats on.
            const int64_t at = t.sampleAtBar (bar);
            EXPECT_EQ (kobu::nextBarBeat (t, at), 4.0 * bar) << bpm;
            EXPECT_EQ (kobu::nextBarBeat (t, at + 1), 4.0 * (bar + 1)) << bpm;
            // Bar 0 starts at sample 0, which has no sample before it.
            if (at > 0)
            {
                EXPECT_EQ (kobu::nextBarBeat (t, at - 1), 4.0 * bar) << bpm;
            }
        }
    }
}

// ---- voices ---------------------------------------------------------------------

TEST (AuditionPlayerTest, PlaysTheSampleAtItsGainThenFallsSilent)
{
    Voice v;
    EXPECT_TRUE (v.voice.isIdle());
    EXPECT_LT (v.voice.position(), 0.0f);
    ASSERT_TRUE (v.voice.play (ramp (1000, 48000.0f), 0.0f, false));
    EXPECT_FALSE (v.voice.isIdle());
    ASSERT_TRUE (v.block());
    // The fade-in lasts 24 frames and the fade-out begins 240 frames before the end, so frames 30
    // and 63 of the ramp come out unchanged.
    EXPECT_FLOAT_EQ (v.l[30], 30.0f) << "past the fade-in, as it is";
    EXPECT_FLOAT_EQ (v.r[63], 63.0f);
    EXPECT_GT (v.voice.position(), 0.0f);
    // Sixteen blocks in all, 1024 frames, so out[1000] exists and is the first frame after the
    // sample.
    v.blocks (15); // past the end
    EXPECT_EQ (v.out[1000], 0.0f);
    EXPECT_LT (v.voice.position(), 0.0f);
    EXPECT_TRUE (v.voice.isIdle());
    EXPECT_FALSE (v.block());
}

TEST (AuditionPlayerTest, MovedAndOtherRateSamplesPlayAtTheirSpeed)
{
    Voice v;
    v.voice.play (ramp (2000, 24000.0f), -6.0f, false);
    v.block();
    // Output frame 40 reads 40 x 24000 / 48000 = frame 20, and -6 dB is a factor of 10^(-6/20) =
    // 0.501187.
    EXPECT_NEAR (v.l[40], 20.0f * 0.501187f, 1e-3f) << "half the rate, and -6 dB";
    v.voice.play (ramp (2000, 96000.0f), 0.0f, false);
    v.blocks (2);
    // At twice the rate the new sample is at frame 80. The old one has reached output frame 104,
    // so it reads 52 at -6 dB, and 40 of its 240 fade-out frames have passed, leaving 200/240.
    EXPECT_NEAR (v.out[64 + 40], 80.0f + 52.0f * 0.501187f * (200.0f / 240.0f), 1e-3f)
        << "twice the rate, over the first one's fade-out";
    v.voice.stop();
    // 320 frames, longer than the 240-frame fade-out that a stop starts.
    v.blocks (5);
    EXPECT_FALSE (v.block());
    EXPECT_LT (v.voice.position(), 0.0f);
}

TEST (AuditionPlayerTest, TheAudioThreadNeitherAllocatesNorFrees)
{
    Voice v;
    // A weak pointer watches the sample without keeping it alive. The inner scope drops the test's
    // own reference, so afterwards only the player holds it.
    std::weak_ptr<const kobu::SampleData> first;
    {
        auto s = ramp (100, 48000.0f);
        first = s;
        v.voice.play (std::move (s), 0.0f, false);
    }
    v.voice.play (ramp (100, 48000.0f), 0.0f, false);
    {
        kobu::test::ScopedAllocationCounter allocations;
        // 256 frames, so the 100-frame sample also ends and is let go of while the count runs.
        for (int i = 0; i < 4; ++i)
            v.block();
        EXPECT_EQ (allocations.count(), 0u);
    }
    EXPECT_FALSE (first.expired()) << "what the audio thread let go of waits for the message thread";
    // Called outside the counted scope, because this is where the sample is freed.
    v.voice.collectGarbage();
    EXPECT_TRUE (first.expired());
}

TEST (AuditionPlayerTest, EveryVoiceFadesInAndAOneShotFadesOutAtItsEnd)
{
    Voice v;
    v.voice.play (constant (1000), 0.0f, false);
    v.blocks (20);
    // The fade-in starts at 0, not at the first step: frame 0 is silent, frame 12 is at one half,
    // and frame 24 is the first at full level.
    for (int i = 0; i < 24; ++i)
        EXPECT_NEAR (v.out[(size_t) i], i / 24.0f, 1e-6f) << i;
    for (int i = 24; i < 760; ++i)
        ASSERT_FLOAT_EQ (v.out[(size_t) i], 1.0f) << i;
    // The last 240 frames fall in a straight line to silence.
    for (int i = 760; i < 1000; ++i)
        EXPECT_NEAR (v.out[(size_t) i], (1000 - i) / 240.0f, 1.0f / 240.0f + 1e-5f) << i;
    // The level above is allowed to be one step off; this holds each step to 1/240, so the line
    // has to be straight. It begins at 761 because it looks back at frame 760.
    for (int i = 761; i < 1000; ++i)
        EXPECT_NEAR (v.out[(size_t) i - 1] - v.out[(size_t) i], 1.0f / 240.0f, 1e-4f) << i;
    for (size_t i = 1000; i < v.out.size(); ++i)
        ASSERT_EQ (v.out[i], 0.0f) << i;

    // Shorter than the fade: it fades over what there is.
    Voice w;
    w.voice.play (constant (100), 0.0f, false);
    w.blocks (3);
    EXPECT_GT (w.out[50], w.out[60]);
    EXPECT_EQ (w.out[100], 0.0f);
}

TEST (AuditionPlayerTest, ASyncedLoopWaitsForTheNextBarLine)
{
    for (const double bpm : { 120.0, 124.0 })
    {
        Voice v (bpm);
        // The transport plays from the first block on, so a transport sample number is also an
        // index into out.
        v.transport.setPlaying (true);
        // 19200 frames, while a bar is 96000 frames at 120 BPM and about 92903 at 124.
        v.blocks (300); // into the first bar
        const int64_t startAt = v.transport.sampleAtBar (1);
        const auto before = (int64_t) v.out.size();
        ASSERT_LT (before, startAt);
        v.voice.play (constant (48000 * 2), 0.0f, true);
        v.block();
        // Position 0 means requested but not yet heard, whereas a negative position means that
        // nothing is playing.
        EXPECT_EQ (v.voice.position(), 0.0f) << "waiting";
        // Goes on 64 frames past the line, so that the frames checked after it have been rendered.
        while ((int64_t) v.out.size() < startAt + 64)
            v.block();
        for (int64_t i = before; i <= startAt; ++i)
            ASSERT_EQ (v.out[(size_t) i], 0.0f) << bpm << " at " << i; // at the line the fade-in is 0
        EXPECT_FLOAT_EQ (v.out[(size_t) startAt + 1], 1.0f / 24.0f) << bpm;
        EXPECT_FLOAT_EQ (v.out[(size_t) startAt + 30], 1.0f) << bpm;
    }
}

TEST (AuditionPlayerTest, ASyncedLoopKeepsItsPhaseWhenTheTransportStopsAndStarts)
{
    // A one-bar ramp at 120 BPM reads one frame per frame, so each output
    // frame is one more than the last, across every change of the clock.
    Voice v (120.0);
    v.voice.play (ramp (96000, 48000.0f), 0.0f, true);
    v.blocks (10);
    v.transport.setPlaying (true);
    v.blocks (20);
    v.transport.setPlaying (false);
    v.blocks (20);
    v.transport.setPlaying (true);
    v.blocks (20);
    // Each change of clock holds one frame; nothing jumps.
    int held = 0;
    // Starts after the 24-frame fade-in, during which the gain would also change the difference
    // between frames.
    for (size_t i = 31; i < v.out.size(); ++i)
    {
        const float d = v.out[i] - v.out[i - 1];
        if (std::fabs (d) < 1e-2f)
            ++held;
        else
            ASSERT_NEAR (d, 1.0f, 1e-2f) << i;
    }
    EXPECT_EQ (held, 3);
    // 70 blocks make 4480 frames, so the last index is 4479. Three held frames put the ramp 3
    // behind, at 4476, which is the size less 4.
    EXPECT_NEAR (v.out.back(), (float) v.out.size() - 4.0f, 1e-2f);
}

TEST (AuditionPlayerTest, EightRequestsBetweenTwoBlocksDropTheEighth)
{
    Voice v;
    std::vector<SamplePtr> kept;
    for (int i = 0; i < 8; ++i)
    {
        // The values 1 to 8 tell the requests apart in the output. Since no block runs in between,
        // nothing takes the requests out until the loop is over.
        kept.push_back (constant (4800, (float) (i + 1)));
        EXPECT_EQ (v.voice.play (kept.back(), 0.0f, false), i < 7) << i;
    }
    v.blocks (6);
    // Frame 320 is past both the 24-frame fade-in and the 240-frame fade-out, so the one voice
    // left is heard at its own value.
    EXPECT_FLOAT_EQ (v.out[320], 7.0f) << "the seventh plays, the others faded out";
}

TEST (AuditionPlayerTest, ASampleOfNoFramesActsAsStop)
{
    Voice v;
    v.voice.play (constant (48000), 0.0f, false);
    v.blocks (2);
    v.voice.play (samples ({}), 0.0f, false);
    // 320 frames, enough for the playing sample's 240-frame fade-out to finish.
    v.blocks (5);
    EXPECT_EQ (v.out.back(), 0.0f);
    EXPECT_LT (v.voice.position(), 0.0f);
    EXPECT_TRUE (v.voice.isIdle());
}

TEST (AuditionPlayerTest, PrepareSilencesAndEmptiesEverything)
{
    Voice v;
    std::weak_ptr<const kobu::SampleData> playing, waiting;
    {
        auto a = constant (48000);
        auto b = constant (48000, 2.0f);
        playing = a;
        waiting = b;
        v.voice.play (std::move (a), 0.0f, true);
        v.block();
        // No block follows, so this request has not been taken up when prepare() runs.
        v.voice.play (std::move (b), 0.0f, false);
    }
    v.voice.prepare (48000.0);
    // Both samples are gone without a call to collectGarbage(), so prepare() itself drops the last
    // references, and the player is idle at once, with no fade.
    EXPECT_TRUE (playing.expired());
    EXPECT_TRUE (waiting.expired());
    EXPECT_TRUE (Probe::ringsEmpty (v.voice));
    EXPECT_EQ (Probe::activeVoices (v.voice), 0);
    EXPECT_LT (v.voice.position(), 0.0f);
    EXPECT_TRUE (v.voice.isIdle());
    EXPECT_FALSE (v.block());
}

TEST (AuditionPlayerTest, WithNoRoomToHandItBackAVoiceKeepsItsSample)
{
    Voice v;
    std::weak_ptr<const kobu::SampleData> gone;
    {
        auto s = constant (100);
        gone = s;
        v.voice.play (std::move (s), 0.0f, false);
    }
    v.block(); // the voice sounds
    Probe::fillReturnSide (v.voice);
    // With the block before, 256 frames, so the 100-frame sample is over.
    v.blocks (3); // and ends, with nowhere to put its sample
    EXPECT_EQ (Probe::activeVoices (v.voice), 0);
    EXPECT_FALSE (gone.expired()) << "kept, not freed here";
    EXPECT_NE (Probe::voice (v.voice, 0).sample, nullptr);
    // Frees the filler samples and so makes room. The sample under test is still held by its voice
    // and survives this.
    v.voice.collectGarbage();
    // isIdle() must still be false here although no voice is active, or block() would skip
    // render() and the sample would stay in the voice.
    v.block(); // the flush now has room
    EXPECT_EQ (Probe::voice (v.voice, 0).sample, nullptr);
    EXPECT_FALSE (gone.expired());
    v.voice.collectGarbage();
    EXPECT_TRUE (gone.expired());
    v.blocks (2);
    v.voice.collectGarbage();
    EXPECT_TRUE (Probe::ringsEmpty (v.voice));
    EXPECT_TRUE (v.voice.isIdle());
}

// ---- in key ---------------------------------------------------------------------

/** A stand-in for the stretch render: a version of the requested length
    whose every frame is `value`, made at once or when the gate opens. It
    records what it was asked for. */
struct FakeRender
{
    // Guards gated, started, asked and finished, which the worker writes or reads while the test
    // looks at them. value is atomic instead, so a test can set it without the lock.
    std::mutex lock;
    // Signals both ways: to the test that a render has started, and to the render that the gate is
    // open.
    std::condition_variable changed;
    // Tests set this before their first request, when no render can be running, and clear it
    // through open().
    bool gated = false;
    int started = 0;
    std::vector<kobu::LoopRenderRequest> asked;
    std::vector<uint32_t> finished; ///< ids of renders that gave a version
    std::atomic<float> value { 1.0f };

    kobu::RenderedLoopPtr operator() (const kobu::LoopRenderRequest& q, const kobu::Relaxed<int32_t>* generation,
                                      int32_t id)
    {
        std::unique_lock<std::mutex> l (lock);
        // Recorded before waiting at the gate, so the request can be inspected while its render is
        // held.
        asked.push_back (q);
        ++started;
        changed.notify_all();
        // The wait gives up the lock, so waitStarted(), startedCount() and open() can run while a
        // render is held.
        changed.wait (l, [&] { return ! gated; });
        // Checked after the gate, so a newer request or a stop that came during the wait makes
        // this render give nothing, and its id does not appear in finished.
        if (generation->load() != id)
            return nullptr; // as the real render gives up
        auto loop = std::make_unique<kobu::RenderedLoop>();
        loop->outputLength = q.outputLength();
        // The length need not be whole: 32 beats at 124 BPM are 743225.8 frames, so 743226 are
        // filled.
        const auto n = (size_t) std::ceil (loop->outputLength);
        loop->left.assign (n, value.load());
        loop->right.assign (n, value.load());
        finished.push_back ((uint32_t) id);
        return loop;
    }

    void open()
    {
        std::lock_guard<std::mutex> l (lock);
        gated = false;
        changed.notify_all();
    }

    bool waitStarted (int n)
    {
        std::unique_lock<std::mutex> l (lock);
        // The predicate is checked first, so a render that started before this call is not missed.
        // Gives false after 10 s.
        return changed.wait_for (l, 10s, [&] { return started >= n; });
    }

    int startedCount()
    {
        std::lock_guard<std::mutex> l (lock);
        return started;
    }
};

// Time in milliseconds that moves only when a test stores a new value; atomic because the worker
// reads it from its own thread.
struct FakeClock
{
    std::atomic<double> now { 1000.0 };
    std::atomic<int> reads { 0 };
};

struct InKey : Voice
{
    std::shared_ptr<FakeRender> render = std::make_shared<FakeRender>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    explicit InKey (double bpm = 120.0) : Voice (bpm)
    {
        AuditionPlayer::WorkerHooks h;
        // The hooks hold their own shared references. InKey's members are destroyed before the
        // player in its base, so a worker still running then would otherwise use fakes that are
        // gone.
        auto r = render;
        auto c = clock;
        h.render = [r] (const kobu::LoopRenderRequest& q, SamplePtr, const kobu::Relaxed<int32_t>* g, int32_t id)
        { return (*r) (q, g, id); };
        h.nowMs = [c]
        {
            // Counted before the time is loaded: a read that is counted after a test stored a new
            // time is sure to return that time.
            ++c->reads;
            return c->now.load();
        };
        // Returns at once, so the worker's waits cost no real time.
        h.sleepMs = [] (int) {};
        voice.setWorkerHooks (std::move (h));
    }

    // The keyed voice plays a rendered version, not s itself, so its origin is recognised by
    // address. Two samples with equal frames still count as different.
    bool keyedFrom (const SamplePtr& s)
    {
        const auto* k = Probe::keyedVoice (voice);
        return k != nullptr && k->source == s.get();
    }
};

TEST (AuditionInKeyTest, SemitonesAreClampedToTwoOctaves)
{
    struct Case
    {
        int semitones;
        double factor;
    };
    // 30 semitones are held to 24, two octaves, so the factor is 2^(24/12) = 4; -3 is within range
    // and gives 2^(-3/12).
    for (const Case c : { Case { 30, 4.0 }, Case { -30, 0.25 }, Case { -3, std::pow (2.0, -0.25) }, Case { 0, 1.0 } })
    {
        InKey v;
        const auto s = constant (48000);
        v.voice.playMoved (s, -6.0f, c.semitones);
        ASSERT_TRUE (v.blocksUntil ([&] { return v.keyedFrom (s); })) << c.semitones;
        std::lock_guard<std::mutex> l (v.render->lock);
        ASSERT_EQ (v.render->asked.size(), 1u);
        EXPECT_DOUBLE_EQ (v.render->asked[0].settings.pitchFactor, c.factor) << c.semitones;
    }
}

TEST (AuditionInKeyTest, RequestNumbersStepOverZero)
{
    // 0 means no request, so the largest number is followed by 1.
    InKey v;
    Probe::countFrom (v.voice, UINT32_MAX);
    const auto s = constant (48000);
    v.voice.playMoved (s, 0.0f, 1);
    EXPECT_EQ (Probe::newest (v.voice), 1u);
    ASSERT_TRUE (v.blocksUntil ([&] { return v.keyedFrom (s); })) << "request 1 is awaited and played";
}

TEST (AuditionInKeyTest, TheVersionIsFittedToBarsAtTheTempo)
{
    // A 1.8 s loop at 100 BPM: 0.75 bars, so one bar of 4 beats; the
    // stretcher is asked for 48000 x 60 / 100 x 4 output frames.
    InKey v (100.0);
    const auto s = constant (86400);
    v.voice.playMoved (s, 0.0f, 2);
    ASSERT_TRUE (v.blocksUntil ([&] { return v.keyedFrom (s); }));
    {
        std::lock_guard<std::mutex> l (v.render->lock);
        const auto& q = v.render->asked.at (0);
        // One bar at 100 BPM is 115200 frames, so the ratio is 115200 / 86400 = 1.333.
        EXPECT_DOUBLE_EQ (q.settings.timeRatio, 48000.0 * 60.0 / 100.0 * 4.0 / 86400.0);
        EXPECT_EQ (q.settings.engine, kobu::EngineRubberBand);
        EXPECT_EQ (q.settings.sigBlock, 8192);
        EXPECT_EQ (q.settings.sigInterval, 512);
        EXPECT_EQ (q.deviceRate, 48000u);
    }
    const auto* k = Probe::keyedVoice (v.voice);
    EXPECT_EQ (k->loopBeats, 4.0);
    EXPECT_NEAR (k->sample->frames, 115200, 1);
    EXPECT_EQ (k->sample->path, "audition in key");
    v.blocks (4);
    EXPECT_NEAR (v.out.back(), 1.0f, 1e-5f) << "the version at 0 dB";
}

TEST (AuditionInKeyTest, NoTempoYetMeansOneHundredAndTwenty)
{
    InKey v;
    const auto s = constant (96000);
    v.voice.playMoved (s, 0.0f, 0); // nobody stores a tempo: no block runs
    ASSERT_TRUE (v.render->waitStarted (1));
    std::lock_guard<std::mutex> l (v.render->lock);
    EXPECT_DOUBLE_EQ (v.render->asked[0].settings.timeRatio, 48000.0 * 60.0 / 120.0 * 4.0 / 96000.0);
}

TEST (AuditionInKeyTest, OfTwoQuickRequestsOnlyTheSecondIsRenderedAndPlayed)
{
    InKey v;
    v.render->gated = true;
    const auto a = constant (48000);
    const auto b = constant (48000);
    v.voice.playMoved (a, 0.0f, 1);
    ASSERT_TRUE (v.render->waitStarted (1)); // a renders
    // Makes a's render out of date while it is held at the gate, so it returns nothing once the
    // gate opens.
    v.voice.playMoved (b, 0.0f, 2);
    v.render->open();
    ASSERT_TRUE (v.blocksUntil ([&] { return v.keyedFrom (b); }));
    v.blocks (10);
    std::lock_guard<std::mutex> l (v.render->lock);
    // Just one render gave a version, and since keyedFrom(b) holds, it was b's.
    ASSERT_EQ (v.render->finished.size(), 1u);
    EXPECT_EQ (v.render->asked.back().sampleId, b.get());
    EXPECT_FALSE (v.keyedFrom (a));
    EXPECT_EQ (Probe::activeVoices (v.voice), 1);
}

TEST (AuditionInKeyTest, AStopDuringARenderPostsNothing)
{
    InKey v;
    v.render->gated = true;
    const auto a = constant (48000);
    v.voice.playMoved (a, 0.0f, 1);
    ASSERT_TRUE (v.render->waitStarted (1));
    v.block();
    EXPECT_EQ (v.voice.position(), 0.0f) << "awaited";
    v.voice.stop();
    v.render->open();
    // Real time for the worker to leave the gate and, if it were going to, post a result.
    std::this_thread::sleep_for (100ms);
    v.blocks (5);
    EXPECT_EQ (Probe::waitingResults (v.voice), 0);
    EXPECT_EQ (Probe::activeVoices (v.voice), 0);
    EXPECT_LT (v.voice.position(), 0.0f);
    EXPECT_TRUE (v.voice.isIdle());
}

TEST (AuditionInKeyTest, LoopsTooShortOrTooLongToRenderPlayAsTheyAreSynced)
{
    struct Case
    {
        const char* what;
        int frames;
        double bpm;
    };
    // One frame renders nothing; 50 s at 80 BPM fits 16 bars, 48 s.
    for (const Case c : { Case { "one frame", 1, 120.0 }, Case { "48 s", 48000 * 50, 80.0 } })
    {
        InKey v (c.bpm);
        const auto s = constant (c.frames);
        v.block();
        v.voice.playMoved (s, 0.0f, 3);
        ASSERT_TRUE (v.blocksUntil ([&] { return Probe::activeVoices (v.voice) == 1; })) << c.what;
        const auto& voice = Probe::voice (v.voice, 0);
        // The voice holds the very sample that was passed in, not a version made from it.
        EXPECT_EQ (voice.sample, s) << c.what;
        EXPECT_TRUE (voice.synced) << c.what;
        EXPECT_FALSE (voice.keyed) << c.what;
        EXPECT_EQ (v.render->startedCount(), 0) << c.what;
    }
}

TEST (AuditionInKeyTest, AHeldTempoChangeRendersAgainAndCrossfadesInPhase)
{
    // Eight bars, so the phase cannot wrap while the test runs.
    InKey v (120.0);
    const auto s = constant (96000 * 8);
    v.voice.playMoved (s, 0.0f, 0);
    ASSERT_TRUE (v.blocksUntil ([&] { return v.keyedFrom (s); }));
    v.blocks (200);
    // Keeps rendering until the worker has read the clock the given number of times more, counted
    // from now. This shows that the worker has looked at the time without relying on a real delay.
    const auto waitReads = [&] (int more)
    {
        const int target = v.clock->reads.load() + more;
        return v.blocksUntil ([&] { return v.clock->reads.load() >= target; });
    };

    // Moved and moved back within 250 ms: nothing.
    v.transport.setTempo (124.0);
    ASSERT_TRUE (waitReads (1));
    v.clock->now = 1100.0;
    v.transport.setTempo (120.0);
    v.blocks (1);
    std::this_thread::sleep_for (60ms);
    // 400 ms after the first move, well over the limit, but the tempo is back at 120, so there is
    // nothing to render.
    v.clock->now = 1400.0;
    v.blocks (1);
    std::this_thread::sleep_for (60ms);
    EXPECT_EQ (v.render->startedCount(), 1);

    // Moved and held: rendered again once 250 ms have passed, not before.
    v.render->value = 3.0f;
    v.clock->now = 2000.0;
    v.transport.setTempo (124.0);
    ASSERT_TRUE (waitReads (1)); // the change is seen at 2000
    v.clock->now = 2249.0;
    ASSERT_TRUE (waitReads (2));
    EXPECT_EQ (v.render->startedCount(), 1) << "249 ms";
    const float phaseBefore = v.voice.position();
    const auto outBefore = v.out.size();
    v.clock->now = 2250.0;
    // Waits until the new version dominates and the old voice has finished fading, so the whole
    // swap is in out.
    ASSERT_TRUE (v.blocksUntil ([&] { return v.out.back() > 1.5f && Probe::activeVoices (v.voice) == 1; }));
    v.blocks (10);
    EXPECT_EQ (v.render->startedCount(), 2);
    {
        std::lock_guard<std::mutex> l (v.render->lock);
        EXPECT_DOUBLE_EQ (v.render->asked[1].settings.timeRatio, 48000.0 * 60.0 / 124.0 * 32.0 / 768000.0)
            << "the same bars at the new tempo";
    }
    // The swap: from 1 to 3 over 240 frames, each frame a little louder.
    size_t swap = outBefore;
    // The crossfade climbs by 2 / 240 = 0.0083 a frame, so its first step already passes 1.001.
    while (swap < v.out.size() && v.out[swap] < 1.001f)
        ++swap;
    ASSERT_LT (swap + 240, v.out.size());
    EXPECT_NEAR (v.out[swap + 120], 2.0f, 0.03f);
    EXPECT_NEAR (v.out[swap + 239], 3.0f, 0.03f);
    for (size_t i = swap; i < swap + 240; ++i)
        ASSERT_GE (v.out[i] + 1e-5f, v.out[i - 1]) << i - swap;
    EXPECT_NEAR (v.out[swap + 300], 3.0f, 1e-5f);
    // In phase: the loop's position ran on through the swap.
    EXPECT_GE (v.voice.position(), phaseBefore);
    const float blocksPassed = (float) (v.out.size() - outBefore);
    // Position is a fraction of the loop, which is about 743226 frames at 124 BPM. Starting over
    // at the swap would throw it off by more than the tolerance.
    EXPECT_NEAR (v.voice.position() - phaseBefore, blocksPassed / (32.0f * 48000.0f * 60.0f / 124.0f), 2e-3f);
}

TEST (AuditionInKeyTest, AWorkerThatCannotStartPlaysTheLoopSyncedAndSaysSo)
{
    Voice v;
    AuditionPlayer::WorkerHooks h;
    // Throws the same kind of exception that std::thread throws when the system cannot start a
    // thread.
    h.startThread = [] (std::function<void()>) -> std::thread
    { throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again)); };
    v.voice.setWorkerHooks (std::move (h));
    // Counts the audition lines in the whole diagnostics text. Lines from before may already be
    // there, so the test compares counts before and after.
    const auto countLines = []
    {
        int n = 0;
        for (const auto& line : juce::StringArray::fromLines (kobu::readDiagnostics()))
            n += line.contains ("  audition: ") ? 1 : 0;
        return n;
    };
    const int before = countLines();
    const auto s = constant (96000);
    EXPECT_TRUE (v.voice.playMoved (s, 0.0f, 5));
    EXPECT_EQ (countLines(), before + 1);
    v.block();
    const auto& voice = Probe::voice (v.voice, 0);
    EXPECT_TRUE (voice.active);
    EXPECT_TRUE (voice.synced);
    EXPECT_EQ (voice.sample, s);
}

TEST (AuditionInKeyTest, DestroyingThePlayerMidRenderReturnsPromptly)
{
    // Built without the fixture, because the test has to destroy the player itself and time that
    // against the render.
    auto player = std::make_unique<AuditionPlayer>();
    player->prepare (48000.0);
    player->setTempo (60.0);
    std::atomic<int> started { 0 };
    std::atomic<bool> gaveUp { false };
    AuditionPlayer::WorkerHooks h;
    h.render = [&] (const kobu::LoopRenderRequest& q, SamplePtr s, const kobu::Relaxed<int32_t>* g, int32_t id)
    {
        ++started;
        // The real render runs here, so its own checks of the generation are what is tested.
        auto loop = kobu::renderLoop (q, std::move (s), g, id, nullptr);
        gaveUp = loop == nullptr;
        return loop;
    };
    player->setWorkerHooks (std::move (h));
    // 40 s at 60 BPM: 10 bars fit 8, 32 s to render twice over.
    player->playMoved (noise (48000 * 40, 3), 0.0f, 3);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (started.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (1ms);
    ASSERT_EQ (started.load(), 1);
    std::this_thread::sleep_for (30ms);
    player.reset();
    // Read straight after the reset, so the destructor must have waited for the render to return.
    EXPECT_TRUE (gaveUp.load()) << "the render stopped at a check, not after its 32 s of work";
}

TEST (AuditionInKeyTest, TheAudioThreadNeitherAllocatesNorFreesUnderChurn)
{
    Voice v (120.0);
    std::atomic<bool> done { false };
    std::atomic<int> keyedSeen { 0 }; // blocks the audio thread played a version in key
    // This thread takes the message thread's part, making, stopping and collecting samples, while
    // the test's thread renders.
    std::thread churn (
        [&]
        {
            // New samples every time, so a sample the audio thread let go
            // of last would be freed there.
            for (int round = 0; ! done.load(); ++round)
            {
                switch (round % 6)
                {
                    case 0: v.voice.play (noise (9600, (unsigned) round), -6.0f, true); break;
                    case 1: v.voice.play (noise (4800, (unsigned) round), -6.0f, false); break;
                    case 2: v.voice.playMoved (noise (12000, (unsigned) round), -6.0f, round % 5 - 2); break;
                    case 3: v.voice.playMoved (noise (12000, (unsigned) round), -6.0f, 3); break;
                    case 4: v.voice.stop(); break;
                    default: v.voice.collectGarbage(); break;
                }
                if (round % 6 == 3)
                {
                    // The version in key is rendered on the worker: it plays
                    // before the next change, however long a busy machine
                    // takes to make it.
                    const int before = keyedSeen.load();
                    const auto deadline = std::chrono::steady_clock::now() + 30s;
                    // done is part of the condition so that the join at the end does not have to
                    // wait out the 30 s.
                    while (keyedSeen.load() == before && ! done.load() && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for (1ms);
                    std::this_thread::sleep_for (100ms);
                }
                else
                    std::this_thread::sleep_for (3ms);
            }
            v.voice.collectGarbage();
        });
    int keyedBlocks = 0;
    {
        // The churn thread allocates the whole time, so the zeros below can hold only if the
        // counter leaves that thread out.
        kobu::test::ScopedAllocationCounter allocations;
        // 10,000 blocks, and on until a version in key has played.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // The deadline matters only if no version in key has played by block 10000.
        for (int i = 0; i < 10000 || (keyedBlocks == 0 && std::chrono::steady_clock::now() < deadline); ++i)
        {
            // Starting the transport part way through covers requests and swaps on both the
            // stopped and the running clock.
            if (i == 2000)
                v.transport.setPlaying (true);
            // The steps of block() without appending to out, which could outgrow its reserved room
            // in a long run and be counted as an allocation.
            v.transport.takePendingTempo();
            v.voice.setTempo (v.transport.tempo());
            std::fill (v.l.begin(), v.l.end(), 0.0f);
            std::fill (v.r.begin(), v.r.end(), 0.0f);
            if (! v.voice.isIdle())
                v.voice.render (v.transport, v.l.data(), v.r.data(), (int) v.l.size());
            v.transport.advance ((int) v.l.size());
            if (Probe::keyedVoice (v.voice) != nullptr)
            {
                ++keyedBlocks;
                keyedSeen.fetch_add (1);
            }
            std::this_thread::sleep_for (200us);
        }
        EXPECT_EQ (allocations.count(), 0u);
        EXPECT_EQ (allocations.freeCount(), 0u);
    }
    // Must come before the join, since the churn loop ends only when it sees this.
    done = true;
    churn.join();
    EXPECT_GT (keyedBlocks, 0) << "versions in key played during the churn";
}
} // namespace
