/*
 * Checks the text form of the vocabulary in both directions: exact output, tolerant reading,
 * limits, and random or cut-off input. Vocabularies are compared through their written text, so a
 * round trip is write, read and write again with equal strings. Reading applies the same rules as
 * adding by hand, and many expectations therefore show entries refused or cleaned on the way in.
 */
#include "kobu/library/UserVocab.h"

#include <gtest/gtest.h>

#include <random>

using namespace kobu::library;

namespace
{
// Repeated here because the writer's constant is private to its own source file. The literals
// break at other places but join to the same text; a change to the header has to be made in both.
const std::string kHeader = "# Kobu Studio \xE2\x80\x94 your own words. One per line; the app rewrites this file.\n"
                            "# instrument <name> parent=<one of the eighteen> aliases=a,b\n"
                            "# concept <name> band=genre|style genre=<word> genre2=<word> style=a,b bpm=<lo>-<hi> "
                            "aliases=a,b\n";

TEST (VocabularyText, WritesHeaderThenInstrumentsThenConcepts)
{
    UserVocab vocab;
    UserVocab::Concept c;
    c.name = "sunset";
    c.band = UserVocab::ConceptBand::style;
    c.genre = "house";
    c.genre2 = "disco";
    c.style = { "warm", "dark" };
    c.bpmLo = 120;
    c.bpmHi = 128;
    c.aliases = { "dusk", "eve" };
    // The concept is added before the instruments, so the expected text shows that writing groups
    // by kind and not by time of adding.
    ASSERT_EQ (vocab.addConcept (c), "");
    ASSERT_EQ (vocab.addInstrument ({ "mybass", 11, { "mb", "bs" } }), "");
    ASSERT_EQ (vocab.addInstrument ({ "mypiano", 12, {} }), "");
    UserVocab::Concept top;
    top.name = "top";
    top.bpmHi = 120;
    ASSERT_EQ (vocab.addConcept (top), "");

    EXPECT_EQ (writeVocabulary (vocab), kHeader
                                            + "instrument mybass parent=bass aliases=mb,bs\n"
                                              "instrument mypiano parent=keys/piano\n"
                                              "concept sunset band=style genre=house genre2=disco style=warm,dark "
                                              "bpm=120-128 aliases=dusk,eve\n"
                                              "concept top band=genre bpm=-120\n");
    EXPECT_EQ (writeVocabulary (UserVocab {}), kHeader);
    // A second pass has to change nothing, including the open bound "-120" and the entry without
    // aliases.
    EXPECT_EQ (writeVocabulary (parseVocabulary (writeVocabulary (vocab))), writeVocabulary (vocab));
}

TEST (VocabularyText, ReadsLinesAsTheEditorWould)
{
    // Covers a byte order mark, both line endings, repeated spaces and empty list items.
    // "parent=Bass" is not accepted, so the second line supplies mybass with its aliases, and the
    // one with parent kick then meets a taken name. "Instrument" with a capital and "thing" are no
    // known kinds, and "instrument" alone has no name.
    const std::string text = "\xEF\xBB\xBF# comment\r\n"
                             "instrument mybass parent=Bass\r\n"
                             "instrument  mybass   parent=bass   aliases=,MB,,x\r\n"
                             "\r\n"
                             "instrument mybass parent=kick\r\n"
                             "Instrument other parent=kick\n"
                             "instrument\n"
                             "concept up bpm=-120\n"
                             "concept low bpm=90 band=style\n"
                             "concept swap bpm=130-120 genre=HOUSE genre2=house style=dark,,phat aliases=mb,late\n"
                             "concept junk bpm=abc-\n"
                             "concept nothing genre=nonsense\n"
                             "thing x parent=kick\n"
                             "concept mybass genre=house";
    const auto vocab = parseVocabulary (text);
    ASSERT_EQ (vocab.instruments.size(), 1u);
    EXPECT_EQ (vocab.instruments[0].name, "mybass");
    EXPECT_EQ (vocab.instruments[0].parent, 11);
    EXPECT_EQ (vocab.instruments[0].aliases, (std::vector<std::string> { "mb", "x" }));

    // Three of six concept lines survive. "junk" has no usable bound, "nothing" has only an
    // unknown genre, and "mybass" is already an instrument.
    ASSERT_EQ (vocab.concepts.size(), 3u);
    EXPECT_EQ (vocab.concepts[0].name, "up");
    EXPECT_FALSE (vocab.concepts[0].bpmLo);
    EXPECT_EQ (vocab.concepts[0].bpmHi, 120);
    EXPECT_EQ (vocab.concepts[1].bpmLo, 90);
    EXPECT_FALSE (vocab.concepts[1].bpmHi);
    EXPECT_EQ (vocab.concepts[1].band, UserVocab::ConceptBand::style);
    EXPECT_EQ (vocab.concepts[2].bpmLo, 120);
    EXPECT_EQ (vocab.concepts[2].bpmHi, 130);
    EXPECT_EQ (vocab.concepts[2].genre, "house");
    EXPECT_FALSE (vocab.concepts[2].genre2);
    EXPECT_EQ (vocab.concepts[2].style, (std::vector<std::string> { "dark", "fat" }));
    // "mb" is missing because the instrument read earlier owns it as an alias.
    EXPECT_EQ (vocab.concepts[2].aliases, (std::vector<std::string> { "late" }));

    // The text is normalised, not echoed: "bpm=90" comes back as "bpm=90-" and "130-120" in rising
    // order.
    const auto written = writeVocabulary (vocab);
    EXPECT_NE (written.find ("concept up band=genre bpm=-120\n"), std::string::npos);
    EXPECT_NE (written.find ("concept low band=style bpm=90-\n"), std::string::npos);
    EXPECT_NE (written.find ("concept swap band=genre genre=house style=dark,fat bpm=120-130 aliases=late\n"),
               std::string::npos);
}

TEST (VocabularyText, HugeNumbersAndLongLinesStayBounded)
{
    // Too long for an int; the value has to stop at the maximum and not wrap round.
    std::string text = "concept big bpm=99999999999999999999-\n";
    text += "instrument many parent=fx aliases=";
    for (int i = 0; i < 5000; ++i)
        text += "a" + std::to_string (i) + ",";
    text += "\n";
    for (int i = 0; i < 3000; ++i)
        text += "instrument w" + std::to_string (i) + " parent=fx\n";
    const auto vocab = parseVocabulary (text);
    ASSERT_FALSE (vocab.concepts.empty());
    EXPECT_EQ (vocab.concepts[0].bpmLo, std::numeric_limits<int>::max());
    EXPECT_EQ (vocab.instruments[0].aliases.size(), kMaxVocabAliases);
    // All lines here are acceptable, so accepted and tried entries are the same number and the
    // total meets the limit exactly.
    EXPECT_EQ (vocab.instruments.size() + vocab.concepts.size(), kMaxVocabEntries);
}

TEST (VocabularyText, RandomAndTruncatedTextNeverBreaksTheReader)
{
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng (1234);
    // Fragments of real lines let random text get past the first checks and reach the value
    // readers. The zero byte needs the counted constructor, since a plain literal would end at it
    // and be empty.
    const std::string pieces[] = { "instrument ", "concept ", "parent=", "bass", "band=", "style", "genre=",
                                   "house", "bpm=", "-", "120", ",", " ", "\n", "\r\n", "aliases=", "#",
                                   "=", "\xE2\x80\x94", "\xFF", std::string (1, '\0') };
    UserVocab seed;
    seed.addInstrument ({ "mybass", 11, { "mb" } });
    UserVocab::Concept c;
    c.name = "sunset";
    c.genre = "house";
    c.bpmLo = 100;
    seed.addConcept (c);
    const auto good = writeVocabulary (seed);

    for (int round = 0; round < 2000; ++round)
    {
        std::string text;
        const int n = static_cast<int> (rng() % 40);
        for (int i = 0; i < n; ++i)
            text += pieces[rng() % std::size (pieces)];
        // Raw bytes at the end add values the fragments lack, often inside a last line without a
        // line break.
        for (int i = 0; i < 4; ++i)
            text += static_cast<char> (rng() % 256);
        const auto vocab = parseVocabulary (text);
        // Whatever was read is what the editor accepts: writing and reading it
        // again gives the same vocabulary.
        EXPECT_EQ (writeVocabulary (parseVocabulary (writeVocabulary (vocab))), writeVocabulary (vocab));
    }
    // Cuts at every byte, from nothing to the full text. A cut can lose the one instrument line or
    // shorten it, but never make a second.
    for (std::size_t cut = 0; cut <= good.size(); ++cut)
        EXPECT_LE (parseVocabulary (good.substr (0, cut)).instruments.size(), 1u);
}
} // namespace
