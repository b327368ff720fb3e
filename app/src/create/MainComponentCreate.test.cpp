#include "common/UiTestKit.h"
#include "create/CreatePanel.h"
#include "midi/MapRegistry.h"
#include "render/RenderPage.h"
#include "settings/SettingsWindow.h"
#include "shell/MainComponent.h"
#include "shell/MainComponentTesting.h"

#include "kobu/AudioHost.h"

#include <gtest/gtest.h>

namespace
{
class CreateDrawerTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
        main = std::make_unique<MainComponent> (host);
    }
    void TearDown() override
    {
        main.reset();
        UiTest::TearDown();
    }

    bool open() { return main->getCreatePanel().isVisible(); }
    float target() { return main->midi().mapRegistry().value ("t.createsettings"); }

    kobu::AudioHost host;
    std::unique_ptr<MainComponent> main;
};
} // namespace

TEST_F (CreateDrawerTest, TheButtonOpensTheDrawerUnderTheBarAtTheRightEdge)
{
    auto& panel = main->getCreatePanel();
    EXPECT_FALSE (open());
    EXPECT_EQ (target(), 0.0f);
    // Opening refreshes: a change made behind the panel's back shows.
    main->getCreateSettings().rows[0].on = false;
    main->getMasterBar().onCreateSettings();
    EXPECT_TRUE (open());
    EXPECT_EQ (panel.row (0).name->getText(), juce::String::fromUTF8 ("1  \xc2\xb7  OFF"));
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (699, 53, 721, kobu::ui::CreatePanel::preferredHeight()));
    for (int i = main->getIndexOfChildComponent (&panel) + 1; i < main->getNumChildComponents(); ++i)
        EXPECT_TRUE (main->getChildComponent (i)->isAlwaysOnTop()) << "in front of every other child";
    EXPECT_TRUE (main->getMasterBar().isCreateSettingsOpen());
    EXPECT_EQ (target(), 1.0f);

    main->setSize (600, 300);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 53, 600, 247));

    // Esc closes it, Ctrl+Esc does not.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (open());
    panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (open());
    EXPECT_FALSE (main->getMasterBar().isCreateSettingsOpen());
    EXPECT_EQ (target(), 0.0f);
}

TEST_F (CreateDrawerTest, TheControllerTargetAsksForAState)
{
    auto& registry = main->midi().mapRegistry();
    registry.set ("t.createsettings", 0.2f);
    EXPECT_FALSE (open()) << "closed stays closed";
    registry.set ("t.createsettings", 0.8f);
    EXPECT_TRUE (open());
    registry.set ("t.createsettings", 1.0f);
    EXPECT_TRUE (open()) << "open stays open";
    registry.set ("t.createsettings", 0.0f);
    EXPECT_FALSE (open());
}

TEST_F (CreateDrawerTest, APressOutsideTheDrawerClosesIt)
{
    auto& panel = main->getCreatePanel();
    main->toggleCreatePanel();
    ASSERT_TRUE (open());
    auto& pill = *panel.row (2).ai;
    main->getWindowInput().mouseDown (kobu::test::mouseAt (pill, { 3, 3 }));
    EXPECT_TRUE (open()) << "a press inside keeps it";
    main->getWindowInput().mouseDown (kobu::test::mouseAt (main->stripRow (5), { 10, 10 }));
    EXPECT_FALSE (open());
    main->getWindowInput().mouseDown (kobu::test::mouseAt (main->stripRow (5), { 10, 10 }));
    EXPECT_FALSE (open()) << "a press while closed opens nothing";
}

namespace
{
class CreatePanelCallbacksTest : public kobu::test::MainComponentFixture
{
protected:
    kobu::ui::CreatePanel& panel() { return main->getCreatePanel(); }
    kobu::ui::CreateSettings& settings() { return main->getCreateSettings(); }
    bool lamp() { return main->getMasterBar().createSettingsBadge(); }
    int repaints() { return main->getMasterBar().createSettingsBadgeRepaints(); }
};
} // namespace

TEST_F (CreatePanelCallbacksTest, ARowStandsForTheStripRowOfTheScreenShown)
{
    main->players().setShelfForTests (8, 3, 11);
    main->players().setShelfForTests (0, 5, 2);
    main->setScreen (1);
    EXPECT_EQ (panel().stripInstrument (0), 11);
    EXPECT_EQ (panel().stripShelf (0), 3);
    EXPECT_EQ (panel().stripWord (0), main->players().userInstrumentOf (8));
    main->setScreen (0);
    EXPECT_EQ (panel().stripInstrument (0), 2);
    EXPECT_EQ (panel().stripShelf (0), 5);
}

TEST_F (CreatePanelCallbacksTest, TheLampFollowsTheDefaultsAndRepaintsOnlyOnAChange)
{
    ASSERT_TRUE (panel().onChange);
    panel().onChange();
    EXPECT_FALSE (lamp());
    const int start = repaints();

    settings().rows[3].on = false;
    panel().onChange();
    EXPECT_TRUE (lamp()) << "one row switched off";
    EXPECT_EQ (repaints(), start + 1);

    settings().songEnergy[2] = 4;
    panel().onChange();
    EXPECT_TRUE (lamp());
    EXPECT_EQ (repaints(), start + 1) << "still not default: the button is not repainted";

    settings().rows[3].on = true;
    settings().songEnergy[2] = 0;
    panel().onChange();
    EXPECT_FALSE (lamp()) << "every setting put back";
    EXPECT_EQ (repaints(), start + 2);

    settings().rows[1].ownInstrument = "MOOG";
    panel().onChange();
    EXPECT_FALSE (lamp()) << "a row's own word is not a setting of the build";
}

TEST_F (CreatePanelCallbacksTest, ARenderRequestIsLoggedByKind)
{
    struct Case
    {
        kobu::ui::RenderKind kind;
        const char* line;
    };
    for (const auto& c : { Case { kobu::ui::RenderKind::Copy, "create panel: render 3 players (copy)" },
                           Case { kobu::ui::RenderKind::Midi, "create panel: render 3 players (midi)" },
                           Case { kobu::ui::RenderKind::Bounce, "create panel: render 3 players (bounce)" } })
    {
        kobu::test::LogMark mark;
        int answers = 0;
        panel().onRender ({ 0, 1, 2 }, c.kind, [&] (juce::StringArray, juce::String) { ++answers; });
        EXPECT_TRUE (mark.has (c.line)) << c.line;
        EXPECT_EQ (answers, 1) << "nothing is loaded: answered at once";
    }
}

TEST_F (CreatePanelCallbacksTest, ARenderWithNoSettingsWindowMakesItHiddenAndRendersThePlayersInOrder)
{
    main->setScreen (1);
    main->players().loadStrip (0, wav ("first.wav").getFullPathName(), true);
    main->players().loadStrip (3, wav ("second.wav").getFullPathName(), true);
    ASSERT_EQ (main->getSettingsWindow(), nullptr);

    juce::StringArray files;
    juce::String text;
    int answers = 0;
    panel().onRender ({ 3, 0 }, kobu::ui::RenderKind::Copy, [&] (juce::StringArray f, juce::String t) {
        files = f;
        text = t;
        ++answers;
    });
    auto* window = main->getSettingsWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->isVisible());
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return answers > 0; })) << "the render started";
    ASSERT_EQ (files.size(), 2) << text;
    EXPECT_TRUE (juce::File (files[0]).getFileName().startsWith ("12 ")) << files[0];
    EXPECT_TRUE (juce::File (files[1]).getFileName().startsWith ("09 ")) << files[1];
}
