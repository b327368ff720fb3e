#include "AiClientFixture.h"

#include <regex>

namespace
{
using namespace kobu::ai;
using namespace kobu::ai::fake;

bool matches (const juce::String& text, const char* pattern)
{
    return std::regex_match (text.toStdString(), std::regex (pattern));
}

juce::var bodyOf (const HttpRequest& r)
{
    juce::var v;
    EXPECT_TRUE (parseJson (r.body.data(), r.body.size(), v)) << r.body;
    return v;
}

using AiCall = AiCallTest;

TEST_F (AiCall, EachServiceIsAskedInItsShapeAndItsTextComesBack)
{
    struct Row
    {
        Provider provider;
        const char* model;    ///< what the caller passes
        const char* sent;     ///< the model that goes out
        const char* keyHeader;
        const char* keyValue;
        const char* logLine;
    };
    const Row rows[] = {
        { Provider::OpenAI, " gpt-4.1 ", "gpt-4.1", "Authorization", "Bearer sk-proj-TestKey0001",
          R"(OpenAI gpt-4\.1: ok, 11 chars in \d+ ms)" },
        { Provider::Anthropic, "", "claude-haiku-5-5", "x-api-key", "sk-ant-TestKey0002",
          R"(Claude claude-haiku-5-5: ok, 11 chars in \d+ ms)" },
        { Provider::Gemini, "gemini-3.6-flash", "gemini-3.6-flash", "x-goog-api-key", "AIzaTestKey0003",
          R"(Gemini gemini-3\.6-flash: ok, 11 chars in \d+ ms \(low thinking\))" },
    };
    int requests = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.sent);
        replySuccess (r.provider, u8 ("{\"k\":\"\xc3\xa9t\xc3\xa9\"}"));
        errorText = "kept";
        ASSERT_TRUE (call (r.provider, "  " + keyFor (r.provider) + "\n", r.model));
        EXPECT_EQ (replyText, u8 ("{\"k\":\"\xc3\xa9t\xc3\xa9\"}"));
        EXPECT_EQ (errorText, "kept") << "a first-time success leaves the error text alone";
        EXPECT_EQ (result.status, 200);
        EXPECT_EQ (result.replyChars, 11) << "characters, not bytes";
        EXPECT_GT (result.elapsedMs, 0.0);
        EXPECT_FALSE (result.cancelled || result.keyRejected || result.noCredit || result.timedOut);
        EXPECT_TRUE (matches (lastLogLine(), r.logLine)) << lastLogLine();

        ASSERT_EQ (server->requestCount(), ++requests);
        const auto sent = server->requests().back();
        EXPECT_EQ (sent.method, "POST");
        EXPECT_EQ (sent.path, requestPath (r.provider, r.sent));
        EXPECT_EQ (sent.header ("Content-Type"), "application/json");
        EXPECT_EQ (sent.header (r.keyHeader), r.keyValue);
        const auto body = bodyOf (sent);
        if (r.provider == Provider::Gemini)
            EXPECT_FALSE (body.getDynamicObject()->hasProperty ("model"));
        else
            EXPECT_EQ (body["model"].toString(), r.sent);
    }
    EXPECT_EQ (logLines().size(), 3) << "one line per call";
    EXPECT_EQ (server->requests()[1].header ("anthropic-version"), "2023-06-01");
}

TEST_F (AiCall, CodeFencesAroundTheTextAreStripped)
{
    replySuccess (Provider::Anthropic, "  ```json\n{\"plan\":1}\n```\n");
    ASSERT_TRUE (call (Provider::Anthropic, kClaudeKey));
    EXPECT_EQ (replyText, "{\"plan\":1}");
    EXPECT_EQ (result.replyChars, 10);

    replySuccess (Provider::Anthropic, "```");
    ASSERT_TRUE (call (Provider::Anthropic, kClaudeKey)) << "an empty text is still a success";
    EXPECT_EQ (replyText, "");
    EXPECT_EQ (result.replyChars, 0);
    EXPECT_TRUE (matches (lastLogLine(), R"(Claude claude-haiku-5-5: ok, 0 chars in \d+ ms)")) << lastLogLine();
}

TEST_F (AiCall, RefusedLowThinkingFieldIsSentOnceMoreWithoutIt)
{
    struct Row
    {
        Provider provider;
        const char* model;
        const char* field;
        const char* refusal;
    };
    const Row rows[] = {
        { Provider::OpenAI, "gpt-5.4", "reasoning_effort",
          R"({"error":{"message":"Unrecognized request argument supplied: reasoning_effort"}})" },
        { Provider::Gemini, "gemini-3.7-flash", "thinkingConfig",
          R"({"error":{"code":400,"message":"Invalid JSON payload: Unknown name \"thinkingConfig\""}})" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.model);
        const int before = server->requestCount();
        const auto ok = successBody (r.provider, "fine");
        const std::string field = r.field, refusal = r.refusal;
        reply ([=] (const HttpRequest& q) {
            return q.body.find (field) != std::string::npos ? HttpReply { 400, {}, refusal } : HttpReply { 200, {}, ok };
        });
        errorText = "stale";
        ASSERT_TRUE (call (r.provider, keyFor (r.provider), r.model));
        EXPECT_EQ (replyText, "fine");
        EXPECT_EQ (errorText, "") << "emptied by the second send";
        EXPECT_EQ (result.status, 200) << "the result describes the second request";

        const auto sent = server->requests();
        ASSERT_EQ ((int) sent.size(), before + 2);
        EXPECT_NE (sent[(size_t) before].body.find (field), std::string::npos);
        EXPECT_EQ (sent[(size_t) before + 1].body.find (field), std::string::npos);

        const auto lines = logLines();
        ASSERT_GE (lines.size(), 2);
        const auto name = providerDisplayName (r.provider).toStdString();
        EXPECT_TRUE (matches (lines[lines.size() - 2],
                              (name + " " + r.model + u8 (": refused the low-thinking field after \\d+ ms \xe2\x80\x94 "
                                                          "sent again without it").toStdString()).c_str()))
            << lines[lines.size() - 2];
        EXPECT_TRUE (lines[lines.size() - 1].endsWith (" ms")) << "no \"(low thinking)\" on the second request";
    }
}

TEST_F (AiCall, NoResendWithoutTheFieldOrForOtherFailures)
{
    const std::string refusal = R"({"error":{"message":"Unrecognized request argument supplied: reasoning_effort"}})";
    reply ([=] (const HttpRequest&) { return HttpReply { 400, {}, refusal }; });
    EXPECT_FALSE (call (Provider::OpenAI, kOpenAiKey, "gpt-4.1")) << "low thinking was off";
    EXPECT_EQ (server->requestCount(), 1);
    EXPECT_EQ (result.status, 400);

    reply ([] (const HttpRequest&) { return HttpReply { 500, {}, "thinking about it" }; });
    EXPECT_FALSE (call (Provider::OpenAI, kOpenAiKey, "gpt-5.4")) << "only a 400 counts as refusing the field";
    EXPECT_EQ (server->requestCount(), 2);

    reply ([] (const HttpRequest&) { return HttpReply { 400, {}, "max_tokens is too large" }; });
    EXPECT_FALSE (call (Provider::Gemini, kGeminiKey, "gemini-3.7-flash"));
    EXPECT_EQ (server->requestCount(), 3);
}

// The explanations as the table of failures gives them: the text after the
// display name, "{name}" where the name comes again.
const char* const kUnknownModel =
    " does not know that model name. Press PICK beside the model field and choose one from the list rather than "
    "typing it \xe2\x80\x94 the name has to be the exact API id (\"gpt-6-luna\"), not the brand (\"ChatGPT\").";
const char* const kUnknownKey =
    " does not know this API key. Make a new one with GET A KEY and paste it the moment it appears \xe2\x80\x94 the "
    "key page shows the whole key only once, and the shortened copy in its list afterwards will not work. A {name} "
    "key starts \"AIza\xe2\x80\xa6\".";
const char* const kNoCredit = " says the account has no credit left. Top it up on the service's own billing page; "
                              "this app never bills for a model call.";
const char* const kRateLimited =
    " is rate-limiting this key \xe2\x80\x94 too many calls just now. Wait a moment and press CREATE again.";
const char* const kTheirProblem = " had a problem at their end, not here. Worth pressing CREATE again in a minute.";
const char* const kOverloaded = " is overloaded just now \xe2\x80\x94 busy for everyone, not only this key. Worth "
                                "pressing CREATE again in a few minutes.";

TEST_F (AiCall, EveryHttpFailureIsExplainedWithItsFlags)
{
    struct Row
    {
        Provider provider;
        int status;
        const char* body;
        const char* retryAfter;  ///< header value, or nullptr
        const char* explanation; ///< after the display name; nullptr: the status line alone
        bool keyRejected, noCredit;
        int retryMs;
        const char* model = ""; ///< empty: the tagger's default
    };
    const Row rows[] = {
        { Provider::OpenAI, 403, "Your organization must be verified to use the model `gpt-5.4`.", nullptr,
          " will not allow this model until the account has shown a photo ID. Either pick a model marked \"no ID "
          "check\" with PICK beside the model field, or verify the account at platform.openai.com under Settings > "
          "Organization > General.",
          false, false, 0 },
        // Names typed by hand: a model of the picker's that is gone has its own sentence.
        { Provider::Anthropic, 404, "{\"type\":\"error\",\"error\":{\"type\":\"not_found_error\"}}", nullptr,
          kUnknownModel, false, false, 0, "claude-typed" },
        { Provider::OpenAI, 400, "{\"error\":{\"code\":\"model_not_found\"}}", nullptr, kUnknownModel, false, false,
          0, "gpt-typed" },
        { Provider::Gemini, 401, "{\"error\":{\"status\":\"UNAUTHENTICATED\"}}", nullptr, kUnknownKey, true, false,
          0 },
        { Provider::Gemini, 400, "{\"error\":{\"message\":\"API key not valid.\",\"reason\":\"API_KEY_INVALID\"}}",
          nullptr, kUnknownKey, true, false, 0 },
        { Provider::OpenAI, 403, "{\"error\":\"forbidden\"}", nullptr,
          " knows this key but will not let it do this \xe2\x80\x94 usually a key made with restricted permissions, "
          "or a project that has not been given this model. Make a new key with GET A KEY and leave its "
          "permissions on \"All\".",
          false, false, 0 },
        { Provider::OpenAI, 429, "{\"error\":{\"type\":\"insufficient_quota\"}}", "30", kNoCredit, false, true,
          30000 },
        { Provider::Anthropic, 400, "Your credit balance is too low to access the Anthropic API.", nullptr,
          kNoCredit, false, true, 0 },
        { Provider::Anthropic, 429, "{\"type\":\"rate_limit_error\"}", "7", kRateLimited, false, false, 7000 },
        { Provider::Gemini, 429, "RESOURCE_EXHAUSTED", "Wed, 21 Oct 2015 07:28:00 GMT", kRateLimited, false,
          false, 0 },
        { Provider::OpenAI, 500, "oops", nullptr, kTheirProblem, false, false, 0 },
        { Provider::Anthropic, 529, "{\"type\":\"overloaded_error\"}", "2", kOverloaded, false, false, 2000 },
        { Provider::Gemini, 503, "{\"error\":{\"status\":\"UNAVAILABLE\"}}", nullptr, kOverloaded, false, false, 0 },
        { Provider::OpenAI, 503, "{\"error\":{\"message\":\"The server is overloaded or not ready yet.\"}}", "3",
          kOverloaded, false, false, 3000 },
        { Provider::Gemini, 402, "{\"error\":{\"code\":402,\"message\":\"Your prepayment credits are depleted.\"}}",
          nullptr,
          ": your Gemini account is out of prepaid credit: top it up in the service's billing page, then press CREATE "
          "again.",
          false, true, 0 },
        { Provider::OpenAI, 418, "short and stout", nullptr, nullptr, false, false, 0 },
        { Provider::Anthropic, 400, "{\"error\":\"invalid x-api-key\"}", nullptr, nullptr, false, false, 0 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.body);
        HttpReply scripted { r.status, {}, r.body };
        if (r.retryAfter != nullptr)
            scripted.headers.emplace_back ("Retry-After", r.retryAfter);
        reply ([scripted] (const HttpRequest&) { return scripted; });

        replyText = "untouched";
        ASSERT_FALSE (call (r.provider, keyFor (r.provider), r.model));
        const auto name = providerDisplayName (r.provider);
        const auto statusLine = name + ": HTTP " + juce::String (r.status) + u8 (" \xe2\x80\x94 ") + r.body;
        const auto expected = r.explanation == nullptr
                                ? statusLine
                                : name + u8 (r.explanation).replace ("{name}", name) + "\n\n" + statusLine;
        EXPECT_EQ (errorText, expected);
        EXPECT_EQ (replyText, "untouched");
        EXPECT_EQ (result.status, r.status);
        EXPECT_EQ (result.keyRejected, r.keyRejected);
        EXPECT_EQ (result.noCredit, r.noCredit);
        EXPECT_EQ (result.retryAfterMs, r.retryMs);
        EXPECT_FALSE (result.timedOut || result.cancelled);

        const auto line = lastLogLine();
        EXPECT_TRUE (line.startsWith (name + " ")) << line;
        EXPECT_TRUE (line.contains (u8 (" ms \xe2\x80\x94 ") + expected.substring (0, 60).replaceCharacters ("\n", " ")))
            << line;
    }
    EXPECT_EQ (logLines().size(), (int) std::size (rows));
}

TEST_F (AiCall, LongBodiesAreCutInTextsAndLines)
{
    const std::string body (2000, 'z');
    reply ([=] (const HttpRequest&) { return HttpReply { 418, {}, body }; });
    ASSERT_FALSE (call (Provider::OpenAI, kOpenAiKey));
    EXPECT_EQ (errorText, "OpenAI: HTTP 418" + u8 (" \xe2\x80\x94 ") + juce::String (body.substr (0, 400)));
    const auto line = lastLogLine();
    EXPECT_EQ (line.fromFirstOccurrenceOf (u8 (" ms \xe2\x80\x94 "), false, false), errorText.substring (0, 300));
    EXPECT_TRUE (matches (line.upToFirstOccurrenceOf (u8 (" \xe2\x80\x94"), false, false),
                          R"(OpenAI gpt-6-luna: failed after \d+ ms)"));
}

TEST_F (AiCall, SuccessStatusStillReportsRetryAfter)
{
    const auto body = successBody (Provider::Gemini, "x");
    reply ([=] (const HttpRequest&) { return HttpReply { 200, { { "Retry-After", "2" } }, body }; });
    ASSERT_TRUE (call (Provider::Gemini, kGeminiKey));
    EXPECT_EQ (result.retryAfterMs, 2000);
}

TEST_F (AiCall, RepliesOfAnotherShapeAreUnreadable)
{
    const std::pair<Provider, std::string> rows[] = {
        { Provider::OpenAI, "<html>not json</html>" },
        { Provider::OpenAI, R"({"choices":[]})" },
        { Provider::OpenAI, R"({"choices":[{"message":{"content":5}}]})" },
        { Provider::Anthropic, R"({"content":[{"type":"thinking","thinking":"only thoughts"}]})" },
        // A prompt Gemini blocked has its own sentence, not this one.
        { Provider::Gemini, R"({"promptFeedback":{}})" },
        { Provider::Gemini, "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]" },
    };
    for (const auto& [provider, body] : rows)
    {
        SCOPED_TRACE (body);
        reply ([body = body] (const HttpRequest&) { return HttpReply { 200, {}, body }; });
        ASSERT_FALSE (call (provider, keyFor (provider)));
        const auto name = providerDisplayName (provider);
        EXPECT_EQ (errorText, name + u8 (": the reply was not in the shape this build expects \xe2\x80\x94 ")
                                  + juce::String (body).substring (0, 300));
        EXPECT_EQ (result.status, 200);
        EXPECT_TRUE (lastLogLine().contains (": unreadable envelope after ")) << lastLogLine();
        EXPECT_TRUE (lastLogLine().endsWith (u8 (" ms \xe2\x80\x94 ") + juce::String (body).substring (0, 200)));
    }
}

TEST_F (AiCall, HugeBodiesAreReadOnlyUpToTheCap)
{
    const std::string body = "{\"choices\":[{\"message\":{\"content\":\"" + std::string (3 * 1024 * 1024, 'x') + "\"}}]}";
    reply ([=] (const HttpRequest&) { return HttpReply { 200, {}, body }; });
    ASSERT_FALSE (call (Provider::OpenAI, kOpenAiKey)) << "the cut body is no longer a whole reply";
    EXPECT_TRUE (errorText.contains ("not in the shape"));
    EXPECT_LT (errorText.length(), 400);

    reply ([=] (const HttpRequest&) { return HttpReply { 500, {}, body }; });
    ASSERT_FALSE (call (Provider::OpenAI, kOpenAiKey));
    EXPECT_LT (errorText.length(), 600);
}

TEST_F (AiCall, KeyProblemsAreCaughtBeforeAnythingIsSent)
{
    ASSERT_FALSE (call (Provider::Anthropic, " \r\n\t "));
    EXPECT_EQ (errorText, "No Claude API key set.");
    EXPECT_FALSE (result.keyRejected);
    EXPECT_FALSE (folder.getChildFile ("diagnostics.log").exists()) << "a missing key is not logged";

    ASSERT_FALSE (call (Provider::OpenAI, kGeminiKey));
    EXPECT_EQ (errorText, u8 ("The OpenAI box holds a Gemini key (AIza\xe2\x80\xa6). Press Gemini, or paste your "
                              "OpenAI key (sk-proj-\xe2\x80\xa6)."));
    EXPECT_TRUE (result.keyRejected);
    EXPECT_EQ (result.status, 0);
    EXPECT_EQ (lastLogLine(), u8 ("OpenAI: not sent \xe2\x80\x94 ") + errorText);

    ASSERT_FALSE (call (Provider::Gemini, kGeminiKey, "gemini-3.6-flash:streamGenerateContent?alt=sse#"));
    EXPECT_TRUE (errorText.startsWith ("Gemini cannot take that model name")) << errorText;
    EXPECT_FALSE (result.keyRejected);
    EXPECT_EQ (lastLogLine(), u8 ("Gemini: not sent \xe2\x80\x94 ") + errorText);

    EXPECT_EQ (server->requestCount(), 0);
    EXPECT_EQ (logLines().size(), 2);
}
} // namespace
