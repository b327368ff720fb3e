#include "ProducerBand.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/Sheets.h"
#include "producer/AiProducer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <thread>

using kobu::library::Anchor;
using kobu::ui::AiProducer;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
juce::String utf8 (const std::string& text) { return juce::String::fromUTF8 (text.data (), (int)text.size ()); }

/** A producer holding a small plan: each instrument's digest names it, the
    kit digest says so. */
struct Planned
{
    AiProducer producer;
    AiProducer::Sheet& plan = producer.sheet;

    Planned ()
    {
        for (int i = 0; i < AiProducer::kInstruments; ++i)
            producer.instrumentIndex[(size_t)i] = "digest " + juce::String (i);
        producer.kitText = "kit digest";
        plan.request.root = "A";
    }

    void strip (int s, int instrument, int writer, uint8_t role = 0, int engine = kobu::ui::SampleEngine)
    {
        plan.slots[(size_t)s].instrument = instrument;
        plan.writers[(size_t)s] = writer;
        plan.roles[(size_t)s] = role;
        plan.engines[(size_t)s] = engine;
    }

    /** A written hook's band: the kit on 0, the bass on 1, the hook on 2,
        keys chords on 3 and a pad on 5; the musician keeps 7, a chords strip
        with its own part. */
    void band ()
    {
        strip (0, 0, 0, 5, kobu::ui::KitEngine);
        plan.kits[0].padMask = 0xff;
        strip (1, 11, 1, 2);
        strip (2, 14, 3, 3);
        strip (3, 12, 2, 1);
        strip (5, 16, 4, 7);
        plan.master = 2;
        plan.keep[7] = true;
        producer.create.stripInstrument[7] = 13;
        producer.create.stripNotes[7] = { { 0.0, 4.0, 9, 0.8f }, { 4.0, 4.0, 14, 0.8f } };
    }

    /** The line of YOUR STRIPS that starts with "slot N: ". */
    juce::String stripLine (int writer, int s, int wave = 1) const
    {
        const auto text = producer.writerUserPrompt (writer, wave);
        const auto strips = text.fromFirstOccurrenceOf ("\nYOUR STRIPS\n", false, false);
        const auto head = "slot " + juce::String (s) + ": ";
        return strips.fromFirstOccurrenceOf (head, true, false).upToFirstOccurrenceOf ("\n", false, false);
    }
};
} // namespace

TEST (WriterPrompt, TheSystemPromptIsTheWriterDocumentFilledForOneWriter)
{
    const kobu::library::UserVocab none;
    // Out-of-range writers are held to the nearest one.
    EXPECT_EQ (AiProducer::writerSystemPrompt (7, "house", none), AiProducer::writerSystemPrompt (4, "house", none));
    EXPECT_EQ (
        AiProducer::writerSystemPrompt (-1, "house", none), AiProducer::writerSystemPrompt (0, "house", none));
    for (int w = 0; w < 5; ++w)
    {
        const auto role = AiProducer::roleParts (
            kobu::library::promptBody (kobu::library::roleFileText (AiProducer::writerName (w))));
        ASSERT_FALSE (role.first.empty ()) << w;
        const auto prompt = AiProducer::writerSystemPrompt (w, "house", none);
        EXPECT_TRUE (prompt.startsWith ("You are " + utf8 (role.first))) << w;
        EXPECT_TRUE (prompt.contains (utf8 (role.second))) << w;
        EXPECT_TRUE (prompt.contains ("\nYOUR ROLE'S RULES AND TOOLS.\n" + utf8 (role.second) + "\n")) << w;
        EXPECT_TRUE (role.first.rfind ("the ", 0) == 0 && utf8 (role.first).containsChar (0x2014)) << w;
    }
    EXPECT_STREQ (AiProducer::writerName (5), "?");

    // The genre sheet is the last thing; without one a sentence says so.
    const auto sheet = std::string (kobu::library::genreSheetText ("house"));
    ASSERT_FALSE (sheet.empty ());
    EXPECT_TRUE (AiProducer::writerSystemPrompt (2, "house", none).endsWith (utf8 (sheet)));
    for (const char* name : { "", "no such sheet" })
        EXPECT_TRUE (AiProducer::writerSystemPrompt (2, name, none)
                         .endsWith (utf8 ("(no genre sheet for this build \xe2\x80\x94 write from the session "
                                          "sheet and your role's rules and tools)")))
            << name;

    // The style list is the 138 words, commas only; the own-words line
    // stands under it, empty without concepts.
    const auto& words = kobu::library::styleWordList ();
    ASSERT_EQ (words.size (), 138u);
    juce::String list;
    for (const auto& word : words)
        list << (list.isEmpty () ? "" : ",") << utf8 (word);
    EXPECT_FALSE (list.containsChar (' '));
    EXPECT_TRUE (AiProducer::writerSystemPrompt (1, "house", none).contains ("[" + list + "]\n\n"));
    kobu::library::UserVocab vocab;
    vocab.concepts.push_back ({});
    vocab.concepts.back ().name = "moody";
    vocab.concepts.back ().style = { "dark" };
    const auto own = AiProducer::ownWordsLine (vocab);
    ASSERT_TRUE (own.startsWith ("THE MUSICIAN'S OWN WORDS"));
    EXPECT_TRUE (AiProducer::writerSystemPrompt (1, "house", vocab).contains ("[" + list + "]\n" + own + "\n"));

    // The octave policy verbatim: 440 characters, two of them em dashes.
    const auto policy = utf8 (AiProducer::kOctavePolicy);
    EXPECT_EQ (policy.length (), 440);
    EXPECT_EQ (std::string (AiProducer::kOctavePolicy).size (), 444u);
    EXPECT_TRUE (AiProducer::writerSystemPrompt (3, "", none).contains (policy));
}

TEST (WriterPrompt, ARoleBodySplitsIntoItsPhraseAndItsRules)
{
    using Parts = std::pair<std::string, std::string>;
    EXPECT_EQ (AiProducer::roleParts ("the DRUM PROGRAMMER"), (Parts { "the DRUM PROGRAMMER", "" }));
    EXPECT_EQ (AiProducer::roleParts ("the BASS PLAYER\r\n\r\nRULES. low.\n\nTOOLS. @B"),
        (Parts { "the BASS PLAYER\r", "RULES. low.\n\nTOOLS. @B" }));
    EXPECT_EQ (AiProducer::roleParts ("phrase\n\n\r"), (Parts { "phrase", "" }));
}

TEST (WriterPrompt, FiveThreadsBuildTheSameSystemPrompt)
{
    kobu::library::UserVocab vocab;
    vocab.concepts.push_back ({});
    vocab.concepts.back ().name = "moody";
    const auto expected = AiProducer::writerSystemPrompt (2, "house", vocab);
    std::array<juce::String, 5> built;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < built.size (); ++t)
        threads.emplace_back (
            [&, t]
            {
                for (int i = 0; i < 20; ++i)
                    built[t] = AiProducer::writerSystemPrompt (2, "house", vocab);
            });
    for (auto& thread : threads)
        thread.join ();
    for (const auto& text : built)
        EXPECT_EQ (text, expected);
}

TEST (WriterPrompt, NoteOddsAndTheLead)
{
    Planned p;
    p.strip (0, 0, 0);
    p.strip (1, 11, 1, 2);
    p.producer.noteOdds = "bar 1 Am: A 9\n";
    const auto odds = utf8 ("\nNOTE ODDS \xe2\x80\x94 the calculator's");
    EXPECT_FALSE (p.producer.writerUserPrompt (0, 1).contains ("NOTE ODDS"));
    EXPECT_TRUE (p.producer.writerUserPrompt (1, 1).contains ("clashes on the beat\nbar 1 Am: A 9\n"));
    EXPECT_TRUE (p.producer.writerUserPrompt (1, 1).contains (odds));
    p.producer.noteOdds = {};
    EXPECT_FALSE (p.producer.writerUserPrompt (1, 1).contains ("NOTE ODDS"));

    // No master: no lead, nothing already written, no strip is the hero.
    for (const int wave : { 1, 2 })
        for (const int writer : { 0, 1 })
        {
            const auto text = p.producer.writerUserPrompt (writer, wave);
            for (const char* absent : { "THE HERO", "THE MASTER", "ALREADY WRITTEN", "SECOND HERO" })
                EXPECT_FALSE (text.contains (absent)) << absent << " " << wave << " " << writer;
        }

    // An AUTO master is the hero; the master block stands for the lead line.
    p.plan.master = 1;
    p.plan.intents[1] = "a rolling line";
    EXPECT_TRUE (p.stripLine (1, 1).endsWith (
        utf8 (" \xe2\x80\x94 THE HERO: this part carries the vibe; the band will be written to fit it")));
    EXPECT_TRUE (p.producer.writerUserPrompt (0, 1).contains (
        utf8 ("\nTHE HERO (carries the vibe): slot 1: bass \xe2\x80\x94 a rolling line\n\nYOUR STRIPS\n")));
    p.producer.masterText = "THE MASTER LEADS: the bass\n";
    EXPECT_TRUE (p.producer.writerUserPrompt (0, 1).contains ("\nTHE MASTER LEADS: the bass\n\nYOUR STRIPS\n"));
    EXPECT_TRUE (p.producer.writerUserPrompt (0, 2).contains (utf8 ("\nALREADY WRITTEN \xe2\x80\x94 THE HERO PARTS. ")));
    EXPECT_FALSE (p.producer.writerUserPrompt (0, 1).contains ("ALREADY WRITTEN"));

    p.plan.hero2 = 0;
    EXPECT_TRUE (
        p.producer.writerUserPrompt (1, 1).contains ("THE SECOND HERO (supports it, 60/40 at most): slot 0: kick\n"));
    EXPECT_TRUE (p.stripLine (0, 0).endsWith (
        utf8 (" \xe2\x80\x94 THE SECOND HERO: support the hero's part, 60/40 at most; leave it the spotlight")));

    const struct
    {
        Anchor anchor;
        const char* ending;
    } anchors[] = {
        { Anchor::MonoLoop, "THE MASTER, a MONO LOOP: a loop that plays itself; answer \"groove\" and write no grid" },
        { Anchor::BassMelody, "THE MASTER, a BASS MELODY: write the line itself in PLAIN NUMBERS" },
        { Anchor::ChordProgression, "THE MASTER, a CHORD PROGRESSION: write it in degrees over the session" },
    };
    for (const auto& row : anchors)
    {
        p.plan.anchor = row.anchor;
        EXPECT_TRUE (p.stripLine (1, 1).contains (row.ending)) << row.ending;
        EXPECT_TRUE (p.producer.writerUserPrompt (0, 2).contains (utf8 ("\nALREADY WRITTEN \xe2\x80\x94 THE MASTER'S PART. ")));
    }
}

TEST (WriterPrompt, YourStrips)
{
    Planned p;
    p.strip (0, 13, 2, 10);
    p.strip (1, 12, 2, 4);
    p.strip (2, 0, 0, 5, kobu::ui::KitEngine);
    p.strip (3, 12, 2, 1, kobu::ui::SynthEngine);
    p.plan.presets[3] = "GLASS KEYS";
    EXPECT_TRUE (p.stripLine (2, 0).endsWith (" (it sits on a section's seam: write it NO grid)"));
    EXPECT_TRUE (p.stripLine (2, 1).endsWith (" (the app writes this part: write it NO grid)"));
    EXPECT_TRUE (p.stripLine (2, 3).startsWith (
        utf8 ("slot 3: keys_piano \xe2\x80\x94 the SYNTH playing the preset GLASS KEYS: it plays your notes")));

    // A kit strip names the pads it plays and, when some are dark, those.
    const auto lead = utf8 ("slot 2: KIT \xe2\x80\x94 a DRUM KIT on one strip; answer \"lanes\", one named lane per "
                            "pad you play: ");
    p.plan.kits[2].padMask = 0xff;
    EXPECT_EQ (p.stripLine (0, 2),
        lead + utf8 ("kick, snare, clap, chat, ohat, perc, tom, crash \xe2\x80\x94 ROLE: DRUM KIT"));
    p.plan.kits[2].padMask = 0;
    EXPECT_TRUE (p.stripLine (0, 2).startsWith (
        lead + " (empty pads, write no lane for them: kick, snare, clap, chat, ohat, perc, tom, crash)"));
    p.plan.kits[2].padMask = 0x03;
    EXPECT_TRUE (
        p.stripLine (0, 2).startsWith (lead + "kick, snare (empty pads, write no lane for them: clap, chat,"));

    // The musician's own instrument, then the style words in rank order,
    // the intent and what the strip is asked.
    p.strip (4, 14, 3, 3);
    p.plan.slots[4].userInstrument = "MOOG";
    p.plan.slots[4].styleWords = { "warm", "dark" };
    p.plan.slots[4].sequenced = true;
    p.plan.intents[4] = "the hook";
    EXPECT_EQ (p.stripLine (3, 4),
        utf8 ("slot 4: leads (the musician's MOOG) \xe2\x80\x94 warm dark \xe2\x80\x94 the hook \xe2\x80\x94 ROLE: "
              "MAIN MELODY \xe2\x80\x94 plays NOTES beside the master: a one-shot you sequence, in degrees "
              "(\"sequenced\", never \"groove\")"));
    p.plan.notesOnly[4] = true;
    EXPECT_TRUE (p.stripLine (3, 4).endsWith (
        utf8 (" \xe2\x80\x94 the sample on this strip STAYS; write a new sequenced part for it")));
}

TEST (WriterPrompt, AlsoPlayingAndAlreadyWritten)
{
    Planned p;
    p.strip (0, 11, 1, 2);
    p.strip (1, 0, 0, 5, kobu::ui::KitEngine);
    p.strip (2, 14, 3, 3);
    p.plan.keep[0] = true;
    p.producer.create.stripInstrument[0] = 11;
    p.plan.keep[5] = true; // kept but empty
    EXPECT_TRUE (
        p.producer.writerUserPrompt (1, 1).contains ("\nALSO PLAYING, NOT YOURS TO CHANGE\nslot 0: bass\n\nWHAT"));
    EXPECT_FALSE (p.producer.writerUserPrompt (1, 1).contains ("slot 5"));
    p.plan.keep[0] = false;
    EXPECT_FALSE (p.producer.writerUserPrompt (1, 1).contains ("ALSO PLAYING"));

    p.plan.master = 0;
    p.plan.hero2 = 1;
    const auto written = [&] { return p.producer.writerUserPrompt (3, 2).fromFirstOccurrenceOf ("ALREADY", true, false); };
    EXPECT_TRUE (written ().contains (utf8 ("slot 0: bass (the hero, 4 bars): no grid \xe2\x80\x94 a groove (the "
                                            "sample plays itself), or its writer did not answer\n")));
    {
        std::lock_guard<std::mutex> hold (p.producer.partsLock);
        auto& bass = p.producer.firstWaveParts[0];
        bass.lengthBeats = 2.0;
        bass.notes = { { 0.0, 0.5, 9 + 12, 0.8f } };
        auto& kit = p.producer.firstWaveParts[1];
        kit.lengthBeats = 32.0;
        kit.notes = { { 0.0, 0.25, 0, 1.0f }, { 1.0, 0.25, 1, 0.8f } };
    }
    const auto text = written ();
    EXPECT_TRUE (text.contains ("slot 0: bass (the hero, 1 bar): ")) << text;
    EXPECT_FALSE (text.contains ("no grid")) << text;
    EXPECT_TRUE (text.contains ("slot 1: KIT (the second hero, 8 bars): \n  kick: X...")) << text;
    EXPECT_TRUE (text.contains ("\n  snare: ....x...")) << text;
    EXPECT_TRUE (text.contains ("\n(degrees as the writer wrote them")) << text;
}

TEST (WriterPrompt, TheLibraryDigestsFollowTheStrips)
{
    Planned p;
    p.strip (0, 12, 3, 3); // keys_piano playing the melody
    const auto library = [&] (int writer)
    { return p.producer.writerUserPrompt (writer, 1).fromFirstOccurrenceOf ("WHAT THE LIBRARY HOLDS FOR YOUR INSTRUMENTS\n", false, false); };
    EXPECT_EQ (library (3), "digest 14\ndigest 15\ndigest 12\n");
    p.strip (0, 16, 3, 3, kobu::ui::SynthEngine);
    EXPECT_EQ (library (3), "digest 14\ndigest 15\n");
    p.strip (1, 0, 0, 5, kobu::ui::KitEngine);
    p.strip (2, 8, 0, 6);
    EXPECT_EQ (library (0), "digest 0\ndigest 1\ndigest 2\ndigest 3\ndigest 4\ndigest 5\ndigest 6\ndigest 7\n"
                            "digest 8\ndigest 9\nkit digest\n");
}

TEST (WriterPrompt, TheSessionSheet)
{
    Planned p;
    p.plan.request.bpm = 122;
    p.plan.request.genre = "house";
    p.plan.request.genre2 = "disco";
    p.plan.genreSheet = "house";
    p.plan.progression = { { 0, "m7", 4, -1 }, { 5, "", 4, -1 } };
    p.plan.progressionId = "minor-12";
    p.plan.progressionSource = "library minor-12";
    p.plan.swing = 56;
    p.plan.energy = 4;
    EXPECT_EQ (p.producer.sessionSheetText (),
        utf8 ("THE SESSION SHEET\ntempo: 122 BPM\nkey: A minor\ngenre sheet: house\ngenre: house / disco\n"
              "chord progression (semitones from the root, beats): 0:m7(4) 5(4)  = Am7 D  (the library's "
              "minor-12)\nswing: write a STRAIGHT grid \xe2\x80\x94 the app swings it: every sequenced part is "
              "locked to the sheet's swing 56\nenergy: 4\n"));
    EXPECT_TRUE (p.producer.writerUserPrompt (1, 1).startsWith (p.producer.sessionSheetText ()));

    p.plan.progressionSource = "the brief";
    EXPECT_TRUE (p.producer.sessionSheetText ().contains ("= Am7 D\n"));
    p.plan.request.root.reset ();
    const auto rootless = p.producer.sessionSheetText ();
    EXPECT_FALSE (rootless.contains ("  =")) << rootless;
    EXPECT_FALSE (rootless.contains ("key:")) << rootless;
    EXPECT_TRUE (rootless.contains ("beats): 0:m7(4) 5(4)\n")) << rootless;

    p.plan.bandSwing.fromTopLoop = true;
    p.plan.bandSwing.reason = "the top loop (hats.wav, sure 0.86)";
    EXPECT_TRUE (p.producer.sessionSheetText ().contains (
        "every sequenced part is locked to the top loop (hats.wav, sure 0.86)\n"));
    EXPECT_FALSE (p.producer.sessionSheetText ().contains ("the sheet's swing"));
}

TEST (WriterPrompt, TheSecondWaveSeesThePartsItsRoleIsAskedToFollow)
{
    // A written hook leads on 2; the rest of its band comes in the second wave.
    Planned p;
    p.band ();
    p.plan.anchor = Anchor::MainMelody;
    {
        std::lock_guard<std::mutex> hold (p.producer.partsLock);
        auto& hook = p.producer.firstWaveParts[2];
        hook.lengthBeats = 4.0;
        hook.notes = { { 1.0, 0.5, 9 + 7, 0.8f } };
        p.producer.writtenParts[2] = hook;
    }
    const auto kept = utf8 ("\nALSO PLAYING, NOT YOURS TO CHANGE\nslot 7: chords (2 bars): ");
    const auto others = utf8 ("THE OTHER PARTS WRITTEN BEFORE YOURS \xe2\x80\x94 lock to them");
    for (int writer = 0; writer < 5; ++writer)
    {
        if (writer == 3)
            continue;
        SCOPED_TRACE (writer);
        const auto text = p.producer.writerUserPrompt (writer, 2);
        EXPECT_TRUE (text.contains ("slot 2: leads (the hero, 1 bar): ")) << text;
        EXPECT_TRUE (text.contains (kept)) << text;
        EXPECT_FALSE (text.contains (others)) << "nothing else has landed yet";
    }

    // The drums writer lands its kit: the bass, told to lock to the kick,
    // now finds the kit's kick lane; the drums writer does not see its own.
    {
        std::lock_guard<std::mutex> hold (p.producer.partsLock);
        auto& kit = p.producer.writtenParts[0];
        kit.lengthBeats = 4.0;
        kit.notes = { { 0.0, 0.25, 0, 1.0f }, { 2.5, 0.25, 0, 0.8f }, { 1.0, 0.25, 1, 1.0f }, { 3.0, 0.25, 1, 1.0f } };
    }
    const auto bass = p.producer.writerUserPrompt (1, 2);
    const auto after = bass.fromFirstOccurrenceOf (others, false, false);
    EXPECT_TRUE (after.contains ("\nslot 0: KIT (1 bar): \n  kick: X.........x.....\n  snare: ....X.......X...\n"))
        << bass;
    EXPECT_LT (bass.indexOf (others), bass.indexOf ("(degrees as the writer wrote them"));
    EXPECT_FALSE (p.producer.writerUserPrompt (0, 2).contains (others));
    EXPECT_TRUE (p.producer.writerUserPrompt (2, 2).contains ("  kick: X.........x.....")) << "every writer sees it";
    EXPECT_FALSE (p.producer.writerUserPrompt (1, 1).contains (others)) << "the first wave comes first";

    // The role text asks the bass for the kick it is shown, or the sheet's.
    auto rules = AiProducer::roleParts (kobu::library::promptBody (kobu::library::roleFileText ("bass"))).second;
    std::replace (rules.begin (), rules.end (), '\n', ' ');
    EXPECT_NE (rules.find ("The kick is the one the user prompt shows you"), std::string::npos);
    EXPECT_NE (rules.find ("when it shows none, it is the kick of the genre sheet's drum patterns"), std::string::npos);
}

TEST (WriterPrompt, AKeptStripShowsItsOwnPartInTheGridNotation)
{
    Planned p;
    p.strip (1, 11, 1, 2);
    const struct
    {
        int engine, instrument;
        std::vector<kobu::Note> notes;
        const char* shown;
    } rows[] = {
        { kobu::ui::SampleEngine, 11, {}, "slot 6: bass\n\nWHAT" },
        { kobu::ui::SampleEngine, 2, { { 1.0, 0.25, 0, 1.0f }, { 3.0, 0.25, 0, 0.5f } },
            "slot 6: snare (1 bar): ....X.......g...\n" },
        { kobu::ui::KitEngine, 0, { { 0.0, 0.25, 0, 1.0f }, { 9.0, 0.25, 3, 0.8f } },
            "slot 6: kick (4 bars): \n  kick: X...............|................|................|"
            "................\n  chat: ................|................|....x...........|................\n" },
        { kobu::ui::SampleEngine, 11, { { 0.0, 1.0, 9, 0.8f }, { 31.0, 1.0, 9, 0.8f }, { 40.0, 1.0, 9, 0.8f } },
            "slot 6: bass (8 bars): 12 - - - " },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shown);
        p.plan.keep[6] = true;
        p.producer.create.stripInstrument[6] = row.instrument;
        p.producer.create.stripEngine[6] = row.engine;
        p.producer.create.stripNotes[6] = row.notes;
        const auto text = p.producer.writerUserPrompt (1, 1);
        EXPECT_TRUE (text.contains ("\nALSO PLAYING, NOT YOURS TO CHANGE\n" + utf8 (row.shown))) << text;
    }
}

namespace
{
/** The runs of two or more capitalised words, one blank apart ("THE SECOND
    HERO"), that no letter or quote stands right before; a quoted run is an
    example's name, not a block's. */
std::set<std::string> capitalRuns (const std::string& text)
{
    std::set<std::string> runs;
    static const std::regex run (R"([A-Z][A-Z']*[A-Z](?: [A-Z][A-Z']*[A-Z])+)");
    for (std::sregex_iterator it (text.begin (), text.end (), run), end; it != end; ++it)
    {
        const auto at = (size_t)it->position ();
        const char before = at > 0 ? text[at - 1] : ' ';
        if (std::isalpha ((unsigned char)before) == 0 && before != '"' && before != '\'')
            runs.insert (it->str ());
    }
    return runs;
}

/** How many bytes open the text in capitals: letters, digits, blanks,
    commas, full stops, apostrophes and em dashes, up to the first other
    character. */
size_t headingLength (const std::string& line)
{
    size_t at = 0;
    while (at < line.size ())
    {
        const unsigned char c = (unsigned char)line[at];
        if (line.compare (at, 3, "\xe2\x80\x94") == 0)
            at += 3;
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == ',' || c == '.'
            || c == '\'')
            ++at;
        else
            break;
    }
    return at;
}

/** The names of a user prompt's blocks: the capitals that open a line, and
    those that open a clause after " — " (a strip's THE HERO or THE MASTER). */
std::set<std::string> blockNames (const juce::String& prompt)
{
    std::set<std::string> names;
    const std::string dash = "\xe2\x80\x94 ";
    for (const auto& line : juce::StringArray::fromLines (prompt))
    {
        const auto text = line.toStdString ();
        for (const auto& run : capitalRuns (text.substr (0, headingLength (text))))
            names.insert (run);
        for (auto at = text.find (" " + dash); at != std::string::npos; at = text.find (" " + dash, at + 1))
        {
            const auto clause = text.substr (at + 1 + dash.size ());
            for (const auto& run : capitalRuns (clause.substr (0, headingLength (clause))))
                names.insert (run);
        }
    }
    return names;
}

/** The band roles and the anchors: closed lists the documents write out and
    their own tests hold, not block names. */
bool closedListWord (const std::string& run)
{
    for (kobu::band::Role role = 1; role <= 10; ++role)
        if (run == kobu::band::roleName (role))
            return true;
    for (int anchor = 1; anchor <= 5; ++anchor)
        if (run == kobu::library::anchorName (anchor))
            return true;
    return false;
}

kobu::library::SongSection songSection (int type, const char* name, int energy)
{
    kobu::library::SongSection section;
    section.type = type;
    section.name = name;
    section.bars = 8;
    section.energy = energy;
    section.plays.fill (true);
    return section;
}
} // namespace

TEST (WriterPrompt, TheWriterDocumentAndTheUserPromptsNameTheirBlocksAlike)
{
    // Every block the prompts can hold: the hook's band with its pad as the
    // second hero and its chords strip notes only, the note odds, both
    // waves under either kind of lead, a song with a repeated anchor, its
    // fills and its transitions.
    Planned p;
    p.band ();
    p.plan.request.scale = "minor";
    p.plan.progression = { { 0, "m7", 4, -1 }, { 5, "m7", 4, -1 } };
    p.plan.notesOnly[3] = true;
    p.plan.hero2 = 5;
    p.producer.noteOdds = "bar 1 Am7: A 9, C 8\n";
    {
        std::lock_guard<std::mutex> hold (p.producer.partsLock);
        for (const int s : { 0, 1, 2, 5 })
        {
            auto& part = p.producer.writtenParts[(size_t)s];
            part.lengthBeats = 4.0;
            part.notes = { { 0.0, 0.5, s == 0 ? 0 : 9, 0.8f } };
            p.producer.firstWaveParts[(size_t)s] = part;
        }
    }
    auto& song = p.plan.song;
    song.sections = { songSection (1, "verse", 3), songSection (3, "chorus", 5) };
    song.anchor = 1;
    song.order = { 0, 1, 0, 1 };
    p.producer.fillBand = { true, true };
    p.producer.fillCount = 2;

    std::vector<juce::String> prompts;
    for (const auto anchor : { Anchor::Auto, Anchor::MainMelody })
    {
        p.plan.anchor = anchor;
        p.producer.masterText = AiProducer::masterBlock (p.plan, nullptr, nullptr);
        for (int writer = 0; writer < 5; ++writer)
            for (const int wave : { 1, 2 })
                prompts.push_back (p.producer.writerUserPrompt (writer, wave));
    }
    for (int writer = 0; writer < 5; ++writer)
        prompts.push_back (p.producer.songPrompt (writer));
    prompts.push_back (p.producer.fillsPrompt ());
    prompts.push_back (p.producer.transitionsPrompt ());

    std::set<std::string> named, used;
    for (const auto& prompt : prompts)
    {
        for (const auto& name : blockNames (prompt))
            named.insert (name);
        for (const auto& run : capitalRuns (prompt.replaceCharacter ('\n', '|').toStdString ()))
            used.insert (run);
    }
    // The fixture reaches the blocks the two sets are about.
    for (const auto* name : { "THE SESSION SHEET", "NOTE ODDS", "THE HERO", "THE SECOND HERO", "THE MASTER",
             "YOUR STRIPS", "ALSO PLAYING", "THE HERO PARTS", "THE MASTER'S PART",
             "THE OTHER PARTS WRITTEN BEFORE YOURS", "YOUR ANCHOR PARTS", "THE FILL BAND", "THE SAME BAND" })
        EXPECT_EQ (named.count (name), 1u) << name;

    const auto document = kobu::library::promptBody (kobu::library::embeddedDoc ("prompts/writer.md"));
    auto flat = document;
    std::replace (flat.begin (), flat.end (), '\n', ' ');
    const auto documentRuns = capitalRuns (flat);

    // Every block a prompt opens is one the document teaches by that name.
    for (const auto& name : named)
        if (!closedListWord (name))
        {
            EXPECT_EQ (documentRuns.count (name), 1u) << name << " is not in the writer document";
        }

    // Every name the document's prose cites is one a prompt uses; the lead
    // words that open the document's own paragraphs are its own.
    std::string prose;
    bool paragraphStart = true;
    for (const auto& line :
        juce::StringArray::fromLines (juce::String::fromUTF8 (document.data (), (int)document.size ())))
    {
        const auto text = line.toStdString ();
        prose += paragraphStart ? "|" + text.substr (headingLength (text)) : " " + text;
        paragraphStart = line.trim ().isEmpty ();
    }
    for (const auto& run : capitalRuns (prose))
        if (!closedListWord (run))
        {
            EXPECT_EQ (used.count (run), 1u) << run << " is in the writer document but in no user prompt";
        }
}
