#include "MainComponent.h"
#include "RecoveryBar.h"
#include "UiTestKit.h"

#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using kobu::test::mouseAt;

class RecoveryTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        unsetenv ("KOBU_RESTORE");
    }
    void TearDown() override
    {
        unsetenv ("KOBU_RESTORE");
        unsetenv ("KOBU_AUTOSAVE_SECS");
        UiTest::TearDown();
    }

    juce::File recovery() const { return folder.getChildFile ("Recovery"); }
    void leaveCrash()
    {
        recovery().createDirectory();
        recovery().getChildFile ("running.flag").create();
        recovery().getChildFile ("autosave.kobu").replaceWithText ("{\"snapshot\":1}");
    }
    static void click (kobu::ui::Pill& pill)
    {
        pill.mouseDown (mouseAt (pill, { 2, 2 }, { 2, 2 }));
        pill.mouseUp (mouseAt (pill, { 2, 2 }, { 2, 2 }));
    }

    kobu::AudioHost host;
};

TEST_F (RecoveryTest, CleanStartCreatesTheSentinelAndQuitRemovesIt)
{
    {
        MainComponent main (host);
        EXPECT_TRUE (recovery().getChildFile ("running.flag").existsAsFile());
        EXPECT_EQ (main.getRecoveryBar(), nullptr);
    }
    EXPECT_FALSE (recovery().getChildFile ("running.flag").existsAsFile());
    EXPECT_TRUE (kobu::readDiagnostics().contains ("quit: window closed, sentinel cleared"));

    // A sentinel without a snapshot is no crash worth offering.
    recovery().getChildFile ("running.flag").create();
    MainComponent again (host);
    EXPECT_EQ (again.getRecoveryBar(), nullptr);
}

TEST_F (RecoveryTest, CrashIsOfferedUnlessTheVariableAnswers)
{
    struct Case
    {
        const char* restore;
        bool offered;
    };
    for (const auto& c : { Case { nullptr, true }, Case { "", true }, Case { "yes", true }, Case { "1", false },
                           Case { "10", false }, Case { "0", false } })
    {
        leaveCrash();
        if (c.restore != nullptr)
            setenv ("KOBU_RESTORE", c.restore, 1);
        else
            unsetenv ("KOBU_RESTORE");
        MainComponent main (host);
        EXPECT_EQ (main.getRecoveryBar() != nullptr, c.offered) << (c.restore ? c.restore : "unset");
        if (main.getRecoveryBar() != nullptr)
        {
            EXPECT_TRUE (main.getRecoveryBar()->isVisible());
            EXPECT_EQ (main.getRecoveryBar()->getY(), main.getMasterBar().getBottom());
        }
        EXPECT_TRUE (recovery().getChildFile ("autosave.kobu").existsAsFile()) << "the snapshot stays";
    }
    EXPECT_TRUE (kobu::readDiagnostics().contains ("recovery: offering last run's autosave"));
}

TEST_F (RecoveryTest, StartFreshSetsTheSnapshotAsideAndTheBarGoes)
{
    leaveCrash();
    recovery().getChildFile ("autosave-declined.kobu").replaceWithText ("older");
    MainComponent main (host);
    ASSERT_NE (main.getRecoveryBar(), nullptr);
    click (main.getRecoveryBar()->freshButton());
    EXPECT_FALSE (recovery().getChildFile ("autosave.kobu").existsAsFile());
    EXPECT_EQ (recovery().getChildFile ("autosave-declined.kobu").loadFileAsString(), "{\"snapshot\":1}");
    EXPECT_NE (main.getRecoveryBar(), nullptr) << "not deleted inside its own click";
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return main.getRecoveryBar() == nullptr; }));
    EXPECT_TRUE (kobu::readDiagnostics().contains ("recovery: declined, snapshot set aside"));
}

TEST_F (RecoveryTest, RestoreKeepsTheSnapshot)
{
    leaveCrash();
    MainComponent main (host);
    ASSERT_NE (main.getRecoveryBar(), nullptr);
    click (main.getRecoveryBar()->restoreButton());
    EXPECT_TRUE (kobu::readDiagnostics().contains ("recovery: restored"));
    EXPECT_TRUE (recovery().getChildFile ("autosave.kobu").existsAsFile());
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return main.getRecoveryBar() == nullptr; }));
}

TEST_F (RecoveryTest, BarWithoutAnswerCallbackIgnoresButtonsAndLaysOutFromTheRight)
{
    kobu::ui::RecoveryBar bar;
    bar.setBounds (0, 0, 600, 34);
    click (bar.restoreButton());
    click (bar.freshButton());
    EXPECT_EQ (bar.freshButton().getBounds(), juce::Rectangle<int> (492, 6, 96, 22));
    EXPECT_EQ (bar.restoreButton().getBounds(), juce::Rectangle<int> (402, 6, 84, 22));
    EXPECT_EQ (bar.textArea(), juce::Rectangle<int> (12, 0, 378, 34));
    EXPECT_TRUE (bar.restoreButton().isActive());

    int answers = 0;
    bar.onAnswer = [&] (bool restore) { answers += restore ? 1 : 10; };
    click (bar.restoreButton());
    click (bar.freshButton());
    EXPECT_EQ (answers, 11);

    bar.setBounds (0, 0, 100, 34); // narrow: pieces shrink, never negative
    EXPECT_GE (bar.textArea().getWidth(), 0);
    EXPECT_GE (bar.restoreButton().getWidth(), 0);
}

TEST_F (RecoveryTest, AutosavePeriodFromTheEnvironment)
{
    struct Case
    {
        const char* value;
        int seconds;
    };
    for (const auto& c : { Case { nullptr, 120 }, Case { "", 120 }, Case { "30", 30 }, Case { "abc", 1 },
                           Case { "0", 1 }, Case { "-5", 1 } })
    {
        if (c.value != nullptr)
            setenv ("KOBU_AUTOSAVE_SECS", c.value, 1);
        else
            unsetenv ("KOBU_AUTOSAVE_SECS");
        EXPECT_EQ (MainComponent::autosavePeriodSeconds(), c.seconds) << (c.value ? c.value : "unset");
    }
    setenv ("KOBU_AUTOSAVE_SECS", "2", 1);
    MainComponent main (host);
    EXPECT_EQ (main.autosavePeriod(), 240);
}
} // namespace
