#include "kobu/library/TextFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <string>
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

TEST_F (TextFiles, ACrLfFileHoldsWhatWithCrLfGives)
{
    // Line ends that fall on the write buffer's edge: a CR as its last byte
    // with the LF the first of the next, and a lone LF right at the edge.
    constexpr std::size_t kBuffer = 16 * 1024;
    std::string crAtEdge (kBuffer - 1, 'x');
    crAtEdge += "\r\nnext\n";
    std::string lfAtEdge (kBuffer - 1, 'y');
    lfAtEdge += "\n\n";
    std::string large;
    for (int i = 0; i < 20000; ++i)
        large += "  \"line\": " + std::to_string (i) + (i % 7 == 0 ? "\r\n" : "\n");
    const std::string texts[] = { "", "no end", "\n", "a\nb\r\nc\n", "cr\r alone\r\r\n\n\n", crAtEdge, lfAtEdge,
                                  large, std::string ("nul\0inside\n", 12) };
    const auto path = folder + "/project.kobu";
    for (const auto& text : texts)
    {
        ASSERT_TRUE (writeFileReplacingWithCrLf (path, text, folder + "/.project.kobu.writing"));
        EXPECT_EQ (readWholeFile (path, 1 << 24), withCrLf (text)) << text.size() << " bytes";
        EXPECT_FALSE (exists (folder + "/.project.kobu.writing"));
    }
    // A failed write leaves the previous file whole and no temporary.
    EXPECT_FALSE (writeFileReplacingWithCrLf (path, "new\n", folder + "/missing/.project.kobu.writing"));
    EXPECT_EQ (readWholeFile (path, 1 << 24), withCrLf (texts[8]));
    EXPECT_FALSE (writeFileReplacingWithCrLf (path, "new\n", path)) << "the temporary cannot be the target";
}

TEST_F (TextFiles, AFailedSaveLeavesTheSystemsReasonForTheStepThatFailed)
{
    const auto path = folder + "/project.kobu";
    ASSERT_TRUE (writeFileReplacing (path, "kept"));

    errno = 0;
    EXPECT_FALSE (writeFileReplacingWithCrLf (path, "new\n", folder + "/missing/.project.kobu.writing"));
    EXPECT_EQ (errno, ENOENT);
    errno = 0;
    EXPECT_FALSE (writeFileReplacingWithCrLf (path, "new\n", path));
    EXPECT_EQ (errno, EINVAL);
    errno = 0;
    EXPECT_FALSE (createFolders (path + "/below")) << "a file where a folder would go";
    EXPECT_EQ (errno, ENOTDIR);

    // The file system takes no more (as a full disk would): the write's own
    // reason comes back, not the clean-up's.
    struct rlimit was {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &was), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 1000;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
    errno = 0;
    const bool written = writeFileReplacingWithCrLf (path, std::string (5000, 'x'), path + ".writing");
    const int reason = errno;
    ::setrlimit (RLIMIT_FSIZE, &was);
    std::signal (SIGXFSZ, oldHandler);
    EXPECT_FALSE (written);
    EXPECT_EQ (reason, EFBIG) << std::strerror (reason);
    EXPECT_EQ (readWholeFile (path, 1 << 20), std::optional<std::string> ("kept"));
    EXPECT_FALSE (exists (path + ".writing"));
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
