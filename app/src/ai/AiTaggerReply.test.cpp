#include "ai/AiTagger.h"

#include "FuzzText.h"
#include "GermanLocale.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using kobu::library::TagAnswer;
using kobu::library::UserVocab;
using kobu::ui::AiTagger;

std::vector<TagAnswer> read (const std::string& reply, int count = 3, const UserVocab& vocab = {})
{
    return AiTagger::parseReply (reply, count, vocab);
}

/** The first answer of a one-file reply keyed "1". */
TagAnswer first (const std::string& fields, const UserVocab& vocab = {})
{
    return read ("{\"1\":{" + fields + "}}", 1, vocab).front();
}

TEST (TaggerReply, TheThreeReplyShapesGiveOneAnswerPerFileNumber)
{
    // Prose before the object is skipped, and so is text after it.
    auto a = read ("Here you go:\n{\"1\":{\"g\":\"house\"},\"2\":{\"g\":\"techno\"}} hope that helps {", 2);
    ASSERT_EQ (a.size(), 2u);
    EXPECT_EQ (a[0].genre, "house");
    EXPECT_EQ (a[1].genre, "techno");

    // An array numbers its elements 1, 2, 3 ...; an "n" moves the count on.
    a = read (R"([{"g":"pop"},{"g":"rock"},{"g":"funk"}])", 3);
    EXPECT_EQ (a[0].genre, "pop");
    EXPECT_EQ (a[1].genre, "rock");
    EXPECT_EQ (a[2].genre, "funk");
    a = read (R"([{"n":5,"g":"soul"},{"g":"disco"}])", 6);
    EXPECT_EQ (a[4].genre, "soul");
    EXPECT_EQ (a[5].genre, "disco");
    EXPECT_FALSE (a[0].genre);
    a = read (R"([{"n":"2","g":"soul"}])", 2);
    EXPECT_EQ (a[1].genre, "soul");

    // An object holding "items" (or "i") as an array is read as that array.
    a = read (R"({"items":[{"g":"trap"},{"g":"garage"}]})", 2);
    EXPECT_EQ (a[0].genre, "trap");
    EXPECT_EQ (a[1].genre, "garage");
    a = read (R"({"i":[{"g":"trap"}]})", 1);
    EXPECT_EQ (a[0].genre, "trap");

    // Keys 0 and -1 give nothing; a key's number is its leading digits; an
    // "n" inside a numbered member does not move it.
    a = read (R"({"0":{"g":"pop"},"-1":{"g":"rock"}," 2 files":{"g":"funk","n":3}})", 3);
    EXPECT_FALSE (a[0].genre);
    EXPECT_EQ (a[1].genre, "funk");
    EXPECT_FALSE (a[2].genre);

    // Past the batch: dropped. No count: no answers.
    a = read (R"({"60":{"g":"pop"},"61":{"g":"rock"}})", 60);
    ASSERT_EQ (a.size(), 60u);
    EXPECT_EQ (a[59].genre, "pop");
    EXPECT_TRUE (read (R"({"1":{"g":"pop"}})", 0).empty());
    EXPECT_TRUE (read (R"({"1":{"g":"pop"}})", -4).empty());

    // A comma before a closing bracket is forgiven; "[," is not.
    a = read ("{\"1\":{\"s\":[\"warm\",],\"g\":\"house\",},}", 1);
    EXPECT_EQ (a[0].genre, "house");
    EXPECT_EQ (a[0].style, (std::vector<std::string> { "warm" }));
    EXPECT_FALSE (read (R"({"1":{"g":"house","s":[,"warm"]}})", 1)[0].genre);

    // Nothing readable: count empty answers.
    for (const char* text : { "", "no json here", "{\"1\":{\"g\":\"house\"}", "[1,2", "{\"1\" \"g\"}" })
    {
        SCOPED_TRACE (text);
        a = read (text, 2);
        ASSERT_EQ (a.size(), 2u);
        EXPECT_FALSE (AiTagger::hasAnyField (a[0]) || AiTagger::hasAnyField (a[1]));
    }
}

TEST (TaggerReply, EachKeyIsReadLenientlyAndAnUnusableValueIsDropped)
{
    struct Case
    {
        const char* fields;
        std::function<void (const TagAnswer&)> check;
    };
    const Case cases[] = {
        { R"("Genre":"house")", [] (const TagAnswer& a) { EXPECT_EQ (a.genre, "house"); } },
        { R"("G":"house","G2":"disco")", [] (const TagAnswer& a) { EXPECT_EQ (a.genre2, "disco"); } },
        { R"("b":"128 bpm")", [] (const TagAnswer& a) { EXPECT_EQ (a.bpm, 128); } },
        { R"("b":127.9)", [] (const TagAnswer& a) { EXPECT_EQ (a.bpm, 127); } },
        { R"("bpm":49)", [] (const TagAnswer& a) { EXPECT_FALSE (a.bpm); } },
        { R"("b":201)", [] (const TagAnswer& a) { EXPECT_FALSE (a.bpm); } },
        { R"("b":1e30)", [] (const TagAnswer& a) { EXPECT_FALSE (a.bpm); } },
        { R"("b":-1e300,"bpm":120)", [] (const TagAnswer& a) { EXPECT_EQ (a.bpm, 120); } },
        { R"("b":1e999)", [] (const TagAnswer& a) { EXPECT_FALSE (a.bpm); } },
        { R"("k":"One Shot")", [] (const TagAnswer& a) { EXPECT_EQ (a.kind, 1); } },
        { R"("kind":"LOOP")", [] (const TagAnswer& a) { EXPECT_EQ (a.kind, 0); } },
        { R"("k":"hit")", [] (const TagAnswer& a) { EXPECT_EQ (a.kind, 1); } },
        { R"("k":"unknown","kind":"loop")", [] (const TagAnswer& a) { EXPECT_FALSE (a.kind); } },
        { R"("k":" null ")", [] (const TagAnswer& a) { EXPECT_FALSE (a.kind); } },
        { R"("key":"Bbmaj")",
          [] (const TagAnswer& a) {
              EXPECT_EQ (a.root, "Bb");
              EXPECT_EQ (a.scale, "major");
          } },
        { R"("key":"F#")",
          [] (const TagAnswer& a) {
              EXPECT_EQ (a.root, "F#");
              EXPECT_FALSE (a.scale);
          } },
        { R"("key":"Dbm7")",
          [] (const TagAnswer& a) {
              EXPECT_FALSE (a.root);
              EXPECT_FALSE (a.scale);
          } },
        { R"("key":"Am","scale":"major")",
          [] (const TagAnswer& a) {
              EXPECT_EQ (a.root, "A");
              EXPECT_EQ (a.scale, "major");
          } },
        { R"("key":"c_minor","root":"E")",
          [] (const TagAnswer& a) {
              EXPECT_EQ (a.root, "E");
              EXPECT_EQ (a.scale, "minor");
          } },
        { R"("in":"Keys/Piano")", [] (const TagAnswer& a) { EXPECT_EQ (a.instrument, 12); } },
        { R"("instrument":" keys piano ")", [] (const TagAnswer& a) { EXPECT_EQ (a.instrument, 12); } },
        { R"("in":"top-loops")", [] (const TagAnswer& a) { EXPECT_EQ (a.instrument, 8); } },
        { R"("in":"kazoo")",
          [] (const TagAnswer& a) {
              EXPECT_FALSE (a.instrument);
              EXPECT_FALSE (a.userInstrument);
          } },
        { R"("in":"Soft Piano")",
          [] (const TagAnswer& a) {
              EXPECT_EQ (a.instrument, 12);
              EXPECT_EQ (a.userInstrument, "mellowkeys");
          } },
        { R"("s":["warm, dusty","vinyl"])",
          [] (const TagAnswer& a) { EXPECT_EQ (a.style, (std::vector<std::string> { "warm", "dusty", "vinyl" })); } },
        { R"("style":"dark;;  wide","s":[])",
          [] (const TagAnswer& a) { EXPECT_EQ (a.style, (std::vector<std::string> { "dark", "wide" })); } },
        { R"("v":"Poly","t":"tape hiss")",
          [] (const TagAnswer& a) {
              EXPECT_EQ (a.voicing, 1);
              EXPECT_EQ (a.notes, "tape hiss");
          } },
        { R"("g":true,"g2":null,"t":{"x":"y"},"s":[false,null,{"a":"b"},["c"],"ok"])",
          [] (const TagAnswer& a) {
              EXPECT_FALSE (a.genre);
              EXPECT_FALSE (a.genre2);
              EXPECT_FALSE (a.notes);
              EXPECT_EQ (a.style, (std::vector<std::string> { "ok" }));
          } },
        { R"("t":"\ud83c\udfb9 keys")", [] (const TagAnswer& a) { EXPECT_EQ (a.notes, "\xF0\x9F\x8E\xB9 keys"); } },
    };
    UserVocab vocab;
    ASSERT_EQ (vocab.addInstrument ({ "mellowkeys", 12, { "softpiano" } }), "");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fields);
        c.check (first (c.fields, vocab));
    }
}

TEST (TaggerReply, PartsOfTheReaderTakeWhatTheyShould)
{
    std::string root;
    std::optional<std::string> scale;
    struct KeyCase
    {
        const char* text;
        bool ok;
        const char* root;
        const char* scale;
    };
    for (const auto& c : { KeyCase { " am ", true, "A", "minor" }, KeyCase { "G#-Major", true, "G#", "major" },
                           KeyCase { "Eb min", true, "Eb", "minor" }, KeyCase { "EB", false, "", "" },
                           KeyCase { "H", false, "", "" }, KeyCase { "", false, "", "" } })
    {
        SCOPED_TRACE (c.text);
        root = "untouched";
        scale.reset();
        EXPECT_EQ (AiTagger::parseKeyText (c.text, root, scale), c.ok);
        EXPECT_EQ (root, c.ok ? c.root : "untouched");
        EXPECT_EQ (scale.value_or (""), c.scale);
    }
    EXPECT_EQ (AiTagger::familyFromAnswer ("__Drum Loops__"), 9);
    EXPECT_EQ (AiTagger::familyFromAnswer ("808"), 10);
    EXPECT_EQ (AiTagger::familyFromAnswer ("keyspiano"), -1);

    const auto items = AiTagger::replyItems (R"({"3":{"G":"a","g":"b","Key":"none","b":"x"}})");
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].number, 3);
    EXPECT_EQ (AiTagger::fieldText (items[0], { "key", "b" }), std::nullopt); // "key" is present, so it decides
    EXPECT_EQ (AiTagger::fieldText (items[0], { "nope", "b" }), "x");
}

TEST (TaggerReply, HostileRepliesGiveEmptyAnswersAndNoCrash)
{
    // Nesting far past the reader's limit would exhaust the stack.
    for (const char opener : { '[', '{' })
    {
        std::string deep;
        for (int i = 0; i < 100000; ++i)
            deep += opener == '[' ? "[" : "{\"a\":";
        const auto a = read (deep, 60);
        ASSERT_EQ (a.size(), 60u);
        EXPECT_FALSE (AiTagger::hasAnyField (a[0]));
    }
    // Within the limit it still reads.
    std::string nested = std::string (62, '[') + R"({"g":"house"})" + std::string (62, ']');
    EXPECT_FALSE (read (nested, 1)[0].genre); // the first element is an array, not an object
    EXPECT_TRUE (AiTagger::firstJsonValue (std::string (64, '[') + std::string (64, ']')).has_value());
    EXPECT_FALSE (AiTagger::firstJsonValue (std::string (65, '[') + std::string (65, ']')).has_value());

    // Out-of-range numbers give no value anywhere: "n", file keys, values.
    auto a = read (R"([{"n":1e300,"g":"pop"},{"n":-5,"g":"rock"}])", 2);
    EXPECT_EQ (a[0].genre, "pop");
    EXPECT_EQ (a[1].genre, "rock");
    a = read (R"({"99999999999999999999":{"g":"pop"},"1":{"b":1e999,"in":1e30}})", 1);
    EXPECT_FALSE (AiTagger::hasAnyField (a[0]));
    a = read (R"([{"n":2147483647,"g":"pop"},{"g":"rock"}])", 2);
    EXPECT_FALSE (AiTagger::hasAnyField (a[0]) || AiTagger::hasAnyField (a[1]));
}

TEST (TaggerReply, RandomAndTruncatedRepliesNeverBreakTheReader)
{
    const std::string valid = "Sure!\n{\"1\":{\"g\":\"house\",\"s\":[\"warm\",\"dusty\"],\"b\":\"124\",\"key\":"
                              "\"Am\"},\"2\":{\"k\":\"oneshot\",\"in\":\"kick\",\"t\":\"\\u00e9\\ud83c\\udfb9\"},"
                              "\"3\":[{\"n\":3,\"g\":\"pop\"}]}";
    int readable = 0;
    kobu::test::forEachFuzzedText (
        valid, "{}[]\",:\\u0123456789.eE+-ntl ", 8106,
        [&] (const std::string& text) {
            const auto a = read (text, 3);
            ASSERT_EQ (a.size(), 3u);
            readable += AiTagger::hasAnyField (a[0]) ? 1 : 0;
            for (const auto& answer : a)
            {
                EXPECT_TRUE (! answer.bpm || (*answer.bpm >= 50 && *answer.bpm <= 200));
                EXPECT_TRUE (! answer.instrument || (*answer.instrument >= 0 && *answer.instrument < 18));
            }
        },
        2000, 1);
    EXPECT_GT (readable, 0);

    // A long run of values is refused as a whole rather than read into memory.
    std::string wide = "[";
    for (int i = 0; i < 300000; ++i)
        wide += "1,";
    wide += "1]";
    EXPECT_FALSE (AiTagger::firstJsonValue (wide).has_value());
}

using kobu::test::GermanNumericLocale;

TEST_F (GermanNumericLocale, ATaggerReplyReadsTheSameUnderADecimalComma)
{
    const auto a = read (R"({"1":{"b":127.9,"g":"house"},"2":{"b":"99.5 bpm","n":1.5}})", 2);
    EXPECT_EQ (a[0].bpm, 127);
    EXPECT_EQ (a[1].bpm, 99);
    EXPECT_EQ (AiTagger::replyItems (R"([{"n":2.9}])").front().number, 2);
}
} // namespace
