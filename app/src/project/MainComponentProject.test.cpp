/*
 * Drives a main component's project controller through new, save, open, restore and apply, and
 * checks what ends up in the engine, the project blocks, the panels, the files on disk and the
 * diagnostics log. Most tests go the same way: dirty some live state by reference, call the
 * controller, then capture the session again or read the state back. Dialogs are replaced by
 * callbacks in `asks` where a test needs an answer; a test that leaves them alone can meet the
 * real message box. Log checks rely on wording, so changed log text breaks tests here. Strip
 * numbers count from 0 in code and from 1 in log lines.
 */
#include "shell/MainComponentTesting.h"

#include "FreshMusicFolder.h"

#include "project/ProjectFile.h"

#include "kobu/AppData.h"
#include "kobu/HearingFiles.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/FileKey.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/library/TextFiles.h"

namespace
{
using kobu::SessionData;
using kobu::test::MainComponentFixture;
namespace work = kobu::ui::work;

// Adds two things to the shared fixture: a quick way to make the project differ from its baseline,
// and a scripted reply to the save question.
class ProjectDocumentTest : public MainComponentFixture
{
protected:
    /** A change every project text holds. */
    void touch () { rig.engine.strip (3).volume.value.store (0.31f); }

    /** Answers every question with `answer` and counts them. */
    void answerWith (work::Answer answer)
    {
        // The reply is given inside the call that asks, so newProject has finished by the time it
        // returns and a test can check results on the next line. `answer` is captured by value
        // because the callback outlives answerWith.
        asks.ask = [this, answer] (const work::Question& q, work::AnswerFn a) {
            asked.push_back (q);
            a (answer);
        };
    }

    // In the order asked, and never cleared by the fixture's own code, so a later size check
    // covers the whole test. It stays empty unless answerWith was called.
    std::vector<work::Question> asked;
};

// A fresh home often has no music folder: the dialogs start in one that is
// there, so the first save of a name typed as offered is written.
TEST_F (ProjectDocumentTest, TheFirstSaveInAHomeWithoutAMusicFolderIsWritten)
{
    kobu::test::FreshMusicFolder fresh;
    ASSERT_FALSE (fresh.music.exists());
    juce::File offered;
    // Picks a sibling of the offered file, so the project is written to whatever folder the dialog
    // would have started in. If that folder had not been made first, there would be nowhere to
    // write it and `saved` would stay false.
    asks.save = [&] (const juce::File& initial, std::function<void (juce::File)> chosen) {
        offered = initial;
        chosen (initial.getSiblingFile ("first song.kobu"));
    };
    touch();
    bool saved = false;
    main->project().saveProject ([&] (bool ok) { saved = ok; });
    EXPECT_EQ (offered, fresh.music.getChildFile ("Untitled.kobu"));
    EXPECT_TRUE (saved);
    EXPECT_TRUE (fresh.music.getChildFile ("first song.kobu").existsAsFile());

    // The save created the folder, so it is removed again to show that opening makes its own start
    // folder and does not depend on an earlier save.
    ASSERT_TRUE (fresh.music.deleteRecursively());
    main->project().resetProject();
    juce::File opening;
    // Records the start folder and never calls back, as if no file had been chosen yet, so nothing
    // is loaded.
    asks.open = [&] (const juce::File& initial, std::function<void (juce::File)>) { opening = initial; };
    main->project().loadProject();
    EXPECT_EQ (opening, fresh.music);
    EXPECT_TRUE (fresh.music.isDirectory());
}

TEST_F (ProjectDocumentTest, NewEmptiesEveryStripOntoItsShelfAndTakesTheBaselinesAgain)
{
    // Three kinds of change are made, to the mixer, to a project block and to the scene grid,
    // because each is kept in a different place and New has to reach all of them.
    touch ();
    main->projectBlocks ().master.slot = 4;
    main->getSceneGrid ().rows[0] = "VERSE";
    answerWith (work::answerDiscard);
    main->project().newProject ();
    ASSERT_EQ (asked.size (), 1u);
    EXPECT_EQ (asked[0].title, "Save the current project first?");
    EXPECT_EQ (asked[0].text, "A new project clears every strip. Anything you haven't saved will be lost.");

    const auto s = main->project().captureSession ();
    ASSERT_EQ (s.players.size (), 24u);
    // Family and instrument for each column of a bank of eight. The 24 strips are three such
    // banks, so strip 13 uses entry 13 % 8 = 5 and must come back as family 5, instrument 12.
    const std::pair<int, int> shelves[] { { 0, 0 }, { 1, 2 }, { 2, 5 }, { 3, 8 }, { 4, 11 }, { 5, 12 }, { 6, 14 },
        { 7, 16 } };
    for (int p = 0; p < 24; ++p)
    {
        EXPECT_EQ (s.players[(size_t)p].family, shelves[p % 8].first) << p;
        EXPECT_EQ (s.players[(size_t)p].instrument, shelves[p % 8].second) << p;
        EXPECT_TRUE (s.players[(size_t)p].samplePath.empty ());
    }
    EXPECT_EQ (s.master.slot, -1) << "an empty master block";
    EXPECT_TRUE (s.options.slots.empty ());
    EXPECT_TRUE (kobu::projectfile::isDefaultGrid (main->getSceneGrid ()));
    // Compared with a default Player rather than a literal, so the test follows the default if it
    // changes. The 0.31 from touch must be gone from the engine itself, not just from the capture.
    EXPECT_FLOAT_EQ (rig.engine.strip (3).volume.value.load (), SessionData::Player {}.volume);
    // Holds only if the baseline is taken after the strips have been emptied. With the old
    // baseline, the cleared project would itself count as a change and the second New below would
    // ask again.
    EXPECT_FALSE (main->project().hasUnsavedWork ()) << "the new project is the fresh one";
    EXPECT_EQ (main->project().currentProjectPath (), juce::File ());
    const auto log = kobu::readDiagnostics ();
    EXPECT_TRUE (log.contains ("project: new")) << log;
    EXPECT_TRUE (log.contains ("build: session replaced by NEW")) << log;

    // A clean project asks nothing.
    main->project().newProject ();
    // Still the one question from the first New, since `asked` keeps adding up.
    EXPECT_EQ (asked.size (), 1u);
}

// A strip whose ring is full is still emptied: the silent sample waits for
// the timer instead of being skipped.
TEST_F (ProjectDocumentTest, NewEmptiesAStripWhoseSampleRingIsFullOnALaterTick)
{
    const auto old = kobu::loadSampleData (wav ("old.wav").getFullPathName ());
    ASSERT_NE (old, nullptr);
    auto& ring = rig.engine.strip (6).sampleRing;
    // Pushes until the ring refuses, so the test need not know its capacity. Each entry is the
    // same pointer, which makes anything else in the ring easy to tell apart.
    while (ring.push (old))
    {
    }
    main->project().resetProject ();
    std::shared_ptr<const kobu::SampleData> s;
    // Does two jobs: it proves the reset got nothing into the full ring, and it makes the room the
    // waiting sample needs.
    while (ring.pop (s))
        EXPECT_EQ (s, old) << "nothing new fitted";
    main->timerCallback ();
    // The pop in the condition is the check, and the loop ends as soon as one succeeds. One tick
    // has already run, so the ring is looked at after ticks one to five, and the sample must have
    // arrived by then.
    for (int i = 0; i < 5 && !ring.pop (s); ++i)
        main->timerCallback ();
    ASSERT_NE (s, nullptr);
    // The emptying sample is a real one of 64 frames with no path, not a null pointer, while the
    // strip's own record of its sample is null.
    EXPECT_EQ (s->frames, 64);
    EXPECT_TRUE (s->path.empty ());
    EXPECT_EQ (main->players().sampleOf (6), nullptr) << "the strip holds no sample";
}

TEST_F (ProjectDocumentTest, TheQuestionOffersSaveDontSaveAndCancelAndClosingItCancels)
{
    touch ();
    main->addToDesktop (0);
    int news = 0;
    // No answer is scripted here, so the real box goes up and confirmLoss returns while it is
    // still open. The callback counts how often the caller was allowed to go on.
    main->project().confirmLoss (work::doorNew, [&] { ++news; });
    // Index 0 is the modal component in front. The cast gives null both when nothing is modal and
    // when something other than an alert is, and the assert catches either.
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance ()->getModalComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName (), "Save the current project first?");
    juce::StringArray buttons;
    for (auto* child : box->getChildren ())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            buttons.add (b->getButtonText ());
    EXPECT_EQ (buttons, juce::StringArray ({ "Save", "Don't save", "Cancel" }));

    // A second request during an open question is dropped, not queued. It would add 100 instead of
    // 1, so a failing count would show which of the two callbacks ran.
    main->project().confirmLoss (work::doorNew, [&] { news += 100; });
    EXPECT_TRUE (kobu::readDiagnostics ().contains ("project: new ignored, a question is already up"));

    box->exitModalState (0); // closed: Cancel
    // JUCE delivers a modal result through the message loop, not inside exitModalState, so
    // messages have to be dispatched before the answer has any effect.
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return !main->project().questionShowing (); }));
    EXPECT_EQ (news, 0);
    EXPECT_TRUE (kobu::readDiagnostics ().contains ("project: answered cancel"));
    EXPECT_TRUE (main->project().hasUnsavedWork ()) << "nothing changed";
    // Undoes the addToDesktop above, so the window does not stay on the desktop after the test.
    main->removeFromDesktop ();
}

// Only the choice counts: the options offered besides it are in the capture
// but neither in the comparison nor in the saved file.
TEST_F (ProjectDocumentTest, AnUnchosenProgressionOptionChangesOnlyTheUntrimmedCapture)
{
    // A reference to the live block, so each edit below shows up in the next capture without
    // anything being applied.
    auto& mcp = main->projectBlocks ().mcp;
    // An index from 0 into both `options` and the rows of `loopPick`. Only entry 1 of the three
    // should therefore reach the saved text.
    mcp.chosen = 1;
    mcp.options.resize (3);
    mcp.options[1].name = "CHOSEN";
    mcp.loopPick.resize (3);
    mcp.loopPick[1] = { { "/loops/a.wav", 2.0f } };
    const auto before = main->project().captureSession ();
    // Two captures are compared throughout: captureSession keeps the whole block, while
    // captureProject gives the trimmed form that is saved. currentSessionJson must match the
    // trimmed one, or the project and its own file would differ.
    const auto compact = main->project().sessionJson (main->project().captureProject ());
    EXPECT_EQ (main->project().currentSessionJson (), compact) << "what a save writes";
    EXPECT_NE (compact.find ("CHOSEN"), std::string::npos);

    // Touches one unchosen entry in each list, option 2 and pick row 0. The trimmed text must not
    // move, while the full capture must.
    mcp.options[2].name = "ELSE";
    mcp.loopPick[0] = { { "/loops/other.wav", 0.0f } };
    EXPECT_EQ (main->project().sessionJson (main->project().captureProject ()), compact);
    EXPECT_NE (kobu::projectfile::projectJson (main->project().captureSession ()), kobu::projectfile::projectJson (before));
    SessionData trimmed;
    juce::String error;
    ASSERT_TRUE (kobu::projectfile::parseProject (compact, trimmed, error));
    // Three options went in and one comes out, now at index 0. The index of the chosen option in
    // the live block is therefore not its index in the file.
    ASSERT_EQ (trimmed.mcp.options.size (), 1u);
    EXPECT_EQ (trimmed.mcp.options[0].name, "CHOSEN");
    EXPECT_EQ (trimmed.mcp.loopPick.size (), 1u);
}

TEST_F (ProjectDocumentTest, TheCurrentOptionSlotHoldsTheCaptureItself)
{
    auto& options = main->projectBlocks ().options;
    options.slots.resize (3);
    options.current = 1;
    // Only a name is set on the current slot. The Ready state and the session found below are
    // filled in by the capture.
    options.slots[1].name = "OPTION 2";
    touch ();
    const auto s = main->project().captureSession ();
    ASSERT_EQ (s.options.slots.size (), 3u);
    const auto& slot = s.options.slots[1];
    EXPECT_EQ (slot.state, SessionData::OptionSlot::Ready);
    ASSERT_NE (slot.session, nullptr);
    // The session inside a slot carries no slots of its own. Otherwise each capture would hold a
    // copy of the list it is stored in, and would nest deeper with each save and load.
    EXPECT_TRUE (slot.session->options.slots.empty ());
    // The outer session does have slots, so they are taken off a copy before comparing. The JSON
    // text stands in for equality and covers whatever fields projectJson writes.
    auto withoutSlots = s;
    withoutSlots.options = {};
    EXPECT_EQ (kobu::projectfile::projectJson (*slot.session), kobu::projectfile::projectJson (withoutSlots));
    EXPECT_EQ (s.options.slots[0].session, nullptr) << "the others are as kept";
}

TEST_F (ProjectDocumentTest, TheBlocksComeBackFromTheProjectAndTheTopLoopIsFound)
{
    const auto loop = wav ("loop.wav", 4800);
    kobu::groove::Groove groove;
    groove.bpm = 120.0;
    groove.bars = 2;
    groove.swing16 = 57.0;
    // The groove is stored beside the library under a key made from the loop's path, so the same
    // path must go into the player below for the lookup to find it.
    const auto side = kobu::groove::grooveFile (kobu::hearingKey (loop.getFullPathName ().toStdString ()));
    // The folder must exist first, since replaceWithText does not create missing parents.
    ASSERT_TRUE (kobu::library::createFolders (side.getParentDirectory ().getFullPathName ().toStdString ()));
    ASSERT_TRUE (side.replaceWithText (kobu::groove::grooveJson (groove)));

    auto session = main->project().captureSession ();
    session.players[4].samplePath = loop.getFullPathName ().toStdString ();
    // The same groove as in the loop's side file. That match is what identifies strip 4 as the top
    // loop when the session is applied, as no field of the session names the strip.
    session.bandGroove = groove;
    session.master.slot = 4;
    session.master.corrections.resize (2);
    session.mcp.options.resize (3);
    session.mcp.chosen = 2;
    session.mcp.track.spans.resize (5);
    session.options.slots.resize (2);
    main->project().applySession (session, {});

    // Index 4 here is "strip 5" in the log. In the same way master slot 4 is logged as player 5,
    // and chosen 2 as option 3.
    EXPECT_EQ (main->topLoopStrip (), 4);
    const auto log = kobu::readDiagnostics ();
    EXPECT_TRUE (log.contains ("groove: strip 5 is the top loop the band locks to")) << log;
    EXPECT_TRUE (log.contains ("master: player 5 leads, from the project, 2 corrected")) << log;
    EXPECT_TRUE (log.contains ("mcp: from the project, 3 options, 5 chords, option 3")) << log;

    const auto back = main->project().captureSession ();
    ASSERT_TRUE (back.bandGroove.has_value ());
    EXPECT_EQ (kobu::groove::grooveJson (*back.bandGroove), kobu::groove::grooveJson (groove));
    EXPECT_EQ (back.master.slot, 4);
    EXPECT_EQ (back.mcp.options.size (), 3u);
    EXPECT_EQ (back.options.slots.size (), 2u);

    // Another groove than the loop's finds no top loop.
    session.bandGroove->swing16 = 50.0;
    // The loop is still on strip 4 and its side file still says 57, so only the band's groove
    // differs. The result must go back to -1 and not keep the 4 from the first apply.
    main->project().applySession (session, {});
    EXPECT_EQ (main->topLoopStrip (), -1);
}

TEST_F (ProjectDocumentTest, ExtraChannelsLandOnTheirMixerChannelsAndOthersInUseAreReset)
{
    auto& routing = rig.inputRouting;
    // Input routing lists the 24 strips first and the extra channels after them, so extra 3 is
    // entry 27. The engine's extra() takes the number without that offset.
    routing.channels[24 + 3].inUse.store (true);
    rig.engine.extra (3).volume.value.store (0.2f);
    std::vector<kobu::ExtraChannel> extras (2);
    // The slot decides the channel, not the place in the list: entry 0 goes to extra 2 and entry 1
    // to extra 5.
    extras[0].slot = 2;
    extras[0].p.volume = 0.4f;
    extras[0].p.pan = -3.0f;
    extras[0].p.mute = true;
    extras[0].p.fx[0].kind = 1;
    extras[1].slot = 5;
    extras[1].p.eqMidGainDb = -6.0f;
    main->project().applySession (main->project().captureSession (), extras);

    EXPECT_FLOAT_EQ (rig.engine.extra (2).volume.value.load (), 0.4f);
    EXPECT_FLOAT_EQ (rig.engine.extra (2).pan.value.load (), -1.0f) << "pan clamped";
    EXPECT_TRUE (rig.engine.extra (2).mute.load ());
    EXPECT_FLOAT_EQ (rig.engine.extra (5).eqMidGainDb.value.load (), -6.0f);
    // The 0.2 set above must not leak into the applied project. Extra 3 is in use but not listed,
    // so it returns to its 0.85 default.
    EXPECT_FLOAT_EQ (rig.engine.extra (3).volume.value.load (), 0.85f) << "in use, not in the project: reset";

    // Only channels in use are captured, with their settings.
    routing.channels[24 + 2].inUse.store (true);
    const auto captured = main->project().captureExtras ();
    // Extras 2 and 3 are captured, in channel order. Extra 5 is left out although it was given
    // settings, because applying a channel does not mark it as in use.
    ASSERT_EQ (captured.size (), 2u);
    EXPECT_EQ (captured[0].slot, 2);
    EXPECT_FLOAT_EQ (captured[0].p.volume, 0.4f);
    EXPECT_TRUE (captured[0].p.mute);
    EXPECT_EQ (captured[0].p.fx[0].kind, 1);
    EXPECT_EQ (captured[1].slot, 3);
}

TEST_F (ProjectDocumentTest, EachDeckLaunchesOnItsSavedGrid)
{
    auto session = main->project().captureSession ();
    session.players[7].deckLaunch = 2;
    auto& ring = rig.engine.strip (7).deck.commandRing;
    // Empties out commands queued before the apply, so the first one popped afterwards must come
    // from applySession.
    for (kobu::DeckCommand c; ring.pop (c);)
    {
    }
    main->project().applySession (session, {});
    kobu::DeckCommand c;
    // SetLaunch has to be the first command queued for the deck, as only one is popped. Its grid
    // is the saved deckLaunch value unchanged.
    ASSERT_TRUE (ring.pop (c));
    EXPECT_EQ (c.kind, kobu::DeckCommand::SetLaunch);
    EXPECT_EQ (c.grid, 2);
}

// A restored snapshot keeps the document's path and the recent list, and
// counts as unsaved unless it is the fresh project.
TEST_F (ProjectDocumentTest, ARestoredProjectAsksOnNewUnlessItIsTheFreshOne)
{
    const auto file = folder.getChildFile ("restored.kobu");
    touch ();
    auto changed = main->project().captureSession ();
    juce::String error;
    ASSERT_TRUE (kobu::projectfile::saveProject (file, changed, error));
    // Clears the live change first, so the unsaved state seen after opening can only come from the
    // file.
    main->project().resetProject ();
    // With false the file is loaded as a snapshot: its contents are applied, but its path does not
    // become the project's path and no recent-projects file is written.
    ASSERT_TRUE (main->project().openProjectFile (file, false));
    EXPECT_EQ (main->project().currentProjectPath (), juce::File ());
    EXPECT_FALSE (kobu::appDataFolder ().getChildFile ("recent-projects.txt").existsAsFile ());
    EXPECT_TRUE (main->project().hasUnsavedWork ());

    main->project().resetProject ();
    // The scene grid is passed along this time, so the file holds the complete fresh project.
    ASSERT_TRUE (kobu::projectfile::saveProject (file, main->project().captureSession (), error, &main->getSceneGrid ()));
    ASSERT_TRUE (main->project().openProjectFile (file, false));
    // Opened with the same flag as before, yet nothing is unsaved. The state follows from
    // comparing contents with the fresh project, not from the way the project came in.
    EXPECT_FALSE (main->project().hasUnsavedWork ()) << "the fresh project restored";
}

TEST_F (ProjectDocumentTest, ANewProjectRemovesTheSnapshot)
{
    const auto snapshot = kobu::ui::ProjectController::recoveryFolder ().getChildFile ("autosave.kobu");
    ASSERT_TRUE (kobu::library::createFolders (snapshot.getParentDirectory ().getFullPathName ().toStdString ()));
    // The content does not matter here; only the file's presence is tested, and nothing in the
    // test opens it.
    ASSERT_TRUE (snapshot.replaceWithText ("{}"));
    main->project().resetProject ();
    EXPECT_FALSE (snapshot.exists ());
}
// A project applied: each option slot gives an option entry, and nothing of
// the old project's option building, hearing or retune is left waiting.
TEST_F (ProjectDocumentTest, AnAppliedProjectListsItsOptionsAndResetsTrackBuilding)
{
    // Held by reference, so the checks after the apply read the same object. Each field below gets
    // a value that differs from its reset value, or a reset that did nothing would pass unnoticed.
    auto& build = main->builder().buildState ();
    build.buildingOption = 2;
    build.requestedOption = 3;
    build.waitingMcpOption = 1;
    build.repickedStrips = { 4, 9 };
    build.masterHearing = kobu::harmony::Hearing {};
    build.hearingKey = "notes:2";
    build.listening = true;
    build.lastRetuneBar = 17;
    build.bandSwing = 62;
    build.keyPitchesSet = true;
    // Unlike the other fields, the generations are not put back to a fixed value but go up by one,
    // so their start values have to be remembered.
    const int progression = build.progressionGeneration;
    const int hearing = build.masterHearingGeneration;

    auto session = main->project().captureSession ();
    session.options.slots.resize (2);
    session.options.slots[0].anchor = 3;
    // Leader 12 is a strip number over all banks, while the entry keeps the column: 12 % 8 = 4.
    // The second slot's -1 comes back as -1.
    session.options.slots[0].leader = 12;
    session.options.slots[0].pickPath = "/loops/lead.wav";
    session.options.slots[0].why = "a bass line leads";
    session.options.slots[1].leader = -1;
    session.players[6].pitchSemitones = 2.0f;
    main->project().applySession (session, {});

    const auto& entries = main->songOptions().optionEntries ();
    ASSERT_EQ (entries.size (), 2u);
    EXPECT_EQ (entries[0].anchor, kobu::library::Anchor::BassMelody);
    EXPECT_EQ (entries[0].slot, 4) << "the leader's column in its bank";
    EXPECT_EQ (entries[0].pickPath, "/loops/lead.wav");
    EXPECT_EQ (entries[0].why, "a bass line leads");
    // The path is carried over into the entry, but the pick itself is left empty.
    EXPECT_TRUE (entries[0].pick.empty ());
    EXPECT_EQ (entries[1].slot, -1);
    EXPECT_EQ (entries[1].anchor, kobu::library::Anchor::Auto);

    EXPECT_EQ (build.buildingOption, -1);
    EXPECT_EQ (build.requestedOption, -1);
    EXPECT_EQ (build.waitingMcpOption, -1);
    EXPECT_TRUE (build.repickedStrips.empty ());
    EXPECT_FALSE (build.masterHearing.has_value ());
    EXPECT_TRUE (build.hearingKey.empty ());
    EXPECT_FALSE (build.listening);
    EXPECT_EQ (build.lastRetuneBar, -1);
    EXPECT_EQ (build.bandSwing, 50);
    EXPECT_EQ (build.progressionGeneration, progression + 1);
    EXPECT_EQ (build.masterHearingGeneration, hearing + 1);
    // keyPitchesSet was true before the apply. Had it survived, the capture would have taken the
    // recorded key pitch for strip 6 in place of the 2.0 just applied.
    EXPECT_FLOAT_EQ (main->project().captureSession ().players[6].pitchSemitones, 2.0f)
        << "the old project's key pitches no longer stand in for the strips' own";
}

// The pitches a key move recorded, and over them the pitch of a strip the
// chosen progression re-picked, are what a capture holds.
TEST_F (ProjectDocumentTest, KeptKeyPitchesAndRePicksGiveTheCapturedPitches)
{
    auto& build = main->builder().buildState ();
    build.keyPitchesSet = true;
    // Half a semitone per strip, so every strip has its own value and a mix-up of indices shows:
    // strip 3 gets 1.5 and strip 4 gets 2.0.
    for (size_t p = 0; p < build.keyPitches.size (); ++p)
        build.keyPitches[p] = 0.5f * (float)p;
    main->projectBlocks ().master.slot = 2;
    auto& mcp = main->projectBlocks ().mcp;
    mcp.chosen = 1;
    mcp.options.resize (2);
    // Rows are options, columns are strips. Option 0 has a pick for strip 0 only; option 1, the
    // chosen one, has five empty entries and then a pick for strip 5 at -3.
    mcp.loopPick = { { { "/loops/x.wav", 7.0f } }, { {}, {}, {}, {}, {}, { "/loops/y.wav", -3.0f } } };
    // A re-pick counts only where the chosen row has one. Strip 5 has; 0 and 4 are empty there and
    // keep their key pitches of 0.0 and 2.0. Number 30 lies past the 24 strips and must not upset
    // the capture.
    build.repickedStrips = { 0, 4, 5, 30 };

    auto s = main->project().captureSession ();
    EXPECT_FLOAT_EQ (s.players[3].pitchSemitones, 1.5f);
    EXPECT_FLOAT_EQ (s.players[5].pitchSemitones, -3.0f) << "the re-pick wins";
    EXPECT_FLOAT_EQ (s.players[4].pitchSemitones, 2.0f) << "no pick for strip 5 in the chosen option";
    EXPECT_FLOAT_EQ (s.players[0].pitchSemitones, 0.0f) << "a pick of an unchosen option counts for nothing";
    EXPECT_TRUE (s.players[2].pitchMode) << "still on the turntable";

    // Affects only the strip in the master slot, number 2. Strip 3 keeps its pitch mode.
    build.turntableToStretch = true;
    s = main->project().captureSession ();
    EXPECT_FALSE (s.players[2].pitchMode) << "the key move took the master off the turntable";
    EXPECT_TRUE (s.players[3].pitchMode);

    // The recorded 1.5 for strip 3 is still stored but no longer used, so the capture falls back
    // to the engine's own value.
    build.keyPitchesSet = false;
    EXPECT_FLOAT_EQ (main->project().captureSession ().players[3].pitchSemitones, rig.engine.strip (3).pitchSemitones.value.load ());
}

// New and open close an open edit window, ending its audition note, and
// forget the armed, pressed and playing cells.
TEST_F (ProjectDocumentTest, NewAndOpenCloseTheEditWindowAndForgetTheCells)
{
    const auto file = folder.getChildFile ("cells.kobu");
    juce::String error;
    ASSERT_TRUE (kobu::projectfile::saveProject (file, main->project().captureSession (), error));
    // Both doors are run over the same set-up. The call that opens the window is a toggle, so the
    // second pass also depends on the first having closed it.
    for (const bool open : { false, true })
    {
        main->setScreenPosition (2);
        main->editDock().toggleEditWindowForSelected ();
        ASSERT_EQ (main->editDock().editWindowChannel (), 2);
        // Uses the last audition slot on player 2, the one being edited. Its player going back to
        // -1 is how the end of the note is seen below.
        ASSERT_TRUE (main->keys().auditionNoteOn (kobu::ui::KeysController::kAuditionSlots - 1, 2, 0, 0.8f));
        auto& launch = main->scenes().launchState ();
        launch.armedRow = 1;
        launch.armedCol = 2;
        launch.armedBar = 8;
        launch.playingRow = 0;
        launch.playingCol = 3;
        launch.pressPending = true;
        launch.pressRow = 1;
        main->scenes().armedSceneCell ().used = true;
        // The panel keeps its own armed and playing cells apart from the launch state, so both are
        // set and both are checked. Clearing only one would leave a cell lit with nothing behind
        // it.
        main->getScenesPanel ()->setArmed (1, 2);
        main->getScenesPanel ()->setPlaying (0, 3);

        if (open)
            ASSERT_TRUE (main->project().openProjectFile (file, true));
        else
            main->project().resetProject ();
        EXPECT_EQ (main->editDock().editWindowChannel (), -1) << open;
        EXPECT_FALSE (main->editDock().getEditWindow ().isVisible ());
        EXPECT_EQ (main->editDock().getEditWindow ().getPlayer (), nullptr);
        EXPECT_EQ (main->keys().auditionSlot (kobu::ui::KeysController::kAuditionSlots - 1).player, -1) << "its note ended";
        EXPECT_EQ (launch.armedRow, -1);
        EXPECT_EQ (launch.armedCol, -1);
        EXPECT_EQ (launch.armedBar, -1);
        EXPECT_EQ (launch.playingRow, -1);
        EXPECT_EQ (launch.playingCol, -1);
        EXPECT_FALSE (launch.pressPending);
        EXPECT_EQ (launch.pressRow, -1);
        EXPECT_FALSE (main->scenes().armedSceneCell ().used);
        EXPECT_EQ (main->getScenesPanel ()->armedAt (), kobu::ui::ScenesPanel::Cell {}) << open;
        EXPECT_EQ (main->getScenesPanel ()->playingAt (), kobu::ui::ScenesPanel::Cell {}) << open;
        EXPECT_FALSE (main->getScenesPanel ()->isBlinking ()) << "no cell blinks after " << open;
    }
}
} // namespace

namespace
{
// New clears the brief of the prompt bar; New and open drop what the old
// build still waited for and register the chord-change targets again.
TEST_F (ProjectDocumentTest, NewAndOpenLeaveNothingOfTheOldBuildWaiting)
{
    const auto file = folder.getChildFile ("plain.kobu");
    juce::String error;
    ASSERT_TRUE (kobu::projectfile::saveProject (file, main->project().captureSession (), error));
    auto& registry = main->midi ().mapRegistry ();
    ASSERT_NE (registry.find ("t.mcpprev"), nullptr) << "the main window's targets are built";
    for (const bool open : { false, true })
    {
        SCOPED_TRACE (open ? "open" : "new");
        main->getMasterBar ().setPromptText ("dark techno at 130");
        auto& build = main->builder().buildState ();
        // Sets bits 0 and 2, so a reset that clears only a single bit would not pass.
        build.writersToArrange = 0b101;
        build.arpWaiting[3] = true;
        // Puts a stale entry under an id the registry already holds. Finding the real label and
        // group afterwards shows that the targets were registered again, not merely left in place.
        registry.add ("t.mcpprev", "stale", "OLD", kobu::ui::MapRegistry::Kind::Press, [] (float) {}, {}, nullptr);

        if (open)
            ASSERT_TRUE (main->project().openProjectFile (file, true));
        else
            main->project().resetProject ();
        EXPECT_EQ (build.writersToArrange, 0);
        EXPECT_FALSE (build.arpWaiting[3]);
        ASSERT_NE (registry.find ("t.mcpprev"), nullptr);
        EXPECT_EQ (registry.find ("t.mcpprev")->label, "PREVIOUS PROGRESSION");
        EXPECT_EQ (registry.find ("t.mcpprev")->group, "TRANSPORT");
        EXPECT_EQ (main->getMasterBar ().promptBar.text (), open ? "dark techno at 130" : "")
            << "only a new project clears the brief";
    }
}
} // namespace

// A project whose numbers are absurd opens, is painted with work the width
// bounds (the rolls draw at most a line a pixel, however long the part the
// file claims), and the log names each field that was brought into range.
TEST_F (ProjectDocumentTest, AProjectWithAbsurdNumbersOpensAndPaints)
{
    // Names the JSON object the odd pair is written into: the top level, the player or its note.
    enum Where
    {
        session,
        player,
        note
    };
    // The value is raw JSON text, so a string brings its own quotes. NaN has to be given as a
    // string because JSON has no number for it.
    struct Case
    {
        const char* field;
        Where where;
        const char* value;
    };
    const Case cases[] = {
        { "seqLengthBarsX100", player, "2147483647" },
        { "seqLengthBarsX100", player, "-2147483648" },
        { "loopLengthBarsX100", player, "2147483647" },
        { "loopStartBarsX100", player, "1e308" },
        { "sampleBpm", player, "1e308" },
        { "sampleBpm", player, "\"NaN\"" },
        { "pitchSemitones", player, "-1e308" },
        { "sliceGridDiv32", player, "2147483647" },
        { "fadeOutMs", player, "\"NaN\"" },
        { "bpm", session, "1e308" },
        { "bpm", session, "-2147483648" },
        { "root", session, "2147483647" },
        { "delayFeel", session, "-2147483648" },
        { "start", note, "1e308" },
        { "len", note, "1e308" },
        { "semi", note, "2147483647" },
        { "vel", note, "\"NaN\"" },
    };
    // A size is needed before painting, and the width is what bounds the number of grid lines
    // checked below.
    main->setSize (1400, 900);
    const auto file = folder.getChildFile ("absurd.kobu");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.field) + " " + c.value);
        const juce::String pair = "\"" + juce::String (c.field) + "\": " + c.value;
        // For bpm in the session this gives {"version": 1, "bpm": 1e308, "players": [...]}. A
        // note's pair comes after the four ordinary ones, so its key stands twice in that object.
        // The ordinary values are in range, so the clamp is logged only if the later one is read.
        const auto text = "{\"version\": 1, " + (c.where == session ? pair + ", " : juce::String())
            + "\"players\": [{\"mode\": 0, \"playMode\": 3, " + (c.where == player ? pair + ", " : juce::String())
            + "\"notes\": [{\"start\": 0, \"len\": 1, \"semi\": 0, \"vel\": 0.8"
            + (c.where == note ? ", " + pair : juce::String()) + "}]}]}";
        ASSERT_TRUE (file.replaceWithText (text));
        // The log keeps growing over the cases, and several share a field name. Looking only past
        // this length stops an earlier case's line from satisfying a later one.
        const auto logged = kobu::readDiagnostics().length();
        ASSERT_TRUE (main->project().openProjectFile (file, true));
        EXPECT_TRUE (kobu::readDiagnostics().substring (logged).contains ("project: \"" + juce::String (c.field) + "\" "))
            << "the clamp is said, naming the field";

        main->stripRow (0).showRoll (true);
        (void) main->createComponentSnapshot (main->getLocalBounds(), true, 1.0f);
        // The snapshot above paints at once, without waiting for the message loop, so the roll's
        // line count is ready to read.
        auto* roll = main->stripRow (0).pianoRoll();
        ASSERT_NE (roll, nullptr);
        ASSERT_TRUE (roll->isVisible());
        EXPECT_GT (roll->gridLinesPainted(), 0) << "the strip's roll painted";
        // The lower bound matters as much as this one: a roll that was never painted would have
        // zero lines and meet the upper limit without testing anything.
        EXPECT_LE (roll->gridLinesPainted(), roll->getWidth());
        main->editDock().openEditRoll (0);
        (void) main->createComponentSnapshot (main->getLocalBounds(), true, 1.0f);
        auto* edit = main->editDock().window();
        ASSERT_NE (edit, nullptr);
        EXPECT_GT (edit->gridLinesPainted(), 0) << "the edit window's roll painted";
        EXPECT_LE (edit->gridLinesPainted(), edit->getWidth());
        // Closed so that the next case opens its edit roll on the newly loaded project.
        main->editDock().closeEditWindow();
    }
}

// The golden project that holds every key, absurd numbers included (a part
// of 2147483647 hundredths of a bar), opens and paints.
TEST_F (ProjectDocumentTest, TheProjectOfEveryKeyOpensAndPaints)
{
    main->setSize (1400, 900);
    const auto file = kobu::test::goldenFolder ("app/src/project/golden").getChildFile ("every-key.kobu");
    ASSERT_TRUE (main->project().openProjectFile (file, true));
    const auto log = kobu::readDiagnostics();
    // The log gives the value read, the allowed range and the result. In hundredths of a bar the
    // limit of 3200 is 32 bars, and the capture below must hold that clamped number, not the one
    // in the file.
    EXPECT_TRUE (log.contains ("project: \"seqLengthBarsX100\" 2147483647 is outside -3200..3200, read as 3200")) << log;
    EXPECT_EQ (main->project().captureSession().players[0].seqLengthBarsX100, 3200);
    main->editDock().openEditRoll (0);
    (void) main->createComponentSnapshot (main->getLocalBounds(), true, 1.0f);
    auto* edit = main->editDock().window();
    ASSERT_NE (edit, nullptr);
    EXPECT_GT (edit->gridLinesPainted(), 0);
    EXPECT_LE (edit->gridLinesPainted(), edit->getWidth());
}
