/*
 * Pins how reply text becomes values and what each small reader answers when a member is unusable.
 * Cases parse a literal reply and hand the value to the member readers, so the parser and the
 * readers are checked together. Where a read should succeed, the fallback differs from the right
 * answer, which keeps a silent fallback from passing as a read. Later cases cover the bounds,
 * extreme numbers, member order and seeded random text.
 */
#include "ReplyReading.h"

#include <gtest/gtest.h>

#include <random>

using namespace kobu::ui;

namespace
{
juce::var object (const char* text) { return parseReplyValue (juce::String::fromUTF8 (text)); }
} // namespace

TEST (ReplyReading, MembersGiveTheirFallbacks)
{
    // The numbers mark the edges of memberInt: 7.9 and -0.5 are cut toward zero to 7 and 0, and
    // -999999.9 lies just inside the limit and gives -999999. The value 1000000 sits on the limit,
    // which is excluded, so it falls back to 42. 1e400 has no double value and reads as missing.
    const auto v = object (R"({"a":7.9,"b":-0.5,"c":1000000,"d":true,"e":"7","f":-999999.9,"g":1e400})");
    const struct
    {
        const char* name;
        int expected;
    } ints[] = { { "a", 7 }, { "b", 0 }, { "c", 42 }, { "d", 42 }, { "e", 42 }, { "f", -999999 }, { "g", 42 },
        { "missing", 42 } };
    for (const auto& row : ints)
        EXPECT_EQ (memberInt (v, row.name, 42), row.expected) << row.name;
    EXPECT_EQ (memberNumber (object (R"({"tempo":120})"), "tempo", 0.0), 120.0);
    EXPECT_EQ (memberNumber (object (R"({"tempo":"120"})"), "tempo", 5.0), 5.0);
    EXPECT_EQ (memberInt (object (R"([7])"), "a", 3), 3);

    // The placeholder words match in any case but only as the whole string, so the leading space
    // in " null" keeps it as real text.
    const auto t = object (R"({"a":"Unknown","b":"NULL","c":"","d":null,"e":" null","f":3,"g":"dark "})");
    for (const char* absent : { "a", "b", "c", "d", "f", "missing" })
        EXPECT_FALSE (memberText (t, absent).has_value ()) << absent;
    EXPECT_EQ (memberText (t, "e"), juce::String (" null"));
    EXPECT_EQ (memberText (t, "g"), juce::String ("dark "));

    const auto f = object (R"({"a":"TRUE","b":1,"c":true,"d":false,"e":"yes"})");
    EXPECT_TRUE (memberFlag (f, "a"));
    EXPECT_TRUE (memberFlag (f, "c"));
    for (const char* no : { "b", "d", "e", "missing" })
        EXPECT_FALSE (memberFlag (f, no)) << no;
}

TEST (ReplyReading, WordsAndStyleWords)
{
    // Array elements that are not strings are skipped, and the doubled comma in "b" shows that an
    // empty word between separators is dropped.
    const auto v = object (R"({"a":["dark",3,"warm"],"b":"dark,, warm","c":5,"d":"dark, warm;punchy"})");
    const std::vector<std::string> darkWarm { "dark", "warm" };
    EXPECT_EQ (memberWords (v, "a"), darkWarm);
    EXPECT_EQ (memberWords (v, "b"), darkWarm);
    EXPECT_TRUE (memberWords (v, "c").empty ());
    EXPECT_EQ (memberWords (v, "d"), (std::vector<std::string> { "dark", "warm", "punchy" }));
    EXPECT_TRUE (memberWords (object ("[1]"), "a").empty ());

    // Canonical words, each once, in order; words with no style word dropped.
    const auto canonical = canonicalStyleWords ({ "Distortion", "banana", "distorted", "dark" });
    // "Distortion" and "distorted" share one canonical word, so the second is dropped as a repeat
    // and "dark" moves up to second place.
    EXPECT_EQ (canonical, (std::vector<std::string> { "distorted", "dark" }));

    std::array<std::vector<std::string>, 18> held {};
    held[11] = { "dark", "warm", "punchy", "deep", "gritty" };
    const std::vector<std::string> five { "dark", "warm", "punchy", "deep", "gritty" };
    EXPECT_EQ (keepHeldStyleWords (five, 11, &held), (std::vector<std::string> { "dark", "warm", "punchy" }));
    // An unheld word is dropped before the cut and takes no place.
    EXPECT_EQ (keepHeldStyleWords ({ "bright", "dark", "warm", "punchy" }, 11, &held),
        (std::vector<std::string> { "dark", "warm", "punchy" }));
    // Without lists, or for no instrument, only the cut.
    EXPECT_EQ (keepHeldStyleWords ({ "bright", "dark", "warm", "punchy" }, 11, nullptr).size (), 3u);
    // Index -1 names no instrument, so the lists are not consulted and "bright" stays first
    // although list 11 lacks it.
    EXPECT_EQ (keepHeldStyleWords ({ "bright", "dark", "warm", "punchy" }, -1, &held).front (), "bright");
}

TEST (ReplyReading, OnlyBoundedTextIsParsed)
{
    EXPECT_TRUE (parseReplyValue ("[1, 2]").isArray ());
    EXPECT_TRUE (parseReplyValue ("no json").isVoid ());
    EXPECT_TRUE (parseReplyValue ("42").isVoid ());
    // Text after the first object is not looked at.
    EXPECT_NE (parseReplyValue (R"({"a":1} and more words)").getDynamicObject (), nullptr);
    // A text cut right after a minus sign fails inside its own bytes (the
    // sanitizer build sees a read past them); a closed object still reads.
    for (const char* cut : { R"({"a":-)", R"({"a":-  )", "[-", "[1,-" })
        EXPECT_TRUE (parseReplyValue (cut).isVoid ()) << cut;
    EXPECT_EQ (memberInt (parseReplyValue (R"({"a":-3} -)"), "a", 0), -3);

    // Depth sits exactly on the limit: 64 brackets are accepted, and one more pair around them
    // makes 65, which is refused.
    const std::string nested
        = std::string ((size_t)kMaxReplyDepth, '[') + std::string ((size_t)kMaxReplyDepth, ']');
    EXPECT_TRUE (parseReplyValue (juce::String (nested)).isArray ());
    EXPECT_TRUE (parseReplyValue (juce::String ("[" + nested + "]")).isVoid ());
    // Brackets inside strings are no nesting.
    EXPECT_TRUE (replyWithinBounds ("{\"a\":\"" + std::string (1000, '[') + "\\\"\"}"));

    // The run of x alone fills the whole allowance, so the eight bytes of braces, key and quotes
    // put the text over it.
    std::string big = "{\"a\":\"" + std::string (kMaxReplyBytes, 'x') + "\"}";
    EXPECT_TRUE (parseReplyValue (juce::String (big)).isVoid ());
}

TEST (ReplyReading, HugeNumbersAndExponentsAreReadOrRefusedWithoutOverflow)
{
    // Cut replies whose number the framework's reader overflowed on.
    for (const char* cut : { R"({"t":8e8888888888)", "[7e4000000200" })
        EXPECT_TRUE (object (cut).isVoid ()) << cut;

    const auto v = object (R"({"big":1234567890123456789012345,"e":8e8888888888,"small":-7e-4000000200,)"
                           R"("wide":12345678901,"n":[3,-4.5]})");
    ASSERT_NE (v.getDynamicObject (), nullptr);
    EXPECT_DOUBLE_EQ (memberNumber (v, "big", 0.0), 1.2345678901234568e24);
    EXPECT_EQ (memberInt (v, "big", 5), 5);
    EXPECT_EQ (memberNumber (v, "e", 2.0), 2.0) << "beyond the double range reads as missing";
    EXPECT_EQ (memberNumber (v, "small", 2.0), 0.0);
    // 12345678901 does not fit a 32-bit int, so it must arrive as int64 to stay a whole number.
    EXPECT_TRUE (v.getProperty ("wide", {}).isInt64 ());
    EXPECT_EQ (memberNumber (v, "wide", 0.0), 12345678901.0);
    const auto* n = v.getProperty ("n", {}).getArray ();
    ASSERT_NE (n, nullptr);
    ASSERT_EQ (n->size (), 2);
    EXPECT_TRUE ((*n)[0].isInt ());
    EXPECT_TRUE ((*n)[1].isDouble ());
}

TEST (ReplyReading, TheFirstObjectIsReadWhateverSurroundsIt)
{
    struct Case
    {
        const char* text;
        bool object;
    };
    // The end of the object must be found by structure: a brace or an escaped quote inside a
    // string does not close it. An unclosed object, a trailing comma or words in front make the
    // reply void.
    const Case cases[] = {
        { "  \r\n{\"a\":\"}\"} trailing words {", true },
        { R"({"a":"x\"}"} [)", true },
        { R"({"a":[1,2]}{"b":2})", true },
        { R"({"a":1)", false },
        { R"({"a":1,})", false },
        { R"(words {"a":1})", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (object (c.text).getDynamicObject () != nullptr, c.object) << c.text;
    EXPECT_EQ (object ("{\"a\":\"}\"} {").getProperty ("a", {}).toString (), "}");

    // Members keep the order of the text; a key written twice keeps its
    // first place and its last value, nested ones too.
    const auto v = object (R"({"b":1, "a" : {"y":[{"q":1,"p":2}],"x":2}, "b":{"k\"":3}, "c":[true,null]})");
    auto* top = v.getDynamicObject ();
    ASSERT_NE (top, nullptr);
    juce::StringArray names;
    for (const auto& p : top->getProperties ())
        names.add (p.name.toString ());
    EXPECT_EQ (names.joinIntoString (","), "b,a,c");
    EXPECT_EQ ((int)v["b"]["k\""], 3);
    auto* inner = v["a"].getDynamicObject ();
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getProperties ().getName (0).toString (), "y");
    auto* deep = v["a"]["y"][0].getDynamicObject ();
    ASSERT_NE (deep, nullptr);
    EXPECT_EQ (deep->getProperties ().getName (0).toString (), "q");
    EXPECT_TRUE ((bool)v["c"][0]);
    EXPECT_TRUE (v["c"][1].isVoid ());
    EXPECT_EQ (object ("{\"a\":\"\\u00e9t\\u00e9\"}").getProperty ("a", {}).toString (),
        juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
}

TEST (ReplyReading, RandomTextNeverBreaksTheReaders)
{
    // The fixed seed gives the same 3000 texts on each run, so a failure can be repeated.
    std::mt19937 random (11);
    // The last two bytes are the halves of one UTF-8 character and are drawn separately, so broken
    // sequences occur too.
    const std::string alphabet = "{}[]\":,abcdetruefalsnul 0123456789.-eE\\\xc3\xa9";
    for (int i = 0; i < 3000; ++i)
    {
        // The opening key gets the text past the first brace, where purely random characters would
        // mostly stop.
        std::string text = "{\"a\":";
        const int length = (int)(random () % 120);
        for (int c = 0; c < length; ++c)
            text += alphabet[random () % alphabet.size ()];
        // Nothing is asserted about the value; the case passes when every reader returns.
        const auto v = parseReplyValue (juce::String::fromUTF8 (text.data (), (int)text.size ()));
        (void)memberText (v, "a");
        (void)memberFlag (v, "a");
        (void)memberInt (v, "a", 0);
        (void)memberWords (v, "a");
        (void)keepHeldStyleWords (canonicalStyleWords (memberWords (v, "a")), 3, nullptr);
    }
}
