/*
 * Pins the exact wording and rounding of the groove text, and the choice between a top loop's
 * groove and the sheet's swing. The expected strings are compared byte for byte, with the middle
 * dot written as its UTF-8 bytes, so a change of wording in describeGroove or bandSwing has to be
 * made here too.
 */
#include "kobu/analysis/GrooveText.h"

#include "kobu/analysis/ApplyGroove.h"
#include "kobu/analysis/GrooveFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using kobu::groove::bandSwing;
using kobu::groove::describeGroove;
using kobu::groove::formatFixed;
using kobu::groove::Groove;

// 57.5 and 0.125 are exact in binary and so reach a true tie. 0.999 scales to 99.9 and rounds to
// 100, which carries into the whole part and leaves a fraction of 0 to pad.
TEST (FormatFixed, RoundsHalvesAwayFromZero)
{
    const struct
    {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        { 0.05, 2, "0.05" },
        { 0.999, 2, "1.00" },
        { 57.5, 0, "58" },
        { 0.125, 2, "0.13" },
        { 0.0, 2, "0.00" },
        { 3.0, 0, "3" },
        { 123.45, 1, "123.5" },
        { 7.3, 1, "7.3" },
        { 0.6, 2, "0.60" },
        { 12.0, 3, "12.000" },
        { 1.0005, 3, "1.001" },
        { -0.05, 2, "-0.05" },
        { std::numeric_limits<double>::quiet_NaN (), 2, "0.00" },
        { std::numeric_limits<double>::infinity (), 0, "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatFixed (c.value, c.digits), c.text) << c.value << " with " << c.digits;
    // With 2 digits the clamp holds the value at 4.6e16, so the cast stays in range.
    EXPECT_FALSE (formatFixed (1e300, 2).empty ()) << "held to what 64 bits hold";
}

// Takes the fields in the order describeGroove prints them; the others, such as the offsets, keep
// their defaults.
Groove grooveOf (
    double bpm, const char* from, double swing8, double swing16, bool kick, double density, double confidence)
{
    Groove g;
    g.bpm = bpm;
    g.bpmFrom = from;
    g.swing8 = swing8;
    g.swing16 = swing16;
    g.kick = kick;
    g.density = density;
    g.confidence = confidence;
    return g;
}

TEST (DescribeGroove, OneLineForThePrompts)
{
    EXPECT_EQ (describeGroove (grooveOf (90, "name", 58, 50.4, false, 3.2, 0.5)),
        "90 bpm (name) \xc2\xb7 swing 8ths 58 16ths 50 \xc2\xb7 no kick \xc2\xb7 3 hits a bar \xc2\xb7 sure "
        "0.50");
    // 54.4 goes down to 54, 7.6 up to 8 and 0.856 up to 0.86.
    EXPECT_EQ (describeGroove (grooveOf (124, "audio", 54.4, 50, true, 7.6, 0.856)),
        "124 bpm (audio) \xc2\xb7 swing 8ths 54 16ths 50 \xc2\xb7 kick \xc2\xb7 8 hits a bar \xc2\xb7 sure "
        "0.86");
    const auto startsWith = [] (const std::string& text, const std::string& start)
    { return text.compare (0, start.size (), start) == 0; };
    EXPECT_TRUE (
        startsWith (describeGroove (grooveOf (123.45, "", 50, 50, false, 0, 0)), "123.5 bpm \xc2\xb7 swing"));
    EXPECT_TRUE (
        startsWith (describeGroove (grooveOf (0, "", 50, 50, false, 0, 0)), "tempo unknown \xc2\xb7 swing"));
    // A tempo of zero or less reads as unknown, but its source is still shown.
    EXPECT_TRUE (startsWith (
        describeGroove (grooveOf (-4, "length", 50, 50, false, 0, 0)), "tempo unknown (length) \xc2\xb7"));
}

TEST (BandSwing, TheTopLoopWhenSureElseTheSheet)
{
    // 0.8 is the lowest confidence that counts as sure, and 0.79 below falls just short.
    auto loop = grooveOf (120, "audio", 56, 58, false, 6, 0.8);
    loop.offset[3] = 0.1f;
    const auto sure = bandSwing (loop, "dusty top", 56);
    EXPECT_TRUE (sure.fromTopLoop);
    EXPECT_EQ (kobu::groove::grooveJson (sure.groove), kobu::groove::grooveJson (loop));
    EXPECT_EQ (sure.reason, "the top loop (dusty top, sure 0.80)");

    loop.confidence = 0.79;
    const auto unsure = bandSwing (loop, "dusty top", 56);
    EXPECT_FALSE (unsure.fromTopLoop);
    EXPECT_EQ (
        kobu::groove::grooveJson (unsure.groove), kobu::groove::grooveJson (kobu::groove::swingGroove (56)));
    EXPECT_EQ (unsure.reason, "the sheet's swing 56 (the top loop's groove is not sure enough: 0.79)");

    loop.confidence = std::numeric_limits<double>::quiet_NaN ();
    EXPECT_FALSE (bandSwing (loop, "dusty top", 56).fromTopLoop) << "not a number counts as less";

    const auto none = bandSwing (std::nullopt, "", 56);
    EXPECT_FALSE (none.fromTopLoop);
    EXPECT_EQ (none.reason, "the sheet's swing 56");

    // The sheet's swing is held to 50 to 75 by swingGroove; bandSwing passes it on as it is, so
    // the reason would still say 45 or 80.
    EXPECT_DOUBLE_EQ (bandSwing (std::nullopt, "", 45).groove.swing16, 50.0);
    EXPECT_DOUBLE_EQ (bandSwing (std::nullopt, "", 80).groove.swing16, 75.0);
    EXPECT_EQ (bandSwing (std::nullopt, "", 80).groove.v, 1);
}
} // namespace
