#include "AiClientFixture.h"

#include <chrono>
#include <regex>
#include <thread>

namespace
{
using namespace kobu::ai;
using namespace kobu::ai::fake;
using AiNetwork = AiCallTest;

TEST_F (AiNetwork, RefusedConnectionSaysItCouldNotConnect)
{
    ASSERT_TRUE (setServiceBaseForTesting (Provider::OpenAI,
                                           "http://127.0.0.1:" + juce::String (LoopbackHttpServer::refusedPort())));
    ASSERT_FALSE (call (Provider::OpenAI, kOpenAiKey));
    EXPECT_TRUE (std::regex_match (errorText.toStdString(),
                                   std::regex (R"(OpenAI: could not connect after \d+ ms \(no network, the name did )"
                                               R"(not resolve, or the connection was refused\)\.)")))
        << errorText;
    EXPECT_EQ (result.status, 0);
    EXPECT_FALSE (result.timedOut);
    EXPECT_FALSE (result.keyRejected || result.noCredit || result.cancelled);
    EXPECT_TRUE (lastLogLine().startsWith ("OpenAI gpt-6-luna: failed after ")) << lastLogLine();
}

TEST_F (AiNetwork, ConnectionDroppedWithoutAStatusIsNoResponse)
{
    reply ([] (const HttpRequest&) {
        HttpReply r;
        r.dropConnection = true;
        return r;
    });
    ASSERT_FALSE (call (Provider::Anthropic, kClaudeKey));
    EXPECT_TRUE (errorText.startsWith ("Claude: could not connect after ")) << errorText;
    EXPECT_EQ (result.status, 0);
    EXPECT_FALSE (result.timedOut);
}

TEST_F (AiNetwork, SilentServerRunsIntoTheTimeOut)
{
    ScopedRequestTimeout shortTimeOut (1000);
    reply ([] (const HttpRequest&) {
        HttpReply r;
        r.silent = true;
        return r;
    });
    // The server holds the reply until the client leaves (or, a minute on,
    // stops): only the time-out ends the call with these words.
    ASSERT_FALSE (call (Provider::Anthropic, kClaudeKey));
    // The caller's own words end the text: what it does next.
    EXPECT_EQ (errorText, u8 ("Claude: did not answer within 1 s. The request reached the service and nothing came "
                              "back in time \xe2\x80\x94 the caller goes on."));
    EXPECT_TRUE (result.timedOut);
    EXPECT_EQ (result.status, 0);
    EXPECT_GE (result.elapsedMs, timedOutAfterMs());
}

TEST_F (AiNetwork, SlowBodiesArriveWhenInTimeAndAreCutOffWhenNot)
{
    const auto body = successBody (Provider::Gemini, "slow but whole");
    reply ([=] (const HttpRequest&) {
        HttpReply r { 200, {}, body };
        r.trickleBytes = 60;
        r.trickleEveryMs = 20;
        return r;
    });
    ASSERT_TRUE (call (Provider::Gemini, kGeminiKey)) << errorText;
    EXPECT_EQ (replyText, "slow but whole");

    // Fast enough for the stream's own low-speed check, far too slow overall.
    ScopedRequestTimeout shortTimeOut (1500);
    const auto longBody = successBody (Provider::Gemini, juce::String::repeatedString ("x", 20000));
    reply ([=] (const HttpRequest&) {
        HttpReply r { 200, {}, longBody };
        r.trickleBytes = 40;
        r.trickleEveryMs = 100;
        return r;
    });
    // Whole, the body would take 50 s to come: only the time-out ends it.
    ASSERT_FALSE (call (Provider::Gemini, kGeminiKey));
    EXPECT_TRUE (errorText.startsWith ("Gemini: did not answer within 1 s.")) << errorText;
    EXPECT_TRUE (result.timedOut);
    EXPECT_EQ (result.status, 0);
}

TEST_F (AiNetwork, RedirectsAreNotFollowed)
{
    const auto elsewhere = server->baseUrl() + "/elsewhere";
    const auto body = successBody (Provider::OpenAI, "should never be read");
    reply ([=] (const HttpRequest& r) {
        if (r.path == "/elsewhere")
            return HttpReply { 200, {}, body };
        return HttpReply { 302, { { "Location", elsewhere } }, "moved" };
    });
    ASSERT_FALSE (call (Provider::OpenAI, kOpenAiKey));
    EXPECT_EQ (result.status, 302);
    EXPECT_EQ (errorText, u8 ("OpenAI: HTTP 302 \xe2\x80\x94 moved"));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    ASSERT_EQ (server->requestCount(), 1);
    EXPECT_EQ (server->requests()[0].path, "/v1/chat/completions");
}

TEST_F (AiNetwork, CancelFromAnotherThreadEndsAHeldCallAndBlocksTheNext)
{
    const auto ok = successBody (Provider::OpenAI, "late");
    reply ([=] (const HttpRequest&) {
        HttpReply r { 200, {}, ok };
        r.holdMs = 20000;
        return r;
    });

    CallCancel run;
    std::thread canceller ([&] {
        if (server->waitForRequests (1, 10000))
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
        run.cancel();
    });
    const bool ok1 = call (Provider::OpenAI, kOpenAiKey, {}, &run);
    canceller.join();

    ASSERT_FALSE (ok1);
    EXPECT_TRUE (server->waitForClientsGone (1, 20000)) << "the call left while the reply was held back";
    EXPECT_EQ (errorText, "OpenAI: cancelled while waiting for the reply.");
    EXPECT_TRUE (result.cancelled);
    EXPECT_FALSE (result.timedOut);
    EXPECT_TRUE (std::regex_match (lastLogLine().toStdString(),
                                   std::regex (R"(OpenAI gpt-6-luna: cancelled after \d+ ms)")))
        << lastLogLine();

    // Until reset, a new call opens no connection at all.
    ASSERT_FALSE (call (Provider::OpenAI, kOpenAiKey, {}, &run));
    EXPECT_EQ (errorText, "OpenAI: cancelled before the call was made.");
    EXPECT_TRUE (result.cancelled);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (server->requestCount(), 1);

    run.reset();
    replySuccess (Provider::OpenAI, "after reset");
    ASSERT_TRUE (call (Provider::OpenAI, kOpenAiKey, {}, &run)) << errorText;
    EXPECT_EQ (replyText, "after reset");
    EXPECT_EQ (logLines().size(), 3);
}

TEST_F (AiNetwork, OneCancelEndsEveryCallInFlight)
{
    const auto ok = successBody (Provider::Anthropic, "late");
    reply ([=] (const HttpRequest&) {
        HttpReply r { 200, {}, ok };
        r.holdMs = 20000;
        return r;
    });
    // The server answers one connection at a time: the second call waits in
    // its backlog, unanswered, which is just as much "in flight".
    CallCancel run;
    std::atomic<int> cancelledCalls { 0 };
    auto worker = [&] {
        juce::String reply, error;
        AiCallResult r;
        if (! callService (Provider::Anthropic, kClaudeKey, {}, "s", "u", reply, error, r, {}, &run) && r.cancelled)
            ++cancelledCalls;
    };
    std::thread a (worker), b (worker);
    server->waitForRequests (1, 10000);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    run.cancel();
    a.join();
    b.join();
    EXPECT_EQ (cancelledCalls.load(), 2);
    EXPECT_TRUE (server->waitForClientsGone (1, 20000)) << "the held call left before its reply";
}
} // namespace
