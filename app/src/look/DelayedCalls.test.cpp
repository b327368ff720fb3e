#include "DelayedCalls.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using kobu::ui::DelayedCalls;

void runFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

class DelayedCallsTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (DelayedCallsTest, EachCallRunsOnceAfterItsDelayInTheOrderOfTheirTimes)
{
    DelayedCalls calls;
    std::vector<int> ran;
    calls.after (120, [&] { ran.push_back (2); });
    calls.after (10, [&] { ran.push_back (1); });
    calls.after (0, nullptr); // nothing to run: not kept
    EXPECT_EQ (calls.pending(), 2);
    runFor (60);
    EXPECT_EQ (ran, std::vector<int> ({ 1 }));
    runFor (200);
    EXPECT_EQ (ran, std::vector<int> ({ 1, 2 }));
    EXPECT_EQ (calls.pending(), 0);
    runFor (100);
    EXPECT_EQ (ran.size(), 2u) << "a call runs once";
}

// What leaked at exit with the framework's calls: a waiting call and all it
// holds outlived its owner.
TEST_F (DelayedCallsTest, TheOwnerGoingCancelsWhatWaitsAndFreesWhatItHolds)
{
    auto held = std::make_shared<int> (7);
    std::weak_ptr<int> watch = held;
    bool ran = false;
    {
        DelayedCalls calls;
        calls.after (20, [held, &ran] { ran = *held == 7; });
        held.reset();
        EXPECT_FALSE (watch.expired()) << "the waiting call holds it";
    }
    EXPECT_TRUE (watch.expired()) << "gone with the owner";
    runFor (80);
    EXPECT_FALSE (ran);

    DelayedCalls calls;
    int count = 0;
    calls.after (20, [&] { ++count; });
    calls.cancelAll();
    runFor (80);
    EXPECT_EQ (count, 0);
}

TEST_F (DelayedCallsTest, ACallMayStartAnotherOrDeleteItsOwner)
{
    auto calls = std::make_unique<DelayedCalls>();
    std::vector<int> ran;
    calls->after (10, [&] {
        ran.push_back (1);
        calls->after (10, [&] {
            ran.push_back (2);
            calls.reset(); // the owner goes from inside its own call
        });
    });
    runFor (150);
    EXPECT_EQ (ran, std::vector<int> ({ 1, 2 }));
    EXPECT_EQ (calls, nullptr);
}
} // namespace
