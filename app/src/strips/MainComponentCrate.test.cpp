// A strip's arrows on the main component: a SYNTH steps its presets, a KIT
// its kits, any other strip walks its crate, passing over missing files,
// and the mixer's title arrows and list button act through the strip.

#include "shell/MainComponentTesting.h"

#include "create/SynthMacroFace.h"
#include "midi/MapRegistry.h"

#include "kobu/HearingFiles.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/TextFiles.h"

#include <gtest/gtest.h>

namespace
{
using Entry = kobu::ui::wholeplayer::CrateEntry;

class CrateWalkTest : public kobu::test::MainComponentFixture
{
protected:
    float pitch (int player) { return rig.engine.strip (player).pitchSemitones.value.load (); }
    juce::String note () { return main->getMasterBar ().noteText (); }

    /** A library row of a bass loop (instrument 11), for a file written
        now or, when not onDisk, for one that is not there. */
    std::string bassRow (
        const juce::String& name, int kind = 0, std::optional<int> bpm = {}, bool onDisk = true)
    {
        kobu::library::SampleTags row;
        // Two seconds: long enough to load as a loop.
        row.path
            = (onDisk ? wav (name, 96000) : sounds.getChildFile (name)).getFullPathName ().toStdString ();
        row.instrument.value = 11;
        row.kind.value = kind;
        row.bpm.value = bpm;
        main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });
        return row.path;
    }
    static int countOf (const juce::StringArray& lines, const juce::String& text)
    {
        int n = 0;
        for (const auto& line : lines)
            n += line.contains (text) ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (CrateWalkTest, TheArrowsWalkTheCrateRootedAndPassOverMissingFiles)
{
    const auto a = wav ("crate-a.wav").getFullPathName ().toStdString ();
    const auto b = wav ("crate-b.wav").getFullPathName ().toStdString ();
    const auto gone = sounds.getChildFile ("gone.wav").getFullPathName ().toStdString ();
    main->players().setCrateForTests (0, { { a, 2, false }, { gone, 0, false }, { b, -3, true } });

    // Back from the first entry wraps to the last.
    main->sounds().cycleSample (0, -1);
    EXPECT_EQ (main->players().cratePickOf (0), 2);
    EXPECT_EQ (main->players().pathOf (0).toStdString (), b);
    EXPECT_FLOAT_EQ (pitch (0), -3.0f);
    EXPECT_EQ (note (), juce::String::fromUTF8 ("3 of 3 in the crate \xc2\xb7 wild"));

    // On from the last: the first again.
    main->sounds().cycleSample (0, 1);
    EXPECT_EQ (main->players().cratePickOf (0), 0);
    EXPECT_EQ (main->players().pathOf (0).toStdString (), a);
    EXPECT_FLOAT_EQ (pitch (0), 2.0f);
    EXPECT_EQ (note (), juce::String::fromUTF8 ("1 of 3 in the crate \xc2\xb7 ranked"));

    // The missing second entry is passed over by the same step.
    main->sounds().cycleSample (0, 1);
    EXPECT_EQ (main->players().cratePickOf (0), 2);
    EXPECT_EQ (main->players().pathOf (0).toStdString (), b);

    // Every entry missing: nothing loads.
    main->players().setCrateForTests (1, { { gone, 0, false } });
    main->sounds().cycleSample (1, 1);
    EXPECT_TRUE (main->players().pathOf (1).isEmpty ());
    // Outside the rows nothing happens.
    main->sounds().cycleSample (8, 1);
    main->sounds().cycleSample (-1, 1);
}

TEST_F (CrateWalkTest, ASynthStepsItsPresetsAndNeverItsCrate)
{
    const auto a = wav ("crate-a.wav").getFullPathName ().toStdString ();
    main->players().setCrateForTests (3, { { a, 0, false } });
    auto& ps = rig.engine.strip (3);
    ASSERT_TRUE (main->sounds().loadSynthPreset (3, juce::String::fromUTF8 (kobu::synth::factoryPresets ()[0].name)));
    const auto before = ps.synth.nameText ();
    main->sounds().cycleSample (3, 1);
    EXPECT_NE (ps.synth.nameText (), before);
    EXPECT_EQ (main->players().cratePickOf (3), 0);
    EXPECT_TRUE (main->players().pathOf (3).isEmpty ());
}

TEST_F (CrateWalkTest, TheMixersArrowsAndListButtonActThroughTheChannelsStrip)
{
    const auto a = wav ("crate-a.wav").getFullPathName ().toStdString ();
    const auto b = wav ("crate-b.wav").getFullPathName ().toStdString ();
    main->players().setCrateForTests (10, { { a, 0, false }, { b, 0, false } });
    auto& mixer = main->getMixer ();
    main->openMixer ();
    ASSERT_TRUE (mixer.onStep != nullptr);
    mixer.onStep (10, 1);
    EXPECT_EQ (main->shownScreen (), 1);
    EXPECT_EQ (main->selectedRow (), 2);
    EXPECT_EQ (main->players().pathOf (10).toStdString (), b);
    mixer.onStep (30, 1); // an EXTRA channel has no strip
    EXPECT_EQ (main->shownScreen (), 1);

    ASSERT_TRUE (mixer.onInstrumentMenu != nullptr);
    kobu::ui::InstrumentButton button (juce::Colours::white);
    mixer.onInstrumentMenu (30, button);
    EXPECT_FALSE (main->stripRow (2).isStripListOpen ());
}

TEST_F (CrateWalkTest, EveryStripRowRegistersItsMacros)
{
    for (int i = 0; i < 8; ++i)
        for (int n = 1; n <= 8; ++n)
            EXPECT_NE (
                main->midi ().mapRegistry ().find ("s" + std::to_string (i) + ".macro" + std::to_string (n)), nullptr)
                << i << " " << n;
    // Moving one reaches the player on screen at that row.
    auto& ps = rig.engine.strip (4);
    main->midi ().mapRegistry ().set ("s4.macro5", 0.4f);
    EXPECT_FLOAT_EQ (ps.synth.values[kobu::synth::param::macro5].value.load (), 0.4f);
    EXPECT_NE (main->midi ().mapRegistry ().find ("sel.macro5"), nullptr);
}

TEST_F (CrateWalkTest, WithoutACrateTheArrowsWalkTheInstrumentsRowsInTheirRankedOrder)
{
    const auto b = bassRow ("walk-b.wav");
    const auto a = bassRow ("walk-a.wav");
    bassRow ("walk-c.wav", 0, {}, false);
    // At the project's tempo it scores above the others, whatever its name.
    const auto z = bassRow ("walk-z.wav", 0, (int)std::lround (rig.transport.tempo ()));
    main->players().setShelfForTests (2, 4, 11);
    main->lead().writtenRoot() = 2; // the band sounds two semitones below its parts
    kobu::test::LogMark mark;

    const std::vector<std::pair<std::string, juce::String>> walk {
        { a, "2 of 4" },
        { b, "3 of 4" },
        { {}, "missing: walk-c.wav" },
        { z, "1 of 4" },
    };
    for (size_t i = 0; i < walk.size (); ++i)
    {
        const auto before = main->players().pathOf (2);
        main->sounds().cycleSample (2, 1);
        EXPECT_EQ (note (), walk[i].second) << i;
        if (walk[i].first.empty ())
            EXPECT_EQ (main->players().pathOf (2), before) << "a missing file changes nothing on the strip";
        else
            EXPECT_EQ (main->players().pathOf (2).toStdString (), walk[i].first) << i;
    }
    EXPECT_TRUE (main->players().crateOf (2).empty ()) << "the walk keeps no crate";
    EXPECT_TRUE (mark.has ("the arrows walk: rooted to C + KEY"));
    EXPECT_FLOAT_EQ (rig.engine.strip (2).pitchSemitones.value.load (), -2.0f);

    main->sounds().cycleSample (2, -2); // back from the first: wraps
    EXPECT_EQ (main->players().pathOf (2).toStdString (), b);
    EXPECT_EQ (note (), "3 of 4");
}

TEST_F (CrateWalkTest, NothingIndexedSaysSoAndLeavesTheStrip)
{
    bassRow ("walk-a.wav");
    main->players().setShelfForTests (3, 6, -1);
    main->sounds().cycleSample (3, 1);
    EXPECT_EQ (note (), "nothing indexed for this family");
    main->players().setShelfForTests (3, 5, 12);
    main->sounds().cycleSample (3, 1);
    EXPECT_EQ (note (), "nothing indexed for " + main->players().instrumentName (3));
    EXPECT_TRUE (main->players().pathOf (3).isEmpty ());

    // A crate whose every file is gone walks the library instead.
    main->players().setShelfForTests (3, 4, 11);
    main->players().setCrateForTests (
        3, { { sounds.getChildFile ("gone.wav").getFullPathName ().toStdString (), 0, false } });
    main->sounds().cycleSample (3, 1);
    EXPECT_TRUE (main->players().pathOf (3).endsWith ("walk-a.wav"));
}

TEST_F (CrateWalkTest, WalkingTheMasterOffItsFirstEntryLogsTheSwap)
{
    const auto a = bassRow ("master-a.wav");
    const auto b = bassRow ("master-b.wav");
    main->projectBlocks ().master.slot = 0;
    main->players().setCrateForTests (0, { { a, 0, false }, { b, 0, false } });
    kobu::test::LogMark mark;
    main->sounds().cycleSample (0, 1);
    EXPECT_EQ (main->players().pathOf (0).toStdString (), b);
    EXPECT_TRUE (mark.has ("fit: master swap strip 1 master-b -- no map: by words, MOVE 0 into "))
        << mark.lines ().joinIntoString ("\n");
    main->sounds().cycleSample (0, 1);
    EXPECT_EQ (main->players().pathOf (0).toStdString (), a);
    EXPECT_EQ (countOf (mark.lines (), "master swap"), 1) << "back on the first entry: no swap";

    // Another strip walking its crate logs none.
    main->players().setCrateForTests (1, { { a, 0, false }, { b, 0, false } });
    main->sounds().cycleSample (1, 1);
    EXPECT_EQ (countOf (mark.lines (), "master swap"), 1);
}

TEST_F (CrateWalkTest, AMasterWithoutACrateRanksOneByFit)
{
    const auto own = bassRow ("lead.wav");
    const auto b = bassRow ("band-b.wav");
    const auto c = bassRow ("band-c.wav");
    bassRow ("hit.wav", 1); // a one-shot never joins
    main->players().loadStrip (0, juce::String (own), false);
    main->players().setShelfForTests (0, 4, 11);
    main->projectBlocks ().master.slot = 0;
    ASSERT_EQ (rig.engine.strip (0).mode.load (), kobu::ModeLoop);
    kobu::test::LogMark mark;

    main->sounds().cycleSample (0, 1);
    const auto& crate = main->players().crateOf (0);
    ASSERT_EQ (crate.size (), 3u);
    EXPECT_EQ (crate[0].path, own) << "its own sample first";
    for (const auto& entry : crate)
        EXPECT_FALSE (entry.path.find ("hit.wav") != std::string::npos);
    EXPECT_EQ (main->players().cratePickOf (0), 1);
    EXPECT_EQ (main->players().pathOf (0).toStdString (), crate[1].path);
    EXPECT_TRUE (mark.has ("fit: master crate for strip 1, by FIT against lead and 0 of the band: band-"));
    EXPECT_TRUE (mark.has ("fit: master swap strip 1 band-"));
}

TEST_F (CrateWalkTest, TheMasterCrateNeedsAnInstrumentAndAnotherLoop)
{
    const auto own = bassRow ("only.wav");
    main->players().loadStrip (0, juce::String (own), false);
    main->players().setShelfForTests (0, 4, 11);
    EXPECT_FALSE (main->sounds().parkMasterCrate (0, 9)) << "the only loop of its instrument";
    ASSERT_EQ (main->players().crateOf (0).size (), 1u);
    EXPECT_EQ (main->players().crateOf (0)[0].path, own);

    // No instrument on the strip nor on its row: the crate stays as it was.
    const auto untagged = wav ("untagged.wav").getFullPathName ();
    main->players().loadStrip (1, untagged, false);
    main->players().setShelfForTests (1, 4, -1);
    main->players().setCrateForTests (1, { { "kept", 0, false } });
    EXPECT_FALSE (main->sounds().parkMasterCrate (1, 9));
    ASSERT_EQ (main->players().crateOf (1).size (), 1u);
    EXPECT_EQ (main->players().crateOf (1)[0].path, "kept");
    EXPECT_FALSE (main->sounds().parkMasterCrate (-1, 9));
    EXPECT_FALSE (main->sounds().parkMasterCrate (24, 9));
}

TEST_F (CrateWalkTest, TheBandRelocksEveryGroovedStripOntoTheNewGroove)
{
    auto session = main->project().captureSession ();
    const std::vector<kobu::Note> offBeat { { 0.25, 0.25, 0, 0.8f }, { 1.0, 0.25, 2, 0.8f } };
    session.players[0].grooveLocked = true;
    session.players[0].notes = offBeat;
    session.players[1].grooveLocked = true; // grooved, without notes: counted, nothing to move
    session.players[2].notes = offBeat; // not grooved: left alone
    main->project().applySession (session, {});
    main->projectBlocks ().bandGroove = kobu::groove::swingGroove (50);
    kobu::test::LogMark mark;

    main->sounds().relockBandGroove (kobu::groove::swingGroove (66), "the top loop (x)");
    EXPECT_TRUE (mark.has ("groove: the band re-locked to the top loop (x), 2 strips"));
    ASSERT_EQ (main->players().notesOf (0).size (), 2u);
    EXPECT_GT (main->players().notesOf (0)[0].start, 0.25) << "the off-beat sixteenth swings later";
    EXPECT_DOUBLE_EQ (main->players().notesOf (0)[1].start, 1.0) << "the beat stays";
    EXPECT_DOUBLE_EQ (main->players().notesOf (2)[0].start, 0.25);
    ASSERT_TRUE (main->projectBlocks ().bandGroove.has_value ());

    // Back to straight: the part returns where it was.
    main->sounds().relockBandGroove (kobu::groove::swingGroove (50), "straight");
    EXPECT_NEAR (main->players().notesOf (0)[0].start, 0.25, 1e-9);
}

TEST_F (CrateWalkTest, WalkingTheTopLoopLocksTheBandToTheNewLoop)
{
    // Each loop with its measured groove beside it.
    const auto withGroove = [this] (const juce::String& name, double swing)
    {
        const auto file = wav (name, 96000);
        auto groove = kobu::groove::swingGroove ((int)swing);
        groove.bpm = 120.0;
        groove.bars = 2;
        groove.confidence = 0.9;
        const auto side = kobu::groove::grooveFile (kobu::hearingKey (file.getFullPathName ().toStdString ()));
        EXPECT_TRUE (
            kobu::library::createFolders (side.getParentDirectory ().getFullPathName ().toStdString ()));
        EXPECT_TRUE (side.replaceWithText (kobu::groove::grooveJson (groove)));
        return std::make_pair (file.getFullPathName ().toStdString (), groove);
    };
    const auto [top, topGroove] = withGroove ("top.wav", 57.0);
    const auto [next, nextGroove] = withGroove ("next.wav", 62.0);

    auto session = main->project().captureSession ();
    session.players[4].samplePath = top;
    session.players[5].grooveLocked = true;
    session.players[5].notes = { { 0.25, 0.25, 0, 0.8f } };
    session.bandGroove = topGroove;
    main->project().applySession (session, {});
    ASSERT_EQ (main->topLoopStrip (), 4);
    main->players().setCrateForTests (4, { { top, 0, false }, { next, 0, false } });
    const double before = main->players().notesOf (5)[0].start;
    kobu::test::LogMark mark;

    main->sounds().cycleSample (4, 1);
    EXPECT_TRUE (mark.has ("groove: the band re-locked to the top loop (next"))
        << mark.lines ().joinIntoString ("\n");
    ASSERT_TRUE (main->projectBlocks ().bandGroove.has_value ());
    EXPECT_DOUBLE_EQ (main->projectBlocks ().bandGroove->swing16, 62.0);
    EXPECT_GT (main->players().notesOf (5)[0].start, before) << "the grooved part swings further";

    // Another strip's walk leaves the band groove alone.
    main->players().setCrateForTests (6, { { top, 0, false }, { next, 0, false } });
    main->sounds().cycleSample (6, 1);
    EXPECT_DOUBLE_EQ (main->projectBlocks ().bandGroove->swing16, 62.0);
    EXPECT_EQ (countOf (mark.lines (), "re-locked"), 1);
}

TEST_F (CrateWalkTest, TheEntryIsRootedToCThenMovedByTheKeyShiftFoldedIntoSixSemitones)
{
    const auto a = wav ("crate-a.wav").getFullPathName ().toStdString ();
    const auto b = wav ("crate-b.wav").getFullPathName ().toStdString ();
    struct Case
    {
        int key, toC;
        float pitch;
    };
    // The written root is C: the key's pitch class is the shift.
    for (const auto& c : { Case { 7, 4, -1.0f }, Case { 7, 0, -5.0f }, Case { 5, 3, -4.0f }, Case { 2, 5, -5.0f },
             Case { 0, -3, -3.0f } })
    {
        SCOPED_TRACE (juce::String (c.key) + " " + juce::String (c.toC));
        main->getMasterBar ().showKey (c.key, "major");
        main->players().setCrateForTests (2, { { a, 0, false }, { b, c.toC, false } });
        main->bandHarmony().setStripPitch ("test", 2, 6.0f, -2); // a pitch no case ends on
        kobu::test::LogMark log;
        main->sounds().cycleSample (2, 1);
        ASSERT_EQ (main->players().pathOf (2).toStdString (), b);
        EXPECT_FLOAT_EQ (pitch (2), c.pitch);
        EXPECT_TRUE (log.has ("crate walk: rooted to C + KEY"));
    }
}

TEST_F (CrateWalkTest, AKitStripsArrowsStepItsKitsAndLeaveItsCrate)
{
    const auto a = wav ("crate-a.wav").getFullPathName ().toStdString ();
    const auto b = wav ("crate-b.wav").getFullPathName ().toStdString ();
    juce::String error;
    for (const char* name : { "ALPHA", "BRAVO" })
    {
        kobu::SessionData::Player::Kit kit;
        kit.name = name;
        kit.paths[0] = a;
        ASSERT_TRUE (main->sounds().getKitStore ().saveUserKit (name, kit, error)) << error;
    }
    main->players().setCrateForTests (4, { { a, 0, false }, { b, 0, false } });
    rig.engine.strip (4).mode.store (kobu::ModeKit);
    main->sounds().cycleSample (4, 1);
    EXPECT_EQ (main->sounds().kitOf (4).name, "ALPHA");
    main->sounds().cycleSample (4, 1);
    EXPECT_EQ (main->sounds().kitOf (4).name, "BRAVO");
    EXPECT_EQ (main->players().cratePickOf (4), 0) << "the crate stays where it was";
    EXPECT_TRUE (main->players().pathOf (4).isEmpty ());
}
