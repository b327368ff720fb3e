// The band that follows the MASTER: rendering the followers over the MCP
// once per change, the rhythm and the way back to the written part, the
// follow and part rings when full, the band groove re-locked, an edit read
// back into roles, and the stored cells and fills played over the MCP.

#include "players/Following.h"
#include "shell/MainComponentTesting.h"

#include "kobu/LaunchBuilders.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/GridContext.h"
#include "kobu/harmony/GridDegrees.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using kobu::Note;
using kobu::test::LogMark;
using kobu::harmony::ChordTrack;

/** How many logged lines since the mark hold the text. */
int countLines (const LogMark& mark, const juce::String& text)
{
    int n = 0;
    for (const auto& line : mark.lines())
        n += line.contains (text) ? 1 : 0;
    return n;
}

constexpr int kBass = 4;     // player 5, the Bass shelf
constexpr int kHarmony = 5;  // player 6, the Harmony shelf
constexpr int kMaster = 6;   // player 7, the Melodies shelf

/** Chords of `beats` each, end to end, in C major. */
ChordTrack chords (std::vector<std::pair<int, const char*>> list, double beats = 4.0)
{
    ChordTrack t;
    for (const auto& [root, quality] : list)
    {
        t.spans.push_back ({ t.beats, beats, root, quality, -1 });
        t.beats += beats;
    }
    t.key = { 0, 0, 1.0f, 3 };
    return t;
}

/** A bass line of quarter notes on C, one bar. */
std::vector<Note> bassLine()
{
    return { { 0.0, 0.5, 36, 0.8f }, { 1.0, 0.5, 36, 0.8f }, { 2.0, 0.5, 36, 0.8f }, { 3.0, 0.5, 36, 0.8f } };
}

class FollowTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        MainComponentFixture::SetUp();
        main->getMasterBar().showKey (0, "major");
        main->projectBlocks().master.slot = kMaster;
        state (kMaster).mode.store (kobu::ModeSynth);
    }
    kobu::ui::BuildState& build() { return main->builder().buildState(); }
    kobu::PlayerState& state (int p) { return rig.engine.strip (p); }
    void follower (int p, std::vector<Note> notes)
    {
        state (p).mode.store (kobu::ModeSynth);
        main->players().setPlayerNotes (p, std::move (notes));
        drainParts (p);
    }
    void setMcp (ChordTrack track)
    {
        main->projectBlocks().mcp.track = std::move (track);
        ++build().progressionGeneration;
    }
    std::vector<kobu::PatternPtr> drainFollow (int p)
    {
        std::vector<kobu::PatternPtr> out;
        for (kobu::PatternPtr x; state (p).followRing.pop (x);)
            out.push_back (std::move (x));
        return out;
    }
    std::vector<kobu::PatternPtr> drainParts (int p)
    {
        std::vector<kobu::PatternPtr> out;
        for (kobu::PatternPtr x; state (p).partRing.pop (x);)
            out.push_back (std::move (x));
        return out;
    }
    void fillRing (kobu::PatternRing<4>& ring)
    {
        while (ring.push (std::make_shared<const kobu::Pattern>()))
        {
        }
    }
};

TEST_F (FollowTest, EveryFollowerIsRenderedOnceAnMcpExistsAndNotAgainUntilItChanges)
{
    follower (kBass, bassLine());
    follower (kHarmony, { { 0.0, 4.0, 60, 0.8f }, { 0.0, 4.0, 64, 0.8f }, { 0.0, 4.0, 67, 0.8f } });
    state (0).mode.store (kobu::ModeKit); // drums never follow

    LogMark none;
    main->lead().followMaster();
    EXPECT_TRUE (drainFollow (kBass).empty()) << "no MCP: nothing follows";
    EXPECT_FALSE (none.has ("follow: "));

    setMcp (chords ({ { 9, "m" }, { 5, "M" }, { 0, "M" }, { 7, "M" } }));
    LogMark log;
    main->lead().followMaster();
    for (const int p : { kBass, kHarmony })
    {
        SCOPED_TRACE (p);
        const auto pushed = drainFollow (p);
        ASSERT_EQ (pushed.size(), 1u);
        ASSERT_NE (pushed[0], nullptr);
        EXPECT_FALSE (pushed[0]->notes.empty());
        EXPECT_EQ (state (p).followId.load(), kMaster);
        EXPECT_EQ (countLines (log, "follow: player " + juce::String (p + 1) + " rendered over the MCP's 4 chords, "), 1);
        EXPECT_EQ (countLines (log, "roles: player " + juce::String (p + 1) + " read into "), 1);
    }
    EXPECT_TRUE (log.has (" at once")) << "stopped: the parts land at once";
    EXPECT_TRUE (drainFollow (0).empty());
    // Read over the MCP it was written over, the part plays as written.
    const auto& shown = main->players().notesOf (kBass);
    ASSERT_EQ (shown.size(), 4 * bassLine().size()) << "the one-bar line over the four bars of chords";
    EXPECT_EQ (((shown.front().pitch % 12) + 12) % 12, 0);

    LogMark again;
    main->lead().followMaster();
    EXPECT_TRUE (drainFollow (kBass).empty());
    EXPECT_TRUE (drainFollow (kHarmony).empty());
    EXPECT_FALSE (again.has ("follow: "));
}

TEST_F (FollowTest, AScenePressHoldsTheBandAndAnEmptyRenderLeavesThePlayerWritten)
{
    follower (kBass, bassLine());
    setMcp (chords ({ { 0, "M" } }));
    main->scenes().launchState().pressPending = true;
    main->lead().followMaster();
    EXPECT_TRUE (drainFollow (kBass).empty());
    main->scenes().launchState().pressPending = false;

    // Roles that render nothing: one step far past the part's end.
    auto& writing = main->players().stripWritingForTests (kHarmony);
    state (kHarmony).mode.store (kobu::ModeSynth);
    kobu::harmony::DegreeNote late;
    late.start = 100.0;
    writing.roles.notes = { late };
    writing.roles.lengthBeats = 4.0;
    ASSERT_TRUE (main->bandHarmony().renderRolesOverTrack (kHarmony, writing.roles, chords ({ { 0, "M" } }), 1, false, true)
                     .notes.empty());
    main->lead().followMaster();
    EXPECT_TRUE (drainFollow (kHarmony).empty());
    EXPECT_FALSE (build().followSeen[(size_t) kHarmony].following);
}

TEST_F (FollowTest, ANewMcpLogsWhetherTheFollowerKeptItsRhythm)
{
    std::vector<Note> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back ({ i * 0.25, 0.2, 36, 0.8f });
    follower (kBass, nine);
    setMcp (chords ({ { 0, "M" }, { 7, "M" } }, 2.0));
    main->lead().followMaster();
    drainFollow (kBass);

    LogMark kept;
    setMcp (chords ({ { 9, "m" }, { 5, "M" } }, 2.0));
    main->lead().followMaster();
    EXPECT_TRUE (kept.has ("follow: player 5 kept its rhythm, 9 onsets over 4 beats; its notes now A A A A A A A A ..."));
    drainFollow (kBass);

    // The part still waiting for its bar is what the new one is held against.
    auto& parked = build().parkedParts[(size_t) kBass];
    parked = { { { 0.0, 4.0, 36, 0.8f } }, 4.0, 8, true };
    LogMark changed;
    setMcp (chords ({ { 0, "M" }, { 7, "M" } }, 2.0));
    main->lead().followMaster();
    EXPECT_TRUE (changed.has ("follow: player 5 CHANGED its rhythm, ")) << changed.lines().joinIntoString ("\n");
}

TEST_F (FollowTest, APlayerThatStopsFollowingGoesBackToItsWrittenPartAtOnce)
{
    follower (kBass, bassLine());
    follower (kHarmony, { { 0.0, 4.0, 60, 0.8f } });
    setMcp (chords ({ { 9, "m" } }));
    main->lead().followMaster();
    drainFollow (kBass);
    drainFollow (kHarmony);

    // A player leaves the band: its written part goes into the part ring at
    // once and the follow ring ends following.
    state (kBass).mode.store (kobu::ModeSlice);
    LogMark log;
    main->lead().followMaster();
    const auto parts = drainParts (kBass);
    ASSERT_EQ (parts.size(), 1u);
    EXPECT_EQ (parts[0]->notes.front().pitch, 36);
    const auto follows = drainFollow (kBass);
    ASSERT_EQ (follows.size(), 1u);
    EXPECT_EQ (follows[0], nullptr);
    EXPECT_TRUE (log.has ("follow: player 5 back to its written part at once"));
    EXPECT_EQ (main->players().notesOf (kBass).front().pitch, 36);

    // Releasing the master sends the rest of the band back too.
    LogMark released;
    main->lead().setMaster (kMaster);
    EXPECT_TRUE (released.has ("follow: player 6 back to its written part"));
    const auto back = drainFollow (kHarmony);
    ASSERT_EQ (back.size(), 1u);
    EXPECT_EQ (back[0], nullptr);
}

TEST_F (FollowTest, FullRingsAreTriedAgain)
{
    follower (kBass, bassLine());
    setMcp (chords ({ { 9, "m" } }));
    fillRing (state (kBass).followRing);
    LogMark skipped;
    main->lead().followMaster();
    EXPECT_FALSE (skipped.has ("follow: player 5"));
    EXPECT_FALSE (build().followSeen[(size_t) kBass].following) << "the old signature is kept";

    drainFollow (kBass);
    main->lead().followMaster();
    EXPECT_EQ (drainFollow (kBass).size(), 1u) << "the next call tries again";

    // Back to the written part with the part ring full: the part waits for the timer.
    fillRing (state (kBass).partRing);
    state (kBass).mode.store (kobu::ModeSlice);
    main->lead().followMaster();
    drainParts (kBass);
    main->players().retryPendingPatterns();
    const auto parts = drainParts (kBass);
    ASSERT_EQ (parts.size(), 1u);
    EXPECT_EQ (parts[0]->notes.size(), bassLine().size());
}

TEST_F (FollowTest, RelockingCountsEveryGroovedStripAndRendersRolesOnTheNewGroove)
{
    const auto before = kobu::groove::swingGroove (50);
    const auto after = kobu::groove::swingGroove (66);
    main->projectBlocks().bandGroove = before;
    // A grooved strip with roles that does not follow, one with notes only,
    // one grooved without notes and one not grooved.
    main->projectBlocks().master.slot = -1;
    const std::vector<Note> offbeats { { 0.25, 0.2, 60, 0.8f }, { 1.25, 0.2, 60, 0.8f } };
    follower (kBass, offbeats);
    follower (kHarmony, offbeats);
    follower (12, {});
    follower (13, offbeats);
    for (const int p : { kBass, kHarmony, 12 })
        main->players().stripWritingForTests (p).grooveLocked = true;
    main->players().stripWritingForTests (kBass).writtenOver = chords ({ { 0, "M" } });
    ASSERT_TRUE (main->bandHarmony().readRoles (kBass));
    const int stamp = main->players().stripWritingForTests (kBass).partGeneration;

    LogMark log;
    main->sounds().relockBandGroove (after, "the top loop (x)");
    EXPECT_TRUE (log.has ("groove: the band re-locked to the top loop (x), 3 strips"));
    EXPECT_EQ (main->players().stripWritingForTests (kBass).partGeneration, stamp + 1);

    auto expected = offbeats;
    kobu::groove::straighten (expected, before, { 1.0f, false });
    kobu::groove::applyGroove (expected, after, { 1.0f, false });
    for (const int p : { kBass, kHarmony })
    {
        SCOPED_TRACE (p);
        const auto& notes = main->players().notesOf (p);
        ASSERT_EQ (notes.size(), expected.size());
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_NEAR (notes[i].start, expected[i].start, 1e-6);
        EXPECT_EQ (drainParts (p).size(), 1u);
    }
    EXPECT_NE (expected[0].start, 0.25) << "the groove moved the offbeats";
    EXPECT_TRUE (kobu::sameNotes (main->players().notesOf (13), offbeats)) << "a strip off the groove stays";
}

TEST_F (FollowTest, AnEditIsReadBackIntoRolesAndAFollowerLandsAtOnce)
{
    follower (kBass, bassLine());
    auto& writing = main->players().stripWritingForTests (kBass);
    writing.grooveLocked = true;
    writing.strum = true;
    setMcp (chords ({ { 9, "m" } }));
    main->lead().followMaster();
    drainFollow (kBass);
    const int stamp = writing.partGeneration;

    rig.transport.setPlaying (true);
    auto edited = main->players().notesOf (kBass);
    edited.resize (2);
    main->bandHarmony().rolesFromEditedNotes (kBass, edited);
    EXPECT_FALSE (writing.grooveLocked);
    EXPECT_FALSE (writing.strum);
    EXPECT_EQ (writing.partGeneration, stamp + 1);
    EXPECT_EQ (writing.roles.notes.size(), 2u);

    LogMark log;
    main->lead().followMaster();
    EXPECT_EQ (drainFollow (kBass).size(), 1u);
    EXPECT_EQ (state (kBass).followBar.load(), rig.transport.barAt (rig.transport.getPosition()))
        << "the edit lands now, not at the next bar";
    rig.transport.setPlaying (false);
}

// ---- cells and fills over the MCP ----------------------------------------------------------

class CellsTest : public FollowTest
{
protected:
    /** A used cell of the present moment with the bass running and rolled into degree roles. */
    kobu::SceneCell& bassCell (int index, bool fill)
    {
        auto& cell = main->getSceneGrid().cells[(size_t) index];
        cell = {};
        cell.used = true;
        cell.fill = fill;
        cell.session = main->project().captureSession();
        auto& bass = cell.session.players[(size_t) kBass];
        bass.mode = kobu::ModeSynth;
        bass.family = 4;
        bass.notes = bassLine();
        bass.writtenOver = chords ({ { 0, "M" } });
        bass.roles = kobu::harmony::degreesFromNotes ({ bassLine(), 4.0 }, bass.writtenOver, 0);
        cell.running[(size_t) kBass] = true;
        return cell;
    }
};

TEST_F (CellsTest, StoredCellsAreRenderedOncePerMcpVersionAndFillCellsNever)
{
    auto& plain = bassCell (0, false);
    auto& fills = bassCell (1, true);
    plain.variantParts[(size_t) kBass] = plain.session.players[(size_t) kBass].roles;

    setMcp (chords ({ { 7, "M" } }));
    LogMark log;
    main->lead().followMaster();
    EXPECT_EQ (countLines (log, "cells: 2 parts rendered over the track (S7)"), 1);
    EXPECT_EQ (plain.session.players[(size_t) kBass].notes.front().pitch % 12, 7);
    EXPECT_EQ (plain.variant[(size_t) kBass].front().pitch % 12, 7);
    EXPECT_EQ (plain.session.players[(size_t) kBass].seqLengthBarsX100, 100);
    EXPECT_TRUE (kobu::sameNotes (fills.session.players[(size_t) kBass].notes, bassLine())) << "a fill cell is left alone";

    LogMark again;
    main->lead().followMaster();
    EXPECT_FALSE (again.has ("cells: ")) << "once per MCP version";

    auto& empty = main->getSceneGrid().cells[0];
    empty.session.players[(size_t) kBass].roles = {};
    empty.variantParts[(size_t) kBass] = {};
    LogMark nothing;
    ++build().progressionGeneration;
    main->lead().followMaster();
    EXPECT_FALSE (nothing.has ("cells: ")) << "nothing rendered, nothing logged";
}

// A part written as a melody renders in the melody role on any strip: the
// strip's own role and a stored cell's render both go by the mark before
// the shelf (here the Bass shelf, whose role would fold the line down).
TEST_F (CellsTest, APartMarkedAMelodyRendersAsAMelodyWhateverItsStripsShelf)
{
    auto& writing = main->players().stripWritingForTests (kBass);
    EXPECT_EQ (main->bandHarmony().stripRole (kBass), 0);
    writing.roles.melody = true;
    EXPECT_EQ (main->bandHarmony().stripRole (kBass), 2);
    writing.roles.melody = false;

    auto& cell = bassCell (0, false);
    auto& bass = cell.session.players[(size_t) kBass];
    // The chord on every beat: a bass plays its root alone, a melody the chord.
    bass.roles = kobu::harmony::parseDegreeGrid ("@ . . . @ . . . @ . . . @ . . .", bass.writtenOver, 2, false);
    bass.roles.melody = true;
    const auto mcp = chords ({ { 7, "M" } });
    const auto asMelody = main->bandHarmony().renderRolesOverTrack (kBass, bass.roles, mcp, 2, false, true, false);
    const auto asBass = main->bandHarmony().renderRolesOverTrack (kBass, bass.roles, mcp, 0, false, true, false);
    ASSERT_FALSE (asMelody.notes.empty());
    ASSERT_FALSE (asBass.notes.empty());
    ASSERT_FALSE (kobu::sameNotes (asMelody.notes, asBass.notes)) << "the two roles sound apart here";
    setMcp (mcp);
    main->lead().followMaster();
    EXPECT_TRUE (kobu::sameNotes (bass.notes, asMelody.notes));
}

TEST_F (CellsTest, ALandingCellReadsTheMcpWindowOfItsBarFromTheMastersLaunch)
{
    // Eight two-beat chords on C D E F G A B C: beat 18 of the loop is D.
    setMcp (chords ({ { 0, "M" }, { 2, "m" }, { 4, "m" }, { 5, "M" }, { 7, "M" }, { 9, "m" }, { 11, "dim" }, { 0, "M" } },
                    2.0));
    state (kMaster).clipState.store (2);
    state (kMaster).clipStartBeat.store (2.0);
    auto& cell = bassCell (0, false);
    auto& bass = cell.session.players[(size_t) kBass];
    bass.fill = { { 0.0, 1.0, 36, 0.8f } };
    bass.fillRoles = kobu::harmony::degreesOfBar (bass.fill, chords ({ { 0, "M" } }), 0);

    kobu::SceneCell copy;
    std::array<bool, 24> flags {};
    ASSERT_TRUE (main->scenes().followRevoice (cell, 5, copy, flags));
    EXPECT_TRUE (flags[(size_t) kBass]);
    const auto& fill = copy.session.players[(size_t) kBass].fill;
    ASSERT_FALSE (fill.empty());
    EXPECT_EQ (fill.front().pitch % 12, 2) << "bar 5 less the launch's beat 2: beat 18, D";
    EXPECT_EQ (cell.session.players[(size_t) kBass].fill.front().pitch, 36) << "the cell itself is kept";

    // The follow entries: the running follower gets its part over the MCP;
    // a player that followed and does not run in the cell gets none.
    build().followSeen[(size_t) kHarmony].following = true;
    const auto entries = main->scenes().fillEntries (cell, 5);
    EXPECT_TRUE (entries[(size_t) kBass].has);
    ASSERT_NE (entries[(size_t) kBass].part, nullptr);
    EXPECT_EQ (entries[(size_t) kBass].id, kMaster);
    EXPECT_FALSE (entries[(size_t) kHarmony].has);

    // A follower that is not in the band any more stops following when the cell lands.
    cell.running[(size_t) kHarmony] = true;
    cell.session.players[(size_t) kHarmony].mode = kobu::ModeKit;
    const auto stops = main->scenes().fillEntries (cell, 5);
    EXPECT_TRUE (stops[(size_t) kHarmony].has);
    EXPECT_EQ (stops[(size_t) kHarmony].part, nullptr);

    setMcp ({});
    EXPECT_FALSE (main->scenes().followRevoice (cell, 5, copy, flags)) << "no MCP: no copy";
}

TEST_F (CellsTest, AStripsFillPlaysItsOneBarOverTheMcp)
{
    setMcp (chords ({ { 0, "M" }, { 5, "M" } }));
    state (kBass).mode.store (kobu::ModeSynth);
    main->players().setPlayerFill (kBass, { { 0.0, 1.0, 36, 0.8f }, { 2.0, 1.0, 38, 0.8f }, { 3.5, 2.0, 40, 0.8f } });
    // Read into roles over the bar it is first armed for, it plays as written there.
    const auto bar0 = main->scenes().stripFillPattern (kBass, 0);
    ASSERT_NE (bar0, nullptr);
    EXPECT_EQ (bar0->notes.front().pitch % 12, 0);
    const auto bar1 = main->scenes().stripFillPattern (kBass, 1);
    ASSERT_NE (bar1, nullptr);
    EXPECT_DOUBLE_EQ (bar1->lengthBeats, 4.0);
    for (const auto& n : bar1->notes)
    {
        EXPECT_LT (n.start, 4.0);
        EXPECT_LE (n.start + n.length, 4.0 + 1e-9);
    }
    EXPECT_EQ (bar1->notes.front().pitch % 12, 5) << "bar 1 plays over F";

    state (kBass).mode.store (kobu::ModeKit);
    EXPECT_EQ (main->scenes().stripFillPattern (kBass, 1), nullptr) << "not a follower";
}

TEST (FollowLines, NoteNamesInTheKeyThatSoundsWithEightAtMost)
{
    struct Case
    {
        int count, offset;
        const char* names;
    };
    const Case cases[] = {
        { 1, 0, "C" },
        { 8, 0, "C C# D D# E F F# G" },
        { 9, 0, "C C# D D# E F F# G ..." },
        { 2, -3, "A A#" },
        { 0, 0, "" },
    };
    for (const auto& c : cases)
    {
        std::vector<Note> notes;
        for (int i = 0; i < c.count; ++i)
            notes.push_back ({ (double) i, 0.5, 48 + i, 0.8f });
        EXPECT_EQ (kobu::ui::following::noteNames (notes, c.offset), juce::String (c.names)) << c.count;
    }
}
} // namespace
