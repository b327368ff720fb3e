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

TEST (AiReplyHeaders, TheWaitARateLimitAsksForIsReadInEachServicesWords)
{
    const auto retryInfo = [] (const char* delay) {
        return juce::String (R"({"error":{"code":429,"status":"RESOURCE_EXHAUSTED","details":[)"
                             R"({"@type":"type.googleapis.com/google.rpc.RetryInfo","retryDelay":")")
             + delay + R"("}]}})";
    };
    struct Row
    {
        const char* name;
        Provider provider;
        std::vector<std::pair<const char*, const char*>> headers;
        juce::String body;
        int ms;
    };
    const std::vector<Row> rows = {
        { "Retry-After comes first", Provider::OpenAI, { { "retry-after", "4" }, { "x-ratelimit-reset-requests", "9s" } }, {},
          4000 },
        { "the limit used up says when it resets", Provider::OpenAI,
          { { "x-ratelimit-remaining-requests", "12" }, { "x-ratelimit-reset-requests", "40s" },
            { "x-ratelimit-remaining-tokens", "0" }, { "x-ratelimit-reset-tokens", "1m30.5s" } },
          {}, 90500 },
        { "neither used up: the later reset", Provider::OpenAI,
          { { "x-ratelimit-reset-requests", "120ms" }, { "x-ratelimit-reset-tokens", "2.25s" } }, {}, 2250 },
        { "a reset that is no duration", Provider::OpenAI, { { "x-ratelimit-reset-requests", "soon" } }, {}, 0 },
        { "OpenAI's headers mean nothing from another service", Provider::Anthropic,
          { { "x-ratelimit-reset-requests", "6s" } }, {}, 0 },
        { "Gemini's RetryInfo", Provider::Gemini, {}, retryInfo ("43s"), 43000 },
        { "a fraction rounds up", Provider::Gemini, {}, retryInfo ("0.0004s"), 1 },
        { "a RetryInfo that is no duration", Provider::Gemini, {}, retryInfo ("43 seconds"), 0 },
        { "a body that is not JSON", Provider::Gemini, {}, "RESOURCE_EXHAUSTED", 0 },
        { "held to a day", Provider::Gemini, {}, retryInfo ("48h"), 24 * 3600 * 1000 },
    };
    for (const auto& row : rows)
    {
        juce::StringPairArray headers;
        for (const auto& [name, value] : row.headers)
            headers.set (name, value);
        EXPECT_EQ (askedWaitMs (row.provider, headers, row.body), row.ms) << row.name;
    }
}

TEST (AiReplyBilling, AGeminiQuotaIsToldFromARateLimitByWhatItWaitsFor)
{
    const auto body = [] (const char* message, const char* violations, const char* delay) {
        juce::String details;
        if (*violations != 0)
            details << R"({"@type":"type.googleapis.com/google.rpc.QuotaFailure","violations":[)" << violations << "]}";
        if (*delay != 0)
            details << (details.isEmpty() ? "" : ",") << R"({"@type":"type.googleapis.com/google.rpc.RetryInfo","retryDelay":")"
                    << delay << "\"}";
        return juce::String (R"({"error":{"code":429,"message":")") + message
             + R"(","status":"RESOURCE_EXHAUSTED","details":[)" + details + "]}}";
    };
    const char* const quota = "You exceeded your current quota, please check your plan and billing details.";
    const char* const perMinute = R"({"quotaId":"GenerateRequestsPerMinutePerProjectPerModel-FreeTier","quotaValue":"5"})";
    const char* const perDay = R"({"quotaId":"GenerateRequestsPerDayPerProjectPerModel-FreeTier","quotaValue":"20"})";
    const char* const none = R"({"quotaId":"GenerateRequestsPerMinutePerProjectPerModel-FreeTier","quotaValue":"0"})";
    struct Row
    {
        const char* name;
        int status;
        juce::String body;
        bool quotaUsedUp;
    };
    const std::vector<Row> rows = {
        { "per minute, with a delay: a rate limit", 429, body (quota, perMinute, "46s"), false },
        { "per day: used up, whatever the delay", 429, body (quota, perDay, "9h54m"), true },
        { "per minute and per day at once: used up", 429,
          body (quota, (juce::String (perMinute) + "," + perDay).toRawUTF8(), "46s"), true },
        { "a limit of 0 on this plan: used up", 429, body (quota, none, "10s"), true },
        { "the quota words and no delay: used up", 429, body (quota, perMinute, ""), true },
        { "the quota words and nothing else: used up", 429, body (quota, "", ""), true },
        { "another 429: a rate limit", 429, body ("Resource has been exhausted (e.g. check quota).", "", ""), false },
        { "not a 429", 400, body (quota, perDay, ""), false },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (isGeminiQuota (row.status, row.body), row.quotaUsedUp) << row.name;
        EXPECT_EQ (isBillingRefusal (Provider::Gemini, row.status, row.body), row.quotaUsedUp) << row.name;
    }
    EXPECT_FALSE (isBillingRefusal (Provider::OpenAI, 429, body (quota, perDay, ""))) << "Gemini's words only";
    EXPECT_TRUE (isBillingRefusal (Provider::Gemini, 402, "{}"));
    EXPECT_FALSE (isBillingRefusal (Provider::OpenAI, 402, "{}"));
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
