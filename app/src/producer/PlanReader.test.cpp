/*
 * Feeds JSON replies, written out as text, to the plan parser and checks the plan that comes back.
 * Most tests go through one helper that hands the reply and the brief's data to parseMasterReply,
 * so a test sets only the inputs it is about and leaves the others null or empty. Some tests also
 * call parseV3Fields directly: it reads the same text on stricter terms, and a plan can stand on
 * the first reading alone when the second refuses. Tests share no state; instruments, roles and
 * strips are checked by their numbers, so a renumbering shows up here.
 */
#include "ReplyReading.h"
#include "kobu/library/Sheets.h"
#include "producer/AiProducer.h"

#include <gtest/gtest.h>

#include <random>

using kobu::library::Anchor;
using kobu::ui::AiProducer;

namespace
{
/** A reply object of the head members given plus "slots" (default: one bass
    strip). */
std::string replyWith (const std::string& members, const std::string& slots = R"([{"instrument":"bass"}])")
{
    // The comma is written only when there are head members, so an empty string still gives a
    // well-formed object that holds just "slots".
    return "{" + members + (members.empty () ? "" : ",") + "\"slots\":" + slots + "}";
}

// What a reply is read against. The pointers are borrowed, so whatever they point to must outlive
// the read call; a null pointer means that input was not given.
struct Inputs
{
    kobu::library::SampleRequest request;
    const kobu::ui::CreateSettings* create = nullptr;
    const kobu::library::UserVocab* vocab = nullptr;
    const std::vector<kobu::library::LibraryFolder>* folders = nullptr;
    const std::array<int, 8>* pads = nullptr;
    juce::String brief;
};

// Without a second argument there is no brief to fall back on, so the plan must stand on the reply
// alone.
AiProducer::Sheet read (const std::string& reply, const Inputs& in = {})
{
    // The byte length is passed because some tests send cut or random bytes, and the whole string
    // has to reach the parser whatever it holds. The fixed nullptr arguments are inputs that no
    // test here supplies.
    return AiProducer::parseMasterReply (juce::String::fromUTF8 (reply.data (), (int)reply.size ()),
        in.request, in.create, in.vocab, nullptr, in.folders, in.pads, nullptr, in.brief, nullptr);
}

// The values given here are what a plan falls back to, so a test can tell a refused value by
// seeing the brief's in its place. The key is set as a pair: without a scale there is no root
// either, and with "minor" the brief is in A minor.
Inputs withBrief (int bpm, const char* scale = nullptr)
{
    Inputs in;
    in.request.bpm = bpm;
    in.request.genre = "house";
    if (scale != nullptr)
    {
        in.request.root = "A";
        in.request.scale = scale;
    }
    return in;
}

// Used after length cuts: a cut in the middle of a multi-byte character leaves bytes that this
// check rejects.
bool validUtf8 (const std::string& s)
{
    return juce::CharPointer_UTF8::isValidString (s.data (), (int)s.size ());
}
} // namespace

TEST (PlanReader, OnlyAnObjectThatPlansAStripIsAPlan)
{
    // Two conditions must hold together: a tempo, genre or sheet is known, and "slots" is a list
    // with at least one entry naming a known instrument. "guitar" is unknown here because no own
    // vocabulary is passed, so a list of it, null and 3 plans nothing.
    const struct
    {
        const char* reply;
        bool plan;
    } table[] = {
        { R"({"genre":"house","slots":[{"instrument":"fx"}]})", true },
        { R"({"genre_sheet":"house","slots":[{"instrument":"bass"}]})", true },
        { R"({"tempo":120,"slots":[{"instrument":"bass"}]})", true },
        // No tempo, genre or sheet, from the reply or the brief.
        { R"({"slots":[{"instrument":"bass"}]})", false },
        { R"({"genre":"house","slots":[]})", false },
        { R"({"genre":"house","slots":[{"instrument":"guitar"},null,3]})", false },
        { R"({"genre":"house","slots":{}})", false },
        { R"({"genre":"house","slots":"bass"})", false },
        { R"({"genre":"house"})", false },
        { R"([{"genre":"house","slots":[{"instrument":"bass"}]}])", false },
        { "null", false },
        { "", false },
        { "the plan is a house track", false },
        { R"({"genre":"house","slots":[)", false },
    };
    for (const auto& row : table)
        EXPECT_EQ (read (row.reply).fromModel, row.plan) << row.reply;

    // The same bare reply that is refused in the table becomes a plan once the brief brings a
    // tempo and a genre, and those two values carry over into the plan's request.
    Inputs in;
    in.request.bpm = 122;
    in.request.genre = "disco";
    const auto plan = read (R"({"slots":[{"instrument":"bass"}]})", in);
    EXPECT_TRUE (plan.fromModel);
    EXPECT_EQ (plan.request.bpm, 122);
    EXPECT_EQ (plan.request.genre, std::optional<std::string> ("disco"));
    EXPECT_EQ (plan.genreSheet, "disco");
    // 11 is the number for bass. Writer 1 takes the bass strip, and a strip that nobody plans
    // keeps -1.
    EXPECT_EQ (plan.slots[0].instrument, 11);
    EXPECT_EQ (plan.writers[0], 1);
    EXPECT_EQ (plan.writers[1], -1);
}

TEST (PlanReader, HeadNumbersAndWords)
{
    // The brief's 90 marks a refused tempo. 45 and 49.9 are too slow and a quoted "120" is not a
    // number, so 90 stays, while 200 is still accepted. Halves round up: 120.5 gives 121 and 128.5
    // gives 129, where rounding to even would give 120 and 128. "bpm" stands in only when "tempo"
    // is absent: a refused tempo of 300 falls back to 90, not to the 100 beside it.
    const auto in = withBrief (90);
    const struct
    {
        const char* members;
        int bpm;
    } tempos[] = {
        { R"("tempo":45)", 90 },
        { R"("tempo":49.9)", 90 },
        { R"("tempo":"120")", 90 },
        { R"("tempo":200)", 200 },
        { R"("tempo":120.5)", 121 },
        { R"("tempo":128.5)", 129 },
        { R"("bpm":100)", 100 },
        { R"("tempo":300,"bpm":100)", 90 },
    };
    for (const auto& row : tempos)
        EXPECT_EQ (read (replyWith (row.members), in).request.bpm, row.bpm) << row.members;

    const int sheetSwing = kobu::library::parseGenreSheet (kobu::library::genreSheetText ("house")).swing;
    // If the house sheet's swing were 50, the rows below could not tell a fall back to the sheet
    // from a clamp to the lower limit.
    ASSERT_NE (sheetSwing, 50);
    // Swing is clamped to 50 to 66 and its fraction dropped, so 58.9 gives 58. A string, or a
    // number as far off as 1e7, is ignored rather than clamped, and the sheet's swing stands. In
    // the last row the techno sheet named in the reply decides, although the genre added below is
    // house.
    const struct
    {
        const char* members;
        int swing;
    } swings[] = {
        { R"("swing":40)", 50 },
        { R"("swing":58.9)", 58 },
        { R"("swing":80)", 66 },
        { R"("swing":"x")", sheetSwing },
        { R"("swing":1e7)", sheetSwing },
        { R"("genre_sheet":"techno")", 50 },
    };
    for (const auto& row : swings)
        EXPECT_EQ (read (replyWith (std::string (row.members) + R"(,"genre":"house")"), in).swing, row.swing)
            << row.members;

    // Energy is clamped to 1 to 5 and cut, not rounded: 4.7 gives 4. A quoted "4" does not count
    // as a number and leaves 3.
    const struct
    {
        const char* members;
        int energy;
    } energies[] = { { R"("energy":"4")", 3 }, { R"("energy":0)", 1 }, { R"("energy":9)", 5 },
        { R"("energy":4.7)", 4 } };
    for (const auto& row : energies)
        EXPECT_EQ (read (replyWith (row.members), in).energy, row.energy) << row.members;

    // Case and outer spaces do not matter, and an unknown scale leaves the brief's minor. The mood
    // may refine a minor key, so minor with "dorian" becomes dorian, but a major scale is kept
    // against a minor mode.
    const auto minor = withBrief (90, "minor");
    const struct
    {
        const char* members;
        const char* scale;
    } scales[] = {
        { R"("scale":"Dorian ")", "dorian" },
        { R"("scale":"blues")", "minor" },
        { R"("scale":"minor","mood":"dorian")", "dorian" },
        { R"("scale":"major","mood":"dorian")", "major" },
        { R"("mood":"phrygian")", "phrygian" },
    };
    for (const auto& row : scales)
        EXPECT_EQ (
            read (replyWith (row.members), minor).request.scale, std::optional<std::string> (row.scale))
            << row.members;

    EXPECT_EQ (read (replyWith (R"("root":" f# ")"), in).request.root, std::optional<std::string> ("f#"));
    // "H" is no known root, so the A of the brief's A minor stays.
    EXPECT_EQ (read (replyWith (R"("root":"H")"), minor).request.root, std::optional<std::string> ("A"));

    // Both names mean the same genre, so the second one is dropped instead of blending a genre
    // with itself. Two different genres, as with house and techno below, are both kept.
    const auto genres = read (replyWith (R"("genre":"Drum & Bass","genre2":"dnb")"), in);
    EXPECT_EQ (genres.request.genre, std::optional<std::string> ("drum-and-bass"));
    EXPECT_FALSE (genres.request.genre2.has_value ());
    EXPECT_EQ (genres.genreSheet, "drum-and-bass");
    EXPECT_EQ (read (replyWith (R"("genre":"house","genre2":"techno")"), in).request.genre2,
        std::optional<std::string> ("techno"));

    EXPECT_EQ (read (replyWith (R"("genre_sheet":" House ")"), in).genreSheet, "house");
    // An unknown sheet name does not empty the field: the sheet is then chosen from the genre,
    // here disco.
    EXPECT_EQ (read (replyWith (R"("genre":"disco","genre_sheet":"polka")"), in).genreSheet, "disco");
    // A sheet alone gives the genre.
    const auto sheetOnly = read (replyWith (R"("genre_sheet":"psychedelic")"));
    // No brief is passed, so the sheet name is all that makes this a plan. The genre is trance
    // because the psychedelic sheet belongs to it, the reverse of the trance row in the
    // sheetForGenre test.
    EXPECT_TRUE (sheetOnly.fromModel);
    EXPECT_EQ (sheetOnly.request.genre, std::optional<std::string> ("trance"));
    EXPECT_FALSE (sheetOnly.form.sections.empty ());
}

TEST (PlanReader, SheetForGenrePrefersTheSheetOfThatName)
{
    // Trance has no sheet of its own name and gets the psychedelic one. Every row expects a value,
    // ambient included; only a missing genre gives none.
    const struct
    {
        const char* genre;
        const char* sheet;
    } table[] = { { "pop", "pop" }, { "soul", "soul" }, { "trance", "psychedelic" }, { "house", "house" },
        { "ambient", "" } };
    for (const auto& row : table)
        EXPECT_EQ (
            AiProducer::sheetForGenre (std::string (row.genre)), std::optional<std::string> (row.sheet))
            << row.genre;
    EXPECT_FALSE (AiProducer::sheetForGenre (std::nullopt).has_value ());
}

TEST (PlanReader, FoldersTextsAndCuts)
{
    // Two folders end in "Pads" under different parents, which makes that short name ambiguous.
    const std::vector<kobu::library::LibraryFolder> folders { { "Drums", "/s/Drums/", 10 },
        { "Packs/Keys", "/s/Packs/Keys/", 4 }, { "A/Pads", "/s/A/Pads/", 2 }, { "B/Pads", "/s/B/Pads/", 2 } };
    auto in = withBrief (90);
    in.folders = &folders;
    // A folder is found by its full name, or by its last part when only one folder ends that way,
    // with case and outer spaces ignored. "keys" therefore finds Packs/Keys, "Pads" fits two
    // folders and finds none, and the beginning of a name, "Drum", is not enough.
    const struct
    {
        const char* folder;
        const char* path;
    } table[] = { { "Drums", "/s/Drums/" }, { " drums ", "/s/Drums/" }, { "Drum", nullptr },
        { "keys", "/s/Packs/Keys/" }, { "Pads", nullptr }, { "A/Pads", "/s/A/Pads/" }, { "", nullptr } };
    for (const auto& row : table)
    {
        // The same word goes into the head and into the strip, so both lookups are held to one
        // rule.
        const auto members = std::string ("\"folder\":\"") + row.folder + "\"";
        const auto plan = read (
            replyWith (members, std::string (R"([{"instrument":"bass","folder":")") + row.folder + "\"}]"),
            in);
        const auto& head = plan.request.folder;
        const auto& strip = plan.slots[0].folder;
        EXPECT_EQ (head.has_value (), row.path != nullptr) << row.folder;
        EXPECT_EQ (strip.has_value (), row.path != nullptr) << row.folder;
        // EXPECT does not stop the test, so both optionals are checked again before they are
        // dereferenced.
        if (row.path != nullptr && head && strip)
        {
            EXPECT_EQ (head->path, row.path);
            EXPECT_EQ (strip->path, row.path);
        }
    }
    // The brief's folder never outlives the reply.
    auto briefFolder = in;
    briefFolder.request.folder = folders[0];
    EXPECT_FALSE (read (replyWith (""), briefFolder).request.folder.has_value ());

    std::string accented;
    for (int i = 0; i < 300; ++i)
        accented += "\xc3\xa9";
    const auto long_ = read (replyWith ("",
                                 R"([{"instrument":"bass","intent":")" + accented
                                     + R"("},)"
                                       R"({"engine":"kit","kit":{"name":")"
                                     + std::string (60, 'K') + R"("}}])"),
        withBrief (90));
    // The limit counts characters, not bytes: 300 two-byte letters are 600 bytes, and the 200 that
    // remain take 400.
    EXPECT_EQ (long_.intents[0].length (), 200);
    EXPECT_TRUE (validUtf8 (long_.intents[0].toStdString ()));
    EXPECT_EQ (long_.kits[1].name, std::string (40, 'K'));

    // A brief in place of an intent.
    EXPECT_EQ (read (replyWith ("", R"([{"instrument":"bass","brief":"low"}])"), in).intents[0], "low");

    // The 400-byte cuts end on a whole character.
    std::string asks;
    // 250 characters make 750 bytes. Byte 400 is the first byte of the 134th character, so the cut
    // backs up to 133 whole ones, which is 133 * 3 = 399 bytes.
    for (int i = 0; i < 250; ++i)
        asks += "\xe2\x82\xac"; // three bytes each
    const auto v3 = AiProducer::parseV3Fields (
        R"({"band":{"brief_asks":")" + asks + R"("},"progression_from_brief":")" + asks + R"("})");
    EXPECT_EQ (v3.briefAsks.size (), 399u);
    EXPECT_TRUE (validUtf8 (v3.briefAsks));
    EXPECT_EQ (v3.progressionFromBrief.size (), 399u);
    EXPECT_TRUE (validUtf8 (v3.progressionFromBrief));
}

TEST (PlanReader, TheLeads)
{
    const auto in = withBrief (90);
    // With no anchor given, the lead strip's instrument decides, and leads gives the main melody.
    // An anchor of "auto" ends the same way, while a named one such as "poly-loop" is taken even
    // on a bass strip.
    const auto noAnchor = read (
        replyWith (R"("master":{"slot":1})", R"([{"instrument":"bass"},{"instrument":"leads"}])"), in);
    EXPECT_EQ (noAnchor.master, 1);
    EXPECT_EQ (noAnchor.anchor, Anchor::MainMelody);
    const std::string four = R"([{"instrument":"bass"},{"instrument":"leads"},{"instrument":"keys"},)"
                             R"({"instrument":"keys/piano"},{"instrument":"bass"}])";
    const auto auto_ = read (replyWith (R"("master":{"slot":1,"anchor":"auto"})", four), in);
    EXPECT_EQ (auto_.anchor, Anchor::MainMelody);
    const auto loop = read (replyWith (R"("master":{"slot":0,"anchor":"poly-loop"})", four), in);
    EXPECT_EQ (loop.anchor, Anchor::PolyLoop);
    // With a null master the hero strip takes its place. It brings no anchor of its own, so Auto
    // remains.
    const auto hero = read (replyWith (R"("master":null,"hero":3,"hero2":4)", four), in);
    EXPECT_EQ (hero.master, 3);
    EXPECT_EQ (hero.anchor, Anchor::Auto);
    EXPECT_EQ (hero.hero2, 4);
    // Strip 12 does not exist, so no master is set rather than the number being clamped to the
    // last strip.
    EXPECT_EQ (read (replyWith (R"("master":{"slot":12},"hero2":-4)"), in).master, -1);

    // These four entries are all dropped: an "auto" anchor, no anchor, strip 8 when the last strip
    // is 7, and a value that is not an object. Ten good entries follow, on strips 0 to 7 and then
    // 0 and 1.
    std::string options
        = R"("options":[{"slot":1,"anchor":"auto"},{"slot":1},{"slot":8,"anchor":"BASS"},"x",)";
    for (int i = 0; i < 10; ++i)
        options += std::string (i ? "," : "") + R"({"slot":)" + std::to_string (i % 8)
            + R"(,"anchor":"CHORDS","pick":"L3","why":")" + std::string (300, 'w') + "\"}";
    options += "]";
    const auto plan = read (replyWith (options), in);
    // Nine options at most are kept. The count must be certain before the entries are indexed,
    // hence the ASSERT. Entry 8 is the ninth good one, on strip 8 % 8 = 0, which shows that
    // dropped entries use up no place.
    ASSERT_EQ (plan.options.size (), 9u);
    EXPECT_EQ (plan.options[0].slot, 0);
    EXPECT_EQ (plan.options[0].anchor, Anchor::ChordProgression);
    EXPECT_EQ (plan.options[0].pick, "L3");
    EXPECT_EQ (plan.options[0].why.size (), 200u);
    EXPECT_TRUE (plan.options[0].pickPath.empty ());
    EXPECT_EQ (plan.options[8].slot, 0);
}

TEST (PlanReader, SlotEntries)
{
    const auto in = withBrief (90);
    // Two entries for one strip: the first wins; no "slot" takes the position.
    const auto two
        = read (replyWith ("",
                    R"([{"slot":1,"instrument":"bass","role":"BASS"},)"
                    R"({"slot":1,"instrument":"leads","role":"ARP"},{"instrument":"keys/piano"}])"),
            in);
    EXPECT_EQ (two.slots[1].instrument, 11);
    EXPECT_EQ (two.roles[1], 2);
    // The position is the entry's place in the list, not the next free strip: the third entry
    // lands on strip 2 and strip 0 stays unplanned.
    EXPECT_EQ (two.slots[2].instrument, 12);
    EXPECT_EQ (two.slots[0].instrument, -1);

    // A strip number of 2.6 plans strip 2 with that entry's role and pick.
    const auto cut = read (replyWith ("",
                               R"([{"slot":2.6,"instrument":"bass","role":"BASS","pick":"b1"},)"
                               R"({"slot":3,"instrument":"leads","role":"ARP","pick":"l2"}])"),
        in);
    // Instrument, role and pick must agree on the strip number. If one of them rounded 2.6 to 3
    // while another cut it to 2, the bass role or pick would end up on the leads strip. Picks are
    // also put in upper case, so "b1" becomes "B1".
    EXPECT_EQ (cut.slots[2].instrument, 11);
    EXPECT_EQ (cut.roles[2], 2);
    EXPECT_EQ (cut.picks[2], "B1");
    EXPECT_EQ (cut.slots[3].instrument, 14);
    EXPECT_EQ (cut.roles[3], 4);
    EXPECT_EQ (cut.picks[3], "L2");
    // A string strip number is no number: the entry takes its position.
    EXPECT_EQ (read (replyWith ("", R"([{"slot":"5","instrument":"bass"}])"), in).slots[0].instrument, 11);

    // The synth plays a known preset, on the preset's instrument.
    const auto synth = read (replyWith ("",
                                 R"([{"engine":"synth","preset":"wobble","role":"BASS"},)"
                                 R"({"engine":"Synth","preset":"poly stab"},)"
                                 R"({"engine":"synth","preset":"INIT"},{"engine":"synth","preset":"kazoo"},)"
                                 R"({"engine":"synth","instrument":"chords","preset":"PAD"},)"
                                 R"({"engine":"synth","instrument":"fx","preset":"nope"}])"),
        in);
    EXPECT_EQ (synth.engines[0], kobu::ui::SynthEngine);
    EXPECT_EQ (synth.presets[0], "WOBBLE");
    EXPECT_EQ (synth.slots[0].instrument, 11);
    EXPECT_EQ (synth.roles[0], 2);
    EXPECT_EQ (synth.presets[1], "POLY STAB");
    EXPECT_EQ (synth.slots[1].instrument, 12);
    // Neither "INIT" nor the unknown "kazoo" supplies an instrument, and the entries name none, so
    // both strips stay unplanned.
    EXPECT_EQ (synth.slots[2].instrument, -1);
    EXPECT_EQ (synth.slots[3].instrument, -1);
    EXPECT_EQ (synth.slots[4].instrument, 12);
    EXPECT_EQ (synth.presets[4], "PAD");
    // An unknown preset does not lose a strip that names its instrument: it falls back to a sample
    // strip, and the preset is cleared.
    EXPECT_EQ (synth.engines[5], kobu::ui::SampleEngine);
    EXPECT_EQ (synth.slots[5].instrument, 17);
    EXPECT_TRUE (synth.presets[5].empty ());

    // Kits: pads as null, an empty list, a list, an object; one kit a track.
    const auto kits = read (replyWith ("",
                                R"([{"engine":"kit","kit":{"pads":null}},{"engine":"kit"},)"
                                R"({"engine":"drum_kit","instrument":"snare"}])"),
        in);
    EXPECT_EQ (kits.engines[0], kobu::ui::KitEngine);
    // Every pad lit, but the snare: the snare strip plays it.
    EXPECT_EQ (kits.kits[0].padMask, 0xFD);
    EXPECT_EQ (kits.slots[0].instrument, 0);
    EXPECT_EQ (kits.writers[0], 0);
    // The first entry has taken the track's one kit, so this one would need an instrument to live
    // on as a sample strip, and it has none.
    EXPECT_EQ (kits.slots[1].instrument, -1);
    EXPECT_EQ (kits.engines[2], kobu::ui::SampleEngine);
    EXPECT_EQ (kits.slots[2].instrument, 2);
    // One bit per pad, with bit 0 the kick. In a list the position is the pad: in ["x",null,5]
    // pads 0 and 2 are lit and pad 1 is not, giving 0b101. The word "null" in any case counts as
    // null, but an empty list still lights its pad. In an object the names choose the bits, and an
    // unknown one such as "banjo" is ignored.
    const struct
    {
        const char* pads;
        int mask;
    } padTable[] = { { "[]", 0 }, { R"(["x",null,5])", 0b101 },
        { R"({"closed_hat":["dark"],"kick":"punchy"})", 0b1001 }, { R"(["null","NULL",[]])", 0b100 },
        { R"({"ride":1,"htom":1,"banjo":1})", 0b11000000 } };
    for (const auto& row : padTable)
        EXPECT_EQ (
            read (replyWith ("", std::string (R"([{"engine":"kit","kit":{"pads":)") + row.pads + "}}]"), in)
                .kits[0]
                .padMask,
            row.mask)
            << row.pads;
    const auto worded = read (
        replyWith ("", R"([{"engine":"kit","kit":{"pads":{"kick":["Distortion","dark","x"]}}}])"), in);
    // Style words are brought to the vocabulary's own form, "Distortion" to "distorted", and a
    // word it does not know is dropped.
    EXPECT_EQ (worded.kits[0].pads[0], (std::vector<std::string> { "distorted", "dark" }));

    // No stock on any pad: the kit entry is a sample entry, which needs an instrument.
    const std::array<int, 8> empty {};
    auto noStock = in;
    // Leaving the pointer null is not the same as passing zeros: the kits above are accepted with
    // no counts given, and only counts that are all zero rule a kit out.
    noStock.pads = &empty;
    const auto bare
        = read (replyWith ("", R"([{"engine":"kit"},{"engine":"kit","instrument":"kick"}])"), noStock);
    EXPECT_EQ (bare.slots[0].instrument, -1);
    EXPECT_EQ (bare.engines[1], kobu::ui::SampleEngine);
    EXPECT_EQ (bare.slots[1].instrument, 0);

    // Own instruments stand for their parent.
    kobu::library::UserVocab vocab;
    // Parent 14 is the number that "leads" gets. The strip plays as leads and keeps the own name
    // beside it, so the word stays available.
    kobu::library::UserVocab::Instrument guitar;
    guitar.name = "guitar";
    guitar.parent = 14;
    vocab.instruments.push_back (guitar);
    auto own = in;
    own.vocab = &vocab;
    const auto owned = read (replyWith ("", R"([{"instrument":"Guitar","style":"dark"}])"), own);
    EXPECT_EQ (owned.slots[0].instrument, 14);
    EXPECT_EQ (owned.slots[0].userInstrument, "guitar");
    EXPECT_EQ (owned.slots[0].styleWords, (std::vector<std::string> { "dark" }));
    EXPECT_EQ (owned.writers[0], 3);
}

TEST (PlanReader, ProseAfterTheObjectPlansOnlyWhatTheFirstReadingGives)
{
    const std::string reply
        = R"({"tempo":128,"root":"D","scale":"minor","genre":"techno","progression_id":"p12",)"
          R"("richness":2,"progression_from_brief":"am f","band":{"brief_asks":"just bass"},)"
          R"("master":{"slot":0,"anchor":"BASS","pick":"L1"},)"
          R"("slots":[{"instrument":"bass","role":"BASS","pick":"B2"}]})";
    Inputs in;
    in.brief = "just bass, am f";
    const auto whole = read (reply, in);
    EXPECT_EQ (whole.roles[0], 2);
    // The strip's own entry asks for "B2", but strip 0 is also the master, and the master's pick
    // wins.
    EXPECT_EQ (whole.picks[0], "L1");
    EXPECT_EQ (whole.progressionId, "p12");
    EXPECT_EQ (whole.richness, 2);
    EXPECT_EQ (whole.briefAsks, "just bass");
    EXPECT_TRUE (whole.bandFromBrief);
    EXPECT_TRUE (whole.bandNotes.empty ());

    // Text after the closing brace ends the second reading but not the first. Tempo, key, genre,
    // strips and master still arrive, while picks, progression id, richness and the band fields
    // keep their empty values.
    const auto prose = read (reply + "\nHope this helps!", in);
    EXPECT_TRUE (prose.fromModel);
    EXPECT_EQ (prose.request.bpm, 128);
    EXPECT_EQ (prose.request.root, std::optional<std::string> ("D"));
    EXPECT_EQ (prose.request.genre, std::optional<std::string> ("techno"));
    EXPECT_EQ (prose.slots[0].instrument, 11);
    EXPECT_EQ (prose.master, 0);
    EXPECT_EQ (prose.anchor, Anchor::BassMelody);
    EXPECT_EQ (AiProducer::parseV3Fields (reply + "\nHope this helps!").roles[0], 0);
    EXPECT_TRUE (prose.picks[0].empty ());
    EXPECT_TRUE (prose.progressionId.empty ());
    EXPECT_EQ (prose.richness, -1);
    EXPECT_TRUE (prose.progressionFromBrief.empty ());
    EXPECT_TRUE (prose.briefAsks.empty ());
    EXPECT_FALSE (prose.bandFromBrief);
    EXPECT_FALSE (AiProducer::parseV3Fields (reply + " x").read);

    // Band words the brief does not say leave a note.
    in.brief = "a dark techno track";
    const auto unsaid = read (reply, in);
    EXPECT_FALSE (unsaid.bandFromBrief);
    ASSERT_EQ (unsaid.bandNotes.size (), 1u);
    // The whole sentence is compared, so a change to the note's wording has to be made here as
    // well.
    EXPECT_EQ (unsaid.bandNotes[0],
        "the reply said the brief asked for \"just bass\" and the brief does not say it: the default band "
        "stands");
    // "band" given as a plain word instead of an object holds no asks.
    EXPECT_TRUE (AiProducer::parseV3Fields (R"({"band":"default"})").briefAsks.empty ());
}

TEST (PlanReader, TheProgressionFromTheBrief)
{
    Inputs in;
    in.request.genre = "house";
    in.brief = "house on Am F C G";
    const std::string chords = R"("root":"C","progression":["Am","F",{"chord":"0:M7","beats":2}])";
    const auto plan = read (replyWith (chords + R"(,"progression_from_brief":"Am F C G")"), in);
    // The list may mix chord names with objects. Roots count semitones from C, so Am gives 9 and F
    // gives 5, and an object's own beats are kept.
    ASSERT_EQ (plan.progression.size (), 3u);
    EXPECT_EQ (plan.progression[0].root, 9);
    EXPECT_EQ (plan.progression[1].root, 5);
    EXPECT_EQ (plan.progression[2].beats, 2);
    EXPECT_TRUE (plan.progressionFromBriefFound);
    // The claim is checked against the brief's text: "Am F C G" stands in it and "Dm G" does not.
    // A true quote is still not enough when the reply brings no progression, as the next check
    // shows.
    EXPECT_FALSE (
        read (replyWith (chords + R"(,"progression_from_brief":"Dm G")"), in).progressionFromBriefFound);
    EXPECT_FALSE (read (replyWith (R"("progression_from_brief":"Am F C G")"), in).progressionFromBriefFound);
}

TEST (PlanReader, TheSongIsReadOnlyForASong)
{
    const std::string song
        = R"("genre_sheet":"house","root":"C","song":{"anchor":"chorus","sections":[)"
          R"({"type":"chorus","bars":8,"energy":5,"plays":[0],"progression":["Am"]},)"
          R"({"type":"verse","bars":8,"energy":3,"plays":[0]}],"order":["verse","chorus"],"fill_band":[0]})";
    kobu::ui::CreateSettings create;
    create.song = true;
    Inputs in;
    in.create = &create;
    const auto plan = read (replyWith (song), in);
    ASSERT_TRUE (plan.fromModel);
    ASSERT_FALSE (plan.song.sections.empty ());
    // The chorus in the reply carries its own chords, and none may reach a section.
    for (const auto& section : plan.song.sections)
        EXPECT_TRUE (section.progression.empty ());
    EXPECT_GE (plan.song.anchor, 0);
    // The inputs hold a pointer to these settings, so the change applies to the next read without
    // setting them again.
    create.song = false;
    EXPECT_TRUE (read (replyWith (song), in).song.sections.empty ());
}

TEST (PlanReader, TheKeyOfThePlan)
{
    AiProducer::Sheet plan;
    EXPECT_EQ (AiProducer::sheetKey (plan).tonic, -1);
    EXPECT_EQ (AiProducer::sheetKey (plan).source, 0);
    plan.request.root = "A";
    // A root without a scale is taken as minor. Tonic 9 is A, counted from C as 0, and source
    // changes from 0 to 1 once a root is known.
    const auto noScale = AiProducer::sheetKey (plan);
    EXPECT_EQ (noScale.tonic, 9);
    EXPECT_EQ (noScale.minor, 1);
    EXPECT_EQ (noScale.source, 1);
    // A mode counts by its third: mixolydian has a major third and goes with major, dorian a minor
    // third and goes with minor.
    for (const char* scale : { "major", "mixolydian" })
    {
        plan.request.scale = scale;
        EXPECT_EQ (AiProducer::sheetKey (plan).minor, 0) << scale;
    }
    plan.request.scale = "dorian";
    EXPECT_EQ (AiProducer::sheetKey (plan).minor, 1);
}

TEST (PlanReader, RandomCutAndDeepRepliesNeverBreakIt)
{
    const std::string whole
        = R"({"genre_sheet":"house","tempo":120,"slots":[{"instrument":"bass","style":["dark","warm"],"role":"BASS"},)"
          R"({"engine":"kit","kit":{"name":"club","pads":{"kick":["punchy"]}}},{"engine":"synth","preset":"PAD"}],)"
          R"("master":{"slot":0,"pick":"L1"},"options":[{"slot":1,"anchor":"BASS"}],"band":{"brief_asks":"x"},)"
          R"("song":{"sections":[{"type":"verse","intents":{"0":"a"}}]},"progression":["Am",{"chord":"0:m7"}]})";
    kobu::ui::CreateSettings create;
    Inputs in;
    in.create = &create;
    // The last character closes the outer object, so each shorter cut is broken JSON and only the
    // full length may give a plan. Cut 0 is the empty reply.
    for (size_t cut = 0; cut <= whole.size (); ++cut)
    {
        const auto text = whole.substr (0, cut);
        const auto plan = read (text, in);
        EXPECT_EQ (plan.fromModel, cut == whole.size ()) << cut;
        (void)AiProducer::parseV3Fields (text);
    }
    // The fixed seed gives the same texts in each run, so a failing one can be reproduced.
    std::mt19937 random (7);
    // Mostly JSON punctuation, digits and letters found in key names, so that some texts get past
    // the first characters. The two bytes of the accented letter are drawn one at a time, which
    // also yields invalid UTF-8.
    const std::string alphabet = "{}[]\":,slotinstrumentkitpads 0123456789.-eE\\u\xc3\xa9nultrf";
    for (int i = 0; i < 2000; ++i)
    {
        // Every second text starts inside a strip entry, to take the noise deeper into the parser.
        // The results are ignored: the test is that each call returns.
        std::string text = i % 2 ? "{\"slots\":[{" : "";
        const int length = (int)(random () % 200);
        for (int c = 0; c < length; ++c)
            text += alphabet[random () % alphabet.size ()];
        (void)read (text, in);
        (void)AiProducer::parseV3Fields (text);
    }
    // Deep nesting is refused, not followed down the stack.
    const auto deep = std::string (100000, '[') + std::string (100000, ']');
    // The nesting sits under an unused key of an otherwise good plan, so the depth alone must
    // refuse the reply, even where the value would never be looked at.
    const auto deepObject = R"({"genre":"house","slots":[{"instrument":"bass","x":)" + deep + "}]}";
    EXPECT_FALSE (read (deep).fromModel);
    EXPECT_FALSE (read (deepObject).fromModel);
    EXPECT_FALSE (AiProducer::parseV3Fields (deepObject).read);
    const auto deepObjects = std::string (50000, '{') + std::string (50000, '}');
    EXPECT_FALSE (read (deepObjects).fromModel);
    // A reply too long to be a plan is not read.
    const auto huge = replyWith (R"("genre":"house","pad":")" + std::string (300 * 1024, ' ') + "\"");
    EXPECT_FALSE (read (huge).fromModel);
    EXPECT_FALSE (AiProducer::parseV3Fields (huge).read);
}
