// The share job's conversation with the community service, against a
// scripted server of ours on 127.0.0.1: what each request carries, every
// refusal's sentence, when the work is withdrawn, stops and time-outs, and
// the addresses and links the job refuses to follow.

#include "render/ShareJob.h"

#include "common/AiJson.h"
#include "common/UiTestKit.h"
#include "project/UpdateCheck.h"

#include "LoopbackHttpServer.h"
#include "kobu/Diagnostics.h"
#include "kobu/PrivateFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <thread>

#include <unistd.h>

namespace
{
using kobu::test::HttpReply;
using kobu::test::HttpRequest;
using kobu::test::LoopbackHttpServer;
using kobu::ui::ShareJob;
using Clock = std::chrono::steady_clock;

constexpr const char* kToken = "tok3n-SECRET";

long long msSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

juce::var parsed (const std::string& text)
{
    juce::var v;
    kobu::ai::parseJson (text.data(), text.size(), v);
    return v;
}

std::string actionOf (const HttpRequest& r)
{
    return r.method == "POST" ? parsed (r.body).getProperty ("action", {}).toString().toStdString() : r.method;
}

HttpReply json (int status, const std::string& body) { return HttpReply { status, {}, body }; }

/** A server's refusal and what the user is told of it. */
struct Refusal
{
    int status;
    std::string body;
    const char* code;
    const char* text;
};

std::string bytesOf (size_t n, unsigned seed)
{
    std::mt19937 random (seed);
    std::string s (n, '\0');
    for (auto& c : s)
        c = (char) (random() & 0xff);
    return s;
}

class ShareUploadTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        packageFolder = folder.getChildFile ("package");
        ASSERT_TRUE (kobu::makePrivateFolder (packageFolder));
        link = "https://" + kobu::ui::UpdateCheck::siteHost() + "/play/w1";
    }

    void TearDown() override
    {
        ShareJob::setFunctionsBaseForTesting ({});
        server.reset();
        UiTest::TearDown();
    }

    /** A package of these files, each written with its bytes. */
    std::shared_ptr<ShareJob::Package> makePackage (const std::vector<std::pair<std::string, std::string>>& files)
    {
        auto p = std::make_shared<ShareJob::Package>();
        p->folder = packageFolder;
        p->manifest = "{\n  \"v\": 1,\n  \"title\": \"Night Drive\",\n  \"sections\": [\n    \"A\"\n  ]\n}\n";
        for (const auto& [name, bytes] : files)
        {
            const auto file = packageFolder.getChildFile (name);
            EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
            p->files.push_back ({ juce::String (name), file, (juce::int64) bytes.size() });
        }
        return p;
    }

    /** The upload address the default begin reply gives a file. */
    std::string addressOf (const std::string& name) const
    {
        return server->baseUrl() + "/storage/v1/object/shares/w1/" + name + "?token=" + kToken;
    }

    /** The begin reply of a good server: work w1 and an address per file. */
    HttpReply goodBegin (const HttpRequest& r)
    {
        juce::Array<juce::var> uploads;
        const auto files = parsed (r.body)["files"];
        if (files.isArray())
            for (const auto& f : *files.getArray())
            {
                const auto name = f.getProperty ("name", {}).toString().toStdString();
                juce::DynamicObject::Ptr u (new juce::DynamicObject());
                u->setProperty ("name", juce::String (name));
                u->setProperty ("url", juce::String (uploadUrl ? uploadUrl (name) : addressOf (name)));
                uploads.add (u.get());
            }
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("work", "w1");
        o->setProperty ("uploads", uploads);
        return json (200, kobu::ai::writeJson (o.get()).toStdString());
    }

    /** Starts the server: each step answers as a good server would unless
        the test scripted it. */
    void serve()
    {
        server = std::make_unique<LoopbackHttpServer> (
            [this] (const HttpRequest& r)
            {
                const auto action = actionOf (r);
                if (action == "begin")
                    return onBegin ? onBegin (r) : goodBegin (r);
                if (action == "PUT")
                {
                    const int n = ++puts;
                    return onPut ? onPut (r, n) : json (200, "{}");
                }
                if (action == "finish")
                    return onFinish ? onFinish (r) : json (200, "{\"url\":\"" + link.toStdString() + "\"}");
                if (action == "delete")
                    return onDelete ? onDelete (r) : json (200, "{\"ok\": true}");
                return json (400, "{}");
            });
        ASSERT_GT (server->port(), 0);
        ASSERT_TRUE (ShareJob::setFunctionsBaseForTesting (server->baseUrl() + "/functions/v1/"));
    }

    std::unique_ptr<ShareJob> makeJob (std::shared_ptr<ShareJob::Package> package)
    {
        auto connection = std::make_unique<ShareJob::Connection> (
            ShareJob::Connection { ShareJob::endpoint(), "Night Drive", "Kobu" });
        ShareJob::Request request;
        request.folder = packageFolder;
        auto job = std::make_unique<ShareJob> (std::move (request), std::move (package), std::move (connection));
        if (shortTimeouts)
            job->timeouts = *shortTimeouts;
        job->onProgress = [this] (ShareJob::Progress p) { progress.push_back (p); };
        job->onDone = [this] (ShareJob::Result r) { results.push_back (r); };
        return job;
    }

    /** A request time-out that outlasts any wait of these tests. */
    static constexpr int kLongerThanTheTest = 10 * 60 * 1000;

    /** Runs the message loop until the result arrived (at most ~15 s). */
    ShareJob::Result waitForResult()
    {
        const auto start = Clock::now();
        while (results.empty() && msSince (start) < 15000)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        EXPECT_FALSE (results.empty());
        return results.empty() ? ShareJob::Result {} : results.back();
    }

    ShareJob::Result share (std::shared_ptr<ShareJob::Package> package)
    {
        results.clear();
        progress.clear();
        job = makeJob (std::move (package));
        job->startThread();
        return waitForResult();
    }

    std::vector<std::string> actions() const
    {
        std::vector<std::string> out;
        for (const auto& r : server->requests())
            out.push_back (actionOf (r));
        return out;
    }

    std::unique_ptr<LoopbackHttpServer> server;
    std::function<HttpReply (const HttpRequest&)> onBegin, onFinish, onDelete;
    std::function<HttpReply (const HttpRequest&, int)> onPut;
    std::function<std::string (const std::string&)> uploadUrl;
    std::atomic<int> puts { 0 };
    std::optional<ShareJob::Timeouts> shortTimeouts;
    juce::File packageFolder;
    juce::String link;
    std::unique_ptr<ShareJob> job;
    std::vector<ShareJob::Progress> progress;
    std::vector<ShareJob::Result> results;
};

TEST_F (ShareUploadTest, APackageIsAnnouncedUploadedFileByFileAndPublished)
{
    serve();
    const auto wav = bytesOf (3000, 1), mid = bytesOf (90, 2);
    const auto result = share (makePackage ({ { "p0-c0.wav", wav }, { "p0-s0.MID", mid } }));
    ASSERT_EQ (result.status, 0) << result.text;
    EXPECT_EQ (result.link, link);

    const auto requests = server->requests();
    ASSERT_EQ (actions(), (std::vector<std::string> { "begin", "PUT", "PUT", "finish" }));
    const auto& begin = requests[0];
    EXPECT_EQ (begin.path, "/functions/v1/community");
    EXPECT_EQ (begin.header ("Content-Type"), "application/json");
    EXPECT_EQ (begin.body.find ('\n'), std::string::npos) << "one line of JSON";
    const auto body = parsed (begin.body);
    auto* members = body.getDynamicObject();
    ASSERT_NE (members, nullptr);
    juce::StringArray names;
    for (const auto& m : members->getProperties())
        names.add (m.name.toString());
    EXPECT_EQ (names.joinIntoString (","), "action,title,artist,manifest,files");
    EXPECT_EQ (body["title"].toString(), "Night Drive");
    EXPECT_EQ (body["artist"].toString(), "Kobu");
    ASSERT_TRUE (body["manifest"].isObject()) << "the manifest goes as an object, not a string";
    EXPECT_EQ (body["manifest"]["title"].toString(), "Night Drive");
    const auto* files = body["files"].getArray();
    ASSERT_NE (files, nullptr);
    ASSERT_EQ (files->size(), 2);
    EXPECT_EQ ((*files)[0]["name"].toString(), "p0-c0.wav");
    EXPECT_EQ ((int) (*files)[0]["bytes"], 3000);
    EXPECT_EQ ((*files)[1]["name"].toString(), "p0-s0.MID");
    EXPECT_EQ ((int) (*files)[1]["bytes"], 90);

    struct Put
    {
        const char* name;
        const char* type;
        const std::string& bytes;
    };
    for (const auto& [i, put] : { std::pair { 1, Put { "p0-c0.wav", "audio/wav", wav } },
                                  std::pair { 2, Put { "p0-s0.MID", "audio/midi", mid } } })
    {
        const auto& r = requests[(size_t) i];
        EXPECT_EQ (server->baseUrl() + r.path, addressOf (put.name));
        EXPECT_EQ (r.header ("Content-Type"), put.type);
        EXPECT_EQ (r.header ("x-upsert"), "true");
        EXPECT_TRUE (r.body == put.bytes) << put.name << " arrived changed";
    }
    EXPECT_EQ (requests[3].body, "{\"action\":\"finish\",\"work\":\"w1\"}");

    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.contains ("share: begin w1, 2 files, 3090 bytes")) << log;
    EXPECT_TRUE (log.contains ("share: PUT 2 files")) << log;
    EXPECT_TRUE (log.contains ("share: public " + link)) << log;
    EXPECT_FALSE (log.contains (kToken)) << "an upload address went into the log";
    EXPECT_FALSE (log.contains ("/storage/")) << "an upload address went into the log";

    ASSERT_GE (progress.size(), 3u);
    EXPECT_EQ (progress.front().stage, ShareJob::stageSending);
    EXPECT_EQ (progress.front().bytesDone, 0.0);
    double last = 0.0;
    for (size_t i = 0; i + 1 < progress.size(); ++i)
    {
        EXPECT_EQ (progress[i].stage, ShareJob::stageSending);
        EXPECT_EQ (progress[i].bytesTotal, 3090.0);
        EXPECT_GE (progress[i].bytesDone, last);
        last = progress[i].bytesDone;
    }
    EXPECT_EQ (last, 3090.0);
    EXPECT_EQ (progress.back().stage, ShareJob::stagePublishing);
    EXPECT_EQ (progress.back().bytesDone, 3090.0);
}

TEST_F (ShareUploadTest, APackageWithoutFilesIsAnnouncedAndPublished)
{
    serve();
    const auto result = share (makePackage ({}));
    EXPECT_EQ (result.status, 0);
    EXPECT_EQ (actions(), (std::vector<std::string> { "begin", "finish" }));
    EXPECT_TRUE (kobu::readDiagnostics().contains ("share: PUT 0 files"));
}

TEST_F (ShareUploadTest, ARefusedBeginBecomesItsSentenceAndWithdrawsNothing)
{
    const std::string big = "{\"work\":\"w1\",\"pad\":\"" + std::string (2 * 1024 * 1024, 'x') + "\"}";
    const Refusal cases[] = {
        { 413, "{\"error\":\"too_big\",\"why\":\"61 MB\"}", "too_big",
          "Too big for the server: a song can be 60 MB, and one file 50. (61 MB)" },
        { 404, "{\"error\":\"gone\"}", "gone", "The server no longer has this share. Press SHARE again." },
        { 400, "{\"error\":\"bad_manifest\"}", "bad_manifest", "The server could not read this song, so nothing was shared." },
        { 429, "{\"error\":\"daily_limit\",\"why\":\"10 of 10\"}", "daily_limit",
          "That is ten songs shared today, the most for one day. Share again tomorrow. (10 of 10)" },
        { 400, "{\"error\":\"teapot\"}", "teapot", "The server refused this share, so nothing is public." },
        { 200, "{\"uploads\":[]}", "", "The server refused this share, so nothing is public." },
        { 200, "{\"work\":\"\"}", "", "The server refused this share, so nothing is public." },
        { 500, "<html>oops</html>", "", "The server refused this share, so nothing is public." },
        // Past the reply cap: no usable reply, though it names a work.
        { 200, big, "", "The server refused this share, so nothing is public." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body.substr (0, 60));
        onBegin = [&] (const HttpRequest&) { return json (c.status, c.body); };
        serve();
        const auto result = share (makePackage ({ { "p0-c0.wav", bytesOf (100, 3) } }));
        EXPECT_EQ (result.status, 4);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.text, c.text);
        EXPECT_EQ (actions(), (std::vector<std::string> { "begin" })) << "no delete without a work id";
        EXPECT_TRUE (kobu::readDiagnostics().contains ("share: begin refused " + juce::String (c.status) + " "
                                                       + c.code));
        job.reset();
    }
}

TEST_F (ShareUploadTest, ARedirectFromBeginIsNotFollowed)
{
    onBegin = [this] (const HttpRequest&)
    {
        return HttpReply { 302, { { "Location", server->baseUrl() + "/elsewhere" } }, "" };
    };
    serve();
    const auto result = share (makePackage ({ { "p0-c0.wav", bytesOf (100, 4) } }));
    EXPECT_EQ (result.status, 4);
    EXPECT_EQ (server->requestCount(), 1);
}

TEST_F (ShareUploadTest, NoServerAtBeginIsNoReplyAndNothingIsWithdrawn)
{
    ASSERT_TRUE (ShareJob::setFunctionsBaseForTesting (
        "http://127.0.0.1:" + juce::String (LoopbackHttpServer::refusedPort()) + "/functions/v1/"));
    const auto result = share (makePackage ({ { "p0-c0.wav", bytesOf (100, 5) } }));
    EXPECT_EQ (result.status, 3);
    EXPECT_TRUE (result.text.isEmpty());
}

TEST_F (ShareUploadTest, FinishRefusedOrWithALinkElsewhereKeepsNoLinkAndWithdrawsNothing)
{
    const auto host = kobu::ui::UpdateCheck::siteHost().toStdString();
    const Refusal cases[] = {
        { 403, "{\"error\":\"gone\",\"why\":\"expired\"}", "gone",
          "The server no longer has this share. Press SHARE again. (expired)" },
        { 200, "{\"url\":\"\"}", "", "The server refused this share, so nothing is public." },
        { 200, "{\"url\":\"http://" + host + "/play/w1\"}", "", "The server refused this share, so nothing is public." },
        { 200, "{\"url\":\"https://evil.example/play/w1\"}", "", "The server refused this share, so nothing is public." },
        { 200, "{\"url\":\"https://" + host + ".evil.example/play\"}", "",
          "The server refused this share, so nothing is public." },
        { 200, "{\"url\":\"https://" + host + "@evil.example/play\"}", "",
          "The server refused this share, so nothing is public." },
        { 200, "{\"url\":\"javascript:alert(1)\"}", "", "The server refused this share, so nothing is public." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        onFinish = [&] (const HttpRequest&) { return json (c.status, c.body); };
        serve();
        const auto result = share (makePackage ({ { "p0-c0.wav", bytesOf (100, 6) } }));
        EXPECT_EQ (result.status, 4);
        EXPECT_TRUE (result.link.isEmpty());
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.text, c.text);
        EXPECT_EQ (actions(), (std::vector<std::string> { "begin", "PUT", "finish" }));
        job.reset();
    }
    EXPECT_TRUE (kobu::readDiagnostics().contains ("share: finish refused 403 gone"));
}

TEST_F (ShareUploadTest, AFailedUploadWithdrawsTheWork)
{
    struct Case
    {
        const char* what;
        std::function<HttpReply (const HttpRequest&, int)> put;
        int status;
    };
    const std::string denied = "denied " + std::string (300, 'd');
    const Case cases[] = {
        { "refused", [&] (const HttpRequest&, int) { return json (403, denied); }, 4 },
        { "redirected", [this] (const HttpRequest&, int)
          { return HttpReply { 302, { { "Location", server->baseUrl() + "/elsewhere" } }, "" }; }, 4 },
        { "dropped", [] (const HttpRequest&, int) { HttpReply r; r.dropConnection = true; return r; }, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        onPut = c.put;
        serve();
        const auto result = share (makePackage ({ { "p0-c0.wav", bytesOf (500, 7) }, { "p0-c1.wav", bytesOf (50, 8) } }));
        EXPECT_EQ (result.status, c.status);
        if (c.status == 4)
        {
            EXPECT_EQ (result.text, "Some files did not arrive whole, so nothing is public. Press SHARE again.");
        }
        EXPECT_EQ (actions(), (std::vector<std::string> { "begin", "PUT", "delete" }));
        EXPECT_EQ (server->requests().back().body, "{\"action\":\"delete\",\"work\":\"w1\"}");
        job.reset();
    }
    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.contains ("share: PUT p0-c0.wav -> 403 " + juce::String (denied.substr (0, 200))
                               + "\n")) << log;
    EXPECT_TRUE (log.contains ("share: delete w1 -> 200 {\"ok\":true}")) << log;
}

TEST_F (ShareUploadTest, AReplyThatEchoesTheUploadAddressDoesNotPutItInTheLog)
{
    onPut = [this] (const HttpRequest& r, int)
    { return json (403, "no write to " + server->baseUrl() + r.path + "\r\nline two"); };
    onDelete = [this] (const HttpRequest&)
    { return json (200, "{\"url\":\"" + addressOf ("p0-c0.wav") + "\"}"); };
    serve();
    EXPECT_EQ (share (makePackage ({ { "p0-c0.wav", bytesOf (100, 9) } })).status, 4);
    const auto log = kobu::readDiagnostics();
    EXPECT_FALSE (log.contains (kToken)) << log;
    EXPECT_FALSE (log.contains ("/storage/")) << log;
    EXPECT_TRUE (log.contains ("share: PUT p0-c0.wav -> 403 no write to <upload address>  line two\n")) << log;
}

TEST_F (ShareUploadTest, AnUploadAddressElsewhereGetsNoByteAndTheWorkIsWithdrawn)
{
    serve();
    const auto port = juce::String (server->port()).toStdString();
    const std::vector<std::string> refused = {
        "",                                                   // empty
        "missing",                                            // no entry for the file
        "http://localhost:" + port + "/storage/x",            // plain http on another host name
        "http://127.0.0.2:" + port + "/storage/x",            // another loopback host
        "https://evil.example/storage/x",                     // another host
        "https://" + kobu::ui::ShareJob::storageHost().toStdString() + ".evil.example/x",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "/storage/x",                                         // no web address at all
    };
    for (const auto& address : refused)
    {
        SCOPED_TRACE (address);
        uploadUrl = [&] (const std::string& name) { return name == "p0-c1.wav" ? address : addressOf (name); };
        if (address == "missing")
            onBegin = [this] (const HttpRequest&)
            {
                return json (200, "{\"work\":\"w1\",\"uploads\":[{\"name\":\"p0-c0.wav\",\"url\":\""
                                      + addressOf ("p0-c0.wav") + "\"}]}");
            };
        serve();
        const auto result = share (makePackage ({ { "p0-c0.wav", bytesOf (60, 10) }, { "p0-c1.wav", bytesOf (60, 11) } }));
        EXPECT_EQ (result.status, 4);
        EXPECT_EQ (result.text, "Some files did not arrive whole, so nothing is public. Press SHARE again.");
        EXPECT_EQ (actions(), (std::vector<std::string> { "begin", "PUT", "delete" }));
        EXPECT_EQ (server->requests()[1].path.find ("p0-c0.wav") != std::string::npos, true);
        job.reset();
        onBegin = nullptr;
    }
}

TEST_F (ShareUploadTest, AFileChangedSinceRenderingIsNotSent)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> change;
    };
    const auto canary = folder.getChildFile ("canary.txt");
    ASSERT_TRUE (canary.replaceWithText (std::string (200, 'c')));
    const Case cases[] = {
        { "longer", [] (const juce::File& f) { f.appendText ("more"); } },
        { "shorter", [] (const juce::File& f) { f.replaceWithText ("short"); } },
        { "deleted", [] (const juce::File& f) { f.deleteFile(); } },
        { "a link of the same size", [&] (const juce::File& f)
          {
              f.deleteFile();
              ASSERT_EQ (::symlink (canary.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        serve();
        auto package = makePackage ({ { "p0-c0.wav", bytesOf (200, 12) }, { "p0-c1.wav", bytesOf (200, 13) } });
        c.change (package->files[1].file);
        const auto result = share (package);
        EXPECT_EQ (result.status, 5);
        EXPECT_EQ (result.text, "Could not read p0-c1.wav, so nothing is public.");
        EXPECT_EQ (actions(), (std::vector<std::string> { "begin", "PUT", "delete" }));
        job.reset();
        package->files[1].file.deleteFile();
    }
    EXPECT_EQ (canary.loadFileAsString(), juce::String (std::string (200, 'c')));
}

TEST_F (ShareUploadTest, AStopDuringAStalledUploadEndsItAtOnceAndWithdrawsTheWork)
{
    onPut = [] (const HttpRequest&, int n)
    {
        HttpReply r { 200, {}, "{}" };
        r.silent = n == 3;
        return r;
    };
    // The stalled upload's own time-out is longer than the test waits for
    // the result: only the stop can end it.
    shortTimeouts = ShareJob::Timeouts { 20000, kLongerThanTheTest, 20000, 20000 };
    serve();
    results.clear();
    job = makeJob (makePackage ({ { "p0-c0.wav", bytesOf (100, 14) }, { "p0-c1.wav", bytesOf (100, 15) },
                                  { "p0-c2.wav", bytesOf (100, 16) }, { "p0-c3.wav", bytesOf (100, 17) } }));
    job->startThread();
    ASSERT_TRUE (server->waitForRequests (4, 5000));
    job->cancel();
    const auto result = waitForResult();
    EXPECT_EQ (result.status, 2);
    EXPECT_EQ (actions(), (std::vector<std::string> { "begin", "PUT", "PUT", "PUT", "delete" }));

    // The job's end closes the stalled upload just the same (a destruction
    // that waited for its time-out would not return within the test's).
    puts = 0;
    serve();
    results.clear();
    job = makeJob (makePackage ({ { "p0-c0.wav", bytesOf (100, 14) }, { "p0-c1.wav", bytesOf (100, 15) },
                                  { "p0-c2.wav", bytesOf (100, 16) }, { "p0-c3.wav", bytesOf (100, 17) } }));
    job->startThread();
    ASSERT_TRUE (server->waitForRequests (4, 5000));
    job.reset();
    EXPECT_TRUE (server->waitForClientsGone (1, 20000));
    for (int i = 0; i < 10; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_TRUE (results.empty()) << "nobody hears the outcome of a job that is gone";
}

TEST_F (ShareUploadTest, QuittingDuringAnUploadWithdrawsTheWorkBeforeTheJobGoes)
{
    // The program quitting destroys the job in the middle of its third
    // upload; the server hears the delete, even when it never answers it.
    for (const bool deleteAnswers : { true, false })
    {
        SCOPED_TRACE (deleteAnswers ? "the delete answered" : "the delete never answered");
        onPut = [] (const HttpRequest&, int n)
        {
            HttpReply r { 200, {}, "{}" };
            r.silent = n == 3;
            return r;
        };
        onDelete = [deleteAnswers] (const HttpRequest&)
        {
            HttpReply r = json (200, "{\"ok\": true}");
            r.silent = ! deleteAnswers;
            return r;
        };
        ShareJob::Timeouts t;
        t.withdrawWhenDestroyed = 300;
        shortTimeouts = t;
        serve();
        puts = 0;
        results.clear();
        job = makeJob (makePackage ({ { "p0-c0.wav", bytesOf (100, 20) }, { "p0-c1.wav", bytesOf (100, 21) },
                                      { "p0-c2.wav", bytesOf (100, 22) }, { "p0-c3.wav", bytesOf (100, 23) } }));
        job->startThread();
        ASSERT_TRUE (server->waitForRequests (4, 5000));
        job.reset();
        EXPECT_EQ (actions(), (std::vector<std::string> { "begin", "PUT", "PUT", "PUT", "delete" }));
        EXPECT_EQ (parsed (server->requests().back().body).getProperty ("work", {}).toString(), "w1");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_TRUE (results.empty()) << "nobody is told any more";
    }
}

TEST_F (ShareUploadTest, AStopAfterTheFinishWentOutChangesNothing)
{
    onFinish = [this] (const HttpRequest&)
    {
        HttpReply r = json (200, "{\"url\":\"" + link.toStdString() + "\"}");
        r.holdMs = 400;
        return r;
    };
    serve();
    results.clear();
    job = makeJob (makePackage ({ { "p0-c0.wav", bytesOf (100, 18) } }));
    job->startThread();
    ASSERT_TRUE (server->waitForRequests (3, 5000));
    job->cancel();
    const auto result = waitForResult();
    EXPECT_EQ (result.status, 0);
    EXPECT_EQ (result.link, link);
    EXPECT_EQ (actions(), (std::vector<std::string> { "begin", "PUT", "finish" }));
}

TEST_F (ShareUploadTest, EachRequestGivesUpAfterItsOwnTimeOut)
{
    const ShareJob::Timeouts standard;
    EXPECT_EQ (standard.begin, 20000);
    EXPECT_EQ (standard.upload, 30000);
    EXPECT_EQ (standard.finish, 30000);
    EXPECT_EQ (standard.withdraw, 20000);

    struct Case
    {
        const char* silent;
        int status;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        { "begin", 3, { "begin" } },
        { "PUT", 3, { "begin", "PUT", "delete" } },
        { "finish", 6, { "begin", "PUT", "finish" } },
        { "delete", 4, { "begin", "PUT", "delete" } }, // after a refused upload
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.silent);
        const std::string silent = c.silent;
        // Only the silent request's own time-out is short; the others are
        // longer than the test waits for the result, so a request that went
        // by another's would never end here.
        ShareJob::Timeouts t { kLongerThanTheTest, kLongerThanTheTest, kLongerThanTheTest, kLongerThanTheTest };
        (silent == "begin" ? t.begin : silent == "PUT" ? t.upload : silent == "finish" ? t.finish : t.withdraw) = 400;
        shortTimeouts = t;
        const auto hush = [] (HttpReply r) { r.silent = true; return r; };
        onBegin = silent == "begin" ? std::function<HttpReply (const HttpRequest&)> ([&] (const HttpRequest&) { return hush ({}); })
                                    : nullptr;
        onPut = [&] (const HttpRequest&, int) { return silent == "PUT" ? hush ({}) : silent == "delete" ? json (403, "no") : json (200, "{}"); };
        onFinish = silent == "finish" ? std::function<HttpReply (const HttpRequest&)> ([&] (const HttpRequest&) { return hush ({}); })
                                      : nullptr;
        onDelete = silent == "delete" ? std::function<HttpReply (const HttpRequest&)> ([&] (const HttpRequest&) { return hush ({}); })
                                      : nullptr;
        serve();
        const auto result = share (makePackage ({ { "p0-c0.wav", bytesOf (100, 19) } }));
        EXPECT_EQ (result.status, c.status);
        EXPECT_EQ (actions(), c.sent);
        job.reset();
    }
    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.contains ("share: finish w1 got no reply")) << log;
    EXPECT_TRUE (log.contains ("share: delete w1 -> 0 null")) << log;
}

TEST_F (ShareUploadTest, HostileBeginRepliesEndTheShareCleanly)
{
    serve();
    const auto good = goodBegin (HttpRequest { "POST", "/", {}, "{\"files\":[{\"name\":\"p0-c0.wav\",\"bytes\":10}]}" }).body;
    std::mt19937 random (20);
    std::vector<std::string> bodies;
    for (size_t cut = 0; cut < good.size(); cut += 9)
        bodies.push_back (good.substr (0, cut));
    for (int i = 0; i < 12; ++i)
    {
        auto b = good;
        for (int k = 0; k < 6; ++k)
            b[random() % b.size()] = (char) (random() & 0xff);
        bodies.push_back (b);
    }
    bodies.push_back ("{\"work\":{\"a\":1},\"uploads\":{\"name\":\"x\"}}");
    bodies.push_back ("{\"work\":\"w1\",\"uploads\":[1,null,\"x\",[],{\"name\":7,\"url\":[]}]}");
    bodies.push_back (std::string (100000, '[') + std::string (100000, ']'));
    for (const auto& body : bodies)
    {
        onBegin = [&] (const HttpRequest&) { return json (200, body); };
        serve();
        const auto result = share (makePackage ({ { "p0-c0.wav", bytesOf (10, 21) } }));
        EXPECT_TRUE (result.status == 0 || result.status == 4) << result.status << " for " << body.substr (0, 80);
        job.reset();
    }
}

TEST_F (ShareUploadTest, TheEndpointSeamTakesPlainHttpOnlyOnThisMachine)
{
    EXPECT_TRUE (ShareJob::endpoint().startsWith ("https://"));
    EXPECT_TRUE (ShareJob::endpoint().endsWith ("/functions/v1/community"));
    struct Case
    {
        const char* base;
        bool taken;
    };
    for (const auto& c : { Case { "http://127.0.0.1:8080/functions/v1/", true },
                           Case { "http://localhost:8080/functions/v1/", true },
                           Case { "http://[::1]:8080/functions/v1/", true },
                           Case { "https://test.example/functions/v1/", true },
                           Case { "http://test.example/functions/v1/", false },
                           Case { "http://127.0.0.1:8080/functions/v2/", false },
                           Case { "http://127.0.0.1:8080/functions/v1", false },
                           Case { "http://127.0.0.1:8080/functions/v1/?x=/functions/v1/", false },
                           Case { "file:///functions/v1/", false } })
    {
        SCOPED_TRACE (c.base);
        ShareJob::setFunctionsBaseForTesting ({});
        EXPECT_EQ (ShareJob::setFunctionsBaseForTesting (c.base), c.taken);
        EXPECT_EQ (ShareJob::endpoint() == juce::String (c.base) + "community", c.taken);
    }
}

TEST (ShareUploadTexts, EveryRefusalCodeHasItsSentence)
{
    struct Case
    {
        const char* code;
        const char* text;
    };
    const Case cases[] = {
        { "community_full", "The community is out of room for now, so nothing was sent. Try again later." },
        { "too_many_files", "Too much in one song for the server: 24 players, 64 loops and 200 files at most." },
        { "too_many_players", "Too much in one song for the server: 24 players, 64 loops and 200 files at most." },
        { "too_many_clips", "Too much in one song for the server: 24 players, 64 loops and 200 files at most." },
        { "missing_files", "Some files did not arrive whole, so nothing is public. Press SHARE again." },
        { "size_mismatch", "Some files did not arrive whole, so nothing is public. Press SHARE again." },
        { "not_audio", "Some files did not arrive whole, so nothing is public. Press SHARE again." },
        { "not_found", "The server no longer has this share. Press SHARE again." },
        { "unavailable", "The server could not take this right now, so nothing is public. Try again in a minute." },
        { "bad_request", "The server could not read this song, so nothing was shared." },
        { "bad_name", "The server could not read this song, so nothing was shared." },
        { "missing_file", "The server could not read this song, so nothing was shared." },
        { "unreferenced_file", "The server could not read this song, so nothing was shared." },
        { "GONE", "The server refused this share, so nothing is public." },
        { "", "The server refused this share, so nothing is public." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ShareJob::serverMessage (c.code, {}), c.text) << c.code;
    for (const auto& [name, type] : { std::pair { "p1-s0.mid", "audio/midi" }, std::pair { "p1-s0.MiD", "audio/midi" },
                                      std::pair { "p1-c0.wav", "audio/wav" }, std::pair { "mid", "audio/wav" } })
        EXPECT_EQ (ShareJob::mimeType (name), type) << name;
}
} // namespace
