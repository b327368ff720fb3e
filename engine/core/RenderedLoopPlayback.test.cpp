/*
 * Plays a strip block by block against a real transport and checks when its voice asks for, enters
 * and leaves a rendered copy. The fixture stands in for the pre-render pool: tests push a copy
 * carrying the voice's current key into renderedLoops and read requests and returned copies from
 * the other rings. Live sound is a constant 0.5 and the copy a rising ramp, so a sample's value
 * shows both its source and its frame. Several tests read or move the voice's own counters, so
 * they depend on the exact block sizes.
 */
#include "kobu/LoopRender.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/SampleVoice.h"
#include "kobu/Transport.h"

#include "AllocationCounter.h"
#include "PassThroughStretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kBlock = 480; // divides the 12000-frame quarter second and the 96000-frame bar
constexpr int kBar = 96000; // one bar at 120 BPM and 48 kHz

// The pass-through stretcher as a spare of the spectral engine the strip asks
// for: of one channel, as the strip's sample has the same frames on both.
std::unique_ptr<kobu::IStretcher> straight()
{
    kobu::StretchSettings mono;
    mono.channels = 1;
    return std::make_unique<kobu::test::PassThroughStretcher> (kobu::makeStretchFormat (48000, mono));
}

// A LOOP strip playing a one-bar loop of 0.5 live, with the pre-render pool
// up; rendered copies hold a ramp so the two are told apart.
struct Rendered : ::testing::Test
{
    // Sample and strip tempo are both 120, so the loop plays unstretched. The closing block lets
    // the voice take the sample and the spare stretcher, and gives it a current key before the
    // transport starts.
    Rendered()
    {
        transport.prepare (48000.0);
        transport.setTempo (120.0);
        transport.takePendingTempo();
        ps.mode = kobu::ModeLoop;
        ps.sampleBpm.value = 120.0f;
        ps.sampleBpm.snap();
        ps.loopLengthBarsX100 = 100;
        ps.preRenderBusy = true;
        voice.prepare (48000.0, kBlock);
        std::vector<float> v ((size_t) kBar, 0.5f);
        EXPECT_TRUE (
            ps.sampleRing.push (std::make_shared<const kobu::SampleData> ("s", "s.wav", v, v, 48000.0f)));
        EXPECT_TRUE (ps.stretcherRing.push (straight()));
        block();
    }

    // Renders first and advances afterwards, so during render the transport stands on the block's
    // first frame, and after block() on the next one.
    void block (int n = kBlock)
    {
        transport.takePendingTempo();
        voice.render (ps, transport, L.data(), R.data(), n, true);
        if (transport.isPlaying())
            transport.advance (n);
    }

    // Launches on beat 0 and renders the first block, leaving the transport at frame 480.
    void startPlaying()
    {
        transport.setPlaying (true);
        transport.takePendingTempo();
        kobu::StripCommand c;
        c.kind = kobu::StripCommand::Start;
        c.anchorBeat = 0.0;
        ASSERT_TRUE (ps.commands.tryPush (c));
        block();
    }

    // The copy the pool would make of the voice's present key.
    kobu::RenderedLoopPtr copyOfTheLoop() const
    {
        auto loop = std::make_unique<kobu::RenderedLoop>();
        loop->key = voice.currentKey;
        loop->outputLength = (double) kBar;
        loop->left.resize (kBar);
        for (int i = 0; i < kBar; ++i)
            loop->left[(size_t) i] = (float) i * 1e-6f;
        loop->right = loop->left;
        return loop;
    }

    // Plays until the rendered copy plays alone.
    void untilRendered()
    {
        // 600 blocks are 288000 frames or three bars, enough to reach a bar start and finish the
        // crossfade after it.
        for (int i = 0; i < 600 && ! ps.renderPending; ++i)
            block();
        ASSERT_TRUE (ps.renderPending);
    }

    kobu::Transport transport;
    kobu::PlayerState ps;
    kobu::SampleVoice voice;
    std::vector<float> L = std::vector<float> (kBlock), R = std::vector<float> (kBlock);
};

TEST_F (Rendered, AStableLoopAsksForItsCopyAfterAQuarterSecond)
{
    startPlaying();
    // Six blocks, 2880 frames, have played by now: too few for the old key to ask for a copy of
    // its own.
    for (int i = 0; i < 5; ++i)
        block();
    ps.fadeInMs.value = 1.0f; // a new key
    int64_t changedAt = -1, postedAt = -1;
    const int generation = voice.keyGeneration;
    for (int i = 0; i < 100 && postedAt < 0; ++i)
    {
        const int64_t at = transport.getPosition();
        block();
        // The change is dated by the block in which the voice notices it, read from its generation
        // count.
        if (voice.keyGeneration != generation && changedAt < 0)
            changedAt = at;
        if (! ps.renderRequests.empty())
            postedAt = at;
    }
    ASSERT_GE (changedAt, 0);
    ASSERT_GE (postedAt, 0);
    // 25 blocks of 480: the noticing block counts as zero and the 25th after it reaches the
    // threshold.
    EXPECT_EQ (postedAt - changedAt, 12000);
    kobu::LoopRenderRequest q;
    ASSERT_TRUE (ps.renderRequests.pop (q));
    EXPECT_TRUE (q.sameKey (voice.currentKey));
    EXPECT_EQ (q.generation, ps.renderGeneration.load());
    EXPECT_TRUE (q.renderable());
    // Another 24000 frames, two further quarter seconds in which a repeated request would show.
    for (int i = 0; i < 50; ++i)
        block();
    EXPECT_TRUE (ps.renderRequests.empty()) << "one request per key";
}

TEST_F (Rendered, ACopyArrivingMidBarCrossfadesInAtTheNextBarStart)
{
    startPlaying();
    // With the starting block this stops at frame 14880, well inside the first bar.
    for (int i = 0; i < 30; ++i)
        block();
    ASSERT_TRUE (ps.renderedLoops.push (copyOfTheLoop()));
    ASSERT_LT (transport.getPosition() % kBar, kBar - 10 * kBlock) << "mid-bar";
    // Blocks of 512 frames, so the bar starts inside one.
    constexpr int n = 512;
    std::vector<float> l (n), r (n);
    auto render = [&] {
        transport.takePendingTempo();
        voice.render (ps, transport, l.data(), r.data(), n, true);
        transport.advance (n);
    };
    int64_t blockOfBar = -1;
    while (voice.crossfadePos == 0 && transport.getPosition() < 3 * kBar)
    {
        // From 14880 in steps of 512, the block holding the bar starts at 95776, so the bar falls
        // on its frame 224.
        blockOfBar = transport.getPosition();
        render();
        if (voice.crossfadePos == 0)
        {
            ASSERT_NEAR (l[0], 0.5f, 1e-6f) << "live until the bar";
        }
    }
    ASSERT_GT (voice.crossfadePos, 0);
    // Integer division rounds the block's end down to a bar: 96288 / 96000 * 96000 = 96000.
    const int64_t barStart = (blockOfBar + n) / kBar * kBar;
    ASSERT_GT (barStart, blockOfBar) << "the bar starts inside the block";
    // The block has 512 - 224 = 288 frames from the bar on, and each moves the crossfade one step.
    EXPECT_EQ (voice.crossfadePos, blockOfBar + n - barStart) << "the crossfade starts on the bar start";
    EXPECT_NEAR (l[(size_t) (barStart - blockOfBar) - 1], 0.5f, 1e-6f) << "live up to the bar";
    render();
    // 288 + 512 would be 800, so the position stops at its full length of 480.
    EXPECT_EQ (voice.crossfadePos, std::min<int64_t> (480, blockOfBar + 2 * n - barStart));
    untilRendered();
    block();
    EXPECT_EQ (voice.crossfadePos, 480);
    EXPECT_EQ (voice.ringCount, 0) << "the live stretcher rests";
    // block() has already advanced the transport, so L[0] belongs to a position one block back.
    // The tolerance equals two frames of the ramp.
    const double expected = voice.renderedIndexAt (transport, transport.getPosition() - kBlock);
    EXPECT_NEAR (L[0], (float) expected * 1e-6f, 2e-6f) << "the copy plays in phase";
}

TEST_F (Rendered, APitchChangeOnTheCopyGoesBackToLiveAfterItsLatencyAndACrossfade)
{
    startPlaying();
    ASSERT_TRUE (ps.renderedLoops.push (copyOfTheLoop()));
    untilRendered();
    block();
    // Emptied so that the wait further down can only end on a request made for the new pitch.
    for (kobu::LoopRenderRequest q; ps.renderRequests.pop (q);)
    {
    }

    ps.pitchSemitones.value = 2.0f;
    block();
    EXPECT_FALSE (ps.renderPending);
    EXPECT_EQ (voice.keepAlive, 0) << "latency 0 plus 480 frames ran out in this block";
    EXPECT_EQ (voice.crossfadeDir, -1);
    // The countdown ends on the block's last frame, which also takes the first step down from 480.
    EXPECT_EQ (voice.crossfadePos, 479);
    block();
    EXPECT_EQ (voice.crossfadePos, 0);
    EXPECT_EQ (voice.crossfadeDir, 0);
    // The remaining 479 steps fit in this block, so its last frame is wholly live.
    EXPECT_NEAR (L[kBlock - 1], 0.5f, 1e-6f) << "live again";

    // A new request a quarter second after the change.
    int blocks = 1;
    while (ps.renderRequests.empty() && blocks < 100)
    {
        block();
        ++blocks;
    }
    // The changing block counts as zero and blocks began at 1 for the one after it, so the
    // threshold is met at 25.
    EXPECT_EQ (blocks, 12000 / kBlock);
}

TEST_F (Rendered, AStartAheadOfItsBeatPlaysSilenceThenTheCopyFromItsFirstFrame)
{
    ASSERT_TRUE (ps.renderedLoops.push (copyOfTheLoop()));
    // Lets the voice adopt the copy while stopped; the start below then finds it in place and
    // needs no bar to enter on.
    block();
    ASSERT_NE (voice.renderedLoop, nullptr);
    transport.setPlaying (true);
    transport.takePendingTempo();
    kobu::StripCommand c;
    c.kind = kobu::StripCommand::Start;
    // An anchor 100 frames ahead, inside the very first block.
    c.anchorBeat = transport.beatAt (100);
    ASSERT_TRUE (ps.commands.tryPush (c));
    block();
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ (L[(size_t) k], 0.0f) << k;
    // The fade-in gain k / 24 times the ramp value of frame k; from frame 124 on the ramp stands
    // unscaled.
    for (int k = 0; k < 24; ++k)
        ASSERT_NEAR (L[(size_t) (100 + k)], (float) k / 24.0f * (float) k * 1e-6f, 1e-9f) << k;
    EXPECT_NEAR (L[124], 24e-6f, 1e-9f);
    // Output frame 300 less the 100 of silence is frame 200 of the copy.
    EXPECT_NEAR (L[300], 200e-6f, 1e-9f);
    EXPECT_EQ (voice.ringCount, 0) << "the live stretcher stays idle";
}

TEST_F (Rendered, DriftIsNudgedBackOrJumpedUnderATail)
{
    startPlaying();
    ASSERT_TRUE (ps.renderedLoops.push (copyOfTheLoop()));
    untilRendered();
    block();
    auto drift = [&] {
        const double expected = voice.renderedIndexAt (transport, transport.getPosition());
        return std::lround (expected - voice.renderedIndex);
    };
    ASSERT_EQ (drift(), 0);
    // Three frames are under the jump limit of 16. A nudge is chosen once per block and needs 96
    // of its 480 frames, so each block wins back one.
    voice.renderedIndex -= 3;
    for (int expected : { 2, 1, 0 })
    {
        block();
        EXPECT_EQ (drift(), expected) << "one 96-frame nudge a block";
        EXPECT_EQ (voice.nudge, 0);
    }
    block();
    EXPECT_EQ (drift(), 0);

    // Beyond the limit of 16, so the voice jumps within one block instead of taking twenty.
    voice.renderedIndex -= 20;
    block();
    EXPECT_EQ (drift(), 0) << "jumped at once";
    EXPECT_EQ (voice.tailSize, kobu::SampleVoice::kTail) << "under a tail";
}

// The parallel render hands out the strips about to stretch first: the
// voice must say so exactly when its next block reads input into the
// stretcher, and never while the copy plays alone.
TEST_F (Rendered, AVoiceSaysWhenItsNextBlockFeedsTheStretcher)
{
    EXPECT_FALSE (voice.stretchesWithin (kBlock)) << "stopped";
    startPlaying();
    int feeding = 0, resting = 0;
    for (int i = 0; i < 60; ++i)
    {
        // Asked before the block is rendered; a move of readPos afterwards is the proof that input
        // was read.
        const bool said = voice.stretchesWithin (kBlock);
        const int32_t before = voice.readPos;
        block();
        EXPECT_EQ (said, voice.readPos != before) << "block " << i;
        ++(said ? feeding : resting);
    }
    EXPECT_GT (feeding, 0);
    EXPECT_GT (resting, 0) << "the stretcher's output lasts several blocks";

    ASSERT_TRUE (ps.renderedLoops.push (copyOfTheLoop()));
    untilRendered();
    for (int i = 0; i < 20; ++i)
        block();
    // Sizes below, at and far above the prepared block, since the answer must not depend on the
    // length asked about.
    for (const int n : { 64, kBlock, 4096 })
        EXPECT_FALSE (voice.stretchesWithin (n)) << n << " frames: the copy plays alone";
}

TEST_F (Rendered, WithPreRenderingSwitchedOffNothingIsAskedFor)
{
    ps.preRenderAllowed = false;
    startPlaying();
    // 48000 frames, four times the quarter second, so only the switch can be holding the request
    // back.
    for (int i = 0; i < 100; ++i)
        block();
    EXPECT_TRUE (ps.renderRequests.empty());
    ps.preRenderAllowed = true;
    // The switch is not part of the key, so the stable count went on meanwhile and 30 blocks are
    // ample.
    for (int i = 0; i < 30; ++i)
        block();
    EXPECT_FALSE (ps.renderRequests.empty());
}

TEST_F (Rendered, TakingPlayingAndReturningCopiesAllocatesNothing)
{
    startPlaying();
    // Both copies are built before the counter starts, so only the voice's handling of them is
    // measured.
    auto first = copyOfTheLoop();
    auto stale = copyOfTheLoop();
    stale->key.regionEnd -= 1; // a copy of settings the voice no longer has
    kobu::RenderedLoopPtr back;
    {
        kobu::test::ScopedAllocationCounter allocations;
        // Goes in first, so the voice has to turn it away before it reaches the fitting one.
        ASSERT_TRUE (ps.renderedLoops.push (std::move (stale)));
        ASSERT_TRUE (ps.renderedLoops.push (std::move (first)));
        for (int i = 0; i < 400 && ! ps.renderPending; ++i)
            block();
        ASSERT_TRUE (ps.renderPending);
        for (int i = 0; i < 10; ++i)
            block();
        ps.pitchSemitones.value = 1.0f; // back to live, the copy kept for later
        // Fewer than the 25 blocks that would bring a request for this pitch, yet enough to be
        // wholly live again.
        for (int i = 0; i < 10; ++i)
            block();
        ps.pitchSemitones.value = 0.0f; // the copy fits again
        // 120000 frames, more than a bar, so a bar start with its crossfade falls inside.
        for (int i = 0; i < 250; ++i)
            block();
        EXPECT_EQ (allocations.count(), 0u);
    }
    EXPECT_TRUE (ps.retiredLoops.pop (back)) << "the stale copy went back";
    EXPECT_TRUE (ps.renderPending) << "the kept copy plays again";
}
} // namespace
