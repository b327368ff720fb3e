#include "shell/MainComponent.h"
#include "shell/UiTestKit.h"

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
    float target() { return main->mapRegistry().value ("t.createsettings"); }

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
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (699, 53, 721, 359));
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
    auto& registry = main->mapRegistry();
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
