/*
 * Checks the parameter table row by row, then the clamp, the knob curves and logPosition at chosen
 * points. The expected numbers repeat ranges and defaults from kParams, so a change to the table
 * has to be followed here. The table test also covers conditions that the curve formulas depend
 * on.
 */
#include "kobu/synth/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kobu::synth;

TEST (ParamTable, RowsAreWellFormed)
{
    for (const auto& p : kParams)
    {
        SCOPED_TRACE (p.textId);
        // A text id used twice fails here, because findParam returns the first row that matches.
        EXPECT_EQ (findParam (p.textId), p.id);
        EXPECT_LT (p.min, p.max);
        EXPECT_GE (p.def, p.min);
        EXPECT_LE (p.def, p.max);
        if (p.curve == ParamCurve::Integer)
        {
            EXPECT_EQ (p.def, std::round (p.def));
        }
        if (p.curve == ParamCurve::Exponential)
        {
            // The curve divides by min and takes a logarithm of max / min, so a min of 0 has no
            // usable position.
            EXPECT_GT (p.min, 0.0f);
        }
    }
    EXPECT_EQ (findParam ("flt.cutoff"), param::fltCutoff);
    EXPECT_EQ (findParam ("macro8"), 77);
    // The lookup compares exactly, so case matters.
    EXPECT_EQ (findParam ("FLT.CUTOFF"), -1);
    EXPECT_EQ (findParam (""), -1);
    EXPECT_EQ (kParams[param::o1Pw].min, 0.05f);
}

TEST (ClampParam, NonFiniteRangeAndRounding)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case { int id; float in; float out; };
    // The cutoff's default and maximum are both 20000, so those rows cannot tell the two apart;
    // -inf on ampDec shows that an infinity becomes the default.
    const Case cases[] = {
        { param::fltCutoff, std::nanf (""), 20000.0f },
        { param::fltCutoff, inf, 20000.0f },
        { param::ampDec, -inf, 300.0f },
        { param::o1Level, std::nanf (""), 0.8f },
        { param::fltCutoff, 25000.0f, 20000.0f },
        { param::fltCutoff, 1.0f, 20.0f },
        { param::o1Shape, 2.5f, 3.0f },
        { param::o1Shape, 2.49f, 2.0f },
        { param::o1Oct, -2.5f, -3.0f }, // halves away from zero
        { param::o1Oct, -9.0f, -3.0f },
        { param::l2Div, 12.7f, 12.0f },
        { param::o1Fine, 14.5f, 14.5f }, // continuous: not rounded
        { param::peAmt, -48.0f, -48.0f },
        { -1, 5.0f, 0.0f },
        { kParamCount, 5.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (clampParam (c.id, c.in), c.out) << "id " << c.id << " value " << c.in;
}

TEST (ParamNorm, CurvesAtTheirPoints)
{
    EXPECT_EQ (paramToNorm (param::fltCutoff, 20000.0f), 1.0f);
    EXPECT_EQ (paramToNorm (param::fltCutoff, 20.0f), 0.0f);
    // 632.4555 is the square root of 20 * 20000, the middle of the range on a logarithmic scale.
    EXPECT_NEAR (paramToNorm (param::fltCutoff, 632.4555f), 0.5f, 1e-5f);
    EXPECT_NEAR (paramFromNorm (param::ampAtt, 0.5f), 54.772f, 0.01f);
    EXPECT_FLOAT_EQ (paramFromNorm (param::vGlide, 0.5f), 500.0f);
    EXPECT_NEAR (paramToNorm (param::vGlide, 500.0f), 0.5f, 1e-6f);
    EXPECT_EQ (paramFromNorm (param::o1Shape, 0.6f), 2.0f); // 2.4 rounded
    EXPECT_EQ (paramFromNorm (param::o1Oct, 0.5f), 0.0f);
    EXPECT_EQ (paramFromNorm (param::fltCutoff, 1.0f), 20000.0f);
    EXPECT_EQ (paramFromNorm (param::fltCutoff, 7.0f), 20000.0f);
    EXPECT_EQ (paramFromNorm (param::fltCutoff, std::nanf ("")), 20.0f);
    EXPECT_EQ (paramToNorm (param::fltCutoff, std::nanf ("")), 1.0f) << "NaN reads as the default";

    // Every curve inverts itself across the knob.
    for (const auto& p : kParams)
    {
        // Rounding loses the position: 0.6 on o1Shape gives 2, which reads back as 0.5.
        if (p.curve == ParamCurve::Integer)
            continue;
        for (float x : { 0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f })
            EXPECT_NEAR (paramToNorm (p.id, paramFromNorm (p.id, x)), x, 1e-4f) << p.textId << " at " << x;
    }
}

TEST (LogPosition, PlacesValuesAndRefusesDegenerateScales)
{
    EXPECT_FLOAT_EQ (kobu::logPosition (20.0f, 20000.0f, 632.4555f), 0.5f);
    // Values off either end are clamped: ln(0.05) / ln(1000) is about -0.43 and becomes 0.
    EXPECT_EQ (kobu::logPosition (20.0f, 20000.0f, 1.0f), 0.0f);
    EXPECT_EQ (kobu::logPosition (20.0f, 20000.0f, 1e6f), 1.0f);
    EXPECT_FLOAT_EQ (kobu::logPosition (20000.0f, 20.0f, 20.0f), 1.0f) << "a reversed scale";
    EXPECT_EQ (kobu::logPosition (0.0f, 1.0f, 0.5f), 0.0f);
    EXPECT_EQ (kobu::logPosition (1.0f, -1.0f, 0.5f), 0.0f);
    EXPECT_EQ (kobu::logPosition (5.0f, 5.0f, 5.0f), 0.0f);
    EXPECT_EQ (kobu::logPosition (1.0f, 10.0f, std::nanf ("")), 0.0f);
}
