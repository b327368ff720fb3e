#include "Host.h"

#include "look/DelayedCalls.h"
#include "look/Foreground.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using kobu::ui::DelayedCalls;
using kobu::ui::Host;

class HostTest : public ::testing::Test
{
protected:
    /** Whether every entry answers as the system does: the delayed call
        waits in `calls`, the clock is the framework's, nothing is held. */
    void expectSystemAnswers (const Host& host)
    {
        const int before = calls.pending();
        host.after (60000, [] {});
        EXPECT_EQ (calls.pending(), before + 1) << "the call waits in the window's calls";
        const double now = juce::Time::getMillisecondCounterHiRes();
        EXPECT_NEAR (host.nowMs(), now, 5000.0);
        EXPECT_FALSE (host.mouseButtonDown());
        EXPECT_FALSE (host.keyDown ('q'));
        EXPECT_EQ (host.anotherProgramInFront(), kobu::ui::anotherProgramInFront());
    }

    juce::ScopedJuceInitialiser_GUI juce;
    DelayedCalls calls;
};

TEST_F (HostTest, WithoutATestEveryEntryIsTheSystemsAnswer)
{
    const auto host = kobu::ui::systemHost (calls);
    expectSystemAnswers (host);
}

// A test sets and clears its entries after the window took its host.
TEST_F (HostTest, AnEntryATestHoldsAnswersInPlaceOfTheSystemsUntilItIsCleared)
{
    Host test;
    const auto host = kobu::ui::systemHost (calls, &test);
    expectSystemAnswers (host);

    std::vector<int> delays;
    test.after = [&] (int ms, std::function<void()>) { delays.push_back (ms); };
    test.nowMs = [] { return 42.0; };
    test.mouseButtonDown = [] { return true; };
    test.anotherProgramInFront = [] { return true; };
    test.keyDown = [] (int code) { return code == 'q'; };
    const int waiting = calls.pending();
    host.after (250, [] {});
    EXPECT_EQ (delays, std::vector<int> ({ 250 }));
    EXPECT_EQ (calls.pending(), waiting) << "nothing waits in the window's calls";
    EXPECT_EQ (host.nowMs(), 42.0);
    EXPECT_TRUE (host.mouseButtonDown());
    EXPECT_TRUE (host.anotherProgramInFront());
    EXPECT_TRUE (host.keyDown ('q'));
    EXPECT_FALSE (host.keyDown ('w'));

    test = {};
    expectSystemAnswers (host);
    EXPECT_EQ (delays.size(), 1u);
}
} // namespace
