/*
 * Tests the completion of a plan by setting an AiProducer's sheet directly, calling one step and
 * reading the sheet or the text back. Most cases are table rows run on a fresh producer, so one
 * row cannot leak into the next. The helpers at the top and in the middle make the shared inputs:
 * a progression row of a given mode, a heard loop, tagged rows and a groove. The master crate test
 * also writes files, below the folder that KOBU_TEST_HOME names.
 */
#include "kobu/HearingFiles.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/harmony/Progressions.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/TagLibrary.h"
#include "producer/AiProducer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

using kobu::harmony::Chord;
using kobu::library::Anchor;
using kobu::ui::AiProducer;

namespace
{
/** The first row of the table in that mode. */
kobu::harmony::Progression rowInMode (const char* mode)
{
    kobu::harmony::ProgressionQuery query;
    // A count large enough to ask for the table broadly, so a row of the wanted mode is not cut
    // off by a short list.
    query.count = 1000;
    for (auto& row : kobu::harmony::progressionCandidates (query, std::nullopt))
        if (row.mode == mode)
            return row;
    // ADD_FAILURE and not FAIL, since FAIL returns without a value and cannot be used in a
    // function that returns one.
    ADD_FAILURE () << "no row in " << mode;
    return {};
}

/** Four seconds of a tonal loop heard playing A and C by turns. */
kobu::harmony::Hearing heardChordLoop ()
{
    kobu::harmony::Hearing heard;
    heard.tonal = true;
    heard.voicing = 1;
    heard.length = 4.0;
    // Eight half-second notes, pitch 57 and 60 by turns. At 120 BPM each lasts one beat, which is
    // four steps in the mono line.
    for (int i = 0; i < 8; ++i)
        heard.notes.push_back ({ i * 0.5, 0.5, 57 + (i % 2) * 3, 0.8f });
    return heard;
}

std::vector<int> roots (const std::vector<Chord>& chords)
{
    std::vector<int> out;
    for (const auto& c : chords)
        out.push_back (c.root);
    return out;
}
} // namespace

TEST (PlanLanding, SettlingTheProgression)
{
    // Declared first so that it is destroyed last: JUCE stays up until the producers below are
    // gone.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto major = rowInMode ("major");
    const std::vector<Chord> replyChords { { 0, "m7", 4, -1 }, { 5, "", 4, -1 } };
    const auto cMajor = *kobu::library::scaleOf (0, "major");
    // The expected roots are asked of the library and not written out, so a change to the table's
    // first major row does not break the test.
    const auto spelled = *kobu::harmony::progressionById (major.id, cMajor, -1);

    struct Row
    {
        const char* what;
        bool fromBrief;
        std::string id;
        bool withChords;
        bool withCandidates;
        std::string source;
        std::vector<int> roots;
    };
    // The rows cover the ranking. The brief wins even over a shown id, and chords without an id
    // still take the first candidate. Candidates alone are not enough: a reply with neither id nor
    // chords gets none.
    const std::vector<Row> table = {
        { "chords, no id, candidates", false, "", true, true,
            "library " + major.id + " (the reply's id was not one shown: the first candidate)",
            roots (spelled.chords) },
        { "an id not shown", false, "nope", false, true,
            "library " + major.id + " (the reply's id was not one shown: the first candidate)",
            roots (spelled.chords) },
        { "an id shown", false, major.id, true, true, "library " + major.id, roots (spelled.chords) },
        { "from the brief", true, major.id, true, true, "the brief (\"Cm7 F\")", { 0, 5 } },
        { "no candidates", false, "", true, false, "the reply (the library could not spell one)", { 0, 5 } },
        { "nothing", false, "", false, true, "", {} },
        { "an id and no candidates", false, "nope", false, false, "", {} },
    };
    for (const auto& row : table)
    {
        AiProducer producer;
        producer.sheet.request.root = "C";
        producer.sheet.request.scale = "major";
        producer.sheet.progressionFromBriefFound = row.fromBrief;
        producer.sheet.progressionFromBrief = "Cm7 F";
        producer.sheet.progressionId = row.id;
        // Two dummy facts, so the check below can tell clearing from never having had any.
        producer.sheet.melodyFacts.resize (2);
        if (row.withChords)
            producer.sheet.progression = replyChords;
        if (row.withCandidates)
            producer.candidates = { major };
        // A marker value; finding it again in the sheet shows that the query was copied over.
        producer.progressionQuery.genre = 3;
        producer.settleProgression ();
        EXPECT_EQ (producer.sheet.progressionSource, row.source) << row.what;
        EXPECT_EQ (roots (producer.sheet.progression), row.roots) << row.what;
        EXPECT_EQ (producer.sheet.progressionQuery.genre, 3) << row.what;
        const bool library = row.source.rfind ("library ", 0) == 0;
        // Facts may remain for a library source alone, whichever way the id was found.
        EXPECT_EQ (producer.sheet.melodyFacts.empty (), !library) << row.what;
        // The odds depend on chords being there and not on where they came from.
        EXPECT_EQ (producer.noteOdds.isEmpty (), row.roots.empty ()) << row.what;
    }

    // No root: no id can be spelled and no NOTE ODDS are written.
    AiProducer rootless;
    rootless.sheet.progression = replyChords;
    rootless.candidates = { major };
    // Called on its own first, to show that the missing scale is what stops it; settling then
    // falls back to the reply's chords.
    EXPECT_FALSE (rootless.applyProgressionId (major.id));
    rootless.settleProgression ();
    EXPECT_EQ (rootless.sheet.progressionSource, "the reply (the library could not spell one)");
    EXPECT_TRUE (rootless.noteOdds.isEmpty ());
}

TEST (PlanLanding, AnIdOfTheOtherFamilyIsSpelledOnTheRelativeKey)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // One row for each direction. Over A a chord on C is root 3, hence shift 3 from C major; over
    // C a chord on A is root 9, hence shift 9 from A minor.
    const struct
    {
        const char* sheetRoot;
        const char* sheetScale;
        const char* rowMode;
        int relativeTonic;
        const char* relativeMode;
        int shift;
        const char* word;
    } table[] = {
        { "A", "minor", "major", 0, "major", 3, "major" },
        { "C", "major", "minor", 9, "minor", 9, "minor" },
    };
    for (const auto& row : table)
    {
        const auto id = rowInMode (row.rowMode).id;
        AiProducer producer;
        producer.sheet.request.root = row.sheetRoot;
        producer.sheet.request.scale = row.sheetScale;
        ASSERT_TRUE (producer.applyProgressionId (id)) << id;
        // Spelled on the relative key directly, so its roots count from that tonic and need the
        // shift before they compare with the sheet.
        const auto relative = *kobu::harmony::progressionById (
            id, *kobu::library::scaleOf (row.relativeTonic, row.relativeMode), -1);
        // An assertion, because the loop indexes both lists with one counter.
        ASSERT_EQ (producer.sheet.progression.size (), relative.chords.size ());
        for (size_t i = 0; i < relative.chords.size (); ++i)
        {
            // With shift 3, a root of 0 in C major must land on 3 in the A minor sheet, and a root
            // of 10 wraps to 1.
            EXPECT_EQ (producer.sheet.progression[i].root, (relative.chords[i].root + row.shift) % 12);
            const int bass = relative.chords[i].bass;
            // The shift must skip -1, or (-1 + 3) % 12 would invent a bass on 2.
            EXPECT_EQ (producer.sheet.progression[i].bass, bass < 0 ? -1 : (bass + row.shift) % 12);
        }
        EXPECT_EQ (producer.sheet.progressionSource, "library " + id + " (on the relative " + row.word + ")");
        EXPECT_EQ (producer.sheet.progressionId, id);
    }
    // A chord without bass keeps none.
    AiProducer producer;
    // No scale is set. The request then counts as minor, so the major row is moved to the relative
    // key here too.
    producer.sheet.request.root = "A";
    ASSERT_TRUE (producer.applyProgressionId (rowInMode ("major").id));
    for (const auto& chord : producer.sheet.progression)
        EXPECT_TRUE (chord.bass == -1 || chord.bass >= 0) << chord.bass;
    int withoutBass = 0;
    for (const auto& chord : producer.sheet.progression)
        withoutBass += chord.bass == -1 ? 1 : 0;
    // Makes sure the row really has a chord without bass; otherwise the check above would prove
    // little.
    EXPECT_GT (withoutBass, 0);
    EXPECT_FALSE (producer.applyProgressionId ("no such id"));
}

TEST (PlanLanding, PicksNameHandlesThatFitTheirStrip)
{
    using Handle = AiProducer::Handle;
    // After name and path come instrument, lead voicing, loop and kick. H1 appears twice with
    // different instruments to show that the first one decides.
    const std::vector<Handle> handles {
        { "L1", "/poly.wav", 12, 1, true, false },
        { "L2", "/mono.wav", 12, 0, true, false },
        { "T1", "/top-kick.wav", 8, -1, true, true },
        { "T2", "/top.wav", 8, -1, true, false },
        { "H1", "/hit.wav", 12, -1, false, false },
        { "H1", "/second.wav", 11, -1, false, false },
    };
    // The defaults describe a free strip that asks for no voicing and plays no notes, so a row
    // spells out just what it tests.
    const auto want = [] (const char* word, int instrument, std::optional<int> voicing = {},
                          bool notes = false, bool top = false, bool free = true)
    {
        AiProducer::StripWant w;
        w.word = word;
        w.instrument = instrument;
        w.voicing = voicing;
        w.playsNotes = notes;
        w.topLoop = top;
        w.free = free;
        return w;
    };
    // Most refusals differ from an accepted row in one point: L1 by voicing or instrument, T1 by
    // the top loop flag, T2 by the notes. H1 on 11 is refused although the second H1 would fit.
    const struct
    {
        AiProducer::StripWant strip;
        const char* path;
    } table[] = {
        { want ("L1", 12, 1), "/poly.wav" },
        { want ("L2", 12, 0), "/mono.wav" },
        { want ("L1", 12, 0), "" },
        { want ("L1", 12), "" },
        { want ("L1", 14, 1), "" },
        { want ("T1", 8, {}, false, true), "" },
        { want ("T1", 8), "/top-kick.wav" },
        { want ("T2", 8, {}, false, true), "/top.wav" },
        { want ("T2", 8, {}, true), "" },
        { want ("H1", 12, {}, true), "/hit.wav" },
        { want ("H1", 11), "" },
        { want ("H1", 12, {}, false, false, false), "" },
        { want ("", 12), "" },
        { want ("X9", 12), "" },
    };
    for (const auto& row : table)
    {
        // The other strips have no word and stay empty; using index 3 also shows that the result
        // keeps the strip's place.
        std::array<AiProducer::StripWant, 8> strips {};
        strips[3] = row.strip;
        const auto paths = AiProducer::matchHandles (strips, handles);
        EXPECT_EQ (paths[3], row.path) << row.strip.word << " on " << row.strip.instrument;
    }

    // Two loop options of one strip each find their own voicing.
    AiProducer producer;
    // The strip's own pick and its options name the same loops but are judged differently, as the
    // paths below show.
    producer.handles = handles;
    producer.sheet.slots[2].instrument = 12;
    producer.sheet.picks[2] = "L1";
    // A sequenced strip refuses the loop L1 as its own pick. The loop options ignore that flag and
    // still find their files.
    producer.sheet.slots[2].sequenced = true;
    // The third option names a loop that exists, but its anchor is not a loop, so it gets no path.
    producer.sheet.options = { { Anchor::PolyLoop, 2, "L1", "", "" }, { Anchor::MonoLoop, 2, "L2", "", "" },
        { Anchor::MainMelody, 2, "L1", "", "" } };
    // H1 would fit instrument 12; the notes-only flag alone holds it back.
    producer.sheet.notesOnly[5] = true;
    producer.sheet.picks[5] = "H1";
    producer.sheet.slots[5].instrument = 12;
    producer.resolvePicks ();
    EXPECT_EQ (producer.sheet.pickPaths[2], "");
    EXPECT_EQ (producer.sheet.pickPaths[5], "");
    EXPECT_EQ (producer.sheet.options[0].pickPath, "/poly.wav");
    EXPECT_EQ (producer.sheet.options[1].pickPath, "/mono.wav");
    EXPECT_EQ (producer.sheet.options[2].pickPath, "");
}

TEST (PlanLanding, TheMasterBlock)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String every
        = ".\nEvery other pitched part follows its harmony. Write yours in degrees (`@B`, `@1`, "
          "`@3`, `@`) so it moves when the musician changes the chords from the master; `=0` for "
          "a drone that must not.\n";
    AiProducer::Sheet plan;
    plan.master = 2;
    plan.slots[2].instrument = 12;
    // The anchor is still the default here, which gives no block although the master slot is
    // valid.
    EXPECT_TRUE (AiProducer::masterBlock (plan, nullptr, nullptr).isEmpty ());
    plan.anchor = Anchor::PolyLoop;
    // The reverse: a real anchor, but no slot for it.
    plan.master = -1;
    EXPECT_TRUE (AiProducer::masterBlock (plan, nullptr, nullptr).isEmpty ());

    plan.master = 2;
    plan.intents[2] = "the hook";
    const auto head = juce::String::fromUTF8 (
        "THE MASTER \xe2\x80\x94 slot 2, a POLY LOOP: keys_piano \xe2\x80\x94 the hook");
    const juce::String loopLine = "It is a loop that plays itself; its chords are read when it lands. Write "
                                  "over the session progression.\n";
    EXPECT_EQ (AiProducer::masterBlock (plan, nullptr, nullptr), head + every + loopLine);
    kobu::library::SampleTags sample;
    // A default hearing is not tonal, so it has to give the same fallback as no hearing at all.
    kobu::harmony::Hearing silent;
    EXPECT_EQ (AiProducer::masterBlock (plan, &sample, &silent), head + every + loopLine);

    plan.anchor = Anchor::ChordProgression;
    plan.intents[2] = {};
    // The plan has no progression yet, so the text ends after the sentence and no chords line
    // follows.
    const auto written = AiProducer::masterBlock (plan, nullptr, nullptr);
    EXPECT_EQ (written,
        juce::String::fromUTF8 ("THE MASTER \xe2\x80\x94 slot 2, a CHORD PROGRESSION: keys_piano") + every
            + "Its chords ARE the session progression; the musician walks simpler and richer versions "
              "of them, and every part moves with them.\n");
    plan.anchor = Anchor::MainMelody;
    plan.request.root = "A";
    // Roots count from A: 0 is A and 8 is F, and "M7" is printed as maj7. With no scale in the
    // request the degrees are named in A minor.
    plan.progression = { { 0, "m7", 4, -1 }, { 8, "M7", 4, -1 } };
    const auto melody = AiProducer::masterBlock (plan, nullptr, nullptr);
    EXPECT_TRUE (melody.contains ("It is written first, and the musician will choose chords that fit it"));
    EXPECT_TRUE (melody.contains ("THE CHORDS, in beats: Am7 (4) | Fmaj7 (4)\n")) << melody;
    EXPECT_TRUE (melody.contains ("AS DEGREES (the calculator's, in A minor): ")) << melody;

    // A loop master's key: from its name as stated, from the audio as a guess.
    const auto heard = heardChordLoop ();
    sample.bpm.value = 120;
    sample.root.value = "A";
    // The source decides how the key is told. From the file name it counts as stated; further down
    // the same root from the audio makes it a guess.
    sample.root.source = kobu::library::TagSource::filename;
    plan.anchor = Anchor::MonoLoop;
    const auto named = AiProducer::masterBlock (plan, &sample, &heard);
    EXPECT_TRUE (named.contains ("Its key: A minor. The track will be in its key.\n")) << named;
    // Notes half a second apart at 120 BPM start four steps apart. A start and three held cells
    // make one note, and the octave shift brings 57 and 60 to 0 and 3.
    EXPECT_TRUE (
        named.contains ("Its line (semitones over its key's root, the first four bars): 0 - - - 3 - - - 0"))
        << named;
    sample.root.source = kobu::library::TagSource::audio;
    EXPECT_TRUE (AiProducer::masterBlock (plan, &sample, &heard).contains (" (heard, a guess). The track"))
        << named;
    // Under a mono line: the ladder's best fit, before the line.
    const juce::String under
        = "THE CHORDS under it (the best fit; the musician walks simpler and more complex "
          "ones), in beats: ";
    const auto chordsAt = named.indexOf (under);
    ASSERT_GE (chordsAt, 0) << named;
    // Also fails if the line is missing, because indexOf gives -1 and chordsAt is at least 0.
    EXPECT_LT (chordsAt, named.indexOf ("Its line")) << named;
    EXPECT_GT (named.indexOf ("AS DEGREES (the calculator's, in A minor): "), chordsAt) << named;
    plan.anchor = Anchor::PolyLoop;
    // The same loop as a poly master is told by the chords it plays, so the wording for chords
    // under a line must be gone.
    EXPECT_FALSE (AiProducer::masterBlock (plan, &sample, &heard).contains (under));
    plan.anchor = Anchor::MonoLoop;
    // Without a tempo, seconds cannot be placed on steps, so the line is left out.
    sample.bpm.value.reset ();
    EXPECT_FALSE (AiProducer::masterBlock (plan, &sample, &heard).contains ("Its line"));
}

namespace
{
kobu::library::SampleTags loopRow (const std::string& path, int instrument, const char* genre)
{
    kobu::library::SampleTags row;
    row.path = path;
    row.instrument = { instrument, 0.9f, kobu::library::TagSource::filename };
    row.kind = { 0, 0.9f, kobu::library::TagSource::filename };
    row.voicing = { 1, 0.9f, kobu::library::TagSource::audio };
    // A null genre leaves the tag unset, which the crate tests use to rank a row behind one tagged
    // house.
    if (genre != nullptr)
        row.genre = { std::string (genre), 0.9f, kobu::library::TagSource::folder };
    return row;
}

kobu::groove::Groove sureGroove (double swing16)
{
    kobu::groove::Groove g;
    g.bpm = 124;
    g.bars = 2;
    g.swing16 = swing16;
    // Shows up again as "sure 0.90" in the band swing's reason.
    g.confidence = 0.9;
    return g;
}
} // namespace

TEST (PlanLanding, PutPickFirst)
{
    kobu::ui::TagLibrary library;
    // /d.wav is in the library but not in the crate below, so it tests insertion instead of
    // moving.
    library.put ({ loopRow ("/a.wav", 8, nullptr), loopRow ("/b.wav", 8, nullptr),
        loopRow ("/c.wav", 8, nullptr), loopRow ("/d.wav", 8, nullptr) });
    const auto row = [&library] (const char* path) { return library.find (path); };
    // The flag on /b.wav shows that a moved entry keeps it. The entries point into library, which
    // therefore has to outlive them.
    const kobu::library::Crate ranked { { row ("/a.wav"), false }, { row ("/b.wav"), true },
        { row ("/c.wav"), false } };
    const auto paths = [] (const kobu::library::Crate& crate)
    {
        std::vector<std::string> out;
        // The star makes the flag visible in the compared strings.
        for (const auto& [r, wild] : crate)
            out.push_back (r->path + (wild ? "*" : ""));
        return out;
    };
    // A pick already in front changes nothing. A path the library does not know, and an empty one,
    // leave the order alone.
    const struct
    {
        const char* path;
        std::vector<std::string> crate;
    } cases[] = {
        { "/c.wav", { "/c.wav", "/a.wav", "/b.wav*" } },
        { "/b.wav", { "/b.wav*", "/a.wav", "/c.wav" } },
        { "/a.wav", { "/a.wav", "/b.wav*", "/c.wav" } },
        { "/d.wav", { "/d.wav", "/a.wav", "/b.wav*", "/c.wav" } },
        { "/nowhere.wav", { "/a.wav", "/b.wav*", "/c.wav" } },
        { "", { "/a.wav", "/b.wav*", "/c.wav" } },
    };
    for (const auto& c : cases)
    {
        auto crate = ranked;
        AiProducer::putPickFirst (crate, library, c.path);
        EXPECT_EQ (paths (crate), c.crate) << c.path;
    }
}

TEST (PlanLanding, TheBandSwingComesFromTheTopLoop)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const std::string ranked = "/l/House Top.wav";
    // In the table, an empty source means that no groove is expected and the sheet's swing
    // decides.
    struct Case
    {
        const char* what;
        std::string picked; ///< the strip's resolved pick
        std::string drumLoop; ///< a second drum loop, of no genre
        bool topLoopStrip, lookup;
        std::string source; ///< the groove's name, "" for the sheet's swing
        std::string pickAfter;
    };
    // Without a pick the house loop comes first and its path is stored as the strip's pick. With
    // one, the loop without a genre has to win. The backslash row checks that the name is cut at
    // that separator as well.
    const std::vector<Case> table = {
        { "the crate's first", "", "/l/Packs/Drums/Top Loop 124.wav", true, true, "House Top.wav", ranked },
        { "the pick before the crate's first", "/l/Packs/Drums/Top Loop 124.wav",
            "/l/Packs/Drums/Top Loop 124.wav", true, true, "Top Loop 124.wav",
            "/l/Packs/Drums/Top Loop 124.wav" },
        { "a path written with backslashes", "C:\\Packs\\Drums\\Top Loop 124.wav",
            "C:\\Packs\\Drums\\Top Loop 124.wav", true, true, "Top Loop 124.wav",
            "C:\\Packs\\Drums\\Top Loop 124.wav" },
        { "no TOP LOOP strip", "", "/l/b.wav", false, true, "", "" },
        { "no groove lookup", "", "/l/b.wav", true, false, "", "" },
    };
    for (const auto& c : table)
    {
        AiProducer producer;
        producer.drumLoops = { loopRow (ranked, 8, "house"), loopRow (c.drumLoop, 8, nullptr) };
        // The two loops get different swings, and the producers without a lookup get none at all,
        // which must be accepted.
        if (c.lookup)
            producer.setGrooveLookup ([&] (const std::string& path)
                { return std::optional (sureGroove (path == ranked ? 54.0 : 60.0)); });
        auto& plan = producer.sheet;
        plan.request.genre = "house";
        // Neither 54 nor 60, so the sheet's value cannot be taken for a loop's.
        plan.swing = 56;
        plan.seed = 5;
        plan.slots[3].instrument = 8;
        // 6 is the role that is searched for; any other number leaves the plan without a top loop.
        plan.roles[3] = c.topLoopStrip ? 6 : 8;
        plan.pickPaths[3] = c.picked;
        producer.grooveFromTopLoop ();
        EXPECT_EQ (plan.grooveSource, c.source) << c.what;
        EXPECT_EQ (plan.pickPaths[3], c.pickAfter) << c.what;
        EXPECT_EQ (plan.groove.has_value (), !c.source.empty ()) << c.what;
        // The flag must follow the groove: set when a loop gave it, clear when the swing came from
        // the sheet.
        EXPECT_EQ (plan.bandSwing.fromTopLoop, !c.source.empty ()) << c.what;
        if (c.source.empty ())
            EXPECT_EQ (plan.bandSwing.reason, "the sheet's swing 56") << c.what;
        else
            EXPECT_EQ (plan.bandSwing.reason, "the top loop (" + c.source + ", sure 0.90)") << c.what;
    }

    // Nothing to crate: the sheet's swing.
    AiProducer empty;
    // The strip and the lookup are both fine here; it is the lack of drum loops that leaves the
    // crate empty.
    empty.setGrooveLookup ([] (const std::string&) { return std::optional (sureGroove (58.0)); });
    empty.sheet.swing = 60;
    empty.sheet.slots[0].instrument = 8;
    empty.sheet.roles[0] = 6;
    empty.grooveFromTopLoop ();
    EXPECT_FALSE (empty.sheet.groove.has_value ());
    EXPECT_EQ (empty.sheet.bandSwing.reason, "the sheet's swing 60");

    // A kept top loop strip, or one on the synth, is not the top loop.
    for (const bool kept : { true, false })
    {
        AiProducer other;
        other.drumLoops = { loopRow (ranked, 8, "house") };
        other.setGrooveLookup ([] (const std::string&) { return std::optional (sureGroove (58.0)); });
        other.sheet.slots[1].instrument = 8;
        other.sheet.roles[1] = 6;
        // One pass sets keep on a sample strip, the other puts a strip that is not kept on the
        // synth, so each condition is tested alone.
        other.sheet.keep[1] = kept;
        other.sheet.engines[1] = kept ? kobu::ui::SampleEngine : kobu::ui::SynthEngine;
        other.grooveFromTopLoop ();
        EXPECT_TRUE (other.sheet.grooveSource.empty ()) << kept;
    }
}

TEST (PlanLanding, TheMasterLoopIsTheFirstOfItsCrate)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const char* home = std::getenv ("KOBU_TEST_HOME");
    // Stops the test before juce::File is built from a null pointer.
    ASSERT_NE (home, nullptr);
    const auto folder = juce::File (home).getChildFile ("master-crate");
    ASSERT_TRUE (folder.createDirectory ());
    const auto ranked = folder.getChildFile ("house keys.wav"),
               heard = folder.getChildFile ("other keys.wav");
    // The contents are mere text; what the block says about the loop comes from the stored hearing
    // below.
    ASSERT_TRUE (ranked.replaceWithText ("RIFF") && heard.replaceWithText ("RIFF RIFF"));
    // Only the second loop was heard.
    const auto hearing = heardChordLoop ();
    // Stored under the key of the second loop, the same key that writeMasterBlock builds from a
    // row's path.
    const auto file = kobu::harmony::hearingFile (kobu::hearingKey (heard.getFullPathName ().toStdString ()));
    ASSERT_TRUE (file.getParentDirectory ().createDirectory ());
    ASSERT_TRUE (file.replaceWithText (kobu::harmony::hearingText (hearing)));

    const auto rankedPath = ranked.getFullPathName ().toStdString ();
    const auto heardPath = heard.getFullPathName ().toStdString ();
    // Without a pick the house loop is first and has no hearing, so the fallback is expected.
    // Picking the heard loop moves it to the front. A path outside the library changes nothing.
    const struct
    {
        std::string pick;
        bool heard;
    } cases[] = { { "", false }, { heardPath, true }, { "/elsewhere.wav", false }, { rankedPath, false } };
    for (const auto& c : cases)
    {
        AiProducer producer;
        // The request asks for house, which puts the unheard loop first unless a pick overrules
        // it.
        producer.heardLoops = { loopRow (rankedPath, 12, "house"), loopRow (heardPath, 12, nullptr) };
        producer.heardLoops[1].bpm = { 120, 0.9f, kobu::library::TagSource::filename };
        auto& plan = producer.sheet;
        plan.request.genre = "house";
        plan.anchor = Anchor::PolyLoop;
        plan.master = 2;
        plan.slots[2].instrument = 12;
        plan.slots[2].heardVoicing = 1;
        plan.pickPaths[2] = c.pick;
        producer.writeMasterBlock ();
        EXPECT_EQ (producer.masterText.contains ("Its key: "), c.heard) << c.pick << "\n"
                                                                        << producer.masterText;
        // The key line and the fallback exclude each other, so exactly one of them may appear.
        EXPECT_EQ (producer.masterText.contains ("It is a loop that plays itself"), !c.heard) << c.pick;
    }

    // No heard loops: the block without a sample.
    AiProducer none;
    // With no rows the crate is empty, and the block has to be written without a sample or
    // hearing.
    none.sheet.anchor = Anchor::MonoLoop;
    none.sheet.master = 0;
    none.sheet.slots[0].instrument = 14;
    none.writeMasterBlock ();
    EXPECT_TRUE (none.masterText.endsWith ("Write over the session progression.\n")) << none.masterText;
}

TEST (PlanLanding, TheMonoLoopLine)
{
    kobu::harmony::Hearing heard;
    // At 60 BPM a step is a quarter second.
    heard.notes = { { 0.0, 1.0, 60, 0.8f }, { 0.5, 0.25, 62, 0.8f }, { 15.75, 2.0, 63, 0.8f },
        { 16.0, 0.25, 70, 0.8f } };
    // Over tonic 0 the values are 0, 2, 3 and 10. Their median is 3, so the octave shift is 0 and
    // the numbers stay as they are.
    const auto line = AiProducer::monoLoopLine (heard, 60.0, 0).toStdString ();
    const std::string prefix = "Its line (semitones over its key's root, the first four bars): ";
    ASSERT_EQ (line.rfind (prefix, 0), 0u);
    const auto cells = line.substr (prefix.size ());
    // The first note holds four steps, the second starts at step 2 and takes over that cell. The
    // dash after it is still the first note's.
    EXPECT_EQ (cells.substr (0, 11), "0 - 2 - . .");
    // The long note's tail is cut at step 63, so the line ends with its number.
    EXPECT_EQ (cells.substr (cells.size () - 3), " 3\n");
    EXPECT_EQ (std::count (cells.begin (), cells.end (), '|'), 3);
    // Pitch 70 would read 10; its absence shows that the late note was dropped.
    EXPECT_EQ (cells.find ("10"), std::string::npos);
}

TEST (PlanLanding, ChordsInBeats)
{
    kobu::harmony::ChordTrack track;
    track.beats = 12.0;
    track.key.tonic = 9;
    track.key.minor = 1;
    // Span roots are real pitch classes, 9 for A and 5 for F, unlike a progression's chords, which
    // count from the tonic. The last span has no chord and is told without beats.
    track.spans = { { 0.0, 4.0, 9, "m7", -1 }, { 4.0, 4.0, 5, "M7", -1 }, { 8.0, 4.0, -1, "", -1 } };
    EXPECT_EQ (AiProducer::chordsInBeats (track), "Am7 (4) | Fmaj7 (4) | N.C.");
    // A fraction of a beat is kept, while whole beats above print without a decimal point.
    track.spans = { { 0.0, 2.5, 9, "m", -1 } };
    EXPECT_EQ (AiProducer::chordsInBeats (track), "Am (2.5)");
    // A missing scale and a track without spans both give an empty block.
    EXPECT_TRUE (AiProducer::degreesBlock (std::nullopt, track).isEmpty ());
    EXPECT_TRUE (AiProducer::degreesBlock (kobu::library::scaleOf (9, "minor"), {}).isEmpty ());
}
