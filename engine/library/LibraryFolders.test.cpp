#include "kobu/library/LibraryFolders.h"

#include <gtest/gtest.h>

using namespace kobu::library;

namespace
{
std::vector<SampleTags> rowsAt (std::initializer_list<const char*> paths)
{
    std::vector<SampleTags> rows;
    for (const char* p : paths)
    {
        SampleTags r;
        r.path = p;
        rows.push_back (r);
    }
    return rows;
}

std::vector<std::pair<std::string, int>> namesAndCounts (const std::vector<LibraryFolder>& list)
{
    std::vector<std::pair<std::string, int>> out;
    for (const auto& f : list)
        out.emplace_back (f.name, f.count);
    return out;
}

using List = std::vector<std::pair<std::string, int>>;

TEST (LibraryFolders, PacksNamedByTheBriefComeFirst)
{
    const auto rows = rowsAt ({ "D:/Samples/kick.wav", "D:/Samples/Afro House Pack/Loops/a.wav",
                                "D:/Samples/Afro House Pack/b.wav", "D:/Samples/Breaks/c.wav", "E:/Elsewhere/x.wav" });
    const auto list = libraryFolders (rows, { "D:/Samples", "D:/Packs/" }, 60, { "afro", "house" });
    EXPECT_EQ (namesAndCounts (list), (List { { "Samples/Afro House Pack", 2 }, { "Samples", 4 }, { "Samples/Breaks", 1 } }))
        << "a folder without rows gives nothing; a row directly in the folder counts for no pack";
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0].path, "D:/Samples/Afro House Pack/");
    EXPECT_EQ (list[0].matches, 2);
    EXPECT_FLOAT_EQ (list[0].score, 2.0f);
    EXPECT_EQ (list[1].path, "D:/Samples/");
    EXPECT_EQ (list[1].matches, 0);
    EXPECT_EQ (foldersText (list), "  Samples/Afro House Pack: 2\n  Samples: 4\n  Samples/Breaks: 1");
    EXPECT_EQ (foldersText ({}), "");

    EXPECT_TRUE (libraryFolders (rows, { "D:/Samples" }, 0, {}).empty());
    EXPECT_TRUE (libraryFolders (rows, { "D:/Samples" }, -3, {}).empty());
    EXPECT_EQ (namesAndCounts (libraryFolders (rows, { "D:/Samples" }, 1, { "afro" })),
               (List { { "Samples/Afro House Pack", 2 } }));
    EXPECT_EQ (libraryFolders (rows, { "D:/Samples" }, 1000, {}).size(), 3u);
    EXPECT_TRUE (libraryFolders (rows, { "D:\\Samples", "/", "" }, 60, {}).empty())
        << "backslashes match no rows; a folder without an own name is skipped";
    EXPECT_EQ (libraryFolders (rows, { "D:/Samples", "D:/Samples//" }, 60, {}).size(), 6u) << "listed twice";
}

TEST (LibraryFolders, RareWordsWeighMoreAndTiesGoByCountThenBytes)
{
    const auto rows = rowsAt ({ "/lib/a/Dark Keys/1.wav", "/lib/a/Dark Drums/1.wav", "/lib/a/Dark Drums/2.wav",
                                "/lib/a/Warm Keys/1.wav", "/lib/a/B/1.wav", "/lib/a/a/1.wav" });
    const auto list = libraryFolders (rows, { "/lib/a" }, 60, { "dark", "warm" });
    // "warm" is held by one name (1), "dark" by two (1/2 each).
    EXPECT_EQ (namesAndCounts (list), (List { { "a/Warm Keys", 1 }, { "a/Dark Drums", 2 }, { "a/Dark Keys", 1 },
                                              { "a", 6 }, { "a/B", 1 }, { "a/a", 1 } }));
    EXPECT_FLOAT_EQ (list[1].score, 0.5f);
}

TEST (LibraryFolders, NamesAreClippedWholeCharactersWithoutTrailingBlanks)
{
    EXPECT_EQ (clipFolderName ("short"), "short");
    const std::string exact (48, 'x');
    EXPECT_EQ (clipFolderName (exact), exact);
    // "é" is two bytes; the 48th and 49th bytes are one character.
    const std::string straddles = std::string (47, 'x') + "\xC3\xA9" + "tail";
    EXPECT_EQ (clipFolderName (straddles), std::string (47, 'x'));
    const std::string threeByte = std::string (46, 'x') + "\xE2\x80\x94" + "z";
    EXPECT_EQ (clipFolderName (threeByte), std::string (46, 'x'));
    const std::string blanks = std::string (45, 'x') + " \t  more";
    EXPECT_EQ (clipFolderName (blanks), std::string (45, 'x'));
    const std::string allContinuation (60, '\x80');
    EXPECT_EQ (clipFolderName (allContinuation), "");

    const auto rows = rowsAt ({ "/lib/A Long Folder Name For Samples/A Pack With A Long Name \xC3\xA9\xC3\xA9\xC3\xA9/x.wav" });
    for (const auto& f : libraryFolders (rows, { "/lib/A Long Folder Name For Samples" }, 60, {}))
    {
        EXPECT_LE (f.name.size(), kMaxFolderName);
        EXPECT_NE (f.name.back(), ' ');
        EXPECT_NE (static_cast<unsigned char> (f.name.back()) & 0xC0, 0xC0) << "no lead byte left alone";
    }
}

TEST (LibraryFolders, ContainsIsAProperPrefixTest)
{
    LibraryFolder f;
    f.path = "/lib/Pack/";
    EXPECT_TRUE (f.contains ("/lib/Pack/x.wav"));
    EXPECT_TRUE (f.contains ("/lib/Pack/Sub/x.wav"));
    EXPECT_FALSE (f.contains ("/lib/Pack/")) << "the folder itself";
    EXPECT_FALSE (f.contains ("/lib/Pack"));
    EXPECT_FALSE (f.contains ("/lib/Packs/x.wav"));
    EXPECT_FALSE (f.contains ("/lib/pack/x.wav"));
    EXPECT_FALSE (LibraryFolder().contains ("/lib/x.wav")) << "an empty path holds nothing";
}
} // namespace
