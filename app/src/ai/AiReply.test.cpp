#include "AiReply.h"
#include "AiProviders.h"
#include "AiTransport.h"
#include "FakeAiService.h"
#include "common/AiJson.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace kobu::ai;

juce::var json (const char* text)
{
    juce::var v;
    EXPECT_TRUE (parseJson (juce::String (text), v)) << text;
    return v;
}

TEST (AiReplyPath, WalksArraysObjectsAndTypedBlocks)
{
    const auto root = json (R"({"content":[{"type":"thinking","text":"no"},7,{"type":"text","text":"yes"},
                                           {"type":"text","text":"later"}],
                                "list":[["a","b"],"c"], "n": 3})");
    struct Row
    {
        juce::StringArray path;
        const char* expected; ///< nullptr: the walk leads nowhere
    };
    const Row rows[] = {
        { { "content", "*text", "text" }, "yes" },
        { { "content", "*thinking", "text" }, "no" },
        { { "content", "*image" }, nullptr },
        { { "list", "0", "1" }, "b" },
        { { "list", "1" }, "c" },
        { { "list", "2" }, nullptr },
        { { "list", "x" }, nullptr },     // no leading digits reads as 0: an array, not a string
        { { "list", "1st" }, "c" },       // leading digits only
        { { "list", "99999999999" }, nullptr },
        { { "list", "-1" }, nullptr },    // a sign is no digit: index 0, an array again
        { { "missing" }, nullptr },
        { { "n", "0" }, nullptr },
        { { "list", "1", "0" }, nullptr },
        { { "" }, nullptr },
    };
    for (const auto& r : rows)
    {
        const auto v = replyText (root, r.path);
        if (r.expected == nullptr)
            EXPECT_FALSE (v.isString()) << r.path.joinIntoString ("/");
        else
            EXPECT_EQ (v.toString(), r.expected) << r.path.joinIntoString ("/");
    }
    EXPECT_TRUE (replyText (root, { "list", "x" }).isArray());
    EXPECT_TRUE (replyText (root, { "missing" }).isVoid());
    EXPECT_TRUE (replyText (juce::var ("text"), { "a" }).isVoid());
    EXPECT_EQ (replyText (root, {}).getDynamicObject(), root.getDynamicObject());
}

TEST (AiReplyPath, CodeFencesAreStripped)
{
    const std::pair<const char*, const char*> rows[] = {
        { "```json\n{\"a\":1}\n```", "{\"a\":1}" },
        { "  ```\n{\"a\":1}```  \n", "{\"a\":1}" },
        { "```", "" },
        { "```json", "" },
        { "```\n\n```", "" },
        { "  {\"a\":1}  ", "{\"a\":1}" },
        { "text with ``` inside", "text with ``` inside" },
        { "```js\nno closing fence", "no closing fence" },
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ (stripCodeFence (in), out) << in;
}

TEST (AiReplyHeaders, RetryAfterIsWholeSecondsOnly)
{
    const std::pair<const char*, int> rows[] = {
        { "7", 7000 },       { " 2 ", 2000 },  { "0", 0 },      { "2147483", 2147483000 },
        { "2147484", 0 },    { "99999999999", 0 },                { "1.5", 0 },
        { "-3", 0 },         { "+3", 0 },      { "", 0 },       { "Wed, 21 Oct 2015 07:28:00 GMT", 0 },
    };
    for (const auto& [value, ms] : rows)
    {
        juce::StringPairArray headers;
        headers.set ("Content-Type", "application/json");
        headers.set ("retry-after", value);
        EXPECT_EQ (retryAfterMs (headers), ms) << value;
    }
    EXPECT_EQ (retryAfterMs ({}), 0);
}

TEST (AiReplyHeaders, ContentTypeComesFirstAndValuesCannotAddHeaders)
{
    auto r = buildRequest (Provider::Anthropic, "sk-ant-k", "m", "s", "u", false);
    EXPECT_EQ (requestHeaderText (r),
               "Content-Type: application/json\r\nx-api-key: sk-ant-k\r\nanthropic-version: 2023-06-01");
    r.headers.set ("x-api-key", "a\r\nHost: elsewhere");
    EXPECT_FALSE (requestHeaderText (r).contains ("\r\nHost"));
}

// Random and damaged bodies walked along every provider's path: no crash, no
// hang, and a text comes out only when the path really leads to a string.
TEST (AiReplyPath, FuzzedEnvelopesNeverCrash)
{
    std::mt19937 random (99);
    for (int p = 0; p < kNumProviders; ++p)
    {
        const auto provider = (Provider) p;
        const auto path = buildRequest (provider, "k", "m", "s", "u", false).replyPath;
        const auto good = fake::successBody (provider, "{\"tags\":[1,2]}");
        int texts = 0;
        for (int round = 0; round < 5000; ++round)
        {
            auto body = good;
            if (round % 2 == 0)
                body = body.substr (0, (size_t) random() % body.size());
            else
                for (int n = 0; n < 3; ++n)
                    body[(size_t) random() % body.size()] = (char) (random() % 256);
            juce::var root;
            if (! parseJson (body.data(), body.size(), root))
                continue;
            if (replyText (root, path).isString())
                ++texts;
        }
        EXPECT_GT (texts, 0) << p;
    }
}
} // namespace
