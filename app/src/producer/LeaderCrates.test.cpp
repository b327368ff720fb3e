/*
 * Checks what the track builder gets from the producer around a writer's answer: strip queries
 * carrying the writer's words, crates for a kit's pads, and a single leader written outside the
 * build. The first two are called as static functions on hand-made plans. The leader tests run a
 * real producer whose model call is replaced by a hook: writeLeader changes the plan and queues a
 * job, the job calls the hook on a pool thread, and the completion comes back through the message
 * loop. These tests must therefore pump that loop before they can see a result.
 */
#include "kobu/library/TagLibrary.h"
#include "producer/AiProducer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>

using kobu::library::Crate;
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::AiProducer;

namespace
{
// With a null style the row's style is left unset, which gives the kit test rows that no style
// word matches.
SampleTags oneShot (const std::string& path, int instrument, const char* style)
{
    SampleTags row;
    row.path = path;
    row.instrument = { instrument, 0.9f, TagSource::filename };
    row.kind = { 1, 0.9f, TagSource::filename };
    if (style != nullptr)
        row.style = { std::string (style), 0.9f, TagSource::folder };
    return row;
}

/** Runs the message loop until done() or about ten seconds have passed. */
bool runUntil (const std::function<bool ()>& done)
{
    for (int i = 0; i < 1000 && !done (); ++i)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
    // Asked once more after the loop, so a completion that arrived in the very last turn still
    // counts.
    return done ();
}

/** A built plan: drums on 0, bass on 1 leading as the build's master, a
    melody on 4 as its second hero, strip 6 with no writer. */
AiProducer::Sheet builtPlan ()
{
    AiProducer::Sheet plan;
    plan.request.root = "A";
    plan.request.scale = "minor";
    plan.slots[0].instrument = 0;
    plan.slots[1].instrument = 11;
    plan.slots[4].instrument = 14;
    plan.slots[6].instrument = 16;
    // Indexed by strip. Strip 4 belongs to writer 3, the number the results below must carry; the
    // -1 at strip 6 makes writeLeader skip the model call.
    plan.writers = { 0, 1, -1, -1, 3, -1, -1, -1 };
    plan.roles = { 5, 2, 0, 0, 3, 0, 7, 0 };
    plan.master = 1;
    plan.hero2 = 4;
    plan.anchor = kobu::library::Anchor::BassMelody;
    return plan;
}

/** The model calls a leader made, answered by the test. */
struct LeaderCalls
{
    // The hook runs on a pool thread while the test owns this object, so the two lists are filled
    // under the lock.
    std::mutex lock;
    std::vector<std::string> labels, users;
    bool ok = true;
    // The grid has sixteen steps, eight digits and eight dots; the digits become the eight notes
    // expected of strip 4.
    juce::String answer = R"({"slots":[{"slot":4,"style":["dark"],"grid":"0 . 3 . 5 . 7 . 0 . 3 . 5 . 7 ."}]})";

    AiProducer::ModelHook hook ()
    {
        // The hook keeps a pointer to this object, which therefore has to outlive any call the
        // producer makes.
        return [this] (const juce::String& label, const juce::String&, const juce::String& user,
                   juce::String& reply, juce::String& error)
        {
            std::lock_guard<std::mutex> hold (lock);
            labels.push_back (label.toStdString ());
            users.push_back (user.toStdString ());
            // The valid reply is handed over even when ok is false, so the failure case also shows
            // that a failed call's reply is not parsed.
            reply = answer;
            error = ok ? "" : "the service refused the key";
            return ok;
        };
    }
};

/** The plan fields a leader changes for its call. */
void expectPlanBack (const AiProducer::Sheet& now, const AiProducer::Sheet& before)
{
    EXPECT_EQ (now.master, before.master);
    EXPECT_EQ (now.hero2, before.hero2);
    EXPECT_EQ (now.anchor, before.anchor);
    EXPECT_EQ (now.pickPaths, before.pickPaths);
    // writeLeader reads the writers without changing them; they must come through the copy and
    // restore as well.
    EXPECT_EQ (now.writers, before.writers);
}

// Marks a wild row with a star, so two crates compare equal only if their paths, wild flags and
// order all agree.
std::vector<std::string> paths (const Crate& crate)
{
    std::vector<std::string> out;
    for (const auto& [row, wild] : crate)
        out.push_back (row->path + (wild ? "*" : ""));
    return out;
}
} // namespace

TEST (LeaderCrates, WithWriterStylesAsksOnlyForTheCoveredSampleStrips)
{
    AiProducer::Sheet plan;
    plan.request.genre = "house";
    AiProducer::SectionResult result;
    // Its values don't matter: withWriterStyles asks only whether a strip's list of notes is
    // empty.
    const kobu::Note note { 0.0, 1.0, 0, 0.8f };
    struct Strip
    {
        const char* what;
        bool covered;
        int engine;
        bool notesOnly;
        // Having a value at all is what asks for a loop; the number itself is not looked at.
        std::optional<int32_t> voicing;
        bool playsNotes;
        bool wroteNotes;
        std::vector<std::string> styles; ///< the writer's words
        // What the strip then asks.
        int instrument;
        std::vector<std::string> words;
        bool sequenced;
    };
    // One row per strip, the row's index being the strip. In the first, the voicing wins over the
    // written note, so sequenced is false. In the third there is no voicing and the strip plays no
    // notes itself, but one was written: not a loop, and (false or true), gives true. Empty
    // writer's words leave the plan's "own" in place. The last four each fail one condition for
    // being asked at all.
    const std::vector<Strip> table = {
        { "a POLY loop stays a loop though notes were written", true, 0, false, 1, false, true, { "warm" }, 11,
            { "warm" }, false },
        { "a strip that plays notes stays a one-shot with none written", true, 0, false, {}, true, false, {}, 11,
            { "own" }, true },
        { "written notes ask for a one-shot", true, 0, false, {}, false, true, { "dark", "wide" }, 11,
            { "dark", "wide" }, true },
        { "no notes on a strip that plays none: not a one-shot", true, 0, false, {}, false, false, {}, 11,
            { "own" }, false },
        { "not covered", false, 0, false, {}, true, true, { "warm" }, -1, { "own" }, true },
        { "notes only", true, 0, true, {}, true, true, { "warm" }, -1, { "own" }, true },
        { "a synth", true, 1, false, {}, true, true, { "warm" }, -1, { "own" }, true },
        { "a kit", true, 2, false, {}, true, true, { "warm" }, -1, { "own" }, true },
    };
    for (size_t s = 0; s < table.size (); ++s)
    {
        const auto& c = table[s];
        plan.slots[s].instrument = 11;
        plan.slots[s].styleWords = { "own" };
        plan.slots[s].heardVoicing = c.voicing;
        plan.slots[s].sequenced = c.playsNotes;
        plan.engines[s] = c.engine;
        plan.notesOnly[s] = c.notesOnly;
        result.slots[s] = c.covered;
        result.styles[s] = c.styles;
        if (c.wroteNotes)
            result.parts[s].notes = { note };
    }
    const auto strips = AiProducer::withWriterStyles (plan, result);
    EXPECT_EQ (strips.request.genre, std::optional<std::string> ("house"));
    for (size_t s = 0; s < table.size (); ++s)
    {
        const auto& c = table[s];
        EXPECT_EQ (strips.slots[s].instrument, c.instrument) << c.what;
        // A strip left out is marked by instrument -1 alone; its other fields keep the plan's
        // values and are not compared.
        if (c.instrument < 0)
            continue;
        EXPECT_EQ (strips.slots[s].styleWords, c.words) << c.what;
        EXPECT_EQ (strips.slots[s].sequenced, c.sequenced) << c.what;
        EXPECT_EQ (strips.slots[s].heardVoicing, c.voicing) << c.what;
    }
    // The plan itself is left as it was.
    EXPECT_EQ (plan.slots[0].styleWords, std::vector<std::string> { "own" });
    // Strip 4 is the uncovered row: its query got -1 in the returned copy, while the plan still
    // says 11.
    EXPECT_EQ (plan.slots[4].instrument, 11);
}

TEST (LeaderCrates, KitPadCratesRankSharedWordsOnceAndGiveEachPadItsOwn)
{
    kobu::ui::TagLibrary library;
    std::vector<SampleTags> rows;
    // Six rows each for kick, snare, clap and hat. Kicks and snares 0, 2 and 4 are dark, hats 0
    // and 3 are bright, and the claps have no style.
    for (int i = 0; i < 6; ++i)
    {
        const auto n = std::to_string (i);
        rows.push_back (oneShot ("/d/Kick " + n + ".wav", 0, i % 2 == 0 ? "dark" : nullptr));
        rows.push_back (oneShot ("/d/Snare " + n + ".wav", 2, i % 2 == 0 ? "dark" : nullptr));
        rows.push_back (oneShot ("/d/Clap " + n + ".wav", 3, nullptr));
        rows.push_back (oneShot ("/d/Hat " + n + ".wav", 5, i % 3 == 0 ? "bright" : nullptr));
    }
    library.put (rows);

    AiProducer::Sheet plan;
    const int strip = 2, seed = 7;
    plan.engines[strip] = kobu::ui::KitEngine;
    auto& kit = plan.kits[strip];
    kit.pads[0] = { "dark" };
    kit.pads[1] = { "dark" };
    kit.pads[2] = { "dark" }; // words, but the clap is not lit
    kit.pads[3] = { "bright" };
    // Bits 0, 1 and 3 are lit. Pads 0 and 1 share their words and so one ranking, pad 3 needs a
    // second, and pad 2 is skipped in spite of its words.
    kit.padMask = 0b1011;

    const auto crates = AiProducer::kitPadCrates (library, plan, strip, seed, nullptr);
    // The expected crates come from the same call kitPadCrates makes, with the same seed and strip
    // + 1, here 3. A change to either argument there has to be made here too.
    const auto dark = kobu::library::padCrates (library, plan.request, { "dark" }, std::nullopt, seed, nullptr, strip + 1);
    const auto bright
        = kobu::library::padCrates (library, plan.request, { "bright" }, std::nullopt, seed, nullptr, strip + 1);
    ASSERT_FALSE (crates[0].empty ());
    ASSERT_FALSE (crates[1].empty ());
    ASSERT_FALSE (crates[3].empty ());
    EXPECT_EQ (paths (crates[0]), paths (dark[0]));
    EXPECT_EQ (paths (crates[1]), paths (dark[1]));
    // Index 3 of the bright ranking, not its first crate: a pad takes the crate at its own index
    // even when it is the first to use those words.
    EXPECT_EQ (paths (crates[3]), paths (bright[3]));
    // Each pad's crate holds its own pad's sounds: the snare is no kick.
    EXPECT_EQ (crates[0].front ().first->path.rfind ("/d/Kick", 0), 0u);
    EXPECT_EQ (crates[1].front ().first->path.rfind ("/d/Snare", 0), 0u);
    // Pad 2 has words but no lit bit; pads 4 to 7 have neither.
    for (const int pad : { 2, 4, 5, 6, 7 })
        EXPECT_TRUE (crates[(size_t)pad].empty ()) << pad;

    // Not a kit, or no strip at all: eight empty crates.
    for (const auto& [engine, at] : { std::pair { kobu::ui::SynthEngine, strip }, { kobu::ui::SampleEngine, strip },
             { kobu::ui::KitEngine, -1 }, { kobu::ui::KitEngine, 8 } })
    {
        // The copy keeps its lit pads and words, so only the engine or the strip number can empty
        // the crates. For -1 and 8 strip 2 is still a kit, which leaves the range check to decide.
        auto other = plan;
        other.engines[strip] = engine;
        for (const auto& crate : AiProducer::kitPadCrates (library, other, at, seed, nullptr))
            EXPECT_TRUE (crate.empty ()) << engine << " " << at;
    }
}

TEST (LeaderCrates, WriteLeaderCallsOneWriterAndPutsTheBuildBack)
{
    // Sets up the message manager that delivers the completion. Declared first, so it is still
    // there when the producer is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    LeaderCalls calls; // first: the producer's destructor waits for a call that uses it
    AiProducer producer;
    producer.setModelHook (calls.hook ());
    producer.sheet = builtPlan ();
    // Strip 4 plays instrument 14. The parser is given these styles along with the reply, whose
    // one style word is the same "dark".
    producer.instrumentStyles[14] = { "dark" };
    // Fills masterText as a build would, so the comparison at the end is against real text and not
    // two empty strings.
    producer.writeMasterBlock ();
    const auto before = producer.sheet;
    const auto buildMaster = producer.masterText;
    ASSERT_TRUE (buildMaster.contains ("slot 1")) << buildMaster;

    AiProducer::LeadOption melody;
    melody.slot = 4;
    melody.anchor = kobu::library::Anchor::MainMelody;
    // Needs no lock: the completion that sets it runs on this thread, inside runUntil.
    std::optional<AiProducer::SectionResult> got;
    ASSERT_TRUE (producer.writeLeader (melody, [&] (AiProducer::SectionResult r) { got = std::move (r); }));
    // A second leader waits for the first one's completion.
    bool secondCalled = false;
    // Refused however fast the first job is: running is cleared by the completion, and the message
    // loop has not been pumped since the first call.
    EXPECT_FALSE (producer.writeLeader (melody, [&] (AiProducer::SectionResult) { secondCalled = true; }));
    ASSERT_TRUE (runUntil ([&] { return got.has_value (); }));
    EXPECT_FALSE (secondCalled);

    // One label also shows that the refused leader never reached the model. The list can be read
    // without the lock, as the completion runs after the job's only call.
    ASSERT_EQ (calls.labels, std::vector<std::string> { "writer:melody (option leader)" });
    // The writer hears of this leader as the master, and of no second hero.
    const juce::String user (calls.users[0]);
    // The escaped bytes are a dash in UTF-8, so the text has to be wrapped as UTF-8 for the
    // comparison to match.
    EXPECT_TRUE (user.contains (juce::CharPointer_UTF8 ("THE MASTER \xe2\x80\x94 slot 4, a "))) << user;
    // Strip 1 leads the build, but writeLeader rewrites the master block for slot 4 before the job
    // builds its prompt.
    EXPECT_FALSE (user.contains ("slot 1, a ")) << user;
    EXPECT_FALSE (user.contains ("THE SECOND HERO")) << user;
    EXPECT_EQ (got->writer, 3);
    EXPECT_EQ (got->wave, 1);
    EXPECT_TRUE (got->error.isEmpty ());
    EXPECT_TRUE (got->slots[4]);
    EXPECT_EQ (got->parts[4].notes.size (), 8u);
    EXPECT_EQ (got->styles[4], std::vector<std::string> { "dark" });

    expectPlanBack (producer.sheet, before);
    EXPECT_EQ (producer.masterText, buildMaster);
    EXPECT_FALSE (producer.running.load ());
    // Nothing of the build's stores is touched.
    std::lock_guard<std::mutex> hold (producer.partsLock);
    // The notes reach the caller through the callback alone, so strip 4's stored part is still
    // empty.
    EXPECT_TRUE (producer.writtenParts[4].notes.empty ());
}

TEST (LeaderCrates, WriteLeaderFailures)
{
    juce::ScopedJuceInitialiser_GUI juce;
    struct Case
    {
        const char* what;
        int slot;
        bool callOk;
        int writer; ///< of the result
        const char* error;
        size_t calls;
    };
    // Slot 6 has no writer and slot -1 is no strip, so both end with writer -1 and no call. They
    // still complete, with an empty result and no error, because writeLeader accepted them. Slot 4
    // makes its one call and passes the hook's error on.
    const Case table[] = {
        { "a strip with no writer", 6, true, -1, "", 0 },
        { "no strip at all", -1, true, -1, "", 0 },
        { "a failed call", 4, false, 3, "the service refused the key", 1 },
    };
    for (const auto& c : table)
    {
        LeaderCalls calls; // first: the producer's destructor waits for a call that uses it
        AiProducer producer;
        // Set before writeLeader, because the hook reads it on the pool's thread.
        calls.ok = c.callOk;
        producer.setModelHook (calls.hook ());
        producer.sheet = builtPlan ();
        const auto before = producer.sheet;
        AiProducer::LeadOption option;
        option.slot = c.slot;
        option.anchor = kobu::library::Anchor::MainMelody;
        std::optional<AiProducer::SectionResult> got;
        ASSERT_TRUE (producer.writeLeader (option, [&] (AiProducer::SectionResult r) { got = std::move (r); }))
            << c.what;
        ASSERT_TRUE (runUntil ([&] { return got.has_value (); })) << c.what;
        EXPECT_EQ (calls.labels.size (), c.calls) << c.what;
        EXPECT_EQ (got->writer, c.writer) << c.what;
        EXPECT_EQ (got->error, juce::String (c.error)) << c.what;
        for (size_t s = 0; s < 8; ++s)
        {
            // Holds for the failed call too, although its reply would have filled slot 4.
            EXPECT_FALSE (got->slots[s]) << c.what << " " << s;
            EXPECT_TRUE (got->parts[s].notes.empty ()) << c.what << " " << s;
        }
        expectPlanBack (producer.sheet, before);
        EXPECT_FALSE (producer.running.load ()) << c.what;
    }

    // During a build: refused, and the callback is destroyed uncalled.
    {
        AiProducer producer;
        producer.sheet = builtPlan ();
        // Stands for a build under way: writeLeader tests this flag before it touches anything.
        producer.running = true;
        auto token = std::make_shared<int> (0);
        // Sees the callback's end: the token is moved into the lambda, so the weak pointer expires
        // once the last copy of that lambda is gone.
        std::weak_ptr<int> watch = token;
        bool called = false;
        AiProducer::LeadOption option;
        option.slot = 4;
        EXPECT_FALSE (producer.writeLeader (option, [&called, token = std::move (token)] (AiProducer::SectionResult)
            { called = true; }));
        EXPECT_TRUE (watch.expired ());
        EXPECT_FALSE (called);
        // Still the build's master, not 4: the refusal comes before the plan is changed.
        EXPECT_EQ (producer.sheet.master, 1);
        // No job was started that would clear the flag, so it is cleared by hand.
        producer.running = false;
    }
}

TEST (LeaderCrates, AProducerGoneBeforeTheCompletionNeitherRestoresNorCalls)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Outside the block, so it is still there to be read, or wrongly set, after the producer has
    // gone.
    bool called = false;
    {
        LeaderCalls calls; // first: the producer's destructor waits for a call that uses it
        AiProducer producer;
        producer.setModelHook (calls.hook ());
        producer.sheet = builtPlan ();
        AiProducer::LeadOption option;
        option.slot = 4;
        option.anchor = kobu::library::Anchor::MainMelody;
        ASSERT_TRUE (producer.writeLeader (option, [&] (AiProducer::SectionResult) { called = true; }));
        // The destructor waits for the job; its completion stays queued.
    }
    // Pumps the loop for about 200 ms, so the completion left in the queue gets its turn. It must
    // do nothing, since the sheet it would restore no longer exists.
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
    EXPECT_FALSE (called);
}
