#include "kobu/library/TextFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace kobu::library;

namespace
{
class TextFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv ("KOBU_TEST_HOME");
        ASSERT_NE (home, nullptr);
        folder = std::string (home) + "/text-files/"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE (createFolders (folder));
    }
    static bool exists (const std::string& p)
    {
        struct stat info
        {
        };
        return ::stat (p.c_str(), &info) == 0;
    }
    std::string folder;
};

TEST_F (TextFiles, WriteThenReadBack)
{
    const auto path = folder + "/tags.csv";
    EXPECT_FALSE (readWholeFile (path, 1000));
    ASSERT_TRUE (writeFileReplacing (path, std::string ("a\0b\r\n", 5)));
    EXPECT_EQ (readWholeFile (path, 1000), std::string ("a\0b\r\n", 5));
    EXPECT_FALSE (exists (path + ".writing")) << "the temporary is moved, not left behind";

    ASSERT_TRUE (writeFileReplacing (path, "second"));
    EXPECT_EQ (readWholeFile (path, 1000), "second");
    EXPECT_EQ (readWholeFile (path, 6), "second");
    EXPECT_FALSE (readWholeFile (path, 5)) << "a file over the cap is refused whole";
}

TEST_F (TextFiles, FailedSaveLeavesTargetAndNoTemporary)
{
    const auto path = folder + "/keep.txt";
    ASSERT_TRUE (writeFileReplacing (path, "old"));
    // The temporary's folder does not exist: nothing may change.
    EXPECT_FALSE (writeFileReplacing (path, "new", folder + "/missing/keep.tmp"));
    EXPECT_EQ (readWholeFile (path, 100), "old");
    // A folder cannot be replaced by a file.
    ASSERT_TRUE (createFolders (folder + "/dir"));
    EXPECT_FALSE (writeFileReplacing (folder + "/dir", "x"));
    EXPECT_FALSE (exists (folder + "/dir.writing"));
    EXPECT_FALSE (readWholeFile (folder + "/dir", 100)) << "a folder is not a file";
    EXPECT_FALSE (writeFileReplacing ("", "x"));
}

TEST_F (TextFiles, OnlyRegularFilesAreRead)
{
    const auto pipe = folder + "/tags.csv";
    ASSERT_EQ (::mkfifo (pipe.c_str(), 0600), 0);
    // Opening a pipe for reading would wait for a writer for ever.
    EXPECT_FALSE (readWholeFile (pipe, 1000));
    EXPECT_FALSE (isFile (pipe));
    EXPECT_FALSE (isFile (folder)) << "a folder is not a file";
    EXPECT_TRUE (removeFileIfThere (folder)) << "a folder is left alone";

    const auto plain = folder + "/plain.txt";
    ASSERT_TRUE (writeFileReplacing (plain, "x"));
    EXPECT_TRUE (isFile (plain));
    EXPECT_TRUE (removeFileIfThere (plain));
    EXPECT_FALSE (isFile (plain));
    EXPECT_TRUE (removeFileIfThere (plain)) << "nothing there is success";
}

TEST_F (TextFiles, CreateFoldersMakesParents)
{
    EXPECT_TRUE (createFolders (folder + "/a/b/c"));
    EXPECT_TRUE (exists (folder + "/a/b/c"));
    EXPECT_TRUE (createFolders (folder + "/a/b/c/")) << "again, and with a trailing slash";
    ASSERT_TRUE (writeFileReplacing (folder + "/file", "x"));
    EXPECT_FALSE (createFolders (folder + "/file/sub"));
    EXPECT_FALSE (createFolders (""));
}

TEST (TextLines, LineEndsBothWays)
{
    EXPECT_EQ (withCrLf ("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ (withCrLf ("\n"), "\r\n");
    EXPECT_EQ (withCrLf ("no end"), "no end");
    EXPECT_EQ (withCrLf (""), "");
    EXPECT_EQ (withCrLf ("cr\r alone\r\r\n\n\n"), "cr\r alone\r\r\n\r\n\r\n");

    using Lines = std::vector<std::string_view>;
    EXPECT_EQ (textLines ("a\r\nb\nc"), (Lines { "a", "b", "c" }));
    EXPECT_EQ (textLines ("a\n\nb\n"), (Lines { "a", "", "b" }));
    EXPECT_EQ (textLines ("\r\n"), (Lines { "" }));
    EXPECT_TRUE (textLines ("").empty());
    EXPECT_EQ (textLines ("x\r"), (Lines { "x" })) << "a CR at the end goes without an LF too";
    EXPECT_EQ (textLines ("a\r\r\nb\rc\r"), (Lines { "a", "b\rc" })) << "only CRs at the end of a line go";

    EXPECT_EQ (withoutByteOrderMark ("\xEF\xBB\xBFkind"), "kind");
    EXPECT_EQ (withoutByteOrderMark ("\xEF\xBB"), "\xEF\xBB");
}
} // namespace
