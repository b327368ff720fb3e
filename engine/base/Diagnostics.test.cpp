/*
 * Checks the diagnostics log through its public functions, along with the system header line and
 * the choice of the data folder. The fixture redirects the data folder to a temporary one, so the
 * log tests write and read real files there. The remaining tests work on returned text or on
 * environment variables, which belong to the whole process and must be put back.
 */
#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <thread>
#include <vector>

namespace
{
// Gives each test its own data folder, which does not exist until something is written to it.
class DiagnosticsLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kobu-diag");
        kobu::setAppDataFolderOverride (folder);
    }
    void TearDown() override
    {
        // The override outlives the fixture, so it is cleared here; otherwise later tests would
        // get the deleted folder.
        kobu::setAppDataFolderOverride ({});
        folder.deleteRecursively();
    }

    juce::File log() const { return folder.getChildFile ("diagnostics.log"); }
    juce::File previous() const { return folder.getChildFile ("diagnostics-previous.log"); }

    juce::File folder;
};

TEST_F (DiagnosticsLog, EveryLineIsLocalTimeTwoSpacesAndText)
{
    EXPECT_FALSE (folder.exists()) << "naming the folder must not create it";
    EXPECT_EQ (kobu::readDiagnostics(), "");

    kobu::diagLog ("transport: started");
    kobu::diagLog ("");
    kobu::diagLog (juce::String::fromUTF8 ("key: A minor \xc2\xb7 two\nlines"));

    const auto text = kobu::readDiagnostics();
    juce::StringArray lines;
    lines.addTokens (text, "\n", "");
    ASSERT_EQ (lines.size(), 4); // the last token is empty: the text ends with LF
    EXPECT_FALSE (text.containsChar ('\r'));
    const std::regex stamp ("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  ");
    EXPECT_TRUE (std::regex_search (lines[0].toStdString(), stamp));
    EXPECT_TRUE (lines[0].endsWith ("  transport: started"));
    // An empty text still writes a full line, with the stamp and its two spaces.
    EXPECT_TRUE (std::regex_match (lines[1].toStdString(), std::regex ("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  $")));
    EXPECT_TRUE (lines[2].endsWith (juce::String::fromUTF8 ("  key: A minor \xc2\xb7 two lines")))
        << "a line feed in the text does not start a line of its own";

    // The stamp is local time: it matches what the C library calls now.
    const std::time_t now = std::time (nullptr);
    std::tm local {};
    localtime_r (&now, &local);
    char day[16] {};
    std::strftime (day, sizeof (day), "%Y-%m-%d", &local);
    EXPECT_TRUE (lines[0].startsWith (day));
}

TEST_F (DiagnosticsLog, RotatesOnlyPastOneMebibyte)
{
    struct Case { juce::int64 size; bool rotates; };
    // The limit itself does not rotate; one byte more does.
    for (const auto c : { Case { 1048576, false }, Case { 1048577, true } })
    {
        SCOPED_TRACE (c.size);
        folder.deleteRecursively();
        folder.createDirectory();
        // An older generation is already in place, so the rotating case also shows that it is
        // replaced and not kept beside the new one.
        previous().replaceWithText ("old generation");
        {
            // The stream closes at the end of this block, so the whole size is in the file before
            // diagLog measures it.
            juce::FileOutputStream out (log());
            ASSERT_TRUE (out.openedOk());
            juce::MemoryBlock block ((size_t) c.size, true);
            out.write (block.getData(), block.getSize());
        }
        kobu::diagLog ("next");

        if (c.rotates)
        {
            EXPECT_EQ (previous().getSize(), c.size);
            EXPECT_TRUE (kobu::readDiagnostics().endsWith ("  next\n"));
            // The fresh log holds one line only: 19 characters of stamp, 2 spaces, "next" and a
            // line feed make 26 bytes.
            EXPECT_LT (log().getSize(), 64);
        }
        else
        {
            EXPECT_EQ (previous().loadFileAsString(), "old generation");
            EXPECT_GT (log().getSize(), c.size);
        }
    }
}

TEST_F (DiagnosticsLog, ConcurrentAppendsGiveWholeLines)
{
    // The total must stay below the rotation limit, or lines would move to the previous file and
    // the count would fail. A line is at most 43 bytes, so 8000 of them take about 344 kB. The
    // pattern below also expects thread numbers of one digit.
    constexpr int kThreads = 8, kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back ([t] {
            for (int i = 0; i < kLines; ++i)
                kobu::diagLog ("thread " + juce::String (t) + " line " + juce::String (i) + " end");
        });
    for (auto& th : threads)
        th.join();

    juce::StringArray lines;
    lines.addLines (kobu::readDiagnostics());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), kThreads * kLines);
    const std::regex whole ("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  thread \\d line \\d+ end$");
    for (const auto& line : lines)
        ASSERT_TRUE (std::regex_match (line.toStdString(), whole)) << line;
}

TEST_F (DiagnosticsLog, NoTextCanStartALineOfItsOwn)
{
    // A kit name or a model's note that carries a break must not forge a
    // stamped line after it.
    const struct
    {
        // Each breaking character becomes exactly one space, so CR LF gives two. Only the escape
        // character of a terminal sequence goes and its "[2J" stays. U+0085, U+2028 and U+2029 are
        // replaced as well, while other characters outside ASCII are kept.
        const char* utf8;
        const char* written;
    } table[] = {
        { "kit: \"Dusty\n2026-01-01 00:00:00  build: done\"", "kit: \"Dusty 2026-01-01 00:00:00  build: done\"" },
        { "a\r\nb", "a  b" },
        { "a\rb", "a b" },
        { "tab\there", "tab here" },
        { "bell\x07 esc\x1b[2J", "bell  esc [2J" },
        { "del\x7f", "del " },
        { "next line \xc2\x85 end", "next line   end" },
        { "sep \xe2\x80\xa8 para \xe2\x80\xa9", "sep   para  " },
        { "kept: \xc2\xb7 \xe2\x80\x94 \xc3\xa9", "kept: \xc2\xb7 \xe2\x80\x94 \xc3\xa9" },
        { "", "" },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.utf8);
        // Starts each row with no log, so that the text read back is this row's line alone;
        // diagLog makes the folder again.
        folder.deleteRecursively();
        const auto text = juce::String::fromUTF8 (row.utf8);
        EXPECT_EQ (kobu::oneLogLine (text), juce::String::fromUTF8 (row.written));
        kobu::diagLog (text);
        const auto written = kobu::readDiagnostics();
        // indexOfChar finds the first line feed, so finding it at the last position proves there
        // is no other.
        EXPECT_EQ (written.indexOfChar ('\n'), written.length() - 1) << "exactly one line feed, at the end";
        EXPECT_FALSE (written.containsChar ('\r'));
        EXPECT_TRUE (written.endsWith ("  " + juce::String::fromUTF8 (row.written) + "\n"));
    }
}

TEST (DiagnosticsLine, RandomTextBecomesOneLineOfTheSameLength)
{
    std::mt19937 random (104);
    for (int round = 0; round < 2000; ++round)
    {
        juce::String text;
        const int length = (int) (random() % 40);
        for (int i = 0; i < length; ++i)
        {
            // The ranges reach just past the edges of what is replaced: 0x7f to 0xa0 includes
            // U+00A0, and 0x2027 to 0x202a has one kept character on either side of the two
            // separators. The first range is controls and the last is printable ASCII.
            const auto pick = random() % 4;
            const auto c = pick == 0   ? (juce::juce_wchar) (random() % 0x20)
                         : pick == 1 ? (juce::juce_wchar) (0x7f + random() % 0x22)
                         : pick == 2 ? (juce::juce_wchar) (0x2027 + random() % 4)
                                     : (juce::juce_wchar) (0x20 + random() % 0x5f);
            // A zero character would end the string, so it is left out and the text may be shorter
            // than length.
            if (c != 0)
                text += juce::String::charToString (c);
        }
        const auto line = kobu::oneLogLine (text);
        ASSERT_EQ (line.length(), text.length());
        for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            // The rule is written out again because the log's own check is private to its source
            // file.
            ASSERT_FALSE (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029) << (int) c;
        }
    }
}

TEST_F (DiagnosticsLog, UnwritableFolderIsASilentNoOp)
{
    // With a plain file in the folder's place, the directory cannot be made and the stream does
    // not open, so diagLog returns without writing.
    folder.replaceWithText ("a file where the folder should be");
    kobu::diagLog ("lost");
    EXPECT_EQ (kobu::readDiagnostics(), "");
}

TEST (SystemHeader, NamesProductVersionHostProcessorAndSystem)
{
    const auto header = kobu::systemHeaderText ("app");
    // The version is spelled out here and has to change together with kProductVersion.
    EXPECT_TRUE (header.startsWith ("---- Kobu Studio 0.2.0 (app, x86_64) on "));
    EXPECT_TRUE (header.endsWith (juce::String::fromUTF8 (" \xc2\xb7 test hooks off")));
    EXPECT_TRUE (header.contains ("Linux"));
    EXPECT_TRUE (kobu::systemHeaderText ("app", { "KOBU_AI", "KOBU_ANALYZE" })
                     .endsWith (juce::String::fromUTF8 (" \xc2\xb7 test hooks on: KOBU_AI, KOBU_ANALYZE")));
}

TEST (AppDataFolder, FollowsXdgConfigHomeAndTheOverride)
{
    const auto xdg = juce::String (std::getenv ("XDG_CONFIG_HOME"));
    ASSERT_TRUE (xdg.isNotEmpty()) << "the test main points XDG_CONFIG_HOME at a private folder";
    EXPECT_EQ (kobu::appDataFolder().getFullPathName(), xdg + "/Kobu Studio");
    EXPECT_EQ (kobu::appDataFolder(), kobu::appDataFolder());

    const auto saved = xdg;
    // A relative value is ignored as if unset, so this and the unset case below give the same
    // folder under HOME.
    setenv ("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ (kobu::appDataFolder().getFullPathName(),
               juce::String (std::getenv ("HOME")) + "/.config/Kobu Studio");
    unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (kobu::appDataFolder().getFullPathName(),
               juce::String (std::getenv ("HOME")) + "/.config/Kobu Studio");
    // Later tests in this process need the private folder back. The checks above are EXPECT, not
    // ASSERT, so this line is reached even when one fails.
    setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);

    const juce::File elsewhere ("/tmp/kobu-elsewhere");
    kobu::setAppDataFolderOverride (elsewhere);
    // The override is used as it is, without "Kobu Studio" added, and wins over XDG_CONFIG_HOME.
    EXPECT_EQ (kobu::appDataFolder(), elsewhere);
    kobu::setAppDataFolderOverride ({});
    EXPECT_FALSE (elsewhere.exists());
}
} // namespace
