#include "kobu/analysis/GrooveFile.h"

#include "SyntheticLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace
{
using kobu::groove::Groove;
using kobu::groove::grooveJson;
using kobu::groove::parseGroove;

const std::string kDefaultText
    = "{\"kind\":\"kobu-groove\",\"v\":1,\"bpm\":0,\"bpmConfidence\":0,\"bpmFrom\":\"\",\"bars\":0,"
      "\"seconds\":0,\"swing8\":50,\"swing16\":50,"
      "\"offset\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"
      "\"accent\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"
      "\"hits\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"
      "\"density\":0,\"bandDensity\":[0,0,0],\"kick\":false,\"kickShare\":0,\"confidence\":0}";

const std::string kZeros16 = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";

/** A groove text built member by member from the default one: `changes`
    replaces a member's value text, or drops the member when the text is empty. */
std::string grooveText (const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::pair<std::string, std::string>> members = {
        { "kind", "\"kobu-groove\"" },
        { "v", "1" },
        { "bpm", "0" },
        { "bpmConfidence", "0" },
        { "bpmFrom", "\"\"" },
        { "bars", "0" },
        { "seconds", "0" },
        { "swing8", "50" },
        { "swing16", "50" },
        { "offset", kZeros16 },
        { "accent", kZeros16 },
        { "hits", kZeros16 },
        { "density", "0" },
        { "bandDensity", "[0,0,0]" },
        { "kick", "false" },
        { "kickShare", "0" },
        { "confidence", "0" },
    };
    for (const auto& [key, value] : changes)
    {
        bool found = false;
        for (auto& m : members)
            if (m.first == key)
            {
                m.second = value;
                found = true;
            }
        if (!found)
            members.emplace_back (key, value);
    }
    std::string out = "{";
    for (const auto& [key, value] : members)
    {
        if (value.empty ())
            continue;
        if (out.size () > 1)
            out += ',';
        out += "\"" + key + "\":" + value;
    }
    return out + "}";
}

std::string array16 (const std::string& first, const std::string& last = "0")
{
    std::string out = "[" + first;
    for (int i = 1; i < 15; ++i)
        out += ",0";
    return out + "," + last + "]";
}

TEST (GrooveJson, DefaultGrooveIsWrittenExactly)
{
    EXPECT_EQ (grooveJson (Groove {}), kDefaultText);
    EXPECT_EQ (grooveText ({}), kDefaultText) << "the test's own builder starts from the same text";
}

TEST (GrooveJson, NumbersHaveSixDecimalsAndNonFiniteIsNull)
{
    Groove g;
    g.bpm = 2.0 / 3.0;
    g.bpmConfidence = 0.0000004;
    g.seconds = std::numeric_limits<double>::quiet_NaN ();
    g.density = -0.0000004;
    g.kickShare = std::numeric_limits<double>::infinity ();
    g.bpmFrom = "length+name";
    g.bars = -3;
    g.offset[1] = 0.25f;
    g.hits[15] = 65535;
    g.kick = true;
    const std::string text = grooveJson (g);
    EXPECT_NE (text.find ("\"bpm\":0.666667,\"bpmConfidence\":0,\"bpmFrom\":\"length+name\",\"bars\":-3,"
                          "\"seconds\":null,"),
        std::string::npos)
        << text;
    EXPECT_NE (text.find ("\"offset\":[0,0.25,0,"), std::string::npos) << text;
    EXPECT_NE (text.find (",65535],\"density\":0,"), std::string::npos) << text;
    EXPECT_NE (text.find ("\"kick\":true,\"kickShare\":null,"), std::string::npos) << text;
    EXPECT_EQ (text.find_first_of (" \n\r\t"), std::string::npos);

    // A null reads back as the member's default.
    const auto back = parseGroove (text);
    ASSERT_TRUE (back);
    EXPECT_EQ (back->seconds, 0.0);
    EXPECT_EQ (back->kickShare, 0.0);
}

TEST (GrooveJson, MeasuredGrooveRoundTripsToSixDecimals)
{
    std::vector<kobu::test::Hit> hits = kobu::test::sixteenths (123.0, 7.8, 61.0);
    for (const auto& kick : kobu::test::beats (123.0, 7.8, kobu::test::Drum::kick))
        hits.push_back (kick);
    const auto mono = kobu::test::renderHits (hits, 44100.0, 7.8);
    kobu::groove::GrooveRequest request;
    request.nameBpm = 123.0;
    Groove g = kobu::groove::measureGroove (kobu::test::asSample (mono, 44100.0f), request);
    ASSERT_GT (g.bars, 0) << "the loop must be measured for the round trip to mean anything";
    ASSERT_TRUE (g.kick);
    g.bpmConfidence = 1.0 / 3.0; // a value that needs all six decimals

    const std::string text = grooveJson (g);
    const auto back = parseGroove (text);
    ASSERT_TRUE (back) << text;
    constexpr double kSix = 5.0e-7;
    EXPECT_NEAR (back->bpm, g.bpm, kSix);
    EXPECT_NEAR (back->bpmConfidence, g.bpmConfidence, kSix);
    EXPECT_EQ (back->bpmFrom, g.bpmFrom);
    EXPECT_EQ (back->bars, g.bars);
    EXPECT_NEAR (back->seconds, g.seconds, kSix);
    EXPECT_NEAR (back->swing8, g.swing8, kSix);
    EXPECT_NEAR (back->swing16, g.swing16, kSix);
    for (std::size_t k = 0; k < 16; ++k)
    {
        EXPECT_NEAR (back->offset[k], g.offset[k], 2.0e-6) << k;
        EXPECT_NEAR (back->accent[k], g.accent[k], 2.0e-6) << k;
        EXPECT_EQ (back->hits[k], g.hits[k]) << k;
    }
    EXPECT_NEAR (back->density, g.density, kSix);
    for (std::size_t b = 0; b < 3; ++b)
        EXPECT_NEAR (back->bandDensity[b], g.bandDensity[b], kSix) << b;
    EXPECT_EQ (back->kick, g.kick);
    EXPECT_NEAR (back->kickShare, g.kickShare, kSix);
    EXPECT_NEAR (back->confidence, g.confidence, kSix);
    EXPECT_EQ (back->v, 1);
    EXPECT_EQ (grooveJson (*back), text) << "a read groove writes the same text again";
}

TEST (ParseGroove, RefusesWhatIsNotAVersionOneGroove)
{
    std::string fifteen = "[0";
    for (int i = 1; i < 15; ++i)
        fifteen += ",0";
    fifteen += "]";
    const std::string seventeen = "[0," + kZeros16.substr (1);

    const std::vector<std::pair<const char*, std::string>> cases = {
        { "version 2", grooveText ({ { "v", "2" } }) },
        { "version as text", grooveText ({ { "v", "\"1\"" } }) },
        { "no version", grooveText ({ { "v", "" } }) },
        { "another kind", grooveText ({ { "kind", "\"kobu-track\"" } }) },
        { "kind not a string", grooveText ({ { "kind", "1" } }) },
        { "no kind", grooveText ({ { "kind", "" } }) },
        { "15 offsets", grooveText ({ { "offset", fifteen } }) },
        { "17 accents", grooveText ({ { "accent", seventeen } }) },
        { "hits not an array", grooveText ({ { "hits", "0" } }) },
        { "no hits", grooveText ({ { "hits", "" } }) },
        { "2 band densities", grooveText ({ { "bandDensity", "[0,0]" } }) },
        { "trailing text", kDefaultText + "x" },
        { "a second object", kDefaultText + "{}" },
        { "not JSON", "kobu-groove v1" },
        { "empty", "" },
        { "an array", "[" + kDefaultText + "]" },
        { "a string", "\"kobu-groove\"" },
        { "too long",
            kDefaultText.substr (0, kDefaultText.size () - 1) + ",\"pad\":\""
                + std::string (kobu::groove::kMaxGrooveTextBytes, 'x') + "\"}" },
    };
    for (const auto& [what, text] : cases)
        EXPECT_FALSE (parseGroove (text)) << what;

    EXPECT_TRUE (parseGroove ("  " + kDefaultText + "\n")) << "white space around the object is fine";
    EXPECT_TRUE (parseGroove (grooveText ({ { "v", "1.2" }, { "extra", "[1,{}]" } })))
        << "the version is read rounded, unknown members are ignored";
}

TEST (ParseGroove, MissingAndOutOfRangeMembersReadAsTheirDefaults)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> changes;
        void (*check) (const Groove&);
    };
    const std::vector<Case> cases = {
        { "missing swing8 and swing16", { { "swing8", "" }, { "swing16", "" } },
            [] (const Groove& g)
            {
                EXPECT_EQ (g.swing8, 50.0);
                EXPECT_EQ (g.swing16, 50.0);
            } },
        { "numbers of another type",
            { { "bpm", "\"120\"" }, { "seconds", "true" }, { "confidence", "null" }, { "swing8", "[]" } },
            [] (const Groove& g)
            {
                EXPECT_EQ (g.bpm, 0.0);
                EXPECT_EQ (g.seconds, 0.0);
                EXPECT_EQ (g.confidence, 0.0);
                EXPECT_EQ (g.swing8, 50.0);
            } },
        { "a number beyond the double range", { { "bpm", "1e999" } },
            [] (const Groove& g) { EXPECT_EQ (g.bpm, 0.0); } },
        { "bars rounded", { { "bars", "3.6" } }, [] (const Groove& g) { EXPECT_EQ (g.bars, 4); } },
        { "bars beyond 32 bits", { { "bars", "1e12" } }, [] (const Groove& g) { EXPECT_EQ (g.bars, 0); } },
        { "hits clamped", { { "hits", "[-3,70000,2.5,\"4\",1e12,null,0,0,0,0,0,0,0,0,0,7]" } },
            [] (const Groove& g)
            {
                EXPECT_EQ (g.hits[0], 0);
                EXPECT_EQ (g.hits[1], 65535);
                EXPECT_EQ (g.hits[2], 3) << "halves round away from zero";
                EXPECT_EQ (g.hits[3], 0);
                EXPECT_EQ (g.hits[4], 65535);
                EXPECT_EQ (g.hits[5], 0);
                EXPECT_EQ (g.hits[15], 7);
            } },
        { "step 0 early", { { "offset", array16 ("-0.2") } },
            [] (const Groove& g) { EXPECT_EQ (g.offset[0], 0.0f); } },
        { "offsets beyond the float range", { { "offset", array16 ("1e300", "-1e300") } },
            [] (const Groove& g)
            {
                EXPECT_EQ (g.offset[0], 0.5f);
                EXPECT_FLOAT_EQ (g.offset[15], g.offset[14] - 0.95f);
            } },
        { "accents and bands of another type",
            { { "accent", array16 ("\"1\"", "0.5") }, { "bandDensity", "[1,false,3]" } },
            [] (const Groove& g)
            {
                EXPECT_EQ (g.accent[0], 0.0f);
                EXPECT_EQ (g.accent[15], 0.5f);
                EXPECT_EQ (g.bandDensity[0], 1.0);
                EXPECT_EQ (g.bandDensity[1], 0.0);
                EXPECT_EQ (g.bandDensity[2], 3.0);
            } },
        { "arrays written as objects of the right size", { { "bandDensity", "{\"a\":1,\"b\":2,\"c\":3}" } },
            [] (const Groove& g) { EXPECT_EQ (g.bandDensity[0], 0.0); } },
        { "kick and bpmFrom of another type", { { "kick", "1" }, { "bpmFrom", "5" } },
            [] (const Groove& g)
            {
                EXPECT_FALSE (g.kick);
                EXPECT_EQ (g.bpmFrom, "");
            } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto g = parseGroove (grooveText (c.changes));
        ASSERT_TRUE (g);
        EXPECT_EQ (g->v, 1);
        c.check (*g);
    }
}

TEST (ParseGroove, SurvivesRandomAndTruncatedText)
{
    Groove g;
    g.bpm = 97.5;
    g.bpmFrom = "length";
    g.bars = 4;
    for (std::size_t k = 0; k < 16; ++k)
    {
        g.offset[k] = k % 2 == 1 ? 0.3f : 0.0f;
        g.accent[k] = static_cast<float> (k) / 15.0f;
        g.hits[k] = static_cast<uint16_t> (k);
    }
    const std::string valid = grooveJson (g);

    for (std::size_t n = 0; n < valid.size (); ++n)
        EXPECT_FALSE (parseGroove (std::string_view (valid).substr (0, n))) << n;

    const auto checkSane = [] (const std::optional<Groove>& read)
    {
        if (!read)
            return;
        EXPECT_EQ (read->v, 1);
        auto tidied = read->offset;
        kobu::groove::tidyOffsets (tidied);
        EXPECT_EQ (tidied, read->offset) << "offsets come back tidied";
        for (const double x : { read->bpm, read->seconds, read->swing8, read->density, read->confidence })
            EXPECT_TRUE (std::isfinite (x));
    };

    std::mt19937 rng (20240611);
    const std::string alphabet = "{}[]\",:0123456789.-+eE truefalsnul\\kobu-groove";
    int readable = 0;
    for (int round = 0; round < 3000; ++round)
    {
        std::string text = valid;
        const int edits = 1 + static_cast<int> (rng () % 6);
        for (int e = 0; e < edits; ++e)
        {
            const std::size_t at = rng () % text.size ();
            switch (rng () % 3)
            {
            case 0:
                text[at] = alphabet[rng () % alphabet.size ()];
                break;
            case 1:
                text.erase (at, 1 + rng () % 8);
                break;
            default:
                text.insert (at, 1, static_cast<char> (rng () % 256));
                break;
            }
            if (text.empty ())
                text = "{";
        }
        const auto read = parseGroove (text);
        readable += read ? 1 : 0;
        checkSane (read);

        std::string noise (rng () % 200, '\0');
        for (auto& c : noise)
            c = alphabet[rng () % alphabet.size ()];
        checkSane (parseGroove (noise));
    }
    EXPECT_GT (readable, 0) << "some edits (inside numbers) leave a readable groove";

    std::string deep (60000, '[');
    EXPECT_FALSE (parseGroove (deep));
}
} // namespace
