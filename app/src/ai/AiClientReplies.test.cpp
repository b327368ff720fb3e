// What the three services' replies say beyond their text, read through the
// loopback server: replies cut off at their limit, refusals, models that are
// gone, billing refusals and an overloaded service, whole and streamed.

#include "AiClientFixture.h"
#include "AiReply.h"

#include "FuzzText.h"

#include <string>
#include <vector>

namespace
{
using namespace kobu::ai;
using namespace kobu::ai::fake;
using AiReplies = AiCallTest;

/** The body of a stream of server-sent events: each JSON text as one data
    event, after an event line where the service names its events. */
std::string events (Provider p, const std::vector<std::string>& jsonEvents, bool done = true)
{
    std::string out;
    const std::string end = p == Provider::Gemini ? "\r\n\r\n" : "\n\n";
    for (const auto& json : jsonEvents)
    {
        if (p == Provider::Anthropic)
        {
            const auto at = json.find ("\"type\":\"");
            const auto type = json.substr (at + 8, json.find ('"', at + 8) - at - 8);
            out += "event: " + type + "\n";
        }
        out += "data: " + json + end;
    }
    if (done && p == Provider::OpenAI)
        out += "data: [DONE]\n\n";
    return out;
}

HttpReply whole (int status, std::string body) { return { status, {}, std::move (body) }; }

HttpReply streamed (Provider p, const std::vector<std::string>& jsonEvents)
{
    return { 200, { { "Content-Type", "text/event-stream" } }, events (p, jsonEvents) };
}

/** The same events, each piece after waiting pauseMs. */
HttpReply inPieces (Provider p, const std::vector<std::string>& jsonEvents, int pauseMs)
{
    HttpReply r { 200, { { "Content-Type", "text/event-stream" } }, {} };
    for (size_t i = 0; i < jsonEvents.size(); ++i)
        r.pieces.push_back ({ i == 0 ? 0 : pauseMs, events (p, { jsonEvents[i] }, false) });
    if (p == Provider::OpenAI)
        r.pieces.push_back ({ 0, "data: [DONE]\n\n" });
    return r;
}

/** A streamed reply whose text comes in the three given pieces, the way each
    service streams it, thinking included where the service sends some. */
std::vector<std::string> textEvents (Provider p, const std::vector<std::string>& pieces)
{
    std::vector<std::string> out;
    switch (p)
    {
        case Provider::OpenAI:
            out.push_back (R"({"choices":[{"index":0,"delta":{"role":"assistant","content":""},"finish_reason":null}]})");
            for (const auto& piece : pieces)
                out.push_back (R"({"choices":[{"index":0,"delta":{"content":)" + jsonString (piece)
                               + R"(},"finish_reason":null}]})");
            out.push_back (R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})");
            out.push_back (R"({"choices":[],"usage":{"completion_tokens":42}})");
            break;
        case Provider::Anthropic:
            out.push_back (R"({"type":"message_start","message":{"usage":{"output_tokens":1}}})");
            out.push_back (R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":""}})");
            out.push_back (R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"plan it first"}})");
            out.push_back (R"({"type":"ping"})");
            for (const auto& piece : pieces)
                out.push_back (R"({"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":)"
                               + jsonString (piece) + "}}");
            out.push_back (R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":42}})");
            out.push_back (R"({"type":"message_stop"})");
            break;
        case Provider::Gemini:
            out.push_back (R"({"candidates":[{"content":{"parts":[{"text":"thinking aloud","thought":true}],"role":"model"}}]})");
            for (size_t i = 0; i < pieces.size(); ++i)
                out.push_back (R"({"candidates":[{"content":{"parts":[{"text":)" + jsonString (pieces[i])
                               + R"(}],"role":"model"})" + (i + 1 == pieces.size() ? R"(,"finishReason":"STOP")" : "")
                               + R"(}],"usageMetadata":{"candidatesTokenCount":)" + std::to_string (10 * (i + 1)) + "}}");
            break;
    }
    return out;
}

const std::vector<std::string> kPlanPieces = { R"({"plan": )", R"("a dark house )", R"(track"})" };

TEST_F (AiReplies, ARepliesEndSaysWhetherItWasCutOffOrDeclined)
{
    struct Row
    {
        const char* name;
        Provider provider;
        HttpReply reply;
        const char* error;
        bool cutOff, declined;
        int tokens;
    };
    const std::vector<Row> rows = {
        { "OpenAI cut off", Provider::OpenAI,
          whole (200, R"({"choices":[{"index":0,"message":{"role":"assistant","content":"{\"plan\":"},)"
                      R"("finish_reason":"length"}],"usage":{"completion_tokens":2300}})"),
          "OpenAI: the reply was cut off at 2,300 tokens.", true, false, 2300 },
        { "OpenAI cut off, streamed", Provider::OpenAI,
          streamed (Provider::OpenAI, { R"({"choices":[{"index":0,"delta":{"content":"{\"plan\":"},"finish_reason":null}]})",
                                        R"({"choices":[{"index":0,"delta":{},"finish_reason":"length"}]})",
                                        R"({"choices":[],"usage":{"completion_tokens":2300}})" }),
          "OpenAI: the reply was cut off at 2,300 tokens.", true, false, 2300 },
        { "Anthropic cut off", Provider::Anthropic,
          whole (200, R"({"type":"message","content":[{"type":"thinking","thinking":"..."},{"type":"text","text":"{"}],)"
                      R"("stop_reason":"max_tokens","usage":{"output_tokens":31998}})"),
          "Claude: the reply was cut off at 31,998 tokens.", true, false, 31998 },
        // Thinking took the whole limit and the service counted nothing: the limit sent is the count.
        { "Anthropic cut off in its thinking, streamed", Provider::Anthropic,
          streamed (Provider::Anthropic,
                    { R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"hmm"}})",
                      R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"}})" }),
          "Claude: the reply was cut off at 32,000 tokens.", true, false, 32000 },
        { "Gemini cut off", Provider::Gemini,
          whole (200, R"({"candidates":[{"content":{"parts":[{"text":"{"}]},"finishReason":"MAX_TOKENS"}],)"
                      R"("usageMetadata":{"candidatesTokenCount":1000,"thoughtsTokenCount":300}})"),
          "Gemini: the reply was cut off at 1,300 tokens.", true, false, 1300 },
        { "Gemini cut off, streamed", Provider::Gemini,
          streamed (Provider::Gemini, { R"({"candidates":[{"content":{"parts":[{"text":"{"}]}}]})",
                                        R"({"candidates":[{"content":{"parts":[{"text":"x"}]},"finishReason":"MAX_TOKENS"}],)"
                                        R"("usageMetadata":{"candidatesTokenCount":1000,"thoughtsTokenCount":300}})" }),
          "Gemini: the reply was cut off at 1,300 tokens.", true, false, 1300 },
        { "Gemini blocked for safety", Provider::Gemini,
          whole (200, R"({"candidates":[{"finishReason":"SAFETY","safetyRatings":[{"category":"HARM_CATEGORY_X",)"
                      R"("probability":"HIGH"}]}]})"),
          "Gemini declined to answer: SAFETY.", false, true, 0 },
        { "Gemini refused the prompt", Provider::Gemini,
          whole (200, R"({"promptFeedback":{"blockReason":"PROHIBITED_CONTENT"},"usageMetadata":{"promptTokenCount":9}})"),
          "Gemini declined to answer: PROHIBITED_CONTENT.", false, true, 0 },
        { "Gemini blocked for safety, streamed", Provider::Gemini,
          streamed (Provider::Gemini, { R"({"candidates":[{"content":{"parts":[{"text":"{\"pl"}]}}]})",
                                        R"({"candidates":[{"finishReason":"SAFETY"}]})" }),
          "Gemini declined to answer: SAFETY.", false, true, 0 },
        { "a stream that ends before its stop reason", Provider::OpenAI,
          streamed (Provider::OpenAI, { R"({"choices":[{"index":0,"delta":{"content":"{\"plan\":"},"finish_reason":null}]})" }),
          "OpenAI: the reply stopped before it was whole, and the part that came is not used.", false, false, 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto answer = row.reply;
        reply ([answer] (const HttpRequest&) { return answer; });
        replyText = "untouched";
        CallOptions options;
        options.stream = ! answer.headers.empty();
        ASSERT_FALSE (callService (row.provider, keyFor (row.provider), {}, "s", "u", replyText, errorText, result,
                                   "next.", nullptr, options));
        EXPECT_EQ (errorText, u8 (row.error));
        EXPECT_EQ (result.cutOff, row.cutOff);
        EXPECT_EQ (result.declined, row.declined);
        if (row.cutOff)
        {
            EXPECT_EQ (result.outputTokens, row.tokens);
        }
        EXPECT_EQ (result.status, 200);
        EXPECT_EQ (replyText, "untouched") << "a part of a reply is never taken for the whole";
        EXPECT_FALSE (result.noCredit || result.keyRejected || result.timedOut);
        EXPECT_TRUE (lastLogLine().contains (errorText)) << lastLogLine();
    }
}

TEST_F (AiReplies, AStreamedReplyIsPutTogetherAndCountedAsItComes)
{
    for (const auto p : { Provider::OpenAI, Provider::Anthropic, Provider::Gemini })
    {
        SCOPED_TRACE (providerDisplayName (p).toStdString());
        const auto answer = streamed (p, textEvents (p, kPlanPieces));
        reply ([answer] (const HttpRequest&) { return answer; });
        std::vector<int> counts;
        CallOptions options;
        options.stream = true;
        options.onTokens = [&counts] (int tokens) { counts.push_back (tokens); };
        ASSERT_TRUE (callService (p, keyFor (p), {}, "s", "u", replyText, errorText, result, "next.", nullptr, options))
            << errorText;
        EXPECT_EQ (replyText, R"({"plan": "a dark house track"})") << "the text only, never the thinking";
        ASSERT_FALSE (counts.empty());
        for (size_t i = 1; i < counts.size(); ++i)
            EXPECT_GT (counts[i], counts[i - 1]) << "told only when the count grows";
        EXPECT_TRUE (lastLogLine().endsWith ("(streamed)")) << lastLogLine();

        const auto sent = server->requests().back();
        juce::var body;
        ASSERT_TRUE (parseJson (juce::String (sent.body), body));
        if (p == Provider::Gemini)
            EXPECT_TRUE (juce::String (sent.path).endsWith (":streamGenerateContent?alt=sse")) << sent.path;
        else
            EXPECT_TRUE ((bool) body["stream"]);
    }
}

TEST_F (AiReplies, AStreamIsHeldToItsSilenceNotToItsLength)
{
    ScopedStreamLimits limits (1500, 60000);
    // Pieces a third of the silence apart, twice the silence in all: whole.
    for (const auto p : { Provider::OpenAI, Provider::Anthropic, Provider::Gemini })
    {
        SCOPED_TRACE (providerDisplayName (p).toStdString());
        const auto answer = inPieces (p, textEvents (p, kPlanPieces), 500);
        reply ([answer] (const HttpRequest&) { return answer; });
        CallOptions options;
        options.stream = true;
        const double start = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (callService (p, keyFor (p), {}, "s", "u", replyText, errorText, result, "next.", nullptr, options))
            << errorText;
        EXPECT_GT (juce::Time::getMillisecondCounterHiRes() - start, 1500.0) << "longer than the silence in all";
        EXPECT_EQ (replyText, R"({"plan": "a dark house track"})");
    }

    // A pause twice the silence in the middle: the call ends, the part that came is not used.
    auto pieces = textEvents (Provider::Anthropic, kPlanPieces);
    auto answer = inPieces (Provider::Anthropic, pieces, 0);
    answer.pieces[5].first = 3000;
    reply ([answer] (const HttpRequest&) { return answer; });
    replyText = "untouched";
    CallOptions options;
    options.stream = true;
    ASSERT_FALSE (callService (Provider::Anthropic, kClaudeKey, {}, "s", "u", replyText, errorText, result,
                               "the build goes on without it.", nullptr, options));
    EXPECT_EQ (errorText, u8 ("Claude: stopped sending in the middle of the reply for 1 s, and the part that came is "
                              "not used \xe2\x80\x94 the build goes on without it."));
    EXPECT_TRUE (result.timedOut) << "a caller does not ask again";
    EXPECT_EQ (result.status, 0);
    EXPECT_EQ (replyText, "untouched");
}

TEST_F (AiReplies, AModelTheServiceNoLongerServesIsNamed)
{
    struct Row
    {
        Provider provider;
        const char* model;
        Role role;
        int status;
        const char* body;
        const char* sentence;
    };
    const std::vector<Row> rows = {
        { Provider::OpenAI, "gpt-6.1-terra", Role::Tagger, 404,
          R"({"error":{"message":"The model `gpt-6.1-terra` does not exist or you do not have access to it.",)"
          R"("type":"invalid_request_error","param":null,"code":"model_not_found"}})",
          "gpt-6.1-terra is no longer served by OpenAI: pick another under TAG MODEL." },
        { Provider::Anthropic, "claude-opus-5-6", Role::Producer, 404,
          R"({"type":"error","error":{"type":"not_found_error","message":"model: claude-opus-5-6"}})",
          "claude-opus-5-6 is no longer served by Claude: pick another under AI MODEL." },
        { Provider::Gemini, "gemini-3.8-flash", Role::Producer, 404,
          R"({"error":{"code":404,"message":"models/gemini-3.8-flash is not found for API version v1beta.","status":"NOT_FOUND"}})",
          "gemini-3.8-flash is no longer served by Gemini: pick another under AI MODEL." },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.model);
        const auto answer = whole (row.status, row.body);
        reply ([answer] (const HttpRequest&) { return answer; });
        CallOptions options;
        options.role = row.role;
        options.stream = row.role == Role::Producer;
        ASSERT_FALSE (callService (row.provider, keyFor (row.provider), row.model, "s", "u", replyText, errorText,
                                   result, "next.", nullptr, options));
        EXPECT_TRUE (errorText.startsWith (u8 (row.sentence) + "\n\n" + providerDisplayName (row.provider) + ": HTTP 404 "))
            << errorText;
        EXPECT_TRUE (result.modelGone);
        EXPECT_FALSE (result.noCredit || result.keyRejected);
    }

    // A name typed by hand that the service never knew keeps the advice to pick one.
    reply ([body = std::string (rows[0].body)] (const HttpRequest&) { return whole (404, body); });
    ASSERT_FALSE (call (Provider::OpenAI, kOpenAiKey, "gpt-6.1-terr"));
    EXPECT_TRUE (errorText.startsWith ("OpenAI does not know that model name.")) << errorText;
    EXPECT_TRUE (result.modelGone);
}

TEST_F (AiReplies, BillingRefusalsAndAnOverloadedServiceGetTheirOwnWords)
{
    struct Row
    {
        const char* name;
        int status;
        const char* body;
        const char* words;
        bool noCredit, overloaded;
    };
    const std::vector<Row> rows = {
        { "out of credit", 402,
          R"({"type":"error","error":{"type":"billing_error","message":"Your credit balance is too low."}})",
          "Claude: your Anthropic account is out of credit: see the billing page, console.anthropic.com/settings/billing, "
          "then press CREATE again.",
          true, false },
        { "a spend limit the user set", 400,
          R"({"type":"error","error":{"type":"invalid_request_error","message":"You have reached your specified API )"
          R"(usage limits. You will regain access on 2027-01-01 at 00:00 UTC."}})",
          "Claude: your Anthropic account has reached the spend limit set for it: raise it on the limits page, "
          "console.anthropic.com/settings/limits, or wait for the date Anthropic gives below.",
          true, false },
        { "the tier's spend cap", 429,
          R"({"type":"error","error":{"type":"rate_limit_error","message":"Monthly usage cap reached.",)"
          R"("details":{"error_code":"enforced_spend_limit_reached"}}})",
          "Claude: your Anthropic account has reached the monthly spend cap of its usage tier: calls resume on the first "
          "day of next month, or sooner on a higher tier (see the limits page, console.anthropic.com/settings/limits).",
          true, false },
        { "a plain rate limit", 429,
          R"({"type":"error","error":{"type":"rate_limit_error","message":"Number of requests has exceeded your rate limit."}})",
          "Claude is rate-limiting this key \xe2\x80\x94 too many calls just now. Wait a moment and press CREATE again.",
          false, false },
        { "overloaded", 529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
          "Claude is overloaded just now \xe2\x80\x94 busy for everyone, not only this key. Worth pressing CREATE again "
          "in a few minutes.",
          false, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto answer = whole (row.status, row.body);
        reply ([answer] (const HttpRequest&) { return answer; });
        ASSERT_FALSE (call (Provider::Anthropic, kClaudeKey));
        EXPECT_EQ (errorText.upToFirstOccurrenceOf ("\n\n", false, false), u8 (row.words));
        EXPECT_TRUE (errorText.contains ("Claude: HTTP " + juce::String (row.status))) << errorText;
        EXPECT_EQ (result.noCredit, row.noCredit);
        EXPECT_EQ (result.overloaded, row.overloaded);
    }

    // An overloaded service that gives up in the middle of a stream is read the same way.
    const auto answer = streamed (Provider::Anthropic,
                                  { R"({"type":"message_start","message":{"usage":{"output_tokens":1}}})",
                                    R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})" });
    reply ([answer] (const HttpRequest&) { return answer; });
    CallOptions options;
    options.stream = true;
    ASSERT_FALSE (callService (Provider::Anthropic, kClaudeKey, {}, "s", "u", replyText, errorText, result, "next.",
                               nullptr, options));
    EXPECT_TRUE (result.overloaded);
    EXPECT_TRUE (errorText.startsWith ("Claude is overloaded just now")) << errorText;
}

TEST_F (AiReplies, AStreamTheAccountMayNotHaveIsAskedForWholeAndNotAgain)
{
    // A key of its own: what the run remembers of it stays with it.
    const juce::String key = "sk-proj-UnverifiedOrg0042";
    const auto ok = successBody (Provider::OpenAI, "whole");
    reply ([ok] (const HttpRequest& r) {
        if (juce::String (r.body).contains ("\"stream\": true"))
            return whole (400, R"({"error":{"message":"Your organization must be verified to stream this model.",)"
                               R"("type":"invalid_request_error","param":"stream","code":"unsupported_value"}})");
        return whole (200, ok);
    });
    CallOptions options;
    options.stream = true;
    const auto streamedAsks = [this] {
        int n = 0;
        for (const auto& r : server->requests())
            n += juce::String (r.body).contains ("\"stream\": true") ? 1 : 0;
        return n;
    };
    const auto noted = [this] (const char* words) {
        int n = 0;
        for (const auto& line : logLines())
            n += line.contains (words) ? 1 : 0;
        return n;
    };

    const auto ask = [&] (const juce::String& withKey) {
        replyText = {};
        return callService (Provider::OpenAI, withKey, "gpt-6.1-terra", "s", "u", replyText, errorText, result, "next.",
                            nullptr, options);
    };

    // The first call is refused its stream and sent again whole.
    ASSERT_TRUE (ask (key)) << errorText;
    EXPECT_EQ (replyText, "whole");
    EXPECT_EQ (server->requestCount(), 2);
    EXPECT_EQ (streamedAsks(), 1);

    // The next goes whole at once: one request, no refusal.
    ASSERT_TRUE (ask (key)) << errorText;
    EXPECT_EQ (replyText, "whole");
    EXPECT_EQ (server->requestCount(), 3);
    EXPECT_EQ (streamedAsks(), 1);
    EXPECT_FALSE (lastLogLine().contains ("(streamed)")) << lastLogLine();
    EXPECT_EQ (noted ("refused to stream after "), 1) << logLines().joinIntoString ("\n");
    EXPECT_EQ (noted ("this key's calls go unstreamed for the rest of the run"), 1);

    // Another key of the same service still streams.
    const auto answer = streamed (Provider::OpenAI, textEvents (Provider::OpenAI, kPlanPieces));
    reply ([answer] (const HttpRequest&) { return answer; });
    ASSERT_TRUE (ask (kOpenAiKey)) << errorText;
    EXPECT_EQ (streamedAsks(), 2);
    EXPECT_TRUE (lastLogLine().endsWith ("(streamed)")) << lastLogLine();
}

TEST (AiReplyStream, AnyBytesEndInAFewFieldsAndNoCrash)
{
    for (const auto p : { Provider::OpenAI, Provider::Anthropic, Provider::Gemini })
    {
        const auto whole = events (p, textEvents (p, kPlanPieces));
        // Fed in every cut of two pieces, the events read the same.
        for (size_t cut = 0; cut <= whole.size(); cut += 7)
        {
            ReplyStream s (p);
            s.feed (whole.data(), cut);
            s.feed (whole.data() + cut, whole.size() - cut);
            s.finish();
            EXPECT_EQ (s.text(), R"({"plan": "a dark house track"})") << cut;
            EXPECT_FALSE (s.end().stopReason.isEmpty());
        }
        kobu::test::forEachFuzzedText (whole, "{}[]\":,\n\r data:event", 29, [p] (const std::string& text) {
            ReplyStream s (p);
            s.feed (text.data(), text.size());
            s.finish();
            EXPECT_LE (s.text().length(), ReplyStream::kMaxTextChars);
            EXPECT_GE (s.tokensSoFar(), 0);
        });
    }
}
} // namespace
