/*
 * Tests both directions of the deck mailbox through PlayerState. The status tests publish records
 * whose fields all derive from one number, then check that a read gives a whole record or the
 * unset one, even with a writer stuck or running. The command tests fill the ring to its limit of
 * 31, check that refused posts leave no trace, and send a long mixed stream between two threads to
 * check order and content.
 */
#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using kobu::DeckStatus;

// A record whose every field follows from n, so a copy mixing two records
// is caught.
DeckStatus recordOf (int32_t n)
{
    // The fields use different factors and remainders, so neighbouring records differ in many
    // places; a new DeckStatus field should be added here and in consistent, or a tear in it goes
    // unnoticed.
    DeckStatus s;
    s.loaded = true;
    s.playing = (n % 2) == 0;
    s.state = n;
    s.timeSec = n * 0.5;
    s.beat = n * 2.0;
    s.bar = n / 2;
    s.rate = 1.0 + n;
    s.waitingBar = -n;
    s.waiting = n % 7;
    s.launchGrid = n % 3;
    s.loopOn = s.playing;
    s.loopStartBar = n;
    s.loopEndBar = n + 4.0;
    s.startBar = n;
    s.startBeat = n * 4.0;
    s.cueBeat = n * 8.0;
    s.cueSec = n * 0.25;
    s.cueSet = !s.playing;
    s.cueLoopBars = n;
    s.cueHeld = s.playing;
    s.endSample = (int64_t)n * 512;
    return s;
}

bool consistent (const DeckStatus& s)
{
    // state holds n itself, so the expected record can be rebuilt from the copy alone. version is
    // left out because publish does not take it from the record; the live writer test checks it.
    const auto n = s.state;
    const auto w = recordOf (n);
    return s.loaded == w.loaded && s.playing == w.playing && s.timeSec == w.timeSec && s.beat == w.beat
        && s.bar == w.bar && s.rate == w.rate && s.waitingBar == w.waitingBar && s.waiting == w.waiting
        && s.launchGrid == w.launchGrid && s.loopOn == w.loopOn && s.loopStartBar == w.loopStartBar
        && s.loopEndBar == w.loopEndBar && s.startBar == w.startBar && s.startBeat == w.startBeat
        && s.cueBeat == w.cueBeat && s.cueSec == w.cueSec && s.cueSet == w.cueSet
        && s.cueLoopBars == w.cueLoopBars && s.cueHeld == w.cueHeld && s.endSample == w.endSample;
}

// Describes a default DeckStatus, which read returns when it has nothing stable to give. The beats
// are tested with isnan because NaN compares unequal even to itself.
void expectUnset (const DeckStatus& s)
{
    EXPECT_EQ (s.version, 0);
    EXPECT_FALSE (s.loaded);
    EXPECT_FALSE (s.playing);
    EXPECT_EQ (s.state, 0);
    EXPECT_EQ (s.timeSec, 0.0);
    EXPECT_TRUE (std::isnan (s.beat));
    EXPECT_TRUE (std::isnan (s.loopStartBar));
    EXPECT_TRUE (std::isnan (s.cueBeat));
    EXPECT_EQ (s.rate, 1.0);
    EXPECT_EQ (s.bar, DeckStatus::kNoBar);
    EXPECT_EQ (s.waitingBar, DeckStatus::kNoBar);
    EXPECT_EQ (s.endSample, 0);
}

TEST (DeckMailbox, AWriterHoldingTheCounterOddGivesTheUnsetRecord)
{
    kobu::PlayerState ps;
    ps.deck.publish (recordOf (5));
    ASSERT_EQ (ps.readDeckStatus ().state, 5);

    // The audio thread is stuck half way through a write while the message
    // thread reads: the reader gives up after its tries instead of waiting.
    std::atomic<bool> holding { false }, release { false };
    std::thread writer (
        [&]
        {
            // Imitates the first half of publish: the count goes from 2 to 3, and an odd count
            // makes each try of the reader fail.
            ps.deck.statusSeq.fetch_add (1);
            holding.store (true);
            while (!release.load ())
                std::this_thread::yield ();
            ps.deck.statusSeq.fetch_add (1);
        });
    // The read must not start before the count is odd, or it would simply return record 5.
    while (!holding.load ())
        std::this_thread::yield ();
    expectUnset (ps.readDeckStatus ());
    release.store (true);
    writer.join ();

    const auto after = ps.readDeckStatus ();
    EXPECT_EQ (after.state, 5) << "once the write ends, the record reads again";
    // The two increments took the count from 2 to 4, so the version is 2 although only one record
    // was published.
    EXPECT_EQ (after.version, 2);
}

TEST (DeckMailbox, EverySnapshotReadUnderALiveWriterIsConsistent)
{
    kobu::PlayerState ps;
    std::atomic<bool> stop { false };
    std::thread writer (
        [&]
        {
            // Faster than any audio block, so reads overlap writes often.
            for (int32_t n = 1; !stop.load (std::memory_order_relaxed); ++n)
            {
                ps.deck.publish (recordOf (n));
                // Pausing now and then gives the reader quiet moments in which a read can succeed.
                if (n % 64 == 0)
                    std::this_thread::yield ();
            }
        });

    int stable = 0, lastVersion = 0;
    const auto until = std::chrono::steady_clock::now () + std::chrono::milliseconds (300);
    // Runs for at least 300 ms and goes on until 100 reads have succeeded, so a slow machine
    // cannot pass with hardly any checks.
    while (std::chrono::steady_clock::now () < until || stable < 100)
    {
        const auto s = ps.readDeckStatus ();
        if (s.version == 0)
            continue; // nothing stable this time; the fresh record is consistent by itself
        ASSERT_TRUE (consistent (s)) << "record " << s.state << " read torn";
        // The writer starts at n = 1 and publishes each number once, so record n is also version
        // n: after the third publish the count is 6 and the version 3.
        ASSERT_EQ (s.version, s.state) << "one version per published record";
        ASSERT_GE (s.version, lastVersion) << "versions never go back";
        lastVersion = s.version;
        ++stable;
    }
    stop.store (true);
    writer.join ();
}

// Pins the number 4 for SetLaunch as well as the name, so renumbering the command kinds fails
// here.
TEST (DeckMailbox, APostWaitsAsKindFourWithTheArgumentAndNothingElse)
{
    kobu::PlayerState ps;
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE (ps.postDeckCommand (i)) << i;
    EXPECT_FALSE (ps.postDeckCommand (99)) << "31 waiting commands fill the ring";

    kobu::DeckCommand c;
    ASSERT_TRUE (ps.deck.commandRing.pop (c));
    EXPECT_EQ (c.kind, 4);
    EXPECT_EQ (c.grid, 0);
    // Posting after a pop makes the ring reuse a slot; -7 must then come out last, behind grids 1
    // to 30.
    EXPECT_TRUE (ps.postDeckCommand (-7)) << "a freed slot takes a command again";
    for (int i = 1; i < 31; ++i)
    {
        ASSERT_TRUE (ps.deck.commandRing.pop (c));
        EXPECT_EQ (c.grid, i);
    }
    ASSERT_TRUE (ps.deck.commandRing.pop (c));
    EXPECT_EQ (c.kind, kobu::DeckCommand::SetLaunch);
    EXPECT_EQ (c.grid, -7);
    // The fields that SetLaunch does not use must arrive at their defaults, with nothing left over
    // from another command.
    EXPECT_EQ (c.bpm, 0.0);
    EXPECT_EQ (c.firstBeatSec, 0.0);
    EXPECT_EQ (c.bar, 0);
    EXPECT_EQ (c.value, 0.0);
    EXPECT_EQ (c.loopBars, 0.0);
    EXPECT_FALSE (ps.deck.commandRing.pop (c));
}
TEST (DeckMailbox, AFullRingRefusesAPadSeekOrLoopAndWritesNothing)
{
    kobu::PlayerState ps;
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE (ps.postDeckJumpBars (i)) << i;
    // Three different kinds are refused, each with its own argument, so a partial write would show
    // up among the JumpBars commands popped below or as an extra one after them.
    EXPECT_FALSE (ps.postDeckPadPress (7));
    EXPECT_FALSE (ps.postDeckSeek (1.5));
    EXPECT_FALSE (ps.postDeckLoop (2.0));
    kobu::DeckCommand c;
    for (int i = 0; i < 31; ++i)
    {
        ASSERT_TRUE (ps.deck.commandRing.pop (c));
        EXPECT_EQ (c.kind, kobu::DeckCommand::JumpBars);
        EXPECT_EQ (c.bar, i);
    }
    EXPECT_FALSE (ps.deck.commandRing.pop (c)) << "the refused commands left nothing";
}

// The message thread posts pads, seeks and loops while the audio thread takes
// them: every command arrives once, in order, whole (clean under the thread
// sanitizer as well).
TEST (DeckMailbox, PadsSeeksAndLoopsCrossToTheReaderInOrder)
{
    kobu::PlayerState ps;
    constexpr int kCommands = 20000;
    std::atomic<bool> wrong { false };
    std::thread reader (
        [&]
        {
            kobu::DeckCommand c;
            for (int n = 0; n < kCommands;)
            {
                // An empty ring is not an error here: n stays put, so the next command popped is
                // still checked against the right number.
                if (!ps.deck.commandRing.pop (c))
                {
                    std::this_thread::yield ();
                    continue;
                }
                // The remainder of n selects the kind and n sets the argument: n = 4 must be a
                // SetCueTime with value 2.0, and n = 5 a LoopSet with 1.25. Halves and quarters of
                // whole numbers this small are exact in a double, so == is enough.
                const bool ok = n % 3 == 0
                    ? c.kind == kobu::DeckCommand::LaunchBar && c.bar == n && c.value == 0.0
                    : n % 3 == 1 ? c.kind == kobu::DeckCommand::SetCueTime && c.value == n * 0.5 && c.bar == 0
                                 : c.kind == kobu::DeckCommand::LoopSet && c.value == n * 0.25 && c.bar == 0;
                if (!ok || c.bpm != 0.0 || c.firstBeatSec != 0.0 || c.grid != 0 || c.loopBars != 0.0)
                    wrong = true;
                ++n;
            }
        });
    for (int n = 0; n < kCommands;)
    {
        const bool posted = n % 3 == 0 ? ps.postDeckPadPress (n)
            : n % 3 == 1               ? ps.postDeckSeek (n * 0.5)
                                       : ps.postDeckLoop (n * 0.25);
        // n moves on only after a successful post, so a full ring leads to another try with the
        // same command and leaves no gap in the sequence.
        if (posted)
            ++n;
        else
            std::this_thread::yield ();
    }
    reader.join ();
    // Read after the join, when the reader has checked all its commands.
    EXPECT_FALSE (wrong.load ());
}
} // namespace
