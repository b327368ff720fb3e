/*
 * Pins down how the transport turns sample positions into beats and bars, and when tempo and play
 * changes take effect. Setters only leave a request; takePendingTempo applies it to the tempo map,
 * and advance then moves the position, so the tests play both the control side and the audio
 * thread in one thread. Most cases use 48 kHz and 120 BPM, where a beat is 24000 samples and a bar
 * 96000, which makes the expected values whole numbers. The rest use awkward tempos, tempo changes
 * and device restarts, where rounding and segment choice matter.
 */
#include "kobu/Transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A transport at 48 kHz and 120 BPM, as the audio thread would leave it
// after a block in which the tempo was set.
struct At120 : ::testing::Test
{
    void SetUp() override
    {
        // The order matters: setTempo only parks the value, and taking it at position 0 retunes
        // segment 0, so the map still has one segment.
        t.prepare (48000.0);
        t.setTempo (120.0);
        t.takePendingTempo();
    }

    // What the audio thread does around one block.
    void block (int frames)
    {
        // Taking before advancing makes a requested tempo start at the block's first sample. It
        // also consumes a waiting start, which rewinds the position to 0.
        t.takePendingTempo();
        t.advance (frames);
    }

    kobu::Transport t;
};

TEST_F (At120, BeatsAndBarsFromPositions)
{
    struct Case { int64_t pos; int64_t bar; int64_t nextBar; };
    // A position exactly on a line counts as its own next bar, so 96000 gives 1 for both, while
    // one sample later the next bar is 2.
    for (const auto c : { Case { 0, 0, 0 }, Case { 1, 0, 1 }, Case { 95999, 0, 1 }, Case { 96000, 1, 1 },
                          Case { 96001, 1, 2 } })
    {
        SCOPED_TRACE (c.pos);
        EXPECT_EQ (t.barAt (c.pos), c.bar);
        EXPECT_EQ (t.nextBarAt (c.pos), c.nextBar);
    }
    EXPECT_DOUBLE_EQ (t.samplesPerBeat(), 24000.0);
    EXPECT_DOUBLE_EQ (t.samplesPerBar(), 96000.0);
    EXPECT_EQ (t.sampleAtBar (3), 288000);
    EXPECT_EQ (t.sampleAtBeat (0.5), 12000);
    // Positions before the map extend segment 0 backwards: -24000 / 24000 = -1.
    EXPECT_DOUBLE_EQ (t.beatAt (-24000), -1.0);
}

TEST (TransportBars, EveryBarLineBelongsToItsOwnBarAtEveryTempo)
{
    // At most tempos a bar is not a whole number of samples (124 BPM at
    // 48 kHz): the rounded bar line must still read as the bar it starts.
    for (const double rate : { 44100.0, 48000.0 })
        for (int tenths = 600; tenths <= 2400; ++tenths)
        {
            // At 124 BPM and 48 kHz a bar is about 92903.23 samples, so bar 1's line rounds to
            // 92903. The beat there is just under 4 and floors to bar 0; barAt has to correct that
            // from the line itself.
            kobu::Transport t;
            t.prepare (rate);
            t.setTempo (tenths / 10.0);
            t.takePendingTempo();
            // Mismatches are summed so that a broken tempo reports one failure, not thousands.
            int wrong = 0;
            for (int64_t n = 1; n <= 10000; ++n)
            {
                const auto line = t.sampleAtBar (n);
                wrong += t.barAt (line) != n || t.barAt (line - 1) != n - 1 || t.nextBarAt (line) != n;
            }
            EXPECT_EQ (wrong, 0) << rate << " Hz, " << tenths / 10.0 << " BPM";
        }
}

TEST (TransportBars, BarsFollowTheTempoMapAcrossAChange)
{
    kobu::Transport t;
    t.prepare (48000.0);
    t.setTempo (124.0);
    t.setPlaying (true);
    t.takePendingTempo();
    // 100001 lies inside bar 1, so the second segment begins mid-bar. Bar 1's line comes from the
    // first segment and later lines from the second.
    t.advance (100001);
    t.setTempo (97.3);
    t.takePendingTempo();
    ASSERT_EQ (t.getSegmentCount(), 2);
    for (int64_t n = 1; n <= 2000; ++n)
    {
        const auto line = t.sampleAtBar (n);
        ASSERT_EQ (t.barAt (line), n) << n;
        ASSERT_EQ (t.barAt (line - 1), n - 1) << n;
    }
}

TEST_F (At120, LaunchLandsOnTheNextBarUnlessItIsTooClose)
{
    EXPECT_EQ (t.launchBar (90000), 0) << "stopped: the current bar";
    t.setPlaying (true);
    t.takePendingTempo();
    struct Case { int64_t pos; int64_t bar; };
    // The launch margin is 0.2 s, 9600 samples here. From 86400 the line at 96000 is exactly 9600
    // away and still qualifies; from 86401 it is 9599 away, so the launch moves on to bar 2.
    for (const auto c : { Case { 90000, 2 }, Case { 80000, 1 }, Case { 86400, 1 }, Case { 86401, 2 } })
    {
        SCOPED_TRACE (c.pos);
        EXPECT_EQ (t.launchBar (c.pos), c.bar);
    }
}

TEST_F (At120, SetTempoClampsIgnoresNaNAndTheLastCallWins)
{
    struct Case { double asked; double pending; };
    for (const auto c : { Case { 20, 40 }, Case { 400, 300 }, Case { 133.5, 133.5 } })
    {
        t.setTempo (c.asked);
        EXPECT_DOUBLE_EQ (t.getPendingTempo(), c.pending);
    }
    // NaN is dropped before the store, so the earlier request stays pending.
    t.setTempo (std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ (t.getPendingTempo(), 133.5);

    t.setTempo (90);
    t.setTempo (100);
    EXPECT_DOUBLE_EQ (t.tempo(), 120.0) << "heard only from the next block";
    t.takePendingTempo();
    EXPECT_DOUBLE_EQ (t.tempo(), 100.0);
    // Taking swaps in 0, which stands for no request.
    EXPECT_DOUBLE_EQ (t.getPendingTempo(), 0.0);
}

TEST_F (At120, TempoChangesKeepBeatsContinuous)
{
    t.setPlaying (true);
    block (48000); // one second = 2 beats at 120
    t.setTempo (60);
    // Appends a segment at sample 48000 with beat 2, so the count continues from there at 48000
    // samples per beat.
    block (48000); // applied at 48000, then another second = 1 beat at 60
    ASSERT_EQ (t.getSegmentCount(), 2);
    EXPECT_DOUBLE_EQ (t.beatAt (48000), 2.0);
    EXPECT_DOUBLE_EQ (t.beatAt (96000), 3.0);
    EXPECT_EQ (t.sampleAtBeat (3.0), 96000);
    EXPECT_EQ (t.sampleAtBeat (1.0), 24000) << "earlier beats use the earlier segment";
    EXPECT_EQ (t.segmentAt (47999).bpm, 120.0);
    // The boundary sample belongs to the later segment.
    EXPECT_EQ (t.segmentAt (48000).bpm, 60.0);
}

TEST_F (At120, ChangeWhereASegmentStartsRetunesIt)
{
    t.setTempo (130);
    t.takePendingTempo(); // stopped at position 0, where segment 0 starts
    EXPECT_EQ (t.getSegmentCount(), 1);
    EXPECT_DOUBLE_EQ (t.tempo(), 130.0);
}

TEST_F (At120, TheMapRestartsInsteadOfOverflowing)
{
    t.setPlaying (true);
    // An empty block consumes the start without moving, so the rewind cannot happen inside the
    // loop.
    block (0);
    double bpm = 100.0;
    for (int i = 0; i < kobu::Transport::kMaxSegments - 1; ++i)
    {
        // Both steps are needed to add a segment: a change at the last segment's start would
        // retune it, and an unchanged tempo would be ignored.
        t.advance (100);
        t.setTempo (bpm = (bpm == 100.0 ? 101.0 : 100.0));
        t.takePendingTempo();
    }
    ASSERT_EQ (t.getSegmentCount(), kobu::Transport::kMaxSegments);

    t.advance (100);
    const int64_t pos = t.getPosition();
    // Read before the change, because the full map is then replaced by one segment that must carry
    // on from this beat.
    const double beatThere = t.beatAt (pos);
    t.setTempo (150);
    t.takePendingTempo();
    ASSERT_EQ (t.getSegmentCount(), 1);
    const auto s = t.getSegment (0);
    EXPECT_EQ (s.start, pos);
    EXPECT_DOUBLE_EQ (s.beat, beatThere);
    EXPECT_DOUBLE_EQ (s.bpm, 150.0);
    EXPECT_DOUBLE_EQ (t.beatAt (pos), beatThere);
}

TEST_F (At120, BeatsInBlock)
{
    kobu::Transport::BeatTick ticks[8];
    struct Case { int64_t pos; int frames; int count; int32_t firstOffset; int64_t firstBeat; bool downbeat; };
    // From 23900 the next beat is at 24000, offset 100. Frames 1 to 23998 hold no beat, so the
    // remaining fields of that case go unchecked. 96001 frames from 0 just include the fifth beat,
    // at 96000.
    for (const auto c : { Case { 96000, 512, 1, 0, 4, true }, Case { 24000, 256, 1, 0, 1, false },
                          Case { 23900, 256, 1, 100, 1, false }, Case { 1, 23998, 0, 0, 0, false },
                          Case { 0, 96001, 5, 0, 0, true } })
    {
        SCOPED_TRACE (c.pos);
        const int n = t.beatsInBlock (c.pos, c.frames, ticks, 8);
        ASSERT_EQ (n, c.count);
        if (n > 0)
        {
            EXPECT_EQ (ticks[0].offset, c.firstOffset);
            EXPECT_EQ (ticks[0].beat, c.firstBeat);
            EXPECT_EQ (ticks[0].bar, c.firstBeat / 4);
            EXPECT_EQ (ticks[0].downbeat, c.downbeat);
        }
    }
    EXPECT_EQ (t.beatsInBlock (0, 96001, ticks, 2), 2) << "at most max ticks";
    EXPECT_EQ (t.beatsInBlock (0, 512, nullptr, 8), 0);
    EXPECT_EQ (t.beatsInBlock (0, 0, ticks, 8), 0);
}

TEST_F (At120, StartingAlwaysBeginsAtZeroWithTheCurrentTempo)
{
    t.setPlaying (true);
    block (48000);
    t.setTempo (90);
    block (48000);
    EXPECT_TRUE (t.setPlaying (false));
    EXPECT_EQ (t.getPosition(), 96000) << "stopping keeps the position";
    block (512);
    EXPECT_EQ (t.getPosition(), 96000) << "no advance while stopped";

    const int starts = t.getStartCount();
    EXPECT_FALSE (t.setPlaying (true));
    EXPECT_EQ (t.getStartCount(), starts + 1);
    EXPECT_EQ (t.getPosition(), 0);
    // setPlaying has already zeroed the position, but the map keeps its two segments until this
    // call sees the new start count and rebuilds it at 90 BPM.
    t.takePendingTempo();
    EXPECT_EQ (t.getSegmentCount(), 1);
    EXPECT_DOUBLE_EQ (t.tempo(), 90.0);
    EXPECT_DOUBLE_EQ (t.beatAt (0), 0.0);
    EXPECT_TRUE (t.setPlaying (true)) << "already playing: no restart";
    EXPECT_EQ (t.getStartCount(), starts + 1);
}

TEST_F (At120, DeviceRestartKeepsTheUsersTempo)
{
    t.setPlaying (true);
    block (4800);
    t.setTempo (130);
    block (4800);
    ASSERT_EQ (t.getSegmentCount(), 2);
    const double beat = t.beatAt (t.getPosition());
    // The start was taken in the first block, so prepare keeps position 9600 and its beat, folding
    // both segments into one at the new rate.
    t.prepare (44100.0);
    EXPECT_EQ (t.getSegmentCount(), 1);
    EXPECT_DOUBLE_EQ (t.tempo(), 130.0);
    EXPECT_TRUE (t.isPlaying()) << "prepare leaves the play flag";
    EXPECT_DOUBLE_EQ (t.getSampleRate(), 44100.0);

    // Playing, the music keeps its place: the same beat, going on at the new rate.
    EXPECT_EQ (t.getPosition(), 9600);
    EXPECT_DOUBLE_EQ (t.beatAt (t.getPosition()), beat);
    block (44100);
    EXPECT_NEAR (t.beatAt (t.getPosition()), beat + 130.0 / 60.0, 1e-9) << "one second later at 130 BPM";

    // Stopped, it rewinds as before.
    t.setPlaying (false);
    // With the play flag off, prepare resets position and beat to 0 but still carries the tempo
    // over.
    t.prepare (48000.0);
    EXPECT_EQ (t.getPosition(), 0);
    EXPECT_DOUBLE_EQ (t.beatAt (0), 0.0);
    EXPECT_DOUBLE_EQ (t.tempo(), 130.0);
}
} // namespace
