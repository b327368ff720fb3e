#include "kobu/library/MapPositions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kobu::library::mapPositions;
using kobu::library::MapTraits;

TEST (MapPositions, RanksBrightnessAndDriveAmongThePlacedSamples)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<MapTraits> in;
        std::vector<std::pair<float, float>> xy;
    } cases[] = {
        { "an empty list", {}, {} },
        { "one placed sample sits in the middle", { { 0.3f, 0.9f, 0.7f } }, { { 0.5f, 0.5f } } },
        { "three spread evenly whatever the gaps",
          { { 0.1f, 0.2f, 1 }, { 0.5f, 0.21f, 1 }, { 0.9f, 0.95f, 1 } },
          { { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f } } },
        { "the order of the input does not matter",
          { { 0.9f, 0.0f, 1 }, { 0.1f, 0.5f, 1 }, { 0.5f, 1.0f, 1 } },
          { { 1.0f, 0.0f }, { 0.0f, 0.5f }, { 0.5f, 1.0f } } },
        { "two equal values share their average rank",
          { { 0.2f, 0.0f, 1 }, { 0.7f, 0.5f, 1 }, { 0.7f, 0.5f, 1 } },
          { { 0.0f, 0.0f }, { 0.75f, 0.75f }, { 0.75f, 0.75f } } },
        { "all equal sit in the middle", { { 0.4f, 0.4f, 1 }, { 0.4f, 0.4f, 1 } }, { { 0.5f, 0.5f }, { 0.5f, 0.5f } } },
        { "a sample without drive is not placed and not counted",
          { { 0.1f, 0.1f, 1 }, { 0.5f, -1.0f, 1 }, { 0.9f, 0.9f, 1 } },
          { { 0.0f, 0.0f }, { -1.0f, -1.0f }, { 1.0f, 1.0f } } },
        { "nor one without brightness, nor a value that is not a number",
          { { -1.0f, 0.3f, 0 }, { nan, 0.3f, 0 }, { 0.2f, 0.3f, 1 } },
          { { -1.0f, -1.0f }, { -1.0f, -1.0f }, { 0.5f, 0.5f } } },
        { "zero is a measurement", { { 0.0f, 0.0f, 1 }, { 0.0f, 1.0f, 1 } }, { { 0.5f, 0.0f }, { 0.5f, 1.0f } } },
    };
    for (const auto& c : cases)
    {
        const auto out = mapPositions (c.in);
        ASSERT_EQ (out.size(), c.xy.size()) << c.what;
        for (size_t i = 0; i < out.size(); ++i)
        {
            EXPECT_FLOAT_EQ (out[i].x, c.xy[i].first) << c.what << " #" << i;
            EXPECT_FLOAT_EQ (out[i].y, c.xy[i].second) << c.what << " #" << i;
            EXPECT_EQ (out[i].confidence, c.in[i].confidence) << c.what << " #" << i;
        }
    }
}

TEST (MapPositions, ManyTiesAmongManySamplesStayInRange)
{
    std::vector<MapTraits> in;
    for (int i = 0; i < 1001; ++i)
        in.push_back ({ (float) (i % 7) / 7.0f, (float) i / 1000.0f, 0.5f });
    const auto out = mapPositions (in);
    for (size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_GE (out[i].x, 0.0f);
        EXPECT_LE (out[i].x, 1.0f);
        EXPECT_FLOAT_EQ (out[i].y, (float) i / 1000.0f) << "distinct drives: their own ranks";
    }
    // Brightness 0 is shared by 143 samples (ranks 0..142): they sit at 71 / 1000.
    EXPECT_FLOAT_EQ (out[0].x, 71.0f / 1000.0f);
    EXPECT_FLOAT_EQ (out[7].x, out[0].x);
}
