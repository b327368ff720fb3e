#include "ProjectValues.h"

#include "common/AiJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace kobu::projectfile;

juce::var parsed (const char* text)
{
    juce::var v;
    EXPECT_TRUE (kobu::ai::parseJson (juce::String (text), v)) << text;
    return v;
}

TEST (ProjectValues, TypedReadersConvertOrFallBack)
{
    struct Case
    {
        const char* json;
        int asInt;
        double asDouble;
        bool asBool;
    };
    // Defaults: int 42, double -7.5, bool true.
    for (const auto c : {
             Case { R"({"k": 3.9})", 3, 3.9, true },
             Case { R"({"k": -3.9})", -3, -3.9, true },
             Case { R"({"k": "7"})", 7, 7.0, true },
             Case { R"({"k": 1e300})", 42, 1e300, true },
             Case { R"({"k": -1e300})", 42, -1e300, true },
             Case { R"({"k": 2147483647})", 2147483647, 2147483647.0, true },
             Case { R"({"k": 2147483648})", 42, 2147483648.0, true },
             Case { R"({"k": -2147483648})", -2147483647 - 1, -2147483648.0, true },
             Case { R"({"k": -2147483649})", 42, -2147483649.0, true },
             Case { R"({"k": 0})", 0, 0.0, false },
             Case { R"({"k": false})", 0, 0.0, false },
             Case { R"({"k": true})", 1, 1.0, true },
             Case { R"({"k": "true"})", 42, -7.5, true },
             Case { R"({"k": "abc"})", 42, -7.5, true },
             Case { R"({"k": "7x"})", 42, -7.5, true },
             Case { R"({"k": " -2 "})", -2, -2.0, true },
             Case { R"({"k": "0"})", 0, 0.0, false },
             Case { R"({"k": "1e400"})", 42, -7.5, true },
             Case { R"({"k": null})", 42, -7.5, true },
             Case { R"({"k": {}})", 42, -7.5, true },
             Case { R"({"k": [1]})", 42, -7.5, true },
             Case { R"({"other": 1})", 42, -7.5, true },
             Case { R"([1, 2])", 42, -7.5, true },
             Case { R"("k")", 42, -7.5, true },
             Case { R"(5)", 42, -7.5, true },
         })
    {
        const auto v = parsed (c.json);
        EXPECT_EQ (intOr (v, "k", 42), c.asInt) << c.json;
        EXPECT_EQ (doubleOr (v, "k", -7.5), c.asDouble) << c.json;
        EXPECT_EQ (boolOr (v, "k", true), c.asBool) << c.json;
    }
    EXPECT_EQ (intOr (juce::var (), "k", 5), 5) << "void";
}

TEST (ProjectValues, FloatsAreNeverAnythingButFinite)
{
    EXPECT_EQ (floatOr (parsed (R"({"k": 0.25})"), "k", 1.0f), 0.25f);
    EXPECT_EQ (floatOr (parsed (R"({"k": 1e300})"), "k", 1.0f), 1.0f) << "too large for a float";
    EXPECT_EQ (floatOr (parsed (R"({"k": 1e999})"), "k", 1.0f), 1.0f) << "read as null";
    auto* o = new juce::DynamicObject ();
    o->setProperty ("nan", std::numeric_limits<double>::quiet_NaN ());
    o->setProperty ("inf", std::numeric_limits<double>::infinity ());
    o->setProperty ("text", "inf");
    const juce::var v (o);
    for (const char* key : { "nan", "inf", "text" })
    {
        EXPECT_EQ (floatOr (v, key, 2.0f), 2.0f) << key;
        EXPECT_EQ (doubleOr (v, key, 2.0), 2.0) << key;
        EXPECT_EQ (intOr (v, key, 2), 2) << key;
    }
    // A 64-bit integer outside the int range never wraps.
    auto* big = new juce::DynamicObject ();
    big->setProperty ("k", (juce::int64)1 << 40);
    EXPECT_EQ (intOr (juce::var (big), "k", 9), 9);
}

TEST (ProjectValues, ColourEqReadsOverWhatItHolds)
{
    kobu::dsp::ColourEqSettings current;
    current.bell1Db = 3.0f;
    EXPECT_EQ (readColour (parsed ("12"), current), current) << "a number leaves it unchanged";
    EXPECT_EQ (readColour (parsed ("[900]"), current), current);

    auto onlyLp = current;
    onlyLp.lpHz = 900.0f;
    EXPECT_EQ (readColour (parsed (R"({"lpHz": 900})"), current), onlyLp);

    kobu::dsp::ColourEqSettings shaped { 35.0f, 12000.0f, 250.0f, -4.5f, 5000.0f, 99.0f };
    EXPECT_EQ (readColour (writeColour (shaped), current), shaped) << "nothing is clamped";
    const auto text = kobu::ai::writeJson (writeColour (shaped));
    juce::var back;
    ASSERT_TRUE (kobu::ai::parseJson (text, back));
    EXPECT_EQ (readColour (back, current), shaped);
    const auto written = writeColour (shaped);
    auto* keys = written.getDynamicObject ();
    const char* order[] = { "hpHz", "lpHz", "bell1Hz", "bell1Db", "bell2Hz", "bell2Db" };
    ASSERT_EQ (keys->getProperties ().size (), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (keys->getProperties ().getName (i).toString (), order[i]);
}
} // namespace
