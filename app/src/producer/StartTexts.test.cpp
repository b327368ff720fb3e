// Every text and count start builds from the library, for one varied library
// of a few thousand rows, against the record kept beside this test. The
// library is put together the way a running program fills it: rows added in
// batches, later batches retagging earlier rows onto other instruments and
// kinds, a folder forgotten. Start is tuned for large libraries; this holds
// the words the provider gets to what they were. With KOBU_UPDATE_GOLDEN set
// the record is written instead (read the difference before committing it).
#include "producer/AiProducer.h"

#include "ai/AiSettings.h"
#include "common/UiTestKit.h"
#include "kobu/harmony/GenreWords.h"
#include "kobu/library/TagLibrary.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

using kobu::harmony::SampleMap;
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::AiProducer;
using kobu::ui::TagLibrary;

namespace
{
/** A fixed pseudo-random number per row and field. */
uint32_t mix (uint32_t row, uint32_t field)
{
    // Unsigned arithmetic wraps by definition, so the number is the same on every platform. Adding
    // 1 to the field keeps field 0 from dropping out of the mix.
    uint32_t h = row * 0x9E3779B1u ^ (field + 1u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

/** A fixed number per path (the standard hash may differ between libraries). */
uint32_t mixPath (const std::string& path, uint32_t field)
{
    // FNV-1a over the bytes. The cast to unsigned char matters because plain char is signed on
    // some platforms, and a byte above 127 would then be widened differently.
    uint32_t h = 2166136261u;
    for (const char c : path)
        h = (h ^ (uint32_t)(unsigned char)c) * 16777619u;
    return mix (h, field);
}

template <typename T, size_t N> const T& pick (const T (&list)[N], uint32_t value) { return list[value % N]; }

SampleTags rowOf (uint32_t i, uint32_t variant)
{
    static const char* const packs[] = { "Deep Pack", "Gone", "Vault/Keys", "Vault/Drums", "Odd Stuff" };
    static const char* const roots[] = { "A", "C", "F#", "Eb", "G", "D" };
    static const char* const scales[] = { "minor", "major", "dorian" };
    static const char* const styles[] = { "dark", "warm punchy", "bright wide", "dusty", "dark warm",
        "deep acid", "notaword", "groovy dark rolling" };
    static const char* const genres[] = { "house", "techno", "disco", "lo-fi", "soul", "polka" };
    // The variant shifts the row number, giving the same row other tags. The step of 7919 is
    // larger than the 3600 rows used, so variant 1 never repeats the draws of another row in the
    // library.
    const auto f = [&] (uint32_t field) { return mix (i + 7919u * variant, field); };

    SampleTags t;
    // The folder is drawn from i alone, without the variant. A retagged row thus keeps its path,
    // which is what makes it replace the earlier row instead of adding one.
    t.path = std::string ("/lib/") + pick (packs, mix (i, 0)) + "/s" + std::to_string (i) + ".wav";
    // The draw runs from -1 to 17, and -1 leaves the instrument unset, so about one row in
    // nineteen has none.
    if (const int instrument = (int)(f (1) % 19) - 1; instrument >= 0)
        t.instrument = { instrument, 0.9f, TagSource::filename };
    // Four draws in five set a kind, alternating 0 and 1; only the draw 0 claims to come from the
    // audio, the others from the file name.
    if (const auto k = f (2) % 5; k < 4)
        t.kind = { (int)(k % 2), 0.9f, k == 0 ? TagSource::audio : TagSource::filename };
    if (f (3) % 3 != 0)
        t.voicing = { (int)(f (4) % 2), 0.8f, f (3) % 3 == 1 ? TagSource::audio : TagSource::filename };
    if (f (5) % 2 == 0)
        t.bpm = { 90 + (int)(f (6) % 50), 0.9f, TagSource::filename };
    // A scale is set only together with a root. A third of the rows have neither.
    if (f (7) % 3 != 0)
    {
        t.root = { pick (roots, f (8)), 0.9f, f (7) % 3 == 1 ? TagSource::audio : TagSource::filename };
        if (f (9) % 2 == 0)
            t.scale = { pick (scales, f (10)), 0.9f, TagSource::filename };
    }
    if (f (11) % 4 != 0)
        t.genre = { pick (genres, f (12)), 0.9f, TagSource::folder };
    if (f (13) % 5 == 0)
        t.genre2 = { "funk", 0.7f, TagSource::folder };
    if (f (14) % 4 != 0)
        t.style = { pick (styles, f (15)), 0.9f, TagSource::folder };
    // One row in nine is long, from 61 to 160 seconds, one in nine lasts 2 seconds, and the rest
    // have no length.
    if (f (16) % 9 == 0)
        t.seconds = { 61.0f + (float)(f (17) % 100), 1.0f, TagSource::audio };
    else if (f (16) % 9 == 1)
        t.seconds = { 2.0f, 1.0f, TagSource::audio };
    if (f (18) % 23 == 0)
        t.playAs = { 1 + (int)(f (19) % 2), 1.0f, TagSource::user };
    // "sub808" is the own instrument that startTexts adds to the vocabulary under instrument 11,
    // so only rows of that instrument may carry it.
    if (t.instrument.is (11) && f (20) % 3 == 0)
        t.userInstrument = { "sub808", 1.0f, TagSource::user };
    return t;
}

/** A loop map in the row's own key playing two chords. */
std::shared_ptr<const SampleMap> mapOf (const SampleTags& row)
{
    // Everything in the map follows from the path, so a row gets the same map before and after
    // retagging. One path in three has none.
    const auto h = mixPath (row.path, 40);
    if (h % 3 == 0)
        return nullptr;
    auto m = std::make_shared<SampleMap> ();
    m->key.emplace ();
    m->key->tonic = (int)(h % 12);
    m->key->modeWord = h % 2 ? "minor" : "major";
    m->tempo.bpm = 120;
    // Four bars of four beats at 120 bpm take 2 seconds each, which gives these 8 seconds and the
    // note starts at 2.0 * b below.
    m->seconds = 8.0;
    for (int b = 0; b < 4; ++b)
    {
        SampleMap::Bar bar;
        bar.root = (int)((h >> (b + 3)) % 12);
        bar.quality = b % 2 ? "M" : "m";
        for (int beat = 0; beat < 4; ++beat)
        {
            SampleMap::Beat one;
            one.root = bar.root;
            one.quality = bar.quality;
            one.p = 0.8;
            bar.beats.push_back (one);
        }
        m->bars.push_back (bar);
        m->notes.push_back ({ 2.0 * b, 0.5, 57 + bar.root, 0.8, 0 });
    }
    return m;
}

/** One start over the library, run to the end of its build. */
void runStart (AiProducer& producer, const TagLibrary& library, const kobu::library::UserVocab& vocab,
    const kobu::library::SampleRequest& request = {})
{
    kobu::ai::AiSettings settings;
    kobu::ui::CreateSettings create;
    bool done = false;
    AiProducer::Callbacks callbacks;
    // The callback writes to a local, so it must not fire after this function has returned; the
    // loop below waits for it.
    callbacks.onDone = [&done] { done = true; };
    EXPECT_TRUE (producer.start ("dark warm house with vault keys", library, settings, request, create, vocab,
        library.folderPaths (), std::move (callbacks)));
    // The build needs the message loop to turn before it can finish, so the test pumps it in steps
    // of 10 ms. The bound of 1000 steps, about ten seconds, makes a stuck build fail rather than
    // hang.
    for (int i = 0; i < 1000 && !done; ++i)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
    EXPECT_TRUE (done);
}

void answerAtOnce (AiProducer& producer)
{
    // Every model call is answered on the spot with an empty object, so the run needs no provider
    // and its texts do not depend on one.
    producer.setModelHook (
        [] (const juce::String&, const juce::String&, const juce::String&, juce::String& reply, juce::String&)
        {
            reply = "{}";
            return true;
        });
}

std::string startTexts ()
{
    // Declared first so that JUCE's message manager exists before the producer and is torn down
    // after it.
    juce::ScopedJuceInitialiser_GUI juce;
    TagLibrary library;
    library.vocabulary.instruments.push_back ({ "sub808", 11, {} });
    // "Odd Stuff" lies under neither folder, so the library also holds rows outside the folders it
    // lists.
    library.folders = { "/lib/Deep Pack", "/lib/Vault" };
    std::vector<SampleTags> first, second;
    for (uint32_t i = 0; i < 2400; ++i)
        first.push_back (rowOf (i, 0));
    for (uint32_t i = 2400; i < 3600; ++i)
        second.push_back (rowOf (i, 0));
    // Retagged: other instruments, kinds and lengths for rows already held.
    for (uint32_t i = 0; i < 600; i += 2)
        second.push_back (rowOf (i, 1));
    // The order matters: the second batch holds 1200 new rows and 300 paths from the first, whose
    // tags it must replace. The removal comes last so that it covers rows of both batches.
    library.put (first);
    library.put (second);
    library.removeUnder ("/lib/Gone");

    AiProducer producer;
    answerAtOnce (producer);
    kobu::library::ServedMemory served;
    // These paths all name Deep Pack, while a row's real folder is drawn by rowOf, so only some of
    // them match a row in the library.
    for (uint32_t i = 0; i < 3600; i += 5)
        served.remember ("/lib/Deep Pack/s" + std::to_string (i) + ".wav");
    // The fixed seed keeps any random choice of the build the same from run to run. The memory is
    // handed over by address and so has to live through the start.
    producer.setSeed (11, &served);
    kobu::library::FitContext context;
    context.mapOf = [] (const SampleTags& row) { return mapOf (row); };
    // Pitch class 9 is A, so the scale agrees with the root and scale of the request below.
    context.scale = *kobu::harmony::makeScale (9, "minor");
    context.fitWeight = 0.5;
    for (const char* label : { "strip a", "strip b" })
        context.strips.push_back ({ mapOf (rowOf (3, 0)), 1.0, label });
    producer.setCalculator (context);
    // The answer depends on the path alone and not on the order of the calls. One path in four has
    // no groove; the others get a swing of 50 to 61 and a density of 0 to 8.
    producer.setGrooveLookup (
        [] (const std::string& path) -> std::optional<kobu::groove::Groove>
        {
            const auto h = mixPath (path, 50);
            if (h % 4 == 0)
                return std::nullopt;
            kobu::groove::Groove g;
            g.bpm = 120;
            g.bars = 2;
            g.swing16 = 50 + (double)(h % 12);
            g.kick = h % 3 == 0;
            g.density = (double)(h % 9);
            g.confidence = 0.8;
            return g;
        });
    // Uses another field number than the groove lookup, so whether a path has a shape is not tied
    // to whether it has a groove.
    producer.setFxShapeLookup (
        [] (const std::string& path) -> std::optional<kobu::fx::FxShape>
        {
            const auto h = mixPath (path, 60);
            if (h % 3 == 0)
                return std::nullopt;
            kobu::fx::FxShape s;
            s.shape = h % 2 ? kobu::fx::ShapeKind::Rise : kobu::fx::ShapeKind::Hit;
            s.seconds = 1.0 + (double)(h % 8);
            s.peakSeconds = 0.5;
            s.confidence = 0.7;
            return s;
        });

    kobu::library::SampleRequest request;
    request.genre = "house";
    request.styleWords = { "dark", "warm" };
    request.extraWords = { "vault" };
    request.bpm = 124;
    request.root = "A";
    request.scale = "minor";
    runStart (producer, library, library.vocabulary, request);

    // Each text is written under a "===" heading, so a line that differs in the record can be
    // traced to the producer member it came from.
    std::string out;
    const auto section = [&out] (const std::string& name, const juce::String& text)
    { out += "=== " + name + "\n" + text.toStdString () + "\n"; };
    section ("library", producer.libraryText);
    for (int i = 0; i < AiProducer::kInstruments; ++i)
    {
        std::string styles;
        for (const auto& word : producer.instrumentStyles[(size_t)i])
            styles += word + " ";
        const auto& heard = producer.heardLoopCounts[(size_t)i];
        section ("instrument " + std::to_string (i),
            producer.instrumentIndex[(size_t)i] + "\nstyles: " + styles + "\nheard poly "
                + juce::String (heard.poly) + " mono " + juce::String (heard.mono) + "\nstock one-shots "
                + juce::String (producer.oneShotStock[(size_t)i]) + " rooted "
                + juce::String (producer.rootedOneShotStock[(size_t)i]) + " loops "
                + juce::String (producer.loopStock[(size_t)i]));
    }
    std::string pads;
    for (const int p : producer.padStock)
        pads += std::to_string (p) + " ";
    section ("pads", pads + "with stock " + std::to_string (producer.padsWithStock));
    section ("folders", producer.foldersText);
    section ("kit", producer.kitText);
    section ("heard", producer.heardText);
    section ("heard loops " + std::to_string (producer.heardLoops.size ()) + ", drum loops "
            + std::to_string (producer.drumLoops.size ()),
        {});
    section ("calculator", producer.calculatorText);
    std::string handles;
    // The handles are written in the order the producer holds them, so a change of order alone
    // also breaks the match.
    for (const auto& h : producer.handles)
        handles += h.handle + " " + h.path + " " + std::to_string (h.instrument) + " "
            + std::to_string (h.leadVoicing) + (h.loop ? " loop" : "") + (h.hasKick ? " kick" : "") + "\n";
    section ("handles", handles);
    return out;
}
} // namespace

TEST (StartTexts, EveryTextStartBuildsFromTheLibraryMatchesTheRecord)
{
    const auto texts = startTexts ();
    const auto record
        = kobu::test::goldenFolder ("app/src/producer/golden").getChildFile ("start-texts.txt");
    // In this mode the record is written and the test returns without comparing anything.
    if (std::getenv ("KOBU_UPDATE_GOLDEN") != nullptr)
    {
        record.getParentDirectory ().createDirectory ();
        // Written as UTF-8 without a byte order mark and with "\n" on each platform; other line
        // ends would make the lengths differ on the next comparison.
        ASSERT_TRUE (record.replaceWithText (
            juce::String::fromUTF8 (texts.data (), (int)texts.size ()), false, false, "\n"));
        return;
    }
    ASSERT_TRUE (record.existsAsFile ()) << record.getFullPathName ();
    const auto expected = record.loadFileAsString ().toStdString ();
    // Equal lengths also keep the substr calls on expected in range, since substr throws when its
    // start is past the end.
    ASSERT_EQ (texts.size (), expected.size ());
    // Line by line, so that a difference names its place.
    size_t at = 0, line = 1;
    while (at < texts.size ())
    {
        // find gives npos when no newline is left, and min turns that into the text's end. The
        // step to end + 1 then ends the loop.
        const auto end = std::min (texts.find ('\n', at), texts.size ());
        ASSERT_EQ (texts.substr (at, end - at), expected.substr (at, end - at)) << "line " << line;
        at = end + 1;
        ++line;
    }
}

// A build over the library and vocabulary of the build before keeps the
// texts made of them; a changed row, another vocabulary or stock counted
// from another library makes them again.
TEST (StartTexts, TheLibraryTextsAreMadeAgainWhenTheRowsOrTheVocabularyChange)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AiProducer producer;
    answerAtOnce (producer);
    TagLibrary library;
    library.put ({ rowOf (1, 0) });
    SampleTags kick;
    kick.path = "/lib/kick.wav";
    kick.instrument = { 0, 0.9f, TagSource::filename };
    kick.kind = { 1, 0.9f, TagSource::filename };
    library.put ({ kick });
    kobu::library::UserVocab vocab;

    runStart (producer, library, vocab);
    EXPECT_TRUE (producer.instrumentIndex[0].startsWith ("kick: 1 ")) << producer.instrumentIndex[0];
    EXPECT_EQ (producer.padStock[0], 1);
    // Nothing has changed since the first start, so the count must still be 1 and not have been
    // added to itself.
    runStart (producer, library, vocab);
    EXPECT_TRUE (producer.instrumentIndex[0].startsWith ("kick: 1 "));

    // The same tags under a new path make a second kick, so both the index text and the pad count
    // go to 2.
    kick.path = "/lib/kick2.wav";
    library.put ({ kick });
    runStart (producer, library, vocab);
    EXPECT_TRUE (producer.instrumentIndex[0].startsWith ("kick: 2 ")) << producer.instrumentIndex[0];
    EXPECT_EQ (producer.padStock[0], 2);
    EXPECT_FALSE (producer.libraryText.contains ("own instruments"));

    // Only the vocabulary changes here. The rows are those of the last start, so the new text can
    // come only from noticing the vocabulary.
    vocab.instruments.push_back ({ "thump", 0, {} });
    runStart (producer, library, vocab);
    EXPECT_TRUE (producer.libraryText.contains ("the musician's own instruments")) << producer.libraryText;

    // Counting an empty library leaves the stock at 0 while rows and vocabulary stay as they were.
    // The next start must not take the stock as still valid on the strength of those two alone.
    producer.countStock (TagLibrary {});
    EXPECT_EQ (producer.padStock[0], 0);
    runStart (producer, library, vocab);
    EXPECT_EQ (producer.padStock[0], 2) << "stock counted apart is counted again";
}
