// The pattern hand-over between the message thread and the audio thread: the
// ring's push contract, what the audio side takes per block, what it does
// while the message side stalls, the producers' roll loop rule, and where
// every pattern's last reference is given up.
#include "AudioPump.h"
#include "kobu/Engine.h"
#include "kobu/PlayerState.h"
#include "kobu/Transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// A beat is 24000 samples at this tempo and half a beat is 12000; the note positions the tests
// expect are built from these.
constexpr int64_t kBar = 96000; // 120 BPM at 48 kHz

// Makes patterns whose destruction is seen: each lives in one allocation with
// its count (as std::make_shared makes them) through an allocator that counts,
// per pattern, how often it was destroyed and whether that happened on the
// thread marked as the audio thread. Nothing here allocates on destruction.
class PatternLedger
{
public:
    // The counts are sized once here because a vector of atomics cannot grow: its elements can be
    // neither copied nor moved. The capacity is therefore the limit on calls to make().
    explicit PatternLedger (int capacity) : destroyedCount ((size_t) capacity) {}

    kobu::PatternPtr make (std::vector<kobu::Note> notes, double lengthBeats = 4.0)
    {
        // The index is claimed before the check, so a call that throws still counts in
        // madeCount(). Indexes follow the order of creation, which lets a test walk 0 to
        // madeCount() - 1 with timesDestroyed().
        const int index = made.fetch_add (1);
        if (index >= (int) destroyedCount.size())
            throw std::length_error ("ledger too small");
        // The pattern's allocator carries the ledger pointer and the index along with it, so the
        // last reference can be dropped on whatever thread holds it and still be counted under the
        // right pattern. The pointer is a raw one: the ledger has to outlive the patterns it made.
        auto p = std::allocate_shared<kobu::Pattern> (Allocator<kobu::Pattern> { this, index });
        p->notes = std::move (notes);
        p->lengthBeats = lengthBeats;
        return p;
    }

    /** A pattern tagged by its first note's pitch. */
    kobu::PatternPtr tagged (int tag) { return make ({ { 0.0, 0.5, tag, 0.8f } }); }

    // Until this is called the stored id is the default one, which equals no running thread's, so
    // no destruction is put down to the audio thread. A threaded test calls it before it makes its
    // first pattern.
    void markAudioThread (std::thread::id id) { audio.store (id); }

    int madeCount() const { return made.load(); }
    int destroyedTotal() const { return destroyed.load(); }
    int destroyedOnAudioThread() const { return onAudio.load(); }
    int timesDestroyed (int index) const { return destroyedCount[(size_t) index].load(); }

    template <typename T>
    struct Allocator
    {
        using value_type = T;
        PatternLedger* ledger;
        int index;

        // The converting constructor below copies both members, because std::allocate_shared
        // rebinds the allocator to its own block type and must still reach the same ledger entry.
        Allocator (PatternLedger* l, int i) noexcept : ledger (l), index (i) {}
        template <typename U>
        Allocator (const Allocator<U>& o) noexcept : ledger (o.ledger), index (o.index) {}

        // Memory comes from std::allocator unchanged; only destruction is observed.
        T* allocate (std::size_t n) { return std::allocator<T> {}.allocate (n); }
        void deallocate (T* p, std::size_t n) noexcept { std::allocator<T> {}.deallocate (p, n); }
        // The library calls this instead of the plain destructor when the last shared reference
        // goes, which is what makes the count exact per pattern.
        template <typename U>
        void destroy (U* p) noexcept
        {
            p->~U();
            ledger->noteDestroyed (index);
        }
        template <typename U>
        bool operator== (const Allocator<U>& o) const noexcept { return ledger == o.ledger && index == o.index; }
        template <typename U>
        bool operator!= (const Allocator<U>& o) const noexcept { return ! (*this == o); }
    };

private:
    void noteDestroyed (int index) noexcept
    {
        // Runs on whichever thread dropped the last reference, possibly several at once, so it
        // does nothing but atomic work.
        destroyedCount[(size_t) index].fetch_add (1);
        destroyed.fetch_add (1);
        if (std::this_thread::get_id() == audio.load())
            onAudio.fetch_add (1);
    }

    std::vector<std::atomic<int>> destroyedCount;
    std::atomic<int> made { 0 };
    std::atomic<int> destroyed { 0 };
    std::atomic<int> onAudio { 0 };
    // Atomic because the message thread writes it while the audio thread is already running.
    std::atomic<std::thread::id> audio {};
};

// A null or empty pattern gives -1, below the tags the tests hand out from 0 up, so "no part yet"
// compares as older than any part.
int tagOf (const kobu::PatternPtr& p) { return p == nullptr || p->notes.empty() ? -1 : p->notes[0].pitch; }

// Empties a strip's return ring on the calling (message) thread; the patterns
// popped, oldest first.
std::vector<kobu::PatternPtr> collectRetired (kobu::PlayerState& ps)
{
    std::vector<kobu::PatternPtr> out;
    kobu::PatternPtr p;
    // Moving out of p leaves it null, so the loop variable keeps no extra reference that would
    // upset a later use_count() check.
    while (ps.retiredPatterns.pop (p))
        out.push_back (std::move (p));
    return out;
}

// --- the ring alone ---------------------------------------------------------------

TEST (PatternRing, PushesHoldAReferenceEachAndAFullRingTouchesNothing)
{
    struct Case
    {
        const char* name;
        // A pointer to member lets one body check both rings of the same type. A ring declared
        // with 4 is full with 3 waiting.
        kobu::PatternRing<4> kobu::PlayerState::*ring;
    };
    for (const auto c : { Case { "part", &kobu::PlayerState::partRing }, Case { "fill", &kobu::PlayerState::fillRing } })
    {
        SCOPED_TRACE (c.name);
        kobu::PlayerState ps;
        auto& ring = ps.*c.ring;
        std::vector<kobu::PatternPtr> mine;
        // Three patterns fill the ring and the fourth is the one to be refused.
        for (int k = 0; k < 4; ++k)
            mine.push_back (kobu::makePartPattern ({ { 0.0, 1.0, k, 1.0f } }, 100));

        ASSERT_TRUE (ring.push (mine[0]));
        EXPECT_EQ (mine[0].use_count(), 2) << "the ring holds one reference and the caller keeps its own";
        ASSERT_TRUE (ring.push (mine[1]));
        ASSERT_TRUE (ring.push (mine[2]));
        EXPECT_TRUE (ring.full());

        EXPECT_FALSE (ring.push (mine[3]));
        EXPECT_EQ (mine[3].use_count(), 1) << "a refused push keeps no reference";
        EXPECT_EQ (ring.size(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (mine[(size_t) k].use_count(), 2) << "waiting pattern " << k << " untouched";

        kobu::PatternPtr out;
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_TRUE (ring.pop (out));
            EXPECT_EQ (out, mine[(size_t) k]) << "taken in push order";
        }
        // out still holds the last pattern popped, mine[2]; without the reset its count would read
        // 2 below.
        out = nullptr;
        for (const auto& p : mine)
            EXPECT_EQ (p.use_count(), 1) << "a taken slot is left empty";
    }
}

TEST (PatternRing, DestroyingAPlayerStateReleasesEveryWaitingPatternOnce)
{
    // Declared outside the inner block so that it is still there to count when the player state
    // goes.
    PatternLedger ledger (64);
    {
        auto ps = std::make_unique<kobu::PlayerState>();
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_TRUE (ps->partRing.push (ledger.tagged (k)));
            ASSERT_TRUE (ps->fillRing.push (ledger.tagged (10 + k)));
        }
        ASSERT_TRUE (ps->followRing.push (ledger.tagged (20)));
        // A null pattern is a valid entry in this ring. It was not made by the ledger, so it adds
        // nothing to the expected count.
        ASSERT_TRUE (ps->followRing.push (kobu::PatternPtr {})); // "back to the part"
        for (int k = 0; k < 15; ++k)
            ASSERT_TRUE (ps->retiredPatterns.push (ledger.tagged (30 + k)));
        EXPECT_EQ (ledger.destroyedTotal(), 0) << "the rings hold the only references";
    }
    // 3 parts, 3 fills, 1 follow pattern and 15 retired ones make 22.
    EXPECT_EQ (ledger.madeCount(), 22);
    EXPECT_EQ (ledger.destroyedTotal(), 22);
    for (int i = 0; i < ledger.madeCount(); ++i)
        EXPECT_EQ (ledger.timesDestroyed (i), 1) << "pattern " << i;
}

// --- with the audio thread's side running -------------------------------------------

class PatternHandOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Expected note positions rest on 120 BPM from the very first sample, so the tempo is set
        // and taken before any block runs.
        transport.setTempo (120.0);
        transport.takePendingTempo();
    }

    kobu::PlayerState& strip() { return engine.strip (0); }
    // This is the audio side's own state, read directly. Tests read it between blocks they run
    // themselves, inside the pump's callback, or after pump.stop(), but not from the message
    // thread while the pump runs.
    kobu::NoteScheduler& scheduler() { return engine.stripAudioOf (0).scheduler; }

    void startPlaying()
    {
        // Needed for notes to sound. Parts are taken from the ring without it too, and some tests
        // rely on that.
        strip().mode = kobu::ModeSynth;
        strip().launchRequest.store (1);
        transport.setPlaying (true);
    }

    // One block on this thread; the strip's note-on pitches and absolute
    // positions are added to noteOns.
    void block()
    {
        // Read before the block runs, because event offsets count from the block's start: a block
        // starting at 96000 with an event at offset 10 gives 96010.
        const int64_t at = transport.getPosition();
        pump.runBlocks (1);
        const auto& list = engine.stripAudioOf (0).instrumentEvents;
        for (int k = 0; k < list.count; ++k)
            if (list.events[k].kind == kobu::InstrumentEvent::NoteOn)
                noteOns.push_back ({ at + list.events[k].offset, list.events[k].pitch });
    }

    void blocksUntil (int64_t position)
    {
        // Stops at the first block boundary at or after the position, so the block that crosses it
        // runs whole. It ends only if the position advances, hence startPlaying() comes first.
        while (transport.getPosition() < position)
            block();
    }

    std::vector<int64_t> noteOnsOf (int32_t pitch) const
    {
        std::vector<int64_t> r;
        for (const auto& n : noteOns)
            if (n.pitch == pitch)
                r.push_back (n.at);
        return r;
    }

    // Pushes one part per block, never collecting, until the return ring holds
    // 15 and the one-place holder is taken too: the message side has stalled.
    void stallTheReturnRing()
    {
        // 15 patterns in the return ring, one in the holder and one playing account for 17 pushes,
        // so the bound of 40 only ends a run that fails to stall.
        for (int k = 0; k < 40 && ! (strip().retiredPatterns.full() && scheduler().partSpare != nullptr); ++k)
        {
            ASSERT_TRUE (strip().partRing.push (ledger.tagged (100 + k)));
            block();
        }
        ASSERT_TRUE (strip().retiredPatterns.full());
        ASSERT_NE (scheduler().partSpare, nullptr);
        // Callers count on an empty part ring here: the next three pushes then exactly fill it.
        ASSERT_TRUE (strip().partRing.empty());
    }

    struct NoteOn
    {
        int64_t at;
        int32_t pitch;
    };

    // Declared first so that it is destroyed last: the pump, the engine and its rings release
    // their patterns into it. The capacity, 262144, leaves room above the 100000 patterns of the
    // longest push test.
    PatternLedger ledger { 1 << 18 };
    kobu::Transport transport;
    kobu::Engine engine;
    // Holds on to the engine and the transport, so it is declared after both and goes before them.
    kobu::test::AudioPump pump { engine, transport };
    std::vector<NoteOn> noteOns;
};

TEST_F (PatternHandOver, ThreeWaitingPartsAreTakenInOneBlockAndOnlyTheLastSounds)
{
    const auto first = ledger.make ({ { 0, 0.5, 60, 1 }, { 1, 0.5, 60, 1 }, { 2, 0.5, 60, 1 }, { 3, 0.5, 60, 1 } });
    const auto second = ledger.make ({ { 0, 0.5, 62, 1 }, { 1, 0.5, 62, 1 }, { 2, 0.5, 62, 1 }, { 3, 0.5, 62, 1 } });
    const auto third = ledger.make ({ { 0, 0.5, 64, 1 }, { 1, 0.5, 64, 1 }, { 2, 0.5, 64, 1 }, { 3, 0.5, 64, 1 } });
    for (const auto& p : { first, second, third })
        ASSERT_TRUE (strip().partRing.push (p));
    startPlaying();

    block();
    EXPECT_TRUE (strip().partRing.empty()) << "all three taken in the first block";
    EXPECT_EQ (scheduler().part, third);
    EXPECT_EQ (scheduler().partSpare, nullptr) << "the holder was emptied into the return ring in the same block";
    EXPECT_EQ (strip().retiredPatterns.size(), 2);

    blocksUntil (2 * kBar);
    EXPECT_TRUE (noteOnsOf (60).empty());
    EXPECT_TRUE (noteOnsOf (62).empty());
    // The four-beat part loops once per bar: beats 0 to 3 fall at 0, 24000, 48000 and 72000, then
    // again 96000 later.
    EXPECT_EQ (noteOnsOf (64), (std::vector<int64_t> { 0, 24000, 48000, 72000, 96000, 120000, 144000, 168000 }));

    auto back = collectRetired (strip());
    ASSERT_EQ (back.size(), 2u);
    // Either order is accepted; what matters is that each replaced part comes back exactly once.
    EXPECT_TRUE ((back[0] == first && back[1] == second) || (back[0] == second && back[1] == first));
    // Drops the references collected from the return ring; with them still held the counts below
    // would be 2.
    back.clear();
    EXPECT_EQ (first.use_count(), 1) << "the test's own reference is the only one left";
    EXPECT_EQ (second.use_count(), 1);
    EXPECT_EQ (ledger.destroyedTotal(), 0);
    EXPECT_EQ (pump.allocations(), 0u);
}

TEST_F (PatternHandOver, AStalledMessageSideLeavesPartsWaitingAndTheyAreTakenInPushOrderAfterwards)
{
    stallTheReturnRing();
    // Both are copies with references of their own, so the patterns can still be recognised by
    // address after they come back.
    const auto playing = scheduler().part;
    const auto held = scheduler().partSpare;

    std::vector<kobu::PatternPtr> waiting;
    for (int k = 0; k < 3; ++k)
    {
        waiting.push_back (ledger.tagged (k));
        ASSERT_TRUE (strip().partRing.push (waiting.back())) << k;
    }
    const auto refused = ledger.tagged (3);
    EXPECT_FALSE (strip().partRing.push (refused)) << "full after three more pushes";

    for (int k = 0; k < 10; ++k)
        block();
    EXPECT_EQ (strip().partRing.size(), 3) << "the audio thread cannot hand anything back, so it takes nothing";
    EXPECT_EQ (scheduler().part, playing);
    for (const auto& p : waiting)
        EXPECT_EQ (p.use_count(), 2);

    // This frees the return ring only; the one-place holder stays taken until the next block.
    EXPECT_EQ (collectRetired (strip()).size(), 15u);
    block();
    EXPECT_TRUE (strip().partRing.empty());
    EXPECT_EQ (scheduler().part, waiting[2]);
    const auto back = collectRetired (strip());
    // Taking three parts displaces the one that was playing and the first two waiting ones; the
    // pattern left in the holder makes the fourth.
    ASSERT_EQ (back.size(), 4u);
    EXPECT_EQ (back[0], playing);
    EXPECT_EQ (back[1], waiting[0]);
    EXPECT_EQ (back[2], waiting[1]);
    EXPECT_EQ (back[3], held) << "the holder goes back after the ring is taken";
    EXPECT_EQ (ledger.destroyedOnAudioThread(), 0);
    EXPECT_EQ (pump.allocations(), 0u);
}

TEST_F (PatternHandOver, AWaitingFillIsReplacedAndRetiredByANewerOneBeforeItStarts)
{
    // The note sits half a beat in, so in bar 1, counted from 0, it sounds at 96000 + 12000 =
    // 108000.
    ASSERT_TRUE (strip().fillRing.push (ledger.make ({ { 0.5, 0.25, 70, 1 } })));
    strip().fillBar.store (1);
    startPlaying();
    // Position 120000 is past that note and still well before the bar ends at 192000, so the fill
    // is running and a new one has to wait.
    blocksUntil (kBar + 24000); // inside the fill bar, after its note
    ASSERT_TRUE (scheduler().fillRunInProgress());

    const auto waitingFill = ledger.make ({ { 0.5, 0.25, 71, 1 } });
    ASSERT_TRUE (strip().fillRing.push (waitingFill));
    block();
    EXPECT_EQ (scheduler().pendingFill, waitingFill) << "waits for the fill bar to end";
    EXPECT_TRUE (scheduler().fillPending);

    // Pushed while waitingFill is still pending, so the scheduler has to give that one up without
    // having played it.
    const auto newest = ledger.make ({ { 0.5, 0.25, 72, 1 } });
    ASSERT_TRUE (strip().fillRing.push (newest));
    block();
    EXPECT_EQ (scheduler().pendingFill, newest);
    auto back = collectRetired (strip());
    ASSERT_EQ (back.size(), 1u);
    EXPECT_EQ (back[0], waitingFill) << "the replaced waiting fill is handed back";
    back.clear();
    EXPECT_EQ (waitingFill.use_count(), 1);

    strip().fillBar.store (2); // the run goes on into bar 2 with the newest fill
    // Runs to the end of bar 2, which spans 192000 to 288000; the newest fill's note is due at
    // 204000.
    blocksUntil (3 * kBar);
    EXPECT_EQ (noteOnsOf (70), (std::vector<int64_t> { kBar + 12000 }));
    EXPECT_TRUE (noteOnsOf (71).empty()) << "a replaced waiting fill never sounds";
    EXPECT_EQ (noteOnsOf (72), (std::vector<int64_t> { 2 * kBar + 12000 }));
    EXPECT_EQ (pump.allocations(), 0u);
}

// --- the producers' roll loop rule ------------------------------------------------

TEST_F (PatternHandOver, ARefusedPartKeepsItsRollLoopUntilARetryPutsBothIn)
{
    // The loop is a length and a start in hundredths of a bar: { 100, 0 } is one bar from the
    // beginning, { 200, 100 } two bars starting at the second.
    strip().setRollLoop ({ 100, 0 });
    ASSERT_TRUE (strip().partRing.push (ledger.tagged (1)));
    block();
    // The block above emptied the ring, so these three fill it and the edit that follows must be
    // refused.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE (strip().partRing.push (ledger.tagged (2 + k)));

    std::vector<kobu::Engine::PendingPattern> pending;
    const auto edited = ledger.tagged (9);
    // The fields are the strip, whether it is a fill, the pattern, and the loop that goes with it,
    // if there is one. Nothing is pushed until retryPending().
    kobu::Engine::keepPending (pending, { 0, false, edited, kobu::RollLoop { 200, 100 } });
    auto report = engine.retryPending (pending);
    EXPECT_FALSE (report.done);
    EXPECT_FALSE (report.accepted (0, false));
    EXPECT_EQ (report.loops, 0u);
    EXPECT_EQ (strip().seqLengthBarsX100.load(), 100) << "no new length while its part waits with the producer";
    EXPECT_EQ (strip().loopStartBarsX100.load(), 0);

    // Takes the three waiting parts and so makes room, while the loop in effect stays the old one.
    block();
    EXPECT_EQ (scheduler().loop, (kobu::RollLoop { 100, 0 }));
    report = engine.retryPending (pending);
    EXPECT_TRUE (report.done);
    EXPECT_TRUE (report.accepted (0, false));
    EXPECT_FALSE (report.accepted (0, true));
    // A bit per strip: strip 0 is bit 0, so one loop written there reads as 1.
    EXPECT_EQ (report.loops, 1u);
    EXPECT_TRUE (pending.empty());
    EXPECT_EQ (strip().rollLoop(), (kobu::RollLoop { 200, 100 }));

    block();
    EXPECT_EQ (scheduler().part, edited) << "the part and its loop arrive together";
    EXPECT_EQ (scheduler().loop, (kobu::RollLoop { 200, 100 }));
}

TEST_F (PatternHandOver, ALoopWrittenAfterItsPartWasPushedWaitsWhileThatPartCannotBeTaken)
{
    strip().setRollLoop ({ 100, 0 });
    startPlaying();
    // Leaves the part ring empty but the way back blocked. The edit's push is accepted and its
    // loop written, yet the audio side cannot take the part.
    stallTheReturnRing();
    const auto playing = scheduler().part;

    std::vector<kobu::Engine::PendingPattern> pending;
    const auto edited = ledger.tagged (7);
    kobu::Engine::keepPending (pending, { 0, false, edited, kobu::RollLoop { 400, 200 } });
    const auto report = engine.retryPending (pending);
    ASSERT_TRUE (report.accepted (0, false));
    ASSERT_EQ (strip().rollLoop(), (kobu::RollLoop { 400, 200 }));

    for (int k = 0; k < 5; ++k)
    {
        block();
        EXPECT_EQ (scheduler().part, playing);
        EXPECT_EQ (scheduler().loop, (kobu::RollLoop { 100, 0 })) << "the old notes keep their loop";
        EXPECT_LT (strip().rollBeat.load(), 4.0) << "the roll plays in the old one-bar loop";
    }
    // Collecting opens the return ring, and one block is then enough for the part and its loop to
    // take effect together.
    collectRetired (strip());
    block();
    EXPECT_EQ (scheduler().part, edited);
    EXPECT_EQ (scheduler().loop, (kobu::RollLoop { 400, 200 }));
    // A start of 200 is two bars in, and at four beats a bar that is beat 8.
    EXPECT_GE (strip().rollBeat.load(), 8.0) << "the new loop starts at bar 3 of the part";
}

TEST (PendingPatterns, ANewerEditReplacesTheOneWaitingForItsStripAndRing)
{
    PatternLedger ledger (16);
    std::vector<kobu::Engine::PendingPattern> pending;
    kobu::Engine::keepPending (pending, { 3, false, ledger.tagged (1), kobu::RollLoop { 200, 0 } });
    kobu::Engine::keepPending (pending, { 3, true, ledger.tagged (2), std::nullopt });
    kobu::Engine::keepPending (pending, { 4, false, ledger.tagged (3), std::nullopt });
    // Same strip and same ring as the first entry, so it takes that entry's place and the list
    // stays at three. A fill for strip 3 or a part for strip 4 counts as a separate entry.
    kobu::Engine::keepPending (pending, { 3, false, ledger.tagged (4), std::nullopt });
    ASSERT_EQ (pending.size(), 3u);
    EXPECT_EQ (tagOf (pending[0].pattern), 4) << "in the older one's place";
    ASSERT_TRUE (pending[0].loop.has_value());
    EXPECT_EQ (*pending[0].loop, (kobu::RollLoop { 200, 0 })) << "the loop not yet written stays";
    EXPECT_EQ (ledger.destroyedTotal(), 1) << "the replaced pattern is released by the producer";

    // An edit that brings a loop overwrites the kept one; only an edit without a loop leaves it
    // alone.
    kobu::Engine::keepPending (pending, { 3, false, ledger.tagged (5), kobu::RollLoop { 800, 400 } });
    EXPECT_EQ (*pending[0].loop, (kobu::RollLoop { 800, 400 }));
}

TEST (PendingPatterns, ApplySessionSendsEachPartWithItsLoopAndKeepsWhatWaits)
{
    kobu::Transport transport;
    kobu::Engine engine;
    auto& ps = engine.strip (2);
    ps.setRollLoop ({ 100, 0 });
    // Fills strip 2's part ring so that the session's part for it is refused.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE (ps.partRing.push (kobu::makePartPattern ({}, 0)));

    kobu::SessionData d;
    d.players.resize (3);
    d.players[2].notes = { { 0.0, 1.0, 67, 1.0f } };
    d.players[2].seqLengthBarsX100 = 200;
    d.players[2].loopStartBarsX100 = 100;
    d.players[1].seqLengthBarsX100 = 300; // no part: the loop is written at once
    auto waiting = engine.applySession (d, transport);
    ASSERT_EQ (waiting.size(), 1u);
    EXPECT_EQ (waiting[0].strip, 2);
    EXPECT_EQ (ps.rollLoop(), (kobu::RollLoop { 100, 0 })) << "the loop waits with its part";
    EXPECT_EQ (engine.strip (1).seqLengthBarsX100.load(), 300);

    kobu::PatternPtr taken;
    // One pop frees a single place, which is all the retry needs.
    ASSERT_TRUE (ps.partRing.pop (taken));
    const auto report = engine.retryPending (waiting);
    EXPECT_TRUE (report.done);
    EXPECT_EQ (report.parts, 1u << 2);
    EXPECT_EQ (report.loops, 1u << 2);
    EXPECT_EQ (ps.rollLoop(), (kobu::RollLoop { 200, 100 }));
}

// --- threads -------------------------------------------------------------------

// The message thread keeps sending parts (each with a loop of its own) and
// fills and collects what comes back, while the pump plays the device thread.
// On the audio side, after every block: the loop in effect is never newer
// than the part playing, and no pattern dies there.
TEST_F (PatternHandOver, TenThousandBlocksOfSwapsNeverReleaseAPatternOnTheAudioThread)
{
    constexpr int64_t kBlocks = 10000;
    strip().setRollLoop ({ 100, 0 });
    startPlaying();
    std::atomic<int> loopAheadOfPart { 0 };
    std::atomic<int> partBackwards { 0 };
    // A plain int will do: while the pump runs, only its callback touches it.
    int lastTag = -1;
    pump.start ([&] {
        const auto& s = scheduler();
        const int tag = tagOf (s.part);
        // Each part's loop starts at the part's own tag, so a start above the playing tag means a
        // loop arrived ahead of its notes. For example, part 7 with a start of 8 would count.
        if (tag >= 0 && s.loop.loopStartBarsX100 > tag)
            loopAheadOfPart.fetch_add (1);
        if (tag < lastTag)
            partBackwards.fetch_add (1);
        lastTag = tag;
    });
    // The id exists only once the pump has started. The first pattern is made after this line, so
    // no destruction goes unattributed.
    ledger.markAudioThread (pump.audioThread());

    // A new part and fill whenever the last ones went in: each part with a
    // loop of its own, tagged like it. The blocks run until the message side
    // made its swaps too, however the two threads share a busy machine; the
    // last bound only ends a run whose parts are never taken.
    constexpr int kSwaps = 100;
    std::vector<kobu::Engine::PendingPattern> pending;
    int tag = 0;
    while ((pump.blocks() < kBlocks || tag <= kSwaps) && pump.blocks() < 1000 * kBlocks)
    {
        // Waits until both the part and the fill went in; otherwise keepPending() would replace
        // the waiting part and its tag would be skipped.
        if (pending.empty())
        {
            ++tag;
            kobu::Engine::keepPending (pending, { 0, false, ledger.tagged (tag), kobu::RollLoop { 100, tag } });
            kobu::Engine::keepPending (pending, { 0, true, ledger.make ({ { 0.0, 0.25, 90, 1.0f } }), std::nullopt });
            // Aims the fill at the bar after the current one, so that fills keep being started and
            // retired during the run.
            strip().fillBar.store (transport.barAt (transport.getPosition()) + 1);
        }
        engine.retryPending (pending);
        collectRetired (strip());
        std::this_thread::yield();
    }
    pump.stop();
    // The pump has stopped, so what is collected here is the last the audio side handed back.
    collectRetired (strip());

    EXPECT_GT (tag, kSwaps) << "parts pushed while the audio thread ran were taken";
    EXPECT_EQ (loopAheadOfPart.load(), 0) << "a block met a new loop with the notes sent before it";
    EXPECT_EQ (partBackwards.load(), 0) << "parts are taken in push order";
    // Shows that patterns did die during the run, without which the zero below would prove
    // nothing.
    EXPECT_GT (ledger.destroyedTotal(), 0);
    EXPECT_EQ (ledger.destroyedOnAudioThread(), 0);
    EXPECT_EQ (pump.allocations(), 0u);
}

// Run under the thread sanitizer preset too: pushes race the consumer's takes
// and the reference counts move on both sides.
TEST_F (PatternHandOver, AHundredThousandPushesAgainstARunningConsumer)
{
    constexpr int kPushes = 100000;
    startPlaying();
    std::atomic<int> partBackwards { 0 };
    int lastTag = -1;
    pump.start ([&] {
        const int tag = tagOf (scheduler().part);
        if (tag < lastTag)
            partBackwards.fetch_add (1);
        lastTag = tag;
    });
    ledger.markAudioThread (pump.audioThread());
    int pushed = 0;
    auto next = ledger.tagged (0);
    while (pushed < kPushes)
    {
        // Even tags are parts, odd ones fills.
        auto& ring = (pushed & 1) != 0 ? strip().fillRing : strip().partRing;
        // A refused push leaves next with this loop, which offers the same pattern again, so no
        // tag is skipped or sent twice.
        if (ring.push (next))
        {
            ++pushed;
            // Letting go of the pushed pattern leaves the ring's side with the only reference, the
            // case in which a careless release would fall on the audio thread.
            next = pushed < kPushes ? ledger.tagged (pushed) : nullptr;
        }
        else
        {
            std::this_thread::yield();
        }
        // Done on every pass, refused or not: with a full return ring the audio side would stop
        // taking parts and the pushes could not go on.
        collectRetired (strip());
    }
    // A block already under way may have looked at the rings before the last push; the one after
    // it starts later and sees everything.
    ASSERT_TRUE (pump.waitForBlocks (pump.blocks() + 2));
    pump.stop();
    collectRetired (strip());
    EXPECT_TRUE (strip().partRing.empty());
    EXPECT_TRUE (strip().fillRing.empty());
    // Tags run from 0 to 99999 and parts have the even ones, so the last part is 99998.
    EXPECT_EQ (tagOf (scheduler().part), kPushes - 2) << "the newest part won";
    EXPECT_EQ (partBackwards.load(), 0) << "parts are taken in push order";
    EXPECT_EQ (ledger.destroyedOnAudioThread(), 0);
    EXPECT_EQ (pump.allocations(), 0u);
}

TEST (PatternRing, DestroyingTheEngineReleasesWhatItsSchedulersAndRingsHold)
{
    PatternLedger ledger (64);
    {
        kobu::Transport transport;
        kobu::Engine engine;
        kobu::test::AudioPump pump (engine, transport);
        auto& ps = engine.strip (5);
        // The second round replaces what the first left in the scheduler, which puts patterns in
        // the return ring as well.
        for (int round = 0; round < 2; ++round)
        {
            for (int k = 0; k < 3; ++k)
            {
                ASSERT_TRUE (ps.partRing.push (ledger.tagged (round * 10 + k)));
                ASSERT_TRUE (ps.fillRing.push (ledger.tagged (round * 10 + 5 + k)));
            }
            pump.runBlocks (1);
        }
        // Now the scheduler's slots, its holders and the return ring hold
        // patterns; more wait in the rings.
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE (ps.partRing.push (ledger.tagged (30 + k)));
        ASSERT_NE (engine.stripAudioOf (5).scheduler.part, nullptr);
        ASSERT_GT (ps.retiredPatterns.size(), 0);
        // The test keeps no references of its own, so a zero here means that the engine still
        // holds everything made so far.
        EXPECT_EQ (ledger.destroyedTotal(), 0);
    }
    // Two rounds of 3 parts and 3 fills make 12, and the 3 parts left waiting make 15.
    EXPECT_EQ (ledger.madeCount(), 15);
    EXPECT_EQ (ledger.destroyedTotal(), 15);
    for (int i = 0; i < ledger.madeCount(); ++i)
        EXPECT_EQ (ledger.timesDestroyed (i), 1) << "pattern " << i;
}
} // namespace
