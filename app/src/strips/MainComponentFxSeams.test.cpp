// FX strips on the song's seams: pitching a measured FX sample, its
// placements, the notes of a section and of a transition's last bar, the
// song's cells rewritten from them, and placing again after a tempo change.

#include "producer/TrackBuildTesting.h"
#include "shell/MainComponentTesting.h"

#include "kobu/HearingFiles.h"
#include "kobu/analysis/FxShapeFile.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/TextFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using kobu::fx::FxShape;
using kobu::fx::ShapeKind;

// Counted from zero, so the log lines call this strip 6.
constexpr int kFxSlot = 5;
constexpr int kBuildUp = 2, kChorus = 3;

// A pitch class below zero, the default, makes the shape not tonal, so the two fields cannot
// disagree in these tests.
FxShape shapeOf (ShapeKind kind, double seconds, double peak, int pitchClass = -1)
{
    FxShape s;
    s.shape = kind;
    s.seconds = seconds;
    s.peakSeconds = peak;
    s.tonal = pitchClass >= 0;
    s.pitchClass = pitchClass;
    s.confidence = 0.8;
    return s;
}

class FxSeamsTest : public kobu::test::MainComponentFixture
{
protected:
    /** The example plan with an FX strip on slot 5 and a song of an 8-bar
        build-up into a 4-bar chorus (the drop), landed at 120 BPM in C minor. */
    void landSong (bool withSong = true)
    {
        auto plan = kobu::test::examplePlan();
        plan.request.bpm = 120;
        plan.request.root = "C";
        plan.roles[(size_t) kFxSlot] = 10;
        if (withSong)
        {
            const std::pair<int, int> sections[] = { { kBuildUp, 8 }, { kChorus, 4 } };
            for (const auto& [type, bars] : sections)
            {
                kobu::library::SongSection s;
                s.type = type;
                s.bars = bars;
                s.name = type == kBuildUp ? "build-up" : "chorus";
                plan.song.sections.push_back (s);
            }
            // The order plays the two sections once each. The anchor has to be zero or more,
            // because refreshFxCells and replaceFxOnTempo return early on a negative one.
            plan.song.order = { 0, 1 };
            plan.song.anchor = 0;
        }
        // The plan lands first and the tempo is set after it, so each test starts at exactly 120
        // BPM whatever landing did to the transport.
        main->builder().landPlan (plan);
        setTempo (120.0);
    }

    /** The tempo as the audio thread takes it at its next block (nothing renders here). */
    void setTempo (double bpm)
    {
        rig.transport.setTempo (bpm);
        rig.transport.takePendingTempo();
    }

    /** A sample file whose measured shape is the given one. */
    juce::String fxSample (const juce::String& name, const FxShape& shape)
    {
        const auto path = wav (name).getFullPathName();
        // The shape is stored under the key of the sample's own path, which is where
        // placeFxStrip's lookup has to find it. Without this file the sample counts as unmeasured.
        const auto file = kobu::fx::shapeFile (kobu::hearingKey (path.toStdString()));
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText (kobu::fx::fxShapeJson (shape)));
        return path;
    }

    float pitch (int player) { return rig.engine.strip (player).pitchSemitones.value.load(); }
    // A reference into the live build state, so tests can both read a record and plant placements
    // or a shape in it.
    kobu::ui::BuildState::FxStrip& fx (int player) { return main->builder().buildState().fx[(size_t) player]; }

    /** A used cell on the grid that plays the player. */
    kobu::SceneCell& cellAt (int row, int col, int player)
    {
        // Sets what refreshFxCells demands before it writes: the cell is used, the player is
        // running and the session has a slot for it. Calling it twice on one cell for two players
        // keeps both, since the second resize to 24 changes nothing.
        auto& grid = main->getSceneGrid();
        auto* cell = grid.cell (row, col);
        EXPECT_NE (cell, nullptr);
        cell->used = true;
        cell->session.players.resize (24);
        cell->running[(size_t) player] = true;
        return *cell;
    }
};

// One sample's pitch class, the song's tonic, and the semitones the strip should end up at.
struct TonalCase
{
    int pitchClass;
    int tonic;
    float shift;
};

TEST_F (FxSeamsTest, ATonalRiserMovesToTheSongsRootOnTheShortestWay)
{
    // Tonic minus pitch class, folded: 0 - 2 is -2, 9 - 2 is 7 and becomes -5. A tritone keeps its
    // sign, so 3 - 9 stays -6 and 9 - 3 stays 6. The last pair already agrees and needs no move.
    const TonalCase cases[] = { { 2, 0, -2.0f }, { 2, 9, -5.0f }, { 9, 3, -6.0f }, { 3, 9, 6.0f }, { 5, 5, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tonic);
        landSong();
        main->getMasterBar().showKey (c.tonic, "minor");
        // The pitch class and tonic are part of the name, so each case has its own sample and
        // shape file.
        const auto path = fxSample ("riser" + juce::String (c.pitchClass) + "-" + juce::String (c.tonic) + ".wav",
            shapeOf (ShapeKind::Rise, 5.0, 4.0, c.pitchClass));
        // Back to zero on every pass, so the last case goes from 0 to 0 and shows that an unmoved
        // pitch writes no line.
        rig.engine.strip (kFxSlot).pitchSemitones.value.store (0.0f);
        kobu::test::LogMark log;
        main->players().placeFxStrip (kFxSlot, path);
        EXPECT_FLOAT_EQ (pitch (kFxSlot), c.shift);
        // The rate has to match the shift: -5 semitones give about 0.749.
        EXPECT_NEAR (fx (kFxSlot).rate, std::pow (2.0, c.shift / 12.0), 1e-12);
        EXPECT_FALSE (fx (kFxSlot).keepsPitch);
        ASSERT_TRUE (fx (kFxSlot).shape.has_value());
        EXPECT_DOUBLE_EQ (main->builder().buildState().fxTempo, 120.0);
        ASSERT_EQ (fx (kFxSlot).placements.size(), 1u);
        EXPECT_EQ (fx (kFxSlot).placements[0].cell, 0) << "the build-up holds what leads into the drop";
        EXPECT_TRUE (log.has ("build: strip 6 FX is a rise, 1 seams, tonal (moved to the key)"));
        EXPECT_TRUE (log.has (juce::String::fromUTF8 ("build:   FX build-up -> chorus (the drop): rise peaking")));
        EXPECT_TRUE (log.has (juce::String::fromUTF8 (" \xe2\x80\x94 cell build-up at beat ")));
        EXPECT_EQ (log.has ("FX: tonal, to the song's root"), c.shift != 0.0f) << "an unmoved pitch logs nothing";
    }
}

TEST_F (FxSeamsTest, ANonTonalHitKeepsItsOwnPitchAndAKeyChangeLeavesIt)
{
    landSong();
    // Starts away from zero so that the reset is a real change, which the key-pitch line needs in
    // order to be logged.
    rig.engine.strip (kFxSlot).pitchSemitones.value.store (3.0f);
    const auto path = fxSample ("hit.wav", shapeOf (ShapeKind::Hit, 1.0, 0.0));
    kobu::test::LogMark log;
    main->players().placeFxStrip (kFxSlot, path);
    EXPECT_FLOAT_EQ (pitch (kFxSlot), 0.0f);
    EXPECT_TRUE (fx (kFxSlot).keepsPitch);
    EXPECT_DOUBLE_EQ (fx (kFxSlot).rate, 1.0);
    EXPECT_TRUE (log.has ("FX: not tonal, its own pitch"));
    EXPECT_TRUE (log.has ("FX is a hit, 1 seams, not tonal (the key leaves it)"));

    // The strip's family is a pitched one, so only the flag keeps it still.
    ASSERT_GE (main->bandHarmony().stripShelf (kFxSlot), 4);
    // Strip 4 is the control: it starts at 0 and must follow the key from 0 to 2, which proves
    // that the retune really ran while the FX strip stood still.
    rig.engine.strip (4).pitchSemitones.value.store (0.0f);
    main->lead().retuneToKey (0, 2);
    EXPECT_FLOAT_EQ (pitch (kFxSlot), 0.0f);
    EXPECT_FLOAT_EQ (pitch (4), 2.0f) << "a pitched strip beside it moves";
}

TEST_F (FxSeamsTest, ASampleWithoutAMeasuredShapeIsPlacedNowhereAndForgetsTheLastFx)
{
    landSong();
    // A first FX that does get placed, so there are placements, a shape and a keepsPitch flag for
    // the next sample to clear.
    main->players().placeFxStrip (kFxSlot, fxSample ("rise.wav", shapeOf (ShapeKind::Rise, 5.0, 4.0)));
    ASSERT_FALSE (fx (kFxSlot).placements.empty());

    for (const auto& name : { juce::String ("plain.wav"), juce::String ("unknown.wav") })
    {
        // Two ways to have no usable shape: plain.wav has no shape file at all, unknown.wav has
        // one whose kind is Unknown. Both must end in the same early return.
        const auto path
            = name == "plain.wav" ? wav (name).getFullPathName() : fxSample (name, shapeOf (ShapeKind::Unknown, 2, 1));
        kobu::test::LogMark log;
        main->players().placeFxStrip (kFxSlot, path);
        EXPECT_TRUE (log.has ("build: strip 6 FX has no measured shape: placed on no seam")) << name;
        EXPECT_TRUE (fx (kFxSlot).placements.empty());
        EXPECT_FALSE (fx (kFxSlot).shape.has_value()) << "a later tempo change must not place it by the old shape";
        // The first sample was not tonal and had set this flag; the emptied record drops it again.
        EXPECT_FALSE (fx (kFxSlot).keepsPitch);
    }
}

TEST_F (FxSeamsTest, ARefusedSeamIsLoggedWithItsReason)
{
    landSong();
    // 20 s to the peak at 120 BPM: 40 beats of lead, more than the build-up holds.
    kobu::test::LogMark log;
    // The build-up has 8 bars of four beats, so 32 beats cannot hold a lead of 40. The shape
    // itself is valid, so the strip still logs its kind, with 0 seams.
    main->players().placeFxStrip (kFxSlot, fxSample ("long.wav", shapeOf (ShapeKind::Rise, 21.0, 20.0)));
    EXPECT_TRUE (fx (kFxSlot).placements.empty());
    EXPECT_TRUE (log.has ("FX is a rise, 0 seams"));
    EXPECT_TRUE (log.has ("build:   FX skipped build-up -> chorus (the drop): does not fit"));
}

// A placement in section 0, the section and mode asked for, and the note expected. With a count of
// 0 the last two fields are not looked at.
struct NoteCase
{
    const char* what;
    int section;
    bool fromEnd;
    double beat, length;
    int count;
    double start, played;
};

TEST_F (FxSeamsTest, TheNotesOfASectionAndOfItsLastBar)
{
    landSong();
    // The build-up is 8 bars: its last bar starts at beat 28.
    const NoteCase cases[] = {
        { "from the cell's start", 0, false, 2.0, 1.0, 1, 2.0, 1.0 },
        { "before the last bar", 0, true, 2.0, 1.0, 0, 0.0, 0.0 },
        { "in the last bar", 0, true, 29.0, 4.0, 1, 1.0, 4.0 },
        { "on the last bar's one", 0, true, 28.0, 4.0, 1, 0.0, 4.0 },
        { "a short one plays a quarter", 0, false, 3.0, 0.1, 1, 3.0, 0.25 },
        { "another section's placement", 1, false, 2.0, 1.0, 0, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Planted by hand instead of going through the placer, so the beats are exact and only the
        // conversion to notes is tested.
        kobu::fx::SeamPlacement placed;
        placed.cell = 0;
        placed.startBeat = c.beat;
        placed.lengthBeats = c.length;
        fx (kFxSlot).placements = { placed };
        const auto notes = main->players().fxNotesForSection (kFxSlot, c.section, c.fromEnd);
        ASSERT_EQ ((int) notes.size(), c.count);
        if (c.count == 0)
            continue;
        EXPECT_DOUBLE_EQ (notes[0].start, c.start);
        EXPECT_DOUBLE_EQ (notes[0].length, c.played);
        EXPECT_EQ (notes[0].pitch, 0);
        EXPECT_FLOAT_EQ (notes[0].velocity, 0.9f);
    }
    // The song has sections 0 and 1, so index 2 is the first one past the end.
    EXPECT_TRUE (main->players().fxNotesForSection (kFxSlot, 2, false).empty()) << "no such section";
    EXPECT_TRUE (main->players().fxNotesForSection (-1, 0, false).empty());
    EXPECT_TRUE (main->players().fxNotesForSection (24, 0, false).empty());
}

TEST_F (FxSeamsTest, TheSongsCellsAndTransitionCellsGetTheNotesOfTheirFxStrip)
{
    landSong();
    // The song sits on row 0 with one column per section. Its single transition cell is at row 1,
    // column 0 and plays the end of section 0.
    auto& song = main->builder().buildState().song;
    song.row = 0;
    song.columns = { 0, 1 };
    song.transitionCells = { { 1, 0, 0 } };
    kobu::fx::SeamPlacement placed;
    placed.cell = 0;
    placed.startBeat = 29.0;
    placed.lengthBeats = 6.0;
    fx (kFxSlot).placements = { placed };
    // The same placement on slot 4 could produce a note there; the role check alone keeps it out
    // of the cell.
    fx (4).placements = { placed }; // a strip whose role is not FX

    auto& buildUp = cellAt (0, 0, kFxSlot);
    auto& chorus = cellAt (0, 1, kFxSlot);
    auto& transition = cellAt (1, 0, kFxSlot);
    // This is the build-up's own cell, opened for a second player as well.
    auto& other = cellAt (0, 0, 4);
    // A leftover note: the chorus must come out empty because it was overwritten, not because it
    // began that way.
    chorus.session.players[(size_t) kFxSlot].notes = { kobu::Note {} };

    main->players().refreshFxCells();
    ASSERT_EQ (buildUp.session.players[(size_t) kFxSlot].notes.size(), 1u);
    EXPECT_DOUBLE_EQ (buildUp.session.players[(size_t) kFxSlot].notes[0].start, 29.0);
    EXPECT_TRUE (chorus.session.players[(size_t) kFxSlot].notes.empty()) << "the chorus has no placement";
    ASSERT_EQ (transition.session.players[(size_t) kFxSlot].notes.size(), 1u);
    EXPECT_DOUBLE_EQ (transition.session.players[(size_t) kFxSlot].notes[0].start, 1.0) << "from the last bar";
    EXPECT_TRUE (other.session.players[4].notes.empty()) << "only FX strips";

    // Without a song row on the grid nothing is touched.
    buildUp.session.players[(size_t) kFxSlot].notes.clear();
    // Row 40 lies beyond the grid's rows, so refreshFxCells returns before it reaches a cell. The
    // notes were cleared just before, so any write would show.
    song.row = 40;
    main->players().refreshFxCells();
    EXPECT_TRUE (buildUp.session.players[(size_t) kFxSlot].notes.empty());
}

struct TempoCase
{
    double tempo;
    bool placedAgain;
};

TEST_F (FxSeamsTest, ATempoMoveOfAtLeastATwentiethPlacesEveryFxAgain)
{
    // Distances from 120 of 0.04, 0.04, 0.10 and 30 BPM lie on both sides of the 0.05 limit, with
    // the small ones tried upwards and downwards.
    const TempoCase cases[] = { { 120.04, false }, { 119.96, false }, { 120.10, true }, { 90.0, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tempo);
        // Lands the song anew on each pass, which also brings the tempo back to 120 after the
        // previous case.
        landSong();
        auto& song = main->builder().buildState().song;
        song.row = 0;
        song.columns = { 0, 1 };
        auto& cell = cellAt (0, 0, kFxSlot);
        // placeFxStrip does not write cells, so any note found here later must come from
        // replaceFxOnTempo.
        cell.session.players[(size_t) kFxSlot].notes.clear();
        main->players().placeFxStrip (kFxSlot, fxSample ("rise.wav", shapeOf (ShapeKind::Rise, 5.0, 4.0)));
        ASSERT_EQ (fx (kFxSlot).placements.size(), 1u);
        const double before = fx (kFxSlot).placements[0].startBeat;
        EXPECT_DOUBLE_EQ (before, 24.0) << "4 s to the peak at 120 BPM: 8 beats of lead";

        setTempo (c.tempo);
        kobu::test::LogMark log;
        main->players().replaceFxOnTempo();
        // Held by reference, but read only after the call that may replace the list.
        const auto& notes = cell.session.players[(size_t) kFxSlot].notes;
        if (! c.placedAgain)
        {
            EXPECT_DOUBLE_EQ (main->builder().buildState().fxTempo, 120.0);
            EXPECT_DOUBLE_EQ (fx (kFxSlot).placements[0].startBeat, before);
            EXPECT_TRUE (notes.empty());
            EXPECT_FALSE (log.has ("fx: "));
            continue;
        }
        EXPECT_DOUBLE_EQ (main->builder().buildState().fxTempo, rig.transport.tempo());
        ASSERT_EQ (fx (kFxSlot).placements.size(), 1u);
        // The lead in beats grows with the tempo while the seconds stay fixed: at 90 BPM, 4 s are
        // 6 beats, so the start moves from 24 to 26 and the peak stays on beat 32.
        const double lead = 4.0 * rig.transport.tempo() / 60.0;
        EXPECT_NEAR (fx (kFxSlot).placements[0].startBeat, 32.0 - lead, 1e-9) << "the peak stays on the drop";
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_NEAR (notes[0].start, 32.0 - lead, 1e-9);
        EXPECT_TRUE (log.has ("fx: the tempo moved 120.00 -> " + juce::String (rig.transport.tempo(), 2)
            + " bpm: 1 FX notes placed again, each peak still on its one"));
    }
}

TEST_F (FxSeamsTest, WithoutFxTheTempoIsFollowedSilentlyAndWithoutASongNothingChanges)
{
    landSong();
    // Set by hand because no FX was placed; with zero the function would return before it looked
    // at the tempo.
    main->builder().buildState().fxTempo = 120.0;
    setTempo (130.0);
    kobu::test::LogMark log;
    main->players().replaceFxOnTempo();
    // With no shape on any strip the new tempo is still taken over, but nothing is refreshed or
    // logged.
    EXPECT_DOUBLE_EQ (main->builder().buildState().fxTempo, 130.0);
    EXPECT_FALSE (log.has ("fx: "));

    // A LOOP build has no song.
    landSong (false);
    main->builder().buildState().fxTempo = 120.0;
    // A shape is planted so that only the absence of a song can stop the placing.
    fx (kFxSlot).shape = shapeOf (ShapeKind::Rise, 5.0, 4.0);
    setTempo (100.0);
    main->players().replaceFxOnTempo();
    // The return for a missing song comes before the tempo is stored, so 120 stays on record.
    EXPECT_DOUBLE_EQ (main->builder().buildState().fxTempo, 120.0);
    EXPECT_TRUE (fx (kFxSlot).placements.empty());

    // Nothing placed yet: nothing to follow.
    main->builder().buildState().fxTempo = 0.0;
    main->players().replaceFxOnTempo();
    EXPECT_DOUBLE_EQ (main->builder().buildState().fxTempo, 0.0);
}

// Checks the wiring: replaceFxOnTempo is never called by hand here, the component's own timer has
// to reach it.
TEST_F (FxSeamsTest, TheSlowTickPlacesAgainAfterATempoChange)
{
    landSong();
    main->players().placeFxStrip (kFxSlot, fxSample ("rise.wav", shapeOf (ShapeKind::Rise, 5.0, 4.0)));
    setTempo (100.0);
    // The work need not happen on the first tick; it has to be done within five.
    for (int i = 0; i < 5; ++i)
        main->timerCallback();
    EXPECT_DOUBLE_EQ (main->builder().buildState().fxTempo, 100.0);
    // At 100 BPM, 4 s are about 6.67 beats, so the riser starts near beat 25.33.
    EXPECT_NEAR (fx (kFxSlot).placements.at (0).startBeat, 32.0 - 4.0 * 100.0 / 60.0, 1e-9);
}
} // namespace
