/*
 * Checks the master value tables and conversions at their edges: row order, clamping, rounding
 * ties and unknown names. Expected numbers are worked out from the ranges in the knob table, so
 * changing a range or default there can mean changing them here. The tests share no state and can
 * run in any order.
 */
#include "MasterValues.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace m = kobu::master;

TEST (MasterValuesTest, TheTableRowsAreInEnumOrderAndInTheirGroups)
{
    int groups[4] {};
    for (int i = 0; i < m::kKnobCount; ++i)
    {
        const auto& row = m::knobSpecs[(size_t)i];
        EXPECT_EQ ((int)row.knob, i);
        // These two stop the test instead of carrying on, because the group is used as an index
        // into groups just below.
        ASSERT_GE (row.group, 0);
        ASSERT_LT (row.group, 4);
        ++groups[row.group];
        // Rows with a geometric range go through log and pow, so the round trip is not exact. The
        // tolerance grows with the default: 0.18 for 180 ms, but 0.001 for 0.35.
        EXPECT_NEAR (row.fromNormalised (row.toNormalised (row.def)), row.def,
            1e-3f * std::max (1.0f, std::abs (row.def)))
            << row.label;
    }
    EXPECT_EQ (groups[0], 4);
    EXPECT_EQ (groups[1], 4);
    EXPECT_EQ (groups[2], 6);
    EXPECT_EQ (groups[3], 3);
}

TEST (MasterValuesTest, PositionsMapLinearlyOrGeometricallyAndClamp)
{
    const auto& rel = m::knobSpec (m::Knob::ScRelease);
    // The middle of a geometric range is the geometric mean of its ends, here about 126.49 ms.
    EXPECT_NEAR (rel.fromNormalised (0.5f), std::sqrt (20.0f * 800.0f), 0.01f);
    // 180 / 20 is 9 and 800 / 20 is 40, which puts the position near 0.596.
    EXPECT_NEAR (rel.toNormalised (180.0f), std::log (9.0f) / std::log (40.0f), 1e-5f);
    const auto& thr = m::knobSpec (m::Knob::ScThreshold);
    EXPECT_FLOAT_EQ (thr.fromNormalised (-0.5f), -48.0f);
    EXPECT_FLOAT_EQ (thr.fromNormalised (2.0f), 0.0f);
    EXPECT_FLOAT_EQ (thr.toNormalised (-100.0f), 0.0f);
    EXPECT_FLOAT_EQ (thr.toNormalised (5.0f), 1.0f);
    EXPECT_FLOAT_EQ (rel.toNormalised (1.0f), 0.0f);
    EXPECT_FLOAT_EQ (rel.toNormalised (5000.0f), 1.0f);
}

TEST (MasterValuesTest, Texts)
{
    struct Case
    {
        juce::String got, want;
    };
    // -9.94 and -9.95 lie on either side of the switch to whole dB, and 179.5 and 0.5 are ties
    // that go to the even number. Rows that call toNormalised first also check that a value
    // survives the trip to a position and back into text.
    const Case cases[] = {
        { m::dbText (-17.0f), "-17dB" },
        { m::dbText (-0.3f), "-0.3dB" },
        { m::dbText (0.0f), "0.0dB" },
        { m::dbText (-0.04f), "0.0dB" },
        { m::dbText (-9.94f), "-9.9dB" },
        { m::dbText (-9.95f), "-10dB" },
        { m::msText (179.5f), "180ms" },
        { m::msText (0.5f), "0ms" },
        { m::msText (63.2f), "63ms" },
        { m::pctText (0.35f), "35%" },
        { m::specText (m::Knob::ScRatio, 1.0f), "20.0:1" },
        { m::specText (m::Knob::CompRatio, m::knobSpec (m::Knob::CompRatio).toNormalised (4.0f)), "4.0:1" },
        { m::specText (m::Knob::LimitGain, 1.0f), "12dB" },
        { m::specText (m::Knob::ScThreshold, m::knobSpec (m::Knob::ScThreshold).toNormalised (-17.0f)),
            "-17dB" },
        { m::idLabel ("m.limit.rel"), "REL" },
        { m::idLabel ("volume"), "VOLUME" },
        { m::feelName (5), "STRAIGHT" },
        { m::feelName (1), "TRIPLET" },
        { m::feelName (2), "DOTTED" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.want);
}

TEST (MasterValuesTest, DivisionsPresetsAndBands)
{
    EXPECT_EQ (m::divisionIndex (0.0f), 0);
    EXPECT_EQ (m::divisionIndex (1.0f), 6);
    EXPECT_EQ (m::divisionIndex (-3.0f), 0);
    EXPECT_EQ (m::divisionIndex (9.0f), 6);
    EXPECT_EQ (m::divisionIndex (0.5f), 3);
    EXPECT_FLOAT_EQ (m::division (0.5f).beats, 1.0f);
    EXPECT_EQ (m::divisionText (0.0f, 0), "1/32");
    EXPECT_EQ (m::divisionText (1.0f, 0), "2bar");
    // Position 5/6 scales to about 5, the "1 bar" row; rounding to nearest absorbs the float
    // error.
    EXPECT_EQ (m::divisionText (5.0f / 6.0f, 0), "1bar");
    EXPECT_EQ (m::divisionText (0.5f, 1), "1/4T");
    EXPECT_EQ (m::divisionText (0.5f, 2), "1/4.");
    EXPECT_EQ (m::divisionText (2.0f / 6.0f, 2), "1/8.");

    EXPECT_EQ (m::presetCount (), 3);
    EXPECT_STREQ (m::presetName (0, 1), "ECHO");
    EXPECT_STREQ (m::presetName (1, 2), "HUGE");
    EXPECT_STREQ (m::presetName (2, 0), "");
    EXPECT_EQ (m::presetIndex (1, "MEDIUM"), 1);
    EXPECT_EQ (m::presetIndex (0, "echo"), -1) << "exact, case-sensitive";
    EXPECT_EQ (m::presetIndex (0, "HALL"), -1);
    EXPECT_EQ (m::presetIndex (7, "ECHO"), -1);
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ (m::isGainBand (b), b == 2 || b == 4) << b;
}
} // namespace
