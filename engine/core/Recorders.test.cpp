// The strip take recorder (audio, bar-quantised, latency-shifted) and the
// note recorder (MIDI notes into a part), at 120 BPM and 48 kHz: a bar is
// 96,000 samples.
#include "AllocationCounter.h"
#include "kobu/Recorders.h"
#include "kobu/Transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr int64_t kBar = 96000;
// A bar is 187.5 blocks, so bar lines also fall in the middle of a block and the cutting at both
// ends is exercised.
constexpr int kBlock = 512;

// Gives each test a transport that is moved by hand, so positions are exact and no audio device is
// needed.
class RecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        transport.prepare (48000.0);
        transport.setTempo (120.0);
        transport.takePendingTempo();
    }

    void play()
    {
        transport.setPlaying (true);
        transport.takePendingTempo();
    }

    kobu::Transport transport;
};

// --- strip take recorder -------------------------------------------------------------

class TakeRecorderTest : public RecorderTest
{
protected:
    void SetUp() override
    {
        // Tests with several cases call this again for each one; prepare() then leaves a reset
        // request that clears what the last case left behind.
        RecorderTest::SetUp();
        take.prepare (48000.0);
        input.resize (kBlock);
    }

    // Blocks until the position reaches `end`; the input is the transport
    // sample each frame belongs to, so a take shows which frames it holds.
    // Count-in beats seen on the way are collected.
    void blocksUntil (int64_t end)
    {
        // Stops at the first block edge at or past end, so the position may overshoot by up to 511
        // samples.
        while (transport.getPosition() < end)
        {
            const int64_t p = transport.getPosition();
            // A float holds whole numbers exactly up to 16,777,216, far above the 2,976,000 that
            // the longest run here needs, so samples can be compared for equality.
            for (int i = 0; i < kBlock; ++i)
                input[(size_t) i] = (float) (p + i);
            {
                // Its scope holds process() alone, so the set insertion further down isn't
                // counted.
                kobu::test::ScopedAllocationCounter counter;
                take.process (transport, p, input.data(), input.data(), kBlock);
                audioAllocations += counter.count();
            }
            if (take.countInBeat() != 0)
                countInBeats.insert (take.countInBeat());
            transport.advance (kBlock);
        }
    }

    kobu::TakeRecorder take;
    std::vector<float> input;
    std::set<int> countInBeats;
    std::size_t audioAllocations = 0;
    std::vector<float> left, right;
};

TEST_F (TakeRecorderTest, StartsOnTheNextBarOrAfterACountInBar)
{
    struct Case
    {
        int mode;
        int64_t start;
    };
    // Position 100,000 lies in bar 1. Mode 2 starts at the next line, bar 2; mode 1 counts through
    // bar 2 and starts at bar 3.
    for (const auto c : { Case { 2, 2 * kBar }, Case { 1, 3 * kBar } })
    {
        SCOPED_TRACE (c.mode);
        SetUp();
        play();
        transport.setPosition (100000); // in bar 1
        countInBeats.clear();
        take.arm (c.mode, 3, 1);
        // The last block run ends before the start sample, so the recorder must still be waiting.
        blocksUntil (c.start - kBlock);
        EXPECT_EQ (take.state(), kobu::TakeRecorder::Armed);
        blocksUntil (c.start + 2 * kBar);
        ASSERT_TRUE (take.isReady());
        EXPECT_EQ (take.listenChannel(), 3);
        ASSERT_EQ (take.takeAudio (left, right), (int) kBar);
        EXPECT_EQ (left.front(), (float) c.start);
        // One bar from the start, with the end excluded: for a start at 192,000 the last frame is
        // 287,999.
        EXPECT_EQ (left.back(), (float) (c.start + kBar - 1));
        EXPECT_EQ (right, left);
        // The set proves that all four beats were shown during the count-in, and that mode 2
        // showed none.
        EXPECT_EQ (countInBeats, c.mode == 1 ? (std::set<int> { 1, 2, 3, 4 }) : (std::set<int> {}));
        EXPECT_FALSE (take.isReady()) << "taken once";
        EXPECT_EQ (take.takeAudio (left, right), 0);
    }
}

TEST_F (TakeRecorderTest, TheLatencyMovesTheWholeTakeLater)
{
    take.latencyCompensation = 2000;
    play();
    transport.setPosition (100000);
    take.arm (2, 0, 1);
    blocksUntil (4 * kBar);
    ASSERT_EQ (take.takeAudio (left, right), 96000);
    // Bar 2 at 192,000 plus 2,000. The end moves from 288,000 to 290,000 as well, so the take is
    // still exactly one bar long.
    EXPECT_EQ (left.front(), 194000.0f);
    EXPECT_EQ (left.back(), 289999.0f);
}

TEST_F (TakeRecorderTest, AStopWithBarEndsAtTheNextBarLinePlusTheLatency)
{
    take.latencyCompensation = 2000;
    play();
    transport.setPosition (100000);
    take.arm (2, 0, 0); // until stopped
    blocksUntil (4 * kBar + kBar / 2);
    EXPECT_EQ (take.state(), kobu::TakeRecorder::Recording);
    take.requestStop (true);
    // One more block is needed, because requestStop() leaves a request that only process() acts
    // on.
    blocksUntil (4 * kBar + kBar / 2 + kBlock);
    EXPECT_EQ (take.state(), kobu::TakeRecorder::RecordingToBar);
    // The reported bar line leaves the latency out, while the capture itself runs on for another
    // 2,000 frames.
    EXPECT_EQ (take.endBarSample(), 5 * kBar);
    blocksUntil (6 * kBar);
    ASSERT_EQ (take.takeAudio (left, right), (int) (3 * kBar));
    EXPECT_EQ (left.front(), 194000.0f);
    EXPECT_EQ (left.back(), (float) (5 * kBar + 2000 - 1));
}

TEST_F (TakeRecorderTest, StopsResetsAndRestartsThatLeaveNoTake)
{
    struct Case
    {
        const char* name;
        int64_t stopAt;
        bool restartDevice;
        bool reset;
    };
    // The take is planned for bars 2 to 4. Stopping at bar 1.5 comes before its start; the other
    // two cases break in at bar 2.5, while it records.
    for (const auto c : { Case { "a stop before the start cancels", kBar + kBar / 2, false, false },
                          Case { "a device restart drops a take in progress", 2 * kBar + kBar / 2, true, false },
                          Case { "a reset drops it too", 2 * kBar + kBar / 2, false, true } })
    {
        SCOPED_TRACE (c.name);
        SetUp();
        play();
        transport.setPosition (100000);
        take.arm (2, 0, 2);
        blocksUntil (c.stopAt);
        // While recording, prepare() and requestReset() leave the state alone, and the next block
        // drops the take.
        if (c.restartDevice)
            take.prepare (48000.0);
        else if (c.reset)
            take.requestReset();
        else
            take.requestStop (true);
        // Runs well past the planned end at bar 4, so a take that had wrongly survived would show
        // up as ready.
        blocksUntil (6 * kBar);
        EXPECT_EQ (take.state(), kobu::TakeRecorder::Idle);
        EXPECT_FALSE (take.isReady());
        EXPECT_EQ (take.takeAudio (left, right), 0);
    }
}

TEST_F (TakeRecorderTest, AStopWithoutBarOrWhileStoppedKeepsWhatWasCaptured)
{
    play();
    take.arm (2, 0, 0);
    blocksUntil (kBar + 1000); // armed at 0: the start is bar 1
    transport.setPlaying (false);
    // Asks for a bar line, but with the transport stopped none would come, so the take ends at
    // once and keeps its frames.
    take.requestStop (true);
    // The request takes effect in this block, run by hand as playback has ended.
    take.process (transport, transport.getPosition(), input.data(), input.data(), kBlock);
    ASSERT_TRUE (take.isReady());
    EXPECT_GT (take.takeAudio (left, right), 0);
}

TEST_F (TakeRecorderTest, ArmedWhileStoppedStartsOnTheFirstBarOfTheRun)
{
    take.arm (1, 0, 1);
    take.arm (2, 7, 1); // the second of two requests wins
    // A block with the transport stopped accepts the request but can't plan a start, so it stays
    // armed.
    take.process (transport, 0, input.data(), input.data(), kBlock);
    EXPECT_EQ (take.state(), kobu::TakeRecorder::Armed);
    play();
    blocksUntil (2 * kBar);
    EXPECT_EQ (take.listenChannel(), 7);
    ASSERT_EQ (take.takeAudio (left, right), (int) kBar);
    // Bar 0 itself is the start: a take armed before the run doesn't lose the first bar.
    EXPECT_EQ (left.front(), 0.0f);
}

TEST_F (TakeRecorderTest, ATakeStopsAtSixtySeconds)
{
    play();
    take.arm (2, 0, 0);
    // Armed at 0, the open take starts at bar 1, two seconds in. Sixty seconds more fill the
    // buffer exactly at 62 seconds, and that ends the take without a stop.
    blocksUntil (48000 * 62);
    ASSERT_TRUE (take.isReady());
    EXPECT_EQ (take.takeAudio (left, right), 48000 * 60);
    EXPECT_EQ (take.capacity(), 48000 * 60);
    EXPECT_EQ (audioAllocations, 0u) << "the audio thread's part never allocates";
}

// --- note recorder -------------------------------------------------------------------

class NoteRecorderTest : public RecorderTest
{
protected:
    // Moves the transport and gives the recorder one tick there. Tests that call setPosition()
    // alone place a note between two ticks.
    void at (int64_t position)
    {
        transport.setPosition (position);
        notes.process (transport);
    }

    std::vector<kobu::Note> taken()
    {
        // Empty when no take is ready, as takeNotes() then leaves the vector alone.
        std::vector<kobu::Note> out;
        notes.takeNotes (out);
        return out;
    }

    kobu::NoteRecorder notes;
};

TEST_F (NoteRecorderTest, ACountInTakeKeepsANoteJustEarlyAndDropsOneTooEarly)
{
    play();
    at (100000);
    // Armed in bar 1 with a count-in: bar 2 is counted, recording runs from bar 3 to bar 5, and -1
    // asks for beats counted from the take's own start.
    notes.arm (transport, 5, true, 2, false, -1);
    EXPECT_EQ (notes.strip.load(), 5);
    EXPECT_EQ (notes.state(), kobu::NoteRecorder::Armed);
    at (280000);
    EXPECT_EQ (notes.countInBeat(), 4) << "bar 2, beat 4 of the count-in";
    notes.noteOn (transport, 3, 0.9f);  // 8000 samples (1/3 beat) early: dropped
    transport.setPosition (287000);     // 1000 samples (1/24 beat) early: moved to the start
    notes.noteOn (transport, 5, 0.7f);
    at (3 * kBar + 100);
    EXPECT_EQ (notes.state(), kobu::NoteRecorder::Recording);
    EXPECT_EQ (notes.recordStart(), 3 * kBar);
    at (4 * kBar);
    notes.noteOn (transport, -36, 2.0f); // still held when the take ends
    at (5 * kBar + 10);
    EXPECT_EQ (notes.state(), kobu::NoteRecorder::Idle) << "two bars: the take ends at bar 5";
    ASSERT_TRUE (notes.isReady());

    // Neither note was released, so both are closed at bar 5's line rather than at the tick 10
    // samples later.
    const auto out = taken();
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].pitch, 5);
    EXPECT_DOUBLE_EQ (out[0].start, 0.0);
    EXPECT_DOUBLE_EQ (out[0].length, 8.0) << "held to the end of bar 4";
    EXPECT_EQ (out[1].pitch, -36);
    EXPECT_DOUBLE_EQ (out[1].start, 4.0);
    EXPECT_DOUBLE_EQ (out[1].length, 4.0);
    // The velocity of 2.0 was limited to 1.
    EXPECT_FLOAT_EQ (out[1].velocity, 1.0f);
    EXPECT_FALSE (notes.isReady());
    EXPECT_TRUE (taken().empty());
}

TEST_F (NoteRecorderTest, NotesOutsideTheTakeOrTheKeysAreIgnored)
{
    play();
    at (100000);
    notes.arm (transport, 2, false, 1, true, -1); // bar 2 to bar 3
    EXPECT_TRUE (notes.clearsOnStart());
    at (2 * kBar);
    // One step past either end of the range of keys; -36 is still accepted in the count-in test.
    notes.noteOn (transport, 37, 1.0f);
    notes.noteOn (transport, -37, 1.0f);
    // No tick runs here, so the recorder still counts as recording and noteOn() itself has to
    // refuse the note.
    transport.setPosition (3 * kBar);
    notes.noteOn (transport, 1, 1.0f); // at the planned end
    EXPECT_EQ (notes.noteCount(), 0);
}

TEST_F (NoteRecorderTest, AQuickTapLastsAThirtySecondBeat)
{
    play();
    notes.arm (transport, 0, false, 0, false, -1);
    at (kBar);
    notes.noteOn (transport, 0, 0.5f);
    // Three samples are 0.000125 of a beat, far under the floor.
    transport.setPosition (kBar + 3);
    notes.noteOff (transport, 0);
    std::vector<kobu::Note> now;
    // The take is open and still running, so it is read through snapshot(); takeNotes() would give
    // nothing yet.
    ASSERT_EQ (notes.snapshot (transport, now), 1);
    EXPECT_DOUBLE_EQ (now[0].length, 1.0 / 32.0);
}

TEST_F (NoteRecorderTest, TheTakeButtonAgainEndsAtTheNextBarLine)
{
    play();
    notes.arm (transport, 0, false, 0, false, -1); // starts at bar 0
    at (100);
    notes.noteOn (transport, 7, 1.0f);
    at (3 * kBar + kBar / 2);
    notes.requestStop (transport);
    // A tick between the press and the bar line must not end the take early.
    at (3 * kBar + kBar / 2 + 1000);
    EXPECT_EQ (notes.state(), kobu::NoteRecorder::Recording);
    at (4 * kBar);
    const auto out = taken();
    ASSERT_EQ (out.size(), 1u);
    // Start plus length gives the end in beats: four bars of four, although the key was never
    // released.
    EXPECT_DOUBLE_EQ (out[0].start + out[0].length, 16.0) << "closed at bar 4's line";
}

TEST_F (NoteRecorderTest, StoppingPlaybackEndsTheTakeWhereItStopped)
{
    play();
    notes.arm (transport, 0, false, 4, false, -1);
    at (1000);
    notes.noteOn (transport, 2, 1.0f);
    at (kBar);
    transport.setPlaying (false);
    // This tick sees the stopped transport and closes the take at the current position.
    notes.process (transport);
    const auto out = taken();
    ASSERT_EQ (out.size(), 1u);
    // Compared with a tolerance, as a start 1,000 samples in is not a round fraction of a beat.
    EXPECT_NEAR (out[0].start + out[0].length, 4.0, 1e-9) << "not at the planned end, bar 4";
}

TEST_F (NoteRecorderTest, ArmedWhileStoppedStartsWithTheRun)
{
    struct Case
    {
        bool countIn;
        int64_t start;
    };
    for (const auto c : { Case { false, 0 }, Case { true, kBar } })
    {
        SCOPED_TRACE (c.countIn);
        transport.setPlaying (false);
        // Stopped in the middle of bar 0. The expected start of 0 shows that the plan counts from
        // the beginning of the run and not from here.
        at (50000);
        notes.arm (transport, 0, c.countIn, 1, false, -1);
        notes.process (transport);
        EXPECT_EQ (notes.state(), kobu::NoteRecorder::Armed) << "waits for playback";
        play();
        // The first tick of the run already comes after the start, which must still be found at
        // its bar line.
        at (c.start + 10);
        EXPECT_EQ (notes.state(), kobu::NoteRecorder::Recording);
        EXPECT_EQ (notes.recordStart(), c.start);
        // Leaves the recorder idle, so the next case begins clean.
        notes.stop();
        EXPECT_EQ (notes.state(), kobu::NoteRecorder::Idle);
    }
}

TEST_F (NoteRecorderTest, AnOverdubCountsBeatsFromTheClipStart)
{
    play();
    at (100000);
    notes.arm (transport, 4, false, 1, false, kBar); // the clip started at bar 1
    at (2 * kBar);
    notes.noteOn (transport, 0, 1.0f);
    notes.noteOff (transport, 0);
    at (3 * kBar);
    const auto out = taken();
    ASSERT_EQ (out.size(), 1u);
    // Recording starts at bar 2, but beats count from the clip's start at bar 1: 96,000 samples
    // later is beat 4.
    EXPECT_DOUBLE_EQ (out[0].start, 4.0);
}

TEST_F (NoteRecorderTest, TheLatencyIsTakenOffEveryPosition)
{
    notes.latencyCompensation = 1200;
    play();
    notes.arm (transport, 0, false, 0, false, -1);
    // Position 97,200 less the latency of 1,200 is bar 1's line, so the note belongs to beat 4
    // exactly.
    at (kBar + 1200);
    notes.noteOn (transport, 0, 1.0f);
    std::vector<kobu::Note> now;
    notes.snapshot (transport, now);
    ASSERT_EQ (now.size(), 1u);
    EXPECT_DOUBLE_EQ (now[0].start, 4.0);
}

TEST_F (NoteRecorderTest, TheNoteAfterTheFourThousandNinetySixthIsDropped)
{
    play();
    notes.arm (transport, 0, false, 0, false, -1);
    at (10);
    // One note more than fits. Each is released before the next, so the limit is on recorded
    // notes, not on held keys.
    for (int i = 0; i < kobu::NoteRecorder::kMaxNotes + 1; ++i)
    {
        transport.setPosition (10 + i);
        notes.noteOn (transport, i % 12, 1.0f);
        notes.noteOff (transport, i % 12);
    }
    EXPECT_EQ (notes.noteCount(), kobu::NoteRecorder::kMaxNotes);
}

TEST_F (NoteRecorderTest, ANoteRetriggeredWhileHeldKeepsBothNotes)
{
    play();
    notes.arm (transport, 0, false, 0, false, -1);
    at (kBar);
    notes.noteOn (transport, 0, 1.0f);
    at (kBar + 24000);
    // The key now points to this second note, so the release at beat 6 closes it after one beat
    // and can't reach the first.
    notes.noteOn (transport, 0, 1.0f);
    at (kBar + 48000);
    notes.noteOff (transport, 0);
    notes.requestStop (transport);
    at (2 * kBar);
    const auto out = taken();
    ASSERT_EQ (out.size(), 2u);
    // Even the end of the take doesn't close the first note, as its key no longer points to it;
    // takeNotes() gives it the shortest length.
    EXPECT_DOUBLE_EQ (out[0].length, 1.0 / 32.0) << "the first never got its note-off";
    EXPECT_DOUBLE_EQ (out[1].length, 1.0);
}

// Run under the thread sanitizer preset too.
TEST_F (NoteRecorderTest, MidiThreadNotesRacingTheTimer)
{
    play();
    std::atomic<bool> go { true };
    // Stands in for the MIDI input thread and plays without pause while this thread arms, ticks,
    // reads and stops.
    std::thread midi ([&] {
        int k = 0;
        while (go.load())
        {
            notes.noteOn (transport, k % 24 - 12, 0.8f);
            // Releases another key than the one just pressed, so some keys stay held and are
            // struck again, which works the table of held keys harder.
            notes.noteOff (transport, (k + 5) % 24 - 12);
            ++k;
        }
    });
    std::vector<kobu::Note> out;
    for (int round = 0; round < 200; ++round)
    {
        notes.arm (transport, 1, round % 2 == 0, 1, false, -1);
        // Steps of a fifth of a beat through three bars, with a tick and a snapshot at each, give
        // the two threads many chances to meet.
        for (int64_t p = 0; p < 3 * kBar; p += 4800)
        {
            transport.setPosition (p);
            notes.process (transport);
            notes.snapshot (transport, out);
        }
        notes.takeNotes (out);
        if (round % 7 == 0)
            notes.requestStop (transport);
    }
    // The thread uses local variables by reference, so it must be told to end and be joined before
    // they go out of scope.
    go = false;
    midi.join();
    // How the threads interleave differs from run to run, so only loose facts are checked; the
    // sanitizer judges the locking.
    EXPECT_GT (notes.generation(), 0);
    EXPECT_GT (notes.changes(), 0);
}
} // namespace
