/*
 * Checks the comma-separated tag table by sending rows and hand-written lines through TagLibrary
 * and comparing what comes out. The fixed cases build text with line and readOne, which fill
 * columns by number, and compare the parsed SampleTags with values built by tag. The random cases
 * draw bytes or whole rows from a seeded generator and go from text to rows and back. They rest on
 * one rule: the first write may lose detail, but a table that has been read once must pass through
 * further rounds unchanged.
 */
#include "TestRows.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/library/TagTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace kobu::library;
using kobu::ui::TagLibrary;

namespace
{
constexpr auto F = TagSource::filename;
constexpr auto AI = TagSource::ai;
constexpr auto AU = TagSource::audio;
constexpr auto U = TagSource::user;

// A data line with the given columns filled and the rest empty.
std::string line (const std::map<int, std::string>& columns)
{
    std::string out;
    // The 26 columns are those of the header checked below, counted from 0, so path is 12 and
    // sources is 18. Values go in raw, so a caller that needs quotes must supply them.
    for (int i = 0; i < 26; ++i)
    {
        if (i > 0)
            out += ',';
        if (const auto it = columns.find (i); it != columns.end())
            out += it->second;
    }
    return out;
}

SampleTags readOne (const std::map<int, std::string>& columns)
{
    auto cols = columns;
    // emplace leaves a path given by the caller alone and otherwise supplies one, since a line
    // without a path yields no row.
    cols.emplace (12, "/x.wav");
    const auto lib = TagLibrary::fromCsv (std::string (kTagTableHeader) + "\n" + line (cols) + "\n");
    EXPECT_EQ (lib.size(), 1u);
    // EXPECT_EQ does not stop the function on a mismatch, so the index is guarded and empty tags
    // are returned instead.
    return lib.size() == 1 ? lib.rows()[0] : SampleTags {};
}

TEST (TagTable, HeaderAndFieldQuoting)
{
    EXPECT_EQ (TagLibrary().toCsv(),
               "name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path,"
               "voicing,style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,"
               "distorted_conf,seconds,play_as\n");
    EXPECT_EQ (csvField ("plain text"), "plain text");
    EXPECT_EQ (csvField (""), "");
    // A comma, a quote, an LF or a CR forces quotes around the field, and a quote inside is
    // doubled. Plain and empty text stay bare.
    EXPECT_EQ (csvField ("a,b"), "\"a,b\"");
    EXPECT_EQ (csvField ("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ (csvField ("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ (csvField ("cr\r"), "\"cr\r\"");
    EXPECT_EQ (confText (0.956f), "0.96");
    EXPECT_EQ (confText (0.955f), "0.95") << "the float lies just below 0.955";
    // One float step below 0.6 prints as 0.60, so such a value reads back slightly higher than it
    // was. The lossy row below relies on this.
    EXPECT_EQ (confText (std::nextafter (0.6f, 0.0f)), "0.60");
    EXPECT_EQ (levelText (0.125f), "0.1250");
    EXPECT_EQ (confValue (""), 0.0f);
    // The leading number counts and the tail is ignored. Text without a number, nan and values
    // outside 0..1 all read as 0.
    EXPECT_EQ (confValue ("0.85x"), 0.85f);
    EXPECT_EQ (confValue ("abc"), 0.0f);
    EXPECT_EQ (confValue ("nan"), 0.0f);
    EXPECT_EQ (confValue ("7"), 0.0f) << "a confidence outside 0..1 reads as none";
}

TEST (TagTable, WritesEveryColumn)
{
    SampleTags r;
    r.path = "C:\\Samples\\Kick, Hard.wav";
    r.kind = tag (1, 0.95f, F);
    // Root and scale share the key_conf column. With 0.7 here and 0.95 on the scale the line shows
    // 0.95, while the two sources stay apart as root:folder and scale:filename.
    r.root = tag ("F", 0.7f, TagSource::folder);
    r.scale = tag ("minor", 0.95f, F);
    r.bpm = tag (-5, 0.6f, F);
    // 40 has no instrument name, so the line says unknown but still carries the confidence.
    r.instrument = tag (40, 0.95f, F);
    // No first genre is set, so the genre field stays empty and genre_conf carries the 0.70 of the
    // second one.
    r.genre2 = tag ("disco", 0.7f, AI);
    r.voicing = tag (3, 0.8f, AI);
    r.bright = tag (0.125f, 0.5f, AU);
    // The float nearest to 1.005 lies just below it, so two decimals give 1.00.
    r.seconds = tag (1.005f, 1.0f, AU);
    r.playAs = tag (7, 1.0f, U);
    r.asked = 2;
    r.heard = 1;
    // The sources field has no entries for bright, seconds and playAs. The reader gives those
    // fields audio or user by itself, as ReadCases shows.
    EXPECT_EQ (tagTableLine (r), "\"Kick, Hard.wav\",OneShot,0.95,F,minor,0.95,-5,0.60,unknown,0.95,,0.70,"
                                 "\"C:\\Samples\\Kick, Hard.wav\",Poly,,0.00,disco,,"
                                 "kind:filename bpm:filename root:folder scale:filename instrument:filename "
                                 "genre2:ai voicing:ai asked:2 heard:1,,0.1250,0.50,,,1.00,sample");

    SampleTags bare;
    bare.path = "kick.wav";
    // A missing tag still prints 0.00 in the confidence columns for kind, key, bpm, instrument,
    // genre and style, whereas bright_conf and distorted_conf stay empty.
    EXPECT_EQ (tagTableLine (bare), "kick.wav,,0.00,,,0.00,,0.00,,0.00,,0.00,kick.wav,,,0.00,,,,,,,,,,");
    bare.root = tag ("A,m", 0.95f, AI);
    EXPECT_EQ (TagLibrary::fromCsv (std::string (kTagTableHeader) + "\n" + tagTableLine (bare)).rows()[0].root,
               bare.root)
        << "a root holding a comma is quoted and keeps the columns after it in place";
}

// The row named rich must come back equal in every field, and so must cleared. The row named lossy
// comes back changed in the fields that expected overwrites, so a change to the table's precision
// or shared columns has to be matched there.
TEST (TagTable, RoundTripKeepsAllButTheDocumentedLosses)
{
    SampleTags rich;
    rich.path = "C:\\Samples\\Deep, House\\Kick \"1\".wav";
    rich.kind = tag (1, 0.95f, F);
    rich.bpm = tag (124, 0.95f, F);
    rich.root = tag ("F", 0.95f, F);
    rich.scale = tag ("minor", 0.95f, F);
    // Voicing has no confidence column and is read back at 0.8. This 0.8 therefore survives, while
    // the 0.6 in lossy turns into 0.8.
    rich.voicing = tag (1, 0.8f, F);
    rich.instrument = tag (0, 0.95f, F);
    rich.userInstrument = tag ("thud", 0.95f, F);
    rich.genre = tag ("house", 0.9f, TagSource::folder);
    // The second genre shares genre_conf with the first, so it survives here because both are 0.9.
    rich.genre2 = tag ("disco", 0.9f, TagSource::folder);
    rich.style = tag ("dark warm", 0.85f, F);
    rich.notes = tag ("airy, \"soft\"\nsecond line", 0.8f, AI);
    rich.bright = tag (0.25f, 1.0f, AU);
    rich.distorted = tag (0.5f, 0.9f, AU);
    rich.seconds = tag (1.5f, 1.0f, AU);
    rich.playAs = tag (2, 1.0f, U);
    rich.asked = 2;
    rich.heard = 1;

    SampleTags cleared;
    cleared.path = "/lib/cleared.wav";
    // No value but full confidence from the user means the user emptied the kind. The kind column
    // is blank then, and the kind:user entry in sources is what brings this state back.
    cleared.kind = TagValue<int> { std::nullopt, 1.0f, U };
    cleared.genre2 = tag ("trance", 0.7f, AI);

    SampleTags lossy;
    lossy.path = "/lib/lossy.wav";
    lossy.root = tag ("C", 0.7f, AI);
    lossy.scale = tag ("major", 0.95f, F);
    lossy.voicing = tag (0, 0.6f, AU);
    lossy.style = tag ("Dark PHAT", 0.75f, AI);
    lossy.bpm = tag (128, 0.0f, TagSource::default_);
    lossy.instrument = tag (11, std::nextafter (0.6f, 0.0f), TagSource::folder);
    lossy.userInstrument = tag ("growl", 1.0f, U);
    lossy.genre = tag ("house", 0.9f, F);
    lossy.genre2 = tag ("techno", 0.7f, AI);
    lossy.bright = tag (0.123456f, 0.5f, AU);
    lossy.seconds = tag (2.345f, 1.0f, AU);

    TagLibrary lib;
    lib.put ({ rich, cleared, lossy });
    const auto text = lib.toCsv();
    const auto back = TagLibrary::fromCsv (text);
    ASSERT_EQ (back.size(), 3u);
    EXPECT_EQ (back.rows()[0], rich);
    EXPECT_EQ (back.rows()[1], cleared) << "a lone second genre keeps its confidence; the user's no-kind stays";

    auto expected = lossy;
    // The shared key_conf holds the scale's 0.95, which lifts the root from 0.7.
    expected.root = tag ("C", 0.95f, AI);
    expected.voicing = tag (0, 0.8f, AU);
    // Style words come back in lower case, with PHAT turned into fat.
    expected.style = tag ("dark fat", 0.75f, AI);
    // A tempo with zero confidence reads back as no tempo at all.
    expected.bpm = {};
    expected.instrument.confidence = 0.6f;
    expected.userInstrument = tag ("growl", 1.0f, U);
    // genre_conf holds the first genre's 0.9, so the second genre rises from 0.7.
    expected.genre2 = tag ("techno", 0.9f, AI);
    expected.bright = tag (0.1235f, 0.5f, AU);
    expected.seconds = tag (2.35f, 1.0f, AU);
    EXPECT_EQ (back.rows()[2], expected);
    EXPECT_EQ (TagLibrary::fromCsv (back.toCsv()).toCsv(), back.toCsv()) << "a second round changes nothing";
}

TEST (TagTable, ReadCases)
{
    // Without a sources entry the source is inferred from the confidence. In these cases 0.8 and
    // above gives filename, while 0.5 and 0.7 give ai.
    EXPECT_EQ (readOne ({ { 1, "LOOP" }, { 2, "0.95" } }).kind, tag (0, 0.95f, F));
    EXPECT_EQ (readOne ({ { 1, "loop" }, { 2, "0.50" } }).kind, tag (0, 0.5f, AI));
    EXPECT_EQ (readOne ({ { 1, "one-shot" }, { 2, "0.8" } }).kind, tag (1, 0.8f, F));
    // An empty confidence reads as 0, and that drops the kind although its word is known.
    EXPECT_EQ (readOne ({ { 1, "OneShot" }, { 2, "" } }).kind, TagValue<int> {});
    EXPECT_EQ (readOne ({ { 1, "shot" }, { 2, "0.9" } }).kind, TagValue<int> {});
    EXPECT_EQ (readOne ({ { 18, "kind:user" } }).kind, (TagValue<int> { std::nullopt, 1.0f, U }));
    EXPECT_EQ (readOne ({ { 1, "Loop" }, { 2, "0.6" }, { 18, "kind:User kind:audio" } }).kind, tag (0, 0.6f, AU));

    // Leading digits are enough, so 120.5 gives 120, but a sign or a space in front gives nothing.
    // 2147483647 is the largest 32-bit int, and one more yields no tempo instead of wrapping
    // round.
    const std::pair<const char*, std::optional<int>> tempos[] = {
        { "120.5", 120 }, { "0", std::nullopt }, { "-3", std::nullopt }, { "+120", std::nullopt },
        { " 120", std::nullopt }, { "99bpm", 99 }, { "2147483647", 2147483647 }, { "2147483648", std::nullopt },
        { "99999999999999999999999", std::nullopt }, { "", std::nullopt },
    };
    for (const auto& [field, bpm] : tempos)
        EXPECT_EQ (readOne ({ { 6, field }, { 7, "0.95" } }).bpm.value, bpm) << field;

    // Unlike the kind, the instrument is matched with its case: Kick finds nothing, while kick
    // reads as 0 in the tests below.
    EXPECT_FALSE (readOne ({ { 8, "Kick" }, { 9, "0.95" } }).instrument.value);
    EXPECT_EQ (readOne ({ { 8, "sub" }, { 9, "0.95" } }).instrument.value, 11);
    EXPECT_EQ (readOne ({ { 8, "ride" }, { 9, "0.95" } }).instrument.value, 7);
    EXPECT_EQ (readOne ({ { 8, "keys/piano" }, { 9, "0.7" } }).instrument, tag (12, 0.7f, AI));
    // The word thud comes back in the round trip beside a known instrument; beside an unreadable
    // one it yields no value.
    EXPECT_FALSE (readOne ({ { 8, "Kick" }, { 9, "0.95" }, { 19, "thud" } }).userInstrument.value);

    const auto genres = readOne ({ { 10, "Drum & Bass" }, { 11, "0.9" }, { 16, "dnb" } });
    EXPECT_EQ (genres.genre, tag ("drum-and-bass", 0.9f, F));
    EXPECT_FALSE (genres.genre2.value);

    // An asked entry without a number counts as 1, a negative heard gives 0, and the word junk is
    // skipped. A user source on an empty tempo records that the user cleared it.
    const auto counters = readOne ({ { 18, "asked:ai heard:-2 junk bpm:user" } });
    EXPECT_EQ (counters.asked, 1);
    EXPECT_EQ (counters.heard, 0);
    EXPECT_EQ (counters.bpm, (TagValue<int> { std::nullopt, 1.0f, U }));
    EXPECT_EQ (readOne ({ { 18, "asked:3x heard:2" } }).asked, 3);

    const auto traits = readOne ({ { 20, "x" }, { 21, "0" }, { 22, "0.3" }, { 23, "0.4" }, { 24, "-1" }, { 25, "Track" } });
    // Unreadable level text becomes level 0 instead of a missing tag, and a confidence of 0 is
    // read as 1.
    EXPECT_EQ (traits.bright, tag (0.0f, 1.0f, AU));
    EXPECT_EQ (traits.distorted, tag (0.3f, 0.4f, AU));
    EXPECT_FALSE (traits.seconds.value);
    EXPECT_FALSE (traits.playAs.value) << "play_as is case-sensitive";
    EXPECT_EQ (readOne ({ { 25, "track" } }).playAs, tag (1, 1.0f, U));
}

TEST (TagTable, LinesHeadersQuotesAndDuplicates)
{
    // An empty first line: the header that follows is data, with the path "path".
    const auto shifted = TagLibrary::fromCsv ("\n" + std::string (kTagTableHeader) + "\n");
    ASSERT_EQ (shifted.size(), 1u);
    EXPECT_EQ (shifted.rows()[0].path, "path");

    // Extra fields are cut, missing ones padded.
    const auto wide = TagLibrary::fromCsv (line ({ { 12, "/wide.wav" } }) + ",track\r\n,,,,,,,,,,,,/short.wav");
    // This text has no header line, so its first line already counts as data.
    ASSERT_EQ (wide.size(), 2u);
    EXPECT_EQ (wide.rows()[0], readOne ({ { 12, "/wide.wav" } })) << "the 27th field is dropped";
    EXPECT_EQ (wide.rows()[1].path, "/short.wav");
    EXPECT_EQ (wide.rows()[1].playAs, TagValue<int> {});

    // An unclosed quote swallows the rest of the text, line ends included.
    const auto open = TagLibrary::fromCsv (line ({ { 12, "/a.wav" }, { 17, "\"never closed" } }) + "\n"
                                           + line ({ { 12, "/b.wav" } }) + "\n");
    ASSERT_EQ (open.size(), 1u);
    // The eight commas after the note text are the separators of columns 18 to 25, which the open
    // quote turned into content.
    EXPECT_EQ (*open.rows()[0].notes.value, "never closed,,,,,,,,\n,,,,,,,,,,,,/b.wav,,,,,,,,,,,,,\n");

    // Two lines of one path merge as put merges.
    const auto twice = TagLibrary::fromCsv (line ({ { 12, "/d.wav" }, { 10, "house" }, { 11, "1" }, { 18, "genre:user bpm:audio" },
                                                    { 6, "97" }, { 7, "0.5" }, { 20, "0.2" } })
                                            + "\n"
                                            + line ({ { 12, "/d.wav" }, { 10, "techno" }, { 11, "0.95" }, { 6, "120" },
                                                      { 7, "0.95" }, { 8, "kick" }, { 9, "0.95" } }));
    ASSERT_EQ (twice.size(), 1u);
    const auto& d = twice.rows()[0];
    // The user's genre holds against a later filename guess at 0.95.
    EXPECT_EQ (d.genre, tag ("house", 1.0f, U));
    // Audio at 0.5 holds against a filename guess at 0.95, so here the source outranks the
    // confidence.
    EXPECT_EQ (d.bpm, tag (97, 0.5f, AU));
    // The second line has no brightness and the first no instrument. The merged row keeps what
    // either of them supplies.
    EXPECT_EQ (d.bright, tag (0.2f, 1.0f, AU));
    EXPECT_EQ (d.instrument, tag (0, 0.95f, F));
    EXPECT_NE (twice.find ("/d.wav"), nullptr);
}

TEST (TagTable, RandomBytesNeverBreakTheReader)
{
    // The fixed seed gives the same byte sequence on each run, so a failure can be repeated.
    std::mt19937 rng (99);
    SampleTags r;
    r.path = "/lib/a,b.wav";
    r.notes = tag ("x \"y\"", 0.8f, AI);
    r.kind = tag (0, 0.95f, F);
    TagLibrary seed;
    seed.put ({ r });
    const auto good = seed.toCsv();
    const std::string alphabet = ",\"\r\n :abcLoopOneShot0123456789.-/\\";

    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        const auto n = rng() % 300;
        // About one character in four is an arbitrary byte, including NUL and broken UTF-8. The
        // rest come from an alphabet full of separators, so quotes and line ends meet often.
        for (std::size_t i = 0; i < n; ++i)
            text += rng() % 4 == 0 ? static_cast<char> (rng() % 256) : alphabet[rng() % alphabet.size()];
        const auto lib = TagLibrary::fromCsv (text);
        // The path identifies a row, so a line without one must not become a row.
        for (const auto& row : lib.rows())
            ASSERT_FALSE (row.path.empty());
        // Whatever was read writes and reads back to the same table.
        const auto written = lib.toCsv();
        const auto again = TagLibrary::fromCsv (written);
        ASSERT_EQ (again.size(), lib.size());
        ASSERT_EQ (again.toCsv(), written) << "a second round writes the same table";
    }
    // The table holds one row, so no prefix of it may yield more, even when the cut falls inside
    // the header or a quoted field. The last cut is the whole text.
    for (std::size_t cut = 0; cut <= good.size(); ++cut)
        EXPECT_LE (TagLibrary::fromCsv (good.substr (0, cut)).size(), 1u);
}
} // namespace

namespace
{
std::vector<SampleTags> readRows (std::string_view text)
{
    const auto lib = TagLibrary::fromCsv (text);
    return lib.rows();
}

// Rows go through put, so two rows with equal paths would merge before they are written.
std::string tableOf (const std::vector<SampleTags>& rows)
{
    TagLibrary lib;
    lib.put (rows);
    return lib.toCsv();
}

TEST (TagTable, RowsWithoutANameKeepTheirColumns)
{
    // A path ending in a separator has an empty display name: the first field
    // is empty and every later field must stay in its column.
    const std::string header = std::string (kTagTableHeader) + "\n";
    // The three texts end without a line break, with LF and with CRLF. The last one fills play_as,
    // the final column, so a shift by one field would show there.
    const std::string texts[] = {
        header + ",,,,,,,,,,,,/lib/Drums/",
        header + ",Loop,0.95,,,,,,,,,,/lib/Loops/\n",
        header + ",OneShot,0.95,,,,120,0.95,kick,0.95,,,C:\\Kits\\,,,,,,instrument:user,,,,,,,track\r\n",
    };
    for (const auto& text : texts)
    {
        const auto first = readRows (text);
        ASSERT_EQ (first.size(), 1u) << text;
        EXPECT_EQ (first[0].displayName(), "");
        const auto written = tableOf (first);
        const auto again = readRows (written);
        ASSERT_EQ (again.size(), 1u) << written;
        EXPECT_EQ (again[0], first[0]) << written;
    }
    EXPECT_EQ (readRows (texts[1])[0].kind, tag (0, 0.95f, F));
    // The user source lifts the written 0.95 to 1.0.
    EXPECT_EQ (readRows (texts[2])[0].instrument, tag (0, 1.0f, U));
    EXPECT_EQ (readRows (texts[2])[0].playAs, tag (1, 1.0f, U));
}

// A random row with every field drawn from texts that stress the table:
// separators at the end, commas, quotes, CRs and LFs, UTF-8.
SampleTags randomRow (std::mt19937& rng, int serial)
{
    const char* const pieces[] = { "a", "Kick", " ", ",", "\"", "\r", "\n", "\r\n", "/", "\\", "\xC3\xA9", "01", "x y" };
    auto text = [&] (int most) {
        std::string out;
        // The limit is inclusive: text (2) joins 0, 1 or 2 pieces.
        const int n = static_cast<int> (rng() % static_cast<unsigned> (most + 1));
        for (int i = 0; i < n; ++i)
            out += pieces[rng() % std::size (pieces)];
        return out;
    };
    // These values have at most two decimals, so confidence text does not round them. The 0.0
    // brings in tags that the table drops.
    const float rungs[] = { 0.0f, 0.5f, 0.6f, 0.7f, 0.8f, 0.85f, 0.95f, 1.0f };
    const TagSource sources[] = { TagSource::default_, TagSource::folder, F, AI, AU, U };
    auto maybe = [&] { return rng() % 3 != 0; };
    auto conf = [&] { return rungs[rng() % std::size (rungs)]; };
    auto source = [&] { return sources[rng() % std::size (sources)]; };
    auto textTag = [&] (std::string value) {
        return maybe() ? TagValue<std::string> { std::move (value), conf(), source() } : TagValue<std::string> {};
    };
    auto intTag = [&] (int value) { return maybe() ? TagValue<int> { value, conf(), source() } : TagValue<int> {}; };

    const char* const genres[] = { "house", "techno", "disco", "Drum & Bass", "nonsense" };
    const char* const styles[] = { "dark warm", "fat", "Dark PHAT", "dusty, warm", "" };
    const char* const ends[] = { ".wav", "/", "\\", "", "\r" };

    SampleTags r;
    // The serial keeps paths distinct, because put would merge equal ones and change the row
    // count. The one piece with digits is 01, so serial 1 can grow to 101 and serial 10 to 1001,
    // but they cannot meet.
    r.path = "/lib/" + std::to_string (serial) + text (4) + ends[rng() % std::size (ends)];
    r.kind = intTag (static_cast<int> (rng() % 2));
    r.bpm = intTag (static_cast<int> (rng() % 300) + 1);
    r.root = textTag (text (2));
    r.scale = textTag (rng() % 2 ? "minor" : text (2));
    r.voicing = intTag (static_cast<int> (rng() % 2));
    r.instrument = intTag (static_cast<int> (rng() % 18));
    r.userInstrument = textTag (text (2));
    r.genre = textTag (genres[rng() % std::size (genres)]);
    r.genre2 = textTag (genres[rng() % std::size (genres)]);
    r.style = textTag (styles[rng() % std::size (styles)]);
    r.notes = textTag (text (6));
    // Steps of 1/10000 fit the four decimals of a level, and the steps of 1/100 for seconds fit
    // their two, so these values lose nothing in writing.
    if (maybe())
        r.bright = { static_cast<float> (rng() % 10001) / 10000.0f, conf(), AU };
    if (maybe())
        r.distorted = { static_cast<float> (rng() % 10001) / 10000.0f, conf(), AU };
    if (maybe())
        r.seconds = { static_cast<float> (rng() % 100000) / 100.0f, 1.0f, AU };
    r.playAs = intTag (static_cast<int> (rng() % 3));
    r.asked = static_cast<int> (rng() % 4);
    r.heard = static_cast<int> (rng() % 2);
    return r;
}

TEST (TagTable, WhatWasReadWritesAndReadsBackTheSameRows)
{
    std::mt19937 rng (2026);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<SampleTags> table;
        const int n = 1 + static_cast<int> (rng() % 12);
        for (int i = 0; i < n; ++i)
            table.push_back (randomRow (rng, i));

        const auto text = tableOf (table);
        const auto first = readRows (text);
        ASSERT_EQ (first.size(), table.size()) << "every row comes back from its own text:\n" << text;
        // Just the paths are compared with the drawn rows, because the first write may change
        // other fields, such as a voicing confidence of 0.5 that returns as 0.8.
        for (std::size_t i = 0; i < table.size(); ++i)
            ASSERT_EQ (first[i].path, table[i].path);
        const auto written = tableOf (first);
        const auto second = readRows (written);
        ASSERT_EQ (second.size(), first.size());
        // These rows have already been through the reader once, so every field must now match.
        for (std::size_t i = 0; i < first.size(); ++i)
            ASSERT_EQ (second[i], first[i]) << tagTableLine (first[i]) << "\n" << tagTableLine (table[i]);
        ASSERT_EQ (tableOf (readRows (written)), written);
    }
}
} // namespace
