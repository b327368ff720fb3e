/*
 * Runs whole builds with a canned model reply and checks the calculator text, the handles beside
 * it and the prompt that carries it. Row and tagsOf describe library samples, aMinorMap gives a
 * loop its chords, and Build owns the producer with its settings. A test fills maps, lookups and
 * request first, then calls run, which starts the build and turns the message loop until it is
 * done. The later tests call the text helpers directly and check what the prompt may reveal.
 */
#include "producer/AiProducer.h"

#include "ai/AiSettings.h"
#include "kobu/analysis/FxSeams.h"
#include "kobu/analysis/GrooveText.h"
#include "kobu/library/TagLibrary.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <map>

using kobu::harmony::SampleMap;
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::AiProducer;
using kobu::ui::TagLibrary;

namespace
{
const std::string kDot = " \xc2\xb7 ";

// Lets queued JUCE messages be delivered for the given time, which a plain sleep on this thread
// would not do.
void runFor (int ms) { juce::MessageManager::getInstance ()->runDispatchLoopUntil (ms); }

struct Row
{
    // Positional, in the order path, instrument, kind, heard voicing, tempo, root, scale, genre,
    // style. A field left out stays without a tag in tagsOf, so { path, 12, 0, 1 } is a loop heard
    // as POLY with nothing else known.
    Row (std::string p, int i, std::optional<int> k = {}, std::optional<int> v = {},
        std::optional<int> t = {}, const char* r = nullptr, const char* s = nullptr, const char* g = nullptr,
        const char* st = nullptr)
        : path (std::move (p))
        , instrument (i)
        , kind (k)
        , heardVoicing (v)
        , bpm (t)
        , root (r)
        , scale (s)
        , genre (g)
        , style (st)
    {
    }
    std::string path;
    int instrument = -1;
    std::optional<int> kind;
    std::optional<int> heardVoicing;
    std::optional<int> bpm;
    const char* root = nullptr;
    const char* scale = nullptr;
    const char* genre = nullptr;
    const char* style = nullptr;
};

SampleTags tagsOf (const Row& r)
{
    // Absent optionals and null pointers are skipped, not stored as empty values; that is how a
    // test gets "kind unknown" or a line without a tempo.
    SampleTags t;
    t.path = r.path;
    t.instrument = { r.instrument, 0.9f, TagSource::filename };
    if (r.kind)
        t.kind = { *r.kind, 0.9f, TagSource::filename };
    // The voicing is marked as coming from the audio, unlike the other tags, because it stands for
    // something heard and not read from a name.
    if (r.heardVoicing)
        t.voicing = { *r.heardVoicing, 0.9f, TagSource::audio };
    if (r.bpm)
        t.bpm = { *r.bpm, 0.9f, TagSource::filename };
    if (r.root)
        t.root = { std::string (r.root), 0.9f, TagSource::filename };
    if (r.scale)
        t.scale = { std::string (r.scale), 0.9f, TagSource::filename };
    if (r.genre)
        t.genre = { std::string (r.genre), 0.9f, TagSource::filename };
    if (r.style)
        t.style = { std::string (r.style), 0.9f, TagSource::filename };
    return t;
}

// One bar whose four beats all carry the bar's own chord, so bar and beats cannot disagree.
SampleMap::Bar barOf (int root, const char* quality)
{
    SampleMap::Bar b;
    b.root = root;
    b.quality = quality;
    for (int i = 0; i < 4; ++i)
    {
        SampleMap::Beat beat;
        beat.root = root;
        beat.quality = quality;
        beat.p = 0.8;
        b.beats.push_back (beat);
    }
    return b;
}

/** A loop in A minor whose bars play the given chords (root, quality). */
std::shared_ptr<const SampleMap> aMinorMap (const std::vector<std::pair<int, const char*>>& chords)
{
    auto m = std::make_shared<SampleMap> ();
    m->key.emplace ();
    m->key->tonic = 9;
    m->key->modeWord = "minor";
    m->tempo.bpm = 120;
    // Four beats at 120 bpm last 2 seconds, so the length is 2 seconds a bar and eight chords make
    // 16.
    m->seconds = 2.0 * (double)chords.size ();
    for (const auto& [root, quality] : chords)
        m->bars.push_back (barOf (root, quality));
    // One note at the start of each bar. Without notes the map would give no key, and neither
    // chords nor loopKey would come out.
    for (size_t b = 0; b < chords.size (); ++b)
        m->notes.push_back ({ 2.0 * (double)b, 0.5, 57 + chords[b].first % 12, 0.8, 0 });
    return m;
}

/** The producer of a build: every call answered at once, the build run to
    its end. */
struct Build
{
    // Declared first so that JUCE is running before the producer is built and is shut down only
    // after the producer is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    AiProducer producer;
    juce::String user;
    kobu::ai::AiSettings settings;
    kobu::library::SampleRequest request;
    kobu::ui::CreateSettings create;
    std::map<std::string, std::shared_ptr<const SampleMap>> maps;

    Build ()
    {
        // Stands in for the model: it keeps the user prompt for the tests to read and reports
        // success with an empty JSON object. It captures this, so a Build must stay where it was
        // made.
        producer.setModelHook (
            [this] (const juce::String&, const juce::String&, const juce::String& u, juce::String& reply,
                juce::String&)
            {
                user = u;
                reply = "{}";
                return true;
            });
        // A fixed seed keeps the crates repeatable, which the comparison between a used and a
        // fresh producer depends on.
        producer.setSeed (9, nullptr);
    }

    /** A fit context whose door knows the maps, with the strips that stay. */
    kobu::library::FitContext context (int strips)
    {
        kobu::library::FitContext c;
        // Looks the path up when it is called, so maps added after the context was made are found
        // too. A path without an entry gives a null map.
        c.mapOf = [this] (const SampleTags& row) -> kobu::library::MapPtr
        {
            const auto found = maps.find (row.path);
            return found == maps.end () ? nullptr : found->second;
        };
        c.scale = *kobu::harmony::makeScale (9, "minor");
        // With 0 strips the door is open but nothing stays, which turns off FIT and the hits. Each
        // strip that stays plays A minor and F major.
        for (int s = 0; s < strips; ++s)
            c.strips.push_back (
                { aMinorMap ({ { 9, "m" }, { 5, "M" } }), 1.0, "strip" + std::to_string (s) });
        return c;
    }

    std::string run (const std::vector<Row>& rows, const std::vector<std::string>& folderPaths = {})
    {
        std::vector<SampleTags> tags;
        for (const auto& r : rows)
            tags.push_back (tagsOf (r));
        TagLibrary library;
        library.put (tags);
        bool done = false;
        AiProducer::Callbacks cb;
        cb.onDone = [&] { done = true; };
        EXPECT_TRUE (
            producer.start ("a brief", library, settings, request, create, {}, folderPaths, std::move (cb)));
        // Waits up to 1000 turns of 10 ms, about ten seconds, so a build that does not finish
        // fails the check below instead of hanging. The library and the done flag are local, so
        // the build has to end before this function returns.
        for (int i = 0; i < 1000 && !done; ++i)
            runFor (10);
        EXPECT_TRUE (done);
        return producer.calculatorText.toStdString ();
    }

    std::vector<std::string> handleWords () const
    {
        std::vector<std::string> words;
        for (const auto& h : producer.handles)
            words.push_back (h.handle);
        return words;
    }
};

// Only the kick and the swing vary; the tempo is fixed at 96 from "audio", which is why the lines
// read "96 bpm (audio)".
kobu::groove::Groove grooveWith (bool kick, double swing16)
{
    kobu::groove::Groove g;
    g.bpm = 96;
    g.bpmFrom = "audio";
    g.swing16 = swing16;
    g.kick = kick;
    g.density = 6;
    g.confidence = 0.9;
    return g;
}

bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}
} // namespace

// The keys loop is heard as POLY and could lead, but with no calculator and no lookups set no
// block is even tried, and the prompt leaves out the heading.
TEST (CalculatorFacts, NothingArmedMeansNoCalculator)
{
    Build b;
    EXPECT_EQ (b.run ({ { "/l/keys.wav", 12, 0, 1 } }), "");
    EXPECT_TRUE (b.producer.handles.empty ());
    EXPECT_FALSE (b.user.contains ("THE CALCULATOR:"));
}

TEST (CalculatorFacts, GroovesAloneStartAtT1AndAKickLocksOnlyTheDrumLoop)
{
    Build b;
    std::map<std::string, kobu::groove::Groove> grooves = {
        { "/l/top-straight.wav", grooveWith (false, 50) },
        { "/l/top-kicked.wav", grooveWith (true, 58) },
        { "/l/drums-kicked.wav", grooveWith (true, 56) },
        { "/l/perc-kicked.wav", grooveWith (true, 52) },
        { "/l/perc-light.wav", grooveWith (false, 54) },
    };
    // The lookup owns a copy of the table, so the test can still index grooves later without
    // touching what the producer sees.
    b.producer.setGrooveLookup (
        [grooves] (const std::string& path) -> std::optional<kobu::groove::Groove>
        {
            const auto found = grooves.find (path);
            return found == grooves.end () ? std::nullopt : std::optional (found->second);
        });
    const auto text = b.run ({
        { "/l/top-straight.wav", 8, 0, std::nullopt, 96, nullptr, nullptr, "house", "dusty" },
        { "/l/top-kicked.wav", 8, 0 },
        { "/l/top-unmeasured.wav", 8, 0 },
        { "/l/drums-kicked.wav", 9, 0 },
        { "/l/perc-kicked.wav", 4, 0 },
        { "/l/perc-light.wav", 4, 0 },
        { "/l/keys.wav", 12, 0, 1 },
    });
    // rfind with position 0 can match only at the very start, so this says that no other block
    // comes before the grooves.
    EXPECT_EQ (text.rfind (
                   "THE GROOVES (the ears measured these loops; the TOP LOOP is the groove the band locks to "
                   "\xe2\x80\x94 no kick \xe2\x80\x94 and a second DRUM LOOP swings with it):\n",
                   0),
        0u)
        << text;
    EXPECT_TRUE (contains (text,
        "  T1: top-loops" + kDot + "loop" + kDot + "96 bpm" + kDot + "house" + kDot + "dusty" + kDot
            + kobu::groove::describeGroove (grooves["/l/top-straight.wav"]) + "\n"))
        << text;
    // The drum loop has a kick and is still listed, since the lock forbids one only for top loops
    // and percussion. That is also why perc-kicked gives way to perc-light as T3.
    EXPECT_TRUE (contains (text, "  T2: drum-loops" + kDot + "loop" + kDot + "96 bpm (audio)")) << text;
    EXPECT_TRUE (contains (text, "  T3: percussion" + kDot + "loop" + kDot + "96 bpm (audio)")) << text;
    EXPECT_EQ (b.handleWords (), (std::vector<std::string> { "T1", "T2", "T3" }));
    const auto& h = b.producer.handles;
    EXPECT_EQ (h[0].path, "/l/top-straight.wav");
    EXPECT_EQ (h[1].path, "/l/drums-kicked.wav");
    EXPECT_TRUE (h[1].hasKick);
    EXPECT_EQ (h[2].path, "/l/perc-light.wav");
    EXPECT_FALSE (h[2].hasKick);
    EXPECT_EQ (h[2].instrument, 4);
    EXPECT_TRUE (h[2].loop);
    // The keys loop in the library must not bring in the lead block while no calculator is set.
    EXPECT_FALSE (contains (text, " L1: ") || contains (text, " P1: ") || contains (text, "LOOPS THAT"));
    EXPECT_TRUE (b.user.contains ("\nTHE CALCULATOR:\nTHE GROOVES ("));
}

// A build asks the lookup only for rows it did not ask before: while the
// lookup's memory forgets nothing, a row whose position still holds its path
// keeps its groove; whatever it keeps, the text is the one a fresh producer
// writes.
TEST (CalculatorFacts, AnotherBuildKeepsTheGroovesWhileTheLookupForgetsNothing)
{
    std::map<std::string, kobu::groove::Groove> grooves = {
        { "/l/top-a.wav", grooveWith (false, 50) },
        { "/l/top-b.wav", grooveWith (false, 57) },
        { "/l/top-new.wav", grooveWith (false, 62) },
        { "/l/drums.wav", grooveWith (true, 56) },
        { "/l/perc.wav", grooveWith (false, 54) },
    };
    const std::vector<Row> rows = {
        { "/l/top-a.wav", 8, 0 },
        { "/l/top-b.wav", 8, 0 },
        { "/l/top-unmeasured.wav", 8, 0 },
        { "/l/drums.wav", 9, 0 },
        { "/l/perc.wav", 4, 0 },
    };
    // Dropping the first row moves the other four up by one, so each position holds a path it did
    // not hold before.
    const auto withoutFirst = std::vector<Row> (rows.begin () + 1, rows.end ());
    auto renamed = rows;
    renamed[1].path = "/l/top-new.wav";
    struct Case
    {
        const char* what;
        std::vector<Row> next;
        bool forgets, withGeneration;
        int asked; ///< lookups the second build makes
    };
    // The first build asks for all five rows, the unmeasured one included. Unchanged rows then
    // cost 0 lookups, which shows that a missing groove is kept as well; a new generation or none
    // at all costs 5 again, the shifted rows 4 and the renamed one 1.
    const Case cases[] = {
        { "nothing changed", rows, false, true, 0 },
        { "the memory forgot a path", rows, true, true, 5 },
        { "no generation is given", rows, false, false, 5 },
        { "the rows moved up", withoutFirst, false, true, 4 },
        { "a position holds another path", renamed, false, true, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int lookups = 0;
        std::uint64_t generation = 7;
        const auto lookup
            = [&grooves, &lookups] (const std::string& path) -> std::optional<kobu::groove::Groove>
        {
            ++lookups;
            const auto found = grooves.find (path);
            return found == grooves.end () ? std::nullopt : std::optional (found->second);
        };
        Build b;
        // The generation is captured by reference, so raising it between the builds is how the
        // lookup tells that it forgot something.
        if (c.withGeneration)
            b.producer.setGrooveLookup (lookup, [&generation] { return generation; });
        else
            b.producer.setGrooveLookup (lookup);
        b.run (rows);
        // Three crates are built from these rows, yet the count stays at one lookup per row.
        EXPECT_EQ (lookups, 5) << "each row is asked once";
        if (c.forgets)
            ++generation;
        lookups = 0;
        const auto text = b.run (c.next);
        EXPECT_EQ (lookups, c.asked);

        // The fresh producer uses the same counting lookup, so the count had to be checked before
        // it runs.
        Build fresh;
        fresh.producer.setGrooveLookup (lookup);
        EXPECT_EQ (text, fresh.run (c.next));
        EXPECT_EQ (b.handleWords (), fresh.handleWords ());
        EXPECT_TRUE (contains (text, "  T1: ")) << text;
    }
}

TEST (CalculatorFacts, LoopsThatCouldLeadWithNothingStayingHaveNoFitAndNoHits)
{
    Build b;
    // Four bars of A minor, two of F and two of G, which in A minor are the degrees i, VI and VII
    // and so read "i x4 | VI x2 | VII x2".
    b.maps["/l/keys-a.wav"] = aMinorMap (
        { { 9, "m" }, { 9, "m" }, { 9, "m" }, { 9, "m" }, { 5, "M" }, { 5, "M" }, { 7, "M" }, { 7, "M" } });
    b.maps["/l/bass-a.wav"] = aMinorMap ({ { 9, "m" }, { 5, "M" }, { 9, "m" }, { 5, "M" } });
    // No strips stay, so the header must come without the ranking words and the lines without FIT.
    b.producer.setCalculator (b.context (0));
    const auto text = b.run ({
        { "/l/keys-a.wav", 12, 0, 1, 120, "A", "minor" },
        { "/l/keys-b.wav", 12, 0, 1 }, // heard POLY, no map
        { "/l/keys-c.wav", 12, 0, 1 }, // a third: only two per instrument
        { "/l/bass-a.wav", 11, 0, 0 },
        { "/l/bass-poly.wav", 11, 0, 1 }, // bass leads only as MONO
        { "/l/kick.wav", 0, 1 },
    });
    EXPECT_EQ (
        text.rfind ("THE LOOPS THAT COULD LEAD (the ears heard them; the best two per instrument for this "
                    "brief), each with its chords as degrees in its own key:\n",
            0),
        0u)
        << text;
    EXPECT_TRUE (contains (text,
        ": keys/piano POLY" + kDot + "loop" + kDot + "120 bpm" + kDot + "A minor" + kDot
            + "in A minor: i x4 | VI x2 | VII x2\n"))
        << text;
    // Two of the three keys loops are listed and just one has a map, so at least one line ends
    // right after the word "loop".
    EXPECT_TRUE (contains (text, ": keys/piano POLY" + kDot + "loop\n")) << "no map, no chords: " << text;
    EXPECT_TRUE (contains (text, ": bass MONO" + kDot + "loop" + kDot + "in A minor: i | VI | i | VI\n"))
        << text;
    EXPECT_FALSE (contains (text, "FIT"));
    EXPECT_FALSE (contains (text, "THE HITS THAT FIT"));
    // The keys loops take L1 and L2 and the bass L3, although the bass has the lower instrument
    // number, because the POLY pass comes first.
    EXPECT_EQ (b.handleWords (), (std::vector<std::string> { "L1", "L2", "L3" }));
    for (const auto& h : b.producer.handles)
    {
        EXPECT_TRUE (h.loop);
        EXPECT_EQ (h.leadVoicing, h.instrument == 12 ? 1 : 0);
        EXPECT_NE (h.path, "/l/bass-poly.wav");
    }
    const auto order = text.find ("POLY"), mono = text.find ("MONO");
    EXPECT_LT (order, mono) << "POLY first, then MONO";
}

// None of these samples has a heard voicing, so no L line is possible. The P lines alone are
// enough to keep the loops header, and the hits follow it directly.
TEST (CalculatorFacts, HitsThatFitFollowTheLoopsHeaderWhenNoLoopCanLead)
{
    Build b;
    // Unsorted samples whose maps fit what stays.
    b.maps["/l/bass-1.wav"] = aMinorMap ({ { 9, "m" }, { 5, "M" } });
    b.maps["/l/bass-2.wav"] = aMinorMap ({ { 9, "m" }, { 9, "m" } });
    b.producer.setCalculator (b.context (2));
    const auto text = b.run ({
        { "/l/bass-1.wav", 11, std::nullopt, std::nullopt, std::nullopt, "A" },
        { "/l/bass-2.wav", 11, std::nullopt, std::nullopt, std::nullopt, "C" },
        { "/l/bass-shot.wav", 11, 1, std::nullopt, std::nullopt, "E" }, // a one-shot has no FIT
    });
    const std::string loops
        = "THE LOOPS THAT COULD LEAD (the ears heard them; the best two per instrument for this "
          "brief, ranked with their FIT against what stays on the strips, A minor), each with "
          "its chords as degrees in its own key:\n";
    // The text is compared up to the first facts only, because which of the two samples becomes P1
    // and what its FIT is are left to the crate.
    const std::string hits
        = "THE HITS THAT FIT what stays on the strips (A minor), 0-100, MOVE the semitones a "
          "sample is moved by:\nbass:\n  P1: kind unknown"
        + kDot;
    EXPECT_EQ (text.rfind (loops + hits, 0), 0u) << text;
    EXPECT_TRUE (contains (text, "  P2: kind unknown")) << text;
    EXPECT_FALSE (contains (text, "P3"));
    EXPECT_EQ (b.handleWords (), (std::vector<std::string> { "P1", "P2" }));
    EXPECT_EQ (b.producer.handles[0].leadVoicing, -1);
    EXPECT_FALSE (b.producer.handles[0].loop);

    // Nothing measured, nothing to list: no calculator text at all.
    Build none;
    // Two strips stay, but a lone kick gives neither an L nor a P line, so the header is dropped
    // as well.
    none.producer.setCalculator (none.context (2));
    EXPECT_EQ (none.run ({ { "/l/kick.wav", 0, 1 } }), "");
}

TEST (CalculatorFacts, FxWithAKnownShapeAtTheBriefsTempo)
{
    Build b;
    b.request.bpm = 120;
    std::map<std::string, kobu::fx::FxShape> shapes;
    auto& rise = shapes["/l/fx-rise.wav"];
    rise.shape = kobu::fx::ShapeKind::Rise;
    rise.seconds = 7.5;
    rise.peakSeconds = 7.3;
    rise.confidence = 0.8;
    shapes["/l/fx-odd.wav"] = kobu::fx::FxShape {}; // unknown kind: never listed
    b.producer.setFxShapeLookup (
        [shapes] (const std::string& path) -> std::optional<kobu::fx::FxShape>
        {
            const auto found = shapes.find (path);
            return found == shapes.end () ? std::nullopt : std::optional (found->second);
        });
    const auto text
        = b.run ({ { "/l/fx-rise.wav", 17, 1 }, { "/l/fx-odd.wav", 17, 1 }, { "/l/fx-none.wav", 17, 1 } });
    // The bars come from the tempo in the brief: at 120 a bar of four beats lasts 2 seconds, and
    // 7.5 / 2 = 3.75 is written as 3.8. The samples with an unknown shape or none at all take no
    // number, which leaves F1 as the only handle.
    EXPECT_EQ (text,
        "THE FX (measured by their shape; an FX strip's pick sits on every seam of its kind \xe2\x80\x94 a "
        "rise before "
        "the drop, a hit on its one, a fall after it, an atmosphere under the breakdown):\n  F1: rise"
            + kDot + "7.5 s (3.8 bars at 120)" + kDot + "peak at 7.3 s" + kDot + "not tonal" + kDot
            + "sure 0.80\n");
    ASSERT_EQ (b.producer.handles.size (), 1u);
    EXPECT_EQ (b.producer.handles[0].instrument, 17);
    EXPECT_EQ (b.producer.handles[0].path, "/l/fx-rise.wav");
}

// The helpers without a build: rounding and signs in fitText, separators in flushBarRun, missing
// tags in sampleFacts and the reasons for loopKey to give no key.
TEST (CalculatorFacts, RowTexts)
{
    const struct
    {
        std::optional<double> fit;
        int move;
        const char* text;
    } fits[] = {
        { 79.6, 0, " \xc2\xb7 FIT 80" },
        { 64.0, 3, " \xc2\xb7 FIT 64 \xc2\xb7 MOVE +3" },
        { 50.5, -2, " \xc2\xb7 FIT 51 \xc2\xb7 MOVE -2" },
        { std::nullopt, 5, "" },
    };
    for (const auto& f : fits)
    {
        kobu::library::RowFit fit;
        fit.fit = f.fit;
        fit.move = f.move;
        EXPECT_EQ (AiProducer::fitText (fit), f.text);
    }

    std::string line;
    AiProducer::flushBarRun (line, "i", 0);
    EXPECT_EQ (line, "") << "an empty run writes nothing";
    // Both calls add to the same line: the first finds it empty and writes no separator, the
    // second puts " | " before its own run.
    AiProducer::flushBarRun (line, "i", 4);
    AiProducer::flushBarRun (line, "VI", 1);
    EXPECT_EQ (line, "i x4 | VI");

    // Kind 2 is set but is neither 0 nor 1, so it reads the same as a missing kind.
    EXPECT_EQ (AiProducer::sampleFacts (tagsOf ({ "/x.wav", 11, 2 })), "kind unknown");
    EXPECT_EQ (AiProducer::sampleFacts (
                   tagsOf ({ "/x.wav", 11, 1, std::nullopt, 90, "F#", nullptr, "soul", "warm dark" })),
        "one-shot" + kDot + "90 bpm" + kDot + "F#" + kDot + "soul" + kDot + "warm dark");

    kobu::library::FitContext noDoor;
    // mapOf is empty here, so loopKey has to test it before the call; calling an empty
    // std::function would throw.
    EXPECT_FALSE (AiProducer::loopKey (noDoor, tagsOf ({ "/x.wav", 12, 0 })).has_value ());
    auto withDoor = noDoor;
    // A copy that can be changed. The lambda captures it by reference, so the edits below reach
    // loopKey without setting the door again.
    auto map = std::make_shared<SampleMap> (*aMinorMap ({ { 9, "m" } }));
    withDoor.mapOf = [&map] (const SampleTags&) { return map; };
    EXPECT_EQ (AiProducer::loopKey (withDoor, tagsOf ({ "/x.wav", 12, 0 }))->name, "A minor");
    map->key->modeWord = "lydian";
    EXPECT_FALSE (AiProducer::loopKey (withDoor, tagsOf ({ "/x.wav", 12, 0 })).has_value ())
        << "no mode of the six";
    // The mode is put back first, so that the missing notes are the only reason left for having no
    // key.
    map->key->modeWord = "minor";
    map->notes.clear ();
    EXPECT_FALSE (AiProducer::loopKey (withDoor, tagsOf ({ "/x.wav", 12, 0 })).has_value ())
        << "no notes to fit";
}

TEST (UserPrompt, NoPathOrFileNameReachesTheProvider)
{
    Build b;
    // The parent folder and the file names carry the marks zzparent and zzfile, words that can
    // reach the prompt only from a path or a label.
    const std::string lib = "/tmp/zzparent/mylib", pack = lib + "/Deep Pack/";
    b.maps[pack + "zzfile-keys.wav"] = aMinorMap ({ { 9, "m" }, { 5, "M" } });
    b.maps[pack + "zzfile-bass.wav"] = aMinorMap ({ { 9, "m" }, { 9, "m" } });
    auto context = b.context (1);
    // A strip's label can hold a file name too, so it is marked as well.
    context.strips[0].label = "zzfile-lead.wav";
    b.producer.setCalculator (context);
    b.producer.setGrooveLookup ([pack] (const std::string& path)
        { return path == pack + "zzfile-top.wav" ? std::optional (grooveWith (false, 55)) : std::nullopt; });
    // Answers for any path, so the one FX sample is sure to be listed.
    b.producer.setFxShapeLookup (
        [] (const std::string&)
        {
            kobu::fx::FxShape s;
            s.shape = kobu::fx::ShapeKind::Hit;
            s.seconds = 1.0;
            return std::optional (s);
        });
    b.request.genre = "house";
    b.create.rows[0].on = false;
    b.create.keepKey = true;
    b.request.root = "A";
    b.run (
        {
            { pack + "zzfile-keys.wav", 12, 0, 1, 122, "A", "minor", "house", "warm" },
            { pack + "zzfile-bass.wav", 11, std::nullopt, std::nullopt, std::nullopt, "A" },
            { pack + "zzfile-top.wav", 8, 0 },
            { pack + "zzfile-fx.wav", 17, 1 },
            { pack + "zzfile-kick.wav", 0, 1 },
            { lib + "/zzfile-snare.wav", 2, 1 },
        },
        { lib });
    const auto prompt = b.user.toStdString ();
    // Each block must be present first; a prompt that left one out would pass the checks for
    // forbidden words without proving anything about it.
    for (const char* heading : { "BRIEF: ", "THE STRIPS AS THEY ARE\n", "\nWHAT THE LIBRARY HOLDS:\n",
             "\nHEARD LOOPS:\n", "\nTHE PROGRESSIONS:\n", "\nTHE CALCULATOR:\n", "THE LOOPS THAT COULD LEAD",
             "THE HITS THAT FIT", "THE GROOVES (", "THE FX (", "\nTHE DRUM KIT'S PADS:\n",
             "\nTHE SYNTH PRESETS:\n", "\nYOUR FOLDERS:\n", "\nSONG: " })
        EXPECT_TRUE (contains (prompt, heading)) << heading;
    // Only the last part of the folder's path is shown: "mylib" may appear, what stands above it
    // may not.
    EXPECT_TRUE (contains (prompt, "  mylib: ")) << "a folder is told by its name";
    EXPECT_FALSE (contains (prompt, "zzparent")) << prompt;
    EXPECT_FALSE (contains (prompt, "zzfile")) << prompt;
    EXPECT_FALSE (contains (prompt, "/tmp"));
}

// An unlisted genre becomes -1 in the progression query and does not stop the build. The second
// run uses the same producer, so it also shows that the query is set anew for each build.
TEST (UserPrompt, AGenreOutsideTheNineteenWordsAsksForAnyGenre)
{
    Build b;
    b.request.genre = "polka";
    b.run ({ { "/l/kick.wav", 0, 1 } });
    EXPECT_EQ (b.producer.progressionQuery.genre, -1);
    b.request.genre = "soul";
    b.run ({ { "/l/kick.wav", 0, 1 } });
    EXPECT_EQ (b.producer.progressionQuery.genre, 17);
}
