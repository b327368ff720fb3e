/*
 * Checks the settings text in both directions: the exact wording written, equality after a round
 * trip, and how the reader treats bad input. Hand-written cases fix the clamping and skipping
 * rules one by one. A final loop feeds thousands of damaged texts to the reader and asks only that
 * whatever it accepts stays within the ranges.
 */
#include "kobu/library/ArpSettingsText.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace kobu::harmony;

TEST (ArpSettingsText, DefaultsWithASeed)
{
    ArpSettings a;
    a.seed = 1283;
    // This fixes the key order and the scaling as well as the defaults: a gate of 0.5 is written
    // as 500 and passing 0.25 as 250.
    EXPECT_EQ (arpSettingsToText (a), "v1 rate=1 order=0 steps=- octaves=1 gate=500 colour=0 passing=250 feel=0 bars=1 seed=1283");
}

TEST (ArpSettingsText, EveryFieldRoundTrips)
{
    ArpSettings a;
    a.rate = 2;
    a.order = 3;
    // The steps include both ends of the allowed range, -1 and 23, so clamping on the way back
    // must leave them alone.
    a.steps = { 0, -1, 23, 7, 5 };
    a.stepCount = 5;
    a.octaves = 3;
    a.gate = 0.375f;
    a.colour = 0.6f;
    a.passing = 1.0f;
    a.feel = 1;
    a.bars = 8;
    // The largest seed does not fit a signed 64-bit number, so this fails if the seed is ever read
    // like the other fields.
    a.seed = std::numeric_limits<uint64_t>::max();
    const auto text = arpSettingsToText (a);
    EXPECT_NE (text.find ("seed=18446744073709551615"), std::string::npos) << text;
    EXPECT_NE (text.find ("steps=0,-1,23,7,5"), std::string::npos) << text;
    const auto back = arpSettingsFromText (text);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (*back, a);

    // 8 bars went through above; these are the other counts that survive snapping. Sixteen steps
    // fill the array to its limit.
    for (const int bars : { 1, 2, 4 })
    {
        a.bars = bars;
        a.stepCount = 16;
        a.steps.fill (-1);
        EXPECT_EQ (*arpSettingsFromText (arpSettingsToText (a)), a);
    }
}

TEST (ArpSettingsText, ReadingClampsAndSkips)
{
    EXPECT_EQ (*arpSettingsFromText ("v1"), ArpSettings {});
    EXPECT_EQ (*arpSettingsFromText ("  v1\t\n"), ArpSettings {});
    EXPECT_FALSE (arpSettingsFromText ("").has_value());
    EXPECT_FALSE (arpSettingsFromText ("v2 rate=1").has_value());
    EXPECT_FALSE (arpSettingsFromText ("arp v1").has_value());

    // Each value lies outside what its field accepts. A gate of 20 thousandths rises to the
    // minimum of 50, and 6 bars snap up to 8.
    const auto clamped = arpSettingsFromText ("v1 rate=7 order=-3 octaves=9 gate=20 bars=6 feel=4 colour=5000 passing=-1");
    ASSERT_TRUE (clamped.has_value());
    EXPECT_EQ (clamped->rate, 2);
    EXPECT_EQ (clamped->order, 0);
    EXPECT_EQ (clamped->octaves, 3);
    EXPECT_FLOAT_EQ (clamped->gate, 0.05f);
    EXPECT_EQ (clamped->bars, 8);
    EXPECT_EQ (clamped->feel, 1);
    EXPECT_FLOAT_EQ (clamped->colour, 1.0f);
    EXPECT_FLOAT_EQ (clamped->passing, 0.0f);

    // The x is skipped without using a slot, so 99 lands at index 2, capped to 23, and -5 becomes
    // -1 at index 3.
    const auto steps = arpSettingsFromText ("v1 steps=0,4,x,99,-5");
    EXPECT_EQ (steps->stepCount, 4);
    EXPECT_EQ (steps->steps[0], 0);
    EXPECT_EQ (steps->steps[1], 4);
    EXPECT_EQ (steps->steps[2], 23);
    EXPECT_EQ (steps->steps[3], -1);
    EXPECT_EQ (arpSettingsFromText ("v1 steps=1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,2")->stepCount, 16);
    EXPECT_EQ (arpSettingsFromText ("v1 steps=1,2 steps=-")->stepCount, 0) << "a later token wins";

    EXPECT_EQ (arpSettingsFromText ("v1 bars=3")->bars, 4);
    EXPECT_EQ (arpSettingsFromText ("v1 bars=0")->bars, 1);
    // This is one above the largest uint64_t. Its 20 characters pass the length check, so the
    // overflow result has to stop it.
    EXPECT_EQ (arpSettingsFromText ("v1 seed=18446744073709551616")->seed, 0u) << "too big: unchanged";
    EXPECT_EQ (arpSettingsFromText ("v1 seed=-1")->seed, 0u);
    // A fraction, a key without "=", an empty value, a trailing letter and an unknown key are each
    // passed over, which leaves the default rate of 1.
    EXPECT_EQ (arpSettingsFromText ("v1 rate=1.5 rate rate= octaves=2x tempo=3")->rate, 1);
    EXPECT_EQ (arpSettingsFromText ("v1 octaves=123456789012345678901")->octaves, 1) << "21 characters";
}

TEST (ArpSettingsText, VersionTokenRepeatsAndStrayTokens)
{
    // Builds the expected result from the defaults, so a case names only the fields its text
    // changes.
    const auto with = [] (auto change) {
        ArpSettings a;
        change (a);
        return std::optional<ArpSettings> (a);
    };
    struct Case
    {
        const char* text;
        std::optional<ArpSettings> result;
    };
    // The marker is case-sensitive and must be the first token. The two bars cases stand on either
    // side of the step from 4 to 8.
    const std::vector<Case> cases = {
        { "", std::nullopt },
        { "V1", std::nullopt },
        { "x v1 rate=2", std::nullopt },
        { "v1 rate=1 rate=2", with ([] (ArpSettings& a) { a.rate = 2; }) },
        { "v1 octaves gate=abc", ArpSettings {} },
        { "v1 gate=1500 colour=2000", with ([] (ArpSettings& a) { a.gate = 1.0f; a.colour = 1.0f; }) },
        { "v1 bars=5", with ([] (ArpSettings& a) { a.bars = 4; }) },
        { "v1 bars=7", with ([] (ArpSettings& a) { a.bars = 8; }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (arpSettingsFromText (c.text), c.result) << '"' << c.text << '"';
}

TEST (ArpSettingsText, RandomAndTruncatedTextNeverBreaksTheReader)
{
    ArpSettings a;
    a.stepCount = 3;
    a.seed = 99;
    const auto good = arpSettingsToText (a);
    // The fixed seed repeats the same texts on every run, so a failing round can be reproduced.
    std::mt19937 rng (7);
    const std::string alphabet = "v1 =,-0123456789ratesordpingcoluvfbx\t";
    for (int round = 0; round < 3000; ++round)
    {
        // Even rounds start from a good text cut at a random length, odd ones from the bare
        // marker. Up to 59 characters follow, arbitrary bytes in every third round.
        std::string text = round % 2 == 0 ? good.substr (0, (size_t) rng() % (good.size() + 1)) : "v1 ";
        for (int k = (int) (rng() % 60); k > 0; --k)
            text += round % 3 == 0 ? (char) (rng() % 256) : alphabet[(size_t) rng() % alphabet.size()];
        if (const auto s = arpSettingsFromText (text))
        {
            ASSERT_LE (s->rate, 2);
            ASSERT_LE (s->order, 3);
            ASSERT_TRUE (s->stepCount >= 0 && s->stepCount <= 16);
            ASSERT_TRUE (s->octaves >= 1 && s->octaves <= 3);
            ASSERT_TRUE (s->gate >= 0.05f && s->gate <= 1.0f);
            ASSERT_TRUE (s->bars == 1 || s->bars == 2 || s->bars == 4 || s->bars == 8);
            // All slots are checked, including those beyond stepCount.
            for (const auto step : s->steps)
                ASSERT_TRUE (step >= -1 && step <= 23);
        }
    }
}
} // namespace
