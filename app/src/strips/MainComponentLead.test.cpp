// The MASTER strip, retuning the strips to a new key and the master tick:
// the shortest move that keeps every strip in its octave, the strips a key
// leaves alone, a loop's seat in the new key, and a key move of the master
// noticed when it has landed.

#include "project/MainComponentTesting.h"

#include "kobu/library/KeyRelations.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int kBass = 4; // player 5: its family is the Bass shelf

class LeadTest : public kobu::test::MainComponentFixture
{
protected:
    kobu::PlayerState& state (int player) { return rig.engine.strip (player); }
    float pitch (int player) { return state (player).pitchSemitones.value.load(); }
    void setPitch (int player, float p) { state (player).pitchSemitones.value.store (p); }

    /** A two-second loop file with a library row of the instrument, root and scale. */
    juce::String taggedLoop (const juce::String& name, int instrument, const char* root, const char* scale)
    {
        kobu::library::SampleTags row;
        row.path = wav (name, 96000).getFullPathName().toStdString();
        row.instrument.value = instrument;
        row.kind.value = 0;
        row.root.value = root;
        row.scale.value = scale;
        main->libraryForTests().put (std::vector<kobu::library::SampleTags> { row });
        return juce::String (row.path);
    }
};

struct RetuneCase
{
    int from, to;
    float start, expected;
};

TEST_F (LeadTest, EveryPitchedStripMovesTheShortestWayAndKeepsItsOctaveAndDetune)
{
    const RetuneCase cases[] = {
        { 11, 1, 0.0f, 2.0f },   { 1, 11, 0.0f, -2.0f }, { 0, 6, 0.0f, 6.0f },   { 6, 0, 0.0f, -6.0f },
        { 0, 3, 5.0f, -4.0f },   { 0, 1, 12.3f, 13.3f }, { 0, 1, -7.0f, -6.0f }, { 0, 6, 6.0f, 0.0f },
        { 0, 7, -12.0f, -17.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to) + " from " + juce::String (c.start));
        setPitch (kBass, c.start);
        kobu::test::LogMark log;
        main->retuneToKey (c.from, c.to);
        EXPECT_NEAR (pitch (kBass), c.expected, 1e-4);
        EXPECT_TRUE (log.has ("key pitch: strip 5 (Bass, LOOP) the bar's key " + juce::String (c.from) + " -> "
            + juce::String (c.to) + juce::String::fromUTF8 (" (retuneToKey) \xc2\xb7 PITCH ")
            + juce::String (c.start, 2) + " -> " + juce::String (c.expected, 2)));
        EXPECT_EQ (main->lastRetune(), std::make_pair (c.from, c.to));
    }
}

TEST_F (LeadTest, KitsDrumsAndTheSameTonicStayPut)
{
    for (int p = 0; p < 24; ++p)
        setPitch (p, 1.0f);
    state (6).mode.store (kobu::ModeKit); // a Melodies strip playing a kit
    kobu::test::LogMark log;
    main->retuneToKey (0, 2);
    for (int p = 0; p < 24; ++p)
    {
        const bool drums = main->stripShelf (p) <= 3;
        EXPECT_FLOAT_EQ (pitch (p), drums || p == 6 ? 1.0f : 3.0f) << p;
    }
    EXPECT_FALSE (log.has ("strip 1 (")) << "a drum strip is not logged";
    EXPECT_FALSE (log.has ("strip 7 ("));

    // A mode-only change (the same tonic) moves, logs and refreshes nothing.
    kobu::test::LogMark again;
    main->retuneToKey (2, 2);
    main->retuneToKey (2, 14);
    EXPECT_FLOAT_EQ (pitch (kBass), 3.0f);
    EXPECT_FALSE (again.has ("key pitch: "));
}

TEST_F (LeadTest, ASynthIsJudgedByItsFamilyAndALoopByItsSamplesTags)
{
    const auto kick = taggedLoop ("kick-loop.wav", 0, "C", "minor");
    main->loadStrip (kBass, kick, false);
    ASSERT_EQ (main->pathOf (kBass), kick);
    ASSERT_EQ (main->stripShelf (kBass), 0) << "the tags name a drum";
    setPitch (kBass, 0.0f);
    main->retuneToKey (0, 2);
    EXPECT_FLOAT_EQ (pitch (kBass), 0.0f) << "a drum loop keeps its pitch";

    state (kBass).mode.store (kobu::ModeSynth);
    EXPECT_EQ (main->stripShelf (kBass), main->familyOf (kBass));
    EXPECT_GE (main->familyOf (kBass), 4);
    main->retuneToKey (0, 2);
    EXPECT_FLOAT_EQ (pitch (kBass), 2.0f) << "a SYNTH in the Bass family moves";

    EXPECT_EQ (main->stripShelf (-1), -1);
    EXPECT_EQ (main->stripShelf (24), -1);
}

TEST_F (LeadTest, ALoopThatKnowsItsRootSitsInTheNewScale)
{
    main->getMasterBar().showKey (0, "minor");
    const auto bass = taggedLoop ("bass-c-major.wav", 11, "C", "major");
    for (const bool followsRoll : { false, true })
    {
        SCOPED_TRACE (followsRoll);
        main->loadStrip (kBass, bass, false);
        state (kBass).mode.store (kobu::ModeLoop);
        state (kBass).loopFollowsRoll.store (followsRoll);
        main->reconcileLoopKey (kBass);
        setPitch (kBass, (float) main->loopSeatAppliedOf (kBass));

        main->retuneToKey (0, 2);
        // C major sits in D minor as F major does: five up, less the two the key moved.
        const auto scale = kobu::library::scaleOf (2, "minor");
        ASSERT_TRUE (scale.has_value());
        const int seat = kobu::library::rowKeyMove (*main->stripLibraryRow (kBass), nullptr, *scale) - 2;
        EXPECT_EQ (main->loopSeatOf (kBass), seat);
        EXPECT_EQ (main->loopSeatAppliedOf (kBass), followsRoll ? 0 : seat);
        EXPECT_FLOAT_EQ (pitch (kBass), (float) main->loopSeatAppliedOf (kBass) + 2.0f);
        main->retuneToKey (2, 0); // back, for the next round
    }
}

TEST_F (LeadTest, ASmallPitchMoveWritesNoLineAndSetStripPitchLogsTheMove)
{
    setPitch (kBass, 1.0f);
    kobu::test::LogMark log;
    main->setStripPitch ("crate walk: rooted to C + KEY", kBass, 1.00005f, -2);
    EXPECT_FLOAT_EQ (pitch (kBass), 1.00005f);
    EXPECT_FALSE (log.has ("key pitch: "));
    main->setStripPitch ("crate walk: rooted to C + KEY", kBass, -3.0f, -2);
    EXPECT_FLOAT_EQ (pitch (kBass), -3.0f);
    EXPECT_TRUE (log.has (juce::String::fromUTF8 (
        "key pitch: strip 5 (Bass, LOOP) crate walk: rooted to C + KEY \xc2\xb7 PITCH 1.00 -> -3.00")));
    main->setStripPitch ("x", 24, 5.0f, -2); // no such player: nothing
}

struct RefusalCase
{
    const char* what;
    int player;
    kobu::PlayMode mode;
    bool loaded;
    const char* refusal; ///< empty: accepted
};

TEST_F (LeadTest, ThePlayersThatCannotLeadAreRefusedWithTheirReason)
{
    const RefusalCase cases[] = {
        { "an empty SYNTH", kBass, kobu::ModeSynth, false, "" },
        { "a loaded LOOP", kBass, kobu::ModeLoop, true, "" },
        { "a loaded 1-SHOT", kBass, kobu::ModeOneShot, true, "" },
        { "a KIT", kBass, kobu::ModeKit, true, "drums have no chords for the band to follow." },
        { "a drum shelf", 1, kobu::ModeLoop, true, "drums have no chords for the band to follow." },
        { "a SLICE", kBass, kobu::ModeSlice, true, "SLICE plays chops, not a line the band can follow." },
        { "an empty LOOP", 6, kobu::ModeLoop, false,
            "this player is empty. Load a pitched loop, a 1-SHOT or a SYNTH first." },
        { "an empty 1-SHOT", 6, kobu::ModeOneShot, false,
            "this player is empty. Load a pitched loop, a 1-SHOT or a SYNTH first." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        main->resetProject();
        if (c.loaded)
            main->loadStrip (c.player, wav ("line.wav", 96000).getFullPathName(), false);
        state (c.player).mode.store (c.mode);
        const int generation = main->buildState().masterHearingGeneration;
        kobu::test::LogMark log;
        main->setMaster (c.player);
        const juce::String number (c.player + 1);
        if (*c.refusal != 0)
        {
            EXPECT_EQ (main->projectBlocks().master.slot, -1);
            EXPECT_EQ (main->buildState().masterHearingGeneration, generation) << "nothing changed";
            EXPECT_TRUE (log.has ("master: refused player " + number + " -- MASTER unavailable: " + c.refusal));
            continue;
        }
        EXPECT_EQ (main->projectBlocks().master.slot, c.player);
        EXPECT_EQ (main->buildState().masterHearingGeneration, generation + 1) << "a late hearing is dropped";
        EXPECT_TRUE (log.has ("master: player " + number + " is the master ("
            + (c.mode == kobu::ModeLoop ? "heard" : "read from its notes") + ")"));
        EXPECT_TRUE (main->stripRow (c.player).controlRow().isMaster);
    }
}

TEST_F (LeadTest, ChoosingTheMasterAgainReleasesItAndTheMcpStays)
{
    state (kBass).mode.store (kobu::ModeSynth);
    main->setMaster (kBass);
    auto& blocks = main->projectBlocks();
    blocks.master.heardFrom = "0123456789abcdef";
    blocks.mcp.track.spans.resize (4);
    main->buildState().heard = true;
    kobu::test::LogMark log;
    main->setMaster (kBass);
    EXPECT_EQ (blocks.master.slot, -1);
    EXPECT_TRUE (blocks.master.heardFrom.empty()) << "the record goes";
    EXPECT_EQ (blocks.mcp.track.spans.size(), 4u) << "the MCP stays";
    EXPECT_FALSE (main->buildState().heard);
    EXPECT_FALSE (main->stripRow (kBass).controlRow().isMaster);
    EXPECT_TRUE (log.has ("master: player 5 no longer leads; the MCP stays"));
    main->setMaster (24); // no such player: nothing
    EXPECT_EQ (blocks.master.slot, -1);
}

class MasterTickTest : public LeadTest
{
protected:
    void SetUp() override
    {
        LeadTest::SetUp();
        // The master: a loaded LOOP on the Bass shelf.
        main->loadStrip (kBass, wav ("bass line.wav", 96000).getFullPathName(), false);
        state (kBass).mode.store (kobu::ModeLoop);
    }
    /** A key move of the master to pitch p, landing on the bar. */
    void scheduleMove (float p, int64_t bar)
    {
        auto& build = main->buildState();
        build.masterPitchOverride = p;
        build.pendingRetuneBar = bar;
        build.keyPitchesSet = true;
    }
    void play()
    {
        // A bar of a whole number of samples, so the bar's first sample lies in it.
        rig.transport.prepare (48000.0);
        rig.transport.setTempo (120.0);
        rig.transport.setPlaying (true);
        rig.transport.takePendingTempo(); // the tempo and the start, as the next block takes them
    }
};

TEST_F (MasterTickTest, AMoveWhileStoppedLandsOnceTheMasterSoundsAtItsPitch)
{
    main->setMaster (kBass);
    scheduleMove (2.0f, 3);
    setPitch (kBass, 0.0f);
    main->landRetune();
    EXPECT_TRUE (main->buildState().masterPitchOverride.has_value()) << "the master is not there yet";
    EXPECT_TRUE (main->buildState().keyPitchesSet);

    setPitch (kBass, 2.0005f);
    kobu::test::LogMark log;
    main->landRetune();
    EXPECT_FALSE (main->buildState().masterPitchOverride.has_value());
    EXPECT_FALSE (main->buildState().keyPitchesSet);
    EXPECT_EQ (log.lines(), juce::StringArray { "master: the retune landed" }) << "no bar while stopped";
}

TEST_F (MasterTickTest, AMoveWhilePlayingLandsFromItsBar)
{
    main->setMaster (kBass);
    setPitch (kBass, -1.0f);
    play();
    scheduleMove (-1.0f, 2);
    rig.transport.setPosition (rig.transport.sampleAtBar (1));
    main->landRetune();
    EXPECT_TRUE (main->buildState().masterPitchOverride.has_value()) << "bar 1 is before the move's bar";

    rig.transport.setPosition (rig.transport.sampleAtBar (2));
    kobu::test::LogMark log;
    main->landRetune();
    EXPECT_FALSE (main->buildState().masterPitchOverride.has_value());
    EXPECT_TRUE (log.has ("master: the retune landed in bar 2"));
    EXPECT_EQ (main->buildState().lastRetuneBar, 2);
}

TEST_F (MasterTickTest, WithoutAMasterAWaitingMoveEndsAndTheTurntableFlagGoes)
{
    scheduleMove (4.0f, 9);
    main->buildState().turntableToStretch = true;
    main->landRetune();
    EXPECT_FALSE (main->buildState().masterPitchOverride.has_value());
    EXPECT_FALSE (main->buildState().turntableToStretch);

    // A master on the turntable keeps the flag; off it, the flag goes.
    main->setMaster (kBass);
    main->buildState().turntableToStretch = true;
    state (kBass).pitchMode.store (true);
    main->landRetune();
    EXPECT_TRUE (main->buildState().turntableToStretch);
    state (kBass).pitchMode.store (false);
    state (kBass).poly.store (false);
    main->landRetune();
    EXPECT_FALSE (main->buildState().turntableToStretch);
}

TEST_F (MasterTickTest, TheTickKeepsTheMastersSignature)
{
    main->setMaster (kBass);
    state (kBass).markerS.value.store (0.25f);
    main->landRetune();
    const auto& seen = main->buildState().masterSeen;
    EXPECT_EQ (seen.player, kBass);
    EXPECT_FLOAT_EQ (seen.markerS, 0.25f);
    EXPECT_TRUE (seen.notes.empty()) << "a LOOP master is heard from its sound";

    state (kBass).mode.store (kobu::ModeOneShot);
    main->setPlayerNotes (kBass, { kobu::Note { 0.0, 1.0, 60, 0.8f } });
    main->landRetune();
    EXPECT_EQ (main->buildState().masterSeen.mode, (int) kobu::ModeOneShot);
    EXPECT_EQ (main->buildState().masterSeen.notes.size(), 1u) << "a written line is heard from its notes";

    main->setMaster (kBass); // released
    EXPECT_EQ (main->buildState().masterSeen.player, -1);
}

TEST_F (MasterTickTest, APartParkedForABarIsShownWhenItComes)
{
    const std::vector<kobu::Note> part { kobu::Note { 0.0, 1.0, 62, 0.8f } };
    play();
    rig.transport.setPosition (rig.transport.sampleAtBar (1));
    main->setStripNotesAtBar (kBass, part, 13.0, 2);
    main->landRetune();
    EXPECT_TRUE (main->notesOf (kBass).empty()) << "bar 1: not yet";
    EXPECT_TRUE (main->buildState().parkedParts[kBass].set);

    rig.transport.setPosition (rig.transport.sampleAtBar (2));
    main->landRetune();
    ASSERT_EQ (main->notesOf (kBass).size(), 1u);
    EXPECT_EQ (main->notesOf (kBass)[0].pitch, 62);
    EXPECT_EQ (state (kBass).seqLengthBarsX100.load(), 300) << "13 beats: three bars";
    EXPECT_FALSE (main->buildState().parkedParts[kBass].set);

    // While stopped every parked part is shown at the next tick; a bar below 0 at once.
    rig.transport.setPlaying (false);
    main->setStripNotesAtBar (kBass, {}, 40.0, 99);
    main->landRetune();
    EXPECT_TRUE (main->notesOf (kBass).empty());
    EXPECT_EQ (state (kBass).seqLengthBarsX100.load(), 800) << "at most eight bars";
    main->setStripNotesAtBar (kBass, part, 0.0, -1);
    EXPECT_EQ (main->notesOf (kBass).size(), 1u);
    EXPECT_EQ (state (kBass).seqLengthBarsX100.load(), 800) << "no length: the part length stays";
}

TEST_F (MasterTickTest, ShowingAPartDropsTheOneParkedAndKeepsThePartLengthInWholeBars)
{
    const struct
    {
        double beats;
        int x100;
    } cases[] = { { 1.0, 100 }, { 6.0, 200 }, { 13.0, 300 }, { 30.0, 800 }, { 40.0, 800 } };
    for (const auto& c : cases)
    {
        main->setStripNotesAtBar (kBass, { kobu::Note {} }, 4.0, 50);
        main->applyStripNotes (kBass, {}, c.beats);
        EXPECT_EQ (state (kBass).seqLengthBarsX100.load(), c.x100) << c.beats;
        EXPECT_FALSE (main->buildState().parkedParts[kBass].set);
    }
    main->applyStripNotes (24, {}, 4.0); // no such player: nothing
}

struct ChangeCase
{
    const char* what;
    std::function<void (kobu::ui::BuildState::MasterSignature&)> change;
    kobu::ui::building::MasterChange expected;
};

TEST (MasterChange, APlayerModeSampleOrPartIsHeardAgainTheRestJudgedAgain)
{
    using kobu::ui::building::MasterChange;
    using Sig = kobu::ui::BuildState::MasterSignature;
    static const int sample = 0;
    const ChangeCase cases[] = {
        { "nothing", [] (Sig&) {}, MasterChange::None },
        { "player", [] (Sig& s) { s.player = 3; }, MasterChange::Hear },
        { "mode", [] (Sig& s) { s.mode = 1; }, MasterChange::Hear },
        { "sample", [] (Sig& s) { s.sample = &sample; }, MasterChange::Hear },
        { "a note's pitch", [] (Sig& s) { s.notes[0].pitch = 61; }, MasterChange::Hear },
        { "one note more", [] (Sig& s) { s.notes.push_back ({}); }, MasterChange::Hear },
        { "start marker", [] (Sig& s) { s.markerS = 0.1f; }, MasterChange::Judge },
        { "end marker", [] (Sig& s) { s.markerE = 0.9f; }, MasterChange::Judge },
        { "tempo", [] (Sig& s) { s.sampleBpm = 90.0f; }, MasterChange::Judge },
        { "pitch", [] (Sig& s) { s.pitchSemitones = 2.0f; }, MasterChange::Judge },
        { "length", [] (Sig& s) { s.loopLengthBarsX100 = 400; }, MasterChange::Judge },
        { "key offset", [] (Sig& s) { s.keyOffset = -3; }, MasterChange::Judge },
        { "turntable", [] (Sig& s) { s.turntable = true; }, MasterChange::Judge },
    };
    for (const auto& c : cases)
    {
        Sig before;
        before.player = 2;
        before.notes = { kobu::Note { 0.0, 1.0, 60, 0.8f } };
        auto now = before;
        c.change (now);
        EXPECT_EQ (kobu::ui::building::masterChange (before, now), c.expected) << c.what;
    }
}
} // namespace
