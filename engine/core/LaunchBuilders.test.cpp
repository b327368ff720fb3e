#include "kobu/LaunchBuilders.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using kobu::SessionData;

// The path serves as the name too. Each call makes a new object, so comparing pointers shows which
// entry a lane was given.
kobu::SamplePtr sample (const char* path)
{
    return std::make_shared<kobu::SampleData> (
        path, path, std::vector<float> (8, 0.1f), std::vector<float> (8, 0.1f), 48000.0f);
}

// The builders only pass kit pointers along, never look inside: any shared
// block stands in for a loaded kit.
kobu::KitPtr kit ()
{
    auto block = std::make_shared<int> (0);
    return kobu::KitPtr (block, reinterpret_cast<const kobu::KitSet*> (block.get ()));
}

// A project of four players (a loop, a synth, a kit, a loop) and a cell that
// is an exact copy of it with strips 0..2 running.
struct CellLaunch : ::testing::Test
{
    CellLaunch ()
    {
        now.bpm = 124;
        now.players.resize (4);
        now.players[0].samplePath = "loop.wav";
        now.players[0].notes = { { 0, 1, 60, 0.8f } };
        now.players[1].mode = kobu::ModeSynth;
        now.players[1].fill = { { 0, 0.5, 62, 1.0f } };
        now.players[2].mode = kobu::ModeKit;
        now.players[2].kit.paths[0] = "kick.wav";
        now.players[3].samplePath = "other.wav";

        cell.used = true;
        cell.session = now;
        // The tempo is the one thing that differs from the project, 98 against 124, so the scope
        // test can tell whose tempo the option took.
        cell.session.bpm = 98;
        for (int i = 0; i < 3; ++i)
            cell.running[(size_t)i] = true;
        // All 24 entries are filled, so a null sample or kit in a lane means that the builder left
        // it out, not that there was none to give.
        for (size_t i = 0; i < 24; ++i)
        {
            samples[i] = sample ("given.wav");
            kits[i] = kit ();
        }
    }

    // Builds a fresh option from the fixture as it is at the moment, so a test can change cell or
    // now and launch again.
    kobu::OptionPtr launch (
        int scope = kobu::ScopeWholeMoment, const std::array<kobu::FollowPart, 24>* follow = nullptr) const
    {
        return kobu::optionFromCell (cell, now, samples, kits, scope, follow);
    }

    SessionData now;
    kobu::SceneCell cell;
    std::array<kobu::SamplePtr, 24> samples;
    std::array<kobu::KitPtr, 24> kits;
};
} // namespace

TEST_F (CellLaunch, IdenticalCellChangesNothingButUsesItsStrips)
{
    const auto o = launch ();
    ASSERT_NE (o, nullptr);
    for (size_t i = 0; i < 24; ++i)
    {
        SCOPED_TRACE (i);
        const auto& lane = o->lanes[i];
        // Strip 3 has a sample in both sessions but is not running, so its lane stays unused like
        // those past the session.
        EXPECT_EQ (lane.used, i < 3);
        EXPECT_FALSE (lane.restart);
        EXPECT_FALSE (lane.hasPart);
        EXPECT_FALSE (lane.hasFill);
        EXPECT_EQ (lane.part, nullptr);
        EXPECT_EQ (lane.fill, nullptr);
        EXPECT_EQ (lane.sample, nullptr);
        EXPECT_EQ (lane.kit, nullptr);
    }
    EXPECT_TRUE (o->lanes[0].play);
    // The cell builder does not set a launch bar, so -1 is the value from makeOption.
    EXPECT_EQ (o->launchBar, -1);
}

TEST_F (CellLaunch, OnlyTheSoundDecidesARestart)
{
    auto& loop = cell.session.players[0];
    loop.volume = 0.2f;
    loop.pan = -1;
    loop.fx[0].kind = 3;
    loop.pitchSemitones = 5;
    // Four settings differ by now, yet none of them is part of samePlayerSound, so the strip plays
    // on.
    EXPECT_FALSE (launch ()->lanes[0].restart);

    loop.markerE = 0.5f;
    auto o = launch ();
    EXPECT_TRUE (o->lanes[0].restart);
    EXPECT_EQ (o->lanes[0].sample, samples[0]);
    // Strip 0 has no kit pads, so it gets no kit although kits[0] was there to take.
    EXPECT_EQ (o->lanes[0].kit, nullptr);

    // A kit restarts with its kit and no sample.
    cell.session.players[2].kit.paths[3] = "hat.wav";
    o = launch ();
    EXPECT_TRUE (o->lanes[2].restart);
    EXPECT_EQ (o->lanes[2].kit, kits[2]);
    EXPECT_EQ (o->lanes[2].sample, nullptr);

    // A NaN marker is never the same sound, even against itself.
    loop.markerE = std::nanf ("");
    // Both sides are set to NaN on purpose. With a number on one side the restart would prove only
    // that the two values differ.
    now.players[0].markerE = std::nanf ("");
    EXPECT_TRUE (launch ()->lanes[0].restart);
}

TEST_F (CellLaunch, SilentStripStopsAtTheLaunch)
{
    cell.silent[1] = true;
    const auto o = launch ();
    // A silent strip is still used. That sets it apart from a strip that isn't running, whose lane
    // the builder skips.
    EXPECT_TRUE (o->lanes[1].used);
    EXPECT_FALSE (o->lanes[1].play);
}

TEST_F (CellLaunch, PartsAndFillsComeOnlyWhenTheirNotesDiffer)
{
    auto& p = cell.session.players[0];
    p.notes = { { 0, 1, 60, 0.8f }, { 8.5, 1, 62, 0.8f } }; // the latest note ends at 9.5
    p.fill = { { 0, 0.25, 60, 1.0f } };
    auto o = launch ();
    ASSERT_NE (o->lanes[0].part, nullptr);
    // The pattern doubles from 4 to 8 to 16 beats until the end at 9.5 fits.
    EXPECT_DOUBLE_EQ (o->lanes[0].part->lengthBeats, 16.0);
    EXPECT_EQ (o->lanes[0].part->notes.size (), 2u);
    ASSERT_NE (o->lanes[0].fill, nullptr);
    // The fill's only note ends at 0.25, but a fill has a fixed length of four beats.
    EXPECT_DOUBLE_EQ (o->lanes[0].fill->lengthBeats, 4.0);

    p.seqLengthBarsX100 = 250;
    // 250 hundredths of a bar are 2.5 bars, or 10 beats, and replace the 16 that came from the
    // notes.
    EXPECT_DOUBLE_EQ (launch ()->lanes[0].part->lengthBeats, 10.0);

    // Notes emptied in the cell clear the strip's part and fill.
    p.notes.clear ();
    cell.session.players[1].fill.clear ();
    o = launch ();
    // The project still has a note here and the cell has none, so the lists differ. The flag with
    // a null part is how the option says to clear it.
    EXPECT_TRUE (o->lanes[0].hasPart);
    EXPECT_EQ (o->lanes[0].part, nullptr);
    EXPECT_TRUE (o->lanes[1].hasFill);
    EXPECT_EQ (o->lanes[1].fill, nullptr);
}

TEST_F (CellLaunch, ScopeDecidesTempoAndSettings)
{
    auto whole = launch (kobu::ScopeWholeMoment);
    EXPECT_DOUBLE_EQ (whole->tempo, 98.0);
    EXPECT_EQ (whole->keepSettings, 0);
    auto players = launch (kobu::ScopePlayersOnly);
    EXPECT_DOUBLE_EQ (players->tempo, 0.0);
    EXPECT_EQ (players->keepSettings, 1);
    // Only the option's own tempo is zeroed; the session inside it remains the cell's.
    EXPECT_DOUBLE_EQ (players->session.bpm, 98.0);
}

TEST_F (CellLaunch, StripsBeyondEitherSessionTakeNoPart)
{
    cell.running[3] = true;
    // The cell still has four players and marks strip 3 as running, but the shorter of the two
    // sessions decides, so lane 3 is never reached.
    now.players.resize (3);
    EXPECT_FALSE (launch ()->lanes[3].used);
}

TEST_F (CellLaunch, FollowPartsOnlyForUsedLanes)
{
    std::array<kobu::FollowPart, 24> follow;
    const auto part = kobu::makePartPattern ({ { 0, 1, 64, 1 } }, 100);
    // Three cases: strip 1 is used and has a follow part, strip 5 has one but isn't used, and
    // strip 2 is used but its entry says there is none. Only the first may reach a lane.
    follow[1] = { true, part, 7 };
    follow[5] = { true, part, 8 };
    follow[2] = { false, part, 9 };
    const auto o = launch (kobu::ScopeWholeMoment, &follow);
    EXPECT_TRUE (o->lanes[1].hasFollowPart);
    EXPECT_EQ (o->lanes[1].followPart, part);
    EXPECT_EQ (o->lanes[1].followId, 7);
    EXPECT_FALSE (o->lanes[5].hasFollowPart);
    EXPECT_FALSE (o->lanes[2].hasFollowPart);
    // The id 9 given for strip 2 must not leak through either, so the lane keeps its default of
    // -1.
    EXPECT_EQ (o->lanes[2].followId, -1);
}

TEST_F (CellLaunch, PlayersOnlyCellKeepsTheSoundsOfNow)
{
    // The cell gets an old sample and its own notes and length. After the merge the sample must be
    // the project's and the notes the cell's.
    auto& c = cell.session.players[0];
    c.samplePath = "old.wav";
    c.notes = { { 2, 1, 48, 0.5f } };
    c.seqLengthBarsX100 = 200;
    auto& k = cell.session.players[2];
    k.kit.paths[0] = "old-kick.wav";
    // Drives, muted and playing belong to the cell and must survive, while the kit's paths and
    // volumes are taken from the project.
    k.kit.drives[0] = 0.7f;
    k.kit.muted[1] = true;
    k.kit.playing[2] = false;
    now.players[0].volume = 0.3f;
    now.players[2].kit.volumes[0] = 0.4f;
    cell.session.players[3].samplePath = "idle.wav"; // not running: left alone

    const auto merged = kobu::cellWithSessionSounds (cell, now);
    const auto& m0 = merged.session.players[0];
    EXPECT_EQ (m0.samplePath, "loop.wav");
    EXPECT_FLOAT_EQ (m0.volume, 0.3f);
    EXPECT_TRUE (kobu::sameNotes (m0.notes, c.notes));
    EXPECT_EQ (m0.seqLengthBarsX100, 200);
    const auto& m2 = merged.session.players[2];
    EXPECT_EQ (m2.kit.paths[0], "kick.wav");
    EXPECT_FLOAT_EQ (m2.kit.volumes[0], 0.4f);
    EXPECT_FLOAT_EQ (m2.kit.drives[0], 0.7f);
    EXPECT_TRUE (m2.kit.muted[1]);
    EXPECT_FALSE (m2.kit.playing[2]);
    EXPECT_EQ (merged.session.players[3].samplePath, "idle.wav");

    // A strip with nothing loaded now keeps the cell's player.
    now.players[0].samplePath.clear ();
    // With no path and no pad, strip 0 counts as empty now, so the merge leaves the cell's old
    // sample in place.
    EXPECT_EQ (kobu::cellWithSessionSounds (cell, now).session.players[0].samplePath, "old.wav");
}

TEST (SwapLaunch, BadStripGivesNoSnapshot)
{
    SessionData now;
    kobu::PlayerSwap swap;
    // The project has no players at all, so the strip number must be refused before anything is
    // indexed with it. -1 checks the lower end in the same way.
    swap.player = 30;
    EXPECT_EQ (kobu::optionFromSwap (now, swap, 4), nullptr);
    swap.player = -1;
    EXPECT_EQ (kobu::optionFromSwap (now, swap, 4), nullptr);
}

TEST (SwapLaunch, SwapSetsOneStripAndKeepsItsMuteAndSolo)
{
    SessionData now;
    now.players.resize (3);
    now.players[0].mute = true;
    now.players[0].solo = true;
    now.players[0].samplePath = "a.wav";

    kobu::PlayerSwap swap;
    swap.player = 0;
    swap.settings = now.players[0];
    // The swap asks for mute and solo off while the project has them on, so the checks below show
    // which side wins.
    swap.settings.mute = false;
    swap.settings.solo = false;
    swap.settings.volume = 0.1f;
    swap.play = true;
    swap.fromStart = true;
    // The swap is passed by value and copied here, so the same object can be changed and launched
    // again further down.
    auto o = kobu::optionFromSwap (now, swap, 12);
    ASSERT_NE (o, nullptr);
    EXPECT_TRUE (o->session.players[0].mute);
    EXPECT_TRUE (o->session.players[0].solo);
    EXPECT_FLOAT_EQ (o->session.players[0].volume, 0.1f);
    EXPECT_EQ (o->launchBar, 12);
    EXPECT_EQ (o->keepSettings, 1);
    const auto& lane = o->lanes[0];
    EXPECT_TRUE (lane.used && lane.applySettings && lane.play && lane.fromStart);
    EXPECT_FALSE (lane.restart); // same sound, nothing given
    EXPECT_TRUE (lane.hasPart);
    // No notes were given, so the flag stands with a null part, and the same goes for the fill.
    EXPECT_EQ (lane.part, nullptr);
    EXPECT_TRUE (lane.hasFill);
    EXPECT_EQ (lane.fill, nullptr);
    EXPECT_FALSE (o->lanes[1].used);
    EXPECT_TRUE (o->lanes[1].play);

    // A moved start marker alone is enough for a restart, with no sample or kit given.
    swap.settings.markerS = 0.25f;
    EXPECT_TRUE (kobu::optionFromSwap (now, swap, 12)->lanes[0].restart);

    // The settings go back to the project's own, so the restart below can only come from the
    // sample that was handed in.
    swap.settings = now.players[0];
    swap.sample = sample ("a.wav");
    swap.settings.notes = { { 0, 1, 60, 1 } };
    swap.settings.fill = { { 0, 1, 60, 1 } };
    o = kobu::optionFromSwap (now, swap, 12);
    EXPECT_TRUE (o->lanes[0].restart);
    EXPECT_NE (o->lanes[0].sample, nullptr);
    ASSERT_NE (o->lanes[0].part, nullptr);
    ASSERT_NE (o->lanes[0].fill, nullptr);
    EXPECT_DOUBLE_EQ (o->lanes[0].fill->lengthBeats, 4.0);
}

TEST (SwapLaunch, SwapBeyondTheSessionGrowsItTo24Players)
{
    SessionData now;
    now.players.resize (3);
    kobu::PlayerSwap swap;
    swap.player = 5;
    swap.settings.samplePath = "five.wav";
    swap.kit = kit ();
    const auto o = kobu::optionFromSwap (now, swap, 0);
    // The list grows straight to 24 and not just to the 6 that strip 5 would need.
    ASSERT_EQ (o->session.players.size (), 24u);
    EXPECT_EQ (o->session.players[5].samplePath, "five.wav");
    EXPECT_TRUE (o->lanes[5].restart);
    EXPECT_NE (o->lanes[5].kit, nullptr);
}

TEST (OptionLaunch, ModeChangeRestartsWithoutASample)
{
    SessionData now;
    now.players.resize (2);
    now.players[0].samplePath = "a.wav";

    std::vector<kobu::OptionStrip> strips (4);
    strips[0].player = 0;
    strips[0].settings = now.players[0];
    // The mode is the only difference for strip 0, and neither a sample nor a kit is given, so the
    // restart can come only from the mode.
    strips[0].settings.mode = kobu::ModeSynth;
    strips[0].followId = 3;
    strips[1].player = 1;
    strips[1].settings = now.players[1];
    strips[1].part = kobu::makePartPattern ({ { 0, 1, 60, 1 } }, 100);
    strips[1].play = false;
    strips[2].player = 30;
    strips[3].player = 7; // beyond the session: the lane is filled, no player added
    strips[3].sample = sample ("seven.wav");
    // Kept before the list is moved into the builder, to check that the lane holds this very
    // pattern and not a copy.
    const auto part = strips[1].part;

    const auto o = kobu::optionFromStrips (now, std::move (strips), 9);
    EXPECT_EQ (o->launchBar, 9);
    EXPECT_TRUE (o->lanes[0].restart);
    EXPECT_EQ (o->lanes[0].followId, 3);
    EXPECT_TRUE (o->lanes[0].hasFollowPart);
    EXPECT_EQ (o->session.players[0].mode, kobu::ModeSynth);
    // A new part by itself does not restart a strip whose mode stays the same.
    EXPECT_FALSE (o->lanes[1].restart);
    EXPECT_EQ (o->lanes[1].part, part);
    EXPECT_TRUE (o->lanes[1].hasPart);
    EXPECT_FALSE (o->lanes[1].play);
    EXPECT_TRUE (o->lanes[1].fromStart);
    EXPECT_TRUE (o->lanes[7].used);
    EXPECT_TRUE (o->lanes[7].restart);
    // Strip 7 got its lane above, but the session keeps its two players, unlike after a swap.
    EXPECT_EQ (o->session.players.size (), 2u);
    EXPECT_FALSE (o->lanes[2].used);
}

TEST (OptionLaunch, LaterRecordForAStripWins)
{
    SessionData now;
    now.players.resize (1);
    std::vector<kobu::OptionStrip> strips (2);
    // Neither record sets a strip number, and both end up in lane 0.
    strips[0].settings.mode = kobu::ModeSynth;
    strips[0].play = false;
    strips[1].settings.mode = kobu::ModeSynth;
    strips[1].settings.volume = 0.5f;
    strips[1].play = true;
    const auto o = kobu::optionFromStrips (now, std::move (strips), 0);
    EXPECT_TRUE (o->lanes[0].play);
    EXPECT_FLOAT_EQ (o->session.players[0].volume, 0.5f);
    // The first record has already put the synth mode into the option's session. Comparing the
    // second one with that would find no change and lose the restart, so the builder compares with
    // now.
    EXPECT_TRUE (o->lanes[0].restart); // still a mode change from what sounds now
}

TEST (RepickLaunch, PicksWithASampleRestartFromTheStart)
{
    SessionData now;
    now.players.resize (3);
    std::vector<kobu::Repick> picks (3);
    picks[0].player = 1;
    picks[0].sample = sample ("new.wav");
    picks[0].settings.samplePath = "new.wav";
    picks[1].player = 2; // no sample: skipped
    picks[1].settings.samplePath = "none.wav";
    // 24 is the first number out of range, as strips run from 0 to 23. This pick has a sample, so
    // only its number can rule it out.
    picks[2].player = 24;
    picks[2].sample = sample ("x.wav");

    const auto o = kobu::optionFromRepicks (now, std::move (picks), 3);
    EXPECT_TRUE (o->lanes[1].used && o->lanes[1].restart && o->lanes[1].play && o->lanes[1].fromStart);
    ASSERT_NE (o->lanes[1].sample, nullptr);
    EXPECT_EQ (o->lanes[1].sample->path, "new.wav");
    EXPECT_EQ (o->session.players[1].samplePath, "new.wav");
    EXPECT_FALSE (o->lanes[2].used);
    // A skipped pick must not write its settings either, or the session would name a sample that
    // the lane doesn't bring.
    EXPECT_TRUE (o->session.players[2].samplePath.empty ());
    EXPECT_EQ (o->keepSettings, 1);
}

TEST (SameNotes, EveryFieldInPlaceAndNothingElse)
{
    const std::vector<kobu::Note> base { { 0, 1, 60, 0.8f }, { 2, 0.5, 64, 0.5f } };
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing. Each one
        // changes a copy of base in a single way.
        void (*change) (std::vector<kobu::Note>&);
        bool same;
    };
    const Case cases[] = {
        { "a copy", [] (std::vector<kobu::Note>&) {}, true },
        { "another pitch", [] (std::vector<kobu::Note>& n) { n[1].pitch = 65; }, false },
        { "another velocity", [] (std::vector<kobu::Note>& n) { n[0].velocity = 0.81f; }, false },
        { "a start a hair later", [] (std::vector<kobu::Note>& n) { n[1].start = 2.0000000001; }, false },
        { "a longer note", [] (std::vector<kobu::Note>& n) { n[0].length = 1.5; }, false },
        { "the same notes swapped", [] (std::vector<kobu::Note>& n) { std::swap (n[0], n[1]); }, false },
        { "one note more", [] (std::vector<kobu::Note>& n) { n.push_back (n[0]); }, false },
        { "none", [] (std::vector<kobu::Note>& n) { n.clear(); }, false },
    };
    for (const auto& c : cases)
    {
        auto other = base;
        c.change (other);
        EXPECT_EQ (kobu::sameNotes (base, other), c.same) << c.what;
        // Compared both ways round, so that a longer list is caught whether it comes first or
        // second.
        EXPECT_EQ (kobu::sameNotes (other, base), c.same) << c.what;
    }
    // Two empty lists are the same, so a strip without notes on either side gets no part flag.
    EXPECT_TRUE (kobu::sameNotes ({}, {}));
}
