/*
 * Checks how a sample's path becomes tags for kind, instrument, tempo, key, genre, style and
 * voicing, each with a confidence and a source. Most tests push tables of paths through
 * tagsFromPath and compare the outcome; others call the word-level helpers directly on the output
 * of nameWords, so a failure can be traced to the word rule or to the merging of file name and
 * folders. Helpers that merge take the file's words first and the folders' words second. The last
 * test reads families out of a drum kit's own XML text instead of a path. The confidences are part
 * of the contract, because they decide which reading wins.
 */
#include "TestRows.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/TempoKeyWords.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include <cmath>
#include <cstring>

using namespace kobu::library;

namespace
{
// F and D keep the table rows short. The unnamed namespace is reopened further down, but it is one
// namespace within this source file, so both stay visible there.
constexpr auto F = TagSource::filename;
constexpr auto D = TagSource::folder;

// Fills in the path alone and leaves the tags at their defaults. An expected row therefore also
// claims that whatever it doesn't set must stay empty.
SampleTags row (const char* path)
{
    SampleTags r;
    r.path = path;
    return r;
}

// Rows are compared as whole structs, so a tag that appears unasked fails the test just as a
// missing one does. When a new tag is added to SampleTags, rows whose paths trigger it need it set
// here too.
TEST (TagsFromPath, EdgePathsFillEveryFieldAsNamed)
{
    std::vector<SampleTags> expected;

    // Kicks in the folder and Kick in the file name agree, and the instrument carries the file
    // name as its source. The trailing 01 must not turn into a tempo.
    auto r = row ("Samples/One Shots/Kicks/Kick_Hard_01.wav");
    r.kind = tag (1, 0.95f, D);
    r.instrument = tag (0, 0.95f, F);
    r.style = tag ("hard", 0.85f, F);
    expected.push_back (r);

    // Loop stands in both the folder and the file name, yet kind is credited to the folder, which
    // is asked first. Deep House splits into a style at 0.7 and a genre at 0.9, both from the
    // folder.
    r = row ("Loops/Deep House/DH_Chord_Loop_124bpm_Fm.wav");
    r.kind = tag (0, 0.95f, D);
    r.instrument = tag (13, 0.95f, F);
    r.bpm = tag (124, 0.95f, F);
    r.root = tag ("F", 0.95f, F);
    r.scale = tag ("minor", 0.95f, F);
    r.style = tag ("deep", 0.7f, D);
    r.genre = tag ("house", 0.9f, D);
    r.voicing = tag (1, 0.85f, F);
    expected.push_back (r);

    // A bare 90 is only a 0.6 tempo, and that is too weak to make the file a loop, so kind stays
    // empty. A labelled tempo does set it, as the 128 BPM row below shows.
    r = row ("Samples/Pad_Cm_90.wav");
    r.bpm = tag (90, 0.6f, F);
    r.instrument = tag (16, 0.95f, F);
    r.root = tag ("C", 0.95f, F);
    r.scale = tag ("minor", 0.95f, F);
    expected.push_back (r);

    // Chords decides the instrument and sets voicing to 1, while Piano survives only as a style
    // word.
    r = row ("Piano_Chords_Am.wav");
    r.instrument = tag (13, 0.95f, F);
    r.root = tag ("A", 0.95f, F);
    r.scale = tag ("minor", 0.95f, F);
    r.style = tag ("piano", 0.85f, F);
    r.voicing = tag (1, 0.85f, F);
    expected.push_back (r);

    // Riff and Take differ only in confidence: 0.95 here, 0.65 in the next row. Guitar alone is a
    // loose hint, and Take adds nothing to it.
    r = row ("Guitar_Riff.wav");
    r.instrument = tag (14, 0.95f, F);
    r.style = tag ("guitar", 0.85f, F);
    r.voicing = tag (0, 0.7f, F);
    expected.push_back (r);

    r = row ("Guitar_Take.wav");
    r.instrument = tag (14, 0.65f, F);
    r.style = tag ("guitar", 0.85f, F);
    r.voicing = tag (0, 0.7f, F);
    expected.push_back (r);

    // Two genres in the file name cancel each other, and Trance in the folder doesn't step in to
    // break the tie. Only the kind is left.
    r = row ("C:\\Trance\\House_Techno_Loop.wav");
    r.kind = tag (0, 0.95f, F);
    expected.push_back (r);

    r = row ("120.wav");
    r.bpm = tag (120, 0.6f, F);
    expected.push_back (r);

    // A lone capital C is too ambiguous to be a key, so no root is expected. The next row adds the
    // word minor, and the same letter then counts at 0.95.
    r = row ("Kick_C.wav");
    r.instrument = tag (0, 0.95f, F);
    expected.push_back (r);

    r = row ("Bass_C_minor.wav");
    r.instrument = tag (11, 0.95f, F);
    r.root = tag ("C", 0.95f, F);
    r.scale = tag ("minor", 0.95f, F);
    expected.push_back (r);

    // A sure tempo in a folder makes a loop with the tempo's source; the key
    // read from a folder takes the folder source.
    r = row ("/lib/Pack 128 BPM/Key Am/Kick.wav");
    r.instrument = tag (0, 0.95f, F);
    r.bpm = tag (128, 0.95f, D);
    r.kind = tag (0, 0.95f, D);
    r.root = tag ("A", 0.95f, D);
    r.scale = tag ("minor", 0.95f, D);
    expected.push_back (r);

    // A sure file tempo overrides a weak kind; a genre alias in a folder.
    r = row ("Jungle/Fill_Loop_174bpm.wav");
    r.kind = tag (0, 0.95f, F);
    r.bpm = tag (174, 0.95f, F);
    r.style = tag ("fill", 0.85f, F);
    r.genre = tag ("drum-and-bass", 0.9f, D);
    expected.push_back (r);

    // An empty path must come back with default tags rather than fail.
    r = row ("");
    expected.push_back (r);

    for (const auto& e : expected)
        EXPECT_EQ (tagsFromPath (e.path), e) << e.path;
}

// Pins the confidence to the exact bit pattern one float step below 0.6f, which is 0x3F19999A. A
// guess from a loose folder word thus loses to anything at 0.6, and rewriting the arithmetic
// behind it could round it up and turn that order into a tie.
TEST (TagsFromPath, LooseFolderInstrumentSitsJustBelowSixTenths)
{
    const auto r = tagsFromPath ("/x/Strings/Take_01.wav");
    ASSERT_TRUE (r.instrument.is (16));
    EXPECT_EQ (r.instrument.source, D);
    // Copying the bytes with memcpy reads the float's pattern without breaking the aliasing rules
    // that a pointer cast would.
    std::uint32_t bits = 0;
    std::memcpy (&bits, &r.instrument.confidence, sizeof (bits));
    EXPECT_EQ (bits, 0x3F199999u);
    EXPECT_LT (r.instrument.confidence, 0.6f);
}

// A number labelled bpm is accepted up to 200 with 0.95, a bare one only from 50 to 178 with 0.6.
// Rejected numbers don't end the search: in 201bpm_Loop_90 the label is out of range and the bare
// 90 is taken, and in Loop_190_120 the 120 is. A labelled number also beats an earlier bare one,
// as in Loop_90_128_bpm.
TEST (TagsFromPath, TempoWords)
{
    struct Case
    {
        const char* path;
        int bpm; // 0: none
        float confidence;
    };
    // Digits glued to a word follow a tighter pattern than a number standing alone: kick125 gives
    // 125, but Kick125, abcde120, kick59 and kick1200 give nothing. A leading zero, as in hh095,
    // rules the number out as well.
    const Case cases[] = {
        { "Loop_124BPM.wav", 124, 0.95f },
        { "bpm124.wav", 124, 0.95f },
        { "124_bpm.wav", 124, 0.95f },
        { "bpm_124.wav", 124, 0.95f },
        { "Loop_124.wav", 124, 0.6f },
        { "Loop_190.wav", 0, 0 },
        { "190_bpm.wav", 190, 0.95f },
        { "200bpm.wav", 200, 0.95f },
        { "201bpm_Loop_90.wav", 90, 0.6f },
        { "Loop_49.wav", 0, 0 },
        { "Loop_50.wav", 50, 0.6f },
        { "Loop_178.wav", 178, 0.6f },
        { "Loop_179.wav", 0, 0 },
        { "Loop_190_120.wav", 120, 0.6f },
        { "Loop_0124.wav", 0, 0 },
        { "Loop_90_128_bpm.wav", 128, 0.95f },
        { "kick125.wav", 125, 0.6f },
        { "Kick125.wav", 0, 0 },
        { "hh095.wav", 0, 0 },
        { "kick59.wav", 0, 0 },
        { "abcde120.wav", 0, 0 },
        { "kick1200.wav", 0, 0 },
        // A number of any length parses without error and is out of range.
        { "Loop_1234567890123456789012345bpm.wav", 0, 0 },
        { "1234567890123456789012345_bpm.wav", 0, 0 },
        { "bpm99999999999999999999.wav", 0, 0 },
        { "Loop_99999999999999999999999.wav", 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto r = tagsFromPath (c.path);
        // For rows without a tempo only the missing value is checked; their confidence column
        // isn't read.
        if (c.bpm == 0)
        {
            EXPECT_FALSE (r.bpm.value) << c.path;
            continue;
        }
        EXPECT_EQ (r.bpm, tag (c.bpm, c.confidence, F)) << c.path;
    }
}

// digitsValue clamps at the largest int instead of overflowing, so a 25-digit run still yields a
// number that the tempo range then rejects. Empty text, a sign or a letter yields no value at all.
TEST (TempoWords, SaturatingDigits)
{
    EXPECT_EQ (digitsValue ("124"), 124);
    EXPECT_EQ (digitsValue ("0"), 0);
    EXPECT_EQ (digitsValue ("1234567890123456789012345"), std::numeric_limits<int>::max());
    EXPECT_FALSE (digitsValue (""));
    EXPECT_FALSE (digitsValue ("+12"));
    EXPECT_FALSE (digitsValue ("12a"));
    // The label may come before or after the digits, but digits are needed and on one side only:
    // bpm alone and 1bpm2 both give nothing.
    EXPECT_EQ (bpmWordValue ("124bpm"), 124);
    EXPECT_EQ (bpmWordValue ("bpm124"), 124);
    EXPECT_FALSE (bpmWordValue ("bpm"));
    EXPECT_FALSE (bpmWordValue ("xbpm"));
    EXPECT_FALSE (bpmWordValue ("12bp"));
    EXPECT_FALSE (bpmWordValue ("1bpm2"));
}

TEST (KeyWords, WordsAndLists)
{
    struct Case
    {
        const char* name;
        const char* root; // "" for none
        const char* scale;
        float confidence;
    };
    // A number from 1 to 12 followed by a or b is read as a position on the key wheel: 8A is A
    // minor, 12b is E major, while 0a and 13a fall outside. With several keys the more confident
    // one wins in either order (Bb_Am, Am_Bb). Two different keys at 0.95 cancel out (Am_Cmaj),
    // but of two at 0.6 the later is kept (G#_Bb gives Bb).
    const Case cases[] = {
        { "Am", "A", "minor", 0.95f },     { "am", "A", "minor", 0.95f },     { "Am7", "A", "minor", 0.95f },
        { "F#m", "F#", "minor", 0.95f },   { "Ebm", "Eb", "minor", 0.95f },   { "bm", "B", "minor", 0.95f },
        { "Cmaj7", "C", "major", 0.95f },  { "Gmajor", "G", "major", 0.95f }, { "Dsus4", "D", "", 0.75f },
        { "Bdim", "B", "", 0.75f },        { "Bb", "Bb", "", 0.6f },          { "G#", "G#", "", 0.6f },
        { "C", "", "", 0 },                { "g#", "", "", 0 },               { "C7", "", "", 0 },
        { "Bass", "", "", 0 },             { "dark", "", "", 0 },             { "Am_Cmaj", "", "", 0 },
        { "Am_8A", "A", "minor", 0.95f },  { "8A", "A", "minor", 0.95f },     { "12b", "E", "major", 0.95f },
        { "1a", "G#", "minor", 0.95f },    { "13a", "", "", 0 },              { "0a", "", "", 0 },
        { "C_minor", "C", "minor", 0.95f }, { "c_Maj", "C", "major", 0.95f }, { "H_minor", "", "", 0 },
        { "Am_Am", "A", "minor", 0.95f },  { "Bb_Am", "A", "minor", 0.95f },  { "Am_Bb", "A", "minor", 0.95f },
        { "Dsus_Bb", "D", "", 0.75f },     { "G#_Bb", "Bb", "", 0.6f },
    };
    for (const auto& c : cases)
    {
        const auto key = keyFromWords (nameWords (c.name));
        if (*c.root == '\0')
        {
            EXPECT_FALSE (key.root.value) << c.name;
            EXPECT_FALSE (key.scale.value) << c.name;
            continue;
        }
        EXPECT_EQ (key.root, tag (c.root, c.confidence, F)) << c.name;
        if (*c.scale == '\0')
            EXPECT_FALSE (key.scale.value) << c.name;
        else
            EXPECT_EQ (key.scale, tag (c.scale, c.confidence, F)) << c.name;
    }
}

// A b is split off as a flat only if what follows can end a key name. For bm the rest is m, so b
// is the accidental; for bass the rest would be ass, which isKeySuffix refuses, so the text stays
// whole. This keeps ordinary words from being read as keys.
TEST (KeyWords, AccidentalsAndSuffixes)
{
    using Split = std::pair<std::string, std::string>;
    EXPECT_EQ (splitAccidental ("ass"), (Split { "", "ass" }));
    EXPECT_EQ (splitAccidental ("bm"), (Split { "b", "m" }));
    EXPECT_EQ (splitAccidental ("b"), (Split { "b", "" }));
    EXPECT_EQ (splitAccidental ("#min7"), (Split { "#", "min7" }));
    EXPECT_EQ (splitAccidental ("bass"), (Split { "", "bass" }));
    EXPECT_EQ (lowerWithoutTrailingDigits ("MAJ79"), "maj");
    EXPECT_EQ (lowerWithoutTrailingDigits ("123"), "");
    EXPECT_TRUE (isKeySuffix ("7"));
    EXPECT_TRUE (isKeySuffix ("Aug"));
    EXPECT_FALSE (isKeySuffix ("ass"));
}

// The result is an instrument number, or -1 for no match. Bass_Kick gives 11 because bass comes
// first, but bass drum gives 0 because the phrase is matched before its words. 808 gives way to
// another instrument word even when it leads: 808_Kick is 0 and 808 Cowbell is 4, while 808 alone
// is 10.
TEST (InstrumentWords, PhrasesBeatWordsAndEarlierPositionsWin)
{
    const std::pair<const char*, int> cases[] = {
        { "bass drum", 0 },   { "Synth_Bass", 11 }, { "Drum_Loop", 9 },  { "Bass_Kick", 11 },  { "808", 10 },
        { "808_Kick", 0 },    { "808s", 10 },       { "open hat", 5 },   { "Vocal_Chop", 15 }, { "808 Cowbell", 4 },
        { "Top Loops", 8 },   { "KickDrum", 0 },    { "Rim_Shot", 2 },   { "guitar solo", 14 }, { "take", -1 },
        { "", -1 },
    };
    for (const auto& [name, instrument] : cases)
        EXPECT_EQ (matchInstrumentWords (nameWords (name)), instrument) << name;

    // The loose words are a separate, weaker lookup with the same rule that the earlier position
    // wins: Cello before Flute gives 16, Flute before Cello gives 14. Kick is not among them, so
    // this lookup can't stand in for the main one.
    EXPECT_EQ (matchLooseInstrumentWords (nameWords ("Solo Cello Flute")), 16);
    EXPECT_EQ (matchLooseInstrumentWords (nameWords ("Flute Cello")), 14);
    EXPECT_EQ (matchLooseInstrumentWords (nameWords ("Kick")), -1);
}

// Pad in the file name and Chords in the folder combine to 13 at 0.8. Kick has no harmony to
// convert, so there the folder simply overrules it, at 0.7. A folder that stands alone also gets
// 0.7.
TEST (InstrumentWords, ChordWordsTurnHarmonyIntoChords)
{
    const std::vector<Word> none;
    EXPECT_EQ (instrumentFromWords (nameWords ("Piano_Stab"), none), tag (13, 0.95f, F));
    EXPECT_EQ (instrumentFromWords (nameWords ("Pad"), nameWords ("Chords")), tag (13, 0.8f, D));
    EXPECT_EQ (instrumentFromWords (nameWords ("Kick"), nameWords ("Chords")), tag (13, 0.7f, D))
        << "the folder names another family";
    EXPECT_EQ (instrumentFromWords (none, nameWords ("Leads")), tag (14, 0.7f, D));
}

// Folder words come first, so Snare_Hit inside Loops is still a loop. A kit folder is the
// exception: it only suggests a one-shot at 0.7, and Loop in the file name, a nearer Loops folder
// or a labelled tempo overrides it.
TEST (KindWords, FolderFirstThenFileName)
{
    struct Case
    {
        const char* path;
        int kind; // -1 none
        float confidence;
        TagSource source;
    };
    // Fill pulls against Loop, which is why Fill_Loop is only a 0.6 loop. Inside a kit,
    // Fill_120bpm stays a one-shot and rises to 0.95, whereas Groove_120bpm turns into a loop.
    const Case cases[] = {
        { "One Shots/Kick_Loop_01.wav", 1, 0.95f, D },
        { "Plain/Fill_Loop.wav", 0, 0.6f, F },
        { "Plain/one_shot_kick.wav", 1, 0.95f, F },
        { "Plain/Snare_Hit.wav", 1, 0.95f, F },
        { "Loops/Snare_Hit.wav", 0, 0.95f, D },
        { "Plain/Snare.wav", -1, 0, TagSource::default_ },
        { "Plain/shot_one.wav", 1, 0.95f, F },
        { "Plain/one_two.wav", -1, 0, TagSource::default_ },
        { "Kits/House Kit/Snare.wav", 1, 0.7f, D },
        { "Kits/House Kit/Loops/Snare.wav", 0, 0.95f, D },
        { "Kits/House Kit/Snare_Loop.wav", 0, 0.95f, F },
        { "Kits/House Kit/Groove_120bpm.wav", 0, 0.95f, F },
        { "Kits/House Kit/Fill_120bpm.wav", 1, 0.95f, F },
    };
    for (const auto& c : cases)
    {
        const auto r = tagsFromPath (c.path);
        if (c.kind < 0)
            EXPECT_FALSE (r.kind.value) << c.path;
        else
            EXPECT_EQ (r.kind, tag (c.kind, c.confidence, c.source)) << c.path;
    }
    // Kind 1 is one-shot; a number outside the known kinds, such as 7, reads as loop instead of
    // failing.
    EXPECT_STREQ (kindWord (1), "one-shot");
    EXPECT_STREQ (kindWord (0), "loop");
    EXPECT_STREQ (kindWord (7), "loop");
}

// Genres are listed once each in order of first appearance, whatever their case. More than one
// distinct genre among the folders means no answer, while a single one in the file name wins over
// the folder at 0.95.
TEST (GenreAndStyleWords, FromNames)
{
    EXPECT_EQ (genresOfWords (nameWords ("Deep_House_Techno_house")), (std::vector<std::string> { "house", "techno" }));
    EXPECT_EQ (genreFromWords (nameWords ("Kick"), nameWords ("Techno Drum&Bass Trance")), TagValue<std::string> {});
    EXPECT_EQ (genreFromWords (nameWords ("dnb"), nameWords ("Techno")), tag ("drum-and-bass", 0.95f, F));

    // Lo_Fi, Dusty and lofi each yield lo-fi, so this step keeps repeats and callers must expect
    // them.
    std::vector<std::string> words;
    styleWordsOf (nameWords ("Lo_Fi Dusty lofi Warm"), words);
    EXPECT_EQ (words, (std::vector<std::string> { "lo-fi", "lo-fi", "lo-fi", "warm" }));
    // Style words are joined with spaces, the file's before the folder's. One word from the file
    // name is enough to give the whole text the file's source and its 0.85; folder words alone get
    // 0.7.
    EXPECT_EQ (styleFromWords (nameWords ("Kick"), nameWords ("Dark Warm")), tag ("dark warm", 0.7f, D));
    EXPECT_EQ (styleFromWords (nameWords ("Kick_Warm"), nameWords ("Dark")), tag ("warm dark", 0.85f, F));
    EXPECT_EQ (makeTag ("x", 0.5f, D), tag ("x", 0.5f, D));
}
} // namespace

namespace
{
// A word that isn't known as it stands is looked up again without its trailing digits, so Crash18
// is found as Crash. The number doesn't lower the confidence: kick01 gets the same 0.95 as Kick,
// and flute01 keeps the 0.65 of a loose word.
TEST (TagsFromPath, NumberedWordsNameTheirInstrumentAndKind)
{
    struct Case
    {
        const char* name;
        std::optional<int> instrument;
        float confidence;
        std::optional<int> kind;
    };
    const Case cases[] = {
        // Numbered straight after the word, as packs name their files.
        { "kick01", 0, 0.95f, {} },
        { "snare02", 2, 0.95f, {} },
        { "Crash18", 7, 0.95f, {} },
        { "tom1", 1, 0.95f, {} },
        { "SN3_01", 2, 0.95f, {} },
        { "HH2_01", 5, 0.95f, {} },
        { "flute01", 14, 0.65f, {} },
        { "loop01", {}, 0.0f, 0 },
        { "Kick808", 0, 0.95f, {} },
        { "808_Kick01", 0, 0.95f, {} },
        // Results that stay as they were.
        { "KickDrum", 0, 0.95f, {} },
        { "bass808Sub", {}, 0.0f, {} }, // one word: no split after a digit
        { "808", 10, 0.95f, {} },
        { "hat_01", 5, 0.95f, {} },
        { "V2", {}, 0.0f, {} },
        { "x1", {}, 0.0f, {} },
    };
    for (const auto& c : cases)
    {
        // The folder here holds no instrument or kind word, so what is found must come from the
        // name under test.
        const std::string name = c.name;
        const auto r = tagsFromPath ("/lib/Pack/" + name + ".wav");
        EXPECT_EQ (r.instrument.value, c.instrument) << name;
        if (c.instrument)
        {
            EXPECT_EQ (r.instrument.confidence, c.confidence) << name;
        }
        EXPECT_EQ (r.kind.value, c.kind) << name;

        // The words are kept exactly as cut; only the lookup drops digits.
        std::vector<std::string> cut, kept;
        for (const auto& w : nameWords (name))
            cut.push_back (w.text);
        for (const auto& w : pathWords ("/lib/Pack/" + name + ".wav").fileWords)
            kept.push_back (w.text);
        EXPECT_EQ (kept, cut) << name;
    }
    EXPECT_EQ (nameWords ("SN3_01")[0].lower, "sn3");

    // A whole word anywhere in the path beats a word read through its number.
    struct PathCase
    {
        const char* path;
        std::optional<int> instrument, kind;
        kobu::library::TagSource source;
    };
    using kobu::library::TagSource;
    // The folder can also choose between two meanings: clav01 is 4 under drums, but 12 under keys
    // or a neutral folder. For kind, the whole word shot beats loop01 in the folder, while shot01
    // loses to loops. The source column is compared only where an instrument is expected.
    const PathCase paths[] = {
        { "/lib/basses/techno_synth01.wav", 11, {}, TagSource::folder },
        { "/lib/Pads/lead01.wav", 16, {}, TagSource::folder },
        { "/lib/leads/techno_synth.wav", 14, {}, TagSource::filename },
        { "/lib/drums/clav01.wav", 4, {}, TagSource::filename },
        { "/lib/drums/tom03.wav", 1, {}, TagSource::filename },
        { "/lib/drums/synth01.wav", 4, {}, TagSource::folder },
        { "/lib/keys/clav01.wav", 12, {}, TagSource::folder },
        { "/lib/Pack/clav01.wav", 12, {}, TagSource::filename },
        { "/lib/strings/kick01.wav", 0, {}, TagSource::filename },
        { "/lib/loops/shot01.wav", {}, 0, TagSource::folder },
        { "/lib/loop01/kick_shot.wav", 0, 1, TagSource::filename },
    };
    for (const auto& c : paths)
    {
        const auto r = tagsFromPath (c.path);
        EXPECT_EQ (r.instrument.value, c.instrument) << c.path;
        EXPECT_EQ (r.kind.value, c.kind) << c.path;
        if (c.instrument)
        {
            EXPECT_EQ (r.instrument.source, c.source) << c.path;
        }
    }
    // A word made of digits alone shrinks to nothing, so 808 can be recognised only by its whole
    // form.
    EXPECT_EQ (withoutTrailingDigits ("Crash18"), "Crash");
    EXPECT_EQ (withoutTrailingDigits ("808"), "");
}
} // namespace

namespace
{
// Two rules meet here. The folder that directly holds the file overrules the file name when they
// name different families, and files in a kit count as one-shots. Rows that leave out the last
// column expect no kind.
TEST (TagsFromPath, TheFilesOwnFolderSortsByFamilyAndAKitsFilesStayItsHits)
{
    struct Case
    {
        const char* path;
        std::optional<int> instrument;
        TagSource source;
        std::optional<int> kind = {};
    };
    // Rows that don't begin with a slash are placed under this drumkits folder, so kits whose own
    // names never say kit, such as VariBreaks, are still recognised through their parent.
    const std::string kits = "/usr/share/hydrogen/data/drumkits/";
    // Within one family the file name is the finer answer: Synth_Tom under Drums stays 1 with the
    // file as source. Inside a kit, Bass is taken as the kick, 0, and a name that tells little,
    // such as xFX_6, falls back to 4 from the folder.
    const Case cases[] = {
        // The own folder names another family than a word of the file name.
        { "/samples/basses/synth_acid01.ogg", 11, D },
        { "/samples/bassloops/techno_synth01.ogg", 11, D, 0 },
        { "/samples/bassloops/tb303_01.ogg", 11, D, 0 },
        { "/Packs/Keys/Synth_Keys_01.wav", 12, D },
        { "/Packs/FX/Vocal_Riser.wav", 17, D },
        { "/Packs/Vocal Samples/Drums/Zap_Vocal.wav", 4, D },
        // One family, or a folder that only usually means one: the file name decides.
        { "/Packs/Leads/Synth_Pluck.wav", 14, F },
        { "/Packs/Vocals/Vocal_Chop.wav", 15, F },
        { "/Packs/Strings/Bass_Guitar.wav", 11, F },
        { "/Packs/Drums/Synth_Tom.wav", 1, F },
        { "/Packs/Vocal Samples/Kicks/Kick_01.wav", 0, F },
        // A kit's files are its hits, whatever else their names say.
        { "ElectricEmpireKit/EE_Whistle.flac", 4, D, 1 },
        { "HardElectro1/FX_Chh_01.flac", 5, F, 1 },
        { "HardElectro1/xFX_6.flac", 4, D, 1 },
        { "VariBreaks/VP Drum.flac", 4, D, 1 },
        { "VariBreaks/VP Kick 1.flac", 0, F, 1 },
        { "Electro Kit/Bass.wav", 0, D, 1 },
        { "rumpf_kit_z01_h2/beats_06-50.flac", {}, TagSource::default_, 1 },
    };
    for (const auto& c : cases)
    {
        const std::string path = c.path[0] == '/' ? std::string (c.path) : kits + c.path;
        const auto r = tagsFromPath (path);
        EXPECT_EQ (r.instrument.value, c.instrument) << path;
        EXPECT_EQ (r.instrument.source, c.source) << path;
        EXPECT_EQ (r.kind.value, c.kind) << path;
        // The kit question can be asked of folder words already cut or of the raw path. Both must
        // agree, or the same file would be judged differently depending on the caller.
        EXPECT_EQ (inKitFolder (pathWords (path).folderWords), pathInKitFolder (path)) << path;
    }
    // Backslashes separate folders too, and kit has to be a word of its own, so Kitchen doesn't
    // match.
    EXPECT_TRUE (pathInKitFolder ("C:\\Drumkits\\Electro\\kick.wav"));
    EXPECT_FALSE (pathInKitFolder ("/samples/kit.wav")) << "only the folders count";
    EXPECT_FALSE (pathInKitFolder ("/samples/Kitchen/pan.wav"));
}

// Beat is a last resort that yields 9 only when no instrument word is found in the name or the
// folders: Beat_01 under Bass is 11. For break01 the family would be 9 either way, and only the
// source F shows that the file's own word was used.
TEST (TagsFromPath, ABeatWordNamesADrumLoopWhereNoInstrumentWordDoes)
{
    struct Case
    {
        const char* path;
        std::optional<int> instrument;
        TagSource source;
    };
    const Case cases[] = {
        // Debian's lmms loops: the folder says beats, the names nothing more.
        { "/usr/share/lmms/samples/beats/909beat01.ogg", 9, D },
        { "/usr/share/lmms/samples/beats/electro_beat02.ogg", 9, D },
        { "/usr/share/lmms/samples/beats/house_loop01.ogg", 9, D },
        { "/usr/share/lmms/samples/beats/jungle01.ogg", 9, D },
        { "/Packs/Loops/Trap_Beat_140.wav", 9, F },
        // An instrument word wins over it, in the file name or the folders.
        { "/usr/share/lmms/samples/beats/rave_kick02.ogg", 0, F },
        { "/usr/share/lmms/samples/beats/break01.ogg", 9, F },
        { "/Packs/Beats/Bass_Beat_01.wav", 11, F },
        { "/Packs/Bass/Beat_01.wav", 11, D },
        // A kit's hits cut from beats stay hits of no named family.
        { "/usr/share/hydrogen/data/drumkits/rumpf_kit_z01_h2/beats_06-50.flac", {}, TagSource::default_ },
    };
    for (const auto& c : cases)
    {
        const auto r = tagsFromPath (c.path);
        EXPECT_EQ (r.instrument.value, c.instrument) << c.path;
        EXPECT_EQ (r.instrument.source, c.source) << c.path;
    }
}

// Words are weighed by their distance from the file. The same kit word makes bass_004 a kick when
// the file lies directly in that folder, but bass01_004 stays a bass, 11, when a Bass folder comes
// between. The kit column holds what pathInKitFolder must say, and rows that are in a kit also
// expect kind 1.
TEST (TagsFromPath, TheWordNearestTheFileDecidesAPacksNameOnlyFills)
{
    // These hide the file-level F and D inside this test and have the same values.
    constexpr auto D = TagSource::folder, F = TagSource::filename;
    struct Case
    {
        const char* path;
        std::optional<int> instrument;
        TagSource source;
        std::optional<int> kind;
        bool kit;
    };
    // A kit in a pack's name still counts when the nearer folder names a drum hit, as with Kicks
    // or Snares, but not for Beats, Loops, Latin or misc. A drumkits folder named exactly so is
    // stronger than a pack's instrument word, so SN3_04_006 below Deep Ambient Textures is a snare
    // hit.
    const Case cases[] = {
        // A kit in the pack's name says nothing of a folder that names the sound.
        { "/packs/pack_004_acoustic_kit/Bassloops/techno_synth02_004.ogg", 11, D, 0, false },
        { "/packs/pack_004_acoustic_kit/Bass/bass01_004.wav", 11, D, {}, false },
        { "/packs/pack_004_acoustic_kit/Basses/synth_acid01_004.wav", 11, D, {}, false },
        { "/packs/pack_004_acoustic_kit/Stringsnpads/pad_warm_004.wav", 16, F, {}, false },
        // A kit's own folder and a drumkits folder keep their files hits.
        { "/packs/Electro Kit/bass_hit.wav", 0, D, 1, true },
        { "/usr/share/hydrogen/data/drumkits/VariBreaks/VP Bass.flac", 4, D, 1, true },
        { "/packs/pack_009_drums_and_bass/Bass/sub02_009.wav", 11, D, {}, false },
        { "/packs/Drum Kits/Leads/pluck_011.wav", 14, F, {}, false },
        // Nothing nearer names it: the pack's kit fills it in.
        { "/packs/pack_004_acoustic_kit/Kicks/kick_hard_004.wav", 0, F, 1, true },
        { "/packs/pack_004_acoustic_kit/Drums/snare_004.wav", 2, F, 1, true },
        // A kit in the pack's name makes no hit of a sound the name and its
        // own folder leave open: its own onsets tell.
        { "/packs/pack_004_acoustic_kit/misc/clank_004.wav", {}, TagSource::default_, {}, false },
        { "/packs/pack_004_acoustic_kit/Stringsnpads/chorus01_004.ogg", {}, TagSource::default_, {}, false },
        { "/packs/Vintage Acoustic Kit/Beats/break01_004.ogg", 9, F, {}, false },
        { "/packs/Vintage Acoustic Kit/Loops/drum loop 03.wav", 9, F, 0, false },
        { "/packs/Vintage Acoustic Kit/Loops/bongo groove.wav", 4, F, 0, false },
        { "/packs/Vintage Acoustic Kit/Latin/latin_guitar01.ogg", 14, F, {}, false },
        { "/packs/Vintage Acoustic Kit/Snares/SN3_04.aiff", 2, D, 1, true },
        { "/packs/Vintage Acoustic Kit/SN3_04.aiff", 2, F, 1, true },
        // A pack's instrument gives way to the one a nearer folder or the name says.
        { "/packs/Deep Ambient Textures/Beats/break01_006.ogg", 9, F, {}, false },
        { "/packs/Deep Ambient Textures/Drums/kick01.wav", 0, F, {}, false },
        { "/packs/Deep Ambient Textures/Bassloops/briff01_006.ogg", 11, D, 0, false },
        { "/packs/Deep Ambient Textures/Drumkits/BJA_Pacific/SN3_04_006.aiff", 2, F, 1, true },
        { "/packs/Deep Ambient Textures/Loops/texture 01.wav", 16, F, 0, false },
        { "/packs/Deep Ambient Textures/drone 01.wav", 16, F, {}, false },
        // The file's own word is the nearest of all.
        { "/packs/pack_004_acoustic_kit/misc/whoosh_004.wav", 17, F, {}, false },
        { "/packs/pack_004_acoustic_kit/bass_004.wav", 0, D, 1, true },
        // The file's own words beat a pack's word of another family.
        { "/packs/pack_012_bass_house/Kicks/kick_hard_012.wav", 0, F, {}, false },
        { "/packs/pack_012_bass_house/Loops/hihat_loop_012.wav", 5, F, 0, false },
        { "/packs/pack_017_deep_house/Bassloops/briff01_017.ogg", 11, D, 0, false },
    };
    for (const auto& c : cases)
    {
        const auto r = tagsFromPath (c.path);
        EXPECT_EQ (r.instrument.value, c.instrument) << c.path;
        EXPECT_EQ (r.instrument.source, c.source) << c.path;
        EXPECT_EQ (r.kind.value, c.kind) << c.path;
        EXPECT_EQ (pathInKitFolder (c.path), c.kit) << c.path;
    }
}

// Kit files are often numbered, so a bare number there is ignored: beats_06-50 has no tempo in a
// kit but reads as 50 under Loops. A bpm label still counts, whether it stands in the file name or
// in the kit folder's name.
TEST (TagsFromPath, AKitsNumbersAreNoTempoUnlessLabelled)
{
    struct Case
    {
        const char* path;
        std::optional<int> bpm;
        float confidence;
    };
    const Case cases[] = {
        { "/drumkits/rumpf_kit_z01_h2/beats_06-50.flac", {}, 0.0f },
        { "/Kits/Drum Kit/kick125.wav", {}, 0.0f },
        { "/Kits/Drum Kit/fill_120bpm.wav", 120, 0.95f },
        { "/Kits/Kit 120 BPM/fill.wav", 120, 0.95f },
        { "/Loops/beats_06-50.wav", 50, 0.6f },
        { "/Loops/kick125.wav", 125, 0.6f },
    };
    for (const auto& c : cases)
    {
        const auto r = tagsFromPath (c.path);
        EXPECT_EQ (r.bpm.value, c.bpm) << c.path;
        // A missing tempo must also leave its confidence at zero. This comparison tolerates a few
        // float steps, unlike the exact bit check for the loose folder instrument.
        EXPECT_FLOAT_EQ (r.bpm.confidence, c.confidence) << c.path;
    }
}
} // namespace

namespace
{
// kitFileFamily finds the instrument entry that uses the given file and reads the family from that
// entry's name, so the file name itself needn't say anything. By path alone xFX_6 in this kit is
// only 4; the kit's text makes it 17.
TEST (KitFileFamily, TheKitsOwnFileNamesItsHitsFamilies)
{
    // The entries vary on purpose in shape: the file name may come before the name or sit in a
    // nested layer after it, and the FX entry has spaces around both texts, which must be trimmed
    // for the match to work.
    const std::string kit = R"(<drumkit_info>
 <name>HardElectro1</name>
 <instrumentList>
  <instrument><id>0</id><filename>HardHse_K_02.flac</filename><name>Kick 1</name></instrument>
  <instrument><id>13</id><filename>yFX_3.flac</filename><name>Zap 2</name></instrument>
  <instrument><id>16</id><filename>beats_06-50.flac</filename><name>Sample: beats_06-50.flac</name></instrument>
  <instrument><id>17</id><filename>hat_loop.flac</filename><name>Top Loop</name></instrument>
  <instrument><id>14</id><name> FX </name>
   <layer><filename> xFX_6.flac </filename></layer>
  </instrument>
  <instrument><id>15</id><filename>odd.flac</filename></instrument>
 </instrumentList>
</drumkit_info>)";
    struct Case
    {
        const char* file;
        std::optional<int> family;
    };
    const Case cases[] = {
        { "xFX_6.flac", 17 },      // "FX", through a layer's file
        { "HardHse_K_02.flac", 0 }, // "Kick 1"
        { "yFX_3.flac", 17 },      // "Zap 2": kits name their effects after the sound
        { "beats_06-50.flac", std::nullopt }, // a hit is no drum loop
        { "hat_loop.flac", std::nullopt },    // nor a top loop
        { "odd.flac", std::nullopt },   // no name
        { "missing.flac", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto family = kobu::library::kitFileFamily (kit, c.file);
        EXPECT_EQ (family.value, c.family) << c.file;
        // The source is compared only when a family is found; it is the folder, since the answer
        // comes from the kit and not from the file's name.
        if (c.family)
        {
            EXPECT_EQ (family.source, kobu::library::TagSource::folder) << c.file;
        }
    }

    // Any text, cut anywhere or made of noise, gives an answer.
    std::mt19937 random (5);
    // Cuts the text every seven characters, starting with an empty one, so it ends inside tags and
    // names alike. The result is dropped: the loop only demands that each call returns without
    // crashing or throwing.
    for (std::size_t cut = 0; cut < kit.size(); cut += 7)
        kobu::library::kitFileFamily (kit.substr (0, cut), "xFX_6.flac");
    for (int i = 0; i < 200; ++i)
    {
        // The length runs from 0 to 399, so empty text can occur here too. The fixed seed gives
        // the same noise on each run, which makes a failure repeatable.
        std::string noise (random() % 400, ' ');
        // The 22 characters are those needed to spell the tags the reader looks for, so the noise
        // comes close to real markup. The modulus must equal that count: a larger one would pick
        // up the terminating null or read past the literal.
        for (auto& ch : noise)
            ch = "<>/instrumentfilenam x"[random() % 22];
        kobu::library::kitFileFamily (noise, "x");
    }
}
} // namespace
