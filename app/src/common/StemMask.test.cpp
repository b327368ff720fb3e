#include "common/StemMask.h"

#include <gtest/gtest.h>

namespace
{
namespace sm = kobu::ui::stemmask;

TEST (StemMask, ChoosingTogglesAndAFlagAddsInstead)
{
    // Nothing chosen: each stem in turn, and a full set becomes the whole sample.
    EXPECT_EQ (sm::choose (0, 1, false), 1);
    EXPECT_EQ (sm::choose (1, 1, false), 0);
    EXPECT_EQ (sm::choose (1, 2, false), 3);
    EXPECT_EQ (sm::choose (3, 3, false), 7);
    EXPECT_EQ (sm::choose (7, 4, false), 0);
    for (bool flag : { false, true })
    {
        EXPECT_EQ (sm::choose (1, 1, flag), flag ? 1 : 0) << "pressing a chosen stem";
        EXPECT_EQ (sm::choose (1, 2, flag), 3) << "pressing another stem";
        for (int mask = 0; mask < 15; ++mask)
            EXPECT_EQ (sm::choose (mask, 0, flag), 0) << "ALL always gives 0";
    }
}

TEST (StemMask, MutesLeaveAtLeastOneStemPlaying)
{
    EXPECT_EQ (sm::mute (0, 1, false), 14);
    EXPECT_EQ (sm::mute (14, 2, false), 12);
    EXPECT_EQ (sm::mute (12, 3, false), 8);
    EXPECT_FALSE (sm::mutePossible (8, 4, false));
    EXPECT_EQ (sm::mute (8, 4, false), 8);
    EXPECT_TRUE (sm::mutePossible (8, 1, false)) << "muting a stem already off unmutes nothing but changes the mask";
    // While a flag is set every stem sounds, so any mute is possible.
    EXPECT_EQ (sm::mute (8, 4, true), 7);
    EXPECT_TRUE (sm::mutePossible (8, 4, true));
    // Unmuting the last muted stem gives the whole sample, never 15.
    EXPECT_EQ (sm::mute (7, 4, false), 0);
}

TEST (StemMask, Labels)
{
    EXPECT_EQ (sm::label (0), "ALL");
    EXPECT_EQ (sm::label (2), "BASS");
    EXPECT_EQ (sm::label (5), "DRM+VOX");
    EXPECT_EQ (sm::label (10), "BAS+MUS");
    EXPECT_EQ (sm::label (7), "3 STEMS");
    EXPECT_EQ (sm::label (15), "4 STEMS");
}
} // namespace
