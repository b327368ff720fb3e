#include "common/InstanceLock.h"

#include "common/ScopedEnv.h"
#include "common/UiTestKit.h"

#include "kobu/AppData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
using kobu::test::dispatchUntil;
using kobu::test::ScopedEnv;
using kobu::ui::InstanceLock;

class InstanceLockTest : public kobu::test::UiTest
{
protected:
    /** A runtime folder of one user. */
    juce::File runtime (const juce::String& user)
    {
        auto f = folder.getChildFile ("run").getChildFile (user);
        f.createDirectory();
        return f;
    }
};

TEST_F (InstanceLockTest, TheLockLivesInTheUsersOwnRuntimeFolder)
{
    const auto mine = runtime ("1000");
    struct Case
    {
        const char* variable;
        juce::File expected;
    };
    const Case cases[] = {
        { mine.getFullPathName().toRawUTF8(), mine },
        { nullptr, kobu::appDataFolder() },
        { "", kobu::appDataFolder() },
        { "run/user/1000", kobu::appDataFolder() }, // not absolute
        { "/no/such/runtime/folder", kobu::appDataFolder() },
    };
    for (const auto& c : cases)
    {
        ScopedEnv runtimeDir ("XDG_RUNTIME_DIR", c.variable);
        EXPECT_EQ (InstanceLock::folder(), c.expected) << (c.variable != nullptr ? c.variable : "(unset)");
    }
}

// The second start of one user finds the lock held and asks the open copy,
// which brings its window to the front on its message thread; another
// user's start, in its own runtime folder, takes a lock of its own.
TEST_F (InstanceLockTest, ASecondStartOfTheSameUserHandsOverAndAnotherUsersStartsItsOwn)
{
    const auto mine = runtime ("1000"), theirs = runtime ("1001");
    int raised = 0;
    auto open = std::make_unique<InstanceLock> (mine, [&raised] { ++raised; });
    ASSERT_TRUE (open->held());
    EXPECT_TRUE (mine.getChildFile (InstanceLock::kSocketName).exists());

    {
        const InstanceLock second (mine, [] { ADD_FAILURE() << "a second start never listens"; });
        EXPECT_FALSE (second.held());
        EXPECT_TRUE (second.handOver());
        EXPECT_TRUE (dispatchUntil ([&raised] { return raised == 1; }, 10.0));
        EXPECT_TRUE (second.handOver()) << "asked again, answered again";
        EXPECT_TRUE (dispatchUntil ([&raised] { return raised == 2; }, 10.0));
    }

    const InstanceLock other (theirs, {});
    EXPECT_TRUE (other.held()) << "another user's copy is not this one";
    EXPECT_FALSE (other.handOver()) << "a holder does not hand over to itself";

    // Once the open copy quits the next start is the open one.
    open = nullptr;
    EXPECT_FALSE (mine.getChildFile (InstanceLock::kSocketName).exists());
    EXPECT_TRUE (mine.getChildFile (InstanceLock::kLockName).existsAsFile());
    const InstanceLock next (mine, {});
    EXPECT_TRUE (next.held());
    EXPECT_EQ (raised, 2);
}

// A copy that was killed leaves its socket behind: the lock says it is no
// one's, and the next start listens there. A lock held by a copy that does
// not answer gets no hand-over, in bounded time.
TEST_F (InstanceLockTest, ALeftSocketIsTakenOverAndASilentHolderGetsNoHandOver)
{
    const auto mine = runtime ("1000");
    ASSERT_TRUE (mine.getChildFile (InstanceLock::kSocketName).replaceWithText ("left by a killed copy"));
    int raised = 0;
    {
        const InstanceLock open (mine, [&raised] { ++raised; });
        ASSERT_TRUE (open.held());
        const InstanceLock second (mine, {});
        EXPECT_TRUE (second.handOver());
        EXPECT_TRUE (dispatchUntil ([&raised] { return raised == 1; }, 10.0));
    }

    // Held the way the lock is taken, with no one listening.
    const int fd = ::open (mine.getChildFile (InstanceLock::kLockName).getFullPathName().toRawUTF8(), O_RDWR);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);
    const InstanceLock second (mine, {});
    EXPECT_FALSE (second.held());
    EXPECT_FALSE (second.handOver());
    ::close (fd);
}
} // namespace
