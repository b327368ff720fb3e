// The decks' views: what the deck controller's Port asks of a view lands on
// that strip row's or the edit window's widgets and on no other, and a
// window not built yet (or bound to no player) is left alone.

#include "strips/DeckViews.h"

#include "common/UiTestKit.h"
#include "edit/EditWindow.h"
#include "look/Theme.h"
#include "strips/StripComponent.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using kobu::ui::DeckController;
constexpr int kWindow = DeckController::kEditWindow;

class DeckViewsTest : public kobu::test::UiTest
{
protected:
    // The base class sets up first, because fresh() builds widgets straight away.
    void SetUp() override
    {
        UiTest::SetUp();
        fresh();
    }

    /** Eight fresh rows and a fresh window bound to the player. */
    void fresh()
    {
        // A test may call this repeatedly: old rows and window are replaced, so nothing shown
        // earlier can be mistaken for the effect of a later call.
        rows.clear();
        for (int i = 0; i < kobu::ui::Focus::kRows; ++i)
            rows.push_back (std::make_unique<kobu::ui::StripComponent> (i));
        window = std::make_unique<kobu::ui::EditWindow>();
        window->setSize (900, 300);
        window->bind (&player, 3, theme::stripHues[3]);
        // Emptying the Port drops callbacks from an earlier call. showDecksOn then fills its own
        // part, and the rest stays empty.
        port = {};
        // The window accessor reads built on every call, so a test can hide or reveal the window
        // later without filling the Port again. The row accessor indexes without a check, so only
        // rows 0 to 7 may be named.
        kobu::ui::showDecksOn (port, [this] (int row) { return rows[(size_t) row].get(); },
                               [this] { return built ? window.get() : nullptr; });
    }

    /** A face with a track on a known grid. */
    static kobu::ui::TrackFaceState trackFace()
    {
        kobu::ui::TrackFaceState face;
        // 240000 frames at a rate of 8000 last 30 seconds, which is 60 beats at the tempo of 120
        // set below. The samples are silent, as the tests read widget state and not sound.
        const auto frames = (size_t) (8000 * 30);
        face.sample = std::make_shared<const kobu::SampleData> ("t", "/t.wav", std::vector<float> (frames, 0.0f),
                                                                std::vector<float> (frames, 0.0f), 8000.0f);
        face.tempo = 120.0;
        face.gridKnown = true;
        face.cues[1].bar = 8;
        return face;
    }

    // Declared before the rows and the window, so it is destroyed after them; both are handed its
    // address.
    kobu::PlayerState player;
    std::vector<std::unique_ptr<kobu::ui::StripComponent>> rows;
    std::unique_ptr<kobu::ui::EditWindow> window;
    // False makes the window accessor answer null although the window object still exists, so a
    // test can check that it stayed untouched.
    bool built = true;
    DeckController::Port port;
};

// Every kind of state is shown once on row 5 and once on the window, and each time all eight rows
// and the window are read back. A callback that reaches too many views fails as surely as one that
// reaches none.
TEST_F (DeckViewsTest, EachShowLandsOnTheViewItNamesAndOnNoOther)
{
    // What each view shows of one kind of state, read off its widgets.
    struct Show
    {
        const char* what;
        std::function<void (int view)> show;
        std::function<bool (kobu::ui::StripComponent&)> onRow;
        std::function<bool (kobu::ui::EditWindow&)> onWindow;
    };
    kobu::ui::StemState stems;
    stems.available = true;
    stems.mask = 5;
    kobu::ui::KeyState key;
    key.key = 7;
    key.linked = true;
    const auto face = trackFace();
    // The shown values must differ from what fresh widgets hold, or the checks on untouched views
    // would fail. Loop index 6, for instance, stands against the 3 a fresh window starts with.
    const Show shows[] = {
        { "settings", [&] (int v) { port.showSettings (v, kobu::ui::deck::Now, 6, 1); },
          [] (auto& r) { return r.deckControls().shownLoopIndex() == 6 && r.deckControls().shownJumpIndex() == 1; },
          [] (auto& w) { return w.deckControls().shownLoopIndex() == 6 && w.deckControls().shownJumpIndex() == 1; } },
        { "cues", [&] (int v) { port.showCues (v, face.cues); },
          [] (auto& r) { return r.deckControls().shownCues()[1].bar == 8; },
          [] (auto& w) { return w.deckControls().shownCues()[1].bar == 8; } },
        // The window's deck controls take the face's track: QUANT is usable on a known grid.
        { "face", [&] (int v) { port.showFace (v, face, player); },
          [&] (auto& r) { return r.trackFaceView().shownState() == face && r.trackFaceView().player == &player; },
          [&] (auto& w) {
              return w.trackFaceView()->shownState() == face && w.deckControls().quantChip().clickable;
          } },
        { "stems", [&] (int v) { port.showStems (v, stems); },
          [&] (auto& r) {
              return r.stemPickerControl().getState() == stems && r.deckControls().stemPicker().getState() == stems;
          },
          [&] (auto& w) { return w.stemPicker()->getState() == stems && w.deckControls().stemPicker().getState() == stems; } },
        { "key", [&] (int v) { port.showKey (v, key, theme::stripHues[1]); },
          [&] (auto& r) { return r.controlRow().keyState == key; },
          [&] (auto& w) { return w.controlRow().keyState == key; } },
    };
    for (const auto& s : shows)
    {
        // Without new widgets the row 5 result of one kind would still be there when the window is
        // checked.
        fresh();
        s.show (5);
        for (int r = 0; r < kobu::ui::Focus::kRows; ++r)
            EXPECT_EQ (s.onRow (*rows[(size_t) r]), r == 5) << s.what << " on row 5, row " << r;
        EXPECT_FALSE (s.onWindow (*window)) << s.what << " on row 5";

        fresh();
        s.show (kWindow);
        EXPECT_TRUE (s.onWindow (*window)) << s.what << " on the window";
        for (int r = 0; r < kobu::ui::Focus::kRows; ++r)
            EXPECT_FALSE (s.onRow (*rows[(size_t) r])) << s.what << " on the window, row " << r;
    }
}

// Walks the order a grid edit needs: turn the window to Sample, give its face a track and track
// mode, then open the edit.
TEST_F (DeckViewsTest, TheGridEditTurnsTheWindowToItsSampleViewAndOpensItsFacesGridEdit)
{
    // Starting from Roll makes the turn to Sample observable.
    window->setView (kobu::ui::EditWindow::Roll);
    port.showSampleView();
    EXPECT_EQ (window->view(), kobu::ui::EditWindow::Sample);
    ASSERT_NE (window->trackFaceView(), nullptr);
    port.showFace (kWindow, trackFace(), player);
    port.showTrackMode (kWindow, true, 120.0);
    // Neither the face nor track mode opens the grid edit by itself, so the true below can only
    // come from openGridEdit.
    EXPECT_FALSE (window->trackFaceView()->isGridEditOn());
    port.openGridEdit();
    EXPECT_TRUE (window->trackFaceView()->isGridEditOn());
}

TEST_F (DeckViewsTest, AWindowNotBuiltOrWithoutAFaceIsLeftAlone)
{
    const auto face = trackFace();
    // Calls each callback showDecksOn installs that can concern the window; showTrackTexts is
    // absent because it reaches rows only. Null peak sources and empty states also show that such
    // input gets through without a crash.
    const auto everyShow = [&] {
        port.showSettings (kWindow, kobu::ui::deck::Now, 6, 1);
        port.showCues (kWindow, face.cues);
        port.showFace (kWindow, face, player);
        port.showStems (kWindow, {});
        port.showStemPeaks (kWindow, nullptr, 0, nullptr, nullptr);
        port.showReadyBlocks (kWindow, { true, false }, 4096);
        port.showKey (kWindow, {}, {});
        port.refreshControls (kWindow);
        port.showTrackMode (kWindow, true, 120.0);
        port.showSampleView();
        port.openGridEdit();
    };
    built = false;
    everyShow();
    // The loop index is still the initial 3 and not the 6 just sent, since the accessor answered
    // null.
    EXPECT_EQ (window->deckControls().shownLoopIndex(), 3) << "the window not built hears nothing";

    // Bound to no player, the window has no track face: the rest still reaches it.
    built = true;
    // Binding no player takes the track face away but leaves the deck controls, which separates
    // the two null checks: no window, and a window with no face.
    window->bind (nullptr, -1, theme::stripHues[0]);
    ASSERT_EQ (window->trackFaceView(), nullptr);
    everyShow();
    EXPECT_EQ (window->deckControls().shownLoopIndex(), 6);
    EXPECT_EQ (window->deckControls().shownCues()[1].bar, 8);
}
} // namespace
