// The share dialog without a window: what keeps SHARE from being pressed,
// the message band's texts and bar, the keys in each state, the locked
// controls and where every band and button sits.

#include "SharePanel.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using kobu::share::What;
using kobu::ui::SharePanel;
using State = kobu::ui::ShareState;

// Each test gets its own panel, with five of its callbacks wired to counters and lists. A test
// drives the panel through its public methods or a child's onClick, then reads what was recorded
// and what the panel shows. Nothing answers the callbacks here, so a test calls setTarget,
// showSending and the other setters itself, where the share flow would.
class SharePanelTest : public kobu::test::UiTest
{
protected:
    // The callbacks capture the fixture and are in place before open, so a report made while
    // opening is recorded as well.
    void SetUp() override
    {
        UiTest::SetUp();
        panel = std::make_unique<SharePanel>();
        // The idle text joins this host with "/play", so the expected sentence in the first test
        // depends on it.
        panel->setSiteHost ("share.example");
        panel->onClose = [this] { ++closes; };
        panel->onCancel = [this] { ++cancels; };
        panel->onShare = [this] { ++shares; };
        panel->onWhat = [this] (What w) { whats.push_back (w); };
        panel->onStep = [this] (int d) { steps.push_back (d); };
        panel->onArtistChanged = [this] (const juce::String& a) { artists.add (a); };
        panel->open ({ What::Row, 2, "SONG 3" }, "Someone");
        // Neither first nor last in the grid, so both arrows can step; the locking test needs that
        // for its -1 and 1.
        panel->setTarget ({ What::Row, 2, "SONG 3" }, false, false);
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the panel goes while whatever the base class set up still
        // stands, and before the counters its callbacks write to.
        panel.reset();
        UiTest::TearDown();
    }

    /** Ready to share: a title, an artist, the tick and five loops. */
    void ready()
    {
        // The empty problem and the false at the end mean that the plan can be sent and that no
        // samples are still loading.
        panel->setCounts (3, 2, 5, 1, 12.34, "Verse 8 bars", {}, false);
        // toggleTick flips, so calling it on a ticked panel would take the consent away; the check
        // makes ready() repeatable.
        if (! panel->isTicked())
            panel->toggleTick();
    }

    /** As typing does: the field's change notice arrives on the message loop. */
    static void typeInto (juce::TextEditor& field, const juce::String& text)
    {
        // The true asks the editor to send its change notice. Without it the panel would not hear
        // of the edit and would keep treating the title as untouched.
        field.setText (text, true);
        settle();
    }

    // Runs the message loop for three short rounds, so notices posted by the fields reach the
    // panel before a test checks it.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    // Held by pointer so that it is built after the base SetUp and destroyed before the base
    // TearDown.
    std::unique_ptr<SharePanel> panel;
    // These run on through a whole test; a test that checks several cases resets them itself or
    // counts on the running total.
    int closes = 0, cancels = 0, shares = 0;
    std::vector<What> whats;
    std::vector<int> steps;
    // One entry for each report of the artist's name, in order, so the last one is the current
    // value.
    juce::StringArray artists;
};

// Starts each case from a panel that may share and spoils it with one change, then expects the
// same sentence from validate and the message band, and a main button that does nothing.
TEST_F (SharePanelTest, TheChecksNameTheFirstThingMissingAndOnlyThenLetSharePass)
{
    ready();
    const juce::String idle = "Ready. Anyone with the link will be able to play it on share.example/play.";
    EXPECT_EQ (panel->validate(), "");
    EXPECT_EQ (panel->showProgress(), idle);
    EXPECT_TRUE (panel->mainButton().isClickable());

    struct Case
    {
        // Names the case in a failure's output; it plays no part in the check.
        const char* what;
        std::function<void (SharePanel&)> change;
        juce::String expected;
    };
    const Case cases[] = {
        { "a planner problem outranks an empty title",
            [] (SharePanel& p)
            {
                // The title is emptied too, so two checks fail at once and the result shows which
                // one is named.
                p.titleField().setText ("", true);
                p.setCounts (3, 2, 5, 1, 12.34, "", "Too many sections: 257, and a share can have 256.", false);
            },
            "Too many sections: 257, and a share can have 256." },
        { "an empty title", [] (SharePanel& p) { p.titleField().setText ("", true); }, "Add a title." },
        { "a blank title", [] (SharePanel& p) { p.titleField().setText ("  \t ", true); }, "Add a title." },
        { "a blank artist", [] (SharePanel& p) { p.artistField().setText (" ", true); }, "Add your artist name." },
        { "unticked", [] (SharePanel& p) { p.toggleTick(); }, "Tick the box to share." },
        { "ticked while reading", [] (SharePanel& p) { p.setCounts (3, 2, 5, 1, 12.34, "", {}, true); },
            juce::String::fromUTF8 ("Reading the samples\xe2\x80\xa6") },
        { "no loops", [] (SharePanel& p) { p.setCounts (1, 0, 0, 0, 0.0, "", {}, false); },
            "Nothing plays here yet." },
    };
    for (const auto& c : cases)
    {
        // Opening again brings back the title, the artist and an unticked box, so one case's
        // change can't leak into the next.
        panel->open ({ What::Row, 2, "SONG 3" }, "Someone");
        ready();
        c.change (*panel);
        // Cases that edit a field need their change notice delivered before the button's state is
        // read.
        settle();
        EXPECT_EQ (panel->validate(), c.expected) << c.what;
        EXPECT_EQ (panel->showProgress(), c.expected) << c.what;
        EXPECT_FALSE (panel->mainButton().isClickable()) << c.what;
        // Called directly, past the disabled button, to show that pressMain itself refuses while a
        // check fails.
        panel->pressMain();
        // Never reset in the loop, so a press let through in one case would fail the later ones
        // too.
        EXPECT_EQ (shares, 0) << c.what;
    }

    panel->open ({ What::Row, 2, "SONG 3" }, "Someone");
    ready();
    panel->pressMain();
    EXPECT_EQ (shares, 1);
}

// Walks one panel through the stages without reopening it, so each setter has to replace what the
// previous stage showed.
TEST_F (SharePanelTest, TheBandTellsTheStageAndTheBarItsShare)
{
    // The text names the loop being worked on, the bar counts the finished ones: with 2 of 5 done
    // it reads "3 of 5" while the bar stands at 2 / 5 = 0.4.
    panel->showRendering (0, 1);
    EXPECT_EQ (panel->showProgress(), "RENDERING  1 of 1 loops");
    EXPECT_EQ (panel->progressFraction(), 0.0f);
    panel->showRendering (2, 5);
    EXPECT_EQ (panel->showProgress(), "RENDERING  3 of 5 loops");
    EXPECT_FLOAT_EQ (panel->progressFraction(), 0.4f);
    // With all 4 done there is no fifth loop to name, so the number stops at the total.
    panel->showRendering (4, 4);
    EXPECT_EQ (panel->showProgress(), "RENDERING  4 of 4 loops");
    EXPECT_EQ (panel->progressFraction(), 1.0f);
    // A total of 0 must give an empty bar and not a division by zero.
    panel->showRendering (0, 0);
    EXPECT_EQ (panel->progressFraction(), 0.0f);

    // Sizes come in bytes and show in units of 1048576: 52428800 is 50.0 and 1572864 is 1.5.
    panel->showSending (0, 52428800);
    EXPECT_EQ (panel->showProgress(), "SENDING  0.0 of 50.0 MB");
    panel->showSending (1572864, 3145728);
    EXPECT_EQ (panel->showProgress(), "SENDING  1.5 of 3.0 MB");
    EXPECT_FLOAT_EQ (panel->progressFraction(), 0.5f);
    panel->showSending (100, 0);
    EXPECT_EQ (panel->progressFraction(), 0.0f) << "a total of 0 keeps the bar empty";
    EXPECT_EQ (panel->mainButton().getText(), "SHARING");
    EXPECT_FALSE (panel->mainButton().isClickable());

    panel->showPublishing();
    EXPECT_EQ (panel->showProgress(), "PUBLISHING");
    // Publishing has no count of its own, so the bar stays full.
    EXPECT_EQ (panel->progressFraction(), 1.0f);

    panel->showDone ("https://share.example/play/w1");
    EXPECT_EQ (panel->showProgress(), "Shared. Anyone with this link can play it: https://share.example/play/w1");
    EXPECT_EQ (panel->mainButton().getText(), "COPY");

    // The summary is built from the counts alone, so it can be checked while the state is still
    // done. 12.34 shows with one decimal as 12.3.
    panel->setCounts (3, 2, 5, 1, 12.34, "Verse 8 bars", {}, false);
    EXPECT_EQ (panel->countsLine(), juce::String::fromUTF8 ("3 sections \xc2\xb7 2 players \xc2\xb7 5 loops \xc2\xb7 1 MIDI "
                                                            "\xc2\xb7 \xe2\x89\x88 12.3 MB"));
    panel->setCounts (1, 1, 1, 0, 0.04, "", {}, false);
    EXPECT_EQ (panel->countsLine(), juce::String::fromUTF8 ("1 section \xc2\xb7 1 player \xc2\xb7 1 loop \xc2\xb7 0 MIDI "
                                                            "\xc2\xb7 \xe2\x89\x88 0.0 MB"))
        << "no plural for one, and MIDI never takes one";

    // The box is unticked here, yet the failure's sentence shows: the checks take over the band
    // only once the state is idle again.
    panel->showFailure (State::refused, "The server refused this share, so nothing is public.");
    EXPECT_EQ (panel->showProgress(), "The server refused this share, so nothing is public.");
    panel->showMessage ("Stopped. Nothing is public.");
    EXPECT_EQ (panel->getState(), State::idle);
    EXPECT_EQ (panel->showProgress(), "Tick the box to share.") << "a check outranks the message";
    // Ticking in idle keeps the message, whereas a tick after a failure clears it.
    ready();
    EXPECT_EQ (panel->showProgress(), "Stopped. Nothing is public.");
}

// Esc and CANCEL must do the same thing in each state, so every case uses both and expects twice
// its count.
TEST_F (SharePanelTest, EscClosesCancelsOrWaitsAndIsAlwaysTaken)
{
    const juce::KeyPress esc (juce::KeyPress::escapeKey);
    struct Case
    {
        const char* what;
        std::function<void (SharePanel&)> into;
        // Expected calls for a single way out; publishing has 0 and 0, as it can be neither closed
        // nor cancelled.
        int closes, cancels;
        bool closeEnabled, cancelVisible;
    };
    const Case cases[] = {
        { "idle", [] (SharePanel&) {}, 1, 0, true, true },
        { "rendering", [] (SharePanel& p) { p.showRendering (0, 3); }, 0, 1, true, true },
        { "sending", [] (SharePanel& p) { p.showSending (10, 100); }, 0, 1, true, true },
        { "publishing", [] (SharePanel& p) { p.showPublishing(); }, 0, 0, false, false },
        { "done", [] (SharePanel& p) { p.showDone ("https://share.example/play/w1"); }, 1, 0, true, false },
        { "failed", [] (SharePanel& p) { p.showFailure (State::failed, "x"); }, 1, 0, true, true },
    };
    for (const auto& c : cases)
    {
        closes = cancels = 0;
        panel->open ({ What::Row, 2, "SONG 3" }, "Someone");
        c.into (*panel);
        // True even while publishing, where nothing happens: the key is still used up and goes no
        // further.
        EXPECT_TRUE (panel->keyPressed (esc)) << c.what;
        // Called straight on the button, so it also runs where CANCEL is hidden, as in done, where
        // it closes.
        panel->cancelButton().onClick();
        EXPECT_EQ (closes, 2 * c.closes) << c.what;
        EXPECT_EQ (cancels, 2 * c.cancels) << c.what;
        EXPECT_EQ (panel->closeButton().isEnabled(), c.closeEnabled) << c.what;
        EXPECT_EQ (panel->closeButton().dimmed, ! c.closeEnabled) << c.what;
        EXPECT_EQ (panel->cancelButton().isVisible(), c.cancelVisible) << c.what;
    }
    panel->open ({ What::Row, 2, "SONG 3" }, "Someone");
    closes = 0;
    // Only the plain key counts; Esc with Shift is left to others.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (closes, 0) << "other keys pass on";
}

// Covers how a failure is left behind, then which edits outlive a change of target.
TEST_F (SharePanelTest, AnEditOrATickAfterAFailureStartsAgainFromIdle)
{
    for (auto failure : { State::unreachable, State::refused, State::failed })
    {
        panel->open ({ What::Row, 2, "SONG 3" }, "Someone");
        ready();
        panel->showFailure (failure, "Could not reach share.example, so nothing is public.");
        // A failure doesn't lock the button: with title, artist, tick and loops in place, SHARE
        // can be pressed again at once.
        EXPECT_TRUE (panel->mainButton().isClickable()) << "SHARE tries again";
        typeInto (panel->titleField(), "Night Drive");
        EXPECT_EQ (panel->getState(), State::idle);
        EXPECT_TRUE (panel->getMessage().isEmpty());
        EXPECT_TRUE (panel->isTitleEdited());

        // The edit above went back to idle, so the failure is set again to test the tick on its
        // own.
        panel->showFailure (failure, "again");
        panel->toggleTick();
        EXPECT_EQ (panel->getState(), State::idle);
        EXPECT_TRUE (panel->getMessage().isEmpty());
        // ready() had ticked the box, so this one toggle takes the tick away.
        EXPECT_FALSE (panel->isTicked());
    }
    typeInto (panel->artistField(), "  Someone Else ");
    ASSERT_FALSE (artists.isEmpty());
    // The field keeps the spaces as typed; the report leaves without them.
    EXPECT_EQ (artists[artists.size() - 1], "Someone Else") << "trimmed";

    // A title typed survives a change of target; an untouched one follows.
    panel->setTarget ({ What::Row, 3, "SONG 4" }, false, true);
    EXPECT_EQ (panel->titleField().getText(), "Night Drive");
    // open forgets that the title was typed, so the next setTarget may fill the field again.
    panel->open ({ What::Row, 3, "SONG 4" }, "Someone");
    panel->setTarget ({ What::Column, 1, "PART 2" }, true, false);
    EXPECT_EQ (panel->titleField().getText(), "PART 2");
    EXPECT_FALSE (panel->isTitleEdited());
}

// Runs the same clicks unlocked and then in four locked states; done counts as locked too, since
// the song is already public.
TEST_F (SharePanelTest, WhileLockedTheChoiceStaysAsItIs)
{
    panel->setTarget ({ What::Column, 1, "PART 2" }, false, false);
    for (auto w : { What::Song, What::Row, What::Column })
        panel->whatPill (w).onClick();
    panel->previousArrow().onClick();
    panel->nextArrow().onClick();
    // Column is the current choice and is reported all the same: unlocked, a click on the lit pill
    // isn't filtered out.
    EXPECT_EQ (whats, (std::vector<What> { What::Song, What::Row, What::Column }));
    EXPECT_EQ (steps, (std::vector<int> { -1, 1 }));

    for (auto busy : { 0, 1, 2, 3 })
    {
        // Emptied for each state, so anything found below was let through by that state.
        whats.clear();
        steps.clear();
        if (busy == 0)
            panel->showRendering (0, 2);
        else if (busy == 1)
            panel->showSending (1, 2);
        else if (busy == 2)
            panel->showPublishing();
        else
            panel->showDone ("https://share.example/play/w1");
        for (auto w : { What::Song, What::Row, What::Column })
        {
            // onClick is called directly, so the panel's own guard is tested and not just the
            // disabled look.
            panel->whatPill (w).onClick();
            EXPECT_EQ (panel->whatPill (w).isClickable(), w == What::Column) << "only the lit pill";
            EXPECT_EQ (panel->whatPill (w).isActive(), w == What::Column);
        }
        panel->previousArrow().onClick();
        panel->nextArrow().onClick();
        EXPECT_TRUE (whats.empty());
        EXPECT_TRUE (steps.empty());
        EXPECT_FALSE (panel->previousArrow().isEnabled());
        EXPECT_FALSE (panel->nextArrow().isEnabled());
        EXPECT_TRUE (panel->titleField().isReadOnly());
        panel->toggleTick();
        EXPECT_FALSE (panel->isTicked()) << "the tick is locked too";
    }

    // The loop ended in done, and only a fresh open unlocks the arrows for the checks at either
    // end of the grid.
    panel->open ({ What::Column, 0, "PART 1" }, "Someone");
    panel->setTarget ({ What::Column, 0, "PART 1" }, true, false);
    EXPECT_FALSE (panel->previousArrow().isEnabled());
    EXPECT_TRUE (panel->previousArrow().dimmed);
    EXPECT_TRUE (panel->nextArrow().isEnabled());
    panel->setTarget ({ What::Column, 4, "PART 5" }, false, true);
    EXPECT_TRUE (panel->previousArrow().isEnabled());
    EXPECT_FALSE (panel->nextArrow().isEnabled());
    EXPECT_FALSE (panel->titleField().isReadOnly());
}

TEST_F (SharePanelTest, TheBandsAndButtonsSitWhereTheLayoutPutsThem)
{
    using Rect = juce::Rectangle<int>;
    // Setting the bounds makes the component lay itself out, so the bands are filled from here on.
    panel->setBounds (0, 0, SharePanel::kWidth, SharePanel::kHeight);
    // These add up to 344; seven one-pixel gaps bring them to the panel's 351. Changing a height
    // means changing kHeight with it.
    const int heights[] = { 34, 30, 30, 30, 20, 88, 30, 48, 34 };
    // A reference into the panel, so it follows later layouts; the rectangles taken further down
    // are copies and keep their old values.
    const auto& bands = panel->bands();
    int used = 0;
    for (size_t i = 0; i < bands.size(); ++i)
    {
        EXPECT_EQ (bands[i].getHeight(), heights[i]) << "band " << i;
        EXPECT_EQ (bands[i].getX(), 1);
        EXPECT_EQ (bands[i].getRight(), SharePanel::kWidth);
        used += bands[i].getHeight();
    }
    EXPECT_EQ (bands[8].getBottom(), SharePanel::kHeight) << "seven gaps fill the rest";
    EXPECT_EQ (used + 7, SharePanel::kHeight);
    EXPECT_EQ (bands[5].getY(), bands[4].getBottom()) << "no gap under the caption";

    // The send band: the pills as wide as their words and 4 apart after the
    // labels' column, the arrows round the target's title, the next one 8 in
    // from the edge.
    const int send = bands[1].getY();
    // The labels' column is 80 wide and starts at 1, after the left edge; the title field starts
    // at the same x.
    int left = 81;
    for (const auto what : { What::Song, What::Row, What::Column })
    {
        const auto& pill = panel->whatPill (what);
        EXPECT_EQ (pill.getBounds(), Rect (left, send + 4, pill.getWidth(), 22));
        EXPECT_GE ((float) pill.getWidth(), theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold),
                                                              pill.getText()) + 8.0f);
        left = pill.getRight() + 4;
    }
    // After the loop, left already includes a gap of 4 behind the last pill; taking it off and
    // adding 12 puts the arrow 12 from that pill.
    EXPECT_EQ (panel->previousArrow().getBounds(), Rect (left - 4 + 12, send + 4, 22, 22));
    EXPECT_EQ (panel->nextArrow().getBounds(), Rect (SharePanel::kWidth - 8 - 22, send + 4, 22, 22));
    EXPECT_EQ (panel->targetTitleArea(), Rect (panel->previousArrow().getRight(), send + 4,
                                               panel->nextArrow().getX() - panel->previousArrow().getRight(), 22));
    EXPECT_GE (panel->targetTitleArea().getWidth(), 150);
    EXPECT_EQ (panel->closeButton().getBounds(), Rect (SharePanel::kWidth - 8 - 22, 6, 22, 22));
    // From 81 with a width of 600 - 1 - 88 = 511 it ends at 592, 8 short of the right edge like
    // the buttons.
    EXPECT_EQ (panel->titleField().getBounds(), Rect (81, bands[2].getY() + 4, SharePanel::kWidth - 1 - 88, 22));
    // In a band 30 high the centre is 15 down, so the 11-pixel box covers 10 to 21.
    EXPECT_EQ (panel->tickBox(), Rect (9, bands[6].getCentreY() - 5, 11, 11));

    const auto buttons = bands[8];
    const auto main = panel->mainButton().getBounds();
    const auto cancel = panel->cancelButton().getBounds();
    EXPECT_EQ (main.getRight(), buttons.getRight() - 8);
    EXPECT_EQ (cancel.getRight(), main.getX() - 8);
    EXPECT_EQ (main.getHeight(), 22);
    EXPECT_EQ (main.getY(), buttons.getY() + 6);
    EXPECT_GE (cancel.getWidth(), 64);

    // The button must not jump under the pointer when its word changes, so its width has to fit
    // the longer one.
    panel->showSending (1, 2);
    EXPECT_EQ (panel->mainButton().getBounds(), main) << "SHARE to SHARING keeps its place";
    panel->showDone ("https://share.example/play/w1");
    // The row is filled from the right: DONE at the edge, then OPEN, then COPY, each 8 apart.
    const auto done = panel->doneButton().getBounds();
    const auto open = panel->openButton().getBounds();
    const auto copy = panel->mainButton().getBounds();
    EXPECT_TRUE (panel->doneButton().isVisible() && panel->openButton().isVisible());
    EXPECT_EQ (done.getRight(), buttons.getRight() - 8);
    EXPECT_EQ (open.getRight(), done.getX() - 8);
    EXPECT_EQ (copy.getRight(), open.getX() - 8) << "COPY, OPEN, DONE from the left";
    for (const auto& r : { done, open, copy })
        EXPECT_GE (r.getWidth(), 64);

    // The first five bands need 144 plus four gaps, 148 in all, so 147 already cuts into the
    // caption and leaves nothing for the buttons.
    panel->setBounds (0, 0, 300, 147);
    EXPECT_EQ (panel->bands()[8].getHeight(), 0) << "a short panel gives the last bands what is left";
    EXPECT_LE (panel->bands()[4].getBottom(), 147);
}
} // namespace
