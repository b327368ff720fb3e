// The decks and the DJ key without a window: a rig that renders nothing,
// the players' controller and the passes beneath, a library and a tracks
// store in the test's folder, eight strip rows and a master bar built alone.

#include "deck/DeckController.h"

#include "common/UiTestKit.h"
#include "deck/DeckTesting.h"
#include "look/DelayedCalls.h"

#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/PathTags.h"

#include <gtest/gtest.h>

using kobu::test::LogMark;

namespace
{
const juce::String kDot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Both channels are the same run of zeros at 8000 frames a second, so 30 s gives 240000 frames.
// The tests need just the length and the path, since those decide whether a strip counts as a
// song.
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
        // Built here and not as a member initialiser, so that the base fixture is set up first and
        // a derived fixture can replace it.
        decks = std::make_unique<kobu::test::DecksGround> (host, players, ground, uiHost);
    }

    void TearDown() override
    {
        // The decks go before the base tears down, because they were built on the host, players
        // and ground that the fixture still holds.
        decks.reset();
        UiTest::TearDown();
    }

    kobu::AudioHost host;
    kobu::ui::Players players;
    kobu::test::PlayersGround ground { host, players, folder };
    kobu::ui::DelayedCalls delays;
    kobu::ui::Host uiHost = kobu::ui::systemHost (delays);
    std::unique_ptr<kobu::test::DecksGround> decks;
};

// Follows one choice from the tag to the deck and back. setPlayAs changes the pass result and the
// library row at once, but the deck itself moves at the next syncDecks, which is why each half of
// the test syncs before it looks at deckTrack.
TEST_F (DeckControllerTest, PlayAsTagsTheLibraryRowAndTheNextSyncLoadsTheDeck)
{
    const std::string path = "/music/set.wav";
    // The row must be there beforehand: setPlayAs tags a row it finds and adds none for an unknown
    // file.
    ground.library.put (std::vector<kobu::library::SampleTags> { kobu::library::tagsFromPath (path) });
    EXPECT_EQ (decks->control->playsAsTrack (1), -1) << "no file";
    ground.control.loadStrip (1, juce::String (path), false, silence (path, 30.0));
    EXPECT_EQ (decks->control->playsAsTrack (1), 0) << "30 s is no song";

    const LogMark mark;
    decks->control->setPlayAs (1, true);
    EXPECT_EQ (decks->control->playsAsTrack (1), 1);
    EXPECT_TRUE (decks->passes->trackResults().at (path).isTrack);
    // Strips count from 0 in the code and from 1 in the log, so strip 1 is written as strip 2.
    EXPECT_TRUE (mark.has ("track: strip 2" + kDot + "play set.wav as a track"));
    const auto* row = ground.library.find (path);
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->playAs.value, std::optional<int> (1));
    EXPECT_EQ (row->playAs.source, kobu::library::TagSource::user);

    decks->control->syncDecks();
    EXPECT_TRUE (mark.has ("deck: strip 2 loads set.wav" + kDot + "no grid yet"));
    EXPECT_NE (decks->control->trackSlotOf (1).deckTrack, nullptr);

    decks->control->setPlayAs (1, false);
    EXPECT_EQ (decks->control->playsAsTrack (1), 0);
    // With the result now saying "sample" and a track still on the deck, the sync takes the unload
    // branch.
    decks->control->syncDecks();
    EXPECT_EQ (decks->control->trackSlotOf (1).deckTrack, nullptr);
    EXPECT_TRUE (mark.has ("deck: strip 2 unloads" + kDot + "plays as a sample"));
}

// Checks the whole result range of linkShift, -5 to 6, with a case on each side of both folds.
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
    // For C major under D minor, the major key counts as 0 and D minor as 5, so the shift is 5. C
    // minor to F sharp minor stays at 6, while C minor to G minor is 7 and folds to -5. B major to
    // C major is -11 and folds to 1.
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

// An 8 s loop stays a sample, so the sync leaves the deck empty. The key is then -1, and
// setKeyByHand returns before it writes a pitch.
TEST_F (DeckControllerTest, WithoutATrackOnItsDeckAStripHasNoKeyAndIgnoresKeyByHand)
{
    const std::string path = "/music/loop.wav";
    ground.control.loadStrip (3, juce::String (path), false, silence (path, 8.0));
    decks->control->syncDecks();
    EXPECT_EQ (decks->control->playerKey (3).root, -1);
    decks->control->setKeyByHand (3, 2);
    EXPECT_EQ (host.engine.strip (3).pitchSemitones.value.load(), 0.0f);
}
} // namespace

namespace
{
/** The decks' views as a list of what each was asked to show, "window" for the edit window. */
struct ViewCalls
{
    // Needed to turn the PlayerState handed to showFace back into a strip number.
    kobu::AudioHost& host;
    std::vector<std::string> calls;

    // Writes one call as text, for example "face window of strip 2", so that a whole route can be
    // compared as a list.
    void note (const char* what, int view, const std::string& more = {})
    {
        calls.push_back (std::string (what) + " "
                         + (view == kobu::ui::DeckController::kEditWindow ? std::string ("window") : std::to_string (view))
                         + more);
    }

    // The quiet views go in first and four of them are then replaced by recorders. The recorders
    // capture this object, so it must outlive the port they are put in.
    void fill (kobu::ui::DeckController::Port& port)
    {
        kobu::test::quietDeckViews (port);
        port.showSettings = [this] (int view, kobu::ui::deck::Launch, int, int) { note ("settings", view); };
        port.showCues = [this] (int view, const kobu::ui::deck::Cues&) { note ("cues", view); };
        port.showFace = [this] (int view, const kobu::ui::TrackFaceState&, kobu::PlayerState& player) {
            // The player is found by its address among the engine's strips. Should none match, the
            // text carries kPlayers, which no expected list contains.
            int strip = 0;
            while (strip < kobu::ui::Players::kPlayers && &host.engine.strip (strip) != &player)
                ++strip;
            note ("face", view, " of strip " + std::to_string (strip));
        };
        port.refreshControls = [this] (int view) { note ("refresh", view); };
    }
};

class DeckViewsRouteTest : public DeckControllerTest
{
protected:
    void SetUp() override
    {
        DeckControllerTest::SetUp();
        // The rig built by the base goes first, so that two sets of decks never stand on the same
        // host and players.
        decks.reset();
        decks = std::make_unique<kobu::test::DecksGround> (host, players, ground, uiHost, kobu::ui::MasterListen::ModelMaker {},
                                                           [this] (kobu::ui::DeckController::Port& port) { views.fill (port); });
    }

    // Destroyed before the base's members, which is fine for the port's recorders because TearDown
    // has already reset the decks by then.
    ViewCalls views { host, {} };
};

// The lists are compared whole, so the order of the calls is checked too: the row's cues, the
// row's face, then the window's face and cues.
TEST_F (DeckViewsRouteTest, AStripShowsOnItsRowOfTheShownScreenAndOnTheEditWindowOnlyWhileItShowsThatRow)
{
    using Calls = std::vector<std::string>;
    struct Case
    {
        const char* what;
        // The edit channel is a row from 0 to 7, not a strip, and -1 means that the window is
        // closed.
        int screen, editChannel;
        std::function<void (kobu::ui::DeckController&)> act;
        Calls calls;
    };
    // With eight rows to a screen, strip 10 is row 2 of screen 1 and strip 21 is row 5 of screen
    // 2. Note that refreshDeck takes a row, so its 8 is out of range, while the other calls take a
    // strip.
    const Case cases[] = {
        { "settings, window closed", 0, -1, [] (auto& d) { d.pushDeckSettings (2); }, { "settings 2" } },
        { "settings, window on the row", 0, 2, [] (auto& d) { d.pushDeckSettings (2); }, { "settings 2", "settings window" } },
        { "settings, window on another row", 0, 3, [] (auto& d) { d.pushDeckSettings (2); }, { "settings 2" } },
        { "settings of a strip on another screen", 0, 2, [] (auto& d) { d.pushDeckSettings (10); }, {} },
        { "settings on the second screen", 1, 2, [] (auto& d) { d.pushDeckSettings (10); },
          { "settings 2", "settings window" } },
        { "cues and faces", 0, 2, [] (auto& d) { d.pushCuesToDeck (2); },
          { "cues 2", "face 2 of strip 2", "face window of strip 2", "cues window" } },
        { "cues and faces on the third screen", 2, -1, [] (auto& d) { d.pushCuesToDeck (21); },
          { "cues 5", "face 5 of strip 21" } },
        { "a row read again", 0, 5, [] (auto& d) { d.refreshDeck (5); }, { "refresh 5", "refresh window" } },
        { "no such row", 0, 5, [] (auto& d) { d.refreshDeck (8); }, {} },
        { "a pitch by the DJ key", 1, 3, [] (auto& d) { d.setDeckPitch (11, 1.0f); }, { "refresh 3", "refresh window" } },
        { "a pitch of a strip not shown", 0, 3, [] (auto& d) { d.setDeckPitch (11, 1.0f); }, {} },
    };
    for (const auto& c : cases)
    {
        ground.focus.screen = c.screen;
        ground.focus.editChannel = c.editChannel;
        // The cases share one controller, so the list is emptied before each of them.
        views.calls.clear();
        c.act (*decks->control);
        EXPECT_EQ (views.calls, c.calls) << c.what;
    }
}
} // namespace
