// A tagging run against the loopback fake service: the files it collects,
// how it batches and reports, what it does with answers, pauses, failures and
// cancels, and the lines it logs. Pauses go through the tagger's wait seam,
// so the minute-long ones take no time.

#include "ai/AiTagger.h"

#include "ai/AiClientFixture.h"
#include "common/UiTestKit.h"

#include "kobu/library/FileKey.h"
#include "kobu/library/TagLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using kobu::ai::Provider;
using kobu::ai::fake::HttpReply;
using kobu::ai::fake::HttpRequest;
using kobu::ai::fake::LoopbackHttpServer;
using kobu::library::SampleTags;
using kobu::ui::AiTagger;

using Clock = std::chrono::steady_clock;

/** A reply object answering files first..last with a genre each. */
std::string genresFor (int first, int last)
{
    // The keys are a file's place in its batch, counted from 1, not its place in the folder.
    // genresFor (1, 2) gives {"1":{"g":"house"},"2":{"g":"house"}}, and a range with last below
    // first gives an empty object. The comma is written before each entry but the first, so the
    // text stays valid JSON.
    std::string text = "{";
    for (int n = first; n <= last; ++n)
        text += (n > first ? "," : "") + std::string ("\"") + std::to_string (n) + "\":{\"g\":\"house\"}";
    return text + "}";
}

HttpReply okReply (const std::string& modelText)
{
    // The model's text is decoded as UTF-8 before it is wrapped in the service's reply, so
    // accented letters stay whole. The bench test that counts characters depends on this.
    return { 200, {}, kobu::ai::fake::successBody (Provider::OpenAI, juce::String::fromUTF8 (modelText.c_str())) };
}

/** The file numbers of the names "f000" ... a request carries. */
int filesIn (const HttpRequest& r)
{
    // Counts a space, an f, a digit, any one character and a digit, with at least one more
    // character after them. The names from files() match this as " f000", while ordinary words
    // that begin with f do not. The search goes on one character after each hit, so no name is
    // skipped.
    int n = 0;
    for (std::size_t at = r.body.find (" f"); at != std::string::npos; at = r.body.find (" f", at + 1))
        if (at + 5 < r.body.size() && std::isdigit ((unsigned char) r.body[at + 2])
            && std::isdigit ((unsigned char) r.body[at + 4]))
            ++n;
    return n;
}

// Writes a mono 16-bit tone of about 350 Hz that dies away with a time constant of 2000 samples,
// some 45 ms. A length of 0.4 s gives 17640 samples. Tests use it where the audio itself has to
// settle a row's kind; files holding just "x" serve where the name is enough.
void writeWav (const juce::File& file, double seconds)
{
    juce::WavAudioFormat wav;
    // A FileOutputStream opens an existing file at its end, so without this a second call for the
    // same path would append a second WAV after the first. The test of a changed file writes the
    // same path twice.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created, so the unique_ptr must let go or the
    // stream would be deleted twice. The release comes after the null check because a failed
    // creation leaves the stream with the caller.
    stream.release();
    juce::AudioBuffer<float> buffer (1, (int) (seconds * 44100));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin (i * 0.05f) * std::exp (-i / 2000.0f));
    // The writer goes out of scope right after this, which completes the WAV header and closes the
    // file. Callers can therefore read the file or take its key as soon as the function returns.
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

class TaggerRunTest : public kobu::ai::fake::AiCallTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since what follows replaces the server and service bases
        // and uses its folder. The old bases are dropped before the new ones are made: a plain
        // assignment would build the new object first and destroy the old one after it.
        AiCallTest::SetUp();
        // Requests must be able to be open at once, as a run sends them.
        bases.reset();
        server = std::make_unique<LoopbackHttpServer> (
            [this] (const HttpRequest& r) {
                // The handler is copied under the lock but called outside it, so requests that are
                // open together do not wait for each other and a test can change the reply between
                // runs. Handlers may thus run at the same time, which is why the tests count in
                // atomics.
                std::function<HttpReply (const HttpRequest&)> handler;
                {
                    std::lock_guard<std::mutex> hold (replyLock);
                    handler = replyWith;
                }
                // A request that arrives before a test has set a reply gets a 500, so the run sees
                // a failed call and not an empty function being called.
                return handler ? handler (r) : HttpReply { 500, {}, "no reply scripted" };
            },
            60000, true);
        bases = std::make_unique<kobu::ai::fake::ScopedServiceBases> (server->baseUrl());
        // Slot 0 holds the OpenAI key, the provider these tests run with unless they change it.
        // The overload test switches the provider and fills slot 1 in the same way, value and
        // loaded flag together.
        settings.keys[0].set (kobu::ai::fake::kOpenAiKey);
        settings.keyLoaded[0] = true;
        pack = folder.getChildFile ("Pack");
        pack.createDirectory();
        // The pause is noted and returns at once, without touching the event, so a 60 s pause
        // costs nothing. Batches can pause on different threads, hence the lock. With several
        // batches pausing the order of the list is open, so the tests that compare it exactly let
        // a single batch pause.
        tagger.setWaitForTesting ([this] (juce::WaitableEvent&, int ms) {
            std::lock_guard<std::mutex> hold (waitLock);
            waits.push_back (ms);
        });
    }

    void files (int count, const juce::File& in)
    {
        // The names are padded to three digits, so f000 to f999 sort in number order and the file
        // at index 60 is f060, the first of the second batch. The content is not audio; the ending
        // alone makes them count. Calling this again with the same count rewrites the same files.
        in.createDirectory();
        for (int i = 0; i < count; ++i)
            in.getChildFile ("f" + juce::String (i).paddedLeft ('0', 3) + ".wav").replaceWithText ("x");
    }
    void files (int count) { files (count, pack); }

    bool start (bool reAsk = false)
    {
        // The callbacks write to events, rows and results without a lock, and the test body reads
        // them the same way. They must therefore arrive on the message thread, while finish() is
        // running its loop.
        return tagger.start (
            pack, settings, library.vocabulary, library, reAsk,
            [this] (std::vector<SampleTags> rows, AiTagger::Progress p) {
                events.push_back ("parsed");
                parsedRows = std::move (rows);
                parsed = p;
            },
            [this] (std::vector<SampleTags> rows, AiTagger::Progress) {
                events.push_back ("batch");
                batchRows.insert (batchRows.end(), rows.begin(), rows.end());
            },
            [this] (AiTagger::Progress p) {
                events.push_back ("progress");
                progress.push_back (p);
            },
            [this] (AiTagger::Result r) {
                events.push_back ("done");
                result = std::move (r);
                ++results;
            });
    }

    /** Starts a run and drives the message loop until its result came. */
    void run (bool reAsk = false)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // run() still execute and may report follow-on failures.
        ASSERT_TRUE (start (reAsk));
        ASSERT_TRUE (finish());
    }

    bool finish (int ms = 30000)
    {
        // The loop ends as soon as results is above zero, and nothing here sets it back. A test
        // that runs twice has to zero it first, or the second finish() would return before the
        // second run is done.
        const auto until = Clock::now() + std::chrono::milliseconds (ms);
        while (results == 0 && Clock::now() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        // A further 20 ms of messages lets a late or doubled callback arrive. Without it, the
        // checks that results is 1 and that "done" is the last event could pass too early.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return results > 0;
    }

    std::vector<int> waitsSeen()
    {
        std::lock_guard<std::mutex> hold (waitLock);
        return waits;
    }

    juce::StringArray linesContaining (const juce::String& part) const
    {
        juce::StringArray out;
        for (const auto& line : logLines())
            if (line.contains (part))
                out.add (line);
        return out;
    }

    juce::StringArray linesStarting (const juce::String& head) const
    {
        juce::StringArray out;
        for (const auto& line : logLines())
            if (line.startsWith (head))
                out.add (line);
        return out;
    }

    // Declared first among these members, so JUCE's message system is up before the tagger is
    // built and is still there when the tagger is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    kobu::ai::AiSettings settings;
    kobu::ui::TagLibrary library;
    juce::File pack;
    std::mutex waitLock;
    std::vector<int> waits;
    std::vector<bool> wakes; ///< how each pause ended: woken, or ran out
    std::vector<std::string> events;
    std::vector<SampleTags> parsedRows, batchRows;
    AiTagger::Progress parsed;
    std::vector<AiTagger::Progress> progress;
    AiTagger::Result result;
    // Counts final callbacks rather than noting that one came, so a run that reported its end
    // twice would show as 2.
    int results = 0;
    // Declared last, so it is destroyed first. Its wait function and the run's callbacks use the
    // members above, which must outlive any run that is still going.
    AiTagger tagger;
};

TEST_F (TaggerRunTest, AudioFilesAreCollectedBelowTheFolderInCaseBlindOrder)
{
    // Case in the ending does not matter, and the last ending decides, so c.wav.txt is left out.
    // The file "take" has no ending but sits in a folder with a dot in its name: looking for the
    // last dot of the whole path would wrongly read the folder's name as an ending.
    pack.getChildFile ("b.WAV").replaceWithText ("x");
    pack.getChildFile ("A.aiff").replaceWithText ("x");
    pack.getChildFile ("c.wav.txt").replaceWithText ("x");
    pack.getChildFile ("notes").replaceWithText ("x");
    pack.getChildFile ("Vol.2").createDirectory();
    pack.getChildFile ("Vol.2").getChildFile ("take").replaceWithText ("x");
    pack.getChildFile ("Vol.2").getChildFile ("a.Flac").replaceWithText ("x");
    pack.getChildFile ("Deep").getChildFile ("Deeper").createDirectory();
    pack.getChildFile ("Deep").getChildFile ("Deeper").getChildFile ("z.m4a").replaceWithText ("x");
    // A link back up would walk for ever.
    ASSERT_EQ (::symlink (pack.getFullPathName().toRawUTF8(),
                          pack.getChildFile ("Deep").getChildFile ("loop").getFullPathName().toRawUTF8()),
               0);

    juce::StringArray names;
    for (const auto& path : AiTagger::collectAudioFiles (pack))
        names.add (path.fromFirstOccurrenceOf (pack.getFullPathName() + "/", false, false));
    // The whole relative path is compared without regard to case. A plain byte comparison would
    // put the capitals of Deep and Vol.2 before b.WAV.
    EXPECT_EQ (names.joinIntoString ("|"), "A.aiff|b.WAV|Deep/Deeper/z.m4a|Vol.2/a.Flac");
    // With the second argument false the subfolders are not entered, which leaves A.aiff and
    // b.WAV.
    EXPECT_EQ (AiTagger::collectAudioFiles (pack, false).size(), 2);
    EXPECT_TRUE (AiTagger::collectAudioFiles (pack.getChildFile ("missing")).isEmpty());
}

TEST_F (TaggerRunTest, SixtyOneFilesGoInTwoBatchesAndTheCallbacksComeInOrder)
{
    files (61);
    // Both batches get sixty answers, though the second holds one file. The numbers without a file
    // must be ignored, which is why the run has to end with 61 answered and not 120.
    reply ([] (const HttpRequest&) { return okReply (genresFor (1, 60)); });
    run();
    const auto requests = server->requests();
    ASSERT_EQ (requests.size(), 2u);
    // The two requests are open at once and may arrive in either order, so their sizes are sorted
    // before they are compared.
    std::vector<int> sizes { filesIn (requests[0]), filesIn (requests[1]) };
    std::sort (sizes.begin(), sizes.end());
    EXPECT_EQ (sizes, (std::vector<int> { 1, 60 }));

    ASSERT_GE (events.size(), 2u);
    EXPECT_EQ (events.front(), "parsed");
    EXPECT_EQ (events.back(), "done");
    // Each batch reports progress twice, once when it is sent and once when it has come back, so
    // two batches give four. The next test pins that order down for a single batch.
    EXPECT_EQ (std::count (events.begin(), events.end(), "progress"), 4);
    EXPECT_EQ (std::count (events.begin(), events.end(), "batch"), 2);
    EXPECT_EQ (results, 1);
    EXPECT_EQ (parsed.files, 61);
    EXPECT_EQ (parsed.toSend, 61);
    EXPECT_EQ (parsed.batches, 2);
    EXPECT_EQ (parsedRows.size(), 61u);
    EXPECT_EQ (progress.back().batchesDone, 2);
    EXPECT_EQ (progress.back().inFlight, 0);
    EXPECT_EQ (result.answered, 61);
    EXPECT_EQ (result.sent, 61);
    EXPECT_EQ (result.batches, 2);
    EXPECT_EQ (result.rows.size(), 61u);
    EXPECT_EQ (batchRows.size(), 61u);
    for (const auto& row : result.rows)
    {
        EXPECT_EQ (row.genre.value, "house");
        EXPECT_EQ (row.asked, 2);
    }
    EXPECT_TRUE (result.message.isEmpty());
}

TEST_F (TaggerRunTest, OneBatchReportsInItsExactOrder)
{
    files (3);
    reply ([] (const HttpRequest&) { return okReply (genresFor (1, 3)); });
    run();
    // The rows of a batch are delivered before the progress that counts them. The first progress
    // shows the batch in flight, the second its three answers.
    EXPECT_EQ (events, (std::vector<std::string> { "parsed", "progress", "batch", "progress", "done" }));
    EXPECT_EQ (progress[0].inFlight, 1);
    EXPECT_EQ (progress[1].answered, 3);
}

TEST_F (TaggerRunTest, AThousandFilesMakeSeventeenBatchesAndAtMostSixteenOpenAtOnce)
{
    files (1000);
    reply ([] (const HttpRequest&) {
        // 1000 files are sixteen batches of 60 and one of 40. Holding each reply for 150 ms makes
        // the requests overlap; with instant replies the peak could stay at one and the upper
        // limit would prove nothing.
        auto r = okReply (genresFor (1, 60));
        r.holdMs = 150;
        return r;
    });
    run();
    EXPECT_EQ (server->requestCount(), 17);
    EXPECT_LE (server->peakOpen(), 16);
    EXPECT_GT (server->peakOpen(), 1);
    EXPECT_EQ (result.batches, 17);
    EXPECT_EQ (result.answered, 1000);
    EXPECT_EQ (std::count (events.begin(), events.end(), "batch"), 17);
    EXPECT_EQ (results, 1);
}

TEST_F (TaggerRunTest, ASecondStartWhileRunningIsRefusedAndItsCallbacksNeverRun)
{
    files (2);
    reply ([] (const HttpRequest&) {
        // The reply is held for 300 ms so that the first run is still going when the second start
        // is tried.
        auto r = okReply (genresFor (1, 2));
        r.holdMs = 300;
        return r;
    });
    ASSERT_TRUE (start());
    bool called = false;
    EXPECT_FALSE (tagger.start (
        pack, settings, library.vocabulary, library, false,
        [&] (std::vector<SampleTags>, AiTagger::Progress) { called = true; },
        [&] (std::vector<SampleTags>, AiTagger::Progress) { called = true; },
        [&] (AiTagger::Progress) { called = true; }, [&] (AiTagger::Result) { called = true; }));
    ASSERT_TRUE (finish());
    EXPECT_FALSE (called);
    EXPECT_EQ (results, 1);
}

TEST_F (TaggerRunTest, AFolderWithoutAudioReportsNoRowsAndSendsNothing)
{
    pack.getChildFile ("readme.txt").replaceWithText ("x");
    run();
    // An empty folder still gets both its parsed and its done callback, so a caller waiting for
    // either is not left hanging. With no batch there is no progress between them.
    EXPECT_EQ (events, (std::vector<std::string> { "parsed", "done" }));
    EXPECT_TRUE (parsedRows.empty());
    EXPECT_TRUE (result.rows.empty());
    EXPECT_TRUE (result.hadKey);
    EXPECT_EQ (server->requestCount(), 0);
}

TEST_F (TaggerRunTest, RowsAreMarkedAskedWhenAtLeastHalfTheBatchWasAnswered)
{
    // The two sides of the limit for a batch of 60. With 29 answers just those 29 rows are marked.
    // With 30, exactly half, all 60 are marked, including the 30 that got no answer.
    for (const int answered : { 29, 30 })
    {
        SCOPED_TRACE (answered);
        results = 0;
        files (60);
        reply ([answered] (const HttpRequest&) { return okReply (genresFor (1, answered)); });
        run();
        int asked = 0;
        for (const auto& row : result.rows)
            asked += row.asked == 2 ? 1 : 0;
        EXPECT_EQ (asked, answered == 29 ? 29 : 60);
        EXPECT_EQ (result.answered, answered);
    }
}

TEST_F (TaggerRunTest, AReplyThatAnswersNothingFailsBothAttempts)
{
    files (60);
    // Both numbers are present but carry no value, and that counts as no answer. The reply is
    // well-formed JSON with status 200, so the failure comes from its content and not from the
    // call.
    reply ([] (const HttpRequest&) { return okReply ("{\"1\":{},\"2\":{\"g\":null}}"); });
    run();
    EXPECT_EQ (server->requestCount(), 2);
    // The single entry is the 2 s pause between the first attempt and the second. There is none
    // after the second, because the batch has then failed.
    EXPECT_EQ (waitsSeen(), (std::vector<int> { 2000 }));
    EXPECT_EQ (result.failed, 1);
    EXPECT_EQ (result.answered, 0);
    EXPECT_EQ (result.message,
               juce::String::fromUTF8 ("OpenAI answered gpt-6-luna with nothing at all for 60 samples \xe2\x80\x94 "
                                       "every file came back empty. The samples keep their name-parsed tags; try "
                                       "a smaller batch or a different model."));
    EXPECT_EQ (linesStarting ("analyze: batch at 0 attempt 2 ").size(), 1);
    // A failed batch hands over no rows, so no batch event may appear although two replies came
    // in.
    EXPECT_TRUE (events.size() >= 2 && std::count (events.begin(), events.end(), "batch") == 0);
}

TEST_F (TaggerRunTest, AnsweredRowsAreKeptUnlessEveryFileIsToBeSentAgain)
{
    files (3);
    std::vector<SampleTags> rows;
    for (const auto& path : AiTagger::collectAudioFiles (pack))
    {
        // Builds the row a past run would have left: the name's draft, marked as asked with 2,
        // with a genre from the model. "soul" differs from the "house" of the scripted reply, so
        // the value shows whether the row was kept or answered anew.
        auto row = AiTagger::nameRow (path, {});
        row.asked = 2;
        row.genre = { std::string ("soul"), 0.8f, kobu::library::TagSource::ai };
        rows.push_back (row);
    }
    library.put (rows);
    reply ([] (const HttpRequest&) { return okReply (genresFor (1, 3)); });

    run();
    EXPECT_EQ (server->requestCount(), 0);
    EXPECT_EQ (result.kept, 3);
    EXPECT_EQ (parsed.kept, 3);
    EXPECT_EQ (result.sent, 0);
    EXPECT_EQ (result.rows[0].genre.value, "soul");

    results = 0;
    // With the flag set the same library rows no longer hold files back: all three go out in one
    // request and none counts as kept.
    run (true);
    EXPECT_EQ (server->requestCount(), 1);
    EXPECT_EQ (filesIn (server->requests()[0]), 3);
    EXPECT_EQ (result.kept, 0);
    EXPECT_EQ (result.sent, 3);
    EXPECT_TRUE (linesStarting ("analyze: 3 files").joinIntoString ("\n").contains (juce::String::fromUTF8 (
        " \xc2\xb7 resend all")));
}

TEST_F (TaggerRunTest, UserAndAudioTagsOfALibraryRowSurviveTheNamePass)
{
    files (1);
    const auto path = AiTagger::collectAudioFiles (pack)[0];
    auto row = AiTagger::nameRow (path, {});
    // Two tags with stronger sources than the model's, on a row whose asked value of 1 still lets
    // it be sent. The reply offers a value for both fields and a genre, and the genre is the one
    // that gets through.
    row.instrument = { 15, 1.0f, kobu::library::TagSource::user };
    row.bpm = { 93, 0.7f, kobu::library::TagSource::audio };
    row.asked = 1;
    library.put ({ row });
    reply ([] (const HttpRequest&) { return okReply ("{\"1\":{\"in\":\"kick\",\"b\":120,\"g\":\"trap\"}}"); });
    run();
    ASSERT_EQ (parsedRows.size(), 1u);
    EXPECT_EQ (parsedRows[0].instrument.value, 15);
    EXPECT_EQ (parsedRows[0].bpm.value, 93);
    // The model's word neither replaces the user's instrument nor the measured tempo.
    EXPECT_EQ (result.rows[0].instrument.value, 15);
    EXPECT_EQ (result.rows[0].bpm.value, 93);
    EXPECT_EQ (result.rows[0].genre.value, "trap");
}

TEST_F (TaggerRunTest, RateLimitsPauseAsTheServiceAsksAndThenByDoubling)
{
    files (1);
    std::atomic<int> seen { 0 };
    reply ([&] (const HttpRequest&) {
        // The first call gets the 429 and later calls succeed. The header asks for 120 s, but a
        // pause is capped at a minute, so 60000 ms is expected. Such a wait stays within the same
        // attempt, so it counts in rateLimitWaits and leaves retried at 0.
        if (seen++ == 0)
            return HttpReply { 429, { { "Retry-After", "120" } }, "{}" };
        return okReply (genresFor (1, 1));
    });
    run();
    EXPECT_EQ (waitsSeen(), (std::vector<int> { 60000 }));
    EXPECT_EQ (result.rateLimitWaits, 1);
    EXPECT_EQ (result.retried, 0);
    EXPECT_EQ (result.answered, 1);

    // Without the header: 5, 10, 20, 40 s; the fifth 429 ends the attempt and
    // the second starts 2 s later.
    results = 0;
    waits.clear();
    seen = 0;
    reply ([&] (const HttpRequest&) {
        if (seen++ < 5)
            return HttpReply { 429, {}, "{}" };
        return okReply (genresFor (1, 1));
    });
    run();
    EXPECT_EQ (waitsSeen(), (std::vector<int> { 5000, 10000, 20000, 40000, 2000 }));
    // Five pauses were noted but four count as rate-limit waits. The last, of 2 s, stands between
    // the attempts and shows up as the one retry.
    EXPECT_EQ (result.rateLimitWaits, 4);
    EXPECT_EQ (result.retried, 1);
    EXPECT_EQ (result.failed, 0);

    // Any other failure is tried once more.
    results = 0;
    seen = 0;
    reply ([&] (const HttpRequest&) {
        if (seen++ == 0)
            return HttpReply { 500, {}, "{}" };
        return okReply (genresFor (1, 1));
    });
    run();
    EXPECT_EQ (result.retried, 1);
    EXPECT_EQ (result.failed, 0);
    EXPECT_TRUE (result.message.isEmpty());
}

TEST_F (TaggerRunTest, AnOverloadedServiceIsAskedAgainAfterOneTwoAndFourSecondsThenSaysSo)
{
    files (1);
    settings.provider = (int) Provider::Anthropic;
    settings.keys[1].set (kobu::ai::fake::kClaudeKey);
    settings.keyLoaded[1] = true;
    const std::string overloaded = R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})";
    // Built once before the handler is set, in Anthropic's reply shape, because the handler
    // answers for a different provider than okReply does.
    const auto ok = kobu::ai::fake::successBody (Provider::Anthropic, juce::String (genresFor (1, 1)));
    std::atomic<int> seen { 0 };
    reply ([&] (const HttpRequest&) {
        if (seen++ < 3)
            return HttpReply { 529, {}, overloaded };
        return HttpReply { 200, {}, ok };
    });
    run();
    EXPECT_EQ (waitsSeen(), (std::vector<int> { 1000, 2000, 4000 }));
    EXPECT_EQ (result.answered, 1);
    EXPECT_EQ (result.failed, 0);

    // Overloaded on every try: asked four times, then the batch fails with the count.
    results = 0;
    waits.clear();
    seen = 0;
    reply ([&] (const HttpRequest&) {
        ++seen;
        return HttpReply { 529, {}, overloaded };
    });
    run();
    // The pauses add up to the 7 s the message names, with the fourth call being the last. No
    // pause of 2000 follows, so a batch that stays overloaded does not get a second attempt.
    EXPECT_EQ (waitsSeen(), (std::vector<int> { 1000, 2000, 4000 }));
    EXPECT_EQ (seen.load(), 4);
    EXPECT_EQ (result.failed, 1);
    EXPECT_TRUE (result.message.startsWith ("Claude was still overloaded after being asked 4 times over 7 s."))
        << result.message;

    // A billing refusal is never asked again.
    results = 0;
    waits.clear();
    seen = 0;
    reply ([&] (const HttpRequest&) {
        ++seen;
        return HttpReply { 402, {}, R"({"type":"error","error":{"type":"billing_error","message":"no credit"}})" };
    });
    run();
    // A 402 ends things on the first call: no pause, no second attempt, and the run is marked as
    // refused rather than merely failed.
    EXPECT_TRUE (waitsSeen().empty());
    EXPECT_EQ (seen.load(), 1);
    EXPECT_TRUE (result.refused);
    EXPECT_TRUE (result.message.startsWith ("Claude: your Anthropic account is out of credit")) << result.message;
}

TEST_F (TaggerRunTest, FailuresInARowGiveUpAndARefusedKeyStartsNoFurtherBatch)
{
    files (2400); // forty batches, far more than can be in flight
    reply ([] (const HttpRequest&) { return HttpReply { 500, {}, "{}" }; });
    run();
    // Every call fails, so the run stops starting batches before it reaches the fortieth. How many
    // had been started by then depends on timing, so the checks below are tied to result.batches
    // and not to a fixed number.
    EXPECT_TRUE (result.gaveUp);
    EXPECT_LT (result.batches, 40);
    EXPECT_EQ (result.failed, result.batches);
    // Each started batch uses both its attempts. stoppedAt is the index of the first file that was
    // not sent: had 20 batches gone out, there would be 40 requests and a stop at 1200.
    EXPECT_EQ (server->requestCount(), 2 * result.batches);
    EXPECT_EQ (result.stoppedAt, 60 * result.batches);
    EXPECT_FALSE (result.message.isEmpty());
    EXPECT_TRUE (linesStarting ("analyze: done").joinIntoString ("").contains (juce::String::fromUTF8 (
        " \xc2\xb7 gave up \xc2\xb7 stopped at ")));

    results = 0;
    // The server counts requests over its whole life, so the first run's calls have to be taken
    // off before the second run is checked.
    const int before = server->requestCount();
    reply ([] (const HttpRequest&) { return HttpReply { 401, {}, "{\"error\":{\"message\":\"bad key\"}}" }; });
    run();
    EXPECT_TRUE (result.refused);
    EXPECT_LT (result.batches, 40);
    EXPECT_EQ (result.failed, result.batches);
    EXPECT_EQ (server->requestCount() - before, result.batches); // no second attempt
    // Files that were never sent still have their rows in the result, so stopping early loses none
    // of the name-parsed tags.
    EXPECT_EQ (result.rows.size(), 2400u);
}

// A failure's text is logged whole, the key hidden, and a byte of the reply
// that is not UTF-8 shows as a replacement mark where it stood.
TEST_F (TaggerRunTest, AFailureIsLoggedWholeWithTheKeyHiddenAndItsBadBytesMarked)
{
    files (2);
    // The 300 letters show that the text is not shortened. The byte e9 opens a three-byte UTF-8
    // sequence but a space follows it, so it is invalid and must turn into U+FFFD, the bytes ef bf
    // bd, with the text after it intact.
    const std::string body = "{\"error\":{\"message\":\"" + std::string (300, 'x') + " "
                             + kobu::ai::fake::kOpenAiKey.toStdString() + " caf\xe9 END\"}}";
    reply ([body] (const HttpRequest&) { return HttpReply { 400, {}, body }; });
    run();
    const auto mark = juce::String::fromUTF8 ("caf\xef\xbf\xbd END");
    const auto failed = linesStarting ("analyze: batch at 0 attempt 1 failed").joinIntoString ("\n");
    const auto done = linesStarting ("analyze: done").joinIntoString ("\n");
    for (const auto& line : { failed, done })
    {
        // The start of the key may stay readable in its place after the letters, but the complete
        // key may not appear. Both the line of the failed attempt and the closing summary are held
        // to this.
        EXPECT_TRUE (line.contains (juce::String::repeatedString ("x", 300) + " sk-p")) << line;
        EXPECT_TRUE (line.contains (mark)) << line;
        EXPECT_FALSE (line.contains (kobu::ai::fake::kOpenAiKey)) << line;
    }
}

TEST_F (TaggerRunTest, ACancelDuringAPauseEndsTheRunAtOnce)
{
    // 1020 files make 17 batches, one more than may be open at once. As no pause ends by itself,
    // the last batch cannot start before the cancel, so the summary has a place where it stopped.
    files (1020);
    // Each pause lasts until something wakes it, so the run can end only
    // through the cancel's wake, never by a pause running out.
    tagger.setWaitForTesting ([this] (juce::WaitableEvent& wake, int ms) {
        {
            // The pause is noted before it blocks and the lock is dropped first. Were it held
            // during the wait, waitsSeen() and the other pausing batches would be stuck behind it.
            std::lock_guard<std::mutex> hold (waitLock);
            waits.push_back (ms);
        }
        // A time of -1 means no limit, and the return value is true when the event was signalled.
        // An entry of true in wakes therefore shows that the pause was woken.
        const bool woken = wake.wait (-1);
        std::lock_guard<std::mutex> hold (waitLock);
        wakes.push_back (woken);
    });
    reply ([] (const HttpRequest&) { return HttpReply { 429, {}, "{}" }; });
    ASSERT_TRUE (start());
    ASSERT_TRUE (server->waitForRequests (1, 10000));
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return ! waitsSeen().empty(); })) << "the run pauses";
    tagger.cancel();
    ASSERT_TRUE (finish());
    {
        std::lock_guard<std::mutex> hold (waitLock);
        EXPECT_EQ (wakes.size(), waits.size()) << "every pause ended";
        EXPECT_EQ (std::count (wakes.begin(), wakes.end(), true), (std::ptrdiff_t) wakes.size()) << "woken";
    }
    EXPECT_TRUE (result.cancelled);
    // Batches cut off by a cancel do not count as failures, and every file still has a row in the
    // result.
    EXPECT_EQ (result.failed, 0);
    EXPECT_EQ (result.rows.size(), 1020u);
    const auto summary = linesStarting ("analyze: done").joinIntoString ("");
    EXPECT_TRUE (summary.contains (juce::String::fromUTF8 (" \xc2\xb7 cancelled"))) << summary;
    EXPECT_TRUE (summary.contains ("stopped at ")) << summary;
}

TEST_F (TaggerRunTest, DestroyingTheTaggerDuringACallReturnsPromptly)
{
    files (2);
    reply ([] (const HttpRequest&) {
        HttpReply r;
        r.silent = true;
        return r;
    });
    // A tagger of its own, so that it can be destroyed in the middle of a call while the fixture
    // lives on. The empty functions show that a caller may leave out the callbacks it does not
    // need.
    auto doomed = std::make_unique<AiTagger>();
    bool called = false;
    ASSERT_TRUE (doomed->start (
        pack, settings, library.vocabulary, library, false, {}, {}, {}, [&] (AiTagger::Result) { called = true; }));
    ASSERT_TRUE (server->waitForRequests (1, 10000));
    // The server never answers and the request's own time-out is minutes
    // away: only the destruction's cancel can end the call.
    const auto cancelledBefore = linesContaining (": cancelled after ").size();
    doomed.reset();
    // The log is checked straight after the reset, with no message loop in between, so the
    // destructor has to wait until the call has ended. The loop that follows gives a callback
    // posted earlier the chance to show itself as an error.
    EXPECT_EQ (linesContaining (": cancelled after ").size(), cancelledBefore + 1) << "the call ended by its cancel";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (called);
}

TEST_F (TaggerRunTest, TheRunLogsItsOpeningAndItsSummaryExactly)
{
    // Without a key: the audio settles the one kind the name left open, and
    // nothing more is logged.
    settings.keys[0].set ({});
    pack.getChildFile ("bass loop.wav").replaceWithText ("x");
    pack.getChildFile ("kick hit.wav").replaceWithText ("x");
    // The other two names say what they are, so their content can be a mere "x". This name says
    // nothing, so the file must hold real audio for the analysis to settle it.
    writeWav (pack.getChildFile ("thing.wav"), 0.4);
    run();
    EXPECT_FALSE (result.hadKey);
    EXPECT_EQ (logLines(),
               juce::StringArray (juce::String::fromUTF8 (
                   "analyze: 3 files under Pack \xc2\xb7 name parser done \xc2\xb7 audio asked for 1, settled 1 "
                   "\xc2\xb7 key: no \xc2\xb7 model: gpt-6-luna \xc2\xb7 3 to send, 0 already answered")));
    // Without a key nothing will go out, so the parsed progress has 0 to send and 0 batches. The
    // log line above still says 3 to send, since it counts the files that have no answer yet.
    EXPECT_EQ (parsed.toSend, 0);
    EXPECT_EQ (parsed.batches, 0);
    EXPECT_EQ (server->requestCount(), 0);
    // Row 2 is thing.wav, after bass loop and kick hit in sorted order. Its kind comes from the
    // audio.
    EXPECT_EQ (result.rows[2].kind.value, 1);
}

TEST_F (TaggerRunTest, RowsShowWhileTheNamesAreReadTheNamedOnesFirstEachOnceWithTheCount)
{
    settings.keys[0].set ({});
    for (int i = 0; i < 4; ++i)
        pack.getChildFile ("kick hit " + juce::String (i) + ".wav").replaceWithText ("x");
    // Eight whose names leave the kind open: heard, on every core.
    for (int i = 0; i < 8; ++i)
        writeWav (pack.getChildFile ("thing " + juce::String (i) + ".wav"), 0.4);
    std::vector<std::vector<SampleTags>> reads;
    std::vector<AiTagger::Progress> counts;
    // This start passes a sixth callback, which receives rows while names and audio are still
    // being read. Batch and progress are left empty, as no key means no batches.
    ASSERT_TRUE (tagger.start (
        pack, settings, library.vocabulary, library, false,
        [this] (std::vector<SampleTags> rows, AiTagger::Progress p) {
            events.push_back ("parsed");
            parsedRows = std::move (rows);
            parsed = p;
        },
        {}, {},
        [this] (AiTagger::Result r) {
            events.push_back ("done");
            result = std::move (r);
            ++results;
        },
        [&] (std::vector<SampleTags> rows, AiTagger::Progress p) {
            events.push_back ("read");
            reads.push_back (std::move (rows));
            counts.push_back (p);
        }));
    ASSERT_TRUE (finish());

    ASSERT_FALSE (reads.empty());
    EXPECT_EQ (events.front(), "read");
    EXPECT_EQ (std::count (events.begin(), events.end(), "parsed"), 1);
    EXPECT_EQ (events.back(), "done");
    // The first report holds exactly the rows the names settled, before any listening.
    ASSERT_EQ (reads[0].size(), 4u);
    for (const auto& row : reads[0])
        EXPECT_TRUE (juce::String (row.path).contains ("kick hit")) << row.path;
    EXPECT_EQ (counts[0].read, 4);
    EXPECT_EQ (counts[0].files, 12);
    std::set<std::string> seen;
    int last = 0;
    for (std::size_t r = 0; r < reads.size(); ++r)
    {
        // insert() reports false for a path that is already in the set, so a row delivered in two
        // pieces is caught. The running count may stay level or rise, and never reaches 12 here
        // because the final piece comes with the parsed callback.
        for (const auto& row : reads[r])
            EXPECT_TRUE (seen.insert (row.path).second) << "read twice: " << row.path;
        EXPECT_GE (counts[r].read, last);
        EXPECT_LT (counts[r].read, 12) << "the last piece comes with all the names";
        last = counts[r].read;
    }
    EXPECT_EQ (parsed.read, 12);
    ASSERT_EQ (parsedRows.size(), 12u);
    int heard = 0;
    for (const auto& row : parsedRows)
        heard += juce::String (row.path).contains ("thing") && row.kind.value == 1 ? 1 : 0;
    EXPECT_EQ (heard, 8);
    EXPECT_EQ (linesContaining ("audio asked for 8, settled 8").size(), 1);
}

TEST_F (TaggerRunTest, ARateLimitOfTheSecondBatchAndTheSummaryLine)
{
    files (120);
    settings.keys[0].set (kobu::ai::fake::kOpenAiKey);
    // The clock is read by the run and moved by the server's handler, hence the atomic. It jumps
    // from 1000 to 13345 on the first request, so the run lasts exactly 12345 ms, which is logged
    // as 12.3 s.
    std::atomic<double> clockMs { 1000.0 };
    tagger.setClockForTesting ([&] { return clockMs.load(); });
    std::atomic<int> limited { 0 };
    reply ([&] (const HttpRequest& r) {
        clockMs = 13345.0;
        // f060 is the first name of the second batch, the one logged as "batch at 60". The counter
        // is touched only when the name matches, so requests of the other batch cannot use up the
        // single 429.
        if (r.body.find (" f060") != std::string::npos && limited++ == 0)
            return HttpReply { 429, { { "Retry-After", "3" } }, "{}" };
        return okReply (genresFor (1, 60));
    });
    run();
    EXPECT_EQ (linesStarting ("analyze: batch at 60 rate-limited"),
               juce::StringArray ("analyze: batch at 60 rate-limited, retry after 3000 ms"));
    EXPECT_EQ (waitsSeen(), (std::vector<int> { 3000 }));
    EXPECT_EQ (linesStarting ("analyze: done"),
               juce::StringArray (juce::String::fromUTF8 (
                   "analyze: done \xc2\xb7 120 tagged, 120 answered by the model of 120 sent, 0 kept from before "
                   "\xc2\xb7 2 batches, 0 failed, 0 retried, 1 rate-limit waits \xc2\xb7 12.3 s")));
    EXPECT_NEAR (result.seconds, 12.345, 1e-9);
}
} // namespace

namespace
{
juce::String benchHead (const juce::String& rest) { return juce::String::fromUTF8 ("bench OpenAI ") + rest; }

const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

TEST_F (TaggerRunTest, TheBenchSendsTheFirstSixtyFilesInOneRequest)
{
    // No folder: nothing sent; blanks choose the settings' tagger model.
    EXPECT_EQ (AiTagger::bench ({}, settings, "  ", {}), benchHead ("gpt-6-luna: 0 files under ") + dot
                                                             + "no audio files");
    EXPECT_EQ (server->requestCount(), 0);

    files (200);
    reply ([] (const HttpRequest&) { return okReply ("{\"1\":{\"g\":\"house\",\"s\":[\"warm\"]},\"2\":{\"in\":\"kick\"}}"); });
    // The blanks around the model name have to be trimmed, as the line is expected to begin with
    // "gpt-x:". Of the 200 files just f000 to f059 may go out, which the searches for f059 and
    // f060 check at the edge.
    const auto line = AiTagger::bench (pack, settings, " gpt-x ", {});
    ASSERT_EQ (server->requestCount(), 1);
    const auto request = server->requests()[0];
    EXPECT_EQ (filesIn (request), 60);
    EXPECT_NE (request.body.find (" f000"), std::string::npos);
    EXPECT_NE (request.body.find (" f059"), std::string::npos);
    EXPECT_EQ (request.body.find (" f060"), std::string::npos);
    EXPECT_TRUE (line.startsWith (benchHead ("gpt-x: 60 files under Pack") + dot)) << line;
    EXPECT_TRUE (line.contains (dot + "answered 2 of 60" + dot + "genre on 1" + dot + "style on 1" + dot
                                + "corrected 1 draft fields"))
        << line;
    EXPECT_EQ (kobu::readDiagnostics().contains (line), true);
}

TEST_F (TaggerRunTest, TheBenchCountsCharactersAndReportsTheFirstLineOfAFailure)
{
    // Accented letters take two bytes each in UTF-8, so the prompt has fewer characters than
    // bytes. Without them a count of bytes would pass this test too, and the ASSERT_NE below makes
    // sure that the two differ.
    pack.getChildFile (juce::String::fromUTF8 ("Caf\xc3\xa9 Kl\xc3\xa4nge.wav")).replaceWithText ("x");
    // This text is 16 characters long but 18 bytes, as each of the two accented letters takes two.
    // The line must report 16.
    const auto modelText = juce::String::fromUTF8 ("{\"1\":{\"t\":\"\xc3\xa9\xc3\xa9\"}}");
    reply ([modelText] (const HttpRequest&) { return okReply (modelText.toStdString()); });
    const auto line = AiTagger::bench (pack, settings, {}, {});
    const auto files = AiTagger::collectAudioFiles (pack);
    const auto user = AiTagger::userPrompt (files, { AiTagger::nameRow (files[0], {}) }, pack);
    ASSERT_NE (user.length(), (int) user.getNumBytesAsUTF8());
    EXPECT_TRUE (line.contains (dot + juce::String (modelText.length()) + " reply chars (prompt "
                                + juce::String (user.length()) + " + system "
                                + juce::String (AiTagger::systemPrompt ({}).length()) + ")"))
        << line;

    // A failure's text of two lines: only its first is reported.
    reply ([] (const HttpRequest&) { return HttpReply { 429, {}, "{\"error\":{\"message\":\"slow down\"}}" }; });
    juce::String replyText, errorText;
    kobu::ai::AiCallResult call;
    // The same failure is fetched by a direct call to learn its full text, so the expectation
    // follows the wording in use. The check for a line break afterwards makes sure that there is
    // something for the bench to cut.
    ASSERT_FALSE (kobu::ai::callService (Provider::OpenAI, kobu::ai::fake::kOpenAiKey, {}, "s", "u", replyText,
                                         errorText, call, {}));
    ASSERT_TRUE (errorText.containsChar ('\n'));
    const auto failed = AiTagger::bench (pack, settings, {}, {});
    EXPECT_TRUE (failed.contains (dot + "failed after ")) << failed;
    EXPECT_TRUE (failed.endsWith (" s: " + errorText.upToFirstOccurrenceOf ("\n", false, false))) << failed;
    EXPECT_FALSE (failed.containsAnyOf ("\r\n"));
}
} // namespace

namespace
{
TEST_F (TaggerRunTest, AKitsOwnFileKeepsItsEffectsEffects)
{
    const auto kit = pack.getChildFile ("drumkits").getChildFile ("HardElectro1");
    ASSERT_TRUE (kit.createDirectory());
    const auto fx = kit.getChildFile ("xFX_6.flac"), kick = kit.getChildFile ("HardHse_K_02.flac");
    fx.replaceWithText ("not audio");
    kick.replaceWithText ("not audio");
    // Asked before the kit's file exists, so the name alone decides. The later calls for the same
    // path must notice the new drumkit.xml, so the first answer may not be remembered as final.
    EXPECT_EQ (AiTagger::nameRow (fx.getFullPathName(), {}).instrument.value, 4) << "without the kit's file: a hit";

    kit.getChildFile ("drumkit.xml")
        .replaceWithText ("<drumkit_info><instrumentList>"
                          "<instrument><filename>xFX_6.flac</filename><name>FX</name></instrument>"
                          "<instrument><filename>HardHse_K_02.flac</filename><name>Kick 1</name></instrument>"
                          "</instrumentList></drumkit_info>");
    EXPECT_EQ (AiTagger::nameRow (fx.getFullPathName(), {}).instrument.value, 17);
    EXPECT_EQ (AiTagger::nameRow (fx.getFullPathName(), {}).kind.value, 1) << "still one of the kit's hits";
    EXPECT_EQ (AiTagger::nameRow (kick.getFullPathName(), {}).instrument.value, 0);
}

// What an analysis leaves in tags.csv is what the next start reads: every
// row carries its file's stamp, so that start holds each row against its file
// and finds nothing to write back. A file changed since its old row was
// measured still has those measures dropped at that start.
class TaggerTableTest : public TaggerRunTest
{
protected:
    /** The run's rows merged and saved as the samples page does. */
    void analyseInto (kobu::ui::TagLibrary& table)
    {
        // Sixty answers are enough for the few files of these tests. The parsed rows are put first
        // and the final rows after them; both cover the same paths, so the table must end with one
        // row a file, which the callers check by its size.
        reply ([] (const HttpRequest&) { return okReply (genresFor (1, 60)); });
        run();
        table.put (parsedRows);
        table.put (result.rows);
        ASSERT_TRUE (table.saveTags());
    }

    // Lies beside Pack and not below it, so the saved table is not in the folder being analysed.
    juce::File data() const { return folder.getChildFile ("data"); }
};

TEST_F (TaggerTableTest, AStartRightAfterAnAnalysisWritesNoTableAndRetagsNoRow)
{
    // A name that says the kind, a sound whose name leaves it to the audio,
    // and a kit's effect that only the kit's own file names.
    pack.getChildFile ("kick hit.wav").replaceWithText ("x");
    writeWav (pack.getChildFile ("f000.wav"), 0.4);
    const auto kit = pack.getChildFile ("drumkits").getChildFile ("HardElectro1");
    ASSERT_TRUE (kit.createDirectory());
    kit.getChildFile ("xFX_6.flac").replaceWithText ("x");
    kit.getChildFile ("drumkit.xml")
        .replaceWithText ("<drumkit_info><instrumentList>"
                          "<instrument><filename>xFX_6.flac</filename><name>FX</name></instrument>"
                          "</instrumentList></drumkit_info>");

    kobu::ui::TagLibrary analysed (data().getFullPathName().toStdString(), {});
    analyseInto (analysed);
    ASSERT_EQ (analysed.size(), 3u);
    for (const auto& row : analysed.rows())
        EXPECT_EQ (row.fileKey, kobu::fileKey (row.path)) << row.path;
    // Text and time are both taken before the second library is opened. Equal text alone would not
    // reveal a table that was rewritten with the same content; the time and the write count would.
    const juce::File tags (analysed.tagsFile());
    const auto written = tags.loadFileAsString();
    const auto writtenAt = tags.getLastModificationTime();

    kobu::ui::TagLibrary start (analysed.dataFolder(), {});
    EXPECT_EQ (start.load(), "");
    EXPECT_EQ (start.tagWrites(), 0);
    EXPECT_EQ (tags.loadFileAsString(), written);
    EXPECT_EQ (tags.getLastModificationTime(), writtenAt);
    EXPECT_EQ (start.rows(), analysed.rows());
}

TEST_F (TaggerTableTest, AFileChangedSinceItsRowWasMeasuredIsMeasuredAgainAfterTheAnalysis)
{
    const auto file = pack.getChildFile ("f000.wav");
    writeWav (file, 0.4);
    auto old = AiTagger::nameRow (file.getFullPathName(), {});
    old.bright = { 0.25f, 1.0f, kobu::library::TagSource::audio };
    old.seconds = { 0.4f, 1.0f, kobu::library::TagSource::duration };
    // The stamp is taken while the short file is still there, tying the two measures to it. The
    // row goes into the library the run reads, and the file is then replaced by a 1.5 s one, whose
    // key must differ for the test to mean anything.
    old.fileKey = kobu::fileKey (old.path);
    library.put ({ old });
    writeWav (file, 1.5);
    ASSERT_NE (kobu::fileKey (old.path), old.fileKey);

    kobu::ui::TagLibrary analysed (data().getFullPathName().toStdString(), {});
    analyseInto (analysed);
    ASSERT_EQ (analysed.size(), 1u);
    // The run keeps the old stamp along with the old measures. A fresh stamp here would make the
    // stale values look current, and the next load would have no way to tell.
    EXPECT_EQ (analysed.rows()[0].fileKey, old.fileKey) << "the stamp its measures were taken under";

    kobu::ui::TagLibrary start (analysed.dataFolder(), {});
    EXPECT_EQ (start.load(), "");
    ASSERT_EQ (start.size(), 1u);
    // The load compares the stamp with the file, drops the brightness, stamps the row anew and
    // saves the table once. That single write is the counterpart to the zero writes of the test
    // before.
    EXPECT_FALSE (start.rows()[0].bright.value.has_value());
    EXPECT_EQ (start.rows()[0].fileKey, kobu::fileKey (old.path));
    EXPECT_EQ (start.tagWrites(), 1);
}
} // namespace
