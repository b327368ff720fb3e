/*
 * Pins down the exact text of an FxShape record, the reader's tolerance and its refusals, and the
 * numbers and phrases of placement. Records are built from a fixed hit or from a valid header with
 * one fragment added, so that a single member is at stake. A seeded random test then damages good
 * text and checks that whatever is still accepted keeps its ranges.
 */
#include "kobu/analysis/FxShapeFile.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using kobu::fx::FxShape;
using kobu::fx::Seam;
using kobu::fx::ShapeKind;

// The tonal and pitch members stay at their defaults, so the expected text below pins those
// defaults too.
FxShape theHit ()
{
    FxShape s;
    s.shape = ShapeKind::Hit;
    s.seconds = 1.25;
    s.peakSeconds = 0.012;
    s.attackSeconds = 0.01;
    s.tailSeconds = 0.43;
    s.confidence = 0.82;
    return s;
}

// The fragment must be complete JSON, name and value, since it is pasted in after the comma.
std::string withMember (const std::string& member)
{
    return "{\"kind\":\"kobu-fxshape\",\"v\":1," + member + "}";
}

TEST (FxShapeFile, WritesTheOneLineText)
{
    // The whole string is compared, so a change in member order or number format fails here.
    EXPECT_EQ (kobu::fx::fxShapeJson (theHit ()),
        "{\"kind\":\"kobu-fxshape\",\"v\":1,\"shape\":\"hit\",\"reversed\":false,\"seconds\":1.25,"
        "\"peakSeconds\":0.012,\"attackSeconds\":0.01,\"tailSeconds\":0.43,\"tonal\":false,\"pitchClass\":-1,"
        "\"pitchConfidence\":0,\"confidence\":0.82}");
    for (const auto& [kind, name] : { std::pair { ShapeKind::Unknown, "unknown" },
             { ShapeKind::Rise, "rise" }, { ShapeKind::Fall, "fall" }, { ShapeKind::Hit, "hit" },
             { ShapeKind::Atmosphere, "atmosphere" }, { static_cast<ShapeKind> (7), "unknown" } })
        EXPECT_STREQ (kobu::fx::fxShapeName (kind), name);

    // A kind outside the enum is written as "unknown", which no named kind matches on the way
    // back.
    auto odd = theHit ();
    odd.shape = static_cast<ShapeKind> (7);
    const auto text = kobu::fx::fxShapeJson (odd);
    EXPECT_NE (text.find ("\"shape\":\"unknown\""), std::string::npos);
    EXPECT_EQ (kobu::fx::parseFxShape (text)->shape, ShapeKind::Unknown);
}

TEST (FxShapeFile, ReadsBackUpToTheMillionth)
{
    FxShape s;
    s.shape = ShapeKind::Rise;
    s.reversed = true;
    s.seconds = 4.123456789;
    s.peakSeconds = 3.75;
    s.attackSeconds = 1.0 / 3.0;
    // Smaller than the tolerance below, so it may come back as 0.
    s.tailSeconds = 0.0000004;
    s.tonal = true;
    s.pitchClass = 9;
    s.pitchConfidence = 0.6666666;
    s.confidence = 0.91;
    const auto back = kobu::fx::parseFxShape (kobu::fx::fxShapeJson (s));
    ASSERT_TRUE (back);
    EXPECT_EQ (back->shape, s.shape);
    EXPECT_EQ (back->reversed, s.reversed);
    EXPECT_EQ (back->tonal, s.tonal);
    EXPECT_EQ (back->pitchClass, s.pitchClass);
    EXPECT_EQ (back->v, 1);
    // Half a millionth is what rounding to six decimals may cost: 4.123456789 may return as
    // 4.123457.
    for (const auto& [a, b] : { std::pair { back->seconds, s.seconds }, { back->peakSeconds, s.peakSeconds },
             { back->attackSeconds, s.attackSeconds }, { back->tailSeconds, s.tailSeconds },
             { back->pitchConfidence, s.pitchConfidence }, { back->confidence, s.confidence } })
        EXPECT_NEAR (a, b, 0.5e-6);
}

TEST (FxShapeFile, RefusesOtherKindsAndVersions)
{
    // The version is rounded, so 1.4 passes as 1; 4294967297 below is 2^32 + 1 and must not wrap
    // round to 1.
    EXPECT_TRUE (kobu::fx::parseFxShape ("{\"kind\":\"kobu-fxshape\",\"v\":1.4}"));
    for (const char* text :
        { "{\"kind\":\"kobu-fxshape\",\"v\":2}", "{\"kind\":\"kobu-fxshape\",\"v\":\"1\"}",
            "{\"kind\":\"kobu-fxshape\"}", "{\"kind\":\"kobu-groove\",\"v\":1}",
            "{\"kind\":\"kobu-fxshape\",\"v\":1e300}", "{\"kind\":\"kobu-fxshape\",\"v\":4294967297}",
            "{\"v\":1}", "[1]", "", "null", "{\"kind\":\"kobu-fxshape\",\"v\":1" })
        EXPECT_FALSE (kobu::fx::parseFxShape (text)) << text;
    // Unknown members are tolerated, so the length alone is what gets this text refused.
    EXPECT_FALSE (kobu::fx::parseFxShape (withMember ("\"pad\":\"" + std::string (70000, 'x') + "\"")))
        << "longer than the cap";

    // 14 is clamped to 11, but 1e300 does not fit in 32 bits and so takes the fallback -1 instead
    // of the upper edge.
    const std::pair<const char*, int> pitchClasses[] = {
        { "14", 11 },
        { "-5", -1 },
        { "3.6", 4 },
        { "1e300", -1 },
        { "-3000000000", -1 },
        { "\"4\"", -1 },
        { "null", -1 },
    };
    for (const auto& [value, pc] : pitchClasses)
    {
        const auto s = kobu::fx::parseFxShape (withMember (std::string ("\"pitchClass\":") + value));
        ASSERT_TRUE (s) << value;
        EXPECT_EQ (s->pitchClass, pc) << value;
    }

    // Each known member here has a wrong type or spelling; the record is still accepted, with
    // defaults in their place.
    const auto sparse = kobu::fx::parseFxShape (
        withMember ("\"shape\":\"HIT\",\"seconds\":\"2\",\"tonal\":1,\"extra\":[1]"));
    ASSERT_TRUE (sparse);
    EXPECT_EQ (sparse->shape, ShapeKind::Unknown) << "names are compared exactly";
    EXPECT_EQ (sparse->seconds, 0.0);
    EXPECT_FALSE (sparse->tonal);
}

TEST (FxShapeFile, RandomAndCutTextNeverBreaksTheReader)
{
    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937 rng (107);
    const auto good = kobu::fx::fxShapeJson (theHit ());
    // Each cut lacks at least the closing brace, so even the longest one has to be refused.
    for (std::size_t cut = 0; cut < good.size (); ++cut)
        EXPECT_FALSE (kobu::fx::parseFxShape (good.substr (0, cut))) << cut;
    // Mostly characters that occur in records, so that damaged text gets further into the parser
    // than random bytes would.
    const std::string alphabet = "{}[]\":,.-0123456789eEtruefalsnkindvobu-fxshape ";
    for (int round = 0; round < 3000; ++round)
    {
        // About half the rounds start from a valid record and the rest from nothing, with 0 to 79
        // edits each.
        std::string text = rng () % 2 ? good : std::string ();
        for (auto n = rng () % 80; n > 0; --n)
        {
            // The empty case is split off because a remainder by a size of 0 is undefined.
            const auto at = text.empty () ? 0 : rng () % text.size ();
            const char c
                = rng () % 6 == 0 ? static_cast<char> (rng () % 256) : alphabet[rng () % alphabet.size ()];
            if (rng () % 2 && !text.empty ())
                text[at] = c;
            else
                text.insert (text.begin () + static_cast<std::ptrdiff_t> (at), c);
        }
        // Either outcome is allowed; only an accepted text has to satisfy the ranges.
        if (const auto s = kobu::fx::parseFxShape (text))
        {
            ASSERT_GE (s->pitchClass, -1);
            ASSERT_LE (s->pitchClass, 11);
            ASSERT_EQ (s->v, 1);
        }
    }
}

TEST (FxShapePlacement, TheSeamExamples)
{
    FxShape rise;
    rise.shape = ShapeKind::Rise;
    rise.seconds = 4.0;
    rise.peakSeconds = 3.75;

    // 120 BPM is 2 beats a second: 4 s last 8 beats, the peak at 3.75 s lies 7.5 beats in, and 16
    // - 7.5 leaves 8.5 beats to wait.
    auto p = kobu::fx::placementText (rise, 120.0, 16.0, 32.0, Seam::Drop, 1.0);
    EXPECT_DOUBLE_EQ (p.lengthBeats, 8.0);
    EXPECT_TRUE (p.peaks);
    EXPECT_TRUE (p.fits);
    EXPECT_DOUBLE_EQ (p.leadBeats, 8.5);
    EXPECT_EQ (p.text, "rise peaking on the drop's one: 7.5 beats of lead");

    // The peak needs 7.5 beats and only 4 are there, so the lead is reported as 0, not as -3.5.
    p = kobu::fx::placementText (rise, 120.0, 4.0, 32.0, Seam::Drop, 1.0);
    EXPECT_FALSE (p.fits);
    EXPECT_EQ (p.leadBeats, 0.0);
    EXPECT_EQ (p.text, "rise too long to peak on the drop's one: 7.5 beats of lead");

    p = kobu::fx::placementText (rise, 120.0, 7.5, 32.0, Seam::IntoBreakdown, 1.0);
    EXPECT_TRUE (p.fits) << "a peak of exactly the lead fits";
    EXPECT_EQ (p.leadBeats, 0.0);
    EXPECT_EQ (p.text, "rise peaking on the breakdown's one: 7.5 beats of lead");

    p = kobu::fx::placementText (rise, 120.0, 16.0, 32.0, Seam::Drop, 2.0);
    EXPECT_DOUBLE_EQ (p.lengthBeats, 4.0) << "twice as fast, half as long";
    EXPECT_EQ (p.text, "rise peaking on the drop's one: 3.75 beats of lead");

    auto hit = rise;
    hit.shape = ShapeKind::Hit;
    // Below the half millisecond at which a peak starts to count.
    hit.peakSeconds = 0.0004;
    p = kobu::fx::placementText (hit, 120.0, 16.0, 32.0, Seam::Section, 1.0);
    EXPECT_EQ (p.text, "hit on the section's one");
    EXPECT_FALSE (p.peaks);
    EXPECT_TRUE (p.fits);
    EXPECT_EQ (p.leadBeats, 0.0);

    FxShape bed;
    bed.shape = ShapeKind::Atmosphere;
    bed.seconds = 16.0; // 32 beats at 120 BPM
    // The 32 beats of sound are cut to the 16 of the section; seam 3 takes the default phrase, as
    // does 9 below.
    p = kobu::fx::placementText (bed, 120.0, 16.0, 16.0, static_cast<Seam> (3), 1.0);
    EXPECT_DOUBLE_EQ (p.lengthBeats, 16.0);
    EXPECT_EQ (p.text, "an atmosphere under the way out of the breakdown, from its one");
    EXPECT_FALSE (p.peaks);
    EXPECT_EQ (kobu::fx::placementText (bed, 120.0, 16.0, 0.0, static_cast<Seam> (9), 1.0).lengthBeats, 0.0);

    // NaN fails each comparison, so it has to end up with the zero tempo and the zero rate.
    for (const auto& [bpm, rate] : { std::pair { 0.0, 1.0 }, { 120.0, 0.0 }, { std::nan (""), 1.0 } })
    {
        p = kobu::fx::placementText (rise, bpm, 16.0, 32.0, Seam::Drop, rate);
        EXPECT_EQ (p.text, "no tempo");
        EXPECT_FALSE (p.fits);
        EXPECT_EQ (p.lengthBeats, 0.0);
    }

    FxShape eight;
    eight.seconds = 8.0;
    // 8 s at 120 BPM are 16 beats, or 4 bars; the kind of shape plays no part.
    EXPECT_DOUBLE_EQ (kobu::fx::shapeBars (eight, 120.0, 1.0), 4.0);
    EXPECT_EQ (kobu::fx::shapeBars (eight, 0.0, 1.0), 0.0);
    EXPECT_EQ (kobu::fx::shapeBars (eight, 120.0, 0.0), 0.0);
}
} // namespace
