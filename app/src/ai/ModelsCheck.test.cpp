/*
 * Runs ModelsCheck against a loopback server that plays each provider's models endpoint, and
 * checks the requests sent, the defaults that result, the log and the callback. An ask has two
 * stages the tests step through: waitForAsks ends the worker thread, which has by then set the
 * list and posted the callback, and the dispatch loop then delivers that callback. Served lists
 * outlive a ModelsCheck, so the fixture clears them around each test.
 */
#include "ModelsCheck.h"

#include "AiClientFixture.h"

#include <juce_events/juce_events.h>

#include <string>
#include <vector>

namespace
{
using namespace kobu::ai;
using namespace kobu::ai::fake;

/** Lets ModelsCheck ask for the test's life; every service points at the
    fixture's loopback server, and no list outlives a test. */
class ModelsListTest : public AiCallTest
{
protected:
    // The base fixture is set up before asking is allowed, and TearDown withdraws the leave before
    // the base is taken down, so no ask can start without the server in place.
    void SetUp() override
    {
        AiCallTest::SetUp();
        ModelsCheck::allowAsking (true);
        for (int p = 0; p < kNumProviders; ++p)
            clearServedModels ((Provider) p);
    }

    void TearDown() override
    {
        ModelsCheck::allowAsking (false);
        for (int p = 0; p < kNumProviders; ++p)
            clearServedModels ((Provider) p);
        AiCallTest::TearDown();
    }

    // Provides the message manager that callAsync posts to and that the tests pump by hand.
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (ModelsListTest, AListThatLacksTheDefaultMovesItAndNamesWhatIsMissing)
{
    struct Row
    {
        Provider provider;
        // One entry per page the service sends. An empty query matches any path, which suits a
        // list of a single page.
        std::vector<std::pair<std::string, std::string>> pages; ///< query the page answers, body
        const char* path;
        const char* keyHeader;
        Role role;
        const char* newDefault;
        // This and movedLine are whole log lines, so a model named in excess fails the row as
        // surely as one left out.
        const char* missingLine;
        const char* movedLine;
    };
    // Each list leaves out the current default of the row's role, so that default has to move. In
    // the OpenAI row gpt-6.1-terra is absent and gpt-6.2-sol takes over; whisper-1 is served but
    // is not a model the picker offers, and appears in neither log line.
    const std::vector<Row> rows = {
        { Provider::OpenAI,
          { { "", R"({"object":"list","data":[{"id":"gpt-6.2-sol"},{"id":"gpt-5.4"},{"id":"gpt-6-luna"},{"id":"whisper-1"}]})" } },
          "/v1/models", "Authorization", Role::Producer, "gpt-6.2-sol",
          "ai settings: OpenAI no longer serves gpt-6.1-terra, gpt-5.4-mini",
          "ai settings: the default AI MODEL for OpenAI is now gpt-6.2-sol, as gpt-6.1-terra is no longer served" },
        // Two pages: the second asked for after the first one's last id.
        { Provider::Anthropic,
          { { "limit=1000", R"({"data":[{"id":"claude-fable-5-1","type":"model"},{"id":"claude-opus-5-6","type":"model"}],)"
                            R"("has_more":true,"last_id":"claude-opus-5-6"})" },
            { "after_id=claude-opus-5-6", R"({"data":[{"id":"claude-sonnet-5-6","type":"model"}],"has_more":false})" } },
          "/v1/models", "x-api-key", Role::Tagger, "claude-sonnet-5-6", "ai settings: Claude no longer serves claude-haiku-5-5",
          "ai settings: the default TAG MODEL for Claude is now claude-sonnet-5-6, as claude-haiku-5-5 is no longer served" },
        { Provider::Gemini,
          { { "pageSize=1000", R"({"models":[{"name":"models/gemini-3.8-flash"},{"name":"models/gemini-3.7-flash"},)"
                               R"({"name":"models/gemini-3.5-flash-lite"}]})" } },
          "/v1beta/models", "x-goog-api-key", Role::Producer, "gemini-3.8-flash",
          "ai settings: Gemini no longer serves gemini-3.6-flash",
          "ai settings: the default AI MODEL for Gemini is now gemini-3.8-flash, as gemini-3.6-flash is no longer served" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path);
        // Pages are tried from last to first. A second request that still carries limit=1000 would
        // match the first page too and be sent it again; trying after_id first gives it the second
        // page. The pages are copied into the handler, which the server keeps.
        reply ([pages = row.pages] (const HttpRequest& r) {
            for (auto it = pages.rbegin(); it != pages.rend(); ++it)
                if (r.path.find (it->first) != std::string::npos)
                    return HttpReply { 200, {}, it->second };
            return HttpReply { 404, {}, "{}" };
        });
        // The server's count runs on across rows, so each row measures from here.
        const int before = server->requestCount();
        // A new object per row starts with no remembered keys.
        ModelsCheck check;
        juce::StringArray heard;
        bool told = false;
        ASSERT_TRUE (check.ask (row.provider, keyFor (row.provider), [&] (Provider p, const juce::StringArray& missing) {
            EXPECT_EQ (p, row.provider);
            heard = missing;
            told = true;
        }));
        // Once the worker is joined, the default and the log can be read without a race. The
        // callback is only queued at this point.
        check.waitForAsks();
        EXPECT_EQ (defaultModel (row.provider, row.role), row.newDefault);
        const auto log = logLines();
        EXPECT_TRUE (log.contains (row.missingLine)) << log.joinIntoString ("\n");
        EXPECT_TRUE (log.contains (row.movedLine)) << log.joinIntoString ("\n");
        // Runs the queued callback while the locals it captured by reference are still alive.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (told);
        EXPECT_EQ (heard, unservedChoices (row.provider));

        const auto requests = server->requests();
        // One request per page and no more: two for Claude, whose first page says has_more, and
        // one for each of the others.
        ASSERT_EQ (requests.size() - (size_t) before, row.pages.size());
        for (size_t i = (size_t) before; i < requests.size(); ++i)
        {
            EXPECT_EQ (requests[i].method, "GET");
            EXPECT_EQ (requests[i].path.substr (0, std::string (row.path).size()), row.path);
            EXPECT_TRUE (requests[i].hasHeader (row.keyHeader));
            // The key travels in a header; in the path it could end up in logs of addresses.
            EXPECT_EQ (requests[i].path.find (keyFor (row.provider).toStdString()), std::string::npos);
        }

        // The same key is asked about once a run.
        EXPECT_FALSE (check.ask (row.provider, keyFor (row.provider), {}));
        check.waitForAsks();
        EXPECT_EQ (server->requestCount() - before, (int) row.pages.size());
    }
}

TEST_F (ModelsListTest, AListThatCannotBeReadChangesNothing)
{
    // Three ways to fail: a refused key, a body that is not JSON, and valid JSON whose data is a
    // string where a list belongs. The last two come with status 200, so the status alone does not
    // decide.
    for (const auto& answer : { HttpReply { 401, {}, R"({"error":{"message":"Incorrect API key provided"}})" },
                                HttpReply { 200, {}, "not json" }, HttpReply { 200, {}, R"({"data":"none"})" } })
    {
        SCOPED_TRACE (answer.body);
        reply ([answer] (const HttpRequest&) { return answer; });
        clearServedModels (Provider::OpenAI);
        // Made anew each round, because the key is remembered even when its list fails and a
        // second ask on the same object would return false.
        ModelsCheck check;
        bool told = false;
        ASSERT_TRUE (check.ask (Provider::OpenAI, kOpenAiKey, [&] (Provider, const juce::StringArray&) { told = true; }));
        check.waitForAsks();
        // Gives a callback posted by mistake the time to run, without which told would be false
        // whatever happened.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_FALSE (told);
        // No list at all is different from an empty one: with no value the default stays as it
        // was.
        EXPECT_FALSE (servedModels (Provider::OpenAI).has_value());
        EXPECT_EQ (defaultModel (Provider::OpenAI, Role::Producer), "gpt-6.1-terra");
        EXPECT_TRUE (lastLogLine().startsWith ("ai settings: the OpenAI models list was not read")) << lastLogLine();
        EXPECT_FALSE (lastLogLine().contains (kOpenAiKey)) << "the key is never logged";
    }
}

TEST_F (ModelsListTest, NothingIsAskedWithoutLeaveOrAKey)
{
    ModelsCheck check;
    EXPECT_FALSE (check.ask (Provider::OpenAI, {}, {}));
    EXPECT_FALSE (check.ask (Provider::OpenAI, kGeminiKey, {})) << "a key of another service";
    // The key below is well formed and has not been asked about, so the withdrawn leave is the one
    // thing that stops it.
    ModelsCheck::allowAsking (false);
    EXPECT_FALSE (check.ask (Provider::OpenAI, kOpenAiKey, {})) << "a test program that did not allow it";
    check.waitForAsks();
    // Checked after the wait, so a request from a thread started by mistake would be counted.
    EXPECT_EQ (server->requestCount(), 0);
}
} // namespace
