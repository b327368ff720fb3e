/*
 * Tests the one-bar fills and the section transitions that a writer model adds to a song: the
 * prompts that ask for them, the readers of the replies and the build that makes the calls. The
 * reader tests hand JSON text straight to the static parsers with one shared plan and band, so
 * they need neither a message loop nor a model. The build test fills a sheet by hand, answers
 * model calls from a hook and pumps the message loop until the done callback arrives. The last
 * test feeds damaged replies to both readers and checks only limits that must hold whatever comes
 * back.
 */
#include "ai/TempAppData.h"
#include "kobu/Diagnostics.h"
#include "producer/AiProducer.h"

#include "JuceText.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <random>

using kobu::library::SongSection;
using kobu::ui::AiProducer;

namespace
{
// Pumps the message loop so that callbacks posted to this thread can run while the test waits. It
// gives up after 1000 turns of 10 ms, about ten seconds, so a build that does not finish fails the
// test instead of hanging it.
bool runUntil (const std::function<bool ()>& done)
{
    for (int i = 0; i < 1000 && !done (); ++i)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
    // Asked once more because the loop also ends when its turns run out, and the last turn may
    // have finished the work.
    return done ();
}

SongSection section (int type, const char* name, int bars, int energy)
{
    SongSection s;
    s.type = type;
    s.name = name;
    s.bars = bars;
    s.energy = energy;
    return s;
}

/** A KIT on 0 (kick, snare and cymbal lit), a kick one-shot on 1, chords on
    2, keys on 3: the band; a bass on 4 outside it. The song: intro, verse,
    chorus (the anchor), bridge, played intro verse chorus verse chorus
    bridge; the form cuts into the verse and crashes into the chorus. */
struct Band
{
    AiProducer::Sheet plan;
    // Handed to the readers apart from the plan. Strip 4 stays false though it has an instrument,
    // so a test can aim notes at a real strip outside the band.
    std::array<bool, AiProducer::kStrips> band {};

    Band ()
    {
        plan.request.root = "C";
        plan.request.scale = "major";
        // Strips 0 and 1 share instrument 0, but only strip 0 gets the kit engine below: its
        // replies use "lanes", while strip 1 is written as a plain "grid".
        const int instruments[] = { 0, 0, 13, 12, 11 };
        for (size_t s = 0; s < 5; ++s)
        {
            plan.slots[s].instrument = instruments[s];
            band[s] = s < 4;
        }
        plan.engines[0] = kobu::ui::KitEngine;
        // Bits 0, 1 and 7 are lit. The cases below rely on this: the kick reads as pitch 0, the
        // cymbal as pitch 7, and a clap lane is lost.
        plan.kits[0].padMask = 0b10000011;
        plan.roles = { 5, 9, 1, 1, 2, 0, 0, 0 };
        auto& song = plan.song;
        song.sections = { section (0, "intro", 8, 2), section (1, "verse", 16, 3), section (3, "chorus", 16, 5),
            section (5, "bridge", 8, 2) };
        song.anchor = 2;
        // Indices into sections, not section types. They make five seams, with verse to chorus
        // among them twice.
        song.order = { 0, 1, 2, 1, 2, 3 };
        // Each entry is a from type, a to type and a kind. { 1, 3, 2 } is verse into chorus,
        // expected below as CRASH; { 0, 1, 1 } is intro into verse, expected as CUT.
        plan.form.transitions = { { 0, 1, 1 }, { 1, 3, 2 } };
    }
};

// Builds one fill object as JSON. A null name leaves the member out, which is how a test reaches
// the reader's default name.
juce::String fill (const char* name, const char* slots)
{
    juce::String text ("{");
    if (name != nullptr)
        text << "\"name\":\"" << name << "\",";
    return text + "\"slots\":[" + slots + "]}";
}

// Comparing whole lists of starts checks the number of notes, their order and their beats in one
// expectation.
std::vector<double> starts (const std::vector<kobu::Note>& notes)
{
    std::vector<double> out;
    for (const auto& n : notes)
        out.push_back (n.start);
    return out;
}
} // namespace

TEST (SeamCalls, FillsReplyKeepsBandStripsOnly)
{
    const Band b;
    const auto kickOn1 = R"({"slot":1,"grid":"x...x...x...x..."})";
    const juce::String five = "{\"fills\":[" + fill ("snare roll", kickOn1) + "," + fill (nullptr, kickOn1) + ","
        + fill ("the cut", kickOn1) + "," + fill ("tom run", kickOn1) + "," + fill ("crash in", kickOn1) + "]}";
    // Five fills come in and 3 are asked for, so the last two are cut and the first three keep
    // their order.
    auto result = AiProducer::parseFillsReply (b.band, five, b.plan, 3);
    ASSERT_EQ (result.fills.size (), 3u);
    EXPECT_EQ (result.degrees.size (), 3u);
    EXPECT_EQ (result.fills[0].name, "SNARE ROLL");
    EXPECT_EQ (result.fills[1].name, "FILL");
    EXPECT_EQ (result.fills[2].name, "THE CUT");
    EXPECT_TRUE (result.fromProducer);
    EXPECT_TRUE (result.error.isEmpty ());
    // The reader is not told whose reply it reads, so writer keeps -1 here; in the build test the
    // posted result carries 0.
    EXPECT_EQ (result.writer, -1);

    // Strip by strip: what one entry gives.
    const struct
    {
        const char* what;
        const char* entry;
        size_t strip;
        // In beats. Sixteen cells fill a bar of four beats, so an x at cells 0, 4, 8 and 12 starts
        // at 0, 1, 2 and 3.
        std::vector<double> starts;
        // Left empty where a case does not fix the pitches; they are then not compared.
        std::vector<int> pitches;
    } cases[] = {
        { "a drum grid of two bars keeps its first", R"({"slot":1,"grid":"x...x...x...x...|xxxxxxxxxxxxxxxx"})", 1,
            { 0, 1, 2, 3 }, { 0, 0, 0, 0 } },
        { "a chord token on the chords strip: its root", R"({"slot":2,"grid":"0:m7 . . . . . . . . . . . . . . ."})",
            2, { 0 }, {} },
        { "a chord token on keys: its tones", R"({"slot":3,"grid":"0:m7 . . . . . . . . . . . . . . ."})", 3,
            { 0, 0, 0, 0 }, {} },
        { "crash and ride on one step: one cymbal hit", R"({"slot":0,"lanes":{"crash":"x...","ride":"X...","kick":"x..."}})",
            0, { 0, 0 }, { 0, 7 } },
        { "a dark pad's lane is dropped", R"({"slot":0,"lanes":{"clap":"x...x...","kick":"x..."}})", 0, { 0 }, { 0 } },
        { "slot 7.9 is strip 7, outside the band", R"({"slot":7.9,"grid":"x..."})", 7, {}, {} },
    };
    for (const auto& c : cases)
    {
        result = AiProducer::parseFillsReply (b.band, "{\"fills\":[" + fill ("x", c.entry) + "]}", b.plan, 3);
        // The conditional yields a copy, and binding it to a const reference keeps that copy alive
        // to the end of the loop body. No fills at all counts as no notes.
        const auto& notes = result.fills.empty () ? std::vector<kobu::Note> {} : result.fills[0].notes[c.strip];
        EXPECT_EQ (starts (notes), c.starts) << c.what;
        if (!c.pitches.empty ())
        {
            // Bounded by both lists, because a failed comparison of starts does not stop the test
            // and the index must stay inside each.
            for (size_t i = 0; i < notes.size () && i < c.pitches.size (); ++i)
                EXPECT_EQ (notes[i].pitch, c.pitches[i]) << c.what;
        }
    }
    // The same clash without the kick leaves a single note, so its velocity can be read: the
    // ride's accented X gives 1.0 and wins over the crash's plain x.
    result = AiProducer::parseFillsReply (
        b.band, "{\"fills\":[" + fill ("x", R"({"slot":0,"lanes":{"crash":"x...","ride":"X..."}})") + "]}", b.plan, 3);
    ASSERT_EQ (result.fills.size (), 1u);
    ASSERT_EQ (result.fills[0].notes[0].size (), 1u);
    EXPECT_FLOAT_EQ (result.fills[0].notes[0][0].velocity, 1.0f);

    // Two kinds of failure. A readable list that yields no notes for the band, even an empty one,
    // gets the first message; a reply that is no object, or whose "fills" is no array, gets the
    // second.
    const struct
    {
        const char* reply;
        const char* error;
    } failures[] = {
        { R"({"fills":[{"name":"a","slots":[{"slot":4,"grid":"0 . . ."}]},{"name":"b"}]})",
            "the fills reply named no strip this band has" },
        { R"({"fills":[]})", "the fills reply named no strip this band has" },
        { R"({"fills":{}})", "a reply came back in a shape this build could not read" },
        { R"([1,2])", "a reply came back in a shape this build could not read" },
    };
    for (const auto& f : failures)
    {
        result = AiProducer::parseFillsReply (b.band, f.reply, b.plan, 3);
        EXPECT_EQ (result.error, juce::String (f.error)) << f.reply;
        EXPECT_TRUE (result.fills.empty ()) << f.reply;
        EXPECT_FALSE (result.fromProducer) << f.reply;
    }
}

// Checks how an element is matched to a section, how its name is chosen, and which element wins
// when several claim one section.
TEST (SeamCalls, TransitionsReplyFindsItsSections)
{
    const Band b;
    const auto kick = R"([{"slot":1,"grid":"x...x...x...x..."}])";
    const auto element = [] (const char* sectionWord, const char* name, const char* slots)
    {
        juce::String text ("{");
        if (sectionWord != nullptr)
            text << "\"section\":\"" << sectionWord << "\",";
        if (name != nullptr)
            text << "\"name\":\"" << name << "\",";
        if (slots != nullptr)
            text << "\"slots\":" << slots;
        // Without slots the text ends in the comma written after the last member, which would
        // spoil the JSON, so it is trimmed.
        return text.trimCharactersAtEnd (",") + "}";
    };
    const auto read = [&b] (std::initializer_list<juce::String> elements)
    {
        juce::StringArray all;
        for (const auto& e : elements)
            all.add (e);
        return AiProducer::parseTransReply (b.band, "{\"transitions\":[" + all.joinIntoString (",") + "]}", b.plan);
    };

    // A missing name, an empty one or the bare word "fill" is replaced by what the form does on
    // the way out of that section, or by MOVE where the form has nothing. Given names are put in
    // capitals and cut to twelve characters.
    const struct
    {
        const char* what;
        juce::String element;
        int section;
        std::string name;
    } cases[] = {
        { "a word with blanks and capitals", element (" VERSE ", "lift", kick), 1, "LIFT" },
        { "a type word no section is named", element ("drop", "sweep", kick), 2, "SWEEP" },
        { "unnamed, out of a verse into a chorus the form crashes", element ("verse", nullptr, kick), 1, "CRASH" },
        { "named fill, out of the intro the form cuts", element ("intro", "fill", kick), 0, "CUT" },
        { "a seam the form leaves alone", element ("chorus", "", kick), 2, "MOVE" },
        { "last in the order", element ("bridge", nullptr, kick), 3, "MOVE" },
        { "fifteen letters and no blank", element ("intro", "abcdefghijklmno", kick), 0, "ABCDEFGHIJKL" },
    };
    for (const auto& c : cases)
    {
        const auto result = read ({ c.element });
        ASSERT_EQ (result.transitions.size (), 1u) << c.what;
        EXPECT_EQ (result.transitions[0].section, c.section) << c.what;
        EXPECT_EQ (result.transitions[0].name, c.name) << c.what;
        // The elements in the table share one kick grid, so the notes must not depend on which
        // section or name was found.
        EXPECT_EQ (starts (result.transitions[0].notes[1]), (std::vector<double> { 0, 1, 2, 3 })) << c.what;
    }

    // The first element that gives notes answers its section; one without
    // slots, or without notes, leaves it open.
    const auto result = read ({ element ("verse", "a", nullptr), element ("verse", "b", R"([{"slot":4,"grid":"0"}])"),
        element ("verse", "c", kick), element ("verse", "d", kick), element ("nowhere", "e", kick),
        element (nullptr, "f", kick), element ("chorus", "g", kick) });
    // Traced: a has no slots, b aims at strip 4 outside the band, c answers the verse, d comes too
    // late, e and f find no section, and g answers the chorus.
    ASSERT_EQ (result.transitions.size (), 2u);
    EXPECT_EQ (result.transitions[0].name, "C");
    EXPECT_EQ (result.transitions[1].section, 2);
    EXPECT_TRUE (result.error.isEmpty ());

    EXPECT_EQ (read ({ element ("nowhere", "a", kick) }).error,
        juce::String ("the transitions reply named no section of this song"));
    EXPECT_EQ (AiProducer::parseTransReply (b.band, R"({"transitions":"verse"})", b.plan).error,
        juce::String ("a reply came back in a shape this build could not read"));
}

TEST (SeamCalls, Prompts)
{
    AiProducer producer;
    Band b;
    producer.sheet = b.plan;
    producer.fillBand = b.band;
    producer.fillCount = 3;
    {
        // writtenParts is guarded by partsLock. The inner scope releases it before the prompts are
        // built, since a std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> hold (producer.partsLock);
        producer.writtenParts[1].notes = { { 0.0, 0.25, 0, 0.8f } };
    }
    const auto fills = producer.fillsPrompt ();
    EXPECT_TRUE (fills.startsWith ("THE SESSION SHEET\n")) << fills;
    EXPECT_TRUE (fills.contains ("Write 3 different ONE-BAR fills")) << fills;
    EXPECT_TRUE (fills.endsWith ("3 entries]}\n")) << fills;
    // The literals are split after \x92 where a C or B follows, because a hex escape would swallow
    // those letters as further digits. The repeated verse to chorus seam is listed each time it
    // occurs.
    EXPECT_TRUE (fills.contains (juce::CharPointer_UTF8 (
        "THE SEAMS this song has: INTRO\xe2\x86\x92VERSE VERSE\xe2\x86\x92" "CHORUS CHORUS\xe2\x86\x92VERSE "
        "VERSE\xe2\x86\x92" "CHORUS CHORUS\xe2\x86\x92" "BRIDGE\n")))
        << fills;
    EXPECT_TRUE (fills.contains (juce::CharPointer_UTF8 ("\xe2\x80\x9c" "Fills\xe2\x80\x9d"))) << fills;
    // The band only: the kick's written part, the keys as a groove, no bass.
    EXPECT_TRUE (fills.contains ("slot 1: ")) << fills;
    EXPECT_TRUE (fills.contains (juce::CharPointer_UTF8 (
        ": groove \xe2\x80\x94 the sample plays itself; it takes NO fill, leave it out\n")))
        << fills;
    EXPECT_FALSE (fills.contains ("slot 4: ")) << fills;

    // One section has no neighbour, so the heading stays with nothing after it; with an empty
    // order the heading goes too.
    producer.sheet.song.order = { 2 };
    EXPECT_TRUE (producer.fillsPrompt ().contains ("THE SEAMS this song has:\n"));
    producer.sheet.song.order.clear ();
    EXPECT_FALSE (producer.fillsPrompt ().contains ("THE SEAMS"));

    // The order is still empty here, so the sections are listed but the part that places each
    // transition is left out.
    const auto transitions = producer.transitionsPrompt ();
    EXPECT_TRUE (transitions.contains ("THE SECTIONS, each with the word to answer with and how long it runs:\n"
                                       "  INTRO (intro), 8 bars, energy 2\n  VERSE (verse), 16 bars, energy 3\n"
                                       "  CHORUS (chorus), 16 bars, energy 5\n  BRIDGE (bridge), 8 bars, energy 2\n"))
        << transitions;
    EXPECT_TRUE (transitions.contains ("it takes NO transition, leave it out")) << transitions;
    EXPECT_FALSE (transitions.contains ("WHERE EACH ONE GOES"));
}

TEST (SeamCalls, TheCallsPostWhatTheyShouldAndTheBuildEnds)
{
    // The message manager must exist before runUntil pumps it and must outlive the producers made
    // in the loop.
    juce::ScopedJuceInitialiser_GUI juce;
    kobu::ai::fake::TempAppData folder ("kobu-seams");
    struct Case
    {
        const char* what;
        juce::String fillsReply;
        bool transOk;
        juce::String transReply;
        bool fromProducer;
        const char* fillsError;
        bool transPosted;
        const char* logged;
    };
    // Fills and transitions are answered separately, so the table covers both good, both unusable
    // with a failed call, and an unreadable transitions reply. The build must end in each case.
    const Case table[] = {
        { "the writer's fills and transitions", R"({"fills":[{"name":"kick out","slots":[{"slot":0,"lanes":{"kick":"x..."}}]}]})",
            true, R"({"transitions":[{"section":"verse","name":"lift","slots":[{"slot":0,"lanes":{"kick":"x..."}}]}]})",
            true, "", true, nullptr },
        { "fills outside the band, a failed transitions call",
            R"({"fills":[{"name":"a","slots":[{"slot":1,"grid":"0 . . ."}]}]})", false, "", false,
            "the fills reply named no strip this band has", false,
            "ai: writer:drums transitions gave no transitions: the service is down" },
        { "an empty transitions reply", R"({"fills":[]})", true, "{}", false,
            "the fills reply named no strip this band has", false,
            "ai: writer:drums transitions gave no transitions: a reply came back in a shape this build could not "
            "read" },
    };
    for (const auto& c : table)
    {
        AiProducer producer;
        auto& plan = producer.sheet;
        plan = {};
        plan.genreSheet = "disco";
        plan.slots[0].instrument = 0;
        plan.slots[1].instrument = 11;
        plan.engines[0] = kobu::ui::KitEngine;
        plan.kits[0].padMask = 0xff;
        // Strip 0 belongs to writer 0 and strip 1 to writer 1. Only strip 0 is in the fill band,
        // so a single fills result, from writer 0, is expected.
        plan.writers = { 0, 1, -1, -1, -1, -1, -1, -1 };
        plan.roles = { 5, 2, 0, 0, 0, 0, 0, 0 };
        plan.song.sections = { section (1, "verse", 8, 3), section (3, "chorus", 8, 4) };
        plan.song.anchor = 1;
        plan.song.order = { 0, 1 };
        plan.song.fillBand[0] = true;

        std::vector<AiProducer::FillsResult> fills;
        std::vector<AiProducer::TransResult> transitions;
        bool done = false;
        producer.callbacks.onFills = [&] (const AiProducer::FillsResult& r) { fills.push_back (r); };
        producer.callbacks.onTrans = [&] (const AiProducer::TransResult& r) { transitions.push_back (r); };
        producer.callbacks.onDone = [&] { done = true; };
        producer.setModelHook (
            [&c] (const juce::String& label, const juce::String&, const juce::String&, juce::String& reply,
                juce::String& error)
            {
                // Calls are told apart by the end of their label. The others get an empty but
                // well-formed reply, so the build moves on to the seam calls.
                if (label.endsWith (" transitions"))
                {
                    reply = c.transReply;
                    error = c.transOk ? "" : "the service is down";
                    return c.transOk;
                }
                reply = label.endsWith (" fills") ? c.fillsReply : juce::String (R"({"slots":[],"sections":[]})");
                return true;
            });
        // The test enters at planWaves with a sheet made by hand, so it sets the running state
        // itself.
        producer.running = true;
        ASSERT_TRUE (producer.planWaves ()) << c.what;
        ASSERT_TRUE (runUntil ([&] { return done; })) << c.what;

        ASSERT_EQ (fills.size (), 1u) << c.what;
        EXPECT_EQ (fills[0].writer, 0) << c.what;
        EXPECT_EQ (fills[0].fromProducer, c.fromProducer) << c.what;
        EXPECT_EQ (fills[0].error, juce::String (c.fillsError)) << c.what;
        // The genre's own fills stand in for the writer's.
        EXPECT_FALSE (fills[0].fills.empty ()) << c.what;
        // Degrees come only with fills read from a reply; the genre's own fills arrive with none.
        EXPECT_EQ (fills[0].degrees.size (), c.fromProducer ? fills[0].fills.size () : 0u) << c.what;
        EXPECT_EQ (transitions.size (), c.transPosted ? 1u : 0u) << c.what;
        if (c.transPosted)
        {
            EXPECT_EQ (transitions[0].writer, 0);
            EXPECT_EQ (transitions[0].transitions[0].name, "LIFT");
        }
        if (c.logged != nullptr)
        {
            // The two expected lines end in different reasons, so a line logged by an earlier case
            // cannot satisfy a later one.
            EXPECT_TRUE (kobu::readDiagnostics ().contains (c.logged)) << c.what << "\n" << kobu::readDiagnostics ();
        }
    }
}

TEST (SeamCalls, ReadersTakeAnyReply)
{
    const Band b;
    const std::string seed
        = R"({"fills":[{"name":"snare roll","slots":[{"slot":0,"lanes":{"kick":"x...","crash":"X..."}},{"slot":2,"grid":"@1 . @3 . 0:maj"}]}],)"
          R"("transitions":[{"section":"verse","name":"lift","slots":[{"slot":1,"grid":"x...x...|xxxx"},{"slot":3,"lanes":["kick: x..."]}]}]})";
    // A fixed seed makes each run damage the replies in the same way, so a failure can be
    // repeated.
    std::mt19937 random (7);
    for (int i = 0; i < 1500; ++i)
    {
        std::string text = seed;
        // Every third reply is cut at a random length, possibly to nothing. The others get one to
        // six random bytes, as the loop draws its limit again on each pass; these can break the
        // JSON, the UTF-8 or just a value.
        if (i % 3 == 0)
            text.resize (random () % (text.size () + 1));
        else
            for (int k = 0; k < 1 + (int)(random () % 6); ++k)
                text[random () % text.size ()] = (char)(random () % 256);
        const juce::String reply = kobu::test::juceText (text);
        // The count asked for runs from -1 to 6, so zero and negative counts are tried too.
        const auto fills = AiProducer::parseFillsReply (b.band, reply, b.plan, (int)(random () % 8) - 1);
        const auto transitions = AiProducer::parseTransReply (b.band, reply, b.plan);
        for (const auto& f : fills.fills)
        {
            EXPECT_LE (f.name.size (), 12u);
            // A fill is one bar, so no note may sound past beat 4; the small slack is for
            // rounding.
            for (const auto& notes : f.notes)
                for (const auto& n : notes)
                    EXPECT_LE (n.start + n.length, 4.0 + 1e-9);
        }
        // A section is answered at most once, so there can be no more transitions than the song's
        // four sections.
        EXPECT_LE (transitions.transitions.size (), b.plan.song.sections.size ());
    }
}
