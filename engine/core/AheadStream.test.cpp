#include "kobu/AheadStream.h"

#include "kobu/LoopRender.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/SampleVoice.h"
#include "kobu/StretchWorker.h"
#include "kobu/Transport.h"

#include "AheadScript.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using kobu::test::aheadLoopSample;
using kobu::test::setUpAheadLoopStrip;
using kobu::test::startAt;
constexpr double kRate = kobu::test::kAheadRate;

// The left channel of the loop on both channels, as a mono file loads.
std::shared_ptr<const kobu::SampleData> monoLoopSample()
{
    const auto stereo = aheadLoopSample();
    return std::make_shared<const kobu::SampleData> ("mono", "mono.wav", stereo->left, stereo->left, (float) kRate);
}

// The spare a start in the callback takes: built and primed as a stream's.
std::unique_ptr<kobu::IStretcher> primedLike (const kobu::StretchSettings& s)
{
    auto st = kobu::makeStretcher ((int) kRate, s);
    std::vector<float> a (4096), b (4096);
    st->reset();
    st->setSettings (s);
    kobu::primeStretcher (*st, a.data(), b.data(), 4096);
    st->setSettings (s);
    return st;
}
} // namespace

TEST (AheadRing, HoldsOnlyItsGenerationsFramesFromTheirStampOn)
{
    kobu::AheadRing ring;
    std::vector<float> l (64), r (64), back (64), backR (64);
    for (int i = 0; i < 64; ++i)
        l[(size_t) i] = r[(size_t) i] = (float) i;
    ring.begin (3, 1000);
    EXPECT_EQ (ring.room (48), 48);
    ring.write (l.data(), r.data(), 48);
    EXPECT_EQ (ring.room (48), 0) << "a lead's worth ahead of a reader that has read nothing";

    struct Case
    {
        uint32_t generation;
        int64_t from;
        int expected;
    } cases[] = {
        { 3, 1000, 48 }, { 3, 1040, 8 }, { 3, 999, 0 }, { 3, 1048, 0 }, { 2, 1000, 0 }, { 4, 1000, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ring.available (c.generation, c.from, 64), c.expected) << c.generation << " at " << c.from;

    ASSERT_EQ (ring.read (3, 1010, back.data(), backR.data(), 5), 5);
    EXPECT_EQ (back[0], 10.0f);
    EXPECT_EQ (back[4], 14.0f);
    EXPECT_EQ (ring.room (48), 15) << "the lead counts from what was read";

    ring.begin (4, 5000);
    EXPECT_EQ (ring.available (3, 1015, 64), 0) << "a restarted slot is never read as the older stream";
    EXPECT_EQ (ring.available (4, 5000, 64), 0);
}

TEST (AheadRing, NeverHoldsMoreThanItsCapacityPastTheReader)
{
    kobu::AheadRing ring;
    ring.begin (1, 0);
    EXPECT_EQ (ring.room (1 << 20), kobu::AheadRing::kCapacity);
}

// A stream started where a start in the callback starts gives the same
// frames as that start's stretcher, sample for sample, through many loop
// wraps and the region's fades: whether the stream is topped up a block at a
// time just ahead of the reader (small blocks, the shortest lead) or in big
// steps far ahead of it.
TEST (AheadStreams, AStreamPlaysExactlyWhatTheStretcherInTheCallbackPlays)
{
    struct Case
    {
        int block, lead, blocks;
        bool mono; ///< a mono sample, stretched as one channel on both paths
    } cases[] = { { 256, 4096, 2000, false }, { 64, 2048, 3000, false }, { 256, 2048, 2000, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.block << (c.mono ? " mono" : ""));
        const int kBlock = c.block, kFadeIn = kobu::SampleVoice::kStartFade;
        kobu::Transport transport;
        transport.prepare (kRate);
        transport.setTempo (120.0);
        transport.takePendingTempo();
        kobu::PlayerState ps;
        setUpAheadLoopStrip (ps, 5);
        ps.fadeInMs.value = 4.0f;
        ps.fadeOutMs.value = 6.0f;
        kobu::SampleVoice voice;
        voice.prepare (kRate, kBlock);
        std::vector<float> L ((size_t) kBlock), R ((size_t) kBlock);
        const auto sample = c.mono ? monoLoopSample() : aheadLoopSample();
        ASSERT_TRUE (ps.sampleRing.push (sample));
        voice.render (ps, transport, L.data(), R.data(), kBlock, true);
        const kobu::StretchSettings s = voice.settings;
        ASSERT_NE (s.engine, kobu::EnginePitch);
        ASSERT_EQ (s.channels, c.mono ? 1 : 2);
        // One spare for the change of engine, one for the start itself.
        ASSERT_TRUE (ps.stretcherRing.push (primedLike (s)));
        ASSERT_TRUE (ps.stretcherRing.push (primedLike (s)));
        voice.render (ps, transport, L.data(), R.data(), kBlock, true);
        ASSERT_TRUE (ps.commands.tryPush (startAt (0.0)));

        kobu::AheadChannel channel;
        kobu::AheadStreams streams (channel);
        ASSERT_TRUE (channel.spares.push (kobu::makeStretcher ((int) kRate, s)));
        kobu::AheadPlan plan;
        plan.sample = sample;
        plan.key.sampleId = sample.get();
        plan.key.regionStart = voice.regionStart;
        plan.key.regionEnd = voice.regionEnd;
        plan.key.deviceRate = (uint32_t) kRate;
        plan.key.settings = s;
        plan.key.fadeInMs = 4.0f;
        plan.key.fadeOutMs = 6.0f;
        plan.key.loopFadePoint = voice.loopFadePoint;
        plan.key.loopFadeLength = voice.loopFadeLength;
        plan.lockedAt = voice.regionStart; // beat 0 of a loop anchored at beat 0
        plan.firstFrame = 0;
        plan.generation = 1;
        plan.lead = c.lead;
        ASSERT_TRUE (channel.plans.push (std::move (plan)));

        std::vector<float> sl ((size_t) kBlock), sr ((size_t) kBlock);
        int64_t mismatches = 0, heard = 0;
        for (int b = 0; b < c.blocks; ++b)
        {
            voice.render (ps, transport, L.data(), R.data(), kBlock, true);
            for (int k = 0; k < 8 && channel.rings[0].available (1, (int64_t) b * kBlock, kBlock) < kBlock; ++k)
                streams.serve ((int) kRate);
            ASSERT_EQ (channel.rings[0].read (1, (int64_t) b * kBlock, sl.data(), sr.data(), kBlock), kBlock) << b;
            streams.serve ((int) kRate); // topped up again as soon as the reader moved on
            for (int i = b == 0 ? kFadeIn : 0; i < kBlock; ++i)
            {
                mismatches += (L[(size_t) i] != sl[(size_t) i] || R[(size_t) i] != sr[(size_t) i]) ? 1 : 0;
                heard += std::fabs (sl[(size_t) i]) > 1e-3f ? 1 : 0;
            }
        }
        EXPECT_EQ (mismatches, 0);
        EXPECT_GT (heard, (int64_t) c.blocks * kBlock / 2) << "the comparison is of sound, not of silence";
    }
}

namespace
{
// One LOOP strip stretching live through the real spectral stretcher, its
// streams served by the test between blocks (no stream threads), every
// output frame and every stream frame kept by its stamp.
struct Ahead : ::testing::Test
{
    static constexpr int kLead = 2048;
    const int kBlock;

    explicit Ahead (int blockFrames = 256) : kBlock (blockFrames)
    {
        transport.prepare (kRate);
        transport.setTempo (120.0);
        transport.takePendingTempo();
        setUpAheadLoopStrip (ps, 2);
        worker.registerPlayer (&ps);
        ps.ahead->served = true;
        voice.prepare (kRate, kBlock);
        EXPECT_TRUE (ps.sampleRing.push (aheadLoopSample()));
        block (false);
        worker.provisionRound(); // the spectral spare the strip waits for
        block (false);
        EXPECT_TRUE (ps.commands.tryPush (startAt (0.0)));
    }

    void block (bool serve = true)
    {
        transport.takePendingTempo();
        EXPECT_EQ (voice.clock, (int64_t) out.size());
        {
            kobu::test::ScopedAllocationCounter allocations;
            voice.render (ps, transport, L.data(), R.data(), kBlock, true);
            allocationsSeen += allocations.count() + allocations.freeCount();
        }
        out.insert (out.end(), L.begin(), L.end());
        if (serve)
            this->serve();
    }

    void serve()
    {
        worker.provisionRound(); // spares for the voice and its streams
        worker.serveStreams (0, 1);
        for (int k = 0; k < 2; ++k)
        {
            auto& ring = ps.ahead->rings[k];
            const uint32_t g = voice.aheadGen[k];
            auto& seen = streams[k];
            const int64_t from = std::max<int64_t> (voice.aheadFrom[k], (int64_t) seen.size());
            std::vector<float> l (kobu::AheadRing::kCapacity), r (kobu::AheadRing::kCapacity);
            const int n = ring.peek (g, from, l.data(), r.data(), kobu::AheadRing::kCapacity);
            if (n <= 0)
                continue;
            seen.resize ((size_t) (from + n), std::nanf (""));
            std::copy_n (l.begin(), n, seen.begin() + from);
        }
    }

    void blocks (int count, bool serveThem = true)
    {
        for (int i = 0; i < count; ++i)
            block (serveThem);
    }

    // Frames [from, to) of the output equal stream k's frames at the same stamps.
    int64_t differencesFrom (int k, int64_t from, int64_t to) const
    {
        int64_t d = 0;
        for (int64_t t = from; t < to; ++t)
            d += ((size_t) t >= streams[k].size() || out[(size_t) t] != streams[k][(size_t) t]) ? 1 : 0;
        return d;
    }

    kobu::Transport transport;
    kobu::PlayerState ps;
    kobu::StretchWorker worker { (int) kRate };
    kobu::SampleVoice voice;
    std::vector<float> L = std::vector<float> (kBlock), R = std::vector<float> (kBlock);
    std::vector<float> out;
    std::vector<float> streams[2];
    size_t allocationsSeen = 0;
};
} // namespace

struct AheadAt64 : Ahead
{
    AheadAt64() : Ahead (64) {}
};

// At 64-frame blocks beside a stream, where each fill moves one block, the
// crossfade into the rendered loop still fits its curves to every frame it
// fades: the frames it reads reach the crossfade's end.
TEST_F (AheadAt64, TheCrossfadeIntoTheRenderedLoopIsFittedOverItsWholeLength)
{
    // The rendered loop comes in at a bar start of a playing transport.
    transport.setPlaying (true);
    const auto tick = [this] {
        block();
        transport.advance (kBlock);
    };
    for (int i = 0; i < 200; ++i)
        tick();
    ASSERT_EQ (voice.aheadState, kobu::SampleVoice::AheadReading);
    ps.preRenderAllowed = true;
    ps.preRenderBusy = true;
    kobu::LoopRenderRequest q;
    for (int i = 0; i < 400 && ! ps.renderRequests.pop (q); ++i)
        tick();
    ASSERT_NE (q.sample, nullptr) << "the settled loop asks for its pre-render";
    // Rendered here, as a render thread would.
    auto loop = kobu::renderLoop (q, q.sample, &ps.renderGeneration, q.generation, nullptr);
    ASSERT_NE (loop, nullptr);
    ASSERT_TRUE (ps.renderedLoops.push (std::move (loop)));
    int64_t reached = -1;
    for (int i = 0; i < 3200 && voice.crossfadeDir == 0; ++i)
    {
        const int64_t from = voice.clock;
        tick();
        if (voice.crossfadeDir != 0)
            reached = voice.clock + voice.ringCount - from; // the ring holds the frames up to here
    }
    ASSERT_EQ (voice.crossfadeDir, 1) << "the rendered loop comes in at a bar start";
    EXPECT_GE (reached, voice.crossfadeLength);
    EXPECT_EQ (voice.ringUnderruns, 0);
}

TEST_F (Ahead, AStartPlaysInTheCallbackUntilItsStreamTakesOverOneLeadLater)
{
    block();
    EXPECT_EQ (voice.aheadState, kobu::SampleVoice::AheadOff) << "the start itself plays in the callback";
    block();
    EXPECT_EQ (voice.aheadState, kobu::SampleVoice::AheadJoining);
    EXPECT_EQ (voice.aheadFrom[0], voice.clock - kBlock + kLead) << "posted in the block after the start";
    blocks (40);
    ASSERT_EQ (voice.aheadState, kobu::SampleVoice::AheadReading);
    EXPECT_FALSE (voice.stretchesWithin (kBlock)) << "the callback only copies frames now";
    EXPECT_EQ (differencesFrom (0, voice.clock - 20 * kBlock, voice.clock), 0);
    EXPECT_EQ (voice.ringUnderruns, 0);
    EXPECT_EQ (allocationsSeen, 0u);
}

TEST_F (Ahead, APitchChangeCrossfadesOneLeadLaterAndTheOldStreamIsNeverHeardAfter)
{
    blocks (60);
    ASSERT_EQ (voice.aheadState, kobu::SampleVoice::AheadReading);
    ASSERT_EQ (voice.aheadSlot, 0);
    ps.pitchSemitones.value = 3.0f;
    ps.pitchSemitones.snap();
    const int64_t seenAt = voice.clock;
    block();
    ASSERT_EQ (voice.aheadNext, 1);
    const int64_t F = voice.aheadFrom[1];
    EXPECT_EQ (F, seenAt + kLead);
    blocks (40);
    EXPECT_EQ (voice.aheadSlot, 1);
    EXPECT_EQ (voice.aheadNext, -1);

    EXPECT_EQ (differencesFrom (0, seenAt - 10 * kBlock, F), 0) << "the old settings play up to the lead";
    const int X = kobu::crossfadeFrames ((uint32_t) kRate);
    std::vector<float> fadeIn ((size_t) X + 1), fadeOut ((size_t) X + 1);
    kobu::crossfadeCurves (0.0f, X, fadeIn.data(), fadeOut.data());
    ASSERT_GE (streams[1].size(), (size_t) (F + X));
    for (int j = 0; j < X; j += 7)
    {
        const auto t = (size_t) (F + j);
        EXPECT_NEAR (out[t], fadeOut[(size_t) j] * streams[0][t] + fadeIn[(size_t) j] * streams[1][t], 1e-6f) << j;
    }
    EXPECT_EQ (differencesFrom (1, F + X, voice.clock), 0) << "after the crossfade only the new stream sounds";
    EXPECT_EQ (voice.ringUnderruns, 0);
    EXPECT_EQ (allocationsSeen, 0u);
}

TEST_F (Ahead, AStarvedRingPlaysTheResamplerCountsTheGapAndRecovers)
{
    blocks (60);
    ASSERT_EQ (voice.aheadState, kobu::SampleVoice::AheadReading);
    const int64_t starvedAt = voice.clock;
    blocks (40, false); // the stream thread is paused
    EXPECT_EQ (voice.ringUnderruns, 1);
    EXPECT_EQ (ps.ahead->underruns.load(), 1);
    EXPECT_EQ (worker.ringUnderruns(), 1);
    EXPECT_TRUE (voice.aheadGap);
    for (int64_t b = starvedAt; b < voice.clock; b += kBlock)
    {
        float peak = 0.0f;
        for (int64_t t = b; t < b + kBlock; ++t)
            peak = std::max (peak, std::fabs (out[(size_t) t]));
        EXPECT_GT (peak, 0.05f) << "never silence where the loop sounds, block at " << b;
    }

    blocks (40);
    EXPECT_FALSE (voice.aheadGap) << "a fresh stream took over from the resampler " << (int) voice.aheadNext << " "
                                  << voice.aheadFrom[0] << " " << voice.aheadFrom[1] << " " << voice.clock << " "
                                  << (int) voice.aheadSlot << " " << voice.aheadFade << " ring gen "
                                  << ps.ahead->rings[1].currentGeneration() << " voice gen " << voice.aheadGen[1]
                                  << " end " << ps.ahead->rings[1].end() << " late " << ps.ahead->rings[1].late();
    EXPECT_EQ (voice.aheadState, kobu::SampleVoice::AheadReading);
    EXPECT_EQ (differencesFrom (voice.aheadSlot, voice.clock - 10 * kBlock, voice.clock), 0);
    EXPECT_EQ (voice.ringUnderruns, 1);
    EXPECT_EQ (allocationsSeen, 0u);
}

// A stream thread held up again and again for longer than the lead (a busy
// machine's stalls, 12 blocks each: 3,072 frames against a lead of 2,048).
// The first stall runs the ring dry once; its stream's lead then doubles, and
// the same stalls never run it dry again.
TEST_F (Ahead, ARingThatRanDryGrowsItsLeadSoRepeatedStallsRunItDryOnce)
{
    blocks (60);
    ASSERT_EQ (voice.aheadState, kobu::SampleVoice::AheadReading);
    ASSERT_EQ (voice.aheadLead, kLead);
    for (int stall = 0; stall < 6; ++stall)
    {
        blocks (12, false); // the stream thread is held up
        blocks (40);
        SCOPED_TRACE (stall);
        EXPECT_EQ (voice.aheadState, kobu::SampleVoice::AheadReading);
        EXPECT_FALSE (voice.aheadGap);
    }
    EXPECT_EQ (voice.ringUnderruns, 1);
    EXPECT_EQ (worker.ringUnderruns(), 1);
    EXPECT_EQ (voice.aheadLead, 2 * kLead);
    EXPECT_EQ (ps.ahead->rings[voice.aheadSlot].room (2 * kLead), 0) << "the stream writes the grown lead ahead";
    EXPECT_EQ (differencesFrom (voice.aheadSlot, voice.clock - 10 * kBlock, voice.clock), 0);
    EXPECT_EQ (allocationsSeen, 0u);

    // Stalls longer than any lead grow it no further than four times the first.
    for (int stall = 0; stall < 4; ++stall)
    {
        blocks (60, false);
        blocks (60);
    }
    EXPECT_EQ (voice.aheadLead, kobu::SampleVoice::kAheadLeadGrowth * kLead);
}

TEST_F (Ahead, StreamsStopWhenTheLoopStopsOrLeavesTheSpectralPath)
{
    blocks (60);
    ASSERT_EQ (voice.aheadState, kobu::SampleVoice::AheadReading);
    kobu::StripCommand stop;
    stop.kind = kobu::StripCommand::Stop;
    ASSERT_TRUE (ps.commands.tryPush (stop));
    blocks (4);
    EXPECT_EQ (voice.aheadState, kobu::SampleVoice::AheadOff);
    const int64_t end = ps.ahead->rings[0].end();
    blocks (20);
    EXPECT_EQ (ps.ahead->rings[0].end(), end) << "a stopped stream writes nothing more";

    ASSERT_TRUE (ps.commands.tryPush (startAt (0.0)));
    blocks (60);
    ASSERT_EQ (voice.aheadState, kobu::SampleVoice::AheadReading);
    ps.pitchMode = true; // the resampler plays in the callback
    blocks (4);
    EXPECT_EQ (voice.aheadState, kobu::SampleVoice::AheadOff);
    EXPECT_EQ (allocationsSeen, 0u);
}

// Launches, sample swaps and pitch changes at every block size, with the
// worker's threads each taking one turn per block, after the audio thread's
// block, as threads keeping pace with the device do (the real threads, paced
// in real time, are bench_AheadThreads): each turn tops the streams up, so the
// ring being read always holds the next block before the voice asks for it,
// and no ring ever runs dry.
TEST (AheadThreads, ChangesAtEveryBlockSizeNeverRunARingDry)
{
    for (int blockSize : { 64, 256, 1024 })
    {
        SCOPED_TRACE (blockSize);
        kobu::test::AheadStrip strip (blockSize);
        auto& voice = strip.voice;
        strip.ps.ahead->served = true; // as the started worker marks the strips its stream threads serve

        int reading = 0, firstDry = -1, firstShort = -1;
        for (int b = 0; b < kobu::test::AheadStrip::kBlocks; ++b)
        {
            ASSERT_TRUE (strip.change (b)) << "block " << b;
            strip.play();
            // The provisioning thread's turn, then each stream thread's.
            strip.worker.provisionRound();
            for (int k = 0; k < kobu::StretchWorker::kStreamThreads; ++k)
                strip.worker.serveStreams (k, kobu::StretchWorker::kStreamThreads);

            if (voice.ringUnderruns > 0 && firstDry < 0)
                firstDry = b;
            if (voice.aheadState != kobu::SampleVoice::AheadReading || voice.aheadGap)
                continue;
            ++reading;
            const auto& ring = strip.ps.ahead->rings[voice.aheadSlot];
            const bool current = ring.currentGeneration() == voice.aheadGen[voice.aheadSlot];
            if ((! current || ring.end() < voice.clock + blockSize) && firstShort < 0)
                firstShort = b;
        }
        EXPECT_EQ (voice.ringUnderruns, 0) << "first dry in block " << firstDry;
        EXPECT_EQ (strip.worker.ringUnderruns(), 0);
        EXPECT_EQ (firstShort, -1) << "the ring read did not hold the next block";
        EXPECT_GT (reading, 1000) << "most blocks played from the streams";
    }
}

// The same script against the worker's real threads, the blocks about a
// block's time apart. Whatever the machine's speed, the audio thread and the
// stream threads share the rings and plans safely (the thread-sanitized build
// runs this), every frame is a number, and the voice, its channel and the
// worker count the same dry rings.
TEST (AheadThreads, TheRealStreamThreadsPlayTheScriptBesideTheAudioThread)
{
    kobu::test::AheadStrip strip (256);
    strip.worker.start ((int) kRate);
    int64_t notNumbers = 0;
    for (int b = 0; b < kobu::test::AheadStrip::kBlocks; ++b)
    {
        ASSERT_TRUE (strip.change (b)) << "block " << b;
        strip.play();
        for (int i = 0; i < strip.block; ++i)
            notNumbers += std::isfinite (strip.L[(size_t) i]) && std::isfinite (strip.R[(size_t) i]) ? 0 : 1;
        std::this_thread::sleep_for (std::chrono::microseconds (strip.block * 1000000 / (int) kRate));
    }
    strip.worker.stop();
    EXPECT_EQ (notNumbers, 0);
    EXPECT_EQ (strip.ps.ahead->underruns.load(), strip.voice.ringUnderruns);
    EXPECT_EQ (strip.worker.ringUnderruns(), strip.voice.ringUnderruns);
}
