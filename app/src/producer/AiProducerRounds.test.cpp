/*
 * Holds the producer's model calls and builds to their contract, from a single callModel with its
 * retries up to a whole build begun with start. Three table-driven tests send canned HTTP replies
 * from the loopback server and compare requests, waits, result and error text; the waits go to a
 * list through setRetryWait, so none of them takes time. Another checks retryWaitMs alone. The
 * rest run builds, answered by the server or a model hook, and check callback order, thread
 * clean-up on destruction, and the inputs and prompt that start prepares. Results reach the
 * callbacks through the message queue, so these tests have to pump it.
 */
#include "producer/AiProducer.h"

#include "ThreadNames.h"
#include "ai/AiClientFixture.h"
#include "ai/AiSettings.h"
#include "kobu/library/LibraryDigests.h"
#include "kobu/library/SampleScoring.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/synth/PresetText.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

using kobu::ai::Provider;
using kobu::test::threadsLeftNamed;
using kobu::test::threadsNamed;
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::AiProducer;
using kobu::ui::TagLibrary;
namespace fake = kobu::ai::fake;

namespace
{
/** The model calls the log says were cancelled. */
int cancelledCalls ()
{
    // Counts lines over the whole diagnostics log, which earlier calls have written to as well; a
    // caller compares the figure before and after the step it judges.
    juce::StringArray lines;
    lines.addLines (kobu::readDiagnostics ());
    int n = 0;
    for (const auto& line : lines)
        n += line.contains (": cancelled after ") ? 1 : 0;
    return n;
}

void runFor (int ms) { juce::MessageManager::getInstance ()->runDispatchLoopUntil (ms); }

/** Runs the message loop until done() or about ten seconds have passed. */
bool runUntil (const std::function<bool ()>& done)
{
    // done is asked before each pump and once more at the end, so a condition already true costs
    // no waiting. It runs many times and should change nothing.
    for (int i = 0; i < 1000 && !done (); ++i)
        runFor (10);
    return done ();
}

// The provider's number is also the index of its key, so the key and its loaded flag go into the
// slot that the provider setting points to.
kobu::ai::AiSettings settingsWithKey (Provider p)
{
    kobu::ai::AiSettings settings;
    settings.provider = (int)p;
    settings.keys[(size_t)p].set (fake::keyFor (p));
    settings.keyLoaded[(size_t)p] = true;
    return settings;
}

// Starts with an empty library and default request, create settings and vocabulary, for tests that
// care about the calls and not about the plan's material. Returns start's own answer, false when
// the build was refused.
bool startBuild (AiProducer& producer, kobu::ai::AiSettings& settings, AiProducer::Callbacks cb,
    const juce::String& brief = "a dark house track")
{
    return producer.start (brief, TagLibrary {}, settings, {}, {}, {}, {}, std::move (cb));
}

/** A hook that answers every call with one reply and counts the calls. */
AiProducer::ModelHook answering (juce::String text, bool ok, juce::String failure, std::atomic<int>& calls)
{
    // The answer is held by value, but the counter by reference: it must still exist when the last
    // call is made.
    return [text, ok, failure, &calls] (const juce::String&, const juce::String&, const juce::String&,
               juce::String& reply, juce::String& error)
    {
        ++calls;
        reply = text;
        error = failure;
        return ok;
    };
}

// The default body is an ordinary server error with no hint about credit, quota or waiting, so a
// test that passes just a code sees the treatment of that code alone.
fake::HttpReply status (int code, std::vector<std::pair<std::string, std::string>> headers = {},
    std::string body = R"({"error":{"message":"the service had a problem","type":"server_error"}})")
{
    return { code, std::move (headers), std::move (body) };
}

/** Answers requests with the replies in turn, the last one again past the end.
    The server's thread answers from its own copy: the socket is all that
    orders it with the test's thread. */
std::function<fake::HttpReply (const fake::HttpRequest&)> inTurn (std::vector<fake::HttpReply> replies)
{
    // std::function may copy the lambda; the shared counter keeps one position for the copies
    // together. With two replies, requests 1, 2 and 3 take index 0, 1 and 1. The list must hold at
    // least one reply, since size () - 1 would wrap round on an empty one.
    auto next = std::make_shared<std::atomic<size_t>> (0);
    return [replies = std::move (replies), next] (const fake::HttpRequest&)
    { return replies[std::min (next->fetch_add (1), replies.size () - 1)]; };
}

/** The producer's waits go to the list, none to the clock. */
void recordWaits (AiProducer& producer, std::vector<int>& waits)
{
    // Returning true tells the call that the wait ran its course and the next attempt may go out;
    // false ends the call, which the test that destroys during a wait relies on.
    producer.setRetryWait (
        [&waits] (int ms, juce::WaitableEvent&)
        {
            waits.push_back (ms);
            return true;
        });
}

/** One plan call as a build makes it: what it returned and how many
    requests it sent, its waits kept in waits. */
struct PlanCall
{
    // The two strings start with a marker text, so a check for an empty error or text fails if
    // callModel leaves them unwritten.
    bool ok = false;
    int requests = 0;
    juce::String text = "untouched", error = "untouched";
};

PlanCall callPlan (AiProducer& producer, const kobu::test::LoopbackHttpServer& server, std::vector<int>& waits)
{
    PlanCall call;
    // The server counts requests over its whole life, and a test makes many calls to it, so this
    // call's share is a difference.
    const int before = server.requestCount ();
    recordWaits (producer, waits);
    call.ok = producer.callModel ("producer", "system", "user", call.text, call.error, AiProducer::kPlanAfterTimeOut);
    call.requests = server.requestCount () - before;
    return call;
}

/** A plan call to that provider and model, held to what it should have
    done: its result, its requests, its waits (all from the seam) and the
    start of its error; the call for the caller's further checks. */
PlanCall expectPlanCall (const kobu::test::LoopbackHttpServer& server, Provider provider, const juce::String& model,
    bool ok, int attempts, const std::vector<int>& expectedWaits, const juce::String& errorStart)
{
    // A fresh producer per call carries no state from an earlier row; the fields that start would
    // fill are set by hand.
    AiProducer producer;
    producer.provider = provider;
    producer.apiKey = fake::keyFor (provider);
    producer.model = model;
    std::vector<int> waits;
    const auto call = callPlan (producer, server, waits);
    // The checks here are EXPECT, because the helper returns a value and an ASSERT's bare return
    // would not compile.
    EXPECT_EQ (call.ok, ok);
    EXPECT_EQ (call.requests, attempts);
    EXPECT_EQ (waits, expectedWaits) << "waits come from the seam: none is on the clock";
    if (ok)
    {
        EXPECT_EQ (call.text, "the plan");
    }
    else
    {
        EXPECT_TRUE (call.error.startsWith (errorStart)) << call.error;
    }
    return call;
}

fake::HttpReply retryAfter (int code, int seconds)
{
    return status (code, { { "Retry-After", std::to_string (seconds) } },
        R"({"error":{"message":"Rate limit reached","type":"requests","code":"rate_limit_exceeded"}})");
}
} // namespace

using AiProducerRounds = fake::AiCallTest;

TEST_F (AiProducerRounds, ModelCallsRetryAsTheirFailuresAsk)
{
    const auto ok = fake::successBody (Provider::OpenAI, "the plan");
    fake::HttpReply silent;
    silent.silent = true;
    // Same code as a rate limit, 429; the insufficient_quota type and code are what set it apart.
    const auto noCredit = status (429, {},
        R"({"error":{"message":"You exceeded your current quota","type":"insufficient_quota","code":"insufficient_quota"}})");
    struct Row
    {
        const char* name;
        std::vector<fake::HttpReply> replies;
        int attempts;
        std::vector<int> waits;
        bool result;
        int timeoutMs = 0;
    };
    // A 429 that asks for 60 s is held to 20000 ms, one that asks for 3 s gets 3000. In the third
    // row a 500 is retried after 700 ms, then the 429 waits 5000, giving three attempts. A 500 as
    // the second answer ends the call, so the fourth row stops at two requests and one wait.
    const std::vector<Row> table = {
        { "long Retry-After held to 20 s", { retryAfter (429, 60), { 200, {}, ok } }, 2, { 20000 }, true },
        { "Retry-After honoured", { retryAfter (429, 3), { 200, {}, ok } }, 2, { 3000 }, true },
        { "a rate limit after another failure still gets its third attempt",
            { status (500), retryAfter (429, 5), { 200, {}, ok } }, 3, { 700, 5000 }, true },
        { "another failure after a rate limit ends the call", { retryAfter (429, 2), status (500) }, 2,
            { 2000 }, false },
        { "no credit is not tried again", { noCredit }, 1, {}, false },
        { "a time-out is not tried again", { silent }, 1, {}, false, 1000 },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        reply (inTurn (row.replies));
        // Lives for one pass of the loop, so the short time-out of the last row ends with it and
        // the other rows keep the normal one.
        std::optional<fake::ScopedRequestTimeout> shortTimeOut;
        if (row.timeoutMs > 0)
            shortTimeOut.emplace (row.timeoutMs);

        AiProducer producer;
        producer.apiKey = fake::kOpenAiKey;
        std::vector<int> waits;
        const auto call = callPlan (producer, *server, waits);
        EXPECT_EQ (call.ok, row.result);
        EXPECT_EQ (call.requests, row.attempts);
        EXPECT_EQ (waits, row.waits);
        // A call counts once however many requests its retries send: the row with three attempts
        // still gives 1.
        EXPECT_EQ (producer.callCount.load (), 1);
        if (row.result)
        {
            EXPECT_EQ (call.text, "the plan");
            EXPECT_TRUE (call.error.isEmpty ()) << call.error;
        }
        else
        {
            EXPECT_TRUE (call.error.startsWith ("OpenAI")) << call.error;
            if (row.attempts > 1)
            {
                // The last attempt's answer, not the first's.
                EXPECT_TRUE (call.error.contains ("HTTP 500")) << call.error;
                EXPECT_TRUE (call.text.isEmpty ()) << call.text;
            }
        }
    }
}

TEST_F (AiProducerRounds, ClaudeCallsRetryAsTheServicesPagesAsk)
{
    const auto ok = fake::successBody (Provider::Anthropic, "the plan");
    const auto overloaded = status (529, {}, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})");
    // The same overload with a retry-after of 3 s: its 3000 ms replaces the first step of 1000
    // that the plain one gets.
    auto overloadedAfter = overloaded;
    overloadedAfter.headers = { { "retry-after", "3" } };
    // Arrives with status 200, so nothing but stop_reason max_tokens shows that the text was cut
    // short.
    const auto cutOff = fake::HttpReply { 200, {},
        R"({"type":"message","content":[{"type":"text","text":"{"}],"stop_reason":"max_tokens","usage":{"output_tokens":32000}})" };
    const auto outOfCredit = status (402, {}, R"({"type":"error","error":{"type":"billing_error","message":"Your credit balance is too low."}})");
    // Comes as a 400 with the type of a badly formed request; the message is what names the spend
    // limit.
    const auto spendLimit = status (400, {},
        R"({"type":"error","error":{"type":"invalid_request_error","message":"You have reached your specified API usage limits."}})");
    // Carries both the 429 and the rate_limit_error type of a true rate limit; the error_code in
    // details is what tells it apart.
    const auto spendCap = status (429, {},
        R"({"type":"error","error":{"type":"rate_limit_error","message":"cap","details":{"error_code":"enforced_spend_limit_reached"}}})");
    const auto gone = status (404, {}, R"({"type":"error","error":{"type":"not_found_error","message":"model: claude-sonnet-5-6"}})");
    // maxTokens lists the max_tokens sent by the row's requests in turn; left empty, the row does
    // not check it.
    struct Row
    {
        const char* name;
        const char* model;
        std::vector<fake::HttpReply> replies;
        int attempts;
        std::vector<int> waits;
        bool result;
        const char* errorStart = "";
        std::vector<int> maxTokens = {};
    };
    // Overloads are asked four times with waits that double, 1000, 2000 and 4000 ms, which is the
    // 7 s in the message. A cut-off reply is asked again at once with a larger limit: 32000
    // becomes 128000 for claude-sonnet-5-6 and 64000 for claude-haiku-4-5. A model with no known
    // limit gets no second request. The 32,000 in the error matches the output_tokens of the
    // reply.
    const std::vector<Row> table = {
        { "overloaded three times, then an answer", "claude-sonnet-5-6", { overloaded, overloaded, overloaded, { 200, {}, ok } },
            4, { 1000, 2000, 4000 }, true },
        { "overloaded on every try: said so", "claude-sonnet-5-6", { overloaded }, 4, { 1000, 2000, 4000 }, false,
            "Claude was still overloaded after being asked 4 times over 7 s.\n\nClaude is overloaded just now" },
        { "an overloaded reply's Retry-After is its wait", "claude-sonnet-5-6", { overloadedAfter, { 200, {}, ok } }, 2,
            { 3000 }, true },
        { "out of credit: never tried again", "claude-sonnet-5-6", { outOfCredit }, 1, {}, false,
            "Claude: your Anthropic account is out of credit" },
        { "a spend limit: never tried again", "claude-sonnet-5-6", { spendLimit }, 1, {}, false,
            "Claude: your Anthropic account has reached the spend limit" },
        { "the spend cap is no rate limit: never tried again", "claude-sonnet-5-6", { spendCap }, 1, {}, false,
            "Claude: your Anthropic account has reached the monthly spend cap" },
        { "a model that is gone: never tried again", "claude-sonnet-5-6", { gone }, 1, {}, false,
            "claude-sonnet-5-6 is no longer served by Claude: pick another under AI MODEL." },
        { "cut off: asked once more with the model's own limit", "claude-sonnet-5-6", { cutOff, { 200, {}, ok } }, 2, {},
            true, "", { 32000, 128000 } },
        { "cut off again at the model's own limit: said so", "claude-haiku-4-5", { cutOff }, 2, {}, false,
            "Claude: the reply was cut off at 32,000 tokens.", { 32000, 64000 } },
        { "cut off on a model whose limit this build does not know", "claude-typed-by-hand", { cutOff }, 1, {}, false,
            "Claude: the reply was cut off at 32,000 tokens.", { 32000 } },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        reply (inTurn (row.replies));
        // Marks where this row's requests begin in the server's running list, which still holds
        // those of earlier rows.
        const int before = server->requestCount ();
        expectPlanCall (*server, Provider::Anthropic, row.model, row.result, row.attempts, row.waits,
            fake::u8 (row.errorStart));
        const auto requests = server->requests ();
        std::vector<int> limits;
        for (size_t i = (size_t) before; i < requests.size (); ++i)
        {
            juce::var body;
            ASSERT_TRUE (kobu::ai::parseJson (juce::String (requests[i].body), body));
            EXPECT_TRUE ((bool) body["stream"]) << "the producer's calls stream";
            limits.push_back ((int) body["max_tokens"]);
        }
        if (! row.maxTokens.empty ())
        {
            EXPECT_EQ (limits, row.maxTokens);
        }
    }
}

TEST_F (AiProducerRounds, OverloadsQuotasAndRateLimitsAreWaitedOrNamedOnEveryService)
{
    // Google's error bodies as the Gemini API sends them: a quota that resets
    // at midnight and one that resets within the minute, each with the
    // RetryInfo delay Google attaches.
    const auto geminiQuota = [] (const char* quotaId, const char* delay)
    {
        // The two quotas built here differ in quotaId and delay and share the status, message and
        // RetryInfo shape, so the PerDay or PerMinute in the quotaId has to decide between
        // stopping and waiting.
        return status (429, {},
            std::string (R"({"error":{"code":429,"message":"You exceeded your current quota, please check your plan and )"
                         R"(billing details. For more information on this error, head to: )"
                         R"(https://ai.google.dev/gemini-api/docs/rate-limits.","status":"RESOURCE_EXHAUSTED","details":[)"
                         R"({"@type":"type.googleapis.com/google.rpc.QuotaFailure","violations":[{"quotaMetric":)"
                         R"("generativelanguage.googleapis.com/generate_content_free_tier_requests","quotaId":")")
                + quotaId + R"(","quotaValue":"20"}]},{"@type":"type.googleapis.com/google.rpc.RetryInfo","retryDelay":")"
                + delay + R"("}]}})");
    };
    const auto geminiPrepaid = status (402, {},
        R"({"error":{"code":402,"message":"Your prepayment credits are depleted. Please go to AI Studio to manage your project and billing."}})");
    const auto openAiRateLimit = [] (std::vector<std::pair<std::string, std::string>> headers)
    {
        return status (429, std::move (headers),
            R"({"error":{"message":"Rate limit reached for gpt-6.1-terra on requests per min (RPM): Limit 500, Used 500.","type":"requests","param":null,"code":"rate_limit_exceeded"}})");
    };
    // One overload body per service, in that service's own shape. The Claude one is a 503 of type
    // api_error, not the 529 overloaded_error tested above.
    const std::map<Provider, fake::HttpReply> overloaded = {
        { Provider::OpenAI,
            status (503, {}, R"({"error":{"message":"The server is overloaded or not ready yet.","type":"server_error"}})") },
        { Provider::Anthropic, status (503, {}, R"({"type":"error","error":{"type":"api_error","message":"Service Unavailable"}})") },
        { Provider::Gemini,
            status (503, {}, R"({"error":{"code":503,"message":"The model is overloaded. Please try again later.","status":"UNAVAILABLE"}})") },
    };
    const auto ok = [] (Provider p) { return fake::HttpReply { 200, {}, fake::successBody (p, "the plan") }; };
    const auto name = [] (Provider p) { return kobu::ai::providerDisplayName (p); };
    struct Row
    {
        const char* name;
        Provider provider;
        std::vector<fake::HttpReply> replies;
        int attempts;
        std::vector<int> waits;
        bool result;
        juce::String errorStart = {};
        juce::String logged = {};
    };
    // The bound is 20 s: a RetryInfo of 43 s becomes two waits of 20000 ms over three attempts,
    // the 40 s of the message, and the log names both figures. In the last row requests are at 0
    // and reset in 6 s, while 149000 tokens remain, so the wait is 6000 and the tokens' 1m0s is
    // passed over.
    std::vector<Row> table = {
        { "Gemini out of prepaid credit: its own words, never tried again", Provider::Gemini, { geminiPrepaid }, 1, {},
            false,
            "Gemini: your Gemini account is out of prepaid credit: top it up in the service's billing page, then press "
            "CREATE again.\n\nGemini: HTTP 402" },
        { "a daily Gemini quota is no rate limit, whatever its RetryInfo says", Provider::Gemini,
            { geminiQuota ("GenerateRequestsPerDayPerProjectPerModel-FreeTier", "43s") }, 1, {}, false,
            "Gemini: your Gemini account has used up its quota for this model" },
        { "a Gemini quota with nothing to wait for is no rate limit", Provider::Gemini,
            { status (429, {}, R"({"error":{"code":429,"message":"You exceeded your current quota, please check your plan and billing details.","status":"RESOURCE_EXHAUSTED"}})") },
            1, {}, false, "Gemini: your Gemini account has used up its quota for this model" },
        { "a Gemini rate limit waits its RetryInfo", Provider::Gemini,
            { geminiQuota ("GenerateRequestsPerMinutePerProjectPerModel-FreeTier", "7s"), ok (Provider::Gemini) }, 2,
            { 7000 }, true, {}, fake::u8 ("Gemini is rate-limiting this key \xe2\x80\x94 asking again in 7 s, as it asked") },
        { "a Gemini rate limit longer than the bound waits the bound and says what it asked", Provider::Gemini,
            { geminiQuota ("GenerateRequestsPerMinutePerProjectPerModel-FreeTier", "43s") }, 3, { 20000, 20000 }, false,
            "Gemini was still rate-limiting this key after being asked 3 times over 40 s.\n\nGemini is rate-limiting",
            fake::u8 ("Gemini is rate-limiting this key \xe2\x80\x94 asking again in 20 s (it asked for 43 s)") },
        { "an OpenAI rate limit waits its Retry-After", Provider::OpenAI,
            { openAiRateLimit ({ { "Retry-After", "5" } }), ok (Provider::OpenAI) }, 2, { 5000 }, true, {},
            fake::u8 ("OpenAI is rate-limiting this key \xe2\x80\x94 asking again in 5 s, as it asked") },
        { "an OpenAI rate limit without Retry-After waits the reset of the limit it used up", Provider::OpenAI,
            { openAiRateLimit ({ { "x-ratelimit-remaining-requests", "0" }, { "x-ratelimit-reset-requests", "6s" },
                  { "x-ratelimit-remaining-tokens", "149000" }, { "x-ratelimit-reset-tokens", "1m0s" } }),
                ok (Provider::OpenAI) },
            2, { 6000 }, true, {}, fake::u8 ("OpenAI is rate-limiting this key \xe2\x80\x94 asking again in 6 s, as it asked") },
    };
    // Adds two rows per service, six in all. The single busy reply serves four attempts in the
    // second row, because inTurn gives its last reply again past the end.
    for (const auto p : { Provider::OpenAI, Provider::Anthropic, Provider::Gemini })
    {
        const auto busy = overloaded.at (p);
        table.push_back ({ "a 503 is an overload: waited out like Claude's 529", p, { busy, busy, ok (p) }, 3,
            { 1000, 2000 }, true });
        table.push_back ({ "a 503 on every try: said so", p, { busy }, 4, { 1000, 2000, 4000 }, false,
            name (p) + " was still overloaded after being asked 4 times over 7 s.\n\n" + name (p)
                + fake::u8 (" is overloaded just now \xe2\x80\x94 busy for everyone, not only this key.") });
    }

    for (const auto& row : table)
    {
        // The rows added by the loop share their names, so the service goes into the trace as
        // well.
        SCOPED_TRACE (juce::String (row.name) + " (" + name (row.provider) + ")");
        reply (inTurn (row.replies));
        // The log keeps lines from earlier rows; the search below covers those added after this
        // point.
        const auto logBefore = logLines ().size ();
        const auto call = expectPlanCall (*server, row.provider, {}, row.result, row.attempts, row.waits, row.errorStart);
        // The sentence the status line shows carries none of the service's JSON.
        EXPECT_FALSE (call.error.upToFirstOccurrenceOf ("\n\n", false, false).contains ("{")) << call.error;
        if (row.logged.isNotEmpty ())
        {
            const auto lines = logLines ();
            juce::StringArray since;
            for (int i = logBefore; i < lines.size (); ++i)
                since.add (lines[i]);
            // "producer" is the label that callPlan passes to callModel, and it stands before the
            // sentence in the log line.
            EXPECT_TRUE (since.joinIntoString ("\n").contains ("producer: " + row.logged)) << since.joinIntoString ("\n");
        }
    }
}

TEST (AiProducerRetryWait, FollowsTheFailureAndTheAttempt)
{
    // Builds results by hand; retryWaitMs takes nothing but an attempt number and a result, so
    // neither server nor clock is involved.
    const auto outcome = [] (int status, int retryAfterMs)
    {
        kobu::ai::AiCallResult r;
        r.status = status;
        r.retryAfterMs = retryAfterMs;
        return r;
    };
    // A refused key is marked by its own flag as well as the 401 and, like a cancelled call, gives
    // 0: no further attempt.
    auto refused = outcome (401, 0);
    refused.keyRejected = true;
    auto cancelled = outcome (0, 0);
    cancelled.cancelled = true;
    struct Row
    {
        int attempt;
        kobu::ai::AiCallResult outcome;
        int wait;
    };
    // A 429 waits what it asks, kept between 2000 and 20000 ms: 1000 becomes 2000, 60000 becomes
    // 20000, and with no figure it is 4000. On attempt 3 it gives 0, which means stop. A 500 and a
    // missing connection (status 0) wait 700 ms after the first attempt; a second 500 ends the
    // call.
    const std::vector<Row> table = {
        { 1, outcome (429, 1000), 2000 }, // held up to the least wait
        { 1, outcome (429, 0), 4000 }, // no Retry-After
        { 2, outcome (429, 60000), 20000 },
        { 3, outcome (429, 3000), 0 }, // the last attempt
        { 1, outcome (500, 0), 700 },
        { 2, outcome (500, 0), 0 },
        { 1, outcome (0, 0), 700 }, // no connection
        { 1, refused, 0 },
        { 1, cancelled, 0 },
    };
    for (const auto& row : table)
        EXPECT_EQ (AiProducer::retryWaitMs (row.attempt, row.outcome), row.wait)
            << row.attempt << " " << row.outcome.status << " " << row.outcome.retryAfterMs;
}

TEST_F (AiProducerRounds, DestroyingDuringARateLimitWaitEndsTheCallAtOnce)
{
    juce::ScopedJuceInitialiser_GUI juce;
    reply ([] (const fake::HttpRequest&) { return retryAfter (429, 60); });
    auto settings = settingsWithKey (Provider::OpenAI);
    auto producer = std::make_unique<AiProducer> ();
    // The wait lasts a minute unless something wakes it: only the destruction
    // ends it sooner.
    std::atomic<int> waits { 0 }, woken { 0 };
    producer->setRetryWait (
        [&] (int, juce::WaitableEvent& wake)
        {
            ++waits;
            // wait gives true when the event was signalled and false after the full minute.
            // Returning the opposite tells the call to stop when it was woken and to try again
            // when the wait ran out.
            const bool signalled = wake.wait (60000);
            woken += signalled ? 1 : 0;
            return ! signalled;
        });
    bool anyCallback = false;
    AiProducer::Callbacks cb;
    cb.onFailed = [&] (juce::String) { anyCallback = true; };
    cb.onDone = [&] { anyCallback = true; };
    ASSERT_TRUE (startBuild (*producer, settings, std::move (cb)));
    ASSERT_TRUE (server->waitForRequests (1, 10000));
    // The request reaches the server before the wait begins; destroying in between would test the
    // call and not the wait.
    ASSERT_TRUE (runUntil ([&] { return waits.load () > 0; })) << "the thread reaches its wait";

    producer.reset ();
    EXPECT_EQ (woken.load (), waits.load ()) << "the destruction woke the wait";
    // Leaves time for a wrongly sent second request to arrive before the count is read.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_EQ (server->requestCount (), 1);
    runFor (50);
    EXPECT_FALSE (anyCallback);
}

TEST_F (AiProducerRounds, DestroyingDuringTheFirstCallLeavesNoThreadAndDropsAPostedPlan)
{
    juce::ScopedJuceInitialiser_GUI juce;
    fake::HttpReply silent;
    silent.silent = true;
    reply ([=] (const fake::HttpRequest&) { return silent; });
    auto settings = settingsWithKey (Provider::OpenAI);
    bool anyCallback = false;
    AiProducer::Callbacks cb;
    cb.onSheet = [&] (const AiProducer::Sheet&) { anyCallback = true; };
    cb.onFailed = [&] (juce::String) { anyCallback = true; };
    cb.onDone = [&] { anyCallback = true; };

    auto producer = std::make_unique<AiProducer> ();
    ASSERT_TRUE (startBuild (*producer, settings, cb));
    ASSERT_TRUE (server->waitForRequests (1, 10000));
    // The call's deadline thread carries the caller's name too.
    EXPECT_GE (threadsNamed ("kobu-ai-produce"), 1);
    // Each pool thread names itself as it starts.
    for (int i = 0; i < 1000 && threadsNamed ("kobu-ai-pool") < AiProducer::kPoolThreads; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_EQ (threadsNamed ("kobu-ai-pool"), AiProducer::kPoolThreads);
    // The server never answers and the request's own time-out is minutes
    // away: only the destruction's cancel can end the call.
    const auto cancelledBefore = cancelledCalls ();
    producer.reset ();
    EXPECT_EQ (cancelledCalls (), cancelledBefore + 1) << "the call ended by its cancel";
    // The name searched for is 15 characters long, which is what Linux keeps of a thread name:
    // kobu-ai-producer shows as kobu-ai-produce.
    EXPECT_EQ (threadsLeftNamed ({ "kobu-ai-produce" }), 0);
    EXPECT_EQ (threadsLeftNamed ({ "kobu-ai-pool" }), 0);
    runFor (50);
    EXPECT_FALSE (anyCallback);

    // A plan whose message step is queued but has not run yet.
    producer = std::make_unique<AiProducer> ();
    std::atomic<int> calls { 0 };
    // A readable plan, so the thread gets past its call and queues the message step.
    producer->setModelHook (
        answering (R"({"genre":"house","slots":[{"instrument":"fx","role":"FX"}]})", true, {}, calls));
    ASSERT_TRUE (startBuild (*producer, settings, cb));
    // Sleeps rather than pumping the message loop: pumping would run the queued step, and the case
    // under test would be gone. Once the thread has ended, its message has been posted.
    for (int i = 0; i < 1000 && (calls == 0 || producer->isThreadRunning ()); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_FALSE (producer->isThreadRunning ());
    // The plan was taken in on the producer's own thread, before the message step, so what is
    // dropped below is a finished plan and not a failure.
    ASSERT_TRUE (producer->sheet.fromModel);
    producer.reset ();
    runFor (50);
    EXPECT_FALSE (anyCallback);
}

// The framework's own threads report that they ended a moment before they
// really have; the producer's are joined. Repeated while busy threads keep
// the cores loaded, no thread of the producer or of its pool is left the
// moment its destructor returns. The first call waits here in the model hook
// until the destructor cancels it, as a call to a silent server does above.
TEST_F (AiProducerRounds, DestroyingDuringTheFirstCallJoinsEveryThreadEveryTimeUnderLoad)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto settings = settingsWithKey (Provider::OpenAI);
    std::atomic<bool> stop { false };
    std::vector<std::thread> load;
    // Four threads spin without pause to keep cores busy, so the producer's threads are slow to
    // finish and a destructor that did not wait for them would be caught more often.
    for (int i = 0; i < 4; ++i)
        load.emplace_back (
            [&stop]
            {
                while (!stop.load (std::memory_order_relaxed))
                {
                }
            });
    int left = 0, rounds = 0;
    // Trouble leaves the loop by break, not by ASSERT: returning from the test would destroy the
    // load threads while they are still joinable, which ends the whole program.
    for (; rounds < 200; ++rounds)
    {
        auto producer = std::make_unique<AiProducer> ();
        std::atomic<bool> calling { false };
        producer->setModelHook (
            [&calling, p = producer.get ()] (const juce::String&, const juce::String&, const juce::String&,
                juce::String&, juce::String& error)
            {
                calling = true;
                // The hook blocks as a request without an answer would and watches the flag that
                // the destruction sets, so the call cannot end before the producer is being
                // destroyed.
                while (!p->cancelled)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                error = "cancelled";
                return false;
            });
        if (!startBuild (*producer, settings, {}))
            break;
        // Waits up to about 5 s for the call to be under way; destroying earlier would miss the
        // moment under test.
        for (int i = 0; i < 5000 && !calling; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (!calling)
            break;
        producer.reset ();
        left += threadsLeftNamed ({ "kobu-ai-produce", "kobu-ai-pool" });
    }
    stop = true;
    for (auto& t : load)
        t.join ();
    // Shows that no round broke off early; without it, zero threads left over could come from zero
    // rounds.
    EXPECT_EQ (rounds, 200);
    EXPECT_EQ (left, 0);
}

TEST_F (AiProducerRounds, ASecondStartIsRefusedAndLeavesTheBuildAlone)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto settings = settingsWithKey (Provider::OpenAI);
    AiProducer producer;
    std::atomic<bool> release { false };
    std::atomic<int> calls { 0 };
    // Holds the first build inside its call until release, or for about 10 s (2000 steps of 5 ms),
    // so the second start meets a build that is still running.
    producer.setModelHook (
        [&] (const juce::String& label, const juce::String&, const juce::String&, juce::String& text,
            juce::String&)
        {
            // The band the plan gets has writers; only the first call counts here.
            calls += label == "producer" ? 1 : 0;
            for (int i = 0; i < 2000 && !release; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            text = R"({"genre":"house","slots":[{"instrument":"fx","role":"FX"}]})";
            return true;
        });
    producer.setSeed (9, nullptr);
    kobu::library::SampleRequest firstRequest;
    firstRequest.bpm = 124;
    std::vector<std::string> order;
    AiProducer::Callbacks first;
    first.onSheet = [&] (const AiProducer::Sheet&) { order.push_back ("first sheet"); };
    first.onDone = [&] { order.push_back ("first done"); };
    ASSERT_TRUE (
        producer.start ("first", TagLibrary {}, settings, firstRequest, {}, {}, {}, std::move (first)));

    // The three second callbacks hold copies of this pointer, so the count falls back to 1 only
    // when the refused start has destroyed them.
    auto sentinel = std::make_shared<int> (0);
    AiProducer::Callbacks second;
    second.onSheet = [&, sentinel] (const AiProducer::Sheet&) { order.push_back ("second sheet"); };
    second.onFailed = [&, sentinel] (juce::String) { order.push_back ("second failed"); };
    second.onDone = [&, sentinel] { order.push_back ("second done"); };
    kobu::library::SampleRequest secondRequest;
    secondRequest.bpm = 90;
    kobu::ui::CreateSettings secondCreate;
    secondCreate.keepKey = true;
    EXPECT_FALSE (producer.start (
        "second", TagLibrary {}, settings, secondRequest, secondCreate, {}, {}, std::move (second)));
    EXPECT_EQ (sentinel.use_count (), 1); // the refused callbacks are gone
    // The first build's inputs must stay as they were: a bpm of 124 and not 90, keepKey still
    // false.
    EXPECT_EQ (producer.brief, "first");
    EXPECT_EQ (producer.request.bpm, 124);
    EXPECT_FALSE (producer.create.keepKey);
    EXPECT_TRUE (producer.running.load ());
    // The first call is still held, so nothing may arrive yet from either build.
    runFor (50);
    EXPECT_TRUE (order.empty ());

    release = true;
    ASSERT_TRUE (runUntil ([&] { return order.size () >= 2; }));
    // Pumps on after the two expected entries, so a late extra callback would show in the order
    // check.
    runFor (50);
    EXPECT_EQ (order, (std::vector<std::string> { "first sheet", "first done" }));
    EXPECT_EQ (calls.load (), 1);
    EXPECT_EQ (producer.sheet.seed, 9);
    EXPECT_FALSE (producer.running.load ());
}

TEST_F (AiProducerRounds, AFailedFirstCallReportsOnceAndKeepsThePlan)
{
    juce::ScopedJuceInitialiser_GUI juce;
    struct Row
    {
        Provider provider;
        juce::String reply;
        bool ok;
        juce::String error;
        juce::String expected;
    };
    // ok is the hook's result and error the text it leaves. "boom" comes through unchanged; a
    // failure without text gets the general sentence with the service's name. The replies that
    // arrive but cannot be used are an array, plain text, a plan without a genre, slots as an
    // object instead of a list, and a band whose one instrument, guitar, is not known.
    const std::vector<Row> table = {
        { Provider::OpenAI, {}, false, "boom", "boom" },
        { Provider::Anthropic, "[]", true, {},
            "Claude: a reply came back in a shape this build could not read." },
        { Provider::Gemini, {}, false, {},
            "Gemini: a reply came back in a shape this build could not read." },
        { Provider::OpenAI, "not json at all", true, {},
            "OpenAI: a reply came back in a shape this build could not read." },
        { Provider::OpenAI, R"({"slots":[{"instrument":"bass"}]})", true, {},
            "OpenAI: a reply came back in a shape this build could not read." },
        { Provider::OpenAI, R"({"genre":"house","slots":{"0":{"instrument":"bass"}}})", true, {},
            "OpenAI: a reply came back in a shape this build could not read." },
        { Provider::OpenAI, R"({"genre":"house","band":{"brief_asks":"dark house"},"slots":[{"instrument":"guitar"}]})", true, {},
            "OpenAI: a reply came back in a shape this build could not read." },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.expected.toStdString ());
        auto settings = settingsWithKey (row.provider);
        AiProducer producer;
        // Gives the producer an earlier plan to lose, so the check further down can show that a
        // failed build leaves it untouched.
        producer.sheet.genreSheet = "the plan before";
        std::atomic<int> calls { 0 };
        producer.setModelHook (answering (row.reply, row.ok, row.error, calls));
        std::vector<std::string> order;
        AiProducer::Callbacks cb;
        cb.onSheet = [&] (const AiProducer::Sheet&) { order.push_back ("sheet"); };
        cb.onFailed = [&] (juce::String text)
        {
            order.push_back ("failed: " + text.toStdString ());
            // Runs after this message: it must come after onDone.
            juce::MessageManager::callAsync ([&] { order.push_back ("next message"); });
        };
        cb.onDone = [&] { order.push_back ("done"); };
        ASSERT_TRUE (startBuild (producer, settings, std::move (cb)));
        ASSERT_TRUE (runUntil ([&] { return order.size () >= 3; }));
        // The order proves that onDone follows onFailed within the same message, ahead of whatever
        // onFailed queued.
        EXPECT_EQ (order,
            (std::vector<std::string> { "failed: " + row.expected.toStdString (), "done", "next message" }));
        EXPECT_EQ (producer.sheet.genreSheet, "the plan before");
        // One hook call: an unreadable plan is not asked for again.
        EXPECT_EQ (calls.load (), 1);
        EXPECT_FALSE (producer.running.load ());
    }
}

TEST_F (AiProducerRounds, APlanWithoutWritersGivesTheSheetThenDone)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto settings = settingsWithKey (Provider::OpenAI);
    // 5 is used as given; 0 makes the build take its seed from the millisecond clock, which is why
    // the time is read before the start and after the end.
    for (const int seed : { 5, 0 })
    {
        SCOPED_TRACE (seed);
        AiProducer producer;
        producer.setSeed (seed, nullptr);
        std::atomic<int> calls { 0 };
        juce::String label, system, user;
        producer.setModelHook (
            [&] (const juce::String& l, const juce::String& s, const juce::String& u, juce::String& text,
                juce::String&)
            {
                ++calls;
                label = l;
                system = s;
                user = u;
                text = R"({"genre":"house","slots":[{"instrument":"fx","role":"FX"}]})";
                return true;
            });
        std::vector<std::string> order;
        int32_t sheetSeed = -1;
        AiProducer::Callbacks cb;
        cb.onSheet = [&] (const AiProducer::Sheet& s)
        {
            order.push_back ("sheet");
            sheetSeed = s.seed;
        };
        cb.onFailed = [&] (juce::String) { order.push_back ("failed"); };
        cb.onDone = [&] { order.push_back ("done"); };
        const auto before = juce::Time::getMillisecondCounter ();
        // Only the FX strip may be planned: the band check has no room to add
        // strips that writers would write.
        kobu::ui::CreateSettings onlyTheFirst;
        // Starts at 1, which leaves row 0 on for the plan's single slot.
        for (int row = 1; row < kobu::ui::CreateSettings::kRows; ++row)
            onlyTheFirst.rows[(size_t)row].on = false;
        ASSERT_TRUE (producer.start ("dark disco with a bass that leads", TagLibrary {}, settings, {}, onlyTheFirst,
            {}, {}, std::move (cb)));
        ASSERT_TRUE (runUntil ([&] { return order.size () >= 2; }));
        const auto after = juce::Time::getMillisecondCounter ();
        runFor (50);
        EXPECT_EQ (order, (std::vector<std::string> { "sheet", "done" }));
        EXPECT_EQ (calls.load (), 1);
        EXPECT_EQ (producer.callCount.load (), 1);
        EXPECT_FALSE (producer.running.load ());
        EXPECT_EQ (label, "producer");
        EXPECT_EQ (system, AiProducer::masterSystemPrompt ({}));
        EXPECT_TRUE (user.startsWith ("BRIEF: dark disco with a bass that leads\n\n")) << user;
        EXPECT_TRUE (user.contains ("\nWHAT THE LIBRARY HOLDS:\n")) << user;
        // With seed 0 the subtraction is unsigned, so it tests that the seed lies between before
        // and after even if the counter wraps: before 0xFFFFFFF0, seed 5 and after 16 give 21 <=
        // 32. A seed from earlier than before becomes a huge number and fails.
        if (seed != 0)
            EXPECT_EQ (sheetSeed, seed);
        else
            EXPECT_LE ((juce::uint32)sheetSeed - before, after - before);
    }
}

TEST_F (AiProducerRounds, StartCopiesItsInputsAndBuildsTheDigests)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Every row made here has a voicing heard in the audio, so whether it counts as a heard loop
    // depends on its kind: 0 for the two keys files, 1 for kick and bass.
    const auto row = [] (const char* path, int instrument, int kind, std::string styles)
    {
        SampleTags r;
        r.path = path;
        r.instrument = { instrument, 0.9f, TagSource::filename };
        r.kind = { kind, 0.9f, TagSource::filename };
        r.style = { std::move (styles), 0.9f, TagSource::filename };
        r.voicing = { 1, 0.9f, TagSource::audio };
        return r;
    };
    TagLibrary library;
    library.put (std::vector<SampleTags> {
        row ("/music/House Pack/keys/keys1.wav", 12, 0, "warm"),
        row ("/music/House Pack/keys/keys2.wav", 12, 0, "warm dark"),
        row ("/music/House Pack/kick.wav", 0, 1, "punchy"),
        row ("/music/Techno/bass.wav", 11, 1, "dark"),
    });
    const std::vector<std::string> folderPaths = { "/music/House Pack", "/music/Techno" };

    kobu::library::SampleRequest request;
    request.genre = "house";
    request.root = "A";
    request.scale = "minor";
    kobu::ui::CreateSettings create;
    // Strip 3 is switched off, which later has to appear in the prompt as the KEEP line for slot
    // 3.
    create.rows[3].on = false;
    kobu::library::UserVocab vocab;
    vocab.instruments.push_back ({ "kalimba", 15, {} });

    auto settings = settingsWithKey (Provider::Gemini);
    juce::String user;
    std::atomic<int> calls { 0 };
    AiProducer producer;
    producer.setModelHook (
        [&] (const juce::String&, const juce::String&, const juce::String& u, juce::String& text,
            juce::String&)
        {
            user = u;
            ++calls;
            // The reply {} ends the build after one call, which is enough: the prompt has been
            // made by then.
            text = "{}";
            return true;
        });
    bool done = false;
    AiProducer::Callbacks cb;
    cb.onDone = [&] { done = true; };

    // The same producer is started twice, so the second round also shows that a new start replaces
    // the first one's digests, candidates and prompt instead of adding to them.
    for (const bool keepKey : { false, true })
    {
        SCOPED_TRACE (keepKey);
        // Must be reset, or the wait below would end at once on the first round's value.
        done = false;
        create.keepKey = keepKey;
        auto callerRequest = request;
        ASSERT_TRUE (producer.start (
            "house keys please", library, settings, callerRequest, create, vocab, folderPaths, cb));
        callerRequest.genre = "techno"; // a copy was kept
        ASSERT_TRUE (runUntil ([&] { return done; }));

        EXPECT_EQ (producer.provider, Provider::Gemini);
        EXPECT_EQ (producer.model, settings.modelFor (kobu::ai::Role::Producer));
        EXPECT_EQ (producer.request.genre, std::optional<std::string> ("house"));
        EXPECT_FALSE (producer.create.rows[3].on);
        EXPECT_EQ (producer.create.keepKey, keepKey);
        ASSERT_EQ (producer.vocab.instruments.size (), 1u);
        EXPECT_EQ (producer.vocab.instruments[0].name, "kalimba");

        const auto& rows = library.rows ();
        // The expected digests come from the library functions called here on the same rows, so
        // the test checks what start passes on and not how a digest reads.
        EXPECT_EQ (producer.libraryText.toStdString (), kobu::library::libraryDigest (rows, vocab));
        for (int i = 0; i < AiProducer::kInstruments; ++i)
        {
            EXPECT_EQ (producer.instrumentIndex[(size_t)i].toStdString (),
                kobu::library::sectionDigest (library, { i }, vocab));
            EXPECT_EQ (producer.instrumentStyles[(size_t)i], kobu::library::styleWordsByCount (library, i));
            EXPECT_EQ (
                producer.heardLoopCounts[(size_t)i].poly, (int)kobu::library::heardCount (library, i, 1));
            EXPECT_EQ (
                producer.heardLoopCounts[(size_t)i].mono, (int)kobu::library::heardCount (library, i, 0));
        }
        EXPECT_EQ (producer.heardLoopCounts[12].poly, 2);
        // "warm" is on two keys rows and "dark" on one, so the count puts "warm" first.
        EXPECT_EQ (producer.instrumentStyles[12], (std::vector<std::string> { "warm", "dark" }));
        ASSERT_FALSE (producer.folders.empty ());
        EXPECT_EQ (producer.folders[0].name, "House Pack"); // the brief's word ranks it first
        // keys1, keys2 and kick lie under House Pack, which makes 3; the bass is under Techno.
        EXPECT_TRUE (producer.foldersText.contains ("House Pack: 3")) << producer.foldersText;
        EXPECT_EQ (producer.kitText.toStdString (), kobu::library::kitDigest (library));
        EXPECT_EQ (producer.presetsText.toStdString (), kobu::synth::presetDigest ());
        EXPECT_EQ (producer.heardText.toStdString (), kobu::library::heardDigest (rows));
        EXPECT_EQ (producer.heardLoops.size (), 2u);
        EXPECT_EQ (producer.loopStock[12], 2);

        EXPECT_EQ (producer.progressionQuery.genre, 0); // "house"
        EXPECT_EQ (producer.progressionQuery.count, 6);
        ASSERT_FALSE (producer.candidates.empty ());
        EXPECT_LE (producer.candidates.size (), 6u);
        // Spelled in the key only when the key is kept.
        EXPECT_EQ (producer.candidates[0].chords.empty (), !keepKey);

        // Every block reaches the prompt under its heading, in the fixed order;
        // the calculator, armed by nobody, leaves no trace.
        const juce::String strips = juce::String ("THE STRIPS AS THEY ARE\n")
            + (keepKey ? "key: FIXED at A minor\n" : "") + "slot 3: KEEP (empty, stays exactly as it is)\n";
        // Must hold text: in the round without a kept key the next check is for absence, which an
        // empty string would pass too.
        ASSERT_TRUE (producer.progressionLines.isNotEmpty ());
        EXPECT_EQ (producer.progressionLines.contains (" \xc2\xb7 in A minor:"), keepKey);
        const auto ask = create.songAsk ();
        const auto song = AiProducer::songBlock (ask.lit, ask.energy);
        // An empty song block would slip through the comparison below, which adds whatever
        // songBlock returned; its opening words are therefore checked first.
        ASSERT_TRUE (song.startsWith ("SONG: "));
        // Compares the whole prompt, blank lines included: a block that is moved, missing or
        // headed differently fails, even if its own text is right.
        EXPECT_EQ (user,
            "BRIEF: house keys please\n\n" + strips + "\nWHAT THE LIBRARY HOLDS:\n" + producer.libraryText
                + "\nHEARD LOOPS:\n" + producer.heardText + "\n" + "\nTHE PROGRESSIONS:\n"
                + producer.progressionLines + "\nTHE DRUM KIT'S PADS:\n" + producer.kitText + "\n"
                + "\nTHE SYNTH PRESETS:\n" + producer.presetsText + "\n" + "\nYOUR FOLDERS:\n"
                + producer.foldersText + "\n" + song);
        EXPECT_TRUE (producer.handles.empty ());
    }
    EXPECT_EQ (calls.load (), 2);
}
