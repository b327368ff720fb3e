/*
 * Drives a deck player block by block against a simulated transport and checks its launches,
 * jumps, loops, CUE point, track swaps, crossfades and status reports. DeckRig plays the parts
 * around the deck: it posts commands and tracks into the rings of the player state, supplies
 * stretchers and takes them back, renders one block and then moves the transport on. Commands take
 * effect only when a block is rendered, so a test posts, renders and then looks at the published
 * status or straight into the deck's own fields. The rendering order matters, because the deck
 * reads the transport position as the start of the block it is about to fill. Further tests race
 * the status mailbox between threads, feed random commands while counting allocations, share a
 * work budget between two decks, and run the deck with a real stretcher worker and inside the
 * engine.
 */
#include "kobu/DeckPlayer.h"
#include "kobu/Engine.h"
#include "kobu/SampleData.h"
#include "kobu/SampleLoader.h"
#include "kobu/StretchWorker.h"
#include "kobu/Transport.h"

#include "AllocationCounter.h"
#include "RatioStretcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
using kobu::DeckCommand;
using kobu::DeckPlayer;
using kobu::DeckStatus;

// A beat of 24000 samples is 46.875 of these blocks, so beats fall inside blocks and not only on
// their edges; a bar takes 187.5 blocks.
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;
constexpr double kSamplesPerBeat = 24000.0; // 120 BPM at 48 kHz
// One beat is 2000 track frames at this rate against 24000 output samples, so positions in track
// frames and transport samples must not be mixed up.
constexpr float kTrackRate = 4000.0f; // a low rate keeps the test tracks small
constexpr double kTrackSeconds = 60.0; // 120 beats at 120 BPM: bars 0..29

// `rate` is the rate the track was recorded at; 0 stands for a file that
// names none (the frames are then counted at kTrackRate).
std::shared_ptr<const kobu::SampleData> makeTrack (double seconds = kTrackSeconds, float rate = kTrackRate)
{
    // With the defaults this is 60 s * 4000 = 240000 frames. A rate of 0 still gets frames by the
    // same count, but the 0 itself is passed on to the sample.
    const auto frames = (size_t) std::lround (seconds * (rate > 0.0f ? rate : kTrackRate));
    std::vector<float> left (frames, 0.1f), right (frames, -0.1f);
    return std::make_shared<const kobu::SampleData> (
        "track", "/tracks/track.wav", std::move (left), std::move (right), rate);
}

// A deck strip driven block by block on a 120 BPM transport at 48 kHz.
struct DeckRig
{
    // Leaves the rig with a stopped transport, a prepared deck and eight spares in the vector; the
    // first recycle() moves them into the ring.
    DeckRig()
    {
        transport.prepare (kRate);
        transport.setTempo (120.0);
        transport.takePendingTempo();
        deck.prepare (kRate, kBlock);
        // The stretcher worker's part: spares of the deck's format, handed
        // back round again once the deck returns them.
        ps.stretcherReady = true;
        // recycle() pushes returned stretchers into this vector inside the counted part of the
        // random test, so the room must be reserved up front or a push could allocate there.
        spares.reserve (64);
        // The format is derived from what the deck itself would ask for at rate 1.0, so that the
        // spares fit the voices it starts.
        const auto f = kobu::makeStretchFormat ((int) kRate, DeckPlayer::voiceRequest (ps, kRate, kRate, 1.0));
        for (int i = 0; i < 8; ++i)
            spares.push_back (std::make_unique<kobu::test::RatioStretcher> (f, spareLatency));
    }

    // Spares of another latency from now on.
    void useSpares (int latency)
    {
        // Empties both the ring and the vector, so every spare handed out afterwards has the new
        // latency. A stretcher the deck already holds is not touched, which is why this belongs
        // before the first block.
        spareLatency = latency;
        for (std::unique_ptr<kobu::IStretcher> s; ps.stretcherRing.pop (s);)
            s.reset();
        spares.clear();
        const auto f = kobu::makeStretchFormat ((int) kRate, DeckPlayer::voiceRequest (ps, kRate, kRate, 1.0));
        for (int i = 0; i < 8; ++i)
            spares.push_back (std::make_unique<kobu::test::RatioStretcher> (f, latency));
    }

    // Moves returned stretchers back into the spare ring; allocates nothing.
    void recycle()
    {
        // With a worker running, the far ends of both rings belong to its thread; using them here
        // as well would put two threads on the same end.
        if (byWorker)
            return;
        // Returned stretchers are reset before they go round again, so a new voice does not start
        // with what an earlier one left inside.
        for (std::unique_ptr<kobu::IStretcher> back; ps.retiredStretchers.pop (back);)
        {
            back->reset();
            spares.push_back (std::move (back));
        }
        // A slot is dropped only after the ring has taken its stretcher, and the loop ends at the
        // first refused push. With `supply` off, returns pile up in the vector and the ring runs
        // dry, which is how a test starves the deck.
        while (supply && ! spares.empty() && ps.stretcherRing.push (std::move (spares.back())))
            spares.pop_back();
    }

    // Runs one audio callback: spares first, then the pending transport change, then the render,
    // and the advance last, since render() takes the current position as the block's first sample.
    // A tempo set by a test therefore counts from the next call on. L and R hold kBlock frames, so
    // shorter blocks fill only their front.
    void block (int frames = kBlock, bool events = true)
    {
        recycle();
        transport.takePendingTempo();
        deck.render (ps, transport, L.data(), R.data(), frames, events);
        transport.advance (frames);
    }

    void blocks (int count)
    {
        for (int i = 0; i < count; ++i)
            block();
    }

    // Loads the standard track through the ring and renders the one block that takes it. A bpm of
    // 0 gives a track without a grid. A failed assertion in this and the other helpers leaves only
    // the helper, and the calling test runs on.
    void load (double bpm = 120.0, double first = 0.0, int startBar = 0, double startSec = 0.0)
    {
        ASSERT_TRUE (kobu::pushTrackLoad (ps.deck.trackRing, makeTrack(), bpm, first, startBar, startSec));
        block();
        ASSERT_TRUE (deck.holdsTrack());
        ASSERT_TRUE (ps.deck.trackRing.empty());
    }

    // Like load(), but for a sample the caller made, with its first beat at 0 s.
    void loadSample (std::shared_ptr<const kobu::SampleData> sample, double bpm = 120.0, int startBar = 0)
    {
        ASSERT_TRUE (kobu::pushTrackLoad (ps.deck.trackRing, std::move (sample), bpm, 0.0, startBar, 0.0));
        block();
        ASSERT_TRUE (deck.holdsTrack());
    }

    // Renders `count` blocks and keeps the left output by transport sample.
    void record (int count, std::vector<float>& out)
    {
        for (int i = 0; i < count; ++i)
        {
            // The position has to be read before block() moves it on; it is the transport sample
            // of L[0].
            const auto at = (size_t) transport.getPosition();
            block();
            // Gaps are filled with zeros, so an index stays an absolute transport sample even when
            // recording starts late or `out` was cleared in between.
            if (out.size() < at + kBlock)
                out.resize (at + kBlock, 0.0f);
            std::copy (L.begin(), L.end(), out.begin() + (std::ptrdiff_t) at);
        }
    }

    void play()
    {
        transport.setPlaying (true);
        transport.takePendingTempo();
    }

    // Queues the launch the strip would get from outside; the deck sees it in the next rendered
    // block. `beat` is the transport beat on which the start point should sound.
    void startEvent (double beat, int offset = 0)
    {
        kobu::StripCommand c;
        c.kind = kobu::StripCommand::Start;
        c.anchorBeat = beat;
        c.offset = offset;
        ASSERT_TRUE (ps.commands.tryPush (c));
    }

    void stopEvent()
    {
        kobu::StripCommand c;
        c.kind = kobu::StripCommand::Stop;
        ASSERT_TRUE (ps.commands.tryPush (c));
    }

    // Blocks until the planned jump has been handed over (at most `limit`).
    void untilHandedOver (int limit = 400)
    {
        // The limit of 400 blocks is 204800 samples, or 8.5 beats at 120 BPM, enough for a jump
        // that waits for the next bar. With no jump pending the loop ends at once and the check
        // passes, so tests that need a jump assert `pending` first.
        for (int i = 0; i < limit && deck.jump.pending; ++i)
            block();
        ASSERT_FALSE (deck.jump.pending) << "the jump never landed";
    }

    // A track playing synced from its bar 0, launched by a start event for
    // the transport's beat 4.
    void playSynced()
    {
        // The order counts: the track has to be held and the transport running before the start
        // event is read. Beat 4 is sample 96000, so the hand-over comes about 188 blocks later,
        // and from then on the track beat is the transport beat minus 4.
        load();
        play();
        startEvent (4.0);
        block();
        untilHandedOver();
        ASSERT_EQ (deck.state, DeckPlayer::Synced);
    }

    // The track beat a synced deck plays at the end of the last block.
    double expectedBeat() const
    {
        // Works from the pair of beats fixed at the last hand-over. If track beat 0 met transport
        // beat 4, a block that ends at transport beat 10 should report track beat 6.
        const auto s = ps.readDeckStatus();
        return transport.beatAt (s.endSample) - deck.syncTransportBeat + deck.syncTrackBeat;
    }

    // The beat one lead past the end of the last block. Tests use it as the lower bound for where
    // a newly planned launch may land.
    double leadBeat() const { return transport.beatAt (deck.blockStart + deck.blockFrames + deck.lead); }

    kobu::PlayerState ps;
    kobu::Transport transport;
    std::vector<std::unique_ptr<kobu::IStretcher>> spares;
    // Cleared by a test that wants the deck to run out of spares.
    bool supply = true;
    bool byWorker = false; ///< a running stretcher worker supplies and takes back
    int spareLatency = 0;
    DeckPlayer deck;
    std::vector<float> L = std::vector<float> (kBlock), R = std::vector<float> (kBlock);
};

// Each test gets a freshly built rig and reaches its members directly. Tests that need several
// rigs, or none, use plain TEST and build their own.
class DeckTest : public ::testing::Test, public DeckRig
{
};

// --- mailbox -------------------------------------------------------------------------------

TEST_F (DeckTest, CommandRingHolds31AndTrackRingHolds3)
{
    // No block is rendered in this test, so nothing drains the rings and the counts are their full
    // capacity.
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE (ps.postDeckJumpBars (1)) << i;
    // Both functions post into the same ring, so once it is full either one is refused with false
    // and nothing is overwritten.
    EXPECT_FALSE (ps.postDeckJumpBars (1));
    EXPECT_FALSE (ps.postDeckCommand (kobu::ui::deck::Now));

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (kobu::pushTrackLoad (ps.deck.trackRing, makeTrack (1.0), 120.0, 0.0, 0, 0.0)) << i;
    EXPECT_FALSE (kobu::pushTrackLoad (ps.deck.trackRing, makeTrack (1.0), 120.0, 0.0, 0, 0.0));
    EXPECT_EQ (ps.deck.trackRing.size(), 3);
}

// Pins the number and the field layout of each command. The expected kinds are plain literals, so
// renumbering a kind shows up here even if poster and deck still agree with each other.
TEST_F (DeckTest, EachPostingFunctionWritesItsKindAndZeroesTheRest)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture the fixture and
        // take the player state as their argument.
        bool (*post) (kobu::PlayerState&);
        DeckCommand expected;
    };
    // The arguments follow the order kind, bpm, first beat, bar, value, grid, loop bars. The
    // restore case, for example, expects kind 12 with the CUE beat 8 in `value` and 2 in
    // `loopBars`.
    auto cmd
        = [] (uint8_t kind, double bpm, double first, int32_t bar, double value, int32_t grid, double loop) {
              DeckCommand c;
              c.kind = kind;
              c.bpm = bpm;
              c.firstBeatSec = first;
              c.bar = bar;
              c.value = value;
              c.grid = grid;
              c.loopBars = loop;
              return c;
          };
    const Case cases[] = {
        { "launch grid", [] (kobu::PlayerState& p) { return p.postDeckCommand (2); },
            cmd (4, 0, 0, 0, 0, 2, 0) },
        { "grid", [] (kobu::PlayerState& p) { return p.postDeckSetGrid (128, 0.5); },
            cmd (0, 128, 0.5, 0, 0, 0, 0) },
        { "to bar", [] (kobu::PlayerState& p) { return p.postDeckJumpToBar (7); },
            cmd (1, 0, 0, 7, 0, 0, 0) },
        { "seek", [] (kobu::PlayerState& p) { return p.postDeckSeek (12.5); }, cmd (2, 0, 0, 0, 12.5, 0, 0) },
        { "eject", [] (kobu::PlayerState& p) { return p.postDeckEject(); }, cmd (3, 0, 0, 0, 0, 0, 0) },
        { "by bars", [] (kobu::PlayerState& p) { return p.postDeckJumpBars (-2); },
            cmd (5, 0, 0, -2, 0, 0, 0) },
        { "loop", [] (kobu::PlayerState& p) { return p.postDeckLoop (0.5); }, cmd (6, 0, 0, 0, 0.5, 0, 0) },
        { "halve", [] (kobu::PlayerState& p) { return p.postDeckLoopHalve(); }, cmd (7, 0, 0, 0, 0, 0, 0) },
        { "double", [] (kobu::PlayerState& p) { return p.postDeckLoopDouble(); }, cmd (8, 0, 0, 0, 0, 0, 0) },
        { "exit", [] (kobu::PlayerState& p) { return p.postDeckLoopExit(); }, cmd (9, 0, 0, 0, 0, 0, 0) },
        { "cue down", [] (kobu::PlayerState& p) { return p.postDeckCueDown(); }, cmd (10, 0, 0, 0, 0, 0, 0) },
        { "cue up", [] (kobu::PlayerState& p) { return p.postDeckCueUp(); }, cmd (11, 0, 0, 0, 0, 0, 0) },
        { "restore", [] (kobu::PlayerState& p) { return p.postDeckRestoreCue (8, 2); },
            cmd (12, 0, 0, 0, 8, 0, 2) },
        { "pad", [] (kobu::PlayerState& p) { return p.postDeckPadPress (5); }, cmd (13, 0, 0, 5, 0, 0, 0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.post (ps));
        DeckCommand got;
        // Filled with 99 beforehand so that a zero found after the pop must have come out of the
        // ring and was not there from the start.
        got.bpm = got.firstBeatSec = got.value = got.loopBars = 99.0;
        got.bar = got.grid = 99;
        ASSERT_TRUE (ps.deck.commandRing.pop (got));
        EXPECT_EQ (got.kind, c.expected.kind);
        EXPECT_EQ (got.bpm, c.expected.bpm);
        EXPECT_EQ (got.firstBeatSec, c.expected.firstBeatSec);
        EXPECT_EQ (got.bar, c.expected.bar);
        EXPECT_EQ (got.value, c.expected.value);
        EXPECT_EQ (got.grid, c.expected.grid);
        EXPECT_EQ (got.loopBars, c.expected.loopBars);
    }
}

// A reader must give up after a bounded wait, since the writer may stay stuck. It then returns a
// default record and not the last good one: the deck was loaded a moment ago, yet `loaded` reads
// false.
TEST_F (DeckTest, AReaderFacingAStuckWriterGivesTheFreshRecord)
{
    load();
    blocks (2);
    ASSERT_TRUE (ps.readDeckStatus().loaded);
    // One publication leaves the counter even, so adding one makes it odd, the sign of a write
    // under way.
    ps.deck.statusSeq.store (ps.deck.statusSeq.load() + 1); // a writer stuck half way
    const auto s = ps.readDeckStatus();
    EXPECT_EQ (s.version, 0);
    EXPECT_FALSE (s.loaded);
    EXPECT_TRUE (std::isnan (s.beat));
    EXPECT_EQ (s.bar, DeckStatus::kNoBar);
    // The default record says rate 1.0, while an empty deck that has rendered publishes 0.0, so
    // the two can be told apart; version 0 marks the default as well.
    EXPECT_EQ (s.rate, 1.0);
    EXPECT_EQ (s.waitingBar, DeckStatus::kNoBar);
}

TEST_F (DeckTest, NothingPublishedYetReadsAsTheFreshRecord)
{
    const auto s = ps.readDeckStatus();
    EXPECT_EQ (s.version, 0);
    EXPECT_TRUE (std::isnan (s.beat));
    EXPECT_TRUE (std::isnan (s.startBeat));
    EXPECT_EQ (s.rate, 1.0);
}

// Each rendered block publishes exactly once, even with no track loaded, so a reader can tell a
// new record from one it has already seen.
TEST_F (DeckTest, VersionGoesUpByOnePerBlock)
{
    block();
    const int first = ps.readDeckStatus().version;
    EXPECT_EQ (first, 1);
    block();
    EXPECT_EQ (ps.readDeckStatus().version, first + 1);
    block();
    EXPECT_EQ (ps.readDeckStatus().version, first + 2);
}

TEST_F (DeckTest, AnEmptyDeckReportsNoTrack)
{
    block();
    const auto s = ps.readDeckStatus();
    EXPECT_FALSE (s.loaded);
    EXPECT_FALSE (s.playing);
    EXPECT_EQ (s.state, DeckPlayer::Empty);
    EXPECT_TRUE (std::isnan (s.beat));
    EXPECT_EQ (s.bar, DeckStatus::kNoBar);
    EXPECT_EQ (s.rate, 0.0);
    EXPECT_EQ (s.waiting, DeckStatus::WaitNothing);
    // The stamp is the end of the rendered block and not its start: 0 + 512.
    EXPECT_EQ (s.endSample, (int64_t) kBlock);
}

// A reader racing the writer only ever accepts a whole snapshot: every field
// of a published record is derived from one counter.
TEST (DeckMailbox, ReadersNeverSeeAMixOfTwoSnapshots)
{
    kobu::DeckMailbox box;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, stable { 0 };
    std::thread reader ([&] {
        while (! done.load())
        {
            const auto s = box.read();
            // Version 0 is the default record, given before the first publication or when a read
            // gave up. Its fields do not follow the pattern below, so it must not count as torn.
            if (s.version == 0)
                continue;
            ++stable;
            const auto n = (double) s.endSample;
            // For counter value 7 the record holds 7, 14, 21 and 7. Whole numbers of this size are
            // exact in a double, so plain comparison is right and a single field from another
            // snapshot is enough to fail.
            if (s.timeSec != n || s.beat != n * 2.0 || s.cueSec != n * 3.0
                || s.startBar != (int32_t) s.endSample)
                ++torn;
        }
    });
    for (int64_t i = 1; i <= 200000; ++i)
    {
        DeckStatus s;
        s.endSample = i;
        s.timeSec = (double) i;
        s.beat = (double) i * 2.0;
        s.cueSec = (double) i * 3.0;
        s.startBar = (int32_t) i;
        box.publish (s);
    }
    // Has to be set before the join, or the reader would never leave its loop; the counters are
    // looked at only once the thread has ended.
    done = true;
    reader.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (box.read().version, 200000);
}

// --- launches ------------------------------------------------------------------------------

TEST_F (DeckTest, ASecondPadPressOnTheSameBarCancelsTheLaunch)
{
    load();
    play();
    // Moves the transport to sample 2048, well inside the first bar, so the launch has to wait for
    // beat 4 and can still be cancelled.
    blocks (4);
    ASSERT_TRUE (ps.postDeckPadPress (3));
    block();
    ASSERT_TRUE (deck.playing);
    ASSERT_TRUE (deck.jump.pending);
    EXPECT_EQ (deck.jump.kind, DeckPlayer::Launch);
    EXPECT_EQ (ps.clipState, 2);
    // Bars are four beats long, so bar 3 starts on beat 12.
    EXPECT_EQ (deck.startBeat, 12.0);

    ASSERT_TRUE (ps.postDeckPadPress (3));
    block();
    EXPECT_FALSE (deck.playing);
    EXPECT_FALSE (deck.jump.pending);
    EXPECT_EQ (ps.clipState, 0);
    // 400 blocks are 204800 samples and the bar line is at 96000, so a launch that was not really
    // cancelled would be heard by now.
    blocks (400); // well past the bar the launch would have landed on
    EXPECT_FALSE (deck.isSounding());
    EXPECT_EQ (ps.readDeckStatus().state, DeckPlayer::Loaded);
}

TEST_F (DeckTest, APadPressWhileALaunchWaitsReAimsIt)
{
    load();
    play();
    blocks (4);
    // Commands take effect in ring order within one block, so the loop is set at the old start
    // point before the pad moves that point to bar 1.
    ASSERT_TRUE (ps.postDeckLoop (1.0));
    ASSERT_TRUE (ps.postDeckPadPress (1));
    block();
    ASSERT_TRUE (deck.jump.pending);
    const double launchBeat = deck.jump.launchBeat;

    ASSERT_TRUE (ps.postDeckLoop (1.0)); // a loop set while it waits goes with the launch ...
    block();
    EXPECT_TRUE (deck.jump.loop.loops);
    ASSERT_TRUE (ps.postDeckPadPress (3)); // ... until another pad re-aims it
    block();
    EXPECT_TRUE (deck.playing);
    EXPECT_EQ (deck.pressedBar, 3);
    EXPECT_EQ (deck.startBeat, 12.0);
    EXPECT_FALSE (deck.loopOn);
    ASSERT_TRUE (deck.jump.pending);
    EXPECT_EQ (deck.jump.kind, DeckPlayer::Launch);
    EXPECT_EQ (deck.jump.trackBeat, 12.0);
    // Only the target changes. The launch keeps its place on the transport, because every bar
    // start fits the same bar line.
    EXPECT_EQ (deck.jump.launchBeat, launchBeat);
    EXPECT_FALSE (deck.jump.loop.loops);

    untilHandedOver();
    EXPECT_EQ (deck.state, DeckPlayer::Synced);
    EXPECT_NEAR (ps.readDeckStatus().beat, expectedBeat(), 1e-6);
    EXPECT_EQ (deck.syncTrackBeat, 12.0);
}

TEST_F (DeckTest, ABarJumpDuringAnArmedHandOverWaitsForIt)
{
    playSynced();
    // On a deck that already plays, a pad press is a jump to that bar and not a new launch, hence
    // the kind checked below.
    ASSERT_TRUE (ps.postDeckPadPress (5));
    block();
    ASSERT_EQ (deck.jump.kind, DeckPlayer::ToBar);
    // Find a block boundary inside the crossfade before the launch, where the
    // hand-over is armed but not complete.
    bool armed = false;
    for (int i = 0; i < 3000 && ! armed; ++i)
    {
        // The crossfade lasts 480 frames. A 512-frame block could start and finish it in one go,
        // while blocks of 64 are sure to leave a boundary inside it. The jump is at most a bar
        // away, 96000 / 64 = 1500 blocks, so 3000 are plenty.
        block (64);
        armed = deck.jump.armed;
    }
    ASSERT_TRUE (armed);
    ps.postDeckJumpToBar (9);
    block (64);
    // An armed hand-over is already sounding and cannot be aimed elsewhere, so the new bar is
    // parked in `deferredBar` until it has completed.
    EXPECT_EQ (deck.deferredBar, 9);
    ps.postDeckJumpBars (100); // moves the deferred bar, within the track
    block (64);
    // 9 + 100 would be bar 109. The track has 120 beats, or 30 bars, so the result is held at bar
    // 29.
    EXPECT_EQ (deck.deferredBar, 29);
    // 20 blocks of 64 are 1280 frames, more than the rest of a 480-frame crossfade.
    for (int i = 0; i < 20 && deck.jump.armed; ++i)
        block (64);
    ASSERT_FALSE (deck.jump.armed);
    EXPECT_EQ (deck.deferredBar, DeckPlayer::kNoBar);
    ASSERT_TRUE (deck.jump.pending) << "planned once the hand-over completed";
    EXPECT_EQ (deck.jump.kind, DeckPlayer::ToBar);
    EXPECT_EQ (deck.jump.bar, 29);
    // The first jump still landed where it was aimed, on bar 5 or beat 20; the parked bar did not
    // disturb it.
    EXPECT_EQ (deck.syncTrackBeat, 20.0);
    EXPECT_EQ (ps.readDeckStatus().waitingBar, 29);
}

TEST_F (DeckTest, WithTheTransportStoppedAPadOnlyMovesTheStartPoint)
{
    // A stopped transport has no beat to launch on, so the press only moves the start point;
    // clipState stays at 1 and no jump is planned.
    load();
    ASSERT_TRUE (ps.postDeckPadPress (2));
    blocks (3);
    EXPECT_EQ (deck.startBeat, 8.0);
    EXPECT_EQ (ps.clipState, 1);
    EXPECT_FALSE (deck.playing);
    EXPECT_FALSE (deck.jump.pending);
    EXPECT_EQ (ps.readDeckStatus().startBar, 2);

    // The start event the transport's start sends launches it from there.
    play();
    startEvent (4.0);
    block();
    EXPECT_TRUE (deck.playing);
    ASSERT_TRUE (deck.jump.pending);
    EXPECT_EQ (deck.jump.launchBeat, 4.0);
    EXPECT_EQ (deck.jump.trackBeat, 8.0);
}

// --- the launch grid ---------------------------------------------------------------------------

TEST (DeckLaunch, TheLaunchGridPlacesALaunchFromTheStartPoint)
{
    struct Case
    {
        const char* what;
        int32_t grid;
        bool atBeat;
        double launchBeat; ///< when it lands on a beat
    };
    // The transport stands at beat 2.13; with the lead (544 samples with
    // spares of no latency) the next bar is beat 4, the next sixteenth 2.25.
    for (const auto c :
        { Case { "BAR keeps the start point's place in its bar", kobu::ui::deck::Bar, true, 6.0 },
            Case { "1/16 lands on the next sixteenth", kobu::ui::deck::Sixteenth, true, 2.25 },
            Case { "NOW lands after the lead", kobu::ui::deck::Now, false, 0.0 } })
    {
        SCOPED_TRACE (c.what);
        DeckRig r;
        r.load();
        r.play();
        // 100 blocks are 51200 samples, or beat 2.13. Adding the block and the lead gives 51200 +
        // 512 + 544 = 52256, or beat 2.18, the earliest beat a launch may use here.
        r.blocks (100);
        // The grid is posted first because the launch is planned while the CUE press is handled; a
        // grid that came later in the ring would not shape it.
        ASSERT_TRUE (r.ps.postDeckCommand (c.grid));
        ASSERT_TRUE (r.ps.postDeckRestoreCue (6.0, 0.0)); // the deck stands on its CUE at beat 6
        ASSERT_TRUE (r.ps.postDeckCueDown()); // and plays from there while CUE is held
        r.block();
        ASSERT_TRUE (r.deck.cueHeld);
        if (c.atBeat)
        {
            // Still pending after one block because even the nearer target, beat 2.25 at sample
            // 54000, lies past the end of the block at 51712.
            ASSERT_TRUE (r.deck.jump.pending);
            EXPECT_TRUE (r.deck.jump.atBeat);
            EXPECT_DOUBLE_EQ (r.deck.jump.launchBeat, c.launchBeat);
            EXPECT_EQ (r.deck.jump.trackBeat, 6.0);
        }
        else
        {
            // Zero spare latency leaves nothing to wait for: the launch sample is blockStart +
            // 480, inside this very block.
            EXPECT_FALSE (r.deck.jump.pending) << "a voice without latency launches in the same block";
            EXPECT_NEAR (
                r.deck.syncTransportBeat, r.transport.beatAt (r.deck.blockStart + r.deck.xfadeFrames), 1e-9);
        }
        if (c.grid == kobu::ui::deck::Bar)
        {
            // The same value from the rule: beat 2.18 rounds up to the bar at beat 4, and the
            // start point, beat 6, lies 2 beats into its own bar, which gives 4 + 2 = 6.
            EXPECT_DOUBLE_EQ (r.deck.jump.launchBeat, std::ceil (r.leadBeat() / 4.0) * 4.0 + 2.0);
        }
        r.untilHandedOver();
        EXPECT_EQ (r.deck.state, DeckPlayer::Synced);
        EXPECT_EQ (r.deck.syncTrackBeat, 6.0);
        EXPECT_NEAR (r.ps.readDeckStatus().beat, r.expectedBeat(), 1e-6);
        EXPECT_NEAR (r.ps.readDeckStatus().rate, 1.0, 1e-12);
    }
}

// A late start must not shift the music. The deck keeps the wanted pairing of transport beat 1
// with track beat 8 and enters further on in the track, so at transport beat 3 it plays track beat
// 10.
TEST_F (DeckTest, AStartBeatThatHasPassedStartsAtOnceCaughtUp)
{
    load (120.0, 0.0, 2); // start point at bar 2 (beat 8)
    play();
    blocks (100); // transport beat 2.13
    startEvent (1.0); // the beat the launch was meant for has gone
    block();
    ASSERT_TRUE (deck.jump.pending);
    // The target is a sample here and not a beat, as the wanted beat has already gone by.
    EXPECT_FALSE (deck.jump.atBeat);
    EXPECT_EQ (deck.jump.trackBeat, 8.0);
    EXPECT_EQ (deck.jump.transportBeat, 1.0);
    untilHandedOver();
    // Positioned as if it had started from the start of bar 2 on beat 1.
    const auto s = ps.readDeckStatus();
    EXPECT_NEAR (s.beat, transport.beatAt (s.endSample) - 1.0 + 8.0, 1e-6);
    EXPECT_EQ (s.rate, 1.0);
    EXPECT_TRUE (s.playing);
}

TEST_F (DeckTest, SeekingWhilePlayingGoesToTheStartOfThatBar)
{
    playSynced();
    // 23.3 s at two beats a second is beat 46.6; 46.6 / 4 rounds down to bar 11, whose first beat
    // is 44.
    ASSERT_TRUE (ps.postDeckSeek (23.3)); // beat 46.6, in bar 11
    block();
    ASSERT_TRUE (deck.jump.pending);
    EXPECT_EQ (deck.jump.kind, DeckPlayer::ToBar);
    EXPECT_EQ (deck.jump.bar, 11);
    EXPECT_EQ (deck.jump.trackBeat, 44.0);
    const auto s = ps.readDeckStatus();
    EXPECT_EQ (s.waiting, DeckStatus::WaitBarJump);
    EXPECT_EQ (s.waitingBar, 11);
    untilHandedOver();
    EXPECT_NEAR (ps.readDeckStatus().beat, expectedBeat(), 1e-6);
    EXPECT_EQ (deck.syncTrackBeat, 44.0);
}

// With the deck stopped, a seek only places the start point, rounded down by the launch grid. Beat
// 46.6 becomes 44 on the bar grid and 46.5 on the sixteenth grid, and NOW leaves it as it is.
TEST_F (DeckTest, SeekingWhileStoppedRoundsDownToTheGrid)
{
    struct Case
    {
        int32_t grid;
        double startBeat;
    };
    load();
    for (const auto c : { Case { kobu::ui::deck::Bar, 44.0 }, Case { kobu::ui::deck::Sixteenth, 46.5 },
             Case { kobu::ui::deck::Now, 46.6 } })
    {
        SCOPED_TRACE (c.grid);
        ps.postDeckCommand (c.grid);
        ps.postDeckSeek (23.3);
        block();
        EXPECT_NEAR (deck.startBeat, c.startBeat, 1e-9);
        EXPECT_FALSE (deck.jump.pending);
    }
}

// --- loops -----------------------------------------------------------------------------------

TEST_F (DeckTest, LoopLengthsStayWithinABeatAnd32Bars)
{
    struct Case
    {
        const char* what;
        double bars;
        int halve, doubled;
        double beats;
    };
    for (const auto c : { Case { "a tenth of a bar is one beat", 0.1, 0, 0, 1.0 },
             Case { "40 bars are 128 beats", 40.0, 0, 0, 128.0 },
             Case { "one beat does not halve", 0.25, 1, 0, 1.0 },
             Case { "128 beats do not double", 32.0, 0, 1, 128.0 },
             Case { "a negative length is one beat", -5.0, 0, 0, 1.0 },
             Case { "halve then double", 2.0, 1, 1, 8.0 } })
    {
        SCOPED_TRACE (c.what);
        // Ejecting clears the loop of the case before. A stopped deck notes the request in one
        // block and drops the track in the next, so two blocks are needed; on the first round the
        // deck is still empty and nothing happens.
        ps.postDeckEject();
        blocks (2);
        load();
        ps.postDeckLoop (c.bars);
        for (int i = 0; i < c.halve; ++i)
            ps.postDeckLoopHalve();
        for (int i = 0; i < c.doubled; ++i)
            ps.postDeckLoopDouble();
        block();
        ASSERT_TRUE (deck.loopOn);
        EXPECT_EQ (deck.loopBeats, c.beats);
        const auto s = ps.readDeckStatus();
        EXPECT_TRUE (s.loopOn);
        // A loop set on a stopped deck waits for the launch, and the status says so with a reason
        // of its own.
        EXPECT_EQ (s.waiting, DeckStatus::WaitStoppedLoop);
        EXPECT_DOUBLE_EQ (s.loopEndBar - s.loopStartBar, c.beats / 4.0);
    }
}

TEST_F (DeckTest, RemovingTheGridOfASyncedDeckExitsItsLoop)
{
    playSynced();
    ASSERT_TRUE (ps.postDeckLoop (1.0));
    block();
    auto s = ps.readDeckStatus();
    ASSERT_TRUE (s.loopOn);
    ASSERT_EQ (s.waiting, DeckStatus::WaitNothing);
    // Kept from before the grid goes, because afterwards the reported loop must still have the
    // same end although beats are no longer known.
    const double loopEndBar = s.loopEndBar;

    // A bpm of 0 takes the grid away. The deck goes on playing freely, with beat reported as not a
    // number.
    ASSERT_TRUE (ps.postDeckSetGrid (0.0, 0.0));
    block();
    EXPECT_EQ (deck.state, DeckPlayer::Free);
    EXPECT_FALSE (deck.synced);
    s = ps.readDeckStatus();
    EXPECT_TRUE (std::isnan (s.beat));
    EXPECT_TRUE (s.loopOn);
    EXPECT_EQ (s.waiting, DeckStatus::WaitLoopExit) << "the loop plays out its pass";
    EXPECT_EQ (s.loopEndBar, loopEndBar);
    // The loop is ended in the voice's newest segment: it stops looping, while the status still
    // shows the loop until the pass is over.
    const auto& v = deck.voices[deck.activeVoice];
    EXPECT_FALSE (v.segments[v.segmentCount - 1].loops);

    // A one-bar pass is 2 s, or 96000 samples, and 200 blocks are 102400, so whatever was left of
    // the pass is over.
    blocks (200); // past the end of the pass: straight on, no loop left
    s = ps.readDeckStatus();
    EXPECT_FALSE (s.loopOn);
    EXPECT_EQ (s.waiting, DeckStatus::WaitNothing);
    // Bars times 4 gives beats, and half a second per beat gives the loop end in seconds.
    EXPECT_GT (s.timeSec, loopEndBar * 4.0 * 0.5);
}

TEST_F (DeckTest, JumpingBarsOnAStoppedDeckStaysOnTheTrack)
{
    load();
    ps.postDeckJumpToBar (2);
    ps.postDeckLoop (1.0);
    block();
    ASSERT_EQ (deck.startBeat, 8.0);
    ASSERT_EQ (deck.loopStartBeat, 8.0);

    // 2 - 5 would be bar -3, so the start point stops at bar 0. The loop is set off the start
    // point and has to move with it.
    ps.postDeckJumpBars (-5);
    block();
    EXPECT_EQ (deck.startBeat, 0.0);
    EXPECT_EQ (deck.loopStartBeat, 0.0) << "the loop moves with the start point";

    ps.postDeckJumpBars (1000000);
    block();
    EXPECT_EQ (deck.startBeat, 29.0 * 4.0) << "the last bar of a 30-bar track";
    EXPECT_EQ (deck.loopStartBeat, 29.0 * 4.0);
    EXPECT_EQ (ps.readDeckStatus().startBar, 29);

    // The lowest 32-bit number has no positive counterpart in its type, so a jump that negated it
    // would overflow; the result must still be bar 0.
    ps.postDeckJumpBars (std::numeric_limits<int32_t>::min());
    block();
    EXPECT_EQ (deck.startBeat, 0.0);
}

TEST_F (DeckTest, ALoopOnAPlayingDeckWaitsToEngageThenStartsAhead)
{
    // A new grid on a free deck glides for a bar; a loop asked for meanwhile
    // waits to engage.
    load (0.0); // no grid: the deck plays free
    play();
    startEvent (0.0);
    block();
    untilHandedOver();
    // Without a grid there are no beats to line up with, so the deck plays freely and not synced.
    ASSERT_EQ (deck.state, DeckPlayer::Free);
    ASSERT_TRUE (ps.postDeckSetGrid (120.0, 0.0));
    block();
    ASSERT_EQ (deck.state, DeckPlayer::Gliding);
    ASSERT_TRUE (ps.postDeckLoop (0.25));
    block();
    // The loop is kept in a queue and not applied, since it needs settled beats and the deck is
    // still gliding towards them.
    EXPECT_EQ (deck.queuedLoopCount, 1);
    EXPECT_EQ (ps.readDeckStatus().waiting, DeckStatus::WaitLoopArmed);
    EXPECT_FALSE (ps.readDeckStatus().loopOn);

    // After the glide the deck re-syncs on a bar and the loop is planned.
    for (int i = 0; i < 600 && deck.state != DeckPlayer::Synced; ++i)
        block();
    ASSERT_EQ (deck.state, DeckPlayer::Synced);
    EXPECT_EQ (deck.queuedLoopCount, 0);
    EXPECT_TRUE (ps.readDeckStatus().loopOn);
    EXPECT_NE (ps.readDeckStatus().waiting, DeckStatus::WaitLoopArmed);
    EXPECT_NE (ps.readDeckStatus().waiting, DeckStatus::WaitLoopAhead)
        << "the loop starts at the present beat";

    // A one-beat loop asked for in the last moment of a beat starts on the next one.
    ps.postDeckLoopExit();
    // 60 blocks are 30720 samples, more than one pass of the one-beat loop (24000), so the exit
    // has played out before the next part begins.
    blocks (60);
    ASSERT_FALSE (ps.readDeckStatus().loopOn);
    // Steps to a point just before a beat. The window is 0.01 beat or 240 samples wide, so steps
    // of 64 cannot skip it, and 400 steps are 25600 samples, more than a beat.
    for (int i = 0; i < 400; ++i)
    {
        const double beat = ps.readDeckStatus().beat;
        const double inBeat = beat - std::floor (beat);
        if (inBeat > 0.985 && inBeat < 0.995)
            break;
        block (64);
    }
    const double before = ps.readDeckStatus().beat;
    ASSERT_GT (before - std::floor (before), 0.985);
    ASSERT_TRUE (ps.postDeckLoop (0.25));
    // At least 0.005 beat, or 120 samples, is left before the next beat, so this block of 64 ends
    // ahead of the loop start and the waiting state can be seen. The full block after it passes
    // the start.
    block (64);
    const auto s = ps.readDeckStatus();
    EXPECT_TRUE (s.loopOn);
    EXPECT_EQ (s.waiting, DeckStatus::WaitLoopAhead);
    EXPECT_DOUBLE_EQ (s.loopStartBar * 4.0, std::floor (before) + 1.0);
    block();
    EXPECT_EQ (ps.readDeckStatus().waiting, DeckStatus::WaitNothing) << "the loop has begun";
}

// --- CUE ----------------------------------------------------------------------------------------

TEST_F (DeckTest, CueDownOnAStoppedDeckSetsTheCueWhereItStands)
{
    load();
    // All commands up to the next block run in this order, so the grid has to be set before the
    // seek that it rounds.
    ps.postDeckCommand (kobu::ui::deck::Sixteenth);
    ps.postDeckSeek (3.2); // beat 6.4: 6.25 on the sixteenth grid
    ps.postDeckLoop (0.5);
    ps.postDeckCueDown();
    block();
    EXPECT_TRUE (deck.cueSet);
    EXPECT_EQ (deck.cueBeat, 6.25);
    EXPECT_EQ (deck.startBeat, 6.25);
    EXPECT_EQ (deck.cueLoopBeats, 2.0) << "the loop that starts there becomes the CUE's";
    EXPECT_TRUE (deck.loopOn);
    auto s = ps.readDeckStatus();
    EXPECT_TRUE (s.cueSet);
    EXPECT_EQ (s.cueBeat, 6.25);
    // Beat 6.25 at half a second a beat, with the first beat at 0 s.
    EXPECT_DOUBLE_EQ (s.cueSec, 3.125);
    EXPECT_EQ (s.cueLoopBars, 0.5);

    // Elsewhere, with a loop that starts elsewhere: the loop is cleared.
    ps.postDeckSeek (8.6); // beat 17.2: 17.0 on the sixteenth grid
    ps.postDeckCommand (kobu::ui::deck::Bar);
    ps.postDeckLoop (1.0); // starts on the bar: beat 16
    ps.postDeckCommand (kobu::ui::deck::Sixteenth);
    ps.postDeckCueDown();
    block();
    EXPECT_EQ (deck.cueBeat, 17.0);
    EXPECT_EQ (deck.cueLoopBeats, 0.0);
    EXPECT_FALSE (deck.loopOn);
}

// Follows the hold from press to release: on its CUE point a stopped deck plays only while CUE is
// down, and only while the transport runs. A start event takes the hold over and turns it into
// normal playing.
TEST_F (DeckTest, CueHeldPlaysUntilLetGo)
{
    load();
    ps.postDeckRestoreCue (8.0, 0.0);
    block();
    ASSERT_EQ (deck.startBeat, 8.0);

    // At the CUE point with the transport stopped nothing happens.
    ps.postDeckCueDown();
    block();
    EXPECT_FALSE (deck.cueHeld);
    EXPECT_FALSE (deck.playing);

    play();
    blocks (2);
    ps.postDeckCueDown();
    block();
    EXPECT_TRUE (deck.cueHeld);
    EXPECT_TRUE (deck.playing);
    EXPECT_TRUE (ps.readDeckStatus().cueHeld);
    untilHandedOver();
    ASSERT_TRUE (deck.isSounding());

    // CueUp stops it and returns to the CUE point.
    ps.postDeckCueUp();
    block();
    EXPECT_FALSE (deck.playing);
    EXPECT_FALSE (deck.cueHeld);
    EXPECT_EQ (deck.startBeat, 8.0);
    blocks (2);
    EXPECT_FALSE (deck.isSounding());
    // Beat 8, the CUE point, is 4 s into the track; once silent the deck reports where it would
    // start and not where the voice was cut off.
    EXPECT_EQ (ps.readDeckStatus().timeSec, 4.0);

    // A start event while CUE is held only clears the hold: it plays on after CUE is let go.
    ps.postDeckCueDown();
    block();
    ASSERT_TRUE (deck.cueHeld);
    // Four beats ahead, so the launch is still to come when CUE is let go; letting go must not
    // cancel it.
    startEvent (transport.beatAt (transport.getPosition()) + 4.0);
    block();
    EXPECT_FALSE (deck.cueHeld);
    ps.postDeckCueUp();
    block();
    EXPECT_TRUE (deck.playing);
    untilHandedOver();
    EXPECT_TRUE (deck.isSounding());
}

TEST_F (DeckTest, CueDownOnAPlayingDeckStopsAndGoesBackToTheCue)
{
    playSynced();
    ps.postDeckRestoreCue (16.0, 1.0); // a CUE that carries a one-bar loop
    // The deck plays from bar 0 and not at its CUE, so the press is a stop and a return to beat
    // 16, not a held play.
    ps.postDeckCueDown();
    block();
    EXPECT_FALSE (deck.playing);
    EXPECT_EQ (ps.clipState, 0);
    EXPECT_EQ (deck.startBeat, 16.0);
    EXPECT_TRUE (deck.loopOn);
    EXPECT_EQ (deck.loopBeats, 4.0);
}

TEST_F (DeckTest, LeavingTheLoopAtTheCuePointLeavesTheCueWithoutALoop)
{
    load();
    ps.postDeckRestoreCue (8.0, 2.0);
    block();
    ASSERT_TRUE (deck.loopOn) << "back at the CUE, its loop is set";
    ASSERT_EQ (deck.loopStartBeat, 8.0);
    ASSERT_EQ (deck.loopBeats, 8.0);
    // Leaving the loop while standing on the CUE also takes it from the CUE itself; otherwise the
    // next return there would bring it back.
    ps.postDeckLoopExit();
    block();
    EXPECT_FALSE (deck.loopOn);
    EXPECT_EQ (deck.cueLoopBeats, 0.0);
    EXPECT_EQ (ps.readDeckStatus().cueLoopBars, 0.0);
}

TEST_F (DeckTest, AStopAtACueThatCarriesALoopSetsTheLoopAgain)
{
    load();
    ps.postDeckRestoreCue (8.0, 2.0);
    block();
    play();
    startEvent (4.0);
    block();
    untilHandedOver();
    // `loopOn` describes the loop a stopped deck will start with. After the launch it lives in the
    // voice's segments, and the status draws on whichever of the two applies.
    ASSERT_FALSE (deck.loopOn) << "the playing voice carries the loop";
    ASSERT_TRUE (ps.readDeckStatus().loopOn);
    stopEvent();
    // The stop goes back to the start point, which is the CUE here, so the CUE's loop of 2 bars or
    // 8 beats is set up again for the next launch.
    block();
    EXPECT_FALSE (deck.playing);
    EXPECT_TRUE (deck.loopOn);
    EXPECT_EQ (deck.loopStartBeat, 8.0);
    EXPECT_EQ (deck.loopBeats, 8.0);
}

// --- tracks and commands -----------------------------------------------------------------------

TEST_F (DeckTest, ANewTrackWhilePlayingWaitsForTheStopFadeAndStartsOnTheNextBar)
{
    playSynced();
    ASSERT_TRUE (deck.isSounding());
    ASSERT_TRUE (kobu::pushTrackLoad (ps.deck.trackRing, makeTrack (30.0), 100.0, 0.25, 1, 0.0));
    // The old track cannot be swapped out while it sounds: the new one is parked in `trackPending`
    // until the fade is over, and `resumeAfterLoad` remembers that the deck was playing. After a
    // full block the fade would already be done and these states gone.
    deck.render (ps, transport, L.data(), R.data(), 64, true); // a short block: the fade outlasts it
    transport.advance (64);
    EXPECT_NE (deck.trackPending, nullptr);
    EXPECT_TRUE (deck.stopping);
    EXPECT_TRUE (deck.resumeAfterLoad);
    EXPECT_EQ (deck.bpm, 120.0) << "the old track plays its fade";

    block();
    EXPECT_FALSE (deck.isSounding());
    block(); // taken once silent
    EXPECT_EQ (deck.trackPending, nullptr);
    EXPECT_EQ (deck.bpm, 100.0);
    // The track was loaded with start bar 1, which is beat 4 of its own grid.
    EXPECT_EQ (deck.startBeat, 4.0);
    EXPECT_TRUE (deck.playing);
    ASSERT_TRUE (deck.jump.pending);
    EXPECT_TRUE (deck.jump.atBeat);
    const double nextBar = deck.jump.launchBeat;
    EXPECT_EQ (std::fmod (nextBar, 4.0), 0.0);
    EXPECT_GT (nextBar, transport.beatAt (deck.blockStart));
    // The next bar is at most 4 beats off; the extra beat leaves room for a bar line that falls
    // inside the lead and is passed over for the following one.
    EXPECT_LE (nextBar - transport.beatAt (deck.blockStart), 4.0 + 1.0);
    kobu::DeckTrackPtr old;
    // The deck sends the old track back through a ring, so that it is not freed in the middle of
    // rendering.
    EXPECT_TRUE (ps.deck.retiredTracks.pop (old));
    ASSERT_NE (old, nullptr);
    EXPECT_EQ (old->bpm, 120.0);
    untilHandedOver();
    EXPECT_EQ (deck.state, DeckPlayer::Synced);
    // A 100 BPM track on a 120 BPM transport plays at 120 / 100 = 1.2.
    EXPECT_NEAR (ps.readDeckStatus().rate, 1.2, 1e-12);
}

TEST_F (DeckTest, EjectOnAStoppedDeckDropsTheTrackInTheNextBlock)
{
    load();
    ps.postDeckEject();
    block();
    // The first block only notes the request; the track is let go at the start of the following
    // one, even though nothing sounds.
    EXPECT_TRUE (deck.holdsTrack());
    EXPECT_TRUE (deck.ejectRequested);
    block();
    EXPECT_FALSE (deck.holdsTrack());
    EXPECT_FALSE (ps.deck.hasTrack.load());
    const auto s = ps.readDeckStatus();
    EXPECT_FALSE (s.loaded);
    EXPECT_EQ (s.state, DeckPlayer::Empty);
    kobu::DeckTrackPtr back;
    EXPECT_TRUE (ps.deck.retiredTracks.pop (back));
    EXPECT_NE (back, nullptr);
}

TEST_F (DeckTest, EjectOnAPlayingDeckWaitsForTheStopFade)
{
    playSynced();
    ps.postDeckEject();
    // 64 frames are shorter than the stop fade, so the state between the request and the drop can
    // be seen here.
    deck.render (ps, transport, L.data(), R.data(), 64, true);
    transport.advance (64);
    EXPECT_TRUE (deck.stopping);
    EXPECT_TRUE (deck.holdsTrack());
    blocks (2);
    EXPECT_FALSE (deck.holdsTrack());
    // With the track gone and the fade over, the strip has no more work for this deck.
    EXPECT_FALSE (deck.needsRender (ps));
}

TEST_F (DeckTest, DroppedTracksWaitWhenTheReturnRingIsFull)
{
    // The start bar numbers the tracks: track i starts on beat 4 * i, so startBeat tells which one
    // the deck holds. The first load replaces nothing, hence eight returns from nine loads.
    for (int i = 0; i < 9; ++i)
    {
        ASSERT_TRUE (kobu::pushTrackLoad (ps.deck.trackRing, makeTrack (1.0), 120.0, 0.0, i, 0.0));
        block();
        ASSERT_TRUE (deck.holdsTrack());
    }
    // Eight tracks went back: seven in the ring, one waiting beside it.
    EXPECT_EQ (ps.deck.retiredTracks.size(), 7);
    EXPECT_NE (deck.trackOut, nullptr);
    ASSERT_TRUE (kobu::pushTrackLoad (ps.deck.trackRing, makeTrack (1.0), 120.0, 0.0, 42, 0.0));
    block();
    // Track 8 is still held: taking track 42 would need a place for the old one, and both the ring
    // and the single slot beside it are full.
    EXPECT_EQ (deck.startBeat, 8.0 * 4.0) << "the new track waits while nothing can take the old one";

    for (kobu::DeckTrackPtr back; ps.deck.retiredTracks.pop (back);)
    {
    }
    // Two blocks allow for passing on the track in the slot and then swapping in the one that
    // waits.
    blocks (2);
    EXPECT_EQ (deck.startBeat, 42.0 * 4.0);
    EXPECT_EQ (deck.trackOut, nullptr);
}

// A missing sample and one of zero length are both turned away at the push, so the deck never gets
// to see them.
TEST_F (DeckTest, ATrackWithoutFramesIsRefused)
{
    EXPECT_FALSE (kobu::pushTrackLoad (ps.deck.trackRing, nullptr, 120.0, 0.0, 0, 0.0));
    EXPECT_FALSE (kobu::pushTrackLoad (ps.deck.trackRing, makeTrack (0.0), 120.0, 0.0, 0, 0.0));
    EXPECT_TRUE (ps.deck.trackRing.empty());
}

TEST_F (DeckTest, UnknownCommandKindsAreDropped)
{
    load();
    block();
    // 13 is the highest kind in the posting table above, so 14 is the first unknown one. The
    // fields carry values that would move the start point, set a loop or change the grid if a kind
    // were mistaken for a real one.
    for (int kind : { 14, 99, 255 })
    {
        DeckCommand c;
        c.kind = (uint8_t) kind;
        c.bar = 5;
        c.value = 1.0;
        c.grid = 2;
        ASSERT_TRUE (ps.deck.commandRing.push (c));
    }
    block();
    EXPECT_TRUE (ps.deck.commandRing.empty());
    EXPECT_EQ (deck.startBeat, 0.0);
    EXPECT_FALSE (deck.loopOn);
    EXPECT_EQ (deck.launchGrid, kobu::ui::deck::Bar);
    EXPECT_FALSE (deck.jump.pending);
    EXPECT_TRUE (deck.holdsTrack());
}

TEST_F (DeckTest, ALaunchAskedForDuringTheStopFadeSurvivesIt)
{
    playSynced();
    stopEvent();
    deck.render (ps, transport, L.data(), R.data(), 64, true);
    transport.advance (64);
    ASSERT_TRUE (deck.stopping);
    // The press comes while the old voice is still fading and makes the deck play again. The end
    // of the fade must not clear that new launch along with the old playback.
    ps.postDeckPadPress (6);
    deck.render (ps, transport, L.data(), R.data(), 64, true);
    transport.advance (64);
    ASSERT_TRUE (deck.playing);
    blocks (2);
    EXPECT_FALSE (deck.stopping);
    EXPECT_TRUE (deck.playing);
    ASSERT_TRUE (deck.jump.pending) << "a deck that says it plays has a launch to play";
    untilHandedOver();
    EXPECT_EQ (deck.syncTrackBeat, 24.0);
}

// --- random commands -------------------------------------------------------------------------

// Every command kind with fields inside and far outside their ranges, and
// start and stop events, on decks with and without a track: no crash, every
// position stays a number, nothing is allocated.
TEST_F (DeckTest, RandomCommandsKeepPositionsFiniteAndAllocateNothing)
{
    // The fixed seed makes a failing run repeatable with the same standard library.
    std::mt19937 rng (20261227);
    // The values sit in an initializer list, which needs no heap, so picking is fine inside the
    // counted part. The list must not be empty, as its size minus one is the upper index.
    auto pick = [&] (std::initializer_list<double> values) {
        return *(values.begin() + std::uniform_int_distribution<size_t> (0, values.size() - 1) (rng));
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto anyDouble = [&] {
        return pick ({ 0.0, 0.1, 0.25, 1.0, 2.5, 4.0, 33.0, 120.0, -1.0, -7.5, 1e9, -1e12, 1e300, -1e300,
            1e-300, inf, -inf, nan, std::uniform_real_distribution<double> (-200.0, 200.0) (rng) });
    };
    auto anyInt = [&] {
        return (int32_t) pick ({ 0.0, 1.0, -1.0, 3.0, 29.0, 30.0, 1000.0, -1000.0, 2147483647.0,
            -2147483648.0, std::uniform_real_distribution<double> (-40.0, 40.0) (rng) });
    };
    auto finite = [] (double v) { return std::isfinite (v); };
    std::vector<kobu::DeckTrackPtr> backs;
    backs.reserve (64);
    int statesSeen[5] {};
    int loopsSeen = 0, jumpsArmed = 0;

    for (int round = 0; round < 6; ++round)
    {
        // Rounds 2 and 5 run without a track. The transport runs in the even rounds only, so decks
        // with and without a track each meet both a running and a stopped transport.
        const bool withTrack = round % 3 != 2;
        if (withTrack)
        {
            ASSERT_TRUE (
                kobu::pushTrackLoad (ps.deck.trackRing, makeTrack (40.0 + round, round == 1 ? 0.0f : 4000.0f),
                    pick ({ 120.0, 0.0, 97.0, 1e300, -5.0, nan }), pick ({ 0.0, 0.3, -2.0, 1e300, inf }),
                    anyInt(), pick ({ 0.0, 2.0, nan, -1e300 })));
        }
        if (round % 2 == 0)
            play();
        // Tracks to load again after an eject, made before the counted part.
        std::vector<kobu::DeckTrackPtr> spares;
        for (int i = 0; withTrack && i < 16; ++i)
        {
            auto t = std::make_unique<kobu::DeckTrack>();
            t->sample = makeTrack (20.0 + i);
            t->bpm = pick ({ 120.0, 100.0, 0.0, 1e-300, 1e300 });
            t->firstBeatSec = pick ({ 0.0, 0.4, nan });
            t->startBar = anyInt();
            t->startSec = pick ({ 0.0, 3.0, inf });
            spares.push_back (std::move (t));
        }
        // Counting begins here, after the tracks are built. From here to the check, neither the
        // deck nor the test's own code may use the heap.
        kobu::test::ScopedAllocationCounter allocations;
        for (int b = 0; b < 1500; ++b)
        {
            // Mostly quiet blocks, so launches get to land and loops to play;
            // the commands that stop a deck come seldom.
            const int roll = std::uniform_int_distribution<int> (0, 99) (rng);
            // 80 % of the blocks get no command, 15 % get one and 5 % get three.
            const int commands = roll < 80 ? 0 : roll < 95 ? 1 : 3;
            for (int i = 0; i < commands; ++i)
            {
                DeckCommand c;
                const int k = std::uniform_int_distribution<int> (0, 40) (rng);
                // Of the 41 draws, those below 36 fold onto kinds 0 to 13, 36 adds another eject,
                // 37 and 38 give the unknown kinds 14 and 200, and 39 and 40 fold onto 11 and 12.
                c.kind = (uint8_t) (k < 36 ? k % 14 : k == 36 ? 3 : k == 37 ? 14 : k == 38 ? 200 : k % 14);
                // Three in four ejects become loop commands, since each eject empties the deck and
                // ends whatever was playing.
                if (c.kind == DeckCommand::Eject && std::uniform_int_distribution<int> (0, 3) (rng) != 0)
                    c.kind = DeckCommand::LoopSet;
                const bool wild = std::uniform_int_distribution<int> (0, 3) (rng) == 0;
                c.bpm = wild ? pick ({ 0.0, -3.0, 1e300, 1e-300, 0.5, 5000.0, nan, inf })
                             : pick ({ 120.0, 128.0, 90.0 });
                c.firstBeatSec = wild ? anyDouble() : pick ({ 0.0, 0.25 });
                c.bar = wild ? anyInt() : (int32_t) pick ({ 0.0, 1.0, 3.0, 7.0, -2.0 });
                c.value = wild ? anyDouble() : pick ({ 0.25, 0.5, 1.0, 2.0, 4.0, 12.5 });
                c.grid = wild ? (int32_t) pick ({ 3.0, -1.0, 1e6 }) : (int32_t) pick ({ 0.0, 1.0, 2.0 });
                c.loopBars = wild ? anyDouble() : pick ({ 0.0, 1.0 });
                ps.deck.commandRing.push (c);
            }
            const int event = std::uniform_int_distribution<int> (0, 299) (rng);
            // 18 of 300 blocks, or 6 %, get a strip event, and 15 of those 18 draws are starts.
            // Twelve of them aim near the present beat; the rest carry beats far away, below zero
            // or not a number.
            if (event < 18)
            {
                kobu::StripCommand e;
                e.kind = event < 15 ? (uint8_t) kobu::StripCommand::Start
                                    : (uint8_t) std::uniform_int_distribution<int> (1, 4) (rng);
                e.offset = anyInt();
                const double now = transport.beatAt (transport.getPosition());
                e.anchorBeat
                    = event < 12 ? now + pick ({ 0.5, 2.0, 4.0, -1.0 }) : pick ({ 1e12, -8.0, nan, 0.0 });
                ps.commands.tryPush (e);
            }
            // Reloads after an eject only once the deck is empty and no track is on its way, so
            // one spare goes in at a time.
            if (! spares.empty() && ! deck.holdsTrack() && ps.deck.trackRing.empty())
            {
                ps.deck.trackRing.push (std::move (spares.back()));
                spares.pop_back();
            }
            // The last 300 blocks of an even round run against a stopped transport.
            if (b == 1200 && round % 2 == 0)
                transport.setPlaying (false);
            // Covers a single frame as well as a request far above the prepared 512. The buffers
            // hold 512, so the deck has to limit what it writes, and the transport moves by at
            // most 512 to match.
            const int frames = (int) pick ({ 512.0, 64.0, 1.0, 300.0, 100000.0 });
            recycle();
            transport.takePendingTempo();
            deck.render (ps, transport, L.data(), R.data(), frames, true);
            transport.advance (std::min (frames, kBlock));

            const auto s = ps.readDeckStatus();
            // The clamp keeps the index inside the five counters should a state ever be out of
            // range.
            ++statesSeen[std::clamp (s.state, 0, 4)];
            // A loop counts only while the deck moves, so loops merely set on a stopped deck do
            // not satisfy the check at the end.
            loopsSeen += s.loopOn && s.rate > 0.0 ? 1 : 0;
            jumpsArmed += deck.jump.armed ? 1 : 0;
            ASSERT_TRUE (finite (s.timeSec)) << "block " << b;
            ASSERT_TRUE (finite (s.rate));
            // Not a number is a legal beat and means that no grid is known; infinity is not.
            ASSERT_TRUE (std::isnan (s.beat) || finite (s.beat));
            ASSERT_TRUE (finite (deck.startBeat) && finite (deck.startSec) && finite (deck.loopStartBeat)
                && finite (deck.loopBeats) && finite (deck.cueBeat) && finite (deck.cueSec));
            ASSERT_TRUE (finite (deck.jump.targetFrame) && finite (deck.jump.launchBeat)
                && finite (deck.jump.trackBeat) && finite (deck.jump.transportBeat));
            for (const auto& v : deck.voices)
            {
                ASSERT_TRUE (finite (v.outputPos) && finite (v.rate));
                ASSERT_GE (v.segmentCount, 0);
                ASSERT_LE (v.segmentCount, DeckPlayer::kMaxSegments);
                if (v.active)
                {
                    // Only an active voice is mapped, since the segments of an idle one need not
                    // describe anything.
                    ASSERT_TRUE (finite (deck.timelineToTrack (v, v.outputPos)));
                }
            }
            if (deck.loopOn)
            {
                ASSERT_TRUE (deck.loopBeats >= 1.0 && deck.loopBeats <= 128.0);
            }
            for (float x : L)
                ASSERT_TRUE (std::abs (x) <= 1.0f) << "block " << b; // two voices of 0.1 at most
        }
        // Read before the loop below, whose push_back is the test's own and not the deck's.
        EXPECT_EQ (allocations.count(), 0u) << "round " << round;
        // The return ring has to be drained before the eject further down: with the ring and the
        // slot beside it full, the deck could not let go of its track.
        for (kobu::DeckTrackPtr back; ps.deck.retiredTracks.pop (back);)
            backs.push_back (std::move (back));
        if (round % 2 == 0)
        {
            transport.setPlaying (false);
            transport.takePendingTempo();
        }
        if (! withTrack)
            continue;
        // Leaves the deck empty, so the next round starts with its own track or with none at all.
        ps.postDeckEject();
        blocks (4);
    }
    // The run reached the states of a playing deck and played loops and hand-overs.
    for (int st : { DeckPlayer::Empty, DeckPlayer::Loaded, DeckPlayer::Free, DeckPlayer::Synced })
        EXPECT_GT (statesSeen[st], 0) << "state " << st;
    EXPECT_GT (loopsSeen, 0);
    EXPECT_GT (jumpsArmed, 0);
}

// --- voices and hand-over ------------------------------------------------------------------------

int activeVoiceOf (const DeckPlayer& d) { return d.activeVoice; }

// A track at the device rate whose frames hold `value (frame)` in both channels.
template <typename F>
std::shared_ptr<const kobu::SampleData> trackOf (double seconds, F value)
{
    // At the device rate and equal tempo, one output sample is one track frame, so the value in
    // the output tells which frame is playing.
    const auto frames = (size_t) std::lround (seconds * kRate);
    std::vector<float> left (frames);
    for (size_t i = 0; i < frames; ++i)
        left[i] = value ((double) i);
    auto right = left;
    return std::make_shared<const kobu::SampleData> (
        "track", "/tracks/track.wav", std::move (left), std::move (right), (float) kRate);
}

// A launch at sample 48000 (beat 2) with a 480-frame crossfade through spares
// of 1000 frames of latency: the new voice is silent before 47520, rises as
// sin(pi/2 t), and from 48000 on plays the start point's frames alone.
TEST_F (DeckTest, AHandOverCrossfadeEndsExactlyOnTheLaunchSample)
{
    // Set before the first block, so that the deck has not yet picked up a spare without latency.
    useSpares (1000);
    // Each frame holds its own number times 1e-7, so output can be read back as a position. The
    // 960000 frames stay below 0.1, and bar 4 is frame 384000, or 0.0384.
    loadSample (trackOf (20.0, [] (double f) { return (float) (f * 1e-7); }), 120.0, 4);
    play();
    startEvent (2.0);
    std::vector<float> out;
    record (110, out);
    ASSERT_EQ (deck.xfadeFrames, 480);
    ASSERT_EQ (deck.lastLaunchSample, 48000);
    ASSERT_EQ (deck.state, DeckPlayer::Synced);
    const double target = 16.0 * kSamplesPerBeat; // bar 4
    for (size_t k = 0; k < 47520; ++k)
        ASSERT_EQ (out[k], 0.0f) << k;
    for (int m = 0; m < 480; m += 37)
        EXPECT_NEAR (out[(size_t) (47520 + m)],
            std::sin (M_PI / 2.0 * m / 480.0) * (target - 480.0 + m) * 1e-7, 1e-6)
            << m;
    for (int j = 0; j < 6000; j += 113)
        EXPECT_NEAR (out[(size_t) (48000 + j)], (target + j) * 1e-7, 1e-7) << j;
    // The 1000 frames of latency must be fed in ahead of time; had the deck started too late, it
    // would have run short of output and counted that here.
    EXPECT_EQ (deck.underruns, 0);
}

// A bar jump whose old voice plays silence: the output is the new voice's
// weight alone. A StemSwitch (whose new voice plays silent stems) shows the
// old voice's weight. The one uses sine and cosine, the other a raised cosine.
TEST_F (DeckTest, HandOversCrossfadeEqualPowerAndStemSwitchesWithARaisedCosine)
{
    // Silent for the first two bars, 0.5 from bar 2 on.
    loadSample (trackOf (30.0, [] (double f) { return f < 8.0 * kSamplesPerBeat ? 0.0f : 0.5f; }));
    play();
    startEvent (0.0);
    blocks (4);
    ASSERT_EQ (deck.state, DeckPlayer::Synced);
    ASSERT_TRUE (ps.postDeckJumpToBar (4));
    std::vector<float> out;
    block();
    ASSERT_TRUE (deck.jump.pending);
    // A jump is planned either for a beat or for a sample, and only the field in use is
    // meaningful.
    const int64_t O = deck.jump.atBeat ? transport.sampleAtBeat (deck.jump.launchBeat) : deck.jump.launchSample;
    record (200, out);
    ASSERT_EQ (deck.lastLaunchSample, O);
    for (int m = 0; m <= 480; m += 60)
    {
        const double t = m / 480.0;
        // Halfway, at m = 240, the weight is sin(pi/4) = 0.707 and the output 0.354.
        EXPECT_NEAR (out[(size_t) (O - 480 + m)], 0.5 * std::sin (M_PI / 2.0 * t), 1e-6) << "bar jump at " << m;
    }

    // Stems of silence for the track, every chunk ready: drums alone is silence.
    auto set = std::make_shared<kobu::stems::StemSet> (deck.track->sample, false);
    // Every chunk is marked, so the switch below has no unfinished stems to wait for.
    for (int c = 0; c < set->chunkCount; ++c)
        set->markChunkReady (c);
    ASSERT_TRUE (ps.stemRing.push (std::shared_ptr<const kobu::stems::StemSet> (set)));
    blocks (2);
    ASSERT_EQ (deck.stemSet.get(), set.get());
    EXPECT_GE (set->hints[0].load(), 0);
    ps.stemMask = 1; // drums
    const int64_t switchBlock = transport.getPosition();
    // Later blocks refill the vector from the present position on, with zeros before it, so S can
    // still be used as an index.
    out.clear();
    record (100, out);
    EXPECT_EQ (deck.stemRestarts, 1);
    // A StemSwitch starts at once: its crossfade ends one crossfade into the block.
    const int64_t S = deck.lastLaunchSample;
    ASSERT_EQ (S, switchBlock + 480);
    for (int m = 0; m <= 480; m += 60)
    {
        const double t = m / 480.0;
        // Here the fading voice is the one heard. Halfway its weight is 0.5 and the output 0.25,
        // where equal power would give 0.354.
        EXPECT_NEAR (out[(size_t) (S - 480 + m)], 0.5 * (0.5 + 0.5 * std::cos (M_PI * t)), 1e-6)
            << "stem switch at " << m;
    }
    EXPECT_EQ (out[(size_t) S + 10], 0.0f) << "the drums alone: silence";
    EXPECT_EQ (ps.stemPlayState.load(), 1);
}

// A 1-beat loop (24000 frames) fades into what precedes its start over the
// last 480 frames of every pass.
TEST_F (DeckTest, ALoopPassEndsByFadingIntoWhatComesBeforeItsStart)
{
    // 0.5 before beat 8, 0.1 from there on.
    loadSample (trackOf (30.0, [] (double f) { return f < 8.0 * kSamplesPerBeat ? 0.5f : 0.1f; }), 120.0, 2);
    // A quarter bar is one beat. The loop starts at beat 8, exactly where the signal steps from
    // 0.5 to 0.1, so whatever comes from before the loop start shows by its level.
    ASSERT_TRUE (ps.postDeckLoop (0.25));
    block();
    ASSERT_TRUE (deck.loopOn);
    play();
    startEvent (4.0);
    std::vector<float> out;
    // The launch is at sample 96000 and three passes end at 168000, within the 204800 samples
    // recorded.
    record (400, out);
    const int64_t start = deck.lastLaunchSample;
    ASSERT_GT (start, 0);
    ASSERT_EQ (deck.playingVoice().segments[0].loopLength, 24000.0);
    // Three passes from the launch: 0.1 until 480 frames before each end, then the fade.
    for (int pass = 0; pass < 3; ++pass)
    {
        const int64_t a = start + pass * 24000;
        for (int64_t k = a; k < a + 24000 - 480; k += 97)
            ASSERT_NEAR (out[(size_t) k], 0.1f, 1e-6) << "pass " << pass << " at " << k - a;
        for (int m = 1; m < 480; m += 41)
        {
            const double b = 480.0 - m;
            const double h = (1.0 - b / 480.0) * M_PI / 2.0;
            // At m = 240 both weights are 0.707: 0.707 * 0.5 + 0.707 * 0.1 = 0.424. The 0.5 comes
            // from the 480 frames before beat 8, so the next pass starts where the fade has
            // arrived and without a step.
            EXPECT_NEAR (out[(size_t) (a + 24000 - 480 + m)], std::sin (h) * 0.5 + std::cos (h) * 0.1, 1e-5)
                << "pass " << pass << " at " << m;
        }
    }
    EXPECT_EQ (deck.underruns, 0);
}

TEST_F (DeckTest, ANinthSegmentDropsTheOldestAndAnExitFinishesThePass)
{
    // A voice of the test's own, apart from the ones the deck plays, so the segment table can be
    // filled by hand.
    DeckPlayer::Voice v;
    v.segmentCount = 1;
    for (int i = 1; i <= 8; ++i)
    {
        DeckPlayer::LoopSpan s;
        s.offset = (double) i;
        deck.appendSegment (v, s, 1000.0 * i, false);
    }
    ASSERT_EQ (v.segmentCount, 8);
    // One segment was there and eight were added. The ninth pushes out the one with offset 0, so
    // offset 1 is now first and the newest, from 8000, sits in the last slot.
    EXPECT_EQ (v.segments[0].offset, 1.0) << "the first segment went";
    EXPECT_EQ (v.segments[7].from, 8000.0);

    playSynced();
    ASSERT_TRUE (ps.postDeckLoop (1.0)); // a bar
    // 20480 samples are 0.85 beat, well within the first pass of four beats, so the exit comes in
    // the middle of a pass.
    blocks (40);
    auto& p = deck.playingVoice();
    ASSERT_TRUE (p.segments[p.segmentCount - 1].loops);
    // A copy and not a reference, because the exit adds a segment and the entries may move.
    const DeckPlayer::Segment loop = p.segments[p.segmentCount - 1];
    ASSERT_TRUE (ps.postDeckLoopExit());
    block();
    const auto& exit = p.segments[p.segmentCount - 1];
    ASSERT_TRUE (exit.exiting);
    ASSERT_FALSE (exit.loops);
    // The pass under way plays to its end, then the track goes on from the loop's end.
    const double passEnd = exit.exitAt;
    EXPECT_NEAR (deck.timelineToTrack (p, passEnd - 1.0), loop.loopSource + loop.loopLength - 1.0, 1e-6);
    // On both sides of the pass end the track position runs straight on. The bar is 8000 track
    // frames long, so 100 frames after the end the voice is at loop start + 8100 and not back at
    // loop start + 100.
    EXPECT_NEAR (deck.timelineToTrack (p, passEnd + 100.0), loop.loopSource + loop.loopLength + 100.0, 1e-6);
}

TEST_F (DeckTest, PastTheTrackEndTheDeckIsSilentButStillActive)
{
    loadSample (trackOf (3.0, [] (double) { return 0.25f; }));
    play();
    startEvent (0.0);
    blocks (4);
    ASSERT_EQ (deck.state, DeckPlayer::Synced);
    // 3 s of track: by 3.1 s the output has passed its last frame by far more than 64 frames.
    blocks ((int) (3.1 * kRate / kBlock));
    const auto& v = deck.playingVoice();
    ASSERT_GE (deck.timelineToTrack (v, v.outputPos), 3.0 * kRate + 64.0);
    block();
    // The end of the track does not stop the deck: the voice stays in place and keeps counting,
    // only without sound.
    EXPECT_TRUE (v.active);
    EXPECT_TRUE (deck.playing);
    for (float x : L)
        ASSERT_EQ (x, 0.0f);
}

// Drift below 10 ms is left alone; above it a DriftResync starts after the
// lead and keeps the loop table.
TEST_F (DeckTest, DriftOverTenMillisecondsResyncsAndKeepsTheLoop)
{
    playSynced();
    ASSERT_TRUE (ps.postDeckLoop (1.0));
    blocks (20);
    ASSERT_TRUE (deck.playingVoice().segments[deck.playingVoice().segmentCount - 1].loops);
    blocks (20);
    EXPECT_EQ (deck.driftResyncs, 0);
    EXPECT_NEAR (deck.drift, 0.0, 1e-6);

    // Drift is measured in track frames: 10 ms are 40 frames at 4000 Hz, so the first push of 36
    // stays below the limit and the second, of 8 more, makes 44.
    const double tenMs = deck.trackRate * 0.01;
    deck.playingVoice().outputPos -= 0.9 * tenMs;
    blocks (4);
    EXPECT_EQ (deck.driftResyncs, 0);
    EXPECT_FALSE (deck.jump.pending);

    deck.playingVoice().outputPos -= 0.2 * tenMs; // now 1.1 x 10 ms behind
    const int before = deck.playingVoice().segmentCount;
    const DeckPlayer::Segment newest = deck.playingVoice().segments[before - 1];
    const int used = activeVoiceOf (deck);
    block();
    EXPECT_EQ (deck.driftResyncs, 1);
    // A re-sync starts at once: handed over one crossfade into the block.
    EXPECT_EQ (deck.lastLaunchSample, deck.blockStart + deck.xfadeFrames);
    EXPECT_NE (activeVoiceOf (deck), used);
    // Fetched again because the re-sync has handed over to the other voice, which has been given
    // the same segments so that the loop goes on.
    const auto& v = deck.playingVoice();
    ASSERT_EQ (v.segmentCount, before);
    EXPECT_EQ (v.segments[before - 1].loopStart, newest.loopStart);
    EXPECT_EQ (v.segments[before - 1].loopLength, newest.loopLength);
    blocks (2);
    EXPECT_NEAR (deck.drift, 0.0, 1.0);
    EXPECT_EQ (deck.driftResyncs, 1);
}

TEST_F (DeckTest, ATempoChangeResyncsOnceTheRateHeldAQuarterSecond)
{
    playSynced();
    blocks (10);
    transport.setTempo (126.0);
    // This block takes the new tempo, and the deck notes when the rate changed. It waits for the
    // rate to hold, so that a tempo still being turned does not cause one re-sync after another.
    block();
    ASSERT_TRUE (deck.rateChangeSeen);
    const int64_t changedAt = deck.rateChangeAt;
    int planned = -1;
    for (int i = 0; i < 100 && planned < 0; ++i)
    {
        block();
        if (deck.jump.pending)
            planned = i;
    }
    ASSERT_GE (planned, 0);
    EXPECT_EQ (deck.jump.kind, DeckPlayer::RateResync);
    EXPECT_EQ (deck.rateResyncs, 1);
    // A quarter second is 12000 samples. The test is made once a block, so the plan comes in the
    // first block at or past that mark, less than 512 samples later.
    EXPECT_GE (deck.blockStart - changedAt, (int64_t) (kRate * 0.25));
    EXPECT_LT (deck.blockStart - changedAt, (int64_t) (kRate * 0.25) + kBlock);
    EXPECT_TRUE (deck.jump.atBeat);
    // The launch beat times two is whole, so it lies on a half beat, such as 6.5; a re-sync need
    // not wait for a bar.
    EXPECT_EQ (deck.jump.launchBeat * 2.0, std::round (deck.jump.launchBeat * 2.0)) << "on a half beat";
    EXPECT_GE (deck.jump.launchBeat, leadBeat() - 1e-9);
    untilHandedOver();
    blocks (40);
    EXPECT_EQ (deck.rateResyncs, 1) << "a steady rate asks for no more";
}

// With the worker's flag set and no spare, a bar jump waits for one; then it lands.
TEST_F (DeckTest, WithoutASpareABarJumpWaitsUntilOneArrives)
{
    playSynced();
    supply = false;
    // Takes the ready spares away from the deck but keeps them in the rig, so that they can be
    // supplied again later.
    for (std::unique_ptr<kobu::IStretcher> s; ps.stretcherRing.pop (s);)
        spares.push_back (std::move (s));
    // The spare the deck holds goes into the first jump.
    ASSERT_TRUE (ps.postDeckJumpToBar (8));
    block();
    untilHandedOver();
    ASSERT_EQ (deck.nextStretcher, nullptr);
    ASSERT_TRUE (ps.postDeckJumpToBar (2));
    // 300 blocks are 6.4 beats, so at least one bar line goes by. The jump is put off, neither
    // dropped nor played without a stretcher.
    for (int i = 0; i < 300; ++i)
    {
        block();
        ASSERT_TRUE (deck.jump.pending);
        ASSERT_FALSE (deck.jump.armed) << "block " << i;
    }
    supply = true;
    untilHandedOver();
    EXPECT_NEAR (deck.syncTrackBeat, 8.0, 1e-9);
}

// Two decks on one budget asking to start NOW in the same block: one starts
// this block, the other the next.
TEST (DeckBudget, AtMostOneForcedStartABlockAcrossDecks)
{
    // Declared before the rigs so that it outlives the decks, which hold its address.
    std::atomic<int32_t> budget { 1 };
    DeckRig a, b;
    for (auto* r : { &a, &b })
    {
        r->deck.setWorkBudget (&budget);
        r->load();
        r->play();
        r->startEvent (4.0);
    }
    // The budget is for one block across both decks and has to be refilled before each. `a`
    // renders first, so it is the one to take the single start.
    auto both = [&] {
        budget = 1;
        a.block();
        b.block();
    };
    both();
    for (int i = 0; i < 400 && (a.deck.jump.pending || b.deck.jump.pending); ++i)
        both();
    ASSERT_EQ (a.deck.state, DeckPlayer::Synced);
    ASSERT_EQ (b.deck.state, DeckPlayer::Synced);
    // NOW makes each jump due at once, so both decks want their start in the very same block.
    for (auto* r : { &a, &b })
        ASSERT_TRUE (r->ps.postDeckCommand (kobu::ui::deck::Now) && r->ps.postDeckJumpToBar (6));
    both();
    // A forced start lands one crossfade into its block.
    EXPECT_EQ (a.deck.lastLaunchSample, a.deck.blockStart + a.deck.xfadeFrames);
    EXPECT_TRUE (b.deck.jump.pending);
    EXPECT_FALSE (b.deck.jump.armed) << "the block's one forced start went to the first deck";
    EXPECT_EQ (budget.load(), 0);
    // With the budget refilled and nothing left for `a` to start, `b` gets its turn one block
    // later and lands on bar 6, or beat 24.
    both();
    EXPECT_FALSE (b.deck.jump.pending);
    EXPECT_EQ (b.deck.lastLaunchSample, b.deck.blockStart + b.deck.xfadeFrames);
    EXPECT_NEAR (b.deck.syncTrackBeat, 24.0, 1e-9);
}

// The stretcher worker's thread supplies spares and deletes returns while the
// deck plays, jumps and loops (run under the thread sanitizer too).
TEST (DeckWithTheWorker, PlaysJumpsAndLoopsOnSparesFromTheWorkerThread)
{
    DeckRig r;
    r.byWorker = true;
    // Throws away the rig's own stretchers, so that every spare has to come from the worker. The
    // worker is declared after the rig and goes first, while the player state it was given still
    // exists.
    r.spares.clear();
    kobu::StretchWorker worker (48000);
    worker.registerPlayer (&r.ps);
    worker.start (48000);
    r.load();
    r.play();
    r.startEvent (4.0);
    int landed = 0;
    int64_t last = -1;
    // One deadline covers the whole test, so a worker that never delivers leads to failed checks
    // and not to an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    for (int b = 0; b < 1500; ++b)
    {
        // A jump every 150 blocks, by turns to bar 3 and bar 7. Some fall between the loop set at
        // block 400 and its exit at 900, so spares are also used while a loop plays.
        if (b % 150 == 10)
            r.ps.postDeckJumpToBar ((b / 150) % 2 == 0 ? 3 : 7);
        if (b == 400)
            r.ps.postDeckLoop (1.0);
        if (b == 900)
            r.ps.postDeckLoopExit();
        r.block();
        if (r.deck.lastLaunchSample != last)
        {
            last = r.deck.lastLaunchSample;
            ++landed;
        }
        // The loop runs many times faster than a device would. While the deck
        // waits for a spare, give the worker the real time a device's pace
        // would have given it: on a loaded machine its thread can be kept off
        // the processor for far longer than a few fixed short sleeps.
        while (r.deck.jump.pending && r.deck.nextStretcher == nullptr && r.ps.stretcherRing.empty()
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (b % 4 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (500)); // the device's pace, roughly
    }
    // The thread is stopped before the results are read.
    worker.stop();
    EXPECT_GE (landed, 3) << "the launch and bar jumps landed";
    EXPECT_EQ (r.deck.state, DeckPlayer::Synced);
    EXPECT_GT (r.ps.stretcherDemand.load(), 2);
}

// --- the engine --------------------------------------------------------------------------------

TEST (DeckInTheEngine, ALoopStripWithATrackIsPlayedByItsDeck)
{
    kobu::Transport transport;
    kobu::Engine engine;
    transport.prepare (kRate);
    engine.prepare (kRate, kBlock);
    std::vector<float> outL (kBlock), outR (kBlock);
    auto render = [&] (int count) {
        for (int i = 0; i < count; ++i)
        {
            transport.takePendingTempo();
            engine.render (transport, outL.data(), outR.data(), kBlock, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
            transport.advance (kBlock);
        }
    };
    auto& ps = engine.strip (3);
    auto& deck = engine.stripAudioOf (3).deck;
    EXPECT_FALSE (deck.isDeckStrip (ps));

    ASSERT_TRUE (kobu::pushTrackLoad (ps.deck.trackRing, makeTrack(), 120.0, 0.0, 0, 0.0));
    // The strip counts as a deck strip from the moment the track is queued, so the engine already
    // renders the deck in the block that picks the track up.
    EXPECT_TRUE (deck.isDeckStrip (ps)) << "a track in the ring already makes it a deck strip";
    render (1);
    EXPECT_TRUE (deck.holdsTrack());
    EXPECT_TRUE (ps.readDeckStatus().loaded);
    // The engine reports the deck's lead as the strip's start latency, so a start can be sent
    // early enough to land on its beat.
    EXPECT_EQ (engine.startLatency (3), deck.lead);

    // The transport's start launches the strip through its deck.
    ps.launchRequest = 1;
    transport.setPlaying (true);
    // A bar is 187 full blocks and a half, so 189 blocks carry the transport past the first bar
    // line.
    render (2 + (int) (4.0 * kSamplesPerBeat / kBlock));
    EXPECT_TRUE (deck.playing);
    for (int i = 0; i < 50 && deck.jump.pending; ++i)
        render (1);
    EXPECT_EQ (deck.state, DeckPlayer::Synced);
    EXPECT_TRUE (deck.isSounding());

    // Another mode stops the deck, whose fade plays out as a tail.
    ps.mode = kobu::ModeSynth;
    render (2);
    EXPECT_FALSE (deck.isSounding());
    EXPECT_FALSE (deck.playing);
    EXPECT_EQ (ps.readDeckStatus().state, DeckPlayer::Loaded);
    EXPECT_FALSE (deck.isDeckStrip (ps));
}
} // namespace
