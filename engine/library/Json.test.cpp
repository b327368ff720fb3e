/*
 * Runs a JSON reader, its value type and its writers against tables of text and expected result.
 * Several tests feed written text back through parse to prove that nothing is lost on the way, and
 * numbers are compared exactly, without a tolerance. Later tests turn to a locale with a decimal
 * comma, random text under an allocation limit, every cut of a valid document, and the kind and
 * version gate of parseRecord.
 */
#include "kobu/library/Json.h"

#include "AllocationCounter.h"
#include "GermanLocale.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>

using kobu::json::numberText;
using kobu::json::parse;
using kobu::json::Value;
using Type = kobu::json::Value::Type;

namespace
{
// The innermost array is empty, so the text nests exactly depth values. The limit tested below
// lies between 256, which parses, and 257, which is refused.
std::string nestedArrays (int depth) { return std::string (depth, '[') + std::string (depth, ']'); }

// The innermost value is the number 1, which counts as a level of its own, so 255 objects reach
// the same limit as 256 arrays.
std::string nestedObjects (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    return text + "1" + std::string (depth, '}');
}

TEST (JsonParse, RefusesTextThatIsNotExactlyOneValue)
{
    // The table runs from empty text through broken structure, escapes and numbers to nesting that
    // is too deep. The 100000 opening brackets must end in a plain refusal; a reader that recursed
    // once per bracket without a limit could run out of stack.
    const std::string refused[] = {
        "",
        " \t\r\n",
        "\xEF\xBB\xBF{}", // a byte-order mark is not white space
        "\f1",            // nor is form feed
        "[1,2] x",
        "[1,2,]",
        "{\"a\":1,}",
        "[1 2]",
        "{1:2}",
        "{\"a\" 1}",
        "{\"a\":}",
        "[",
        "{\"a\":1",
        "\"open",
        "\"bad \\x escape\"",
        "\"\\u12\"",
        "\"\\u12g4\"",
        "\"\\ud83c\\udf\"",
        "truex",
        "nul",
        "+1",
        "NaN",
        "Infinity",
        "-Infinity",
        "-",
        ".",
        "-.",
        "e5",
        "1.2.3",
        "--1",
        nestedArrays (257),
        nestedObjects (256), // 256 objects and the number inside them
        std::string (100000, '['),
    };
    for (const auto& text : refused)
    {
        SCOPED_TRACE (text.substr (0, 40));
        EXPECT_FALSE (parse (text).has_value());
    }
}

TEST (JsonParse, NumbersFollowTheLenientGrammar)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double value;
    };
    // The reader takes more than the JSON standard allows: leading zeros, a point with digits on
    // one side only, and an exponent mark without digits, which counts as no exponent, so 2e-
    // gives 2. The last two exponents do not fit in 32 bits; they must not wrap round, and a zero
    // mantissa must stay zero.
    const Case cases[] = {
        { "007", 7.0 },
        { ".5", 0.5 },
        { "-.5", -0.5 },
        { "1.", 1.0 },
        { "1e", 1.0 },
        { "1E+", 1.0 },
        { "2e-", 2.0 },
        { "1.5e3", 1500.0 },
        { "0.05", 0.05 },
        { "0.1", 0.1 },
        { "-12.25E-1", -1.225 },
        { "123456789012345678", 123456789012345678.0 }, // 18 digits: the slow path
        { "1234567890123456.7", 1234567890123456.7 },
        { "0.000000000000000000000000001", 1e-27 },
        // Around fifteen significant digits, leading zeros not counted.
        { "000123456789012345", 123456789012345.0 },
        { "0.000123456789012345", 0.000123456789012345 },
        { "0.0001234567890123456", 0.0001234567890123456 },
        { "12345678901234.5", 12345678901234.5 },
        { "1000000000000000", 1e15 },
        { "100.250", 100.25 },
        { "-0.0", -0.0 },
        { "1e22", 1e22 },
        { "1e23", 1e23 },
        { "1e400", inf },
        { "-1e400", -inf },
        { ".5e400", inf },
        { "1e-400", 0.0 },
        { "4e-320", 4e-320 },
        { "1e99999999999", inf },
        { "0e99999999999", 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto v = parse (c.text);
        ASSERT_TRUE (v.has_value());
        EXPECT_EQ (v->type, Type::Number);
        // Exact equality is meant: the text has to round to the same double as the literal beside
        // it, for denormals such as 4e-320 too.
        EXPECT_EQ (v->number, c.value);
    }

    // 0.0 and -0.0 compare equal, so the table above cannot notice a lost sign; signbit can.
    const auto negativeZero = parse ("-0");
    ASSERT_TRUE (negativeZero.has_value());
    EXPECT_EQ (negativeZero->number, 0.0);
    EXPECT_TRUE (std::signbit (negativeZero->number));
}

TEST (JsonParse, WhiteSpaceLiteralsAndStructure)
{
    const auto v = parse (" \r\n\t[ 1 ,\t\r\n-2 , true,false , null ,\"s\",{ },[ ] ] \n");
    ASSERT_TRUE (v.has_value());
    ASSERT_EQ (v->type, Type::Array);
    ASSERT_EQ (v->items().size(), 8u);
    EXPECT_EQ (v->item (0).number, 1.0);
    EXPECT_EQ (v->item (1).number, -2.0);
    EXPECT_EQ (v->item (2).type, Type::Bool);
    EXPECT_TRUE (v->item (2).flag);
    EXPECT_EQ (v->item (3).type, Type::Bool);
    EXPECT_FALSE (v->item (3).flag);
    EXPECT_EQ (v->item (4).type, Type::Null);
    EXPECT_EQ (v->item (5).stringOr(), "s");
    EXPECT_EQ (v->item (6).type, Type::Object);
    EXPECT_EQ (v->item (7).type, Type::Array);

    // One member per key, the last one written wins, kept in byte order
    // (bytes above 0x7F after ASCII).
    const auto o = parse ("{\"b\":1,\"\xC3\xA9\":2,\"a\":3,\"b\":4}");
    ASSERT_TRUE (o.has_value());
    ASSERT_EQ (o->members().size(), 3u);
    // The accented key starts with 0xC3. As a signed char that is negative and would sort before
    // a, so this order needs bytes compared as unsigned.
    auto it = o->members().begin();
    EXPECT_EQ ((it++)->key, "a");
    EXPECT_EQ ((it++)->key, "b");
    EXPECT_EQ (it->key, "\xC3\xA9");
    EXPECT_EQ (o->member ("b").number, 4.0);

    // The same for objects of many members, each key written three times in
    // falling order: one member each, with its last value, in key order.
    for (const int keys : { 5, 40 })
    {
        // Names start at k100 so that all have one length and byte order agrees with number order;
        // k9 would sort after k10. With 40 keys the text holds 120 members, k139 down to k100
        // three times over, and the last round writes the value 2.
        std::string text = "{";
        for (int round = 0; round < 3; ++round)
            for (int k = keys - 1; k >= 0; --k)
                text += (text.size() > 1 ? ",\"k" : "\"k") + std::to_string (100 + k) + "\":" + std::to_string (round);
        const auto many = parse (text + "}");
        ASSERT_TRUE (many.has_value());
        ASSERT_EQ (many->size(), static_cast<std::size_t> (keys));
        for (int k = 0; k < keys; ++k)
        {
            EXPECT_EQ (many->members()[static_cast<std::size_t> (k)].key, "k" + std::to_string (100 + k));
            EXPECT_EQ (many->member ("k" + std::to_string (100 + k)).number, 2.0);
        }
    }

    EXPECT_TRUE (parse (nestedArrays (256)).has_value());
    const auto deep = parse (nestedObjects (255));
    ASSERT_TRUE (deep.has_value());
    // The walk keeps a pointer into the parsed tree, which works because member returns a
    // reference; deep has to stay alive meanwhile.
    const Value* inner = &*deep;
    for (int i = 0; i < 255; ++i)
        inner = &inner->member ("a");
    EXPECT_EQ (inner->number, 1.0);
}

TEST (JsonParse, StringEscapesBecomeUtf8)
{
    struct Case
    {
        const char* text;
        std::string bytes;
    };
    // The pair d83c dfb5 joins to one code point, 0x10000 + (0x3c << 10) + 0x3b5 = 0x1f3b5, which
    // takes four bytes. The row with 07ff, 0800 and ffff stands on the edges of the two-byte and
    // three-byte forms. Raw control bytes and invalid UTF-8 pass through unchanged.
    const Case cases[] = {
        { "\"\\u00e9\"", "\xC3\xA9" },
        { "\"\\u00C9\"", "\xC3\x89" },
        { "\"\\ud83c\\udfb5\"", "\xF0\x9F\x8E\xB5" },
        { "\"\\u0041\\u07ff\\u0800\\uffff\"", "A\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF" },
        { "\"\\ud800x\"", "\xED\xA0\x80x" }, // a lone high half stands alone
        { "\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"/\\\b\f\n\r\t" },
        { "\"raw\ttab \xFF\x80 and \x01\"", "raw\ttab \xFF\x80 and \x01" },
        { "\"\"", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto v = parse (c.text);
        ASSERT_TRUE (v.has_value());
        EXPECT_EQ (v->type, Type::String);
        EXPECT_EQ (v->stringOr(), c.bytes);
    }

    // The length is given by hand because a C string would end at the zero byte: quote, a, zero,
    // b, quote make 5.
    const auto zero = parse (std::string ("\"a\0b\"", 5));
    ASSERT_TRUE (zero.has_value());
    EXPECT_EQ (zero->stringOr(), std::string ("a\0b", 3));
}

TEST (JsonValue, LookupsFallBackAndChain)
{
    const auto v = parse ("{\"half\":2.5,\"minusHalf\":-2.5,\"big\":3e9,\"huge\":1e400,\"s\":\"text\","
                          "\"one\":1,\"yes\":\"true\",\"list\":[1,2,3],\"nothing\":null,\"t\":true}");
    ASSERT_TRUE (v.has_value());
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ (v->member ("half").intOr (-1), 3);
    EXPECT_EQ (v->member ("minusHalf").intOr (-1), -3);
    // 3e9 is above 2147483647, and a number too large for an int gives 0, not the fallback, which
    // is for values that are no numbers. numberOr differs: for an infinite number it returns its
    // fallback.
    EXPECT_EQ (v->member ("big").intOr (-1), 0);
    EXPECT_EQ (v->member ("huge").intOr (-1), 0);
    EXPECT_EQ (v->member ("s").intOr (-1), -1);
    EXPECT_EQ (v->member ("s").numberOr (7.0), 7.0);
    EXPECT_EQ (v->member ("one").numberOr (7.0), 1.0);
    EXPECT_TRUE (std::isinf (v->member ("huge").number));
    EXPECT_EQ (v->member ("huge").numberOr (7.0), 7.0); // an overflow never reaches a reader
    EXPECT_EQ (v->member ("s").stringOr(), "text");
    EXPECT_EQ (v->member ("one").stringOr(), "");
    EXPECT_TRUE (v->member ("t").boolOr (false));
    // boolOr converts nothing. The number 1 is asked with both fallbacks to show that the answer
    // is the fallback itself.
    EXPECT_TRUE (v->member ("one").boolOr (true));
    EXPECT_FALSE (v->member ("one").boolOr (false));
    EXPECT_FALSE (v->member ("yes").boolOr (false));

    // A member holding null and an absent one both read back as Null; hasMember tells them apart.
    EXPECT_TRUE (v->hasMember ("nothing"));
    EXPECT_FALSE (v->hasMember ("absent"));
    EXPECT_FALSE (v->member ("list").hasMember ("0"));
    EXPECT_EQ (v->member ("list").item (2).intOr (0), 3);
    EXPECT_EQ (v->member ("list").item (5).type, Type::Null);
    EXPECT_EQ (v->member ("list").member ("a").type, Type::Null);
    EXPECT_EQ (v->item (0).type, Type::Null);

    EXPECT_EQ (v->member ("list").size(), 3u);
    EXPECT_EQ (v->size(), 10u);
    EXPECT_EQ (v->member ("s").size(), 0u) << "a string has no entries, whatever its length";
    EXPECT_EQ (v->member ("nothing").size(), 0u);
    EXPECT_EQ (parse ("{\"k\":1,\"k\":2}")->size(), 1u) << "a repeated key is one member";

    // A path through missing members ends in the one shared null value.
    const Value& far = v->member ("absent").item (3).member ("x").item (0);
    // Equal addresses prove that misses return one shared object. The temporary Value dies with
    // the statement, so the reference must not point into it.
    EXPECT_EQ (&far, &Value().member ("y"));
    EXPECT_EQ (far.intOr (9), 9);
    EXPECT_EQ (&far.stringOr(), &Value().stringOr());
}

TEST (JsonValue, CopiesAreDeepAndMovesEmptyTheSource)
{
    auto original = parse ("{\"list\":[1,{\"k\":\"v\"}],\"n\":2}");
    Value copy = *original;
    EXPECT_NE (&copy.member ("list").item (1), &original->member ("list").item (1));
    original.reset(); // the copy holds nothing of the original
    EXPECT_EQ (copy.member ("list").item (1).member ("k").stringOr(), "v");
    EXPECT_EQ (copy.member ("n").number, 2.0);

    Value moved = std::move (copy);
    EXPECT_EQ (moved.member ("list").item (1).member ("k").stringOr(), "v");
    EXPECT_EQ (copy.type, Type::Null); // the moved-from state is part of the contract
    EXPECT_EQ (copy.size(), 0u);
    EXPECT_TRUE (copy.members().empty());

    // Assigning a value one of its own elements.
    moved = moved.member ("list");
    ASSERT_EQ (moved.type, Type::Array);
    EXPECT_EQ (moved.item (1).member ("k").stringOr(), "v");
    // The right side lives inside the value being replaced, so the assignment has to secure the
    // element before it releases the old array.
    moved = moved.item (0);
    EXPECT_EQ (moved.type, Type::Number);
    EXPECT_EQ (moved.number, 1.0);
    EXPECT_TRUE (moved.items().empty());
}

TEST (JsonWrite, NumberText)
{
    struct Case
    {
        double x;
        const char* text;
    };
    // The text has at most six decimals and no trailing zeros. Rounding can carry into the whole
    // part, as 0.9999996 gives 1, and a negative value that rounds to nothing loses its sign, so
    // -0.0000004 gives 0. JSON has no form for NaN or infinity, hence null.
    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
        { -std::numeric_limits<double>::infinity(), "null" },
        { -0.0, "0" },
        { 0.0, "0" },
        { 1.0 / 3.0, "0.333333" },
        { -2.0 / 3.0, "-0.666667" },
        { 1.5, "1.5" },
        { -2.0, "-2" },
        { 120.0, "120" },
        { 0.1, "0.1" },
        { 0.05, "0.05" },
        { 2.0000004, "2" },
        { -0.0000004, "0" },
        { 1e-7, "0" },
        { 1234567.0000001, "1234567" },
        { 1700000000123.0, "1700000000123" }, // a time in ms: no stray fraction digits
        { 9007199254.5, "9007199254.5" },
        { 0.9999996, "1" },
        { -0.9999996, "-1" },
        { 1e13, "10000000000000" },
        { -123456789012345.5, "-123456789012345.5" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (numberText (c.x), c.text);
    }

    // Far beyond any value the program stores: still plain digits that read back.
    const auto far = numberText (-1e300);
    // 1e300 has 301 digits before the point, and the minus sign makes 302.
    EXPECT_EQ (far.size(), 302u);
    EXPECT_EQ (far.find_first_not_of ("-0123456789"), std::string::npos);
    EXPECT_EQ (parse (far)->number, -1e300);
}

TEST (JsonWrite, ExactNumberTextReadsBackAsTheSameDouble)
{
    struct Case
    {
        double x;
        const char* text;
    };
    // There is no six-decimal limit here: 1e-7 keeps its digit where numberText gives 0. NaN and
    // infinity still become null and -0.0 still loses its sign.
    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { -std::numeric_limits<double>::infinity(), "null" },
        { -0.0, "0" },
        { 120.0, "120" },
        { 0.1, "0.1" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { -182.123456789, "-182.123456789" },
        { 1e-7, "0.0000001" },
        { 1700000000123.0, "1700000000123" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (kobu::json::exactNumberText (c.x), c.text);
    }
    // The edges of the type: the smallest denormal, the smallest normal number, a value whose last
    // bit is worth 0.125, and the largest finite one. All are positive, so the check below allows
    // neither a sign nor an exponent.
    for (const double x : { 5e-324, 2.2250738585072014e-308, 1e15 + 0.125, 1.7976931348623157e308 })
    {
        const auto text = kobu::json::exactNumberText (x);
        SCOPED_TRACE (text);
        EXPECT_EQ (text.find_first_not_of (".0123456789"), std::string::npos);
        EXPECT_EQ (parse (text)->number, x);
    }
}

TEST (JsonWrite, QuotedEscapesOnlyWhatJsonNeeds)
{
    struct Case
    {
        std::string text;
        const char* literal;
    };
    // Only the quote, the backslash and bytes below 0x20 are escaped. Backspace and form feed come
    // out as u0008 and u000c, although the reader takes their short forms too.
    const Case cases[] = {
        { "say \"hi\" \\ \x01", "\"say \\\"hi\\\" \\\\ \\u0001\"" },
        { "\t\n\r\b\f\x1f", "\"\\t\\n\\r\\u0008\\u000c\\u001f\"" },
        { "caf\xC3\xA9 / \x7F \xF0\x9F\x8E\xB5", "\"caf\xC3\xA9 / \x7F \xF0\x9F\x8E\xB5\"" },
        { std::string ("a\0b", 3), "\"a\\u0000b\"" },
        { "", "\"\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.literal);
        EXPECT_EQ (kobu::json::quoted (c.text), c.literal);
    }

    // Every byte survives a write and a read.
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char> (b);
    const auto back = parse (kobu::json::quoted (all));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->stringOr(), all);
}

using kobu::test::GermanNumericLocale;

TEST (JsonWrite, TheWriterPutsCommasAndNamesWhereTheyBelong)
{
    using kobu::json::Writer;
    struct Case
    {
        const char* what;
        std::function<void (Writer&)> write;
        const char* text;
    };
    // Float arrays follow the six-decimal rule too, so 1e-7 comes out as 0. A lambda below
    // captures the array by reference, so it has to outlive the loop.
    const std::array<float, 3> three { 0.5f, -2.0f, 1e-7f };
    for (const auto& c : {
             Case { "an empty object", [] (Writer& w) { w.beginObject().endObject(); }, "{}" },
             Case { "members in order", [] (Writer& w)
                 { w.beginObject().member ("a").whole (1).member ("b").flag (false).member ("c").null().endObject(); },
                 "{\"a\":1,\"b\":false,\"c\":null}" },
             Case { "nested arrays", [] (Writer& w)
                 { w.beginArray().beginArray().endArray().beginArray().whole (-3).number (0.25).endArray().endArray(); },
                 "[[],[-3,0.25]]" },
             Case { "an object in an array after a value", [] (Writer& w)
                 { w.beginArray().text ("x").beginObject().member ("k").beginArray().endArray().endObject().endArray(); },
                 "[\"x\",{\"k\":[]}]" },
             Case { "numbers and names as the file writes them", [&three] (Writer& w)
                 { w.beginObject().member ("say \"hi\"").numbers (three).member ("n").number (1.0 / 3.0).endObject(); },
                 "{\"say \\\"hi\\\"\":[0.5,-2,0],\"n\":0.333333}" } })
    {
        Writer w;
        c.write (w);
        EXPECT_EQ (w.take(), c.text) << c.what;
        // The same writer starts a second document. If it still remembered an earlier value, a
        // comma would stand before the bracket.
        w.beginArray().whole (7).endArray();
        EXPECT_EQ (w.take(), "[7]") << c.what << ": take leaves the writer empty";
    }
}

// strtod and printf take the decimal mark from the current C locale, and in German that is a
// comma. Reading 0.1 that way would stop at the point and writing would give 1,5, so neither
// direction may follow the locale.
TEST_F (GermanNumericLocale, NumbersReadAndWriteAsInTheCLocale)
{
    const char* texts[] = { "0.1", "-12.25e-1", "1234567890123456.7", "123456789012345678", "1e400", ".5", "2.5e-310" };
    const double values[] = { 0.1, -1.225, 1234567890123456.7, 123456789012345678.0,
                              std::numeric_limits<double>::infinity(), 0.5, 2.5e-310 };
    for (std::size_t i = 0; i < std::size (texts); ++i)
    {
        SCOPED_TRACE (texts[i]);
        const auto v = parse (texts[i]);
        ASSERT_TRUE (v.has_value());
        EXPECT_EQ (v->number, values[i]);
    }
    EXPECT_FALSE (parse ("0,5").has_value());
    EXPECT_EQ (numberText (1.5), "1.5");
    EXPECT_EQ (numberText (-1e13 - 0.25), "-10000000000000.25");
}

// Hostile input: random bytes, and random soup of the bytes that steer the
// reader, must never crash or hang, and what the reader holds must stay in
// proportion to the text.
TEST (JsonFuzz, RandomTextNeverCrashesAndStaysBounded)
{
    const std::string steering = "{}[]\",:\\u0123456789abcdefABCDEF.eE+-tfrnl \t\r\n\xC3\xA9";
    // The seed is fixed so that a failing round comes back on the next run.
    std::mt19937 random (20240611u);
    std::string previous = "[]";
    int parsed = 0;
    for (int round = 0; round < 20000; ++round)
    {
        const auto length = std::uniform_int_distribution<std::size_t> (0, 300) (random);
        std::string text;
        // Three kinds take turns: plain random bytes, picks from the steering bytes, and such
        // picks spliced into an earlier text.
        const int flavour = round % 3;
        for (std::size_t i = 0; i < length; ++i)
        {
            if (flavour == 0)
                text += static_cast<char> (random() & 0xFF);
            else
                text += steering[random() % steering.size()];
        }
        // An empty previous would make the remainder below divide by zero. At most three new bytes
        // go in, so the text stays close to one that parsed; if it parses as well, it becomes the
        // next base.
        if (flavour == 2 && ! previous.empty())
        {
            // Splice into the last text that parsed, so deeper paths are reached.
            const auto at = random() % previous.size();
            text = previous.substr (0, at) + text.substr (0, 3) + previous.substr (at);
        }

        std::optional<Value> result;
        {
            // The counter lives only in this block, so it sees the parse and not the building of
            // the text. A text of 300 bytes may cost at most 608 allocations, an empty one 8.
            kobu::test::ScopedAllocationCounter allocations;
            result = parse (text);
            ASSERT_LE (allocations.count(), 2 * text.size() + 8) << text;
        }
        if (result)
        {
            ++parsed;
            previous = text;
            EXPECT_EQ (parse (text).has_value(), true);
        }
    }
    // Without this, the branch for accepted texts could go untested unnoticed.
    EXPECT_GT (parsed, 0);

    // Every cut of a valid text short of its end is refused.
    const std::string valid = "{\"a\":[1,-2.5e3,\"x\\u00e9\\ud83c\\udfb5\",true,null,{\"b\":[]}],\"c\":false}";
    // The outer brace closes only at the last byte, so each shorter piece is incomplete. The
    // missing bytes still follow in memory, so a reader that looked past the end of its view could
    // wrongly accept.
    for (std::size_t cut = 0; cut < valid.size(); ++cut)
        EXPECT_FALSE (parse (std::string_view (valid).substr (0, cut)).has_value()) << cut;
    EXPECT_TRUE (parse (valid).has_value());
}

TEST (JsonRecord, KindAndVersionDecide)
{
    using kobu::json::parseRecord;
    // Member order and extra members do not matter, and a version of 1.4 passes as 1.
    EXPECT_TRUE (parseRecord ("{\"kind\":\"kobu-x\",\"v\":1}", "kobu-x", 1));
    EXPECT_TRUE (parseRecord ("{\"v\":1.4,\"kind\":\"kobu-x\",\"n\":3}", "kobu-x", 1));
    EXPECT_TRUE (parseRecord ("{\"kind\":\"kobu-x\",\"v\":2}", "kobu-x", 2));
    // 4294967297 is 2^32 + 1 and would turn into 1 if it were cut to 32 bits, so it has to be
    // refused by range.
    for (const char* text : { "{\"kind\":\"kobu-x\",\"v\":2}", "{\"kind\":\"kobu-x\",\"v\":\"1\"}",
                              "{\"kind\":\"kobu-x\"}", "{\"kind\":\"kobu-y\",\"v\":1}", "{\"kind\":1,\"v\":1}",
                              "{\"kind\":\"kobu-x\",\"v\":1e300}", "{\"kind\":\"kobu-x\",\"v\":4294967297}",
                              "[\"kobu-x\",1]", "\"kobu-x\"", "" })
        EXPECT_FALSE (parseRecord (text, "kobu-x", 1)) << text;
}
} // namespace
