/*
 * Pins the wording that AiProducer builds for the model by comparing its text with literal
 * strings. The first tests fill the system prompt from a UserVocab and look for the lists, the own
 * instruments and the own words in it. The later ones build parts of the user prompt from plain
 * settings: strip constraints, progression rows, moods and the song block. The functions are
 * called without an AiProducer object, so the tests share no state and can run in any order.
 */
#include "ProducerBand.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/Sheets.h"
#include "producer/AiProducer.h"

#include <gtest/gtest.h>

#include <functional>

using kobu::library::UserVocab;
using kobu::ui::AiProducer;

namespace
{
// The order is the family index that the tests below use: counting from 0, bass is 11, keys_piano
// 12, chords 13 and leads 14. Eighteen names end at index 17, so 18 has no name.
const std::string kInstruments
    = "kick,toms,snare,claps,percussion,hihat,shakers,cymbals,top_loops,drum_loops,808,"
      "bass,keys_piano,chords,leads,vocals,ambient,fx";

std::string prompt (const UserVocab& vocab) { return AiProducer::masterSystemPrompt (vocab).toStdString (); }

// The two bounds are what varies; name, genre and style stay fixed, so a failed comparison points
// at the tempo wording.
UserVocab::Concept deep (std::optional<int> lo, std::optional<int> hi)
{
    UserVocab::Concept c;
    c.name = "deep";
    c.genre = "house";
    c.style = { "dark", "warm" };
    c.bpmLo = lo;
    c.bpmHi = hi;
    return c;
}
} // namespace

TEST (MasterPrompt, EmptyVocabularyFillsEveryPlaceholder)
{
    const auto text = prompt ({});
    // The bracket followed directly by a blank line shows that an empty vocabulary adds neither
    // own names to the list nor a line about them.
    EXPECT_NE (text.find ("THE INSTRUMENTS: [" + kInstruments + "]\n\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("THE SCALES: [minor,major,dorian,phrygian,mixolydian]"), std::string::npos);
    EXPECT_NE (text.find ("THE GENRES: [house,techno,trance,drum-and-bass,"), std::string::npos);
    EXPECT_NE (text.find ("THE STYLE WORDS: [dark,bright,warm,cold,"), std::string::npos);
    EXPECT_NE (text.find ("\"CHORDS\", \"BASS\", \"MAIN MELODY\""), std::string::npos);
    // A placeholder left standing would reach the model in braces. {own_instruments} and
    // {own_words} must go too, although there is nothing to put in their place.
    for (const auto* key : { "{instruments}", "{own_instruments}", "{genres}", "{styles}", "{own_words}",
             "{scales}", "{max_slot_style}", "{max_kit_name}", "{band_roles}" })
        EXPECT_EQ (text.find (key), std::string::npos) << key;
    // The cast is needed because std::isspace is undefined for a negative char, which a byte of
    // UTF-8 text can be.
    EXPECT_FALSE (std::isspace ((unsigned char)text.front ()));
    EXPECT_EQ (kobu::band::rolesForPrompt (),
        "\"CHORDS\", \"BASS\", \"MAIN MELODY\", \"ARP\", \"DRUM KIT\", \"TOP LOOP\", "
        "\"AMBIENT\", \"DRUM LOOP\", \"PERC\", \"FX\"");
    // One family has two spellings: the prompt form with an underscore and the word form with a
    // slash. An index past the table gives an empty string.
    EXPECT_EQ (kobu::library::promptFamilyName (12), "keys_piano");
    EXPECT_EQ (kobu::library::promptFamilyName (18), "");
    EXPECT_EQ (kobu::library::instrumentWord (12), "keys/piano");
}

TEST (MasterPrompt, OwnInstrumentsAndWords)
{
    UserVocab vocab;
    // The number is the family index, so rhodes is filed under keys_piano and lo-fi-keys under
    // leads.
    vocab.instruments = { { "rhodes", 12, {} }, { "stabs", 13, {} }, { "lo-fi-keys", 14, {} } };
    const auto text = prompt (vocab);
    EXPECT_NE (
        text.find ("THE INSTRUMENTS: [" + kInstruments + ",rhodes,stabs,lo-fi-keys]\n"), std::string::npos);
    // Built alone first and then searched for in the whole prompt, so the wording and its presence
    // in the prompt are checked separately.
    const auto line = AiProducer::ownInstrumentsLine (vocab).toStdString ();
    EXPECT_EQ (line,
        "THE MUSICIAN'S OWN INSTRUMENTS, each a kind of one of the eighteen and answered by its own name:"
        " rhodes = a kind of keys_piano (mono); stabs = a kind of chords (poly);"
        " lo-fi-keys = a kind of leads;");
    EXPECT_NE (text.find (line + "\n"), std::string::npos);

    // Both bounds, a lower one, an upper one. With neither, the tempo part drops out, as the
    // concept named {scales} shows below.
    const std::vector<std::tuple<std::optional<int>, std::optional<int>, std::string>> ranges = {
        { 120, 126, " deep = house + dark + warm, 120-126 bpm;" },
        { 120, std::nullopt, " deep = house + dark + warm, from 120 bpm;" },
        { std::nullopt, 126, " deep = house + dark + warm, up to 126 bpm;" },
    };
    for (const auto& [lo, hi, told] : ranges)
    {
        UserVocab words;
        words.concepts = { deep (lo, hi) };
        const auto own = AiProducer::ownWordsLine (words).toStdString ();
        // Compares the tail alone, because the line opens with a lead-in that these rows leave
        // open.
        EXPECT_EQ (own.substr (own.size () - told.size ()), told);
        EXPECT_NE (prompt (words).find (own), std::string::npos);
    }

    // A concept named after a later placeholder takes that later value.
    UserVocab odd;
    auto named = deep (std::nullopt, std::nullopt);
    named.name = "{scales}";
    odd.concepts = { named };
    // This depends on {own_words} being filled before {scales}: the name arrives as text and is
    // replaced in the later step. In the opposite order it would stay in braces.
    EXPECT_NE (prompt (odd).find (" minor,major,dorian,phrygian,mixolydian = house + dark + warm;"),
        std::string::npos);
}

namespace
{
using kobu::ui::CreateSettings;

std::string stripsBlock (const CreateSettings& create, const kobu::library::SampleRequest& request = {})
{
    return AiProducer::constraintsForPrompt (create, request).toStdString ();
}
} // namespace

TEST (UserPrompt, TheStripsAsTheyAre)
{
    EXPECT_EQ (stripsBlock ({}), "") << "nothing settled, no block";

    // A row changes default settings and states the whole block that results, so an extra line
    // fails as well.
    const struct
    {
        const char* what;
        std::function<void (CreateSettings&)> set;
        const char* line;
    } rows[] = {
        { "switched off, empty", [] (CreateSettings& c) { c.rows[4].on = false; },
            "slot 4: KEEP (empty, stays exactly as it is)\n" },
        { "off, a sample strip", [] (CreateSettings& c) { c.rows[0].on = false, c.stripInstrument[0] = 12; },
            "slot 0: KEEP (keys_piano, stays exactly as it is)\n" },
        { "notes only, empty", [] (CreateSettings& c) { c.rows[1].mode = 1; }, "slot 1: KEEP (empty)\n" },
        { "a kit in SLICE",
            [] (CreateSettings& c)
            {
                // Instrument 11 alone would be told as MUST BE bass. A kit in SLICE outranks it,
                // so the strip is told as kept.
                c.stripEngine[2] = 2;
                c.stripInSlice[2] = true;
                c.rows[2].instrument = 11;
            },
            "slot 2: KEEP (a DRUM KIT in SLICE, the musician's own slicer: never plan it)\n" },
        { "kept sample", [] (CreateSettings& c) { c.rows[6].mode = 2, c.stripInstrument[6] = 11; },
            "slot 6: KEEP (bass, the musician chose the sample)\n" },
        { "notes only, kit", [] (CreateSettings& c) { c.rows[7].mode = 1, c.stripEngine[7] = 2; },
            "slot 7: NOTES ONLY (a DRUM KIT stays, write a new eight-lane part for it)\n" },
        { "notes only, synth",
            [] (CreateSettings& c)
            {
                // Engine 1 is the synth. Without a preset name the text speaks of its own preset;
                // the next row sets a name and gets it printed.
                c.rows[5].mode = 1;
                c.stripEngine[5] = 1;
            },
            "slot 5: NOTES ONLY (the SYNTH on its own preset stays, write a new part for it)\n" },
        { "notes only, a named synth",
            [] (CreateSettings& c)
            {
                c.rows[5].mode = 1;
                c.stripEngine[5] = 1;
                c.stripPreset[5] = "GLASS KEYS";
            },
            "slot 5: NOTES ONLY (the SYNTH on GLASS KEYS stays, write a new part for it)\n" },
        { "notes only, sample", [] (CreateSettings& c) { c.rows[3].mode = 1, c.stripInstrument[3] = 8; },
            "slot 3: NOTES ONLY (top_loops stays, write a new part for it)\n" },
        { "kit and preset",
            [] (CreateSettings& c)
            {
                // Three wishes at once show the ranking: the kit wins over both the preset and the
                // instrument.
                c.rows[1].kit = true;
                c.rows[1].preset = "WARM PAD";
                c.rows[1].instrument = 11;
            },
            "slot 1: MUST BE a KIT (engine \"kit\")\n" },
        { "preset", [] (CreateSettings& c) { c.rows[1].preset = "WARM PAD"; },
            "slot 1: MUST BE the SYNTH preset WARM PAD (engine \"synth\")\n" },
        { "instrument and family", [] (CreateSettings& c) { c.rows[2].instrument = 12, c.rows[2].shelf = 5; },
            "slot 2: MUST BE keys_piano\n" },
        { "own instrument",
            [] (CreateSettings& c)
            {
                // The own name takes the place of the family it is filed under; 12 alone would
                // read keys_piano.
                c.rows[2].instrument = 12;
                c.rows[2].ownInstrument = "rhodes";
            },
            "slot 2: MUST BE rhodes\n" },
        { "family", [] (CreateSettings& c) { c.rows[0].shelf = 5; },
            "slot 0: MUST BE one of the Harmony instruments\n" },
        { "random: no line", [] (CreateSettings& c) { c.rows[0].anyInstrument = true; }, "" },
    };
    for (const auto& r : rows)
    {
        CreateSettings create;
        r.set (create);
        const std::string line = r.line;
        // A row with an empty line expects the header to be missing too.
        EXPECT_EQ (stripsBlock (create), line.empty () ? "" : "THE STRIPS AS THEY ARE\n" + line) << r.what;
    }

    CreateSettings keep;
    keep.keepBpm = keep.keepKey = true;
    kobu::library::SampleRequest request;
    request.root = "A";
    EXPECT_EQ (stripsBlock (keep, request), "THE STRIPS AS THEY ARE\nkey: FIXED at A minor\n")
        << "no tempo stated, no tempo line; no scale is minor";
    // With both values present the order is fixed: tempo, key, then the strips.
    request.bpm = 124;
    request.scale = "dorian";
    keep.rows[4].on = false;
    EXPECT_EQ (stripsBlock (keep, request),
        "THE STRIPS AS THEY ARE\ntempo: FIXED at 124 BPM\nkey: FIXED at A dorian\n"
        "slot 4: KEEP (empty, stays exactly as it is)\n");
    // The request still holds 124 and A dorian, but without the keep flags neither is told as
    // fixed.
    keep.keepBpm = keep.keepKey = false;
    EXPECT_EQ (stripsBlock (keep, request),
        "THE STRIPS AS THEY ARE\nslot 4: KEEP (empty, stays exactly as it is)\n");
}

TEST (UserPrompt, ProgressionLines)
{
    kobu::harmony::Progression axis;
    axis.id = "axis-minor";
    axis.name = "the axis";
    axis.numerals = "i VI III VII";
    axis.mode = "minor";
    axis.moods = { "sad", "epic" };
    axis.genres = { "pop", "rock" };
    axis.weight = 3;
    // Roots are semitones over the tonic. Over A, pitch class 9, root 0 is A and root 8 is (9 + 8)
    // % 12 = 5, F. Two chords against four numerals show that the spelled part comes from the
    // chords.
    axis.chords = { { 0, "m", 4, -1 }, { 8, "", 4, -1 } };
    // A copy without the optional parts. Its name equals its numerals and so is not repeated in
    // quotes; empty moods, genres and chords vanish together with their separators.
    auto plain = axis;
    plain.id = "plain";
    plain.name = "i VI III VII";
    plain.moods.clear ();
    plain.genres.clear ();
    plain.chords.clear ();

    const auto aMinor = kobu::harmony::makeScale (9, "minor");
    EXPECT_EQ (AiProducer::progressionsText ({ axis, plain }, aMinor),
        "- axis-minor: i VI III VII (minor) \"the axis\" \xc2\xb7 mood sad, epic \xc2\xb7 pop, rock \xc2\xb7 "
        "common 3"
        " \xc2\xb7 in A minor: Am F\n"
        "- plain: i VI III VII (minor) \xc2\xb7 common 3\n");
    EXPECT_EQ (AiProducer::progressionsText ({ axis }, std::nullopt),
        "- axis-minor: i VI III VII (minor) \"the axis\" \xc2\xb7 mood sad, epic \xc2\xb7 pop, rock \xc2\xb7 "
        "common 3\n");
    EXPECT_EQ (AiProducer::progressionsText ({}, aMinor), "");

    kobu::library::SampleRequest request;
    // The brief's moods come first, then the style words, then the extra words. Case is folded, so
    // this "dark" is a duplicate of the brief's, and "nothing" is dropped as no mood.
    request.styleWords = { "Warm", "dark" };
    request.extraWords = { "driving", "nothing" };
    EXPECT_EQ (AiProducer::briefMoods ("Dark, HYPNOTIC night; dark again", request),
        (std::vector<std::string> { "dark", "hypnotic", "warm", "driving" }));
    EXPECT_TRUE (AiProducer::briefMoods ("a track with drums", {}).empty ());
}

TEST (UserPrompt, TheSongBlock)
{
    std::array<bool, 6> lit {};
    // The index is the section type in the order the block lists them: 1 is verse, 3 chorus, 5
    // bridge. An energy of 0 means not pinned.
    std::array<int32_t, 6> energy {};
    EXPECT_TRUE (AiProducer::songBlock (lit, energy).isEmpty ()) << "nothing lit, no song";

    lit[1] = lit[3] = true;
    energy[3] = 5;
    energy[5] = 2; // pinned on a type that is not lit
    const auto block = AiProducer::songBlock (lit, energy).toStdString ();
    // rfind from position 0 can match at the start alone, so a result of 0 means "starts with".
    // The bridge's pinned 2 must not show up in the energy line.
    EXPECT_EQ (
        block.rfind (
            "SONG: the musician wants a whole song, not a loop. Answer the \"song\" object. The section "
            "TYPES asked for (you decide the order from the sheet's form): verse, chorus.\n"
            "Energy the musician pinned (keep these exactly): chorus 5.\n"
            "THE SHEETS' FORMS (follow the one you pick; every word is one of intro, verse, "
            "build-up, chorus, post-chorus, bridge):\n",
            0),
        0u)
        << block;
    // What is left is the pin on the unlit bridge, so the whole sentence goes and not just its
    // list.
    energy[3] = 0;
    EXPECT_EQ (
        AiProducer::songBlock (lit, energy).toStdString ().find ("Energy the musician"), std::string::npos);

    // Every sheet with a form is told in sheet order, and only those.
    size_t at = 0;
    for (const auto& name : kobu::library::genreSheetNames ())
    {
        const auto form = kobu::library::sheetForm (kobu::library::genreSheetText (name));
        const auto told = name + ":\n" + kobu::library::formatFormBlock (form) + "\n";
        // The newline in front ties the name to the start of a line, so a name that ends in
        // another one is not mistaken for it.
        const auto found = block.find ("\n" + name + ":\n");
        if (form.sections.empty ())
        {
            EXPECT_EQ (found, std::string::npos) << name;
            continue;
        }
        // Has to stop here: npos + 1 wraps to 0, and the comparison below would read the start of
        // the block.
        ASSERT_NE (found, std::string::npos) << name;
        EXPECT_EQ (block.compare (found + 1, told.size (), told), 0) << name;
        EXPECT_GT (found, at) << name;
        at = found;
    }
}
