// Kits, synth presets, the crate walk and the player favourites without a
// window: a rig that renders nothing, the players' and their sounds'
// records, the players' controller, the band's harmony and the cells' cache
// beneath, a library in the test's folder, a status line
// that records, scripted name and replace dialogs and a port that records
// what the rows are asked to show. The tests take the audio thread's side of
// the kit rings themselves.

#include "project/SoundsController.h"

#include "common/UiTestKit.h"
#include "players/LoadingTesting.h"
#include "project/SoundsTesting.h"

#include "kobu/AudioHost.h"
#include "kobu/LaunchOption.h"
#include "kobu/synth/PlayerPreset.h"
#include "kobu/synth/PresetText.h"

#include <gtest/gtest.h>

namespace
{
using Kit = kobu::SessionData::Player::Kit;
using kobu::test::dispatchUntil;

// Runs the message loop for a fixed time with no condition to meet. It suits checks that something
// did not arrive, where dispatchUntil would have nothing to wait for.
void settle (int ms = 100) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Pops until the ring is empty and returns the sets in the order they came out. The ring is left
// empty, so a second call returns just what was pushed in between.
std::vector<std::shared_ptr<const kobu::KitSet>> drainKits (kobu::PlayerState& ps)
{
    std::vector<std::shared_ptr<const kobu::KitSet>> sets;
    // The move leaves s null, and the next successful pop fills it again, so one variable serves
    // the whole loop.
    for (std::shared_ptr<const kobu::KitSet> s; ps.kit.kitRing.pop (s);)
        sets.push_back (std::move (s));
    return sets;
}

class SoundsControllerTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // An empty typed text plays the cancel button (0), any other text the confirming one (1).
        // The answer is given before askName returns, so a test can check the result right after
        // the call without running the message loop.
        asks.dialogs.askName = [this] (const kobu::ui::dialogs::NameRequest& request, kobu::ui::dialogs::NameAnswer answer) {
            askedNames.add (request.title + ": " + request.prefill);
            answer (typed.isNotEmpty() ? 1 : 0, typed);
        };
        // The button numbers run the other way from the name dialog: 0 replaces and 1 refuses.
        // With replace at its default of false, each replace request is refused.
        asks.dialogs.askReplace = [this] (const kobu::ui::dialogs::ReplaceRequest& request,
                                          kobu::ui::dialogs::ReplaceAnswer answer) {
            askedReplace.add (request.title);
            answer (replace ? 0 : 1);
        };
        control = makeControl();
    }

    // Wires a controller to the fixture through its port. The lambdas capture this, so the
    // controller must not outlive the fixture.
    std::unique_ptr<kobu::ui::SoundsController> makeControl()
    {
        kobu::ui::SoundsController::Port port;
        port.key = [this] { return keyTonic; };
        port.scaleName = [] { return std::string ("major"); };
        port.writtenRoot = [] { return 0; };
        port.instrumentName = [] (int) { return juce::String ("BASS"); };
        port.refreshRow = [this] (int slot) { refreshed.push_back (slot); };
        // Keeps the state of pads 0 and 1 alone, as plain values, so a record stays valid after
        // the pads pointer has gone.
        port.showKit = [this] (int player, const kobu::ui::PadInfo* pads, const Kit& kit) {
            shownKits.push_back ({ player, pads[0].sampleState, pads[1].sampleState, kit.name });
        };
        port.flashPad = [this] (int player, int pad) { flashed.push_back ({ player, pad }); };
        // The engine's snapshot is completed with the sample path, kit name and kit paths from the
        // UI's records. The loop stops at the shorter of the two player lists, so neither is read
        // past its end.
        port.captureSession = [this] {
            auto session = host.engine.captureSession (host.transport);
            for (size_t p = 0; p < session.players.size() && p < (size_t) kobu::ui::Players::kPlayers; ++p)
            {
                session.players[p].samplePath = players[p].path.toStdString();
                session.players[p].kit.name = sounds[p].kit.name;
                session.players[p].kit.paths = sounds[p].kit.paths;
            }
            return session;
        };
        // A strip counts as having content just when it is in SYNTH mode. That is how
        // savePlayerFavorite can be made to refuse a player: leave its strip in another mode.
        port.channel = [this] (int player) {
            kobu::ui::SoundsController::Port::Channel channel;
            channel.hasContent = host.engine.strip (player).mode.load() == kobu::ModeSynth;
            channel.name = "SYNTH";
            channel.subtitle = juce::String::fromUTF8 (host.engine.strip (player).synth.nameText().c_str());
            return channel;
        };
        port.flashName = [this] (int player, const juce::String& text) {
            flashedNames.add (juce::String (player) + " " + text);
        };
        port.hasFavoritesList = [] { return true; };
        // Each call replaces the whole list, so favorites holds the latest state and its size can
        // be compared directly.
        port.showFavorites = [this] (std::vector<kobu::ui::Favorite> list) { favorites = std::move (list); };
        port.refreshScreen = [this] { ++screenRefreshes; };
        return soundsGround.controller (asks, std::move (port));
    }

    /** One block of the audio thread: it adopts what is queued. */
    void block()
    {
        // Renders kBlock frames with no input channels into throwaway buffers. What matters is the
        // engine's side effect: a posted whole-player change is adopted here and nowhere else in
        // the tests.
        std::vector<float> l (kBlock), r (kBlock);
        host.render (nullptr, 0, l.data(), r.data(), kBlock, nullptr, nullptr);
    }

    /** The strip plays the built-in synth sound of that name. */
    void playPreset (int player, const char* name)
    {
        // The name must be that of a built-in preset, because the result of the lookup is
        // dereferenced at once.
        auto& ps = host.engine.strip (player);
        ps.mode = kobu::ModeSynth;
        kobu::synth::applyPreset (ps, kobu::synth::readPresetText (kobu::synth::findFactoryPreset (name)->text), true,
                                  true);
    }

    void TearDown() override
    {
        // The controller goes before the base class tears down its part. Tests that have already
        // reset it are fine, since resetting an empty unique_ptr does nothing.
        control.reset();
        UiTest::TearDown();
    }

    Kit kitOfFiles (const std::string& name, std::initializer_list<std::pair<int, juce::String>> pads)
    {
        Kit kit;
        kit.name = name;
        // Pads that are not listed keep the path of a freshly made Kit.
        for (const auto& [pad, path] : pads)
            kit.paths[(size_t) pad] = path.toStdString();
        return kit;
    }

    juce::String writeWav (const juce::String& name) { return kobu::test::writeSineWav (folder.getChildFile (name), 0.2); }

    // Returns as soon as the player has any set at all. It therefore tells of a first load; after
    // a second setKit on the same player the older set would satisfy it straight away.
    bool waitForKit (int player)
    {
        return dispatchUntil ([this, player] { return control->kitSetOf (player) != nullptr; });
    }

    struct ShownKit
    {
        int player;
        int pad0, pad1;
        std::string name;
    };

    // Members are built from top to bottom, and ground and soundsGround are given host, players,
    // folder and sounds. Those must stay declared above them.
    kobu::AudioHost host;
    kobu::ui::Players players;
    kobu::ui::SoundRecords sounds;
    int keyTonic = 9;
    kobu::test::PlayersGround ground { host, players, folder };
    kobu::test::SoundsGround soundsGround { host, players, sounds, ground, [this] { return keyTonic; } };
    kobu::ui::Asks asks;
    juce::String typed;
    bool replace = false;
    juce::StringArray askedNames, askedReplace;
    std::vector<int> refreshed;
    std::vector<ShownKit> shownKits;
    std::vector<std::pair<int, int>> flashed;
    juce::StringArray flashedNames;
    std::vector<kobu::ui::Favorite> favorites;
    int screenRefreshes = 0;
    static constexpr int kBlock = 256;
    // Declared last, so it would be destroyed first even without TearDown, while everything its
    // port reaches is still alive.
    std::unique_ptr<kobu::ui::SoundsController> control;
};

// ---- kits ------------------------------------------------------------------------

TEST_F (SoundsControllerTest, AKitLoadsOnAWorkerReachesTheRingAndShowsItsMissingPads)
{
    const auto kick = writeWav ("Kick_Hard.wav");
    // This path is only named, never written, which is what makes pad 1 missing.
    const auto gone = folder.getChildFile ("gone.wav").getFullPathName();
    control->setKit (2, kitOfFiles ("ONE", { { 0, kick }, { 1, gone } }), true, "test", -1, false);
    EXPECT_EQ (control->kitOf (2).name, "ONE") << "the kit changes at once, its set when loaded";
    ASSERT_TRUE (waitForKit (2));

    const auto& set = control->kitSetOf (2);
    ASSERT_NE (set->pads[0], nullptr);
    // A file that can't be found leaves its own pad null and does not fail the kit: the set still
    // arrives, with pad 0 loaded.
    EXPECT_EQ (set->pads[1], nullptr);
    EXPECT_FALSE (control->kitMissingOf (2)[0]);
    EXPECT_TRUE (control->kitMissingOf (2)[1]);
    const auto taken = drainKits (host.engine.strip (2));
    ASSERT_EQ (taken.size(), 1u);
    // Compares the shared pointers, so the audio side must receive the very same set the
    // controller holds, not an equal copy.
    EXPECT_EQ (taken[0], set);
    ASSERT_FALSE (shownKits.empty());
    EXPECT_EQ (shownKits.back().player, 2);
    EXPECT_EQ (shownKits.back().pad0, kobu::ui::PadInfo::loaded);
    EXPECT_EQ (shownKits.back().pad1, kobu::ui::PadInfo::missing);
}

// Both loads start before any message is dispatched. The test holds whichever worker finishes
// first, because the older result has to be dropped in either case.
TEST_F (SoundsControllerTest, AKitOffTheShownScreenIsNotShownAndTheNewerOfTwoLoadsWins)
{
    const auto a = writeWav ("Kick_A.wav"), b = writeWav ("Kick_B.wav");
    control->setKit (9, kitOfFiles ("A", { { 0, a } }), true, "first", -1, false);
    control->setKit (9, kitOfFiles ("B", { { 0, b } }), true, "second", -1, false);
    ASSERT_TRUE (waitForKit (9));
    settle(); // the first load's completion, if it were to land, lands now
    EXPECT_EQ (control->kitSetOf (9)->pads[0]->path, b.toStdString());
    // One set in the ring means the first load was never published, not even for a moment before
    // the second replaced it.
    EXPECT_EQ (drainKits (host.engine.strip (9)).size(), 1u);
    EXPECT_TRUE (shownKits.empty()) << "player 10 is on the second screen";
}

TEST_F (SoundsControllerTest, AFullKitRingKeepsTheSetUntilItHasRoom)
{
    auto& ring = host.engine.strip (0).kit.kitRing;
    // Pushes empty sets until the ring refuses one, so the test does not depend on its capacity.
    while (ring.push (std::make_shared<const kobu::KitSet>()))
    {
    }
    control->setKit (0, kitOfFiles ("FULL", { { 0, writeWav ("Kick.wav") } }), true, "test", -1, false);
    ASSERT_TRUE (waitForKit (0));
    // The loaded set counts as the player's at once and is also kept as pending, because the ring
    // had no room for it.
    EXPECT_EQ (control->pendingKitSetOf (0), control->kitSetOf (0));

    control->retryPendingKitSets();
    EXPECT_NE (control->pendingKitSetOf (0), nullptr) << "still full";
    // Takes out the fillers, which makes room for the retry below.
    drainKits (host.engine.strip (0));
    control->retryPendingKitSets();
    EXPECT_EQ (control->pendingKitSetOf (0), nullptr);
    const auto taken = drainKits (host.engine.strip (0));
    // The retry delivered the set once and cleared the pending slot, so a later retry has nothing
    // to push again.
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0], control->kitSetOf (0));
}

// The worker's load is under way when its controller is destroyed. The ring and the sound records
// belong to the fixture and live on, so a late result that still landed would show in them.
TEST_F (SoundsControllerTest, AKitLoadFinishingAfterTheControllerWentIsDropped)
{
    control->setKit (1, kitOfFiles ("LATE", { { 0, writeWav ("Kick.wav") } }), true, "test", -1, false);
    control.reset();
    settle (300);
    EXPECT_TRUE (drainKits (host.engine.strip (1)).empty());
    EXPECT_EQ (sounds[1].kitSet, nullptr);
}

TEST_F (SoundsControllerTest, SaveKitAsksANameAndAskBeforeReplacingTheMusiciansOwn)
{
    // The mode is set by hand because saveKit acts on a KIT strip alone, as the end of this test
    // shows.
    host.engine.strip (0).mode = kobu::ModeKit;
    control->setKit (0, kitOfFiles ("", { { 0, writeWav ("Kick.wav") } }), true, "test", -1, false);
    ASSERT_TRUE (waitForKit (0));

    typed = "my kit";
    control->saveKit (0, false);
    // The kit has an empty name, yet the field is prefilled with MY KIT. The typed "my kit" is
    // then stored in capitals, as the next lines check.
    EXPECT_EQ (askedNames, juce::StringArray ("Save kit: MY KIT"));
    EXPECT_TRUE (control->getKitStore().userNames.contains ("MY KIT"));
    EXPECT_EQ (control->kitOf (0).name, "MY KIT");
    EXPECT_TRUE (ground.status.lines.contains ("done: saved MY KIT to your kits"));

    control->saveKit (0, true); // SAVE AS under the same name: asked, refused
    EXPECT_EQ (askedReplace, juce::StringArray ("Replace MY KIT?"));
    replace = true;
    control->saveKit (0, true);
    EXPECT_EQ (askedReplace.size(), 2);
    // The first save gave one line and the accepted replacement the second. The refused one in
    // between gave none.
    EXPECT_EQ (ground.status.lines.size(), 2) << ground.status.lines.joinIntoString (" | ");

    // An empty text makes the scripted dialog answer as cancelled.
    typed = "";
    control->saveKit (0, true);
    EXPECT_EQ (ground.status.lines.size(), 2) << "a cancelled name saves nothing";

    // Four prompts so far: the first save, then SAVE AS refused, accepted and cancelled. The
    // prompt is recorded before it is answered, so the cancelled one counts too.
    EXPECT_EQ (askedNames.size(), 4);
    host.engine.strip (1).mode = kobu::ModeLoop;
    control->saveKit (1, true);
    EXPECT_EQ (askedNames.size(), 4) << "only a KIT strip saves a kit";
}

// ---- synth presets -------------------------------------------------------------------

TEST_F (SoundsControllerTest, APresetMakesThePlayerSynthAndTheStepWalksTheUsersThenTheBuiltInOnes)
{
    auto& ps = host.engine.strip (3);
    ps.mode = kobu::ModeLoop;
    juce::String error;
    auto preset = kobu::synth::presetFromPlayer (ps);
    // This is the one user preset, so it takes position 1 in the walk and the built-in ones start
    // at 2.
    ASSERT_TRUE (control->getPresetStore().save ("AAA MINE", preset, error)) << error;

    ASSERT_TRUE (control->loadSynthPreset (3, "AAA MINE"));
    EXPECT_EQ (ps.mode.load(), kobu::ModeSynth);
    EXPECT_TRUE (control->synthChosenOf (3));
    // One row refresh for the one successful load. The failing load comes after this check.
    EXPECT_EQ (refreshed, std::vector<int> { 3 });
    EXPECT_FALSE (control->loadSynthPreset (3, "NO SUCH"));
    EXPECT_TRUE (ground.status.lines.contains ("notice: no preset called NO SUCH"));

    // From AAA MINE at position 1, one step forward lands on the first built-in preset, reported
    // as "2 of n" with n being 1 plus the number of built-in ones.
    control->stepSynthPreset (3, 1);
    const auto& factory = kobu::synth::factoryPresets();
    const int n = 1 + (int) factory.size();
    EXPECT_EQ (ground.status.lines[ground.status.lines.size() - 1],
               "done: " + juce::String (factory.front().name) + juce::String::fromUTF8 ("  \xc2\xb7  ") + "2 of "
                   + juce::String (n));
    control->stepSynthPreset (3, -1);
    EXPECT_TRUE (ground.status.lines[ground.status.lines.size() - 1].startsWith ("done: AAA MINE"));
}

TEST_F (SoundsControllerTest, AFirstSynthSoundIsGivenOnceAndOnlyOverTheInitPatch)
{
    auto& ps = host.engine.strip (4);
    kobu::synth::applyPreset (ps, kobu::synth::makeInitPreset(), true, true);
    // Asserted first, because the later check that the patch is no longer the init one proves
    // nothing unless it was one to begin with.
    ASSERT_TRUE (kobu::ui::SoundsController::isInitPatch (ps));
    players[4].instrument = -1;
    players[4].stripFamily = 0;
    control->giveFirstSynthSound (4);
    EXPECT_TRUE (control->synthChosenOf (4));
    EXPECT_FALSE (kobu::ui::SoundsController::isInitPatch (ps));

    // Puts the init patch back while the chosen mark stays set. The patch alone would now qualify
    // for a first sound, so it is the mark that holds the second call back.
    kobu::synth::applyPreset (ps, kobu::synth::makeInitPreset(), true, true);
    control->giveFirstSynthSound (4);
    EXPECT_TRUE (kobu::ui::SoundsController::isInitPatch (ps)) << "a chosen sound is never replaced";
}
// ---- the arrows and the crate walk -------------------------------------------------------

TEST_F (SoundsControllerTest, TheArrowsWalkTheCrateInTheBandsKeyPassOverMissingFilesAndStepASynthsPresets)
{
    const auto a = writeWav ("crate-a.wav").toStdString(), b = writeWav ("crate-b.wav").toStdString();
    const auto gone = folder.getChildFile ("gone.wav").getFullPathName().toStdString();
    // The last field of an entry is what the status line words as "wild" (true) or "ranked"
    // (false). The middle one is a pitch in semitones: with A reached from C by 9 - 12 = -3, entry
    // a ends at 2 - 3 = -1 and entry b at -3 - 3 = -6.
    ground.control.setCrateForTests (1, { { a, 2, false }, { gone, 0, false }, { b, -3, true } });
    auto pitch = [this] { return host.engine.strip (1).pitchSemitones.value.load(); };

    // The master bar is in A (9): each entry is rooted to C, then moved by -3.
    struct Step
    {
        int step;
        int pick;
        std::string path;
        float pitch;
        const char* note;
    };
    // The steps build on each other, so their order matters. From pick 0, -1 wraps round to 2; +1
    // wraps to 0; the next +1 would reach 1, whose file is gone, and moves on to 2. The missing
    // entry is skipped but still counted, hence "3 of 3".
    for (const auto& c : { Step { -1, 2, b, -6.0f, "3 of 3 in the crate \xc2\xb7 wild" },
                           Step { 1, 0, a, -1.0f, "1 of 3 in the crate \xc2\xb7 ranked" },
                           Step { 1, 2, b, -6.0f, "3 of 3 in the crate \xc2\xb7 wild" } })
    {
        control->cycleSample (1, c.step);
        EXPECT_EQ (ground.control.cratePickOf (1), c.pick) << c.note;
        EXPECT_EQ (ground.control.pathOf (1).toStdString(), c.path) << c.note;
        EXPECT_FLOAT_EQ (pitch(), c.pitch) << c.note;
        EXPECT_EQ (ground.status.lines[ground.status.lines.size() - 1], "brief: " + juce::String::fromUTF8 (c.note));
    }
    EXPECT_EQ (refreshed, (std::vector<int> { 1, 1, 1 }));

    // No crate and nothing indexed: said, nothing loads.
    players[5].instrument = 11;
    control->cycleSample (5, 1);
    EXPECT_EQ (ground.status.lines[ground.status.lines.size() - 1], "brief: nothing indexed for BASS");
    EXPECT_TRUE (ground.control.pathOf (5).isEmpty());

    // A SYNTH steps its presets and never its crate.
    ground.control.setCrateForTests (3, { { a, 0, false } });
    // Entry a is a real file, so the empty path checked below shows that the crate was left alone,
    // not that it had nothing to load.
    host.engine.strip (3).mode = kobu::ModeSynth;
    control->cycleSample (3, 1);
    EXPECT_TRUE (ground.status.lines[ground.status.lines.size() - 1].startsWith ("done: ")) << "the preset's line";
    EXPECT_TRUE (ground.control.pathOf (3).isEmpty());
    EXPECT_TRUE (sounds[3].synthChosen);

    control->cycleSample (8, 1); // outside the rows nothing happens
    control->cycleSample (-1, 1);
}

// The mode to return to is the one before SYNTH. If that was KIT or SYNTH itself, the one before
// KIT is taken instead, so the player ends in a mode that plays a sample.
TEST_F (SoundsControllerTest, AnInstrumentPickedEmptiesTheCrateAndTakesASynthBackToItsSampleMode)
{
    const auto a = writeWav ("pick-a.wav").toStdString();
    struct Case
    {
        const char* what;
        kobu::PlayMode mode, beforeSynth, beforeKit, after;
        bool refreshes;
    };
    // In "through KIT", beforeSynth is KIT, so beforeKit decides and gives ONE SHOT. In "never to
    // SYNTH", beforeSynth is SYNTH and beforeKit gives LOOP. The LOOP case changes no mode and so
    // asks for no row refresh.
    for (const auto& c : { Case { "a LOOP stays", kobu::ModeLoop, kobu::ModeLoop, kobu::ModeLoop, kobu::ModeLoop, false },
                           Case { "a SYNTH goes back", kobu::ModeSynth, kobu::ModeSlice, kobu::ModeLoop, kobu::ModeSlice, true },
                           Case { "through KIT", kobu::ModeSynth, kobu::ModeKit, kobu::ModeOneShot, kobu::ModeOneShot, true },
                           Case { "never to SYNTH", kobu::ModeSynth, kobu::ModeSynth, kobu::ModeLoop, kobu::ModeLoop, true } })
    {
        // The cases share player 2, so the crate, the pick, both remembered modes and the refresh
        // list are set anew each time.
        refreshed.clear();
        ground.control.setCrateForTests (2, { { a, 0, false } });
        // Any value but 0 would do: it lets the check below see that the pick is reset along with
        // the crate.
        players[2].pick = 1;
        players[2].modeBeforeSynth = c.beforeSynth;
        players[2].modeBeforeKit = c.beforeKit;
        host.engine.strip (2).mode = c.mode;
        control->pickInstrument (2, 3, 5, "moog");
        EXPECT_EQ (ground.control.familyOf (2), 3) << c.what;
        EXPECT_EQ (ground.control.instrumentOf (2), 5) << c.what;
        EXPECT_EQ (ground.control.userInstrumentOf (2), "moog") << c.what;
        EXPECT_TRUE (ground.control.crateOf (2).empty()) << "the crate was the old instrument's: " << c.what;
        EXPECT_EQ (ground.control.cratePickOf (2), 0) << c.what;
        EXPECT_EQ (host.engine.strip (2).mode.load(), c.after) << c.what;
        EXPECT_EQ (! refreshed.empty(), c.refreshes) << c.what;
    }

    control->pickInstrument (8, 1, 1, "none"); // outside the rows nothing happens
    control->pickInstrument (-1, 1, 1, "none");
}

// ---- favourites and whole-player changes ------------------------------------------------

TEST_F (SoundsControllerTest, AFavouriteSavedFromOnePlayerLandsWholeOnAnotherAtTheNextBlock)
{
    host.prepareForDevice (48000.0, kBlock, 0, 0, "test");
    // Puts the strip in SYNTH mode as well, which makes the port report content worth saving.
    playPreset (0, "PAD");
    control->savePlayerFavorite (0);
    EXPECT_EQ (flashedNames, juce::StringArray ("0 saved to favorites"));
    ASSERT_EQ (favorites.size(), 1u) << "the PLAYERS list follows the store";
    EXPECT_EQ (favorites[0].name, "PAD");
    EXPECT_EQ (favorites[0].kind, (int32_t) kobu::ModeSynth);

    control->savePlayerFavorite (3); // nothing to mix on player 4
    EXPECT_EQ (flashedNames[1], "3 nothing to save");
    EXPECT_EQ (favorites.size(), 1u);

    juce::String error;
    ASSERT_TRUE (control->loadFavoriteOntoPlayer ("PAD", 5, error)) << error;
    ASSERT_TRUE (control->wholePlayerPending()) << "nothing to decode: posted at once";
    // Posting does not change the strip. The change counts as landed once a block has adopted it
    // and this check has then been made, which also ends the pending state and refreshes the
    // screen.
    EXPECT_FALSE (control->checkWholePlayerLanded()) << "the engine has not adopted it yet";
    block();
    ASSERT_TRUE (control->checkWholePlayerLanded());
    EXPECT_FALSE (control->wholePlayerPending());
    EXPECT_EQ (host.engine.strip (5).mode.load(), kobu::ModeSynth);
    EXPECT_EQ (host.engine.strip (5).synth.nameText(), "PAD");
    EXPECT_EQ (screenRefreshes, 1) << "player 6 is on the shown screen";

    EXPECT_FALSE (control->loadFavoriteOntoPlayer ("NOPE", 5, error));
    EXPECT_EQ (error, "no favourite called NOPE");
}

// Shows the queue's rule: one snapshot is with the engine at a time, the rest wait in order, and
// one that a newer option overtakes is tried again before those behind it.
TEST_F (SoundsControllerTest, WholePlayerChangesLandInOrderAndAnOvertakenOneGoesBackToTheFront)
{
    host.prepareForDevice (48000.0, kBlock, 0, 0, "test");
    playPreset (0, "PAD");
    playPreset (1, "REESE");
    // The first copy is posted at once and the second has to wait. Copying a player onto itself is
    // refused and adds nothing, which leaves one in the queue.
    ASSERT_TRUE (control->copyWholePlayer (0, 10));
    ASSERT_TRUE (control->copyWholePlayer (1, 11));
    EXPECT_FALSE (control->copyWholePlayer (2, 2));
    EXPECT_EQ (control->wholePlayersQueued(), 1u) << "one snapshot at a time";

    // A scene launch queued behind the first is the newest: the engine adopts that.
    auto scene = kobu::makeOption();
    scene->ticket = 7;
    ASSERT_TRUE (host.engine.pushOption (std::move (scene)));
    block();
    EXPECT_FALSE (control->checkWholePlayerLanded());
    // The overtaken copy is back in the queue beside the one still waiting: 1 + 1 = 2.
    EXPECT_EQ (control->wholePlayersQueued(), 2u);
    EXPECT_NE (host.engine.strip (10).synth.nameText(), "PAD");

    // The order of the pairs is the point. Had the overtaken copy gone to the back, player 11
    // would have landed first and the check for PAD on player 10 would fail.
    for (const auto& [player, name] : { std::pair { 10, "PAD" }, std::pair { 11, "REESE" } })
    {
        // Each change needs its own round of posting, rendering and checking, since the next can't
        // be posted until the one before it has landed.
        control->postNextWholePlayer();
        ASSERT_TRUE (control->wholePlayerPending());
        block();
        ASSERT_TRUE (control->checkWholePlayerLanded()) << name;
        EXPECT_EQ (host.engine.strip (player).synth.nameText(), name);
    }
    EXPECT_EQ (control->wholePlayersQueued(), 0u);
    EXPECT_EQ (screenRefreshes, 0) << "players 11 and 12 are off the shown screen";
}

TEST_F (SoundsControllerTest, AWholePlayerDecodedAfterTheControllerWentIsDropped)
{
    kobu::ui::wholeplayer::Preset preset;
    preset.player.mode = kobu::ModeLoop;
    // The sample path is what sends this change through a worker. The synth favourite in the
    // earlier test had nothing to decode and was pending straight away.
    preset.player.samplePath = writeWav ("Loop.wav").toStdString();
    control->applyWholePlayer (4, preset, nullptr, nullptr);
    EXPECT_FALSE (control->wholePlayerPending()) << "its sample is read on a worker first";
    control.reset();
    settle (300);
    // No block is rendered in this test, so an option pushed by a late worker would still be
    // waiting in the engine and show here.
    EXPECT_FALSE (host.engine.optionQueued.load());
}
} // namespace
