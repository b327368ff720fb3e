#include "shell/MainComponentTesting.h"
#include "browser/SamplesPanel.h"

#include "kobu/LaunchOption.h"
#include "kobu/synth/PresetText.h"

namespace
{
using kobu::test::dispatchUntil;
using kobu::test::MainComponentFixture;

const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

class FavoriteTest : public MainComponentFixture
{
protected:
    static constexpr int kBlock = 256;

    void SetUp() override
    {
        MainComponentFixture::SetUp();
        rig.prepareForDevice (48000.0, kBlock, 0, 0, "test");
    }

    kobu::PlayerState& strip (int p) { return rig.engine.strip (p); }

    /** One block of the audio thread. */
    void block()
    {
        std::vector<float> l (kBlock), r (kBlock);
        rig.render (nullptr, 0, l.data(), r.data(), kBlock, nullptr, nullptr);
    }

    /** The audio thread adopts what is queued, then the slow tick looks. */
    bool landOne()
    {
        block();
        return main->sounds().checkWholePlayerLanded();
    }

    /** A favourite saved straight into the store. */
    void keep (const juce::String& name, const kobu::SessionData::Player& player)
    {
        kobu::ui::wholeplayer::Preset favourite;
        favourite.name = name.toStdString();
        favourite.player = player;
        juce::String error;
        ASSERT_TRUE (main->sounds().getFavoriteStore().save (favourite, error)) << error;
    }

    static kobu::SessionData::Player synthPlayer (const char* preset)
    {
        kobu::SessionData::Player p;
        p.mode = kobu::ModeSynth;
        p.synth = kobu::synth::readPresetText (kobu::synth::findFactoryPreset (preset)->text);
        p.poly = p.synth.poly; // as a capture has it
        return p;
    }
};

// ---- naming ----------------------------------------------------------------------------

TEST_F (FavoriteTest, SavingOnePlayerAgainCountsTheNameUp)
{
    ASSERT_TRUE (main->sounds().loadSynthPreset (0, "PAD"));
    for (int i = 0; i < 3; ++i)
        main->sounds().savePlayerFavorite (0);
    EXPECT_EQ (main->sounds().getFavoriteStore().names, juce::StringArray ({ "PAD", "PAD 2", "PAD 3" }));
    EXPECT_TRUE (logHas ("favorites: player 1 saved as PAD 3"));
    EXPECT_EQ (main->stripRow (0).flashedName(), "saved to favorites");
    EXPECT_EQ (main->getSamplesPanel().favorites().size(), 3u);

    // A player with nothing on it saves nothing.
    main->sounds().savePlayerFavorite (1);
    EXPECT_EQ (main->stripRow (1).flashedName(), "nothing to save");
    EXPECT_EQ (main->sounds().getFavoriteStore().names.size(), 3);
}

TEST_F (FavoriteTest, AFavouriteOfAReopenedProjectsStripKeepsTheSampleName)
{
    // The favourite's card carries the sample's own name after a reopen, as
    // one saved before the project was closed does.
    main->players().loadStrip (2, wav ("snare02.wav").getFullPathName(), true);
    ASSERT_TRUE (dispatchUntil ([&] { return main->players().sampleOf (2) != nullptr; }));
    EXPECT_EQ (main->sounds().captureWholePlayer (2).card.name, "snare02");

    const auto song = folder.getChildFile ("names.kobu");
    main->project().saveProjectTo (song, {});
    main->project().resetProject();
    ASSERT_TRUE (main->project().openProjectFile (song, true));
    ASSERT_NE (main->players().sampleOf (2), nullptr);
    main->sounds().savePlayerFavorite (2);
    ASSERT_EQ (main->sounds().getFavoriteStore().names.size(), 1);
    juce::String error;
    const auto saved = main->sounds().getFavoriteStore().load (main->sounds().getFavoriteStore().names[0], &error);
    ASSERT_TRUE (saved.has_value()) << error;
    EXPECT_EQ (saved->card.name, "snare02") << "strip caption: " << main->players().nameOf (2);

    // Put back on a strip, it reads as a fresh load does.
    ASSERT_TRUE (main->sounds().loadFavoriteOntoPlayer (main->sounds().getFavoriteStore().names[0], 5, error)) << error;
    ASSERT_TRUE (dispatchUntil ([&] {
        landOne();
        return logHas ("player: 6 landed whole");
    }));
    EXPECT_EQ (main->players().nameOf (5), "snare02");
}

TEST_F (FavoriteTest, ThePlayersListIsNewestFirstWithItsSummaryLines)
{
    keep ("OLD", synthPlayer ("PAD"));
    keep ("NEW", synthPlayer ("REESE"));
    keep ("MID", synthPlayer ("808"));
    const auto folder = main->sounds().getFavoriteStore().folder;
    const auto now = juce::Time::getCurrentTime();
    folder.getChildFile ("OLD.kobuplayer").setLastModificationTime (now - juce::RelativeTime::hours (3));
    folder.getChildFile ("MID.kobuplayer").setLastModificationTime (now - juce::RelativeTime::hours (2));
    folder.getChildFile ("NEW.kobuplayer").setLastModificationTime (now - juce::RelativeTime::hours (1));
    folder.getChildFile ("BROKEN.kobuplayer").replaceWithText ("{");

    main->sounds().publishFavorites();
    const auto& list = main->getSamplesPanel().favorites();
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0].name, "NEW");
    EXPECT_EQ (list[1].name, "MID");
    EXPECT_EQ (list[2].name, "OLD");
    EXPECT_EQ (list[2].detail, "PAD" + dot + "FX 0");
    EXPECT_EQ (list[0].kind, kobu::ModeSynth);
}

// The list is made from what the store already holds: a publish reads no
// favourite file again while it keeps the size and time it had when the store
// last read or wrote it, so its cost does not grow with the favourites kept.
TEST_F (FavoriteTest, ThePlayersListIsPublishedWithoutReadingTheFilesAgain)
{
    const char* presets[] = { "PAD", "REESE", "808" };
    for (int i = 0; i < 30; ++i)
        keep ("FAV " + juce::String (i), synthPlayer (presets[i % 3]));
    auto& store = main->sounds().getFavoriteStore();
    const auto folder = store.folder;
    const int start = store.filesRead();
    for (int round = 0; round < 3; ++round)
        main->sounds().publishFavorites();
    EXPECT_EQ (store.filesRead(), start) << "what was saved here is held, not read back";
    ASSERT_EQ (main->getSamplesPanel().favorites().size(), 30u);

    // Bytes that change while the size and time stay are not looked at:
    // the size and time decide, as they do for the library's rows.
    const auto same = folder.getChildFile ("FAV 0.kobuplayer");
    const auto time = same.getLastModificationTime();
    const auto length = (int) same.getSize();
    ASSERT_TRUE (same.replaceWithText (juce::String::repeatedString ("#", length)));
    ASSERT_TRUE (same.setLastModificationTime (time));
    main->sounds().publishFavorites();
    EXPECT_EQ (store.filesRead(), start);
    EXPECT_EQ (main->getSamplesPanel().favorites().size(), 30u);

    // A favourite changed or added by another copy of the program is read, once.
    kobu::FavoriteStore other (folder);
    kobu::ui::wholeplayer::Preset changed;
    changed.name = "FAV 1";
    changed.player = synthPlayer ("808");
    juce::String error;
    ASSERT_TRUE (other.save (changed, error)) << error;
    folder.getChildFile ("FAV 1.kobuplayer").setLastModificationTime (time + juce::RelativeTime::hours (1));
    changed.name = "NEW ONE";
    ASSERT_TRUE (other.save (changed, error)) << error;
    folder.getChildFile ("NEW ONE.kobuplayer").setLastModificationTime (time + juce::RelativeTime::hours (2));
    ASSERT_TRUE (folder.getChildFile ("BROKEN.kobuplayer").replaceWithText ("{"));
    main->sounds().publishFavorites();
    EXPECT_EQ (store.filesRead(), start + 3);
    const auto& list = main->getSamplesPanel().favorites();
    ASSERT_EQ (list.size(), 31u) << "the broken file is left out";
    EXPECT_EQ (list[0].name, "NEW ONE");
    EXPECT_EQ (list[1].name, "FAV 1");
    EXPECT_TRUE (list[1].detail.startsWith ("808")) << list[1].detail;
    for (int round = 0; round < 3; ++round)
        main->sounds().publishFavorites();
    EXPECT_EQ (store.filesRead(), start + 3) << "nor is a broken file read again while it stays as it is";

    ASSERT_TRUE (store.remove ("FAV 2"));
    main->sounds().publishFavorites();
    EXPECT_EQ (main->getSamplesPanel().favorites().size(), 30u);
    EXPECT_EQ (store.filesRead(), start + 3);
}

// ---- posting and landing ---------------------------------------------------------------

TEST_F (FavoriteTest, AFavouriteLandsWholeOnTheNextBlockWhileStopped)
{
    keep ("PAD", synthPlayer ("PAD"));
    juce::String error;
    ASSERT_TRUE (main->sounds().loadFavoriteOntoPlayer ("PAD", 2, error)) << error;
    EXPECT_TRUE (logHas ("favorites: PAD onto player 3"));
    EXPECT_TRUE (logHas ("player: 3 replaced whole, posted for bar "));
    EXPECT_TRUE (logHas (" (stopped: the next block)"));
    ASSERT_TRUE (main->sounds().wholePlayerPending());

    ASSERT_TRUE (landOne());
    EXPECT_FALSE (main->sounds().wholePlayerPending());
    EXPECT_EQ (strip (2).mode.load(), kobu::ModeSynth);
    EXPECT_EQ (strip (2).synth.nameText(), "PAD");
    EXPECT_TRUE (logHas ("player: 3 landed whole" + dot + "0 fields differ" + dot + "card same" + dot + "unmuted"));

    juce::String missing;
    EXPECT_FALSE (main->sounds().loadFavoriteOntoPlayer ("NOPE", 2, missing));
    EXPECT_EQ (missing, "no favourite called NOPE");
}

TEST_F (FavoriteTest, AMutedStripStaysMuted)
{
    keep ("PAD", synthPlayer ("PAD"));
    strip (3).mute = true;
    juce::String error;
    ASSERT_TRUE (main->sounds().loadFavoriteOntoPlayer ("PAD", 3, error));
    ASSERT_TRUE (landOne());
    EXPECT_TRUE (strip (3).mute.load());
    EXPECT_TRUE (logHas ("player: 4 landed whole" + dot + "0 fields differ" + dot + "card same" + dot + "MUTED"));
}

TEST_F (FavoriteTest, TwoQuickLoadsLandOneAfterTheOther)
{
    keep ("PAD", synthPlayer ("PAD"));
    keep ("REESE", synthPlayer ("REESE"));
    juce::String error;
    ASSERT_TRUE (main->sounds().loadFavoriteOntoPlayer ("PAD", 0, error));
    ASSERT_TRUE (main->sounds().loadFavoriteOntoPlayer ("REESE", 1, error));
    EXPECT_EQ (main->sounds().wholePlayersQueued(), 1u);

    ASSERT_TRUE (landOne());
    EXPECT_EQ (strip (0).synth.nameText(), "PAD");
    EXPECT_NE (strip (1).synth.nameText(), "REESE");
    ASSERT_TRUE (main->sounds().wholePlayerPending()) << "the second is posted once the first landed";
    ASSERT_TRUE (landOne());
    EXPECT_EQ (strip (1).synth.nameText(), "REESE");
    EXPECT_TRUE (logHas ("player: 2 landed whole" + dot + "0 fields differ"));
}

TEST_F (FavoriteTest, AnOvertakenChangeIsPostedAgainAndLandsLater)
{
    keep ("PAD", synthPlayer ("PAD"));
    juce::String error;
    ASSERT_TRUE (main->sounds().loadFavoriteOntoPlayer ("PAD", 5, error));
    // A scene launch queued behind it is the newest: the engine adopts that.
    auto scene = kobu::makeOption();
    scene->ticket = 7;
    ASSERT_TRUE (rig.engine.pushOption (std::move (scene)));
    EXPECT_FALSE (landOne());
    EXPECT_TRUE (logHas ("player: 6 not landed - another scene replaced it; posted again on the next free bar"));
    EXPECT_FALSE (main->sounds().wholePlayerPending());
    EXPECT_EQ (main->sounds().wholePlayersQueued(), 1u);

    main->sounds().postNextWholePlayer();
    ASSERT_TRUE (main->sounds().wholePlayerPending());
    ASSERT_TRUE (landOne());
    EXPECT_EQ (strip (5).synth.nameText(), "PAD");
}

TEST_F (FavoriteTest, AFullSnapshotRingPutsTheLoadBackAtTheFront)
{
    keep ("PAD", synthPlayer ("PAD"));
    while (rig.engine.pushOption (kobu::makeOption()))
    {
    }
    rig.engine.optionQueued = false; // as if the flag had been read before the ring filled
    juce::String error;
    ASSERT_TRUE (main->sounds().loadFavoriteOntoPlayer ("PAD", 6, error));
    EXPECT_FALSE (main->sounds().wholePlayerPending());
    EXPECT_EQ (main->sounds().wholePlayersQueued(), 1u);

    block(); // the audio thread empties the ring
    ASSERT_TRUE (dispatchUntil ([&] { return main->sounds().wholePlayerPending(); })) << "a later tick posts it";
    ASSERT_TRUE (dispatchUntil ([&] {
        block();
        return ! main->sounds().wholePlayerPending();
    }));
    EXPECT_EQ (strip (6).synth.nameText(), "PAD");
    EXPECT_TRUE (logHas ("player: 7 landed whole"));
}

// ---- edge cases -------------------------------------------------------------------------

TEST_F (FavoriteTest, CopiesOntoItselfOrBeyondThePlayersAreRefused)
{
    const auto before = kobu::readDiagnostics();
    EXPECT_FALSE (main->sounds().copyWholePlayer (2, 2));
    EXPECT_FALSE (main->sounds().copyWholePlayer (2, 24));
    EXPECT_FALSE (main->sounds().copyWholePlayer (-1, 3));
    EXPECT_EQ (kobu::readDiagnostics(), before);
    EXPECT_FALSE (main->sounds().wholePlayerPending());

    ASSERT_TRUE (main->sounds().loadSynthPreset (0, "RISER"));
    ASSERT_TRUE (main->sounds().copyWholePlayer (0, 9));
    EXPECT_TRUE (logHas ("player: 1 copied whole onto 10"));
    ASSERT_TRUE (landOne());
    EXPECT_EQ (strip (9).synth.nameText(), "RISER");
    EXPECT_TRUE (main->sounds().synthChosenOf (9));
}

TEST_F (FavoriteTest, KitPadsWhoseFilesAreGoneLandEmptyAndFlaggedMissing)
{
    kobu::SessionData::Player p;
    p.mode = kobu::ModeKit;
    p.kit.name = "HALF";
    p.kit.paths[0] = wav ("Kick.wav").getFullPathName().toStdString();
    p.kit.paths[1] = sounds.getChildFile ("deleted.wav").getFullPathName().toStdString();
    keep ("HALF", p);
    juce::String error;
    ASSERT_TRUE (main->sounds().loadFavoriteOntoPlayer ("HALF", 4, error));
    ASSERT_TRUE (dispatchUntil ([&] { return main->sounds().wholePlayerPending(); }));
    ASSERT_TRUE (landOne());
    ASSERT_NE (main->sounds().kitSetOf (4), nullptr);
    EXPECT_NE (main->sounds().kitSetOf (4)->pads[0], nullptr);
    EXPECT_EQ (main->sounds().kitSetOf (4)->pads[1], nullptr);
    EXPECT_TRUE (main->sounds().kitMissingOf (4)[1]);
    EXPECT_FALSE (main->sounds().kitMissingOf (4)[0]);
    EXPECT_EQ (main->sounds().kitOf (4).name, "HALF");
    EXPECT_EQ (main->stripRow (4).kitFace().tile (1).sampleState, kobu::ui::PadInfo::missing);
}

TEST_F (FavoriteTest, AKitlessFavouriteOnAKitStripLeavesNoKitBehind)
{
    kobu::SessionData::Player kit;
    kit.mode = kobu::ModeKit;
    kit.kit.name = "OLD";
    kit.kit.paths[0] = wav ("Kick.wav").getFullPathName().toStdString();
    keep ("OLD KIT", kit);
    keep ("PAD", synthPlayer ("PAD"));
    juce::String error;
    ASSERT_TRUE (main->sounds().loadFavoriteOntoPlayer ("OLD KIT", 7, error));
    ASSERT_TRUE (dispatchUntil ([&] { return main->sounds().wholePlayerPending(); }));
    ASSERT_TRUE (landOne());
    ASSERT_EQ (main->sounds().kitOf (7).name, "OLD");

    ASSERT_TRUE (main->sounds().loadFavoriteOntoPlayer ("PAD", 7, error));
    ASSERT_TRUE (landOne());
    EXPECT_EQ (main->sounds().kitOf (7).name, "");
    EXPECT_FALSE (main->sounds().kitOf (7).hasAnyPad());
    EXPECT_EQ (main->sounds().kitSetOf (7), nullptr);
    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.fromLastOccurrenceOf ("player: 8 landed whole", false, false)
                     .startsWith (dot + "0 fields differ" + dot + "card same"))
        << log;
}
} // namespace

#include "AllocationCounter.h"

#include <thread>

namespace
{
TEST_F (FavoriteTest, TheAudioCallbackNeitherAllocatesNorFreesWhileWholePlayersLand)
{
    keep ("PAD", synthPlayer ("PAD"));
    keep ("REESE", synthPlayer ("REESE"));
    std::atomic<bool> stop { false };
    std::atomic<size_t> allocations { 0 }, frees { 0 };
    std::thread audio ([&] {
        std::vector<float> l (kBlock), r (kBlock);
        kobu::test::ScopedAllocationCounter counter;
        while (! stop.load())
        {
            rig.render (nullptr, 0, l.data(), r.data(), kBlock, nullptr, nullptr);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        allocations = counter.count();
        frees = counter.freeCount();
    });
    juce::String error;
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE (main->sounds().loadFavoriteOntoPlayer (i % 2 == 0 ? "PAD" : "REESE", i % 8, error));
        settle (20); // the main timer posts, checks and lands
    }
    dispatchUntil ([&] { return ! main->sounds().wholePlayerPending() && main->sounds().wholePlayersQueued() == 0; });
    stop = true;
    audio.join();
    EXPECT_FALSE (main->sounds().wholePlayerPending());
    EXPECT_EQ (main->sounds().wholePlayersQueued(), 0u);
    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (frees.load(), 0u);
}
} // namespace
