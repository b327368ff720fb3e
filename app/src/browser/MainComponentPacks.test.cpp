// A pack added with and without a key, against the loopback fake model
// service: the status line of every step, the log line of the run, the bar as
// it is drawn while the model answers, and a key the service echoes back.

#include "shell/MainComponentTesting.h"

#include "ai/AiSettings.h"
#include "ai/FakeAiService.h"
#include "browser/PackSteps.h"
#include "browser/SamplesPanel.h"
#include "common/ScopedEnv.h"
#include "look/DumpPicture.h"

#include "LoopbackHttpServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>

namespace
{
using kobu::test::HttpReply;
using kobu::test::HttpRequest;
using kobu::test::LogMark;
using kobu::test::LoopbackHttpServer;
namespace packs = kobu::ui::packs;

const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

class PackTaggingTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp () override
    {
        MainComponentFixture::SetUp ();
        // Loopback only, never through a proxy someone configured; the key
        // store is the test's own.
        env ("no_proxy", "*");
        env ("NO_PROXY", "*");
        env ("KOBU_NO_KEYCHAIN", nullptr);
        env ("KOBU_AI_DUMP", nullptr);
        server = std::make_unique<LoopbackHttpServer> (
            [this] (const HttpRequest& r)
            {
                const int n = requests++;
                // Every request after the first waits until the test lets it go.
                for (int i = 0; i < 4000 && n > 0 && !released.load (); ++i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                std::function<HttpReply (const HttpRequest&)> answer;
                {
                    std::lock_guard<std::mutex> hold (replyLock);
                    answer = reply;
                }
                return answer ? answer (r) : HttpReply { 500, {}, "no reply" };
            },
            60000, true);
        ASSERT_GT (server->port (), 0);
        bases = std::make_unique<kobu::ai::fake::ScopedServiceBases> (server->baseUrl ());
        packs::setWatchForTesting ([this] (const packs::Status& s) { statuses.push_back (s); });
        main->setBounds (0, 0, 1600, 1000);
        main->openSamples ();
    }

    void TearDown () override
    {
        packs::setWatchForTesting ({});
        released.store (true);
        main.reset (); // the tagger's run ends before the server goes
        bases.reset ();
        server.reset ();
        MainComponentFixture::TearDown ();
    }

    /** Keeps the key in the test's key store, as Settings > AI does. */
    static void setKey (const juce::String& key)
    {
        kobu::ai::AiSettings settings;
        ASSERT_TRUE (settings.setKey (kobu::ai::Provider::OpenAI, key));
    }

    /** A pack folder of count short WAVs, "f000.wav" on. */
    juce::File pack (const juce::String& name, int count)
    {
        const auto tone = wav ("tone.wav");
        auto dir = folder.getChildFile (name);
        dir.createDirectory ();
        for (int i = 0; i < count; ++i)
            tone.copyFileTo (dir.getChildFile ("f" + juce::String (i).paddedLeft ('0', 3) + ".wav"));
        return dir;
    }

    /** Runs the message loop until the condition holds or 30 s passed. */
    static bool waitFor (const std::function<bool ()>& done)
    {
        const auto until = std::chrono::steady_clock::now () + std::chrono::seconds (30);
        while (!done () && std::chrono::steady_clock::now () < until)
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
        return done ();
    }

    static juce::String linesStarting (const LogMark& mark, const juce::String& head)
    {
        juce::StringArray out;
        for (const auto& line : mark.lines ())
            if (line.startsWith (head))
                out.add (line);
        return out.joinIntoString ("\n");
    }

    /** What the model service answers from now on. */
    void replyWith (std::function<HttpReply (const HttpRequest&)> answer)
    {
        std::lock_guard<std::mutex> hold (replyLock);
        reply = std::move (answer);
    }

    /** Sets a variable (nullptr: unsets it) until the test ends; each name once. */
    void env (const char* name, const char* value) { envs.emplace_back (name, value); }

    std::deque<kobu::test::ScopedEnv> envs;
    std::mutex replyLock;
    std::function<HttpReply (const HttpRequest&)> reply;
    std::atomic<int> requests { 0 };
    std::atomic<bool> released { false };
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<kobu::ai::fake::ScopedServiceBases> bases;
    std::vector<packs::Status> statuses;
};

/** A model that answers the first 50 files of every request it is sent. */
HttpReply answersFifty (const HttpRequest&)
{
    std::string text = "{";
    for (int n = 1; n <= 50; ++n)
        text += (n > 1 ? "," : "") + std::string ("\"") + std::to_string (n) + "\":{\"g\":\"house\"}";
    return { 200, {}, kobu::ai::fake::successBody (kobu::ai::Provider::OpenAI, text + "}") };
}
} // namespace

// 90 files make a batch of 60 and one of 30; the model answers 50 of the
// first and all of the second, so the model's count (80) is not the rows'.
TEST_F (PackTaggingTest, WithAKeyTheModelsAnswersMoveTheBarAndAreCounted)
{
    const juce::String key = "sk-proj-PackKey0123456789";
    setKey (key);
    replyWith (answersFifty);
    const auto dir = pack ("Model Pack", 90);
    LogMark mark;
    main->browser().addPack (dir);
    const auto head = "ADDING  Model Pack" + dot;
    ASSERT_FALSE (statuses.empty ());
    EXPECT_EQ (statuses[0].text, head + "reading the folder");
    EXPECT_FLOAT_EQ (statuses[0].progress, 0.0f);

    // The first answer lands while the second request is held: look at the bar.
    ASSERT_TRUE (waitFor ([&] { return statuses.size () >= 3; })) << statuses.back ().text;
    const auto& first = statuses[2];
    ASSERT_TRUE (first.text.startsWith (head + "tagging ")) << first.text;
    const int answered = first.text.fromFirstOccurrenceOf ("tagging ", false, false).getIntValue ();
    EXPECT_TRUE (answered == 50 || answered == 30) << first.text;
    auto& panel = main->getSamplesPanel ();
    ASSERT_TRUE (panel.isVisible ());
    const auto shot = kobu::test::snapshot (panel);
    kobu::test::dumpPicture (shot, "pack-tagging");
    // The bar: 4 px high, 8 px in from both sides, 12 px above the bottom;
    // its blue part is as long as the share answered.
    const int barWidth = panel.getWidth () - 16;
    const int blue = kobu::test::countPixels (shot, { 8, panel.getHeight () - 10, barWidth, 1 },
        [] (juce::Colour c) { return kobu::test::nearColour (c, theme::blue, 24); });
    EXPECT_NEAR ((double)blue / barWidth, answered / 90.0, 0.03);

    // A second pack while this one is tagged is refused and starts nothing.
    const auto other = pack ("Other Pack", 2);
    main->browser().addPack (other);
    EXPECT_FALSE (mark.has ("samples: add pack " + other.getFullPathName ()));
    const auto& folders = main->getLibrary().folders;
    EXPECT_EQ (std::find (folders.begin (), folders.end (), other.getFullPathName ().toStdString ()),
        folders.end ());
    released.store (true);

    ASSERT_TRUE (waitFor ([&] { return mark.has ("samples: pack kinds "); }));
    struct Step
    {
        juce::String text;
        float progress;
        bool warning;
    };
    const Step steps[] = { { head + "reading the folder", 0.0f, false },
        { head + "tagging 0 / 90", 0.0f, false },
        { head + "tagging " + juce::String (answered) + " / 90", answered / 90.0f, false },
        { head + "one pack at a time", -1.0f, true }, { head + "tagging 80 / 90", 80.0f / 90.0f, false },
        { head + "listening for loops and one-shots", 0.75f, false }, { head + "done", 1.0f, false } };
    ASSERT_EQ (statuses.size (), std::size (steps));
    for (size_t i = 0; i < statuses.size (); ++i)
    {
        SCOPED_TRACE (steps[i].text);
        EXPECT_EQ (statuses[i].text, steps[i].text);
        EXPECT_FLOAT_EQ (statuses[i].progress, steps[i].progress);
        EXPECT_EQ (statuses[i].warning, steps[i].warning);
    }
    EXPECT_EQ (linesStarting (mark, "samples: pack tagged "),
        "samples: pack tagged Model Pack" + dot + "90 rows" + dot + "80 by a model")
        << "the model's answers, and no message after a run without errors";
    ASSERT_EQ (server->requestCount (), 2);
    EXPECT_EQ (server->requests ()[0].header ("Authorization"), "Bearer " + key.toStdString ())
        << "the key of the settings";
    int genres = 0;
    for (const auto& row : main->getLibrary().rows ())
        genres += row.genre.value && *row.genre.value == "house" ? 1 : 0;
    EXPECT_EQ (genres, 80) << "the answers are merged into the library";
}

TEST_F (PackTaggingTest, WithoutAKeyThePackIsTaggedFromItsNamesOnly)
{
    replyWith (answersFifty);
    LogMark mark;
    main->browser().addPack (pack ("Names Pack", 3));
    ASSERT_TRUE (waitFor ([&] { return mark.has ("samples: pack kinds "); }));
    const auto head = "ADDING  Names Pack" + dot;
    ASSERT_EQ (statuses.size (), 4u);
    EXPECT_EQ (statuses[1].text, head + "names only - add a key in Settings > AI");
    EXPECT_FLOAT_EQ (statuses[1].progress, 0.5f);
    EXPECT_TRUE (statuses[1].warning);
    EXPECT_EQ (statuses[2].text, head + "listening for loops and one-shots");
    EXPECT_EQ (statuses[3].text, head + "done");
    EXPECT_EQ (linesStarting (mark, "samples: pack tagged "),
        "samples: pack tagged Names Pack" + dot + "3 rows" + dot + "0 by a model");
    EXPECT_EQ (server->requestCount (), 0);
}

// A service that names the key it refused: the run's message reaches the
// log with the key hidden, and no file the program wrote holds the key.
TEST_F (PackTaggingTest, AKeyTheServiceEchoesIsInNoFileAndNoLogLine)
{
    const auto home = folder.getChildFile ("home");
    home.createDirectory ();
    env ("HOME", home.getFullPathName ().toRawUTF8 ());
    for (const char* xdg : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
        env (xdg, home.getChildFile (juce::String (xdg).toLowerCase ()).getFullPathName ().toRawUTF8 ());
    const juce::String key = "sk-proj-CANARY-5e1f09b7a3c24d68";
    setKey (key);
    released.store (true);
    replyWith (
        [] (const HttpRequest& r)
        {
            return HttpReply { 401, {},
                "{\"error\":{\"message\":\"Incorrect API key provided: "
                    + r.header ("Authorization").substr (7)
                    + ". You can find your API key at the dashboard.\",\"code\":\"invalid_api_key\"}}" };
        });
    LogMark mark;
    main->browser().addPack (pack ("Echo Pack", 70));
    ASSERT_TRUE (waitFor ([&] { return mark.has ("samples: pack kinds "); }));
    ASSERT_GE (server->requestCount (), 1);
    ASSERT_NE (server->requests ()[0].header ("Authorization").find ("CANARY"), std::string::npos)
        << "the echo really carries the key";

    const auto line = linesStarting (mark, "samples: pack tagged ");
    EXPECT_TRUE (
        line.startsWith ("samples: pack tagged Echo Pack" + dot + "70 rows" + dot + "0 by a model" + dot))
        << line;
    EXPECT_TRUE (line.contains (juce::String::fromUTF8 ("sk-p\xe2\x80\xa6")))
        << "the message, its key hidden";

    const auto secret = key.substring (4); // all but the four characters a message may show
    EXPECT_FALSE (kobu::readDiagnostics ().contains (secret));
    juce::StringArray scanned;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes));
        EXPECT_FALSE (bytes.toString ().contains (secret)) << f.getFullPathName ();
        scanned.add (f.getFileName ());
    }
    for (const char* written : { "diagnostics.log", "tags.csv", "ai.json" })
        EXPECT_TRUE (scanned.contains (written)) << written << " is among the files looked at";
}
