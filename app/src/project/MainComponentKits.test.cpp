/*
 * Drives a whole main component through its sounds() interface to check how kits are loaded,
 * edited, saved and played. A call such as setKit() or openKit() changes the kit's name and paths
 * at once, while the decoded KitSet lands later, when messages are dispatched; that is why tests
 * wait with waitForKit() or dispatchUntil() before they look at kitSetOf(). Finished sets reach
 * the audio side through a ring in each player's strip, and pad hits through that strip's command
 * queue, and several tests stand in for the audio thread by emptying these themselves. Player and
 * pad arguments count from 0, but log lines count from 1, so player index 1 is logged as "player
 * 2".
 */
#include "shell/MainComponentTesting.h"

#include "AllocationCounter.h"

#include "kobu/harmony/KitPads.h"

#include <thread>

namespace
{
using kobu::test::MainComponentFixture;
using Kit = kobu::SessionData::Player::Kit;
using kobu::test::dispatchUntil;

// Log lines put this between the request's label and the kit's name. The bytes go through fromUTF8
// because juce::String's plain char constructor expects ASCII.
const juce::String dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");
// Separator of the master bar's notes, as in "ALPHA", then the dot, then "1 of 3". The two spaces
// on either side are part of the text compared.
const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

// Kit paths are std::string and are matched as exact text, so tests build them all from the full
// path here.
std::string pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

/** Empties a player's kit ring as the audio thread would; the sets, oldest first. */
std::vector<std::shared_ptr<const kobu::KitSet>> drainRing (kobu::PlayerState& ps)
{
    std::vector<std::shared_ptr<const kobu::KitSet>> sets;
    std::shared_ptr<const kobu::KitSet> s;
    // pop() returns false once nothing is left, which ends the loop.
    while (ps.kit.kitRing.pop (s))
        sets.push_back (std::move (s));
    return sets;
}

// Adds kit helpers to the shared fixture. The inherited `sounds` is the folder in which wav()
// creates its files; it is a different thing from main->sounds(), the object under test.
class KitTest : public MainComponentFixture
{
protected:
    // Builds a kit from zero-based pad numbers, so { 2, x } fills paths[2], which the log calls
    // pad 3. Pads not listed keep an empty path. The number must be from 0 to 7, because it
    // indexes paths directly.
    Kit kitOfFiles (const juce::String& name, std::initializer_list<std::pair<int, juce::File>> pads)
    {
        Kit kit;
        kit.name = name.toStdString();
        for (const auto& [pad, file] : pads)
            kit.paths[(size_t) pad] = pathOf (file);
        return kit;
    }

    // Returns void because ASSERT_TRUE needs that. A failure leaves only this helper, with the
    // store's error text in the report, and the calling test goes on.
    void saveUserKit (const juce::String& name, const Kit& kit)
    {
        juce::String error;
        ASSERT_TRUE (main->sounds().getKitStore().saveUserKit (name, kit, error)) << error;
    }

    // The engine's live state, not a copy: what a test writes here is what the component reads
    // back.
    kobu::PlayerState& strip (int p) { return rig.engine.strip (p); }
};

// ---- loads -------------------------------------------------------------------------

TEST_F (KitTest, OnlyTheNewestOfTwoQuickLoadsReachesTheRingAndTheFace)
{
    const auto a = wav ("Kick_Hard.wav"), b = wav ("Kick_Soft.wav");
    main->sounds().setKit (1, kitOfFiles ("ONE", { { 0, a } }), true, "first", -1, false);
    // Asked for before any message is dispatched, so the first load cannot have landed yet and is
    // out of date when it does.
    main->sounds().setKit (1, kitOfFiles ("TWO", { { 0, b } }), true, "second", -1, false);
    ASSERT_TRUE (waitForKit (1));
    settle(); // the first load's completion, if it were to land, lands now

    // The test plays the audio thread here. A single set in the ring shows that the first load was
    // dropped, and not merely overtaken.
    const auto sets = drainRing (strip (1));
    ASSERT_EQ (sets.size(), 1u);
    ASSERT_NE (sets[0]->pads[0], nullptr);
    EXPECT_EQ (juce::File (sets[0]->pads[0]->path).getFileName(), "Kick_Soft.wav");
    // Compares pointers: the set the component keeps is the very object it handed to the audio
    // side.
    EXPECT_EQ (main->sounds().kitSetOf (1), sets[0]);
    // The tile leaves out the drum's name, so Kick_Soft.wav is labelled "soft".
    EXPECT_EQ (main->stripRow (1).kitFace().tile (0).label, "soft");
    EXPECT_EQ (main->stripRow (1).keptKit().name, "TWO");
    EXPECT_FALSE (logHas ("kit: player 2 first"));
    EXPECT_TRUE (logHas ("kit: player 2 second" + dash + "TWO, 1 of 8 pads"));
}

TEST_F (KitTest, APadChangedWhileAnotherLoadRunsIsLoadedFromItsNewFile)
{
    const auto x = wav ("Clap_Old.wav"), y = wav ("Clap_New.wav"), z = wav ("Perc_Shaker.wav");
    main->sounds().setKit (0, kitOfFiles ("K", { { 2, x } }), true, "start", -1, false);
    ASSERT_TRUE (waitForKit (0));
    // Kept so that the wait below can tell a new set from this one; a plain waitForKit() could be
    // content with the set already there. Holding the pointer also keeps its address from being
    // reused, which makes the comparison reliable.
    const auto old = main->sounds().kitSetOf (0);

    // Pad 3 changes, then pad 5 before the first of the two loads is back.
    main->sounds().setKit (0, kitOfFiles ("K", { { 2, y } }), false, "pad 3", -1, false);
    // Pad index 2 has the same path as in the request just before, but the set in place still
    // holds the old clap there. The load must therefore go by what is really loaded, not by which
    // paths differ between the two requests.
    main->sounds().setKit (0, kitOfFiles ("K", { { 2, y }, { 5, z } }), false, "pad 5", -1, false);
    ASSERT_TRUE (waitForKit (0, [&] (const kobu::KitSet&) { return main->sounds().kitSetOf (0) != old; }));
    // Borrows from the set the player holds, so it is used only until the next setKit() replaces
    // that set.
    const auto& set = *main->sounds().kitSetOf (0);
    ASSERT_NE (set.pads[2], nullptr);
    EXPECT_EQ (juce::File (set.pads[2]->path).getFileName(), "Clap_New.wav");
    ASSERT_NE (set.pads[5], nullptr);

    // An unchanged pad is shared, not loaded again.
    main->sounds().setKit (0, kitOfFiles ("K", { { 2, y } }), false, "pad 6 off", -1, false);
    // Reading this after setKit() still gives the previous set, since the new one lands only when
    // messages are dispatched.
    const auto before = main->sounds().kitSetOf (0);
    ASSERT_TRUE (waitForKit (0, [&] (const kobu::KitSet&) { return main->sounds().kitSetOf (0) != before; }));
    // Equal pointers, not just equal paths, prove that the sample was carried over without a
    // second decode.
    EXPECT_EQ (main->sounds().kitSetOf (0)->pads[2], before->pads[2]);
    EXPECT_EQ (main->sounds().kitSetOf (0)->pads[5], nullptr);
}

TEST_F (KitTest, AMissingPadFileIsCountedLoggedAndShownMissing)
{
    Kit kit;
    for (int i = 0; i < 8; ++i)
        kit.paths[(size_t) i] = pathOf (wav ("Tone_" + juce::String (i) + ".wav"));
    // A path in the sample folder for which no file is ever written.
    kit.paths[3] = pathOf (sounds.getChildFile ("gone.wav"));
    saveUserKit ("NEON", kit);

    ASSERT_TRUE (main->sounds().openKit (2, "NEON"));
    ASSERT_TRUE (waitForKit (2));
    // The line break at the end of the expected text pins the end of the log line, so nothing may
    // follow the missing count.
    EXPECT_TRUE (logHas ("kit: player 3 kit NEON (yours)" + dash + "NEON, 7 of 8 pads, 1 missing\n"));
    EXPECT_TRUE (main->sounds().kitMissingOf (2)[3]);
    // Together with the check above, this shows that pad index 3 is flagged and no other pad is.
    EXPECT_EQ (std::count (main->sounds().kitMissingOf (2).begin(), main->sounds().kitMissingOf (2).end(), true), 1);
    const auto& face = main->stripRow (2).kitFace();
    EXPECT_EQ (face.tile (3).sampleState, kobu::ui::PadInfo::missing);
    EXPECT_EQ (face.tile (3).fileName, "gone.wav");
    EXPECT_EQ (face.tile (0).sampleState, kobu::ui::PadInfo::loaded);
    // openKit() also switches the player to KIT. setKit() alone does not, which is why other tests
    // set the mode themselves.
    EXPECT_EQ (strip (2).mode.load(), kobu::ModeKit);
    EXPECT_EQ (main->stripRow (2).headerText(), "NEON");
}

TEST_F (KitTest, AFullRingKeepsTheNewestSetWaitingUntilATimerTickFindsRoom)
{
    auto& ring = strip (4).kit.kitRing;
    // Pushes empty sets until push() refuses, so the ring is full whatever its capacity.
    while (ring.push (std::make_shared<const kobu::KitSet>()))
    {
    }
    // The kit has no name, and the log shows NEW KIT in its place.
    main->sounds().setKit (4, kitOfFiles ("", { { 0, wav ("a.wav") } }), true, "first", -1, false);
    ASSERT_TRUE (waitForKit (4));
    EXPECT_TRUE (logHas ("kit: player 5 first" + dash + "NEW KIT, 1 of 8 pads (ring full, retrying)"));
    const auto firstWaiting = main->sounds().pendingKitSetOf (4);
    ASSERT_NE (firstWaiting, nullptr);

    // A newer completion replaces the set that waits.
    main->sounds().setKit (4, kitOfFiles ("", { { 1, wav ("b.wav") } }), true, "second", -1, false);
    // An emptied slot would satisfy this condition too, so the null check that follows is needed
    // to show that a newer set took the place.
    ASSERT_TRUE (dispatchUntil ([&] { return main->sounds().pendingKitSetOf (4) != firstWaiting; }));
    const auto waiting = main->sounds().pendingKitSetOf (4);
    ASSERT_NE (waiting, nullptr);
    EXPECT_NE (waiting->pads[1], nullptr);

    // Room appears; the main timer hands the set over on a later fifth tick.
    std::shared_ptr<const kobu::KitSet> taken;
    // Takes out exactly one filler set, which makes room for the one that waits.
    ASSERT_TRUE (ring.pop (taken));
    ASSERT_TRUE (dispatchUntil ([&] { return main->sounds().pendingKitSetOf (4) == nullptr; }));
    auto sets = drainRing (strip (4));
    ASSERT_FALSE (sets.empty());
    // The ring is first in, first out: the remaining fillers come out before the set that waited,
    // so it has to be the last.
    EXPECT_EQ (sets.back(), waiting);
}

// ---- pads and ducker ---------------------------------------------------------------

TEST_F (KitTest, APadHitPostsOneNoteOnAndAFullQueueDropsIt)
{
    main->sounds().hitKitPad (6, 5);
    kobu::StripCommand c;
    ASSERT_TRUE (strip (6).commands.tryPop (c));
    EXPECT_EQ (c.kind, kobu::StripCommand::NoteOn);
    // The pad number travels as the note's pitch: pad index 5 becomes 5.0.
    EXPECT_EQ (c.pitch, 5.0f);
    EXPECT_EQ (c.velocity, 1.0f);
    EXPECT_EQ (c.noteSlot, 1);
    EXPECT_EQ (c.offset, 0);
    EXPECT_EQ (c.startFraction, 0.0f);
    EXPECT_EQ (c.fresh, 0);
    EXPECT_FALSE (strip (6).commands.tryPop (c));

    // The queue was just emptied, so exactly kCells pushes fit. The next hit finds no cell, and
    // the count below stays at kCells instead of kCells + 1.
    for (int i = 0; i < kobu::EventQueue::kCells; ++i)
        ASSERT_TRUE (strip (6).commands.tryPush ({}));
    main->sounds().hitKitPad (6, 0);
    int count = 0;
    while (strip (6).commands.tryPop (c))
        ++count;
    EXPECT_EQ (count, kobu::EventQueue::kCells);

    // Pad 8 is one past the last pad, and 24 and -1 are not valid players. Such hits must be
    // ignored, and the queue drained above stays empty.
    main->sounds().hitKitPad (6, 8);
    main->sounds().hitKitPad (24, 0);
    main->sounds().hitKitPad (-1, 0);
    EXPECT_FALSE (strip (6).commands.tryPop (c));
}

TEST_F (KitTest, AnAuditionPadPlaysOnlyWhileTheTransportIsStopped)
{
    const auto file = wav ("Snare_Tight.wav");
    for (const bool playing : { false, true })
    {
        rig.transport.setPlaying (playing);
        Kit kit;
        kit.paths[1] = pathOf (file);
        kit.name = playing ? "PLAYING" : "STOPPED";
        const auto before = main->sounds().kitSetOf (7);
        // The fifth argument is the pad to play once the set has landed, or -1 for none. With 1
        // and a stopped transport a note of pitch 1 follows; with the transport running nothing is
        // posted.
        main->sounds().setKit (7, kit, false, "pad 2 step", 1, false);
        ASSERT_TRUE (dispatchUntil ([&] { return main->sounds().kitSetOf (7) != before; }));
        kobu::StripCommand c;
        // Looked at only after the new set is in place, because the audition comes with the end of
        // the load and not with the request.
        const bool posted = strip (7).commands.tryPop (c);
        EXPECT_EQ (posted, ! playing) << (playing ? "playing" : "stopped");
        if (posted)
        {
            EXPECT_EQ (c.pitch, 1.0f);
        }
    }
    rig.transport.setPlaying (false);
}

TEST_F (KitTest, AProjectLoadKeepsThePadLevelsAndNeverKeysTheDucker)
{
    auto& ps = strip (3);
    ps.mode = kobu::ModeKit;
    // Differs from the 1.2 stored in the kit, so the checks can tell whether the player's level or
    // the kit's has won.
    ps.kit.padVolume[0].value = 0.3f;
    Kit kit = kitOfFiles ("SAVED", { { 0, wav ("Kick_808.wav") } });
    kit.volumes[0] = 1.2f;
    // Both flags are false for a project load: the player's level stays at 0.3 and the ducker is
    // not keyed, although the kit has a kick on its first pad.
    main->sounds().setKit (3, kit, false, "from the project", -1, false);
    ASSERT_TRUE (waitForKit (3));
    EXPECT_EQ (ps.kit.padVolume[0].value.load(), 0.3f);
    EXPECT_FALSE (ps.isSidechainSource.load());
    EXPECT_FALSE (main->sounds().kitKeyedDuckerOf (3));

    // The same kit chosen by the musician sets the levels and keys.
    const auto before = main->sounds().kitSetOf (3);
    main->sounds().setKit (3, kit, true, "kit SAVED (yours)", -1, true);
    // The paths are the same as before, yet the request still yields a new set object, so a
    // changed pointer is a usable sign that the load is done.
    ASSERT_TRUE (dispatchUntil ([&] { return main->sounds().kitSetOf (3) != before; }));
    EXPECT_EQ (ps.kit.padVolume[0].value.load(), 1.2f);
    EXPECT_TRUE (ps.isSidechainSource.load());
    EXPECT_TRUE (main->sounds().kitKeyedDuckerOf (3));
}

// Runs the same round trip with two samples of the player's own. Opening BOOM keys the ducker in
// both; on leaving, the kick sample keeps the player as a source, while the warm pad sample gives
// the role up and logs it.
TEST_F (KitTest, LeavingKitKeepsTheDuckerOnlyWhenThePlayersOwnSampleIsAKick)
{
    struct Case
    {
        const char* sample;
        bool keepsSource;
    };
    for (const auto& c : { Case { "Kick_Punchy_01.wav", true }, Case { "Pad_Warm_Am.wav", false } })
    {
        SCOPED_TRACE (c.sample);
        auto& ps = strip (5);
        main->players().loadStrip (5, wav (c.sample).getFullPathName(), true);
        // Cleared after the sample load, so that a true value later on can only come from the kit.
        ps.isSidechainSource = false;
        const auto modeBefore = ps.mode.load();
        // If the player were in KIT already, going back to the earlier mode would prove nothing.
        ASSERT_NE (modeBefore, kobu::ModeKit);
        saveUserKit ("BOOM", kitOfFiles ("BOOM", { { 0, wav ("Kick_Boom.wav") } }));
        const auto before = main->sounds().kitSetOf (5);
        ASSERT_TRUE (main->sounds().openKit (5, "BOOM"));
        ASSERT_TRUE (dispatchUntil ([&] { return main->sounds().kitSetOf (5) != before; }));
        ASSERT_TRUE (ps.isSidechainSource.load());
        ASSERT_TRUE (main->sounds().kitKeyedDuckerOf (5));
        EXPECT_EQ (main->players().modeBeforeKitOf (5), modeBefore);

        main->sounds().leaveKit (5);
        EXPECT_EQ (ps.mode.load(), modeBefore);
        EXPECT_FALSE (main->sounds().kitKeyedDuckerOf (5));
        EXPECT_EQ (ps.isSidechainSource.load(), c.keepsSource);
        EXPECT_EQ (logHas ("kit: player 6 left KIT, its kick no longer keys the ducker"), ! c.keepsSource);
        // logHas() searches the log's text, so a line left over from one round would count in the
        // next.
        juce::File (kobu::appDataFolder().getChildFile ("diagnostics.log")).deleteFile();
    }
}

// Resolving looks paths up among the samples already decoded. The path used here has no file
// behind it, so a pad can be filled only from that cache.
TEST_F (KitTest, ResolvingAKitTouchesNoFileAndFlagsWhatIsNotLoaded)
{
    const auto sample = std::make_shared<const kobu::SampleData> ("k", "/a/k.wav", std::vector<float> (8),
                                                                  std::vector<float> (8), 48000.0f);
    main->sceneSamples().decoded()["/a/k.wav"] = sample;
    Kit kit;
    kit.paths[0] = "/a/k.wav";
    kit.paths[1] = "/a/K.wav"; // exact text only
    // All flags start as true, so a false afterwards was written by the call. Pad index 2 has an
    // empty path, and an empty pad is not a missing one.
    bool missing[8] = { true, true, true, true, true, true, true, true };
    const auto set = main->sounds().resolveKitSamples (kit, missing);
    EXPECT_EQ (set->pads[0], sample);
    EXPECT_EQ (set->pads[1], nullptr);
    EXPECT_FALSE (missing[0]);
    EXPECT_TRUE (missing[1]);
    EXPECT_FALSE (missing[2]);
    // The flags are optional: null is accepted and the samples are resolved all the same.
    EXPECT_EQ (main->sounds().resolveKitSamples (kit, nullptr)->pads[0], sample);
}

TEST_F (KitTest, TheCurrentKitReadsThePadSettingsBackFromThePlayer)
{
    Kit kit = kitOfFiles ("LIVE", { { 0, wav ("k.wav") } });
    main->sounds().setKit (0, kit, true, "x", -1, false);
    auto& ks = strip (0).kit;
    // Written to the live strip, not to the kit. currentKit() has to combine these values with the
    // name and paths the component keeps, or a save would lose what was changed while playing.
    ks.padVolume[2].value = 0.25f;
    ks.padDrive[4].value = 0.5f;
    ks.padDuck[1] = true;
    ks.keySource = 2;
    const auto now = main->sounds().currentKit (0);
    EXPECT_EQ (now.name, "LIVE");
    EXPECT_EQ (now.paths[0], kit.paths[0]);
    EXPECT_EQ (now.volumes[2], 0.25f);
    EXPECT_EQ (now.drives[4], 0.5f);
    EXPECT_TRUE (now.ducks[1]);
    EXPECT_EQ (now.keySource, 2);
    // The checks above do not need the decoded set; this only lets the load land before the test
    // ends.
    waitForKit (0);
}

// ---- saved kits ----------------------------------------------------------------------

TEST_F (KitTest, OpeningAnUnknownKitRefusesInAmber)
{
    EXPECT_FALSE (main->sounds().openKit (0, "NOPE"));
    EXPECT_EQ (main->getMasterBar().noteText(), "no kit called NOPE");
    // The note's colour tells the outcome: amber for a request that was refused, mint for one
    // carried out, red for a write that failed.
    EXPECT_EQ (main->getMasterBar().shownNoteColour(), theme::amber);
    // A player index out of range is refused as well.
    EXPECT_FALSE (main->sounds().openKit (24, "NOPE"));
}

TEST_F (KitTest, SteppingFromAKitNotInTheListOpensTheFirstOrTheLast)
{
    main->sounds().stepKit (0, 1);
    EXPECT_EQ (main->getMasterBar().noteText(),
               juce::String::fromUTF8 ("no kits saved yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one"));
    EXPECT_EQ (main->getMasterBar().shownNoteColour(), theme::amber);

    const auto file = wav ("Kick.wav");
    for (const char* name : { "ALPHA", "BRAVO", "CHARLIE" })
        saveUserKit (name, kitOfFiles (name, { { 0, file } }));
    // The player's kit is not in the list, so a step forward starts at the first entry; the step
    // back by the other player below starts at the last.
    main->sounds().stepKit (0, 1);
    EXPECT_EQ (main->getMasterBar().noteText(), "ALPHA" + dot + "1 of 3");
    EXPECT_EQ (main->getMasterBar().shownNoteColour(), theme::mint);
    // The name changes with the step itself, before the samples are loaded.
    EXPECT_EQ (main->sounds().kitOf (0).name, "ALPHA");

    main->sounds().stepKit (1, -1);
    EXPECT_EQ (main->getMasterBar().noteText(), "CHARLIE" + dot + "3 of 3");
    main->sounds().stepKit (1, 1); // wraps
    EXPECT_EQ (main->getMasterBar().noteText(), "ALPHA" + dot + "1 of 3");

    // The producer's kits follow the user's.
    juce::String error;
    ASSERT_TRUE (main->sounds().getKitStore().saveProducerKit ("DELTA", kitOfFiles ("DELTA", { { 0, file } }), error));
    // From ALPHA, the first of now four kits, a step back wraps to the last. That it is DELTA
    // shows the producer's kits come after the user's.
    main->sounds().stepKit (1, -1);
    EXPECT_EQ (main->getMasterBar().noteText(), "DELTA" + dot + "4 of 4");
    waitForKit (1);
}

TEST_F (KitTest, SavingAProducersKitMovesItIntoTheUsersKits)
{
    juce::String error;
    ASSERT_TRUE (main->sounds().getKitStore().saveProducerKit ("BOOM", kitOfFiles ("BOOM", { { 0, wav ("k.wav") } }), error));
    ASSERT_TRUE (main->sounds().openKit (0, "BOOM"));
    // False is SAVE, which uses the kit's own name without a dialog; true is SAVE AS, which asks
    // for one.
    main->sounds().saveKit (0, false);
    EXPECT_TRUE (dialogs.askedNames.empty());
    EXPECT_EQ (main->getMasterBar().noteText(), "saved BOOM into your kits (moved from the producer's)");
    EXPECT_EQ (main->getMasterBar().shownNoteColour(), theme::mint);
    // Both lists are checked, because the kit has to be moved: a copy would leave BOOM among the
    // producer's as well.
    EXPECT_TRUE (main->sounds().getKitStore().userNames.contains ("BOOM"));
    EXPECT_FALSE (main->sounds().getKitStore().producerNames.contains ("BOOM"));
    EXPECT_TRUE (logHas ("kit: player 1 saved BOOM -> "
                         + main->sounds().getKitStore().folder.getChildFile ("BOOM.kobukit").getFullPathName()));

    // SAVE over one's own kit asks nothing.
    main->sounds().saveKit (0, false);
    EXPECT_TRUE (dialogs.askedNames.empty());
    EXPECT_EQ (main->getMasterBar().noteText(), "saved BOOM to your kits");
    waitForKit (0);
}

TEST_F (KitTest, SaveAsAsksBeforeReplacingAndCleansTheName)
{
    saveUserKit ("MINE", kitOfFiles ("MINE", { { 0, wav ("old.wav") } }));
    // saveKit() does nothing for a player that is not in KIT, and setKit() does not change the
    // mode.
    strip (0).mode = kobu::ModeKit;
    main->sounds().setKit (0, kitOfFiles ("", { { 1, wav ("new.wav") } }), true, "x", -1, false);

    // A nameless kit offers MY KIT; a typed name already kept asks first.
    dialogs.names.push_back ({ 1, "mine!" });
    dialogs.replaces.push_back (1); // Cancel
    main->sounds().saveKit (0, true);
    ASSERT_EQ (dialogs.askedNames.size(), 1u);
    EXPECT_EQ (dialogs.askedNames[0].title, "Save kit");
    EXPECT_EQ (dialogs.askedNames[0].message, "A name for this kit, up to 12 letters or digits.");
    EXPECT_EQ (dialogs.askedNames[0].prefill, "MY KIT");
    ASSERT_EQ (dialogs.askedReplaces.size(), 1u);
    EXPECT_EQ (dialogs.askedReplaces[0].title, "Replace MINE?");
    EXPECT_EQ (dialogs.askedReplaces[0].message, "You already have a kit called MINE.");
    // The stored MINE has a file on its first pad only, so an empty path at index 1 shows that
    // cancelling left it as it was.
    EXPECT_EQ (main->sounds().getKitStore().load ("MINE")->paths[1], "");

    dialogs.names.push_back ({ 1, "mine" });
    dialogs.replaces.push_back (0); // Replace
    main->sounds().saveKit (0, true);
    EXPECT_EQ (main->sounds().getKitStore().load ("MINE")->paths[1], main->sounds().kitOf (0).paths[1]);
    EXPECT_EQ (main->sounds().kitOf (0).name, "MINE");

    // A name the dialog offers is the kit's own.
    dialogs.names.push_back ({ 0, "" });
    main->sounds().saveKit (0, true);
    EXPECT_EQ (dialogs.askedNames.back().prefill, "MINE");

    // Cleaning removes the spaces and the marks, which leaves no name at all.
    dialogs.names.push_back ({ 1, "  !!  " });
    main->sounds().saveKit (0, true);
    EXPECT_EQ (main->getMasterBar().noteText(), "no name, so nothing was saved");
    EXPECT_EQ (main->getMasterBar().shownNoteColour(), theme::amber);

    // A new name saves at once; a player that is not KIT saves nothing.
    dialogs.names.push_back ({ 1, "fresh kit" });
    // The typed name is kept in capitals, so "fresh kit" is listed as FRESH KIT.
    main->sounds().saveKit (0, true);
    EXPECT_TRUE (main->sounds().getKitStore().userNames.contains ("FRESH KIT"));
    // The number of questions so far; it must not grow when a player in LOOP asks to save.
    const auto asked = dialogs.askedNames.size();
    strip (1).mode = kobu::ModeLoop;
    main->sounds().saveKit (1, true);
    EXPECT_EQ (dialogs.askedNames.size(), asked);
    waitForKit (0);
}

TEST_F (KitTest, AStoreThatCannotWriteReportsInRed)
{
    main->sounds().getKitStore().folder.deleteRecursively();
    // A plain file now has the folder's path, so no kit file can be created beneath it. This makes
    // the write fail without touching any permissions.
    main->sounds().getKitStore().folder.replaceWithText ("a file where the folder should be");
    EXPECT_FALSE (main->sounds().storeKit (0, "NAME"));
    EXPECT_TRUE (main->getMasterBar().noteText().startsWith ("kit not saved: "));
    EXPECT_EQ (main->getMasterBar().shownNoteColour(), theme::red);
    // The kit takes the new name only once it is stored, so after a failure it is still nameless.
    EXPECT_EQ (main->sounds().kitOf (0).name, "");
}

// ---- pads ------------------------------------------------------------------------------

TEST_F (KitTest, ADropSetsOnlyThatPad)
{
    const auto kick = wav ("Kick_A.wav"), snare = wav ("Snare Crack.wav");
    main->sounds().setKit (0, kitOfFiles ("K", { { 0, kick } }), true, "x", -1, false);
    // Pad index 1 is the snare pad. The note joins the pad's name with the file's name without its
    // extension.
    main->sounds().dropOnPad (0, 1, snare);
    EXPECT_EQ (main->sounds().kitOf (0).paths[0], pathOf (kick));
    EXPECT_EQ (main->sounds().kitOf (0).paths[1], pathOf (snare));
    EXPECT_EQ (main->getMasterBar().noteText(), "SNARE" + dot + "Snare Crack");
    // The condition asks for the second pad, because a set with only the kick would say nothing
    // about the drop.
    ASSERT_TRUE (waitForKit (0, [] (const kobu::KitSet& s) { return s.pads[1] != nullptr; }));
    EXPECT_TRUE (logHas ("kit: player 1 drop on pad 2 (Snare Crack.wav)"));
    // A drop changes the kit but leaves the player in its mode.
    EXPECT_EQ (strip (0).mode.load(), kobu::ModeLoop);
}

TEST_F (KitTest, PadStepsSkipMissingFilesAndStartFromTheLastPick)
{
    main->sounds().stepKitPad (0, 1, 1);
    EXPECT_EQ (main->getMasterBar().noteText(), "no snare one-shots in the library");
    EXPECT_EQ (main->getMasterBar().shownNoteColour(), theme::amber);

    std::vector<kobu::library::SampleTags> rows;
    // These rows name files that do not exist yet: the library lists them, but the disk has none
    // of them.
    for (int i = 0; i < 3; ++i)
        rows.push_back (oneShot (pathOf (sounds.getChildFile ("Snare_Gone_" + juce::String (i) + ".wav"))));
    main->getLibrary().put (rows);
    main->sounds().stepKitPad (0, 1, 1);
    EXPECT_EQ (main->getMasterBar().noteText(), "every snare on the list is missing from the disk");

    for (int i = 0; i < 3; ++i)
        wav ("Snare_Gone_" + juce::String (i) + ".wav");
    main->sounds().stepKitPad (0, 1, 1);
    // The pick is an index from 0 and the note counts from 1, so pick 1 reads "2 of 3".
    EXPECT_EQ (main->getMasterBar().noteText(), "SNARE" + dot + "2 of 3");
    EXPECT_EQ (main->sounds().padPickOf (0, 1), 1);
    const auto second = main->sounds().kitOf (0).paths[1];

    // A path not on the list: the walk goes on from the last pick.
    main->sounds().dropOnPad (0, 1, wav ("Elsewhere.wav"));
    // The dropped file is not in the list, so the step goes from pick 1 to pick 2, shown as "3 of
    // 3"; the step back then returns to pick 1.
    main->sounds().stepKitPad (0, 1, 1);
    EXPECT_EQ (main->getMasterBar().noteText(), "SNARE" + dot + "3 of 3");
    main->sounds().stepKitPad (0, 1, -1);
    EXPECT_EQ (main->sounds().kitOf (0).paths[1], second);

    // Only the current one still exists: the step walks past the others
    // and comes round to it.
    for (int i = 0; i < 3; ++i)
        if (pathOf (sounds.getChildFile ("Snare_Gone_" + juce::String (i) + ".wav")) != second)
            sounds.getChildFile ("Snare_Gone_" + juce::String (i) + ".wav").deleteFile();
    // From index 1 the walk tries 2, wraps to 0, finds both gone and ends at 1 again, so the note
    // still says "2 of 3".
    main->sounds().stepKitPad (0, 1, 1);
    EXPECT_EQ (main->getMasterBar().noteText(), "SNARE" + dot + "2 of 3");
    EXPECT_EQ (main->sounds().kitOf (0).paths[1], second);
    waitForKit (0);
}

TEST_F (KitTest, AFirstPressFillsOnlyAnEmptyKit)
{
    main->sounds().fillKitFromLibrary (0);
    EXPECT_EQ (main->getMasterBar().noteText(),
               juce::String::fromUTF8 ("no drum one-shots in the library \xe2\x80\x94 drop one on a pad"));
    // Even with nothing to put on the pads a set is loaded, with 0 of 8 pads filled.
    ASSERT_TRUE (waitForKit (0));
    EXPECT_TRUE (logHas ("kit: player 1 first press, 0 pads from the library" + dash + "NEW KIT, 0 of 8 pads"));

    std::vector<kobu::library::SampleTags> rows;
    for (const char* name : { "Kick_Deep.wav", "Snare_Dry.wav", "Clap_Big.wav", "Closed Hat_Tick.wav",
                              "Open Hat_Sizzle.wav", "Perc_Conga.wav", "Tom_Low.wav", "Crash_Wide.wav" })
        rows.push_back (oneShot (pathOf (wav (name))));
    main->getLibrary().put (rows);
    main->sounds().fillKitFromLibrary (1);
    int filled = 0;
    for (int pad = 0; pad < 8; ++pad)
        if (! main->sounds().kitOf (1).paths[(size_t) pad].empty())
        {
            ++filled;
            // A filled pad also keeps the list of files it was picked from, and the one chosen
            // stands at its front.
            ASSERT_FALSE (main->sounds().padCrateOf (1, pad).empty());
            EXPECT_EQ (main->sounds().padCrateOf (1, pad).front().path, main->sounds().kitOf (1).paths[(size_t) pad]);
        }
    // Up to two pads may stay empty, so the test does not depend on every file name being matched
    // to a pad.
    EXPECT_GE (filled, 6);
    // Only one of the files is a kick, so the choice for the first pad is certain.
    EXPECT_EQ (main->sounds().kitOf (1).paths[0], rows[0].path);

    // A kit with a path is left alone.
    const auto kit = main->sounds().kitOf (1);
    // Offers another kick, so that a refill would have something new to choose.
    main->getLibrary().put ({ oneShot (pathOf (wav ("Kick_Other.wav"))) });
    main->sounds().fillKitFromLibrary (1);
    EXPECT_EQ (main->sounds().kitOf (1).paths, kit.paths);
    waitForKit (1);
}
} // namespace

namespace
{
// ---- the audio side ---------------------------------------------------------------------

TEST_F (KitTest, TheAudioCallbackNeitherAllocatesNorFreesWhileKitsChangeAndPadsPlay)
{
    constexpr int kBlock = 256;
    rig.prepareForDevice (48000.0, kBlock, 0, 0, "test");
    std::vector<juce::File> files;
    for (int i = 0; i < 6; ++i)
        files.push_back (wav ("Hit_" + juce::String (i) + ".wav", 2400));
    for (int p = 0; p < 4; ++p)
        strip (p).mode = kobu::ModeKit;

    // Written on one thread and read on the other, hence atomic. The audio thread holds references
    // to these locals, so it must be joined before the test returns; for the same reason no
    // ASSERT, which would return early, stands between its start and the join.
    std::atomic<bool> stop { false };
    std::atomic<size_t> allocations { 0 }, frees { 0 }, blocks { 0 }, canary { 0 };
    std::thread audio ([&] {
        // Allocated before either counter exists, so the buffers do not count.
        std::vector<float> l (kBlock), r (kBlock);
        {
            kobu::test::ScopedAllocationCounter counter;
            // The volatile pointer keeps the compiler from removing the new and delete pair, which
            // it may otherwise do. Without this probe, a counter that sees nothing would also
            // report zero.
            int* volatile probe = new int (1); // the counter sees both sides
            delete probe;
            canary = counter.freeCount() == 1 && counter.count() == 1 ? 1 : 0;
        }
        // A second counter, so the probe is not included. The main thread allocates all the while,
        // so the zeros expected below rely on this counter watching its own thread alone.
        kobu::test::ScopedAllocationCounter counter;
        while (! stop.load())
        {
            rig.render (nullptr, 0, l.data(), r.data(), kBlock, nullptr, nullptr);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        // Copied out while the counter still exists; it ends with the thread's function.
        allocations = counter.count();
        frees = counter.freeCount();
    });

    for (int change = 0; change < 40; ++change)
    {
        const int p = change % 4;
        Kit kit;
        // Shifts the files by one with each change: change 4 gives pad 5 file (4 + 5) % 6 = 3. A
        // player's turn comes every fourth change, and 4 is no multiple of 6, so each of its pads
        // gets a different file from last time.
        for (int pad = 0; pad < 8; ++pad)
            kit.paths[(size_t) pad] = pathOf (files[(size_t) ((change + pad) % (int) files.size())]);
        main->sounds().setKit (p, kit, true, "change", -1, true);
        // The new set has not landed yet, so these hits reach the audio thread around the moment
        // the sets are swapped.
        for (int pad = 0; pad < 8; ++pad)
            main->sounds().hitKitPad (p, pad);
        settle (20);
    }
    // Goes on until no set waits for room in a ring and more than 200 blocks are rendered, so that
    // the last changes reach the audio side too.
    dispatchUntil ([&] {
        for (int p = 0; p < 4; ++p)
            if (main->sounds().pendingKitSetOf (p) != nullptr)
                return false;
        return blocks.load() > 200;
    });
    stop = true;
    // After the join the totals are final and nothing else uses the rings.
    audio.join();
    EXPECT_EQ (canary.load(), 1u);
    EXPECT_GT (blocks.load(), 0u);
    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (frees.load(), 0u);

    // What the audio thread gave back is freed here.
    main->players().collectRetired();
    std::shared_ptr<const kobu::KitSet> s;
    // An empty retired ring shows that collectRetired() took back every set the audio thread had
    // returned.
    for (int p = 0; p < 4; ++p)
        EXPECT_FALSE (strip (p).kit.retiredKits.pop (s));
}
} // namespace
