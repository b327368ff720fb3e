/*
 * Exercises one AiProducer through its open members: construction, setters, the stock count over a
 * tag library, and what its destructor does to calls still under way. The first three tests need
 * no network. The others run against the fixture's loopback HTTP server, where a silent or slow
 * reply holds a call open while the producer is destroyed, or where a hook takes the calls and the
 * server must see none. Callbacks arrive through the JUCE message queue, so the tests pump it with
 * runFor before judging what did or did not run.
 */
#include "producer/AiProducer.h"

#include "ai/AiClientFixture.h"
#include "ai/AiSettings.h"
#include "kobu/library/KitPadNames.h"
#include "kobu/library/TagLibrary.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::AiProducer;
using kobu::ui::TagLibrary;

namespace
{
// Runs the message loop on the calling thread for that long, so posted callbacks are delivered
// inside this call. It needs JUCE's message manager set up first, which the
// ScopedJuceInitialiser_GUI in a test does.
void runFor (int ms) { juce::MessageManager::getInstance ()->runDispatchLoopUntil (ms); }

/** Keeps every line written to the JUCE logger. */
class KeptLog : public juce::Logger
{
public:
    // JUCE keeps a bare pointer to the current logger, so the destructor has to withdraw it before
    // the object goes.
    KeptLog () { juce::Logger::setCurrentLogger (this); }
    ~KeptLog () override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        // Messages can come from the producer's threads while the test's thread reads, so both
        // sides take the lock and the reader gets a copy.
        std::lock_guard<std::mutex> hold (lock);
        text << message << "\n";
    }
    juce::String all ()
    {
        std::lock_guard<std::mutex> hold (lock);
        return text;
    }

private:
    std::mutex lock;
    juce::String text;
};

// One line of the stock table in short form. An empty optional or a null root leaves that tag
// unset in the SampleTags row; the sources tell a tag heard in the audio from one taken from the
// file name.
struct RowFacts
{
    const char* path;
    std::optional<int> instrument, kind;
    const char* root = nullptr;
    TagSource rootSource = TagSource::filename;
    std::optional<int> voicing = std::nullopt;
    TagSource voicingSource = TagSource::filename;
};

SampleTags rowOf (const RowFacts& s)
{
    SampleTags r;
    r.path = s.path;
    // The values are tested for presence, not for truth: instrument 0 and kind 0 are real values
    // and must reach the row.
    if (s.instrument)
        r.instrument = { *s.instrument, 0.9f, TagSource::filename };
    if (s.kind)
        r.kind = { *s.kind, 0.9f, TagSource::filename };
    if (s.root)
        r.root = { std::string (s.root), 0.9f, s.rootSource };
    if (s.voicing)
        r.voicing = { *s.voicing, 0.9f, s.voicingSource };
    return r;
}
} // namespace

TEST (AiProducerObject, ConstructsIdleAndDestroysAtOnce)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto producer = std::make_unique<AiProducer> ();
    EXPECT_EQ (producer->pool.getNumThreads (), 5);
    EXPECT_EQ (producer->getThreadName (), "kobu-ai-producer");
    EXPECT_EQ (producer->fillsWriter, -1);
    EXPECT_EQ (producer->fillCount, 0);
    EXPECT_EQ (producer->progressionQuery.genre, -1);
    EXPECT_EQ (producer->progressionQuery.count, 6);
    EXPECT_EQ (producer->provider, kobu::ai::Provider::OpenAI);
    ASSERT_NE (producer->alive, nullptr);
    EXPECT_TRUE (producer->alive->load ());
    EXPECT_FALSE (producer->running.load ());
    EXPECT_FALSE (producer->cancelled.load ());
    EXPECT_EQ (producer->pending.load (), 0);
    EXPECT_EQ (producer->callCount.load (), 0);
    EXPECT_FALSE (producer->isThreadRunning ());
    EXPECT_FALSE (producer->served.has_value ());
    EXPECT_FALSE (producer->calculator.has_value ());
    for (bool b : producer->fillBand)
        EXPECT_FALSE (b);
    EXPECT_EQ (producer->writtenParts[0].lengthBeats, 16.0);
}

TEST (AiProducerObject, SettersKeepCopiesAndClear)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AiProducer producer;
    kobu::library::ServedMemory memory;
    memory.remember ("/l/a.wav");
    producer.setSeed (42, &memory);
    // This path is remembered after the call, so it shows up in the producer only if the producer
    // kept the caller's pointer instead of a copy.
    memory.remember ("/l/b.wav");
    EXPECT_EQ (producer.seed, 42);
    ASSERT_TRUE (producer.served.has_value ());
    EXPECT_TRUE (producer.served->contains ("/l/a.wav"));
    EXPECT_FALSE (producer.served->contains ("/l/b.wav"));
    // A null memory clears the one kept before rather than leaving it in place.
    producer.setSeed (7, nullptr);
    EXPECT_EQ (producer.seed, 7);
    EXPECT_FALSE (producer.served.has_value ());

    kobu::library::FitContext context;
    context.strips.resize (2);
    producer.setCalculator (context);
    ASSERT_TRUE (producer.calculator.has_value ());
    EXPECT_EQ (producer.calculator->strips.size (), 2u);
    producer.setCalculator ({});
    EXPECT_FALSE (producer.calculator.has_value ());

    producer.setGrooveLookup (
        [] (const std::string& p) -> std::optional<kobu::groove::Groove>
        {
            if (p != "/l/drums.wav")
                return std::nullopt;
            kobu::groove::Groove g;
            g.swing16 = 57.0;
            return g;
        });
    producer.setFxShapeLookup ([] (const std::string&) { return std::optional<kobu::fx::FxShape> {}; });
    producer.setModelHook (
        [] (const juce::String& label, const juce::String&, const juce::String&, juce::String& reply,
            juce::String&)
        {
            reply = "heard " + label;
            return true;
        });
    ASSERT_TRUE (producer.grooveLookup && producer.fxShapeLookup && producer.modelHook);
    EXPECT_DOUBLE_EQ (producer.grooveLookup ("/l/drums.wav")->swing16, 57.0);
    EXPECT_FALSE (producer.grooveLookup ("/l/keys.wav").has_value ());
    juce::String reply, error;
    // With a hook set, the reply comes from it and neither network nor key is needed; the call
    // still counts in callCount.
    EXPECT_TRUE (producer.callModel ("producer", "s", "u", reply, error, AiProducer::kPlanAfterTimeOut));
    EXPECT_EQ (reply, "heard producer");
    EXPECT_EQ (producer.callCount.load (), 1);
}

TEST (AiProducerObject, StockCounts)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr auto AU = TagSource::audio;
    // instrument 0 is the kick, 13 chords, 10 and up pitched.
    const std::vector<RowFacts> table = {
        { "/l/kick1.wav", 0, 1 }, // kick one-shot
        { "/l/kick2.wav", 0, std::nullopt }, // kick, kind undecided
        { "/l/drums.wav", 0, 0 }, // drum loop
        { "/l/bass1.wav", 11, 1, "C" }, // stated root: rooted
        { "/l/bass2.wav", 11, std::nullopt, "C" }, // undecided kind: not rooted
        { "/l/bass3.wav", 11, 1, "D", AU, 0, AU }, // heard root, heard mono: rooted
        { "/l/bass4.wav", 11, 1, "D", AU, 1, AU }, // heard root, heard poly: not rooted
        { "/l/bass5.wav", 11, 1, "E", AU, 1, TagSource::filename }, // poly by name only: rooted
        { "/l/chord1.wav", 13, 1, "F", AU }, // heard root on chords: not rooted
        { "/l/chord2.wav", 13, 1, "F" }, // stated root on chords: rooted
        { "/l/perc.wav", 5, 1, "G" }, // below 10: never rooted
        { "/l/keys.wav", 12, 0, nullptr, TagSource::filename, 1, AU }, // heard poly loop
        { "/l/lead.wav", 15, 0, nullptr, TagSource::filename, 0, AU }, // heard mono loop
        { "/l/pad.wav", 16, 0, nullptr, TagSource::filename, 1 }, // voicing by name: not heard
        { "/l/odd.wav", 16, std::nullopt, nullptr, TagSource::filename, 1,
            AU }, // undecided: not a heard loop
        { "/l/wild.wav", 18, 0 }, // outside 0..17: counts nowhere
        { "/l/none.wav", std::nullopt, 1 }, // no instrument: counts nowhere
    };
    std::vector<SampleTags> rows;
    for (const auto& facts : table)
        rows.push_back (rowOf (facts));
    TagLibrary library;
    library.put (rows);

    AiProducer producer;
    producer.countStock (library);

    // samplesForPad gives the expected figure pad by pad, so the table needs no pad numbers kept
    // by hand.
    for (int p = 0; p < AiProducer::kPads; ++p)
        EXPECT_EQ (producer.padStock[(size_t)p], (int)kobu::library::samplesForPad (library, p).size ()) << p;
    EXPECT_GE (producer.padStock[0], 1);
    int lit = 0;
    for (int n : producer.padStock)
        lit += n > 0 ? 1 : 0;
    EXPECT_EQ (producer.padsWithStock, lit);

    EXPECT_EQ (producer.oneShotStock[0], 2);
    EXPECT_EQ (producer.loopStock[0], 1);
    // The five bass rows count as one-shots, the undecided bass2 among them; rooted are bass1,
    // bass3 and bass5, which gives 3.
    EXPECT_EQ (producer.oneShotStock[11], 5);
    EXPECT_EQ (producer.rootedOneShotStock[11], 3);
    EXPECT_EQ (producer.oneShotStock[13], 2);
    EXPECT_EQ (producer.rootedOneShotStock[13], 1);
    EXPECT_EQ (producer.oneShotStock[5], 1);
    EXPECT_EQ (producer.rootedOneShotStock[5], 0);
    EXPECT_EQ (producer.loopStock[12], 1);
    EXPECT_EQ (producer.loopStock[15], 1);
    // pad.wav has kind 0 and counts as a loop; odd.wav has no kind and falls to the one-shots, as
    // kick2 did for the kick.
    EXPECT_EQ (producer.loopStock[16], 1);
    EXPECT_EQ (producer.oneShotStock[16], 1);
    int total = 0;
    for (int i = 0; i < AiProducer::kInstruments; ++i)
        total += producer.oneShotStock[(size_t)i] + producer.loopStock[(size_t)i];
    // The table has 17 rows; wild.wav and none.wav drop out, so one-shots and loops together come
    // to 15.
    EXPECT_EQ (total, (int)table.size () - 2);

    // A heard loop needs kind 0 and a voicing found in the audio. pad.wav misses the second and
    // odd.wav the first, so two paths remain, in table order.
    std::vector<std::string> heard;
    for (const auto& r : producer.heardLoops)
        heard.push_back (r.path);
    EXPECT_EQ (heard, (std::vector<std::string> { "/l/keys.wav", "/l/lead.wav" }));
    ASSERT_EQ (producer.drumLoops.size (), 1u);
    EXPECT_EQ (producer.drumLoops[0].path, "/l/drums.wav");

    // A second count starts over.
    producer.countStock (TagLibrary {});
    EXPECT_EQ (producer.oneShotStock[11], 0);
    EXPECT_EQ (producer.padsWithStock, 0);
    EXPECT_TRUE (producer.heardLoops.empty ());
}

using kobu::ai::fake::AiCallTest;
using AiProducerCalls = AiCallTest;

TEST_F (AiProducerCalls, DestroyingDuringTheProducerCallDropsResultsAndEndsTheCall)
{
    juce::ScopedJuceInitialiser_GUI juce;
    reply (
        [] (const kobu::ai::fake::HttpRequest&)
        {
            kobu::ai::fake::HttpReply r;
            r.silent = true;
            return r;
        });
    // Installed before the producer exists, so it is in place when the destructor stops the
    // threads; JUCE logs a line when it has to kill one.
    KeptLog log;
    kobu::ai::AiSettings settings;
    settings.keys[0].set (kobu::ai::fake::kOpenAiKey);
    settings.keyLoaded[0] = true;

    auto producer = std::make_unique<AiProducer> ();
    bool lateCallbackRan = false, anyCallback = false;
    AiProducer::Callbacks cb;
    cb.onFailed = [&] (juce::String) { anyCallback = true; };
    cb.onDone = [&] { anyCallback = true; };
    ASSERT_TRUE (
        producer->start ("a dark house track", TagLibrary {}, settings, {}, {}, {}, {}, std::move (cb)));
    EXPECT_FALSE (producer->start ("again", TagLibrary {}, settings, {}, {}, {}, {}, {}));
    // The request has to reach the server first; otherwise the destructor might run before there
    // is a call to cancel.
    ASSERT_TRUE (server->waitForRequests (1, 10000));
    EXPECT_EQ (producer->apiKey, kobu::ai::fake::kOpenAiKey);

    // Posted just before the destructor: it must be dropped on arrival.
    producer->post ([&] { lateCallbackRan = true; });
    // The flag is read after the producer is gone, so this handle to it is taken before the reset.
    auto flag = producer->alive;
    // The server never answers and the request's own time-out is minutes
    // away: only the destruction's cancel can end the call.
    producer.reset ();
    const auto lines = logLines ().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains (": cancelled after ")) << lines;
    EXPECT_FALSE (flag->load ());
    // Pumping gives a wrongly kept message its chance to run; without it the two checks below
    // would pass whatever had been queued.
    runFor (100);
    EXPECT_FALSE (lateCallbackRan);
    EXPECT_FALSE (anyCallback);
    EXPECT_FALSE (log.all ().contains ("killing thread by force")) << log.all ();
}

TEST_F (AiProducerCalls, DestroyingDuringAPoolCallEndsIt)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto ok = kobu::ai::fake::successBody (kobu::ai::Provider::OpenAI, "late");
    reply (
        [=] (const kobu::ai::fake::HttpRequest&)
        {
            kobu::ai::fake::HttpReply r { 200, {}, ok };
            // Held for 20 s, the success reply is still outstanding when the producer goes, so a
            // true result would mean that the destructor waited for it.
            r.holdMs = 20000;
            return r;
        });
    KeptLog log;
    auto producer = std::make_unique<AiProducer> ();
    producer->apiKey = kobu::ai::fake::kOpenAiKey;
    std::atomic<bool> callReturned { false }, callSucceeded { false };
    producer->pool.addJob (
        [&, p = producer.get ()]
        {
            juce::String text, error;
            callSucceeded = p->callModel ("writer", "s", "u", text, error, AiProducer::kWriterAfterTimeOut);
            callReturned = true;
        });
    ASSERT_TRUE (server->waitForRequests (1, 10000));
    producer.reset ();
    // The job writes to locals of this test and uses the producer, so the destructor must not
    // return before the job has.
    EXPECT_TRUE (callReturned.load ());
    EXPECT_FALSE (callSucceeded.load ()) << "the call ended before the reply it waited for";
    EXPECT_TRUE (server->waitForClientsGone (1, 20000));
    EXPECT_FALSE (log.all ().contains ("killing thread by force")) << log.all ();
}

TEST_F (AiProducerCalls, TheHookTakesEveryCallAndNoKeyIsRead)
{
    juce::ScopedJuceInitialiser_GUI juce;
    kobu::ai::AiSettings settings;
    settings.keys[0].set (kobu::ai::fake::kOpenAiKey);
    settings.keyLoaded[0] = true;
    AiProducer producer;
    std::atomic<int> hookCalls { 0 };
    producer.setModelHook (
        [&] (
            const juce::String&, const juce::String&, const juce::String&, juce::String& reply, juce::String&)
        {
            ++hookCalls;
            reply = "{}";
            return true;
        });
    bool done = false;
    AiProducer::Callbacks cb;
    cb.onDone = [&] { done = true; };
    ASSERT_TRUE (producer.start ("brief", TagLibrary {}, settings, {}, {}, {}, {}, std::move (cb)));
    // The settings hold a loaded key, but with a hook in place start leaves it unread.
    EXPECT_TRUE (producer.apiKey.isEmpty ());
    // onDone comes through the message queue, so the loop is pumped in 10 ms steps, for about 5 s
    // at most.
    for (int i = 0; i < 500 && !done; ++i)
        runFor (10);
    EXPECT_TRUE (done);
    EXPECT_FALSE (producer.running.load ());
    // The reply {} names no genre and no slots, so the build ends after its first call.
    EXPECT_EQ (producer.callCount.load (), 1);

    producer.callCount = 0;
    // Five pool threads make 200 calls each at the same time; the expected 1000 comes out only if
    // the count loses no increment.
    for (int j = 0; j < AiProducer::kPoolThreads; ++j)
        producer.pool.addJob (
            [&producer]
            {
                for (int i = 0; i < 200; ++i)
                {
                    juce::String text, error;
                    producer.callModel ("writer", "s", "u", text, error, AiProducer::kWriterAfterTimeOut);
                }
            });
    // The count may be read only once the queue is empty; getNumJobs still includes a job that is
    // running.
    while (producer.pool.getNumJobs () > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_EQ (producer.callCount.load (), 1000);
    EXPECT_EQ (server->requestCount (), 0);
}
