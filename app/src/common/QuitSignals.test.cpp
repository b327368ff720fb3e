#include "QuitSignals.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
bool handledByDefault (int signal)
{
    struct sigaction now {};
    sigaction (signal, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

class QuitSignalsTest : public kobu::test::UiTest
{
protected:
    // Whatever the test runner was started with, both begin with the default.
    void SetUp() override
    {
        UiTest::SetUp();
        for (const int s : { SIGTERM, SIGINT })
            std::signal (s, SIG_DFL);
    }
};

TEST_F (QuitSignalsTest, ASignalReachesTheMessageThreadOnceThenTheDefaultIsBack)
{
    for (const int signal : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE (signal == SIGTERM ? "SIGTERM" : "SIGINT");
        std::vector<int> heard;
        {
            kobu::ui::QuitSignals signals ([&heard] (int s) { heard.push_back (s); });
            ASSERT_TRUE (signals.ready());
            EXPECT_FALSE (handledByDefault (signal)) << "caught while it lives";
            ::raise (signal); // the process lives on: the handler only notes it
            EXPECT_TRUE (heard.empty()) << "not inside the handler";
            EXPECT_TRUE (kobu::test::dispatchUntil ([&heard] { return ! heard.empty(); }));
            EXPECT_EQ (heard, std::vector<int> { signal });
            EXPECT_TRUE (handledByDefault (signal)) << "a second signal ends the program the hard way";
        }
        EXPECT_TRUE (handledByDefault (SIGTERM));
        EXPECT_TRUE (handledByDefault (SIGINT));
    }
}

TEST_F (QuitSignalsTest, ASignalIgnoredBeforeStaysIgnored)
{
    // SIGINT of a program a shell started in the background.
    std::signal (SIGINT, SIG_IGN);
    int heard = 0;
    {
        kobu::ui::QuitSignals signals ([&heard] (int) { ++heard; });
        ::raise (SIGINT);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (heard, 0);
        EXPECT_FALSE (handledByDefault (SIGTERM)) << "the other is still caught";
    }
    struct sigaction now {};
    sigaction (SIGINT, nullptr, &now);
    EXPECT_EQ (now.sa_handler, SIG_IGN);
    std::signal (SIGINT, SIG_DFL);
}
} // namespace
