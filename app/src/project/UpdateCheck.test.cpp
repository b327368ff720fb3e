#include "UpdateCheck.h"

#include "common/OpenExternally.h"
#include "common/UiTestKit.h"

#include "FuzzText.h"
#include "LoopbackHttpServer.h"
#include "kobu/library/TextFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using kobu::ui::UpdateCheck;
using kobu::test::HttpReply;
using kobu::test::HttpRequest;
using kobu::test::LoopbackHttpServer;

struct Box
{
    juce::String title, text;
    juce::StringArray buttons;
    std::function<void (int)> answer;
};

const juce::String couldNotReach = "Kobu Studio could not reach " + UpdateCheck::siteHost()
                                 + ". Check the internet connection and try again.";

class UpdateCheckTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (const char* v = std::getenv ("KOBU_UPDATE_URL"))
            savedUrl = v;
        // Short fetch times keep the silent-server cases quick.
        UpdateCheck::resetForTests (500, 1500);
        UpdateCheck::Seams seams;
        seams.callAfterDelay = [this] (int ms, std::function<void()> f) {
            delays.push_back (ms);
            delayed.push_back (std::move (f));
        };
        seams.showBox = [this] (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
                                std::function<void (int)> answer) {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            events.add ("box:" + title);
            boxes.push_back ({ title, text, buttons, std::move (answer) });
        };
        seams.applicationExists = [this] { return appAlive; };
        UpdateCheck::setSeamsForTests (seams);
        kobu::ui::setOpenerForTests ([this] (const juce::StringArray& a) {
            opened.add (a.joinIntoString ("|"));
            return true;
        });
    }

    void TearDown() override
    {
        UpdateCheck::shutdown();
        UpdateCheck::setSeamsForTests ({});
        UpdateCheck::resetForTests();
        kobu::ui::setOpenerForTests ({});
        setenv ("KOBU_UPDATE_URL", savedUrl.c_str(), 1);
        UiTest::TearDown();
    }

    static void useFeed (const juce::String& value) { setenv ("KOBU_UPDATE_URL", value.toRawUTF8(), 1); }

    /** A server that answers every request with the reply. */
    static std::unique_ptr<LoopbackHttpServer> serve (HttpReply reply)
    {
        return std::make_unique<LoopbackHttpServer> ([reply] (const HttpRequest&) { return reply; });
    }

    static HttpReply feedReply (const std::string& json, int status = 200)
    {
        HttpReply r;
        r.status = status;
        r.headers = { { "Date", "Sun, 27 Dec 2026 04:00:00 GMT" }, { "Content-Type", "application/json" } };
        r.body = json;
        return r;
    }

    juce::File writeLocalFeed (const std::string& json)
    {
        auto file = folder.getChildFile ("feed.json");
        folder.createDirectory();
        file.replaceWithText (juce::String::fromUTF8 (json.c_str()));
        return file;
    }

    void writeSkip (const juce::String& version)
    {
        kobu::library::createFolders (folder.getFullPathName().toStdString());
        folder.getChildFile ("update.skip").replaceWithText (version);
    }

    /** Starts the explicit check and runs the message loop until its box is up. */
    void checkNowAndWait()
    {
        UpdateCheck::checkNow ([this] {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            events.add ("done");
        });
        ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return ! boxes.empty(); }));
    }

    /** Runs the delayed quiet check and waits until its worker has ended and
        anything it posted was delivered. */
    void runQuietCheck()
    {
        ASSERT_EQ (delayed.size(), 1u);
        delayed[0]();
        ASSERT_TRUE (kobu::test::dispatchUntil ([] { return UpdateCheck::runningChecks() == 0; }));
        for (int i = 0; i < 5; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    /** Serves a 0.2.1 feed with notes, skips the version given and runs the
        quiet check against it. */
    std::unique_ptr<LoopbackHttpServer> quietCheckOf0_2_1 (const juce::String& skipped)
    {
        auto server = serve (feedReply (R"({"version":" 0.2.1 ","notes":"Two new kits."})"));
        useFeed (juce::String (server->baseUrl()) + "/latest.json");
        writeSkip (skipped);
        UpdateCheck::checkSoon (UpdateCheck::application);
        runQuietCheck();
        return server;
    }

    std::string savedUrl;
    std::vector<int> delays;
    std::vector<std::function<void()>> delayed;
    std::vector<Box> boxes;
    juce::StringArray events;
    juce::StringArray opened;
    bool appAlive = true;
};

TEST (UpdateCheckVersion, NumbersFromDottedTexts)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order; ///< sign of a - b
    };
    const std::vector<Case> cases = {
        { "1.10.0", "1.9.9", 1 },  { "2", "2.0.0", 0 },        { " 1.2.3 ", "1.2.3", 0 },
        { "1.2.3.4", "1.2.3", 0 }, { "1.2.x", "1.2.0", 0 },    { "1.1234567.0", "1.999999.0", 0 },
        { "", "0", 0 },            { "1..3", "1.0.3", 0 },     { "0.2.1", "0.2.0", 1 },
        { "1.2.3x9", "1.2.3", 0 }, { "v1.2.3", "0.2.3", 0 },
    };
    for (const auto& c : cases)
    {
        const auto a = UpdateCheck::versionNumber (c.a), b = UpdateCheck::versionNumber (c.b);
        EXPECT_EQ ((a > b) - (a < b), c.order) << c.a << " vs " << c.b;
    }
    EXPECT_EQ (UpdateCheck::versionNumber (""), 0);
    EXPECT_EQ (UpdateCheck::versionNumber ("1.2.3"), 1000002000003LL);
    EXPECT_EQ (UpdateCheck::versionNumber ("1234567.1234567.1234567"), 999999999999999999LL);
}

TEST (UpdateCheckFeed, MembersAreTextsOrDefaults)
{
    const auto f = UpdateCheck::parseFeed (
        R"({"version":" 0.3.0 ","url":"https://x/","notes":"Faster.","extra":[1,2]})");
    EXPECT_EQ (f.version, "0.3.0");
    EXPECT_EQ (f.url, "https://x/");
    EXPECT_EQ (f.notes, "Faster.");
    for (const char* text : { "", "not json", "[1,2]", "\"0.3.0\"", R"({"version":3,"url":null})" })
    {
        const auto d = UpdateCheck::parseFeed (text);
        EXPECT_TRUE (d.version.isEmpty() && d.url.isEmpty() && d.notes.isEmpty()) << text;
    }
}

TEST (UpdateCheckFeed, DamagedFeedsNeverCrash)
{
    const std::string valid = R"({"version":"1.4.2","url":"https://kobustudio.app/get","notes":"Fixes."})";
    kobu::test::forEachFuzzedText (valid, "{}[]\":,.0123456789\\u", 63, [] (const std::string& text) {
        const auto f = UpdateCheck::parseFeed (juce::String::fromUTF8 (text.data(), (int) text.size()));
        EXPECT_LE (f.version.length(), 200);
        UpdateCheck::versionNumber (f.version);
    });
}

TEST_F (UpdateCheckTest, FeedLocationFollowsTheVariable)
{
    struct Case
    {
        const char* value;
        UpdateCheck::Source::Kind kind;
    };
    const std::vector<Case> cases = {
        { "/tmp/some/feed.json", UpdateCheck::Source::file },
        { "https://mirror.example/latest.json", UpdateCheck::Source::web },
        { "http://127.0.0.1:8080/latest.json", UpdateCheck::Source::web },
        { "http://localhost:8080/latest.json", UpdateCheck::Source::web },
        { "http://[::1]:8080/latest.json", UpdateCheck::Source::web },
        { "http://example.com/latest.json", UpdateCheck::Source::none },
        { "http://127.0.0.1@evil.example/latest.json", UpdateCheck::Source::none },
        { "ftp://127.0.0.1/latest.json", UpdateCheck::Source::none },
        { "latest.json", UpdateCheck::Source::none },
    };
    for (const auto& c : cases)
    {
        useFeed (c.value);
        const auto s = UpdateCheck::feedSource();
        EXPECT_EQ (s.kind, c.kind) << c.value;
        if (c.kind != UpdateCheck::Source::none)
        {
            EXPECT_EQ (s.where, c.value);
        }
    }
    useFeed ("");
    EXPECT_EQ (UpdateCheck::feedSource().kind, UpdateCheck::Source::web);
    EXPECT_EQ (UpdateCheck::feedSource().where, "https://" + UpdateCheck::siteHost() + "/latest.json");

    // A refused address fetches nothing, at once.
    useFeed ("http://example.com/latest.json");
    EXPECT_TRUE (UpdateCheck::fetchFeed().isEmpty());
}

TEST_F (UpdateCheckTest, ALocalFeedIsReadWholeWhenItIsASmallRegularFile)
{
    const std::string json = R"({"version":"0.2.1"})";
    useFeed (writeLocalFeed (json).getFullPathName());
    EXPECT_EQ (UpdateCheck::fetchFeed().toStdString(), json);

    useFeed (folder.getFullPathName()); // a folder
    EXPECT_TRUE (UpdateCheck::fetchFeed().isEmpty());
    useFeed (writeLocalFeed (std::string (UpdateCheck::kMaxFeedBytes + 1, ' ')).getFullPathName());
    EXPECT_TRUE (UpdateCheck::fetchFeed().isEmpty());
    useFeed (folder.getChildFile ("missing.json").getFullPathName());
    EXPECT_TRUE (UpdateCheck::fetchFeed().isEmpty());
}

TEST_F (UpdateCheckTest, TheQuietCheckIsScheduledOnceThreeSecondsOn)
{
    useFeed (writeLocalFeed (R"({"version":"0.2.1"})").getFullPathName());
    UpdateCheck::checkSoon (UpdateCheck::application);
    UpdateCheck::checkSoon (UpdateCheck::application);
    ASSERT_EQ (delays.size(), 1u);
    EXPECT_EQ (delays[0], 3000);
    EXPECT_TRUE (boxes.empty()); // nothing before the delay
    runQuietCheck();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Update available");
}

TEST_F (UpdateCheckTest, APlugInHostOnlyFetches)
{
    useFeed (writeLocalFeed (R"({"version":"9.0.0"})").getFullPathName());
    UpdateCheck::checkSoon (UpdateCheck::pluginHost);
    runQuietCheck();
    EXPECT_TRUE (boxes.empty());
}

TEST_F (UpdateCheckTest, FailedExplicitChecksSayTheSiteCouldNotBeReached)
{
    struct Case
    {
        const char* name;
        HttpReply reply;
        bool refused;
    };
    HttpReply silent;
    silent.silent = true;
    const std::vector<Case> cases = {
        { "refused port", {}, true },
        { "accepts and never answers", silent, false },
        { "404 with a valid feed", feedReply (R"({"version":"0.3.0"})", 404), false },
        { "1 MiB body", feedReply ("{\"version\":\"0.3.0\",\"notes\":\"" + std::string (1 << 20, 'a') + "\"}"), false },
        { "not JSON", feedReply ("<html><body>Maintenance</body></html>"), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        boxes.clear();
        events.clear();
        std::unique_ptr<LoopbackHttpServer> server;
        if (c.refused)
            useFeed ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::refusedPort()) + "/latest.json");
        else
        {
            server = serve (c.reply);
            useFeed (juce::String (server->baseUrl()) + "/latest.json");
        }
        checkNowAndWait();
        EXPECT_EQ (events.joinIntoString (","), "done,box:Could not check for updates");
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].text, couldNotReach);
        EXPECT_EQ (boxes[0].buttons, juce::StringArray ({ "OK" }));
        if (server != nullptr)
        {
            EXPECT_EQ (server->requestCount(), 1);
        }
    }
}

TEST_F (UpdateCheckTest, TheFeedIsAPlainGet)
{
    auto server = serve (feedReply (R"({"version":"0.2.0"})"));
    useFeed (juce::String (server->baseUrl()) + "/latest.json");
    checkNowAndWait();
    ASSERT_EQ (server->requestCount(), 1);
    const auto r = server->requests()[0];
    EXPECT_EQ (r.method, "GET");
    EXPECT_EQ (r.path, std::string ("/latest.json"));
    EXPECT_EQ (events.joinIntoString (","), "done,box:You're up to date");
    EXPECT_EQ (boxes[0].text, "Kobu Studio 0.2.0 is the newest version.");
}

TEST_F (UpdateCheckTest, ASkippedVersionIsOfferedOnlyWhenAsked)
{
    auto server = quietCheckOf0_2_1 ("0.2.1");
    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (server->requestCount(), 1);

    checkNowAndWait();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Update available");
}

TEST_F (UpdateCheckTest, TheQuietOfferShowsNotesAndSkipWritesTheVersion)
{
    auto server = quietCheckOf0_2_1 ("0.2.0");
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Update available");
    EXPECT_EQ (boxes[0].text,
               juce::String::fromUTF8 ("Kobu Studio 0.2.1 is out \xe2\x80\x94 you have 0.2.0.\n\nTwo new kits."));
    EXPECT_EQ (boxes[0].buttons, juce::StringArray ({ "Download", "Later", "Skip this version" }));

    boxes[0].answer (1); // Later
    EXPECT_EQ (folder.getChildFile ("update.skip").loadFileAsString(), "0.2.0");
    EXPECT_TRUE (opened.isEmpty());
    boxes[0].answer (2);
    const auto skip = kobu::library::readWholeFile (folder.getChildFile ("update.skip").getFullPathName().toStdString(), 100);
    ASSERT_TRUE (skip.has_value());
    EXPECT_EQ (*skip, "0.2.1");
}

TEST_F (UpdateCheckTest, DownloadOpensOnlyPagesOnTheProductSite)
{
    const auto host = UpdateCheck::siteHost().toStdString();
    const auto home = "xdg-open|" + UpdateCheck::homePage();
    struct Case
    {
        std::string urlMember; ///< JSON text of the member, empty for none
        juce::String opens;
    };
    const std::vector<Case> cases = {
        { "", home },
        { R"(,"url":"file:///etc/passwd")", home },
        { R"(,"url":"x-kobu-handler://run")", home },
        { R"(,"url":"http://)" + host + R"(/download")", home },
        { R"(,"url":"https://elsewhere.example/download")", home },
        { R"(,"url":"https://)" + host + R"(:1@elsewhere.example/")", home },
        { R"(,"url":"https://)" + host + R"(/download/0.3.0")", "xdg-open|https://" + host + "/download/0.3.0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.urlMember);
        boxes.clear();
        opened.clear();
        useFeed (writeLocalFeed (R"({"version":"0.3.0")" + c.urlMember + "}").getFullPathName());
        checkNowAndWait();
        ASSERT_EQ (boxes.size(), 1u);
        ASSERT_EQ (boxes[0].title, "Update available");
        boxes[0].answer (0);
        EXPECT_EQ (opened.joinIntoString (";"), c.opens);
    }
}

TEST_F (UpdateCheckTest, ARedirectToAnotherHostIsNotFollowed)
{
    auto elsewhere = serve (feedReply (R"({"version":"0.3.0","url":"file:///etc/passwd"})"));
    auto moved = feedReply ("");
    moved.status = 302;
    moved.headers.push_back ({ "Location", elsewhere->baseUrl() + "/latest.json" });
    auto server = serve (moved);
    useFeed (juce::String (server->baseUrl()) + "/latest.json");
    checkNowAndWait();
    EXPECT_EQ (server->requestCount(), 1);
    EXPECT_EQ (elsewhere->requestCount(), 0);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].text, couldNotReach);
}

TEST_F (UpdateCheckTest, AnAnswerAfterTheApplicationIsGoneShowsNothing)
{
    auto reply = feedReply (R"({"version":"0.3.0"})");
    reply.holdMs = 200;
    auto server = serve (reply);
    useFeed (juce::String (server->baseUrl()) + "/latest.json");
    UpdateCheck::checkSoon (UpdateCheck::application);
    delayed[0]();
    appAlive = false;
    ASSERT_TRUE (kobu::test::dispatchUntil ([] { return UpdateCheck::runningChecks() == 0; }));
    for (int i = 0; i < 10; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (server->requestCount(), 1);
    EXPECT_TRUE (boxes.empty());

    // The explicit check still hands its callback back, and shows nothing.
    bool done = false;
    UpdateCheck::checkNow ([&done] { done = true; });
    ASSERT_TRUE (kobu::test::dispatchUntil ([&done] { return done; }));
    EXPECT_TRUE (boxes.empty());
}

TEST_F (UpdateCheckTest, AFetchInFlightDoesNotHoldUpShutDown)
{
    UpdateCheck::resetForTests(); // the real 4 s connection and 10 s fetch times
    HttpReply silent;
    silent.silent = true;
    auto server = serve (silent);
    useFeed (juce::String (server->baseUrl()) + "/latest.json");
    UpdateCheck::checkNow ({});
    ASSERT_TRUE (server->waitForRequests (1, 5000));
    // The silent fetch would run its 10 s; the shut-down waits for the
    // checks no longer than the connection time, so a check still running
    // after it was not ended by it.
    UpdateCheck::shutdown();
    EXPECT_EQ (UpdateCheck::runningChecks(), 0);
    // After shut-down nothing more is fetched.
    UpdateCheck::checkNow ({});
    EXPECT_EQ (UpdateCheck::runningChecks(), 0);
    EXPECT_EQ (server->requestCount(), 1);
}
} // namespace
