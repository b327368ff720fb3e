// The decks and the DJ key without a window: a rig that renders nothing,
// the players' controller and the passes beneath, a library and a tracks
// store in the test's folder, eight strip rows and a master bar built alone.

#include "deck/DeckController.h"

#include "passes/PassesTesting.h"
#include "shell/DelayedCalls.h"
#include "shell/UiTestKit.h"
#include "strips/LoadingTesting.h"

#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/PathTags.h"

#include <gtest/gtest.h>

using kobu::test::LogMark;

namespace
{
const juce::String kDot = juce::String::fromUTF8 (" \xc2\xb7 ");

std::shared_ptr<const kobu::SampleData> silence (const std::string& path, double seconds)
{
    std::vector<float> frames ((size_t) (seconds * 8000.0), 0.0f);
    return std::make_shared<const kobu::SampleData> ("s", path, frames, frames, 8000.0f);
}

class DeckControllerTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        passes = std::make_unique<kobu::ui::PassesController> (host, players, ground.library,
            kobu::ui::MasterListen::ModelMaker {},
            kobu::ui::PassesController::Caches { ground.grooves, ground.shapes, ground.maps },
            kobu::test::quietPassesPort ([this]() -> kobu::tracks::TrackStore& { return control->tracks(); },
                [this] (const std::string& key) { return control->cachedTrackUser (key); }, noFolders));
        for (int i = 0; i < kobu::ui::Focus::kRows; ++i)
            rows.push_back (std::make_unique<kobu::ui::StripComponent> (i));
        masterBar = std::make_unique<kobu::ui::MasterBar> (host.transport);
        kobu::ui::DeckController::Port port;
        port.row = [this] (int row) { return rows[(size_t) row].get(); };
        port.editWindow = [] { return (kobu::ui::EditWindow*) nullptr; };
        port.masterBar = [this] { return masterBar.get(); };
        port.openEditWindow = [] (int) {};
        port.retuneToKey = [] (int, int) {};
        control = std::make_unique<kobu::ui::DeckController> (host, players, ground.control, *passes, ground.build,
                                                              ground.library, ground.focus, ground.status, uiHost,
                                                              std::move (port));
    }

    void TearDown() override
    {
        passes.reset();
        control.reset();
        UiTest::TearDown();
    }

    kobu::AudioHost host;
    kobu::ui::Players players;
    kobu::test::PlayersGround ground { host, players, folder };
    kobu::ui::DelayedCalls delays;
    kobu::ui::Host uiHost = kobu::ui::systemHost (delays);
    std::vector<juce::File> noFolders;
    std::vector<std::unique_ptr<kobu::ui::StripComponent>> rows;
    std::unique_ptr<kobu::ui::MasterBar> masterBar;
    std::unique_ptr<kobu::ui::DeckController> control;
    std::unique_ptr<kobu::ui::PassesController> passes;
};

TEST_F (DeckControllerTest, PlayAsTagsTheLibraryRowAndTheNextSyncLoadsTheDeck)
{
    const std::string path = "/music/set.wav";
    ground.library.put (std::vector<kobu::library::SampleTags> { kobu::library::tagsFromPath (path) });
    EXPECT_EQ (control->playsAsTrack (1), -1) << "no file";
    ground.control.loadStrip (1, juce::String (path), false, silence (path, 30.0));
    EXPECT_EQ (control->playsAsTrack (1), 0) << "30 s is no song";

    const LogMark mark;
    control->setPlayAs (1, true);
    EXPECT_EQ (control->playsAsTrack (1), 1);
    EXPECT_TRUE (passes->trackResults().at (path).isTrack);
    EXPECT_TRUE (mark.has ("track: strip 2" + kDot + "play set.wav as a track"));
    const auto* row = ground.library.find (path);
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->playAs.value, std::optional<int> (1));
    EXPECT_EQ (row->playAs.source, kobu::library::TagSource::user);

    control->syncDecks();
    EXPECT_TRUE (mark.has ("deck: strip 2 loads set.wav" + kDot + "no grid yet"));
    EXPECT_NE (control->trackSlotOf (1).deckTrack, nullptr);

    control->setPlayAs (1, false);
    EXPECT_EQ (control->playsAsTrack (1), 0);
    control->syncDecks();
    EXPECT_EQ (control->trackSlotOf (1).deckTrack, nullptr);
    EXPECT_TRUE (mark.has ("deck: strip 2 unloads" + kDot + "plays as a sample"));
}

TEST (DjKeyShiftTest, RelativeMinorsAreComparedAndSixGoesUp)
{
    struct Case
    {
        int track;
        bool trackMinor;
        int bar;
        bool barMinor;
        int shift;
    };
    const Case cases[] = {
        { 0, false, 9, true, 0 }, // C major under A minor
        { 0, false, 2, true, 5 }, // C major under D minor
        { 0, true, 2, true, 2 },  { 0, true, 6, true, 6 }, { 0, true, 7, true, -5 }, { 0, true, 5, true, 5 },
        { 4, true, 4, true, 0 },  { 11, false, 0, false, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::DeckController::linkShift (c.track, c.trackMinor, c.bar, c.barMinor), c.shift)
            << c.track << (c.trackMinor ? "m" : "") << " under " << c.bar << (c.barMinor ? "m" : "");
}

TEST_F (DeckControllerTest, WithoutATrackOnItsDeckAStripHasNoKeyAndIgnoresKeyByHand)
{
    const std::string path = "/music/loop.wav";
    ground.control.loadStrip (3, juce::String (path), false, silence (path, 8.0));
    control->syncDecks();
    EXPECT_EQ (control->playerKey (3).root, -1);
    control->setKeyByHand (3, 2);
    EXPECT_EQ (host.engine.strip (3).pitchSemitones.value.load(), 0.0f);
}
} // namespace
