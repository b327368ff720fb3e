/*
 * Hands mouse events and key presses to the WindowInput listener of a whole main component and
 * looks at what changed: which drawer or view is open, which row is selected, which component
 * holds the keyboard. The order in which things close matters most, so layers are opened together
 * and then peeled off key by key. Further tests cover the scrim behind a popup, the switch query
 * of the MIDI map and the key script, whose timer is swapped for a list so that waiting takes no
 * real time.
 */
#include "shell/MainComponentTesting.h"
#include "browser/SamplesPanel.h"
#include "browser/SamplesTab.h"
#include "browser/TracksPanel.h"
#include "create/CreatePanel.h"
#include "midi/MapRegistry.h"

#include <gtest/gtest.h>

namespace
{
class WindowInputTest : public kobu::test::MainComponentFixture
{
protected:
    // Needs a window on the desktop, because JUCE gives the keyboard only to a component that is
    // showing. A failed ASSERT here ends only this helper, not the test that called it.
    void focusPrompt()
    {
        main->getMasterBar().promptBar.editor.grabKeyboardFocus();
        ASSERT_TRUE (main->getMasterBar().promptHasKeyboard());
    }
    /** A press as the window's listener hears it. */
    void press (juce::Component& c) { main->getWindowInput().mouseDown (kobu::test::mouseAt (c, { 3, 3 })); }
    bool createOpen() { return main->getCreatePanel().isVisible(); }
};
} // namespace

TEST_F (WindowInputTest, APressOutsideTheCreateDrawerClosesIt)
{
    main->toggleCreatePanel();
    ASSERT_TRUE (createOpen());
    press (*main->getCreatePanel().row (2).ai);
    EXPECT_TRUE (createOpen()) << "a press inside keeps it";
    press (main->getMasterBar().buildButton);
    EXPECT_TRUE (createOpen()) << "the button that toggles it closes it itself";
    press (main->stripRow (5));
    EXPECT_FALSE (createOpen());
    press (main->stripRow (5));
    EXPECT_FALSE (createOpen()) << "a press while closed opens nothing";

    main->toggleCreatePanel();
    // Called directly, since an event made by press carries a component and could not stand for
    // none.
    main->onWindowMouseDown (nullptr);
    EXPECT_FALSE (createOpen()) << "no component under the mouse closes it too";
    // Already closed, with nothing under the mouse: the call only has to come back without using
    // the null pointer.
    main->onWindowMouseDown (nullptr);
}

TEST_F (WindowInputTest, APressInAStripRowSelectsItsPosition)
{
    ASSERT_EQ (main->selectedRow(), 0);
    auto& row = main->stripRow (5);
    ASSERT_GT (row.getNumChildComponents(), 0);
    // A child of the row is pressed, so the row has to be found as one of its parents.
    press (*row.getChildComponent (0));
    EXPECT_EQ (main->selectedRow(), 5);
    press (main->stripRow (2));
    EXPECT_EQ (main->selectedRow(), 2);
    press (main->getMasterFxBar());
    EXPECT_EQ (main->selectedRow(), 2) << "outside the rows nothing changes";
}

TEST_F (WindowInputTest, APressAwayFromThePromptGivesTheKeysBack)
{
    showOnDesktop();
    focusPrompt();
    press (main->getMasterBar().promptBar);
    EXPECT_TRUE (main->getMasterBar().promptHasKeyboard()) << "a press on the prompt bar keeps them there";

    main->toggleScenesPanel();
    focusPrompt();
    press (*main->getScenesPanel());
    EXPECT_TRUE (main->getScenesPanel()->hasKeyboardFocus (true));

    focusPrompt();
    // hasKeyboardFocus (false) asks for the component itself, true accepts a child too. The scenes
    // panel is still visible here but gets no keys, since the press was elsewhere.
    press (main->stripRow (3));
    EXPECT_TRUE (main->hasKeyboardFocus (false)) << "no edit window: the main component";

    main->editDock().toggleEditWindowForSelected();
    main->editDock().getEditWindow().setView (1);
    focusPrompt();
    press (main->stripRow (1));
    EXPECT_TRUE (main->editDock().getEditWindow().hasKeyboardFocus (true)) << "the edit window in view 1";

    main->editDock().getEditWindow().setView (0);
    focusPrompt();
    press (main->stripRow (1));
    EXPECT_TRUE (main->hasKeyboardFocus (false)) << "the edit window in another view";

    // Without the prompt holding the keys a press moves no focus.
    main->getScenesPanel()->grabKeyboardFocus();
    press (main->stripRow (1));
    EXPECT_TRUE (main->getScenesPanel()->hasKeyboardFocus (true));
}

TEST_F (WindowInputTest, KeysOfTheWindowReachItsHandling)
{
    auto& input = main->getWindowInput();
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    EXPECT_TRUE (input.keyPressed (shiftTab, main.get()));
    EXPECT_TRUE (main->getScenesPanel()->isVisible());
    EXPECT_TRUE (input.keyPressed (shiftTab, main.get()));
    EXPECT_FALSE (main->getScenesPanel()->isVisible());

    const juce::KeyPress ctrlTab (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0);
    // One Ctrl+Tab does two things here: it shuts the mixer and takes the edit window from closed
    // to open.
    main->openMixer();
    EXPECT_TRUE (input.keyPressed (ctrlTab, main.get()));
    EXPECT_FALSE (main->mixerOpen());
    EXPECT_EQ (main->editDock().editWindowChannel(), 0);
    EXPECT_EQ (main->editDock().getEditWindow().view(), 1) << "it opens on the roll";
    EXPECT_TRUE (input.keyPressed (ctrlTab, main.get()));
    EXPECT_EQ (main->editDock().editWindowChannel(), 0);
    EXPECT_EQ (main->editDock().getEditWindow().view(), 0) << "then the sample page";
    EXPECT_TRUE (input.keyPressed (ctrlTab, main.get()));
    EXPECT_EQ (main->editDock().editWindowChannel(), -1) << "then it closes";
    EXPECT_EQ (main->editDock().getEditWindow().getPlayer(), nullptr);
    EXPECT_TRUE (input.keyPressed (ctrlTab, main.get()));
    EXPECT_EQ (main->editDock().editWindowChannel(), 0);

    // The edit window is still open at this point. Escape shuts the mixer and the next one is
    // refused, since the edit window is not among the things Escape closes.
    main->openMixer();
    EXPECT_TRUE (input.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), main.get()));
    EXPECT_FALSE (main->mixerOpen());
    EXPECT_FALSE (input.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), main.get())) << "nothing open";
    EXPECT_FALSE (input.keyPressed (juce::KeyPress ('q'), main.get()));

    // With no callbacks set, a key must come back unused and a press must do nothing.
    kobu::ui::WindowInput bare;
    EXPECT_FALSE (bare.keyPressed (shiftTab, nullptr)) << "no callback: not used";
    bare.mouseDown (kobu::test::mouseAt (main->stripRow (0), { 1, 1 }));
}

// All five layers stand open at once before the first key; five presses of Escape then shut one
// each, and the sixth is refused.
TEST_F (WindowInputTest, EscapeClosesTheTopmostOpenOneFirst)
{
    auto& input = main->getWindowInput();
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    auto& fx = main->getMasterFxBar();
    // Opening the samples view shuts the tracks view: the tracks panel is shown after it.
    main->getSamplesTab().onClick();
    main->getTracksPanel().setVisible (true);
    main->openMixer();
    main->openFxEditor (2, 1, {});
    fx.openEq (1);
    ASSERT_TRUE (main->getEqScrim().isVisible());
    kobu::test::LogMark mark;

    EXPECT_TRUE (input.keyPressed (escape, main.get()));
    EXPECT_EQ (fx.openEqPanel(), -1) << "the colour-EQ panel first";
    EXPECT_FALSE (main->getEqScrim().isVisible());
    EXPECT_NE (main->openEffectEditor(), nullptr);

    EXPECT_TRUE (input.keyPressed (escape, main.get()));
    EXPECT_EQ (main->openEffectEditor(), nullptr) << "then the effect editor";
    EXPECT_TRUE (main->mixerOpen());

    EXPECT_TRUE (input.keyPressed (escape, main.get()));
    EXPECT_FALSE (main->mixerOpen());
    EXPECT_TRUE (main->getSamplesPanel().isVisible());

    // One press is enough because the samples view is not in list mode; there the first Escape
    // would only clear the filters.
    EXPECT_TRUE (input.keyPressed (escape, main.get()));
    EXPECT_FALSE (main->getSamplesPanel().isVisible());
    EXPECT_TRUE (main->getTracksPanel().isVisible());

    EXPECT_TRUE (input.keyPressed (escape, main.get()));
    EXPECT_FALSE (main->getTracksPanel().isVisible());
    EXPECT_FALSE (input.keyPressed (escape, main.get()));
    EXPECT_TRUE (mark.has ("samples: shut"));
    EXPECT_TRUE (mark.has ("tracks view: shut"));

    // With a modifier Escape is not the window's.
    main->openMixer();
    EXPECT_FALSE (input.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0),
                                    main.get()));
    EXPECT_TRUE (main->mixerOpen());
}

TEST_F (WindowInputTest, AltTabSwitchesTheSelectedRowBetweenRollAndEngineView)
{
    auto& input = main->getWindowInput();
    const juce::KeyPress altTab (juce::KeyPress::tabKey, juce::ModifierKeys::altModifier, 0);
    main->setScreenPosition (3);
    auto& row = main->stripRow (3);
    const bool before = row.isRollShown();
    EXPECT_TRUE (input.keyPressed (altTab, main.get()));
    EXPECT_NE (row.isRollShown(), before);
    // Row 2 is compared with row 3's earlier state, so this also relies on both rows starting in
    // the same view.
    EXPECT_EQ (main->stripRow (2).isRollShown(), before) << "only the selected row";
    EXPECT_TRUE (input.keyPressed (altTab, main.get()));
    EXPECT_EQ (row.isRollShown(), before);
    const juce::KeyPress ctrlAltTab (juce::KeyPress::tabKey,
                                     juce::ModifierKeys::altModifier | juce::ModifierKeys::ctrlModifier, 0);
    EXPECT_FALSE (input.keyPressed (ctrlAltTab, main.get()));
}

TEST_F (WindowInputTest, TheScrimStaysAboveAnOpenedMixer)
{
    // The popup opens first and the mixer after it, the order in which a newly shown mixer could
    // end up in front of the scrim. A higher child index lies nearer the front.
    main->getMasterFxBar().openEq (0);
    main->openMixer();
    const int scrim = main->getIndexOfChildComponent (&main->getEqScrim());
    const int mixer = main->getIndexOfChildComponent (&main->getMixer());
    EXPECT_GT (scrim, mixer) << "a press anywhere still closes the popup first";
    EXPECT_EQ (main->getEqScrim().getBounds(), main->getLocalBounds());
    main->getEqScrim().onDown();
    EXPECT_EQ (main->getMasterFxBar().openEqPanel(), -1);
    EXPECT_FALSE (main->getEqScrim().isVisible());
}

TEST_F (WindowInputTest, TheEqScrimReportsAPress)
{
    auto& scrim = main->getEqScrim();
    EXPECT_FALSE (scrim.isVisible()) << "hidden until a popup opens";
    EXPECT_EQ (scrim.getParentComponent(), main.get());
    int downs = 0;
    // Replaces the handler that closes the popup, so the press is only counted.
    scrim.onDown = [&] { ++downs; };
    scrim.mouseDown (kobu::test::mouseAt (scrim, { 0, 0 }));
    EXPECT_EQ (downs, 1);
}

TEST_F (WindowInputTest, TheMapAsksWhetherATargetIsASwitch)
{
    auto& registry = main->midi().mapRegistry();
    using Kind = kobu::ui::MapRegistry::Kind;
    registry.add ("test.level", "LEVEL", "TEST", Kind::Continuous, {}, {}, nullptr);
    registry.add ("test.mute", "MUTE", "TEST", Kind::Toggle, {}, {}, nullptr);
    registry.add ("test.go", "GO", "TEST", Kind::Press, {}, {}, nullptr);
    // The answer comes from the kind in the registry: Toggle and Press count as switches,
    // Continuous does not, and an unknown or empty id is no switch rather than an error.
    const auto& query = rig.midiMap.switchTest;
    ASSERT_TRUE (query);
    EXPECT_FALSE (query ("test.level"));
    EXPECT_TRUE (query ("test.mute"));
    EXPECT_TRUE (query ("test.go"));
    EXPECT_FALSE (query ("no.such.target"));
    EXPECT_FALSE (query (""));
}

TEST_F (WindowInputTest, TheKeyScriptDrivesTheWindowOnTheSimulatedClock)
{
    std::vector<std::pair<int, std::function<void()>>> later;
    // Catches the delayed calls with their delay instead of waiting; running an entry by hand is
    // the clock moving on.
    uiHost.after = [&] (int ms, std::function<void()> call) { later.emplace_back (ms, std::move (call)); };
    main->runKeyScript ("stab,wait=250,esc");
    EXPECT_TRUE (main->getScenesPanel()->isVisible()) << "Shift+Tab opened the scenes panel";
    ASSERT_EQ (later.size(), 1u);
    EXPECT_EQ (later[0].first, 250);
    // Opened during the wait, so the Escape after it has something to shut; the step before the
    // wait has already run.
    main->openMixer();
    later[0].second();
    EXPECT_FALSE (main->mixerOpen()) << "Escape, 250 ms later, shut the mixer";

    // The number keys and chords let go of the held keys.
    main->keys().heldKeys().screenKeys[2] = true;
    main->keys().heldKeys().spaceHeld = true;
    // The chord starts with the flags for the third row and the space bar already set, and both
    // must be clear when it returns.
    main->runKeyScript ("3+space");
    EXPECT_FALSE (main->keys().heldKeys().screenKeys[2]);
    EXPECT_FALSE (main->keys().heldKeys().spaceHeld);

    // A continuation after the main component went does nothing.
    later.clear();
    main->runKeyScript ("wait=10,stab");
    ASSERT_EQ (later.size(), 1u);
    // Moved out and run after the main component is destroyed: the rest of the script must notice
    // that and press nothing.
    auto rest = std::move (later[0].second);
    main.reset();
    rest();
}
