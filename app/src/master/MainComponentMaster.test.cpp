// What the master bar, the chord screen, the master effects bar, the rig's
// finished take and the routings' change callbacks do in the main component.

#include "shell/MainComponentTesting.h"

#include "master/MasterValues.h"
#include "settings/ProjectsPage.h"
#include "settings/SettingsWindow.h"

#include <gtest/gtest.h>

namespace
{
class MasterCallbacksTest : public kobu::test::MainComponentFixture
{
protected:
    void TearDown() override
    {
        if (auto* w = main->getSettingsWindow())
            w->setVisible (false);
        MainComponentFixture::TearDown();
    }
};

kobu::SessionData::McpOption option (const char* name)
{
    kobu::SessionData::McpOption o;
    o.id = name;
    o.name = name;
    return o;
}
} // namespace

TEST_F (MasterCallbacksTest, ARoutingChangeRefreshesTheBadgesAndMakesNoSettingsWindow)
{
    const int before = main->inputBadgeRefreshes();
    rig.inputRouting.onChange();
    EXPECT_EQ (main->inputBadgeRefreshes(), before + 1);
    rig.midiRouting.onChange();
    EXPECT_EQ (main->inputBadgeRefreshes(), before + 2);
    EXPECT_EQ (main->getSettingsWindow(), nullptr) << "the pages are refreshed only when they exist";
}

TEST_F (MasterCallbacksTest, TheSettingsButtonShowsTheRememberedTabOrTheFirst)
{
    auto& bar = main->getMasterBar();
    ASSERT_TRUE (bar.onSettings);
    bar.onSettings();
    auto* window = main->getSettingsWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    ASSERT_GT (window->tabs().getNumTabs(), 2);

    window->tabs().setCurrentTabIndex (2);
    window->setVisible (false);
    bar.onSettings();
    EXPECT_EQ (window->currentTab(), 2) << "the tab shown last";

    window->tabs().setCurrentTabIndex (-1);
    window->setVisible (false);
    bar.onSettings();
    EXPECT_EQ (window->currentTab(), 0);
    EXPECT_TRUE (window->isVisible());
}

TEST_F (MasterCallbacksTest, TheScreenChangesOnlyForANewScreenOfAtMostTwo)
{
    auto& bar = main->getMasterBar();
    auto inner = bar.onScreen;
    std::vector<int> calls;
    bar.onScreen = [&] (int s) {
        calls.push_back (s);
        inner (s);
    };
    bar.setScreen (3);
    bar.setScreen (-1);
    bar.setScreen (main->shownScreen());
    EXPECT_TRUE (calls.empty());
    bar.setScreen (2);
    EXPECT_EQ (calls, std::vector<int> { 2 });
    EXPECT_EQ (main->shownScreen(), 2);
    EXPECT_EQ (main->stripRow (0).playerIndex(), 16);
}

TEST_F (MasterCallbacksTest, AKeyChangeReachesTheRetuneAsPreviousThenNew)
{
    EXPECT_EQ (main->lead().lastRetune(), std::make_pair (-1, -1));
    main->getMasterBar().onKeyChange (0, 7);
    EXPECT_EQ (main->lead().lastRetune(), std::make_pair (0, 7));
}

TEST_F (MasterCallbacksTest, TheClickPillAndKnobReachTheRig)
{
    auto& bar = main->getMasterBar();
    bar.onClickToggle (true);
    EXPECT_TRUE (rig.click.enabled.load());
    bar.onClickToggle (false);
    EXPECT_FALSE (rig.click.enabled.load());
    bar.onClickLevel (0.25f);
    EXPECT_FLOAT_EQ (rig.click.level.value.load(), 0.25f);
}

TEST_F (MasterCallbacksTest, TheFormatPillIsKeptInTheSavedInterfaceState)
{
    auto& fx = main->getMasterFxBar();
    ASSERT_TRUE (fx.onFormatChanged);
    fx.onFormatChanged (true);
    EXPECT_TRUE (kobu::ui::uiState().bounceMp3);
    const auto saved = [] {
        return (bool) juce::JSON::parse (kobu::ui::UiState::file().loadFileAsString()).getProperty ("bounceMp3", false);
    };
    EXPECT_TRUE (saved());
    fx.onFormatChanged (false);
    EXPECT_FALSE (kobu::ui::uiState().bounceMp3);
    EXPECT_FALSE (saved());
}

TEST_F (MasterCallbacksTest, TheScrimLiesOverTheWindowWhileAPopupIsOpenAndAPressClosesIt)
{
    main->setSize (1420, 900);
    auto& fx = main->getMasterFxBar();
    auto& scrim = main->getEqScrim();

    // No popup open: a press closes nothing and shows nothing.
    scrim.onDown();
    EXPECT_FALSE (fx.anyPopupOpen());
    EXPECT_FALSE (scrim.isVisible());

    fx.openEq (1);
    EXPECT_EQ (fx.openEqPanel(), 1);
    EXPECT_TRUE (scrim.isVisible());
    EXPECT_EQ (scrim.getBounds(), main->getLocalBounds());
    scrim.mouseDown (kobu::test::mouseAt (scrim, { 700, 400 }));
    EXPECT_EQ (fx.openEqPanel(), -1);
    EXPECT_EQ (fx.openMoreDevice(), -1);
    EXPECT_FALSE (scrim.isVisible());

    fx.openEq (5); // no such panel: closes
    EXPECT_FALSE (fx.anyPopupOpen());
    EXPECT_FALSE (scrim.isVisible());
}

TEST_F (MasterCallbacksTest, TheMapOverlayStaysInFrontOfAnOpenPopupAndItsScrim)
{
    main->setSize (1420, 900);
    main->setVisible (true);
    auto& fx = main->getMasterFxBar();
    auto& overlay = main->getMapOverlay();
    main->midi ().setMapMode (true);
    ASSERT_TRUE (overlay.isActive());
    const auto indexOf = [this] (juce::Component& c) { return main->getIndexOfChildComponent (&c); };
    const auto check = [&] (juce::Component& panel) {
        ASSERT_TRUE (panel.isVisible());
        EXPECT_GT (indexOf (overlay), indexOf (panel));
        EXPECT_GT (indexOf (overlay), indexOf (main->getEqScrim()));
        const auto inside = panel.getBounds().getCentre();
        EXPECT_EQ (main->getComponentAt (inside), &overlay) << "a press on the panel lands on the overlay";
        EXPECT_EQ (main->getComponentAt (juce::Point<int> (700, 300)), &overlay) << "and one on the scrim";
    };
    fx.openEq (0);
    check (fx.eqPanel (0));
    fx.openEq (-1);
    for (int i = 0; i < fx.deviceCount(); ++i)
        if (fx.morePanel (i) != nullptr)
        {
            fx.openMore (i);
            check (*fx.morePanel (i));
            break;
        }
    main->midi ().setMapMode (false);
}

TEST_F (MasterCallbacksTest, TheFormatPillSitsInsideTheMasterBarAtEveryWindowWidth)
{
    auto& fx = main->getMasterFxBar();
    auto& pill = fx.formatPill();
    for (const int width : { 1100, 1240, 1420, 1680, 1920 })
    {
        SCOPED_TRACE (width);
        main->setSize (width, 900);
        ASSERT_TRUE (pill.isVisible());
        EXPECT_TRUE (fx.getLocalBounds().contains (pill.getBounds())) << pill.getBounds().toString();
        EXPECT_TRUE (fx.masterSection().contains (pill.getBounds()));
        EXPECT_TRUE (main->getLocalBounds().contains (pill.getBounds() + fx.getPosition()));
        for (const char* format : { "WAV", "MP3" })
            EXPECT_LE (kobu::master::textWidth (format) + 8, pill.getWidth()) << format << " fits";
    }
}

TEST_F (MasterCallbacksTest, ARecordPressTheRigRefusesIsSaidAndRecordsNothing)
{
    kobu::test::LogMark mark;
    main->setSize (1100, 700);
    auto& fx = main->getMasterFxBar();
    ASSERT_TRUE (fx.onRecord);
    fx.onRecord();
    EXPECT_FALSE (fx.isRecording());
    const juce::String refusal = "could not start recording: no audio device running, or no room for the file";
    EXPECT_TRUE (mark.has ("bounce: start refused: no audio device running, or no room for the file"))
        << "the reason is in the log";
    // Narrow, the note ends in an ellipsis; its whole text is the tooltip.
    auto& prompt = main->getMasterBar().promptBar;
    EXPECT_EQ (prompt.note, refusal);
    ASSERT_FALSE (prompt.noteBounds.isEmpty());
    EXPECT_EQ (prompt.tooltipAt (prompt.noteBounds.getCentre()), refusal);
    ASSERT_TRUE (fx.takeSeconds);
    EXPECT_EQ (fx.takeSeconds(), 0.0);
}

TEST_F (MasterCallbacksTest, AFinishedTakeDarkensTheButtonAndAnEmptyOneIsDropped)
{
    kobu::test::LogMark mark;
    auto& fx = main->getMasterFxBar();
    ASSERT_TRUE (rig.onMasterTake);
    fx.setRecording (true);
    rig.onMasterTake ({});
    EXPECT_FALSE (fx.isRecording());
    EXPECT_TRUE (mark.has ("bounce: nothing was recorded"));
    EXPECT_TRUE (main->takes().takesWaiting().empty());

    kobu::Rig::MasterTake take;
    take.file = wav ("take.wav", 4800);
    take.seconds = 0.1;
    fx.setRecording (true);
    rig.onMasterTake (take);
    EXPECT_FALSE (fx.isRecording());
    ASSERT_EQ (main->takes().takesWaiting().size(), 1u);
    EXPECT_EQ (main->takes().takesWaiting()[0].file, take.file);
}

TEST_F (MasterCallbacksTest, TheChordScreensArrowsStepTheProgressionWithinItsChoices)
{
    auto& chords = main->getMasterBar().chordScreen();
    auto& mcp = main->projectBlocks().mcp;
    ASSERT_TRUE (chords.onStepProgression);

    mcp.options = { option ("A") };
    chords.onStepProgression (1);
    EXPECT_EQ (mcp.chosen, 0) << "one choice: nothing to step to";

    mcp.options = { option ("A"), option ("B"), option ("C") };
    mcp.chosen = 0;
    chords.onStepProgression (-1);
    EXPECT_EQ (mcp.chosen, 0);
    chords.onStepProgression (1);
    EXPECT_EQ (mcp.chosen, 1);
    EXPECT_EQ (mcp.track.spans.size(), mcp.options[1].track.spans.size());
    chords.onStepProgression (1);
    chords.onStepProgression (1);
    EXPECT_EQ (mcp.chosen, 2) << "kept inside the choices";
}

TEST_F (MasterCallbacksTest, TheOptionArrowsSkipFailedSlotsInsideTheList)
{
    using Slot = kobu::SessionData::OptionSlot;
    auto& chords = main->getMasterBar().chordScreen();
    auto& options = main->projectBlocks().options;
    ASSERT_TRUE (chords.onStepOption);
    const auto slot = [] (int state) {
        Slot s;
        s.state = state;
        if (state == Slot::Ready)
            s.session = std::make_shared<kobu::SessionData>();
        return s;
    };
    // Playing without a song, a request waits: the one asked for stays readable.
    rig.transport.setPlaying (true);

    options.slots = { slot (Slot::Ready) };
    chords.onStepOption (1);
    EXPECT_EQ (main->songOptions().requestedOption(), -1) << "one slot";

    options.slots = { slot (Slot::Ready), slot (Slot::Failed), slot (Slot::Ready), slot (Slot::Failed) };
    options.current = 0;
    chords.onStepOption (-1);
    EXPECT_EQ (main->songOptions().requestedOption(), -1) << "already the first";
    chords.onStepOption (1);
    EXPECT_EQ (main->songOptions().requestedOption(), 2) << "the failed slot between is skipped";
    options.current = 2;
    chords.onStepOption (1);
    EXPECT_EQ (main->songOptions().requestedOption(), 2) << "the last slot failed: nothing asked";
}

TEST_F (MasterCallbacksTest, AnOpenPopupIsPlacedOverTheEffectsBarAboveTheScrim)
{
    main->setSize (1420, 900);
    auto& fx = main->getMasterFxBar();
    auto& delayEq = fx.eqPanel (0);
    auto* more = fx.morePanel (5); // COMPRESSOR
    ASSERT_NE (more, nullptr);
    EXPECT_EQ (delayEq.getParentComponent(), main.get());
    EXPECT_EQ (more->getParentComponent(), main.get());
    EXPECT_FALSE (delayEq.isVisible());
    EXPECT_FALSE (more->isVisible());

    fx.openEq (0);
    EXPECT_TRUE (delayEq.isVisible());
    EXPECT_FALSE (fx.eqPanel (1).isVisible());
    const auto size = kobu::ui::MasterEqPanel::preferredSize();
    EXPECT_EQ (delayEq.getBounds(), juce::Rectangle<int> (fx.getX() + fx.deviceBounds (0).getX() - 1,
                                                          fx.getY() - size.y + 1, size.x, size.y));
    EXPECT_GT (main->getIndexOfChildComponent (&delayEq), main->getIndexOfChildComponent (&main->getEqScrim()));

    // The COMPRESSOR's MORE panel takes the EQ's place.
    fx.openMore (5);
    EXPECT_FALSE (delayEq.isVisible());
    ASSERT_TRUE (more->isVisible());
    EXPECT_EQ (more->getHeight(), 81);
    EXPECT_EQ (more->getBottom(), fx.getY() + 1);
    EXPECT_EQ (more->getX(), fx.getX() + fx.deviceBoundsAt (5).getX() - 1);
    EXPECT_GE (more->getWidth(), juce::roundToInt (4 * more->knobWidth) + 2);
    EXPECT_GT (main->getIndexOfChildComponent (more), main->getIndexOfChildComponent (&main->getEqScrim()));

    // Near the right edge the panel stays inside the window.
    fx.openEq (1);
    fx.openMore (6); // LIMITER
    EXPECT_LE (fx.morePanel (6)->getRight(), main->getWidth());

    main->getEqScrim().onDown();
    EXPECT_FALSE (fx.morePanel (6)->isVisible());
    EXPECT_FALSE (main->getEqScrim().isVisible());
}

TEST_F (MasterCallbacksTest, ANewProjectShowsTheDefaultPresetsAgain)
{
    auto& fx = main->getMasterFxBar();
    EXPECT_EQ (fx.presetLit (0), 1) << "ECHO from the start";
    EXPECT_EQ (fx.presetLit (1), 1) << "MEDIUM";
    fx.applyPreset (0, 2);
    fx.device (3).controls[0].widget->setValue (0.7f, true); // a hand edit of the reverb
    EXPECT_EQ (fx.presetLit (1), -1);
    main->project().resetProject();
    EXPECT_EQ (fx.presetLit (0), 1);
    EXPECT_EQ (fx.presetLit (1), 1);
    EXPECT_FALSE (fx.isGliding (0));
}
