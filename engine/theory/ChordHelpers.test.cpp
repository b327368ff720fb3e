/*
 * Checks the small chord functions: pitch classes, empty tracks, the fit score, metric weights,
 * labels, Roman numerals and the quality tables. The tests are independent and compare with
 * literal values. A thread running through them is that a root of -1 means no chord, and each
 * function answers it in its own way: an empty list, a score of -1, "N.C." or an empty numeral.
 */
#include "kobu/harmony/ChordHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace kobu::harmony;

TEST (ChordHelpers, PitchClassesOfAChord)
{
    // Tones are root plus interval, wrapped: 9 + 3, 9 + 7 and 9 + 10 give 0, 4 and 7. A root of 14
    // wraps to 2, but a negative one gives an empty list. An unknown quality leaves just the root.
    EXPECT_EQ (chordPitchClasses (9, "m7"), (std::vector<int32_t> { 9, 0, 4, 7 }));
    EXPECT_EQ (chordPitchClasses (2, ""), (std::vector<int32_t> { 2 }));
    EXPECT_EQ (chordPitchClasses (14, "maj7"), (std::vector<int32_t> { 2 }));
    EXPECT_TRUE (chordPitchClasses (-1, "M").empty());
    EXPECT_EQ (chordPitchClasses (14, "M"), (std::vector<int32_t> { 2, 6, 9 }));
    EXPECT_EQ (chordPitchClasses (0, "M9"), (std::vector<int32_t> { 0, 4, 7, 11, 2 }));
}

TEST (ChordHelpers, TracksWithoutChords)
{
    const ChordSpan none { 0, 4, -1, "", -1 };
    const ChordSpan c { 4, 4, 0, "M", -1 };
    EXPECT_TRUE (hasNoChords (ChordTrack {}));
    EXPECT_TRUE (hasNoChords ({ 8, { none, none }, Key {} }));
    EXPECT_FALSE (hasNoChords ({ 8, { none, c }, Key {} }));
    // A track length of zero or NaN counts as having no chords even though the span holds one.
    EXPECT_TRUE (hasNoChords ({ 0, { c }, Key {} }));
    EXPECT_TRUE (hasNoChords ({ std::nan (""), { c }, Key {} }));
}

TEST (ChordHelpers, FitScoreIsACosineLessTheBias)
{
    std::array<double, 12> ceg {};
    ceg[0] = ceg[4] = ceg[7] = 1.0;
    EXPECT_NEAR (chordFitScore (ceg, -1, 0, { "M", 0.0f }), 1.0, 1e-12);
    // C and G match two of the three sounding classes: 2 / (sqrt(3) * sqrt(2)) = 2 / sqrt(6),
    // about 0.816, less the bias of 0.06. The wider tolerance is for the bias, a float.
    EXPECT_NEAR (chordFitScore (ceg, -1, 0, { "5", 0.06f }), 2.0 / std::sqrt (6.0) - 0.06, 1e-7);
    // Passing 0 instead of -1 as the second argument changes the score even though it equals the
    // root.
    EXPECT_NEAR (chordFitScore (ceg, 0, 0, { "M", 0.0f }), 0.973, 5e-4);
    // A silent profile has no length to divide by, so it scores -1 and not NaN.
    EXPECT_EQ (chordFitScore ({}, -1, 0, { "M", 0.0f }), -1.0);
    EXPECT_EQ (chordFitScore (ceg, -1, -1, { "M", 0.0f }), -1.0);
}

TEST (ChordHelpers, SixteenthWeights)
{
    // Steps count sixteenths in a bar of 16 and wrap both ways: 16 weighs the same as 0, and -2
    // the same as 14.
    const std::vector<std::pair<int, float>> cases = {
        { 0, 1.0f },   { 16, 1.0f },  { 8, 0.75f },  { -8, 0.75f }, { 4, 0.5f },  { 12, 0.5f },
        { 2, 0.25f },  { 14, 0.25f }, { -2, 0.25f }, { 1, 0.12f },  { -1, 0.12f }, { 15, 0.12f },
    };
    for (const auto& [step, w] : cases)
    {
        EXPECT_EQ (stepWeight (step), w) << step;
        EXPECT_EQ (sixteenthWeight (step), w) << step;
    }
}

TEST (ChordHelpers, Labels)
{
    EXPECT_EQ (chordLabel (0, "M"), "C");
    EXPECT_EQ (chordLabel (9, "m7"), "Am7");
    EXPECT_EQ (chordLabel (0, "M7"), "CM7");
    EXPECT_EQ (chordLabel (11, "m7b5"), "Bm7b5");
    EXPECT_EQ (chordLabel (0, "5"), "C5");
    EXPECT_EQ (chordLabel (6, ""), "F#");
    EXPECT_EQ (chordLabel (-1, "M"), "N.C.");
}

TEST (ChordHelpers, RomanNumerals)
{
    struct Case
    {
        int root;
        const char* quality;
        int tonic, mode;
        const char* numeral;
    };
    // Letter case follows the quality, lower for minor kinds, and the degree comes from root minus
    // tonic: 0 over 9 wraps to 3, which is III in mode 1. Roots outside the mode take an
    // accidental, so 10 in mode 0 is bVII and 11 in mode 1 is #VII. A root or tonic of -1, or a
    // mode of -1 or 6, gives an empty string.
    const std::vector<Case> cases = {
        { 9, "m7", 0, 0, "vi7" },      { 5, "M7", 0, 0, "IVmaj7" },   { 10, "M", 0, 0, "bVII" },
        { 11, "m7b5", 0, 0, "viiø7" }, { 5, "m", 0, 1, "iv" },        { 6, "dim", 0, 0, "bv°" },
        { 3, "M", 0, 0, "bIII" },      { 9, "M", 0, 5, "#VI" },       { 11, "M", 0, 1, "#VII" },
        { 0, "M", 0, 0, "I" },         { 2, "m9", 0, 0, "ii9" },      { 7, "7", 0, 0, "V7" },
        { 4, "madd9", 0, 0, "iiiadd9" }, { 5, "sus4", 0, 0, "IVsus4" }, { 7, "5", 0, 0, "V5" },
        { 9, "m6", 0, 0, "vi6" },      { 2, "M9", 0, 0, "IImaj9" },   { 0, "1", 0, 0, "I" },
        { 0, "", 9, 1, "III" },        { 21, "m", 9, 1, "i" },        { 1, "M", 0, 3, "II" },
        { -1, "M", 0, 0, "" },         { 0, "M", -1, 0, "" },         { 0, "M", 0, -1, "" },
        { 0, "M", 0, 6, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (romanNumeral (c.root, c.quality, c.tonic, c.mode), c.numeral)
            << c.root << " " << c.quality << " in " << c.tonic << "/" << c.mode;
}
TEST (ChordHelpers, QualityTables)
{
    const std::vector<std::string_view> minor (minorQualities.begin(), minorQualities.end());
    EXPECT_EQ (minor, (std::vector<std::string_view> { "m", "m7", "m9", "madd9", "m6", "dim", "m7b5" }));
    EXPECT_TRUE (isMinorQuality ("dim"));
    EXPECT_FALSE (isMinorQuality ("M"));
    EXPECT_FALSE (isMinorQuality ("M7"));
    EXPECT_FALSE (isMinorQuality (""));

    struct Case
    {
        const char* quality;
        const char* suffix; // nullptr: no entry
    };
    // Suffixes leave out the minor sign, since the numeral's lower case already shows it: m7
    // becomes 7, while M7 needs maj7 to differ from a plain 7.
    const std::vector<Case> cases = {
        { "M7", "maj7" },    { "m7", "7" },      { "dim", "°" }, { "m7b5", "ø7" }, { "M9", "maj9" },
        { "madd9", "add9" }, { "M", nullptr },   { "m", nullptr }, { "", nullptr }, { "maj7", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto* suffix = qualitySuffix (c.quality);
        if (c.suffix == nullptr)
            EXPECT_EQ (suffix, nullptr) << c.quality;
        else
        {
            ASSERT_NE (suffix, nullptr) << c.quality;
            EXPECT_EQ (*suffix, c.suffix);
        }
    }
    EXPECT_EQ (qualitySuffixes.size(), 15u);
    // Entries are looked up by quality, so with a repeated name one of the two suffixes could
    // never be returned.
    for (size_t i = 0; i < qualitySuffixes.size(); ++i)
        for (size_t j = i + 1; j < qualitySuffixes.size(); ++j)
            EXPECT_NE (qualitySuffixes[i].quality, qualitySuffixes[j].quality);
}
} // namespace
