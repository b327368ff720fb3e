#include "AiJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>

namespace
{
using kobu::ai::parseJson;
using kobu::ai::writeJson;

juce::var parsed (const std::string& text)
{
    juce::var v;
    EXPECT_TRUE (parseJson (text.data(), text.size(), v)) << text;
    return v;
}

bool refused (const std::string& text)
{
    juce::var v = 1;
    const bool ok = parseJson (text.data(), text.size(), v);
    return ! ok && v.isVoid();
}

TEST (AiJsonWriter, ControlCharactersBecomeJsonEscapesNeverBackslashA)
{
    const auto text = juce::String::fromUTF8 ("bell\x07 tab\t nl\n cr\r esc\x1b del\x7f quote\" back\\ \xc3\xa9");
    const auto json = writeJson (text);
    EXPECT_EQ (json, juce::String::fromUTF8 (
                         "\"bell\\u0007 tab\\t nl\\n cr\\r esc\\u001b del\\u007f quote\\\" back\\\\ \xc3\xa9\""));
    EXPECT_FALSE (json.contains ("\\a"));

    juce::var back;
    ASSERT_TRUE (parseJson (json, back));
    EXPECT_EQ (back.toString(), text);
}

TEST (AiJsonWriter, ObjectsKeepInsertionOrderAndNumbersKeepTheirKind)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("zeta", 32000);
    o->setProperty ("alpha", juce::Array<juce::var> { 1.5, true, juce::var(), "x" });
    o->setProperty ("mid", new juce::DynamicObject());
    o->setProperty ("big", (juce::int64) 1 << 40);
    o->setProperty ("inf", std::numeric_limits<double>::infinity());
    const auto json = writeJson (o.get());

    EXPECT_TRUE (json.contains ("\"zeta\": 32000,")) << json;
    EXPECT_TRUE (json.contains ("\"big\": 1099511627776")) << json;
    EXPECT_TRUE (json.contains ("\"inf\": null")) << json;
    EXPECT_TRUE (json.contains ("\n")) << "laid out over several lines";

    juce::var back;
    ASSERT_TRUE (parseJson (json, back));
    const auto& members = back.getDynamicObject()->getProperties();
    ASSERT_EQ (members.size(), 5);
    EXPECT_EQ (members.getName (0).toString(), "zeta");
    EXPECT_EQ (members.getName (1).toString(), "alpha");
    EXPECT_EQ (members.getName (2).toString(), "mid");
    EXPECT_TRUE (back["zeta"].isInt());
    EXPECT_DOUBLE_EQ ((double) back["alpha"][0], 1.5);
    EXPECT_TRUE ((bool) back["alpha"][1]);
    EXPECT_TRUE (back["alpha"][2].isVoid());
    EXPECT_EQ ((juce::int64) back["big"], (juce::int64) 1 << 40);
}

TEST (AiJsonWriter, OneLineWritesTheSameValuesWithoutBreaksOrBlanks)
{
    juce::DynamicObject::Ptr inner (new juce::DynamicObject());
    inner->setProperty ("e", juce::Array<juce::var>());
    inner->setProperty ("o", new juce::DynamicObject());
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("action", "finish");
    o->setProperty ("n", juce::Array<juce::var> { 1, 2.5, juce::var(), juce::String::fromUTF8 ("a\nb \xc3\xa9") });
    o->setProperty ("in", inner.get());
    const auto line = kobu::ai::writeJsonLine (o.get());
    EXPECT_EQ (line, juce::String::fromUTF8 (
                         "{\"action\":\"finish\",\"n\":[1,2.5,null,\"a\\nb \xc3\xa9\"],\"in\":{\"e\":[],\"o\":{}}}"));
    EXPECT_EQ (kobu::ai::writeJsonLine (juce::var()), "null");

    juce::var back, whole;
    ASSERT_TRUE (parseJson (line, back));
    ASSERT_TRUE (parseJson (writeJson (o.get()), whole));
    EXPECT_EQ (writeJson (back), writeJson (whole));
}

// Every double is written with the digits "%.15f" gives, its zeros after
// the point dropped ("-0" as "0"), and "%.17g" from 1e15 up: whole numbers,
// halves at the 16th decimal, tiny, huge and random values of every size.
TEST (AiJsonWriter, NumbersCarryTheDigitsOfFifteenDecimals)
{
    const auto expected = [] (double v)
    {
        char text[400];
        if (! std::isfinite (v))
            return std::string ("null");
        if (std::abs (v) >= 1.0e15)
        {
            std::snprintf (text, sizeof (text), "%.17g", v);
            return std::string (text);
        }
        std::snprintf (text, sizeof (text), "%.15f", v);
        std::string s (text);
        s.erase (s.find_last_not_of ('0') + 1);
        if (s.back() == '.')
            s.pop_back();
        return s == "-0" ? std::string ("0") : s;
    };
    std::vector<double> values { 0.0, -0.0, 1.0, -3.0, 124.0, 0.5, -0.25, 1.0 / 3.0, std::ldexp (1.0, -16),
                                 std::ldexp (3.0, -17), 0.0000000000000005, -0.0000000000000004,
                                 999999999999999.0, 999999999999999.9, 1.0e15, -1.0e15, 4503599627370495.5,
                                 1.0e300, 5e-324, std::numeric_limits<double>::infinity(), std::nan ("") };
    std::mt19937_64 rng (38);
    for (int i = 0; i < 20000; ++i)
    {
        double v = 0.0;
        const auto bits = rng();
        std::memcpy (&v, &bits, sizeof (v));
        values.push_back (v);
        values.push_back (std::ldexp ((double) (int64_t) rng(), -(int) (rng() % 120)));
        values.push_back ((double) (float) (i * 0.001));
    }
    for (const double v : values)
    {
        kobu::ai::JsonWriter writer;
        writer.value (v);
        ASSERT_EQ (writer.take(), expected (v)) << v;
    }
}

// The text writer and the value builder take the same calls; the value
// written as text is the same text.
TEST (AiJsonWriter, TheSinksAgree)
{
    const auto write = [] (kobu::ai::JsonSink& out)
    {
        out.beginObject();
        out.member ("n", 7);
        out.member ("big", -((juce::int64) 1 << 40));
        out.member ("x", 0.1f);
        out.key ("empty");
        out.beginArray();
        out.end();
        out.key ("list");
        out.beginArray();
        out.beginObject();
        out.end();
        out.text (std::string ("caf\xc3\xa9\0cut", 9));
        out.text ("\xff broken");
        out.value (false);
        out.end();
        out.textMember ("last", "");
        out.end();
    };
    kobu::ai::JsonWriter writer;
    write (writer);
    const auto text = writer.take();
    EXPECT_EQ (writeJson (kobu::ai::buildJson (write)).toStdString(), text);
    EXPECT_EQ (text, "{\n  \"n\": 7,\n  \"big\": -1099511627776,\n  \"x\": 0.100000001490116,\n  \"empty\": [],\n"
                     "  \"list\": [\n    {},\n    \"caf\xc3\xa9\",\n    \"\xff broken\",\n    false\n  ],\n"
                     "  \"last\": \"\"\n}");
}

// The fingerprint tells apart what the text tells apart, however the values
// are split over calls, and is the same for the same calls.
TEST (AiJsonDigest, DiffersWhereTheWrittenValuesDiffer)
{
    using Write = std::function<void (kobu::ai::JsonSink&)>;
    const auto digestOf = [] (const Write& write)
    {
        kobu::ai::JsonDigest digest;
        write (digest);
        return digest.digest();
    };
    const auto texts = [] (std::initializer_list<const char*> list)
    {
        // A copy: the list's own array ends with the full expression.
        return Write ([parts = std::vector<std::string> (list.begin(), list.end())] (kobu::ai::JsonSink& out) {
            out.beginArray();
            for (const auto& p : parts)
                out.text (p);
            out.end();
        });
    };
    const Write pairs[][2] = {
        { texts ({ "ab", "c" }), texts ({ "a", "bc" }) },
        { texts ({ "12345678" }), texts ({ "1234567", "8" }) },
        { texts ({ "" }), texts ({}) },
        { texts ({ "same text, long enough for two words" }), texts ({ "same text, long enough for two wordz" }) },
        { [] (kobu::ai::JsonSink& o) { o.beginArray(); o.value (1); o.end(); },
          [] (kobu::ai::JsonSink& o) { o.beginArray(); o.value (true); o.end(); } },
        { [] (kobu::ai::JsonSink& o) { o.beginArray(); o.value (0.1); o.end(); },
          [] (kobu::ai::JsonSink& o) { o.beginArray(); o.value (0.1f); o.end(); } },
        { [] (kobu::ai::JsonSink& o) { o.beginObject(); o.member ("a", 1); o.end(); },
          [] (kobu::ai::JsonSink& o) { o.beginObject(); o.member ("b", 1); o.end(); } },
        { [] (kobu::ai::JsonSink& o) { o.beginObject(); o.textMember ("ab", "c"); o.end(); },
          [] (kobu::ai::JsonSink& o) { o.beginObject(); o.textMember ("a", "bc"); o.end(); } },
        { [] (kobu::ai::JsonSink& o) { o.beginArray(); o.beginArray(); o.end(); o.end(); },
          [] (kobu::ai::JsonSink& o) { o.beginArray(); o.end(); o.beginArray(); o.end(); } },
        { [] (kobu::ai::JsonSink& o) { o.beginArray(); o.beginObject(); o.end(); o.end(); },
          [] (kobu::ai::JsonSink& o) { o.beginArray(); o.beginArray(); o.end(); o.end(); } },
    };
    for (size_t i = 0; i < std::size (pairs); ++i)
    {
        EXPECT_NE (digestOf (pairs[i][0]), digestOf (pairs[i][1])) << "pair " << i;
        EXPECT_EQ (digestOf (pairs[i][0]), digestOf (pairs[i][0])) << "pair " << i;
    }
    // The text ends at its first NUL, so does the fingerprint.
    EXPECT_EQ (digestOf (texts ({ "cut" })), digestOf ([] (kobu::ai::JsonSink& o) {
                   o.beginArray();
                   o.text (std::string ("cut\0after", 9));
                   o.end();
               }));
}

// A writer handed the memory of a longer text writes only its own text.
TEST (AiJsonWriter, RoomFromAnEarlierTextLeavesNoTrace)
{
    kobu::ai::JsonWriter first;
    first.beginArray();
    for (int i = 0; i < 5000; ++i)
        first.text ("a long earlier text");
    first.end();
    auto room = first.take();
    kobu::ai::JsonWriter second (0, std::move (room));
    second.beginObject();
    second.member ("n", 1);
    second.end();
    EXPECT_EQ (second.take(), "{\n  \"n\": 1\n}");
}

TEST (AiJsonReader, ReadsWhatTheServicesSend)
{
    const auto v = parsed (R"({"a":[1,-2,3.25e2,"\u00e9\ud83c\udfb5",{"b":null}],"c":false,"":7,"a2":-0})");
    EXPECT_EQ ((int) v["a"][0], 1);
    EXPECT_EQ ((int) v["a"][1], -2);
    EXPECT_DOUBLE_EQ ((double) v["a"][2], 325.0);
    EXPECT_EQ (v["a"][3].toString(), juce::String::fromUTF8 ("\xc3\xa9\xf0\x9f\x8e\xb5"));
    EXPECT_TRUE (v["a"][4].getDynamicObject()->hasProperty ("b"));
    EXPECT_FALSE ((bool) v["c"]);
    EXPECT_EQ (v.getDynamicObject()->getProperties().size(), 3) << "the member with an empty name is skipped";
}

TEST (AiJsonReader, NumbersOutsideEveryRangeNeverBecomeMadeUpValues)
{
    EXPECT_TRUE (parsed ("1e999").isVoid());
    EXPECT_TRUE (parsed ("-1e999").isVoid());
    const auto huge = parsed ("123456789012345678901234567890");
    EXPECT_TRUE (huge.isDouble());
    EXPECT_NEAR ((double) huge, 1.2345678901234568e29, 1e15);
    EXPECT_TRUE (parsed ("9223372036854775807").isInt64());
    EXPECT_TRUE (parsed ("2147483648").isInt64());
    EXPECT_TRUE (parsed ("2147483647").isInt());
}

TEST (AiJsonReader, BadBytesInStringsBecomeReplacementCharacters)
{
    const auto v = parsed ("\"a\xff" "b\xc0\xafz\xed\xa0\x80\\ud800\\u0000!\"");
    EXPECT_EQ (v.toString(), juce::String::fromUTF8 ("a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbdz"
                                                     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
                                                     "\xef\xbf\xbd\xef\xbf\xbd!"));
    EXPECT_EQ (kobu::ai::utf8FromBytes ("ok\0\xfe", 4), juce::String::fromUTF8 ("ok\xef\xbf\xbd\xef\xbf\xbd"));
}

TEST (AiJsonReader, RefusesBrokenTextWhole)
{
    for (const char* text : { "", "   ", "{", "[1,2", "{\"a\"}", "{\"a\":1,}", "[1,]", "01", "1.", "-", "+1",
                              ".5", "1e", "tru", "nul", "\"abc", "\"a\\q\"", "\"\\u12\"", "\"tab\there\"",
                              "{} x", "[1] [2]", "{'a':1}", "NaN", "Infinity" })
        EXPECT_TRUE (refused (text)) << text;
}

TEST (AiJsonReader, NestingIsLimited)
{
    const auto nested = [] (int depth) { return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']'); };
    EXPECT_FALSE (refused (nested (kobu::ai::kMaxJsonDepth)));
    EXPECT_TRUE (refused (nested (kobu::ai::kMaxJsonDepth + 1)));

    // A megabyte of openers is refused at once rather than recursed into.
    EXPECT_TRUE (refused (std::string (1 << 20, '[')));
    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    EXPECT_TRUE (refused (objects));
}

TEST (AiJsonReader, ValueCountIsLimited)
{
    std::string many = "[";
    for (int i = 0; i < kobu::ai::kMaxJsonValues + 10; ++i)
        many += "0,";
    many += "0]";
    EXPECT_TRUE (refused (many));
}

TEST (AiJsonReader, ARefusalSaysWhereAndWhyAndTheCallersLimitHolds)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] {
        { "  ", "line 1, column 3: the text is empty" },
        { "{\n  \"a\": 1\n  \"b\": 2}", "line 3, column 3: expected ',' or '}'" },
        { "[1,\n\"\u00e9\u00e9\" x]", "line 2, column 6: expected ',' or ']'" },
        { "[\"\u00e9\u00e9\" x]", "line 1, column 7: expected ',' or ']'" },
        { "{\"a\" 1}", "line 1, column 6: expected ':' after the member name" },
        { "{\"a\": tru", "line 1, column 10: the text ends too early" },
        { "\"a\\qb\"", "line 1, column 4: unknown escape in a string" },
        { "[1] 2", "line 1, column 5: more text follows the value" },
        { "[1, 2, 3, 4]", "line 1, column 11: the text holds more values than a file may" },
    };
    for (const auto& c : cases)
    {
        juce::var v = 7;
        juce::String error;
        const std::string text = c.text;
        EXPECT_FALSE (parseJson (text.data(), text.size(), v, error, 4)) << text;
        EXPECT_EQ (error, c.error) << text;
        EXPECT_TRUE (v.isVoid());
    }
    juce::var v;
    juce::String error = "kept";
    EXPECT_TRUE (parseJson ("[1, 2, 3]", 9, v, error, 4));
    EXPECT_EQ (error, "kept");
}

// Random bytes, truncations and one-byte mutations of a real reply: the reader
// never crashes, never hangs and gives either a value or a clean refusal.
TEST (AiJsonReader, FuzzedRepliesNeverCrash)
{
    const std::string reply =
        R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":"{\"tags\":[\"kick\",\"808\"],\"n\":1.5e3}"}}],"usage":{"total":12}})";
    std::mt19937 random (1234);
    int accepted = 0;
    const char alphabet[] = "{}[]\",:0123456789.eE+-\\utrfalsn \x01\xff\xc3";
    for (int round = 0; round < 20000; ++round)
    {
        std::string text;
        switch (round % 3)
        {
            case 0: text = reply.substr (0, (size_t) random() % reply.size()); break;
            case 1:
                text = reply;
                text[(size_t) random() % text.size()] = alphabet[(size_t) random() % (sizeof (alphabet) - 1)];
                break;
            default:
                for (size_t n = (size_t) random() % 64; n > 0; --n)
                    text += alphabet[(size_t) random() % (sizeof (alphabet) - 1)];
        }
        juce::var v;
        if (parseJson (text.data(), text.size(), v))
            ++accepted;
        else
            EXPECT_TRUE (v.isVoid());
    }
    EXPECT_GT (accepted, 0);
}
} // namespace
