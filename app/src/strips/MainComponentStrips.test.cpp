#include "shell/MainComponent.h"
#include "shell/UiTestKit.h"

#include "kobu/AudioHost.h"

#include <gtest/gtest.h>

namespace
{
class StripRowsTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        main = std::make_unique<MainComponent> (host);
    }
    void TearDown () override
    {
        main.reset ();
        UiTest::TearDown ();
    }

    kobu::AudioHost host;
    std::unique_ptr<MainComponent> main;
};

TEST_F (StripRowsTest, EightRowsInSlotOrderWithTheOddOnesMirroredAndOneSelected)
{
    for (int i = 0; i < 8; ++i)
    {
        auto& row = main->stripRow (i);
        EXPECT_EQ (row.row (), i);
        EXPECT_EQ (row.isMirrored (), i % 2 == 1) << i;
        EXPECT_EQ (row.stripColour (), theme::stripHues[(size_t)i]) << i;
        EXPECT_EQ (row.isSelected (), i == main->selectedRow ()) << i;
    }
    main->setScreenPosition (5);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (main->stripRow (i).isSelected (), i == 5) << i;
    main->setScreenPosition (12);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (main->stripRow (i).isSelected (), i == 7) << "clamped to the last row";
}
} // namespace
