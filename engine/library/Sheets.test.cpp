#include "kobu/library/Sheets.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

using namespace kobu::library;

namespace
{
using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string sheetWith (const std::string& sheetLines, const std::string& rest = {})
{
    return "# test — genre sheet\n\nProse.\n```sheet\n" + sheetLines + "```\n" + rest;
}

std::string pattern (const std::string& lines) { return "```pattern\n" + lines + "```\n"; }
} // namespace

TEST (EmbeddedDocs, LookupsArePathExact)
{
    EXPECT_FALSE (embeddedDoc ("genres/house.md").empty ());
    for (const auto* wrong :
        { "genres/House.md", "genres/house", "./genres/house.md", "", "genres/house.md " })
    {
        const auto view = embeddedDoc (wrong);
        EXPECT_EQ (view.data (), nullptr) << wrong;
        EXPECT_EQ (view.size (), 0u) << wrong;
    }
    EXPECT_EQ (genreSheetText ("").data (), nullptr);
    EXPECT_EQ (roleFileText ("").data (), nullptr);
    EXPECT_EQ (genreSheetText ("house"), embeddedDoc ("genres/house.md"));
    EXPECT_FALSE (roleFileText ("drums").empty ());
    EXPECT_TRUE (roleFileText ("Drums").empty ());
    EXPECT_TRUE (roleFileText (std::string (500, 'a')).empty ());
    EXPECT_TRUE (genreSheetText ("../prompts/producer").empty ());
}

TEST (EmbeddedDocs, TableHoldsTheDocumentsWhole)
{
    const std::vector<std::string> sheets = { "afrobeat", "disco", "drum-and-bass", "funk", "hip-hop",
        "house", "hyperpop", "jazz", "lo-fi", "pop", "psychedelic", "reggaeton", "rock", "soul", "techno" };
    EXPECT_EQ (genreSheetNames (), sheets);
    for (const auto& doc : kEmbeddedDocs)
    {
        EXPECT_EQ (std::char_traits<char>::length (doc.text), doc.length) << doc.path;
        EXPECT_GT (doc.length, 0u) << doc.path;
    }
    EXPECT_EQ (std::string_view (kEmbeddedDocs[0].path), "genres/afrobeat.md");
    EXPECT_EQ (std::string_view (kEmbeddedDocs[kEmbeddedDocCount - 1].path), "prompts/writer.md");
    // Every sheet's header names itself, and its form reads.
    for (const auto& name : sheets)
    {
        const auto header = parseGenreSheet (genreSheetText (name));
        EXPECT_EQ (header.genre, name);
        EXPECT_GT (header.tempo, 0) << name;
        EXPECT_FALSE (sheetForm (genreSheetText (name)).sections.empty ()) << name;
    }
    EXPECT_EQ (parseGenreSheet (genreSheetText ("hyperpop")).appGenre, "pop");
    EXPECT_EQ (sheetForm (genreSheetText ("house")).nameFor (3), "drop");
}

TEST (PromptText, BodyBelowTheRule)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "notes\n----\nbody\n", "notes\n----\nbody" },
        { "notes\n- - -\nbody\n", "notes\n- - -\nbody" },
        { "  notes\n   ---  \n\n  body text \n\n", "body text" },
        { "notes\r\n---\r\nbody\r\n", "body" },
        { "notes\n---", "" },
        { "notes\n---\n", "" },
        { "---\nfirst\n---\nsecond", "first\n---\nsecond" },
        { " \t\n", "" },
        { "", "" },
    };
    for (const auto& [text, body] : cases)
    {
        const auto got = promptBody (text);
        EXPECT_EQ (got, body) << text;
        if (!got.empty ())
        {
            EXPECT_FALSE (std::isspace ((unsigned char)got.front ()));
            EXPECT_FALSE (std::isspace ((unsigned char)got.back ()));
        }
    }
}

TEST (PromptText, PlaceholdersFillInPairOrder)
{
    struct Case
    {
        std::string text;
        Pairs pairs;
        std::string want;
    };
    const std::vector<Case> cases = {
        { "{x} {x}", { { "x", "{x}" } }, "{x} {x}" },
        { "{x} {x}", { { "x", "{y}" }, { "y", "1" } }, "1 1" },
        { "{y} {x}", { { "y", "1" }, { "x", "{y}" } }, "1 {y}" },
        { "a {unknown} b", { { "x", "1" } }, "a {unknown} b" },
        { "a{x}b{x}", { { "x", "" } }, "ab" },
        { "{x}{x}{x}", { { "x", "xx{x" } }, "xx{xxx{xxx{x" },
        { "{}", { { "", "e" } }, "e" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fillPlaceholders (c.text, c.pairs), c.want) << c.text;
}

TEST (SheetBlocks, ReadersKeepTheGrammar)
{
    // Blocks before an unclosed last fence come back; the unclosed one is dropped.
    const auto unclosed = fencedBlocks ("```sheet\ngenre: a\n```\n```pattern\nname: b\n");
    ASSERT_EQ (unclosed.size (), 1u);
    EXPECT_EQ (unclosed[0].kind, "sheet");

    const auto blocks
        = fencedBlocks ("``` sheet \n# comment\nno colon here\n\n  kick:  x...x... \nchords: 0:m7 - -\n```\n"
                        "```form\nsections: intro 4\n```\n```json\n{\"a\": 1}\n```\n```Pattern\nx: 1\n```\n");
    ASSERT_EQ (blocks.size (), 1u);
    EXPECT_EQ (blocks[0].kind, "sheet");
    const Pairs fields = { { "kick", "x...x..." }, { "chords", "0:m7 - -" } };
    EXPECT_EQ (blocks[0].fields, fields);

    const FencedBlock numbers { "sheet",
        { { "tempo", "118-128" }, { "empty", "" }, { "word", "fast" }, { "neg", " -7x" }, { "plus", "+12" },
            { "signs", "--5" }, { "huge", "99999999999999999999" }, { "tempo", "90" } } };
    const std::vector<std::pair<const char*, std::optional<int>>> ints = {
        { "tempo", 118 },
        { "empty", std::nullopt },
        { "word", std::nullopt },
        { "neg", -7 },
        { "plus", 12 },
        { "signs", std::nullopt },
        { "huge", INT_MAX },
        { "missing", std::nullopt },
    };
    for (const auto& [key, want] : ints)
        EXPECT_EQ (blockInt (numbers, key), want) << key;

    const auto header
        = parseGenreSheet (sheetWith ("genre: hip-hop\napp_genre: hip-hop (boom bap)\ntempo: fast\n"
                                      "scale: minor, dorian\n"));
    EXPECT_EQ (header.genre, "hip-hop");
    EXPECT_EQ (header.appGenre, "hip-hop");
    EXPECT_EQ (header.scale, "minor, dorian");
    EXPECT_EQ (header.tempo, 0);
    EXPECT_EQ (header.swing, 50);
    const auto none = parseGenreSheet ("no blocks at all");
    EXPECT_TRUE (none.genre.empty ());
    EXPECT_EQ (none.swing, 50);

    const auto patterns = parseSheetPatterns (sheetWith ("genre: x\n",
        pattern ("name: first\nname: second\ninstrument: drums\nbars: x\n")
            + pattern ("name: zero\nbars: 0\n") + pattern ("name: swung\nswing: 58\nkick: x...x...x...x...\n")
            + pattern ("name: fast\ntempo: 140\nbars: 2\nbars: 3\nnotes: 0 - . 3\n")));
    ASSERT_EQ (patterns.size (), 4u);
    EXPECT_EQ (patterns[0].name, "second");
    EXPECT_EQ (patterns[0].instrument, "drums");
    EXPECT_EQ (patterns[0].bars, 1);
    EXPECT_TRUE (patterns[0].lines.empty ());
    EXPECT_EQ (patterns[1].bars, 0);
    EXPECT_EQ (patterns[2].swing, 58);
    EXPECT_EQ (patterns[2].bars, 1);
    ASSERT_EQ (patterns[2].lines.size (), 1u);
    EXPECT_EQ (patterns[2].lines[0].first, "kick");
    EXPECT_EQ (patterns[3].tempo, 140);
    EXPECT_EQ (patterns[3].bars, 2);
    EXPECT_EQ (patterns[3].lines.size (), 1u);
    EXPECT_TRUE (sheetForm ("").sections.empty ());
}

TEST (SheetBlocks, RandomAndTruncatedTextNeitherCrashNorHang)
{
    std::mt19937 random (59);
    const std::string alphabet = "`` \n:#-{}x0123456789sheetpatternformbars\t\r";
    const std::string house (genreSheetText ("house"));
    const std::string producer (embeddedDoc ("prompts/producer.md"));
    for (int round = 0; round < 400; ++round)
    {
        std::string text;
        if (round % 2 == 0)
        {
            const auto& source = round % 4 == 0 ? house : producer;
            text = source.substr (0, random () % (source.size () + 1));
        }
        else
        {
            text.resize (random () % 600);
            for (auto& c : text)
                c = random () % 8 == 0 ? (char)(random () % 256) : alphabet[random () % alphabet.size ()];
        }
        const auto blocks = fencedBlocks (text);
        std::size_t lines = 0;
        for (const auto& b : blocks)
        {
            EXPECT_TRUE (b.kind == "sheet" || b.kind == "pattern");
            lines += b.fields.size ();
        }
        EXPECT_LE (lines, text.size ());
        const auto body = promptBody (text);
        EXPECT_LE (body.size (), text.size ());
        EXPECT_LE (parseSheetPatterns (text).size (), blocks.size ());
        (void)parseGenreSheet (text);
        (void)sheetForm (text);
        const auto filled = fillPlaceholders (text, { { "x", "{x}{y}" }, { "y", "" }, { "", "{}" } });
        EXPECT_LE (filled.size (), 2 * text.size () + 8);
    }
}
