/*
 * Checks which rows a filter lets through, how many rows each chip reports and how each column
 * sorts, all on small hand-made rows. The Chips tests start from the same five rows, switch chips
 * on one filter and compare rowsPassing with countChips, which share the filter state but treat it
 * differently. The sorting tests use each row's path as its label in the expected order. Since
 * sortRows works in place, a later sort within a test starts from the order the earlier one left.
 */
#include "TestRows.h"
#include "kobu/library/SampleFilter.h"

#include <gtest/gtest.h>

using namespace kobu::library;

namespace
{
constexpr auto F = TagSource::filename;

// A null text or an empty optional leaves that tag unset, which is how the untagged row is built.
// Instrument 0 is a real value here, so absence needs the optional and cannot be told by a zero.
SampleTags make (const char* path, std::optional<int> instrument, const char* genre, const char* style = nullptr,
                 const char* genre2 = nullptr)
{
    SampleTags r;
    r.path = path;
    if (instrument)
        r.instrument = tag (*instrument, 0.95f, F);
    if (genre)
        r.genre = tag (genre, 0.95f, F);
    if (genre2)
        r.genre2 = tag (genre2, 0.9f, F);
    if (style)
        r.style = tag (style, 0.85f, F);
    return r;
}

// The rows are rebuilt before each test, so a test may write tags into them without touching the
// others. The expectations use row indexes and exact counts, so adding or moving a row here shifts
// numbers in several tests.
class Chips : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rows = {
            make ("/a/bass1.wav", 11, "house", "dark warm"),
            make ("/a/bass2.wav", 11, "techno", "dark"),
            make ("/a/kick1.wav", 0, "house", "hard", "house"),
            make ("/b/kick2.wav", 0, "trap"),
            make ("/b/untagged.wav", {}, nullptr),
        };
    }
    std::vector<SampleTags> rows;
};

TEST_F (Chips, EmptyFilterPassesAndCountsEverything)
{
    SampleFilter f;
    EXPECT_EQ (f.rowsPassing (rows).size(), rows.size());
    const auto c = countChips (rows, f);
    EXPECT_EQ (c.instruments[11], 2);
    EXPECT_EQ (c.instruments[0], 2);
    EXPECT_EQ (c.genres, (std::map<std::string, int> { { "house", 2 }, { "techno", 1 }, { "trap", 1 } }))
        << "genre and an equal genre2 count once";
    // A style tag is split into words: "dark warm" adds one to each, and with the plain "dark" of
    // row 1 that makes dark 2 and warm 1.
    EXPECT_EQ (c.styles, (std::map<std::string, int> { { "dark", 2 }, { "hard", 1 }, { "warm", 1 } }));
}

TEST_F (Chips, EachGroupIsCountedUnderTheOthers)
{
    SampleFilter f;
    f.toggleGenre ("house");
    toggleValue (f.instruments, 11);
    const auto passing = f.rowsPassing (rows);
    ASSERT_EQ (passing.size(), 1u);
    EXPECT_EQ (&passing[0].get(), &rows[0]) << "references into the rows, not copies";

    // A group ignores its own chips and obeys those of the other groups. Genres are counted over
    // the bass rows 0 and 1, instruments over the house rows 0 and 2. Styles have no chip on, so
    // both other groups apply and only row 0 is left.
    const auto c = countChips (rows, f);
    EXPECT_EQ (c.genres, (std::map<std::string, int> { { "house", 1 }, { "techno", 1 } })) << "over bass rows only";
    EXPECT_EQ (c.instruments[11], 1) << "over house rows only";
    EXPECT_EQ (c.instruments[0], 1);
    EXPECT_EQ (c.styles, (std::map<std::string, int> { { "dark", 1 }, { "warm", 1 } }));

    f.folder = "/b";
    EXPECT_TRUE (f.rowsPassing (rows).empty());
    // The folder narrows every group. Row 3 is the one tagged row in /b, but it is trap, so the
    // house chip keeps it out of the instrument counts, and it is no bass, so no genre is left
    // either.
    const auto inB = countChips (rows, f);
    EXPECT_EQ (inB.instruments[0], 0) << "rows outside the folder are not counted";
    EXPECT_TRUE (inB.genres.empty());
}

TEST_F (Chips, StyleChipsAndFolderPrefix)
{
    SampleFilter f;
    f.toggleStyle ("warm");
    f.toggleStyle ("hard");
    // Chips of one group combine with or: row 0 is warm and row 2 is hard.
    EXPECT_EQ (f.rowsPassing (rows).size(), 2u);
    f.folder = "/A";
    EXPECT_TRUE (f.rowsPassing (rows).empty()) << "the prefix test is case-sensitive";
    f.folder = "/a/k";
    EXPECT_EQ (f.rowsPassing (rows).size(), 1u) << "a plain byte prefix, no separator added";
}

TEST_F (Chips, OwnInstrumentsAndConcepts)
{
    UserVocab vocab;
    vocab.addInstrument ({ "growl", 11, {} });
    vocab.addInstrument ({ "thud", 0, {} });
    UserVocab::Concept dark;
    dark.name = "night";
    dark.band = UserVocab::ConceptBand::genre;
    dark.style = { "dark" };
    // Asserted, not just expected, because the test reads vocab.concepts[0] further down.
    ASSERT_EQ (vocab.addConcept (dark), "");

    rows[0].userInstrument = tag ("growl", 0.85f, F);
    // No own instrument of this name is in the vocabulary, which makes it the stale name of the
    // count below.
    rows[1].userInstrument = tag ("removed", 0.85f, F);

    SampleFilter f;
    const auto c = countChips (rows, f, vocab);
    EXPECT_EQ (c.ownInstruments, (std::map<std::string, int> { { "growl", 1 }, { "thud", 0 } }))
        << "stale names are not counted; an unused own instrument shows 0";
    EXPECT_EQ (c.concepts, (std::map<std::string, int> { { "night", 2 } }));
    // The own chips come from the vocabulary, not from the tags on the rows, so an empty
    // vocabulary lists none.
    EXPECT_TRUE (countChips (rows, f, UserVocab {}).ownInstruments.empty());

    // A genre-band concept opens the genre group on its own.
    f.toggleConcept (vocab.concepts[0]);
    EXPECT_TRUE (f.hasConcept ("night"));
    const auto passing = f.rowsPassing (rows);
    ASSERT_EQ (passing.size(), 2u);
    EXPECT_EQ (passing[1].get().genre.value, "techno");

    f.toggleOwnInstrument ("growl");
    EXPECT_EQ (f.rowsPassing (rows).size(), 1u);
    // Row 1 has instrument 11 but not growl, so it comes back once this chip is on; the concept
    // still has to match too.
    toggleValue (f.instruments, 11);
    EXPECT_EQ (f.rowsPassing (rows).size(), 2u) << "instrument and own instrument chips combine with or";

    // The filter keeps its copy of the concept.
    vocab.concepts[0].style = { "hard" };
    // Had the filter followed the vocabulary, only row 2 would be hard, and as a kick it fails the
    // instrument chips, so the result would be 0.
    EXPECT_EQ (f.rowsPassing (rows).size(), 2u);
}

// Switching on appends and switching off erases, so a chip that goes off and on again ends up
// last.
TEST (ChipSwitching, OnOffRestoresAndOffOnMovesToEnd)
{
    SampleFilter f;
    f.toggleGenre ("house");
    f.toggleGenre ("techno");
    const auto before = f.genres;
    f.toggleGenre ("trap");
    f.toggleGenre ("trap");
    EXPECT_EQ (f.genres, before);
    f.toggleGenre ("house");
    f.toggleGenre ("house");
    EXPECT_EQ (f.genres, (std::vector<std::string> { "techno", "house" }));
    EXPECT_TRUE (f.hasGenre ("house"));
    EXPECT_FALSE (f.hasStyle ("house"));

    std::vector<int> list { 3, 5, 3 };
    toggleValue (list, 3);
    // Only the first match goes, so the second 3 stays in the list.
    EXPECT_EQ (list, (std::vector<int> { 5, 3 }));
    toggleValue (list, 7);
    EXPECT_EQ (list, (std::vector<int> { 5, 3, 7 }));
}

TEST (SortRows, TextAndNames)
{
    SampleTags r;
    r.path = "D:\\Samples\\Kick 01.wav";
    // Both the backslash and the slash end a folder part, whatever the platform.
    EXPECT_EQ (r.displayName(), "Kick 01.wav");
    EXPECT_EQ (sortText (r, SortColumn::file), "kick 01.wav");
    r.path = "plain.wav";
    EXPECT_EQ (r.displayName(), "plain.wav");
    r.path = "/x/y/";
    EXPECT_EQ (r.displayName(), "");

    r.root = tag ("C#", 0.95f, F);
    EXPECT_EQ (sortText (r, SortColumn::key), "c#");
    r.scale = tag ("Minor", 0.95f, F);
    EXPECT_EQ (sortText (r, SortColumn::key), "c# minor");
    r.instrument = tag (40, 0.95f, F);
    // A number without a name still gives a text, unlike a missing tag.
    EXPECT_EQ (sortText (r, SortColumn::instrument), "unknown");
    r.kind = tag (1, 0.95f, F);
    EXPECT_EQ (sortText (r, SortColumn::kind), "one-shot");
    r.genre = tag ("house", 0.95f, F);
    r.genre2 = tag ("disco", 0.95f, F);
    EXPECT_EQ (sortText (r, SortColumn::genre), "house+disco");
    EXPECT_EQ (sortText (r, SortColumn::bpm), "");
    EXPECT_EQ (sortText (r, static_cast<SortColumn> (9)), "");
}

std::vector<std::string> paths (const std::vector<SampleTags>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back (r.path);
    return out;
}

TEST (SortRows, TempoRowsWithoutLastInBothDirections)
{
    std::vector<SampleTags> rows;
    // The first element spells out its pair type so that the bare braces after it can convert to
    // it. A tempo of 0 stands for a row without the tag.
    for (auto [p, bpm] : { std::pair { "a", 120 }, { "n1", 0 }, { "b", 90 }, { "n2", 0 }, { "c", 128 } })
    {
        SampleTags r;
        r.path = p;
        if (bpm > 0)
            r.bpm = tag (bpm, 0.95f, F);
        rows.push_back (r);
    }
    sortRows (rows, SortColumn::bpm, true);
    EXPECT_EQ (paths (rows), (std::vector<std::string> { "b", "a", "c", "n1", "n2" }));
    sortRows (rows, SortColumn::bpm, false);
    EXPECT_EQ (paths (rows), (std::vector<std::string> { "c", "a", "b", "n1", "n2" }));
    sortRows (rows, SortColumn::bpm, false);
    EXPECT_EQ (paths (rows), (std::vector<std::string> { "c", "a", "b", "n1", "n2" }));
    // Neither no column nor a value outside the enum moves a row; the rows stand in descending
    // order here, so an ascending sort would show.
    sortRows (rows, SortColumn::none, true);
    sortRows (rows, static_cast<SortColumn> (-3), true);
    EXPECT_EQ (paths (rows), (std::vector<std::string> { "c", "a", "b", "n1", "n2" }));
}

TEST (SortRows, TextColumnsByUnsignedBytesEmptyLast)
{
    std::vector<SampleTags> rows;
    for (auto [p, instrument] : { std::pair { "k", 0 }, { "none1", -1 }, { "b", 11 }, { "e", 10 }, { "am", 16 },
                                  { "none2", -1 } })
    {
        SampleTags r;
        r.path = p;
        if (instrument >= 0)
            r.instrument = tag (instrument, 0.95f, F);
        rows.push_back (r);
    }
    sortRows (rows, SortColumn::instrument, true);
    // The instrument numbers in this order are 10, 16, 11, 0, so it is the name that sorts and not
    // the number.
    EXPECT_EQ (paths (rows), (std::vector<std::string> { "e", "am", "b", "k", "none1", "none2" }));
    const auto once = paths (rows);
    sortRows (rows, SortColumn::instrument, true);
    EXPECT_EQ (paths (rows), once);
    sortRows (rows, SortColumn::instrument, false);
    EXPECT_EQ (paths (rows), (std::vector<std::string> { "k", "b", "am", "e", "none1", "none2" }));

    std::vector<SampleTags> keys (4);
    // The last root starts with byte 0xC3, which is negative as a signed char and would then sort
    // first instead of last.
    const char* roots[] = { "C#", "C", "c", "\xC3\x89" };
    const char* scales[] = { "minor", "minor", nullptr, nullptr };
    for (int i = 0; i < 4; ++i)
    {
        keys[i].path = std::to_string (i);
        keys[i].root = tag (roots[i], 0.9f, F);
        if (scales[i])
            keys[i].scale = tag (scales[i], 0.9f, F);
    }
    sortRows (keys, SortColumn::key, true);
    EXPECT_EQ (paths (keys), (std::vector<std::string> { "2", "1", "0", "3" }))
        << "c, c minor, c# minor (blank below #), then a byte above 0x7F";
}
TEST (SortRows, VoicingByFileNameThenMonoPolyNoneLast)
{
    std::vector<SampleTags> rows;
    for (auto [p, voicing] : { std::pair { "/x/c.wav", 1 }, { "/x/a.wav", -1 }, { "/y/b.wav", 0 }, { "/x/d.wav", 0 } })
    {
        SampleTags r;
        r.path = p;
        if (voicing >= 0)
            r.voicing = tag (voicing, 0.9f, F);
        rows.push_back (r);
    }
    sortRows (rows, SortColumn::voicing, true);
    // b.wav comes before d.wav although the path /x/d.wav is the smaller one, so the tie is broken
    // by file name and not by path.
    EXPECT_EQ (paths (rows), (std::vector<std::string> { "/y/b.wav", "/x/d.wav", "/x/c.wav", "/x/a.wav" }));
    sortRows (rows, SortColumn::voicing, false);
    EXPECT_EQ (paths (rows), (std::vector<std::string> { "/x/c.wav", "/y/b.wav", "/x/d.wav", "/x/a.wav" }))
        << "poly first backwards, rows of one voicing in file-name order, none still last";
}
} // namespace
