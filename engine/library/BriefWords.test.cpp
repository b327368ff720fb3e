/*
 * Checks word extraction, row scoring and brief parsing against whole expected results. The
 * equality and print functions for requests let one assertion compare every parsed field and show
 * both sides when it fails. Small builders make the expected requests and rows, and a last test
 * feeds cut and random briefs through parsing and then word extraction to check size limits.
 */
#include "TestRows.h"
#include "kobu/library/BriefWords.h"
#include "kobu/library/SampleRequest.h"

#include <gtest/gtest.h>

#include <random>

using namespace kobu::library;

namespace kobu::library
{
// Parsing never sets a folder, so the tests compare everything else.
bool operator== (const SampleRequest& a, const SampleRequest& b)
{
    // A request with a folder equals nothing, not even itself, because both folders must be empty.
    return a.bpm == b.bpm && a.genre == b.genre && a.genre2 == b.genre2 && a.root == b.root && a.scale == b.scale
           && a.styleWords == b.styleWords && a.extraWords == b.extraWords && ! a.folder && ! b.folder;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SampleRequest; elsewhere a failure would not print the fields.
void PrintTo (const SampleRequest& r, std::ostream* os)
{
    auto opt = [&] (const char* name, const auto& v) {
        // Unset fields are left out, so a name missing from a failure message means the optional
        // was empty.
        if (v)
            *os << name << '=' << *v << ' ';
    };
    opt ("bpm", r.bpm);
    opt ("genre", r.genre);
    opt ("genre2", r.genre2);
    opt ("root", r.root);
    opt ("scale", r.scale);
    *os << "style=[";
    for (const auto& w : r.styleWords)
        *os << w << ',';
    *os << "] extra=[";
    for (const auto& w : r.extraWords)
        *os << w << ',';
    *os << ']';
}
} // namespace kobu::library

namespace
{
using Words = std::vector<std::string>;
constexpr auto F = TagSource::filename;
constexpr auto AU = TagSource::audio;

// The arguments are taken by value and moved, so a call can pass {} for the first genre and set
// only the second.
SampleRequest withGenres (std::optional<std::string> genre, std::optional<std::string> genre2 = {})
{
    SampleRequest r;
    r.genre = std::move (genre);
    r.genre2 = std::move (genre2);
    return r;
}

TEST (BriefWords, ContentWordsInOrderThenTheGenres)
{
    const SampleRequest none;
    EXPECT_EQ (briefWords ("dark disco with a bass that leads", none), (Words { "dark", "disco", "bass", "leads" }));
    EXPECT_EQ (briefWords ("dark disco with a bass that leads", withGenres ("drum-and-bass")),
               (Words { "dark", "disco", "bass", "leads", "drum" }))
        << "\"and\" is a stop word and \"bass\" is listed already";
    // "make" and "beat" pass the length check, so the empty result shows that both are stop words.
    EXPECT_EQ (briefWords ("make me a beat", none), Words {});
    EXPECT_EQ (briefWords ("make me a beat", withGenres ("techno")), (Words { "techno" }));
    // The second "techno" and the genre "techno" both fall to the duplicate check, and only
    // "house" is added.
    EXPECT_EQ (briefWords ("techno techno", withGenres ("techno", "house")), (Words { "techno", "house" }));
    EXPECT_EQ (briefWords ("DarkDisco", none), (Words { "dark", "disco" }));
    EXPECT_EQ (briefWords ("dark\tdisco\nfunk", none), (Words { "dark\tdisco\nfunk" })) << "tabs and LFs do not split";
    // Punctuation stays part of the word, and one letter is enough to keep "808s" where "808"
    // goes.
    EXPECT_EQ (briefWords ("Disco! 808 808s", none), (Words { "disco!", "808s" })) << "all digits are dropped";
    EXPECT_EQ (briefWords ("", withGenres ({}, "lo-fi")), Words {}) << "\"lo\" and \"fi\" are too short";
}

TEST (BriefWords, StopWordsMatchWholeBytes)
{
    ASSERT_EQ (kBriefStopWords.size(), 25u);
    for (const auto w : kBriefStopWords)
        EXPECT_TRUE (isStopWord (w)) << w;
    for (const char* w : { "The", "THE", "a ", "tracks", "", "bpm!" })
        EXPECT_FALSE (isStopWord (w)) << w;
    // The explicit length keeps the zero byte in the view; built from the plain literal, the view
    // would end after "a" and test another word.
    EXPECT_FALSE (isStopWord (std::string_view ("a\0", 2)));
}

TEST (BriefWords, GenreScoresOfOneRow)
{
    SampleTags both;
    both.path = "/lib/x.wav";
    both.genre = tag ("house", 0.95f, F);
    both.genre2 = tag ("techno", 0.9f, F);
    EXPECT_EQ (genreMatch (both, "house"), 2.5f);
    EXPECT_EQ (genreMatch (both, "techno"), 1.25f);
    EXPECT_EQ (genreMatch (both, "disco"), -0.75f);

    SampleTags bare;
    bare.path = "/lib/Disco Loops/x.wav";
    EXPECT_EQ (genreMatch (bare, "disco"), 1.5f) << "the path mentions it";
    EXPECT_EQ (genreMatch (bare, "funk"), 0.0f);
    // The notes are lowered before the search and matched as a substring, so "funk" is found
    // inside "Funky".
    bare.notes = tag ("a Funky groove", 0.8f, TagSource::ai);
    EXPECT_EQ (genreMatch (bare, "funk"), 1.5f) << "the notes mention it";
    EXPECT_EQ (genreMatch (bare, "disco"), 1.5f) << "the path still counts when the notes do not";

    SampleTags second;
    second.path = "/lib/house.wav";
    second.genre2 = tag ("techno", 0.9f, F);
    // The path does contain "house", but a set second genre rules out the score for a mention.
    EXPECT_EQ (genreMatch (second, "house"), 0.0f) << "a differing second genre alone gives 0, not a mention";
    EXPECT_EQ (genreMatch (second, "techno"), 1.25f);

    EXPECT_TRUE (bare.mentions ("loops"));
    EXPECT_FALSE (bare.mentions ("Loops")) << "the word itself is not lowered";
}

TEST (BriefWords, StyleWordsAndHeardLoops)
{
    SampleTags r;
    EXPECT_FALSE (hasStyleWord (r, "dark"));
    r.style = tag ("dark warm", 0.85f, F);
    EXPECT_TRUE (hasStyleWord (r, "dark"));
    EXPECT_TRUE (hasStyleWord (r, "warm"));
    EXPECT_FALSE (hasStyleWord (r, "Dark")) << "case counts";
    // Style words are compared whole, unlike the substring search for mentions: neither a part of
    // a word nor two words joined by a space match.
    EXPECT_FALSE (hasStyleWord (r, "dar"));
    EXPECT_FALSE (hasStyleWord (r, "dark warm"));

    // The source applies to the voicing alone; the kind is tagged from the file name in each row,
    // which shows that its source does not matter.
    auto loop = [] (std::optional<int> kind, std::optional<int> voicing, TagSource source) {
        SampleTags s;
        if (kind)
            s.kind = tag (*kind, 0.95f, F);
        if (voicing)
            s.voicing = tag (*voicing, 0.8f, source);
        return s;
    };
    // The first two rows differ in voicing, and each of the other four breaks one condition:
    // voicing not from audio, not a loop, no kind, no voicing.
    const auto heardMono = loop (0, 0, AU), heardPoly = loop (0, 1, AU), namedMono = loop (0, 0, F),
               oneShot = loop (1, 0, AU), noKind = loop ({}, 0, AU), unheard = loop (0, {}, AU);
    // heardMono is listed twice to show that duplicates survive and order is kept.
    const std::vector<const SampleTags*> all { &heardMono, &heardPoly, &namedMono, &oneShot, &noKind, &unheard, &heardMono };
    EXPECT_EQ (keepHeardLoops (0, all), (std::vector<const SampleTags*> { &heardMono, &heardMono }));
    EXPECT_EQ (keepHeardLoops (1, all), (std::vector<const SampleTags*> { &heardPoly }));
    EXPECT_TRUE (keepHeardLoops (0, {}).empty());

    EXPECT_EQ (modeOfScale ("major"), "major");
    EXPECT_EQ (modeOfScale ("mixolydian"), "major");
    // Only the two exact lower-case spellings give "major"; any other text, the empty one
    // included, falls to "minor".
    EXPECT_EQ (modeOfScale ("Major"), "minor");
    EXPECT_EQ (modeOfScale ("dorian"), "minor");
    EXPECT_EQ (modeOfScale (""), "minor");
}

// Takes the fields in the order bpm, genre, genre2, root, scale, style words, extra words, which
// is every field the equality compares apart from the folder.
SampleRequest request (std::optional<int> bpm, std::optional<std::string> genre, std::optional<std::string> genre2,
                       std::optional<std::string> root, std::optional<std::string> scale, Words style, Words extra)
{
    SampleRequest r;
    r.bpm = bpm;
    r.genre = std::move (genre);
    r.genre2 = std::move (genre2);
    r.root = std::move (root);
    r.scale = std::move (scale);
    r.styleWords = std::move (style);
    r.extraWords = std::move (extra);
    return r;
}


TEST (ParseBrief, WordsAlone)
{
    const UserVocab none;
    EXPECT_EQ (parseBrief ("dark disco with a bass that leads", none),
               request ({}, "disco", {}, {}, {}, { "dark" }, { "bass", "leads" }));
    // The first "house" takes the genre, the repeat becomes an extra word, and "techno" takes the
    // second genre, so the two genres stay different.
    EXPECT_EQ (parseBrief ("house house techno", none), request ({}, "house", "techno", {}, {}, {}, { "house" }));
    EXPECT_EQ (parseBrief ("make me a track please", none), SampleRequest {});
    EXPECT_EQ (parseBrief ("techno 124 bpm in A minor", none), request (124, "techno", {}, "A", "minor", {}, {}));
    EXPECT_EQ (parseBrief ("house techno disco", none), request ({}, "house", "techno", {}, {}, {}, { "disco" }))
        << "a third genre is only a word";
    EXPECT_EQ (parseBrief ("", none), SampleRequest {});
    // "!!!" is kept as a word while the runs of dots and commas leave nothing.
    EXPECT_EQ (parseBrief ("!!! ... ,,,", none), request ({}, {}, {}, {}, {}, {}, { "!!!" }));
    // Repeats collapse to one style word, whatever their case.
    EXPECT_EQ (parseBriefWords ("dark dark DARK"), request ({}, {}, {}, {}, {}, { "dark" }, {}));
}

TEST (ParseBrief, ConceptsTheBriefSays)
{
    UserVocab vocab;
    UserVocab::Concept darkpad;
    darkpad.name = "darkpad";
    darkpad.band = UserVocab::ConceptBand::style;
    darkpad.style = { "dark" };
    // With only a lower bound set, the concept's tempo comes out as that bound, 80.
    darkpad.bpmLo = 80;
    ASSERT_EQ (vocab.addConcept (darkpad), "");

    // "groove" is stored as "groovy", and the concept's own style word is appended after those the
    // brief gives. When the brief itself says "dark" first, as in "dark pad groove", the order
    // turns round.
    EXPECT_EQ (parseBrief ("a darkpad groove", vocab), request (80, {}, {}, {}, {}, { "groovy", "dark" }, {}));
    EXPECT_EQ (parseBrief ("a darkpad sound", vocab), request (80, {}, {}, {}, {}, { "dark" }, { "sound" }));
    EXPECT_EQ (parseBrief ("dark pad groove", vocab), request (80, {}, {}, {}, {}, { "dark", "groovy" }, {}))
        << "two words written together say the concept";
    EXPECT_EQ (parseBrief ("darkpad at 100 bpm", vocab), request (100, {}, {}, {}, {}, { "dark" }, {}))
        << "the brief's own tempo stays";
    EXPECT_EQ (parseBrief ("bright pad", vocab), request ({}, {}, {}, {}, {}, { "bright" }, { "pad" }))
        << "the concept is not said";

    UserVocab genres;
    UserVocab::Concept sunset;
    sunset.name = "sunset";
    sunset.aliases = { "dusk" };
    sunset.genre = "house";
    sunset.genre2 = "disco";
    sunset.bpmLo = 90;
    sunset.bpmHi = 121;
    ASSERT_EQ (genres.addConcept (sunset), "");
    UserVocab::Concept late;
    late.name = "latenight";
    late.genre = "techno";
    late.bpmHi = 130;
    ASSERT_EQ (genres.addConcept (late), "");
    // The alias "dusk" stands for the whole concept. Its range 90 to 121 has the middle 105.5,
    // which becomes 105.
    EXPECT_EQ (parseBrief ("dusk vibes", genres), request (105, "house", "disco", {}, {}, {}, { "vibes" }));
    // The brief's own "techno" holds the genre. Sunset was added first, so it sets the tempo to
    // 105 and "house" takes the second genre; "disco" and the 130 of latenight find no free field.
    EXPECT_EQ (parseBrief ("techno latenight sunset", genres), request (105, "techno", "house", {}, {}, {}, {}))
        << "concepts in vocabulary order fill what is free";
    // Two separate words match the joined name, and a range with only an upper bound gives that
    // bound.
    EXPECT_EQ (parseBrief ("late night", genres), request (130, "techno", {}, {}, {}, {}, {}));
}

TEST (ParseBrief, RandomAndCutBriefsStayBounded)
{
    UserVocab vocab;
    UserVocab::Concept c;
    c.name = "darkpad";
    c.style = { "dark" };
    c.bpmLo = 80;
    ASSERT_EQ (vocab.addConcept (c), "");
    // The standard fixes the output of mt19937 for a given seed, so each run tests the same briefs
    // and a failure can be repeated.
    std::mt19937 rng (45);
    const std::string alphabet = "dark pad disco house 124bpm Am F#m minor the a \xC3\xA9\xE2\x80-_.()&+/\\\t\n";
    const std::string good = "Dark Disco with a bass that leads, 124 bpm in F# minor, darkpad";
    for (int round = 0; round < 2000; ++round)
    {
        std::string brief;
        // Every third round cuts the good brief anywhere from empty to whole. The others build up
        // to 199 characters, about a quarter of them arbitrary bytes, so invalid UTF-8 and zero
        // bytes occur too.
        if (round % 3 == 0)
            brief = good.substr (0, rng() % (good.size() + 1));
        else
            for (auto n = rng() % 200; n > 0; --n)
                brief += rng() % 4 == 0 ? static_cast<char> (rng() % 256) : alphabet[rng() % alphabet.size()];
        const auto r = parseBrief (brief, vocab);
        ASSERT_LE (r.styleWords.size() + r.extraWords.size(), brief.size());
        // An unset first genre also differs from a set second one, so this check only rules out
        // equal genres.
        if (r.genre2)
        {
            ASSERT_NE (r.genre, r.genre2);
        }
        const auto words = briefWords (brief, r);
        // Each kept word takes at least three bytes of the brief, and the 2 leaves room for the
        // genres: a brief of 10 bytes may give 10 / 3 + 2 = 5 words.
        ASSERT_LE (words.size(), brief.size() / 3 + 2);
        for (const auto& w : words)
            ASSERT_GE (w.size(), 3u);
    }
}
} // namespace
