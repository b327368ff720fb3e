/*
 * Checks the roll export and the one-pass render length against worked values and against wild
 * project data. The export tests share a fixture: each edits the middle player or the session,
 * calls run, and compares the result or its error text. The render-length test needs no session;
 * it fills a PlayerState per table row and finally measures a real sample.
 */
#include "kobu/OfflineRender.h"

#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// The default velocity of 0.8 exports as 102, which is the value expected wherever a test names no
// other.
kobu::Note note (double start, double length, int32_t pitch, float velocity = 0.8f)
{
    kobu::Note n;
    n.start = start;
    n.length = length;
    n.pitch = pitch;
    n.velocity = velocity;
    return n;
}

struct RollExportTest : ::testing::Test
{
    RollExportTest()
    {
        // Three players with only the middle one edited: an export that read a neighbour would
        // find an empty roll and fail.
        session.players.resize (3);
        session.bpm = 128.0;
    }
    kobu::SessionData::Player& player() { return session.players[1]; }
    // Exports the session as it stands at the call, so a test can change one value and run again.
    kobu::RollExport run() { return kobu::exportRollNotes (session, 1); }

    kobu::SessionData session;
};

TEST_F (RollExportTest, RefusesWithTheMusiciansSentences)
{
    EXPECT_EQ (kobu::exportRollNotes (session, -1).error, "no such player");
    // Index 3 is the first past the end of three players.
    EXPECT_EQ (kobu::exportRollNotes (session, 3).error, "no such player");
    EXPECT_EQ (run().error, "nothing written in the roll");
    player().seqLengthBarsX100 = 100; // a 4-beat part
    // The loop covers beats 0 to 4 with the end left out, so a note starting exactly on beat 4 is
    // outside.
    player().notes = { note (-1.0, 1.0, 0), note (4.0, 1.0, 0) }; // before the loop, past its end
    const auto r = run();
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "no notes inside the loop");
    EXPECT_TRUE (r.notes.empty());
    // The tempo is filled in even when the export is refused.
    EXPECT_EQ (r.bpm, 128.0);
    session.bpm = 0.0;
    EXPECT_EQ (run().bpm, 124.0) << "a tempo not above 0 exports as 124";
}

TEST_F (RollExportTest, NotesMoveToTheLoopStartAreClippedAtItsEndAndSortByStart)
{
    auto& p = player();
    p.family = 2; // drums shelf: written pitches stay
    p.seqLengthBarsX100 = 400; // 16 beats
    // The loop therefore spans beats 8 to 24, and exported starts are the written ones minus 8.
    p.loopStartBarsX100 = 200; // from bar 2: beat 8
    // The note at 7.5 is dropped although it sounds into the loop, because only the start counts.
    // The one at 22.5 moves to 14.5 and keeps 1.5 of its 4 beats. The one at 10 is raised to the
    // shortest length, 1/32 beat, and to velocity 1.
    p.notes = { note (12.0, 0.5, 2), note (8.0, 1.0, 0), note (7.5, 1.0, 9), note (22.5, 4.0, 1),
        note (10.0, 0.001, 5, 0.001f), note (8.0, 0.25, 3, 1.0f) };
    const auto r = run();
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.bars, 4.0);
    ASSERT_EQ (r.notes.size(), 5u);
    struct Want
    {
        double start, length;
        int32_t note, velocity;
    };
    // Two notes share start 0 and come out in the order they were written, ahead of the note that
    // was first in the list.
    const Want want[] = { { 0.0, 1.0, 60, 102 }, { 0.0, 0.25, 63, 127 }, { 2.0, 1.0 / 32.0, 65, 1 },
        { 4.0, 0.5, 62, 102 }, { 14.5, 1.5, 61, 102 } };
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_DOUBLE_EQ (r.notes[i].start, want[i].start);
        EXPECT_DOUBLE_EQ (r.notes[i].length, want[i].length);
        EXPECT_EQ (r.notes[i].note, want[i].note);
        EXPECT_EQ (r.notes[i].velocity, want[i].velocity);
    }
}

// Each row gives the note expected after the shift. From root 0 to root 7 is +7, folded to -5, so
// pitch 2 exports as 60 - 5 + 2 = 57. Six semitones is the one tie and stays upward: 60 + 6 = 66.
TEST_F (RollExportTest, PitchedPartsMoveFromTheWrittenKeyToTheCurrentOne)
{
    struct Case
    {
        const char* what;
        int32_t mode, family, root, writtenRoot, pitch, want;
    };
    for (const auto& c : {
             Case { "C to A: down 3", 0, 5, 9, 0, 0, 57 },
             Case { "C to F#: up 6", 0, 5, 6, 0, 0, 66 },
             Case { "C to G: down 5", 3, 4, 7, 0, 2, 57 },
             Case { "D to C: down 2", 3, 6, 0, 2, 0, 58 },
             Case { "A to C: up 3", 0, 5, 0, 9, 0, 63 },
             Case { "written root unset: no shift", 0, 5, 9, -1, 4, 64 },
             Case { "drum shelves keep the written pitch", 0, 3, 9, 0, 0, 60 },
             Case { "slices start at 36", 2, 5, 9, 0, 3, 39 },
             Case { "clamped to 127", 3, 5, 0, 0, 100, 127 },
             Case { "clamped to 0", 3, 5, 0, 0, -100, 0 },
         })
    {
        SCOPED_TRACE (c.what);
        player().mode = c.mode;
        player().family = c.family;
        session.root = c.root;
        session.writtenRoot = c.writtenRoot;
        player().notes = { note (0.0, 1.0, c.pitch) };
        const auto r = run();
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.notes.at (0).note, c.want);
    }
}

TEST_F (RollExportTest, KitPadsExportAsTheirDrumNotesWithARideOnPadEight)
{
    auto& p = player();
    p.mode = 4;
    // Pitches are pad indices here. Index 7 is the eighth pad, while 8 and -1 fall just outside
    // the range on either side.
    p.notes = { note (0.0, 0.25, 0), note (0.5, 0.25, 1), note (1.0, 0.25, 7), note (1.5, 0.25, 8),
        note (2.0, 0.25, -1), note (2.5, 0.25, 3) };
    auto r = run();
    ASSERT_TRUE (r.ok);
    ASSERT_EQ (r.notes.size(), 4u) << "pads outside 0..7 are left out";
    EXPECT_EQ (r.notes[0].note, 36);
    EXPECT_EQ (r.notes[1].note, 38);
    EXPECT_EQ (r.notes[2].note, 49) << "a cymbal";
    EXPECT_EQ (r.notes[3].note, 42);
    // Only the pad's path changes between the two runs, so the move from 49 to 51 comes from the
    // file name.
    p.kit.paths[7] = "/samples/Ride Bell 02.wav";
    r = run();
    EXPECT_EQ (r.notes[2].note, 51) << "a ride";
}

// Roll values from a project file can be anything: the export stays in range.
TEST_F (RollExportTest, WildRollValuesExportInRangeOrNotAtAll)
{
    // The seed is fixed so that a failing round comes up again on the next run of the same build.
    std::mt19937 rng (7);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = { 0.0, 1.0, -1.0, 3.99, 1e300, -1e300, nan, inf, -inf, 1e-300, 127.0 };
    // Picks one of the eleven values above; the distribution's upper bound of 10 is inclusive and
    // must follow the size of that list.
    auto any = [&] { return values[std::uniform_int_distribution<size_t> (0, 10) (rng)]; };
    for (int round = 0; round < 300; ++round)
    {
        auto& p = player();
        // Mode and family stay near their usable values, 0 to 5 and -1 to 7, so the different
        // pitch paths are all likely to be taken. Bars and roots may be any 32-bit number.
        p.mode = (int32_t) (rng() % 6);
        p.family = (int32_t) (rng() % 9) - 1;
        p.seqLengthBarsX100 = (int32_t) rng();
        p.loopStartBarsX100 = (int32_t) rng();
        session.root = (int32_t) rng();
        session.writtenRoot = (int32_t) rng();
        session.bpm = any();
        p.notes.clear();
        for (int i = 0; i < 20; ++i)
            p.notes.push_back (note (any(), any(), (int32_t) rng(), (float) any()));
        const auto r = run();
        // The tempo has to be usable whether or not the export succeeded; a refused export simply
        // has no notes to check below.
        EXPECT_TRUE (std::isfinite (r.bpm) && r.bpm > 0.0);
        for (const auto& n : r.notes)
        {
            ASSERT_TRUE (n.note >= 0 && n.note <= 127);
            ASSERT_TRUE (n.velocity >= 1 && n.velocity <= 127);
            ASSERT_TRUE (n.start >= 0.0 && std::isfinite (n.length) && n.length >= 1.0 / 32.0);
        }
    }
}

TEST (RenderLength, OnePassFromTheRollTheLoopLengthOrThePlayedRegion)
{
    // The last note ends on beat 5, and the part length is rounded up to whole bars, giving 8
    // beats.
    const std::vector<kobu::Note> notes = { note (0.0, 1.0, 0), note (4.0, 1.0, 0) }; // an 8-beat part
    const std::vector<kobu::Note> none;
    struct Case
    {
        const char* what;
        int32_t mode;
        bool follows;
        int32_t seq, loopBars;
        bool withNotes;
        double bpm, rate, samples, bars;
        bool fromRoll, exact;
    };
    // At 120 BPM and 48000 Hz a bar is 96000 samples, so 2 bars give 192000 and a roll length of
    // 300 gives 3 bars, or 288000. When the roll drives a LOOP, its 1 bar wins over the loop
    // length of 2. A tempo of 5 is taken as 20, which makes a bar 576000 samples.
    for (const auto& c : {
             Case { "a SYNTH roll of 8 beats", 3, false, 0, 0, true, 120.0, 48000.0, 192000.0, 2.0, true, true },
             Case { "a set roll length", 4, false, 300, 0, true, 120.0, 48000.0, 288000.0, 3.0, true, true },
             Case { "a LOOP plays its own length", 0, false, 0, 200, true, 120.0, 48000.0, 192000.0, 2.0, false,
                 true },
             Case { "a LOOP the roll drives", 0, true, 100, 200, true, 120.0, 48000.0, 96000.0, 1.0, true, true },
             Case { "tempos below 20 count as 20", 3, false, 100, 0, true, 5.0, 48000.0, 576000.0, 1.0, true,
                 true },
             Case { "a KIT without notes", 4, false, 0, 0, false, 120.0, 48000.0, 0.0, 0.0, false, false },
             Case { "no rate", 3, false, 0, 0, true, 120.0, 0.0, 0.0, 0.0, false, false },
         })
    {
        SCOPED_TRACE (c.what);
        kobu::PlayerState p;
        p.mode = c.mode;
        p.loopFollowsRoll = c.follows;
        p.seqLengthBarsX100 = c.seq;
        p.loopLengthBarsX100 = c.loopBars;
        // No sample is passed because every row is settled before the sample would be looked at.
        const auto r = kobu::renderLength (p, nullptr, c.withNotes ? notes : none, c.bpm, c.rate);
        EXPECT_DOUBLE_EQ (r.samples, c.samples);
        EXPECT_DOUBLE_EQ (r.bars, c.bars);
        EXPECT_EQ (r.fromRoll, c.fromRoll);
        EXPECT_EQ (r.exactBars, c.exact);
    }

    // A LOOP of no set length plays its region at the player's speed.
    kobu::PlayerState p;
    p.mode = kobu::ModeLoop;
    auto sample = std::make_shared<const kobu::SampleData> (
        "s", "/s.wav", std::vector<float> (100000, 0.1f), std::vector<float> (100000, 0.1f), 48000.0f);
    // The expected length is built from the same region and speed calls that renderLength uses, so
    // this checks how they are combined and not their own values.
    const auto region = p.playRegion (sample->frames, sample->sampleRate, 0);
    const double speed = p.stretchRequest (140.0, 48000.0, 48000.0, 0.0f).speedRatio();
    // Guards the division below; renderLength itself leaves the length at 0 for a speed that is
    // not above 1e-9.
    ASSERT_GT (speed, 0.0);
    const auto r = kobu::renderLength (p, sample.get(), none, 140.0, 48000.0);
    EXPECT_NEAR (r.samples, (region.end - region.start) / speed, 1e-6);
    EXPECT_NEAR (r.bars, r.samples / (60.0 / 140.0 * 48000.0 * 4.0), 1e-9);
    // The bar count is worked back from the samples here, so it need not be whole and is not
    // marked exact.
    EXPECT_FALSE (r.exactBars);
    EXPECT_EQ (kobu::renderLength (p, nullptr, none, 140.0, 48000.0).samples, 0.0) << "no sample";
}
} // namespace
