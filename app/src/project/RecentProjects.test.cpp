#include "RecentProjects.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using kobu::ui::readRecentProjects;
using kobu::ui::recentProjectName;

class RecentProjectsTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
    }

    /** A project file that exists; its full path. */
    juce::String project (const juce::String& name)
    {
        const auto file = folder.getChildFile (name + ".kobu");
        EXPECT_TRUE (file.replaceWithText ("{}"));
        return file.getFullPathName();
    }

    void write (const std::string& bytes)
    {
        ASSERT_TRUE (kobu::ui::recentProjectsFile().replaceWithData (bytes.data(), bytes.size()));
    }
};

TEST (RecentProjectName, IsTheFileNameWithoutItsExtension)
{
    const std::vector<std::pair<const char*, const char*>> cases {
        { "C:\\music\\song.take2.kobu", "song.take2" },
        { "C:\\music.dir\\song", "song" },
        { "/home/u/beats/loop.v2.kobu", "loop.v2" },
        { "/home/u/beats.d/demo", "demo" },
        { "C:\\Music\\Night drive.kobu", "Night drive" },
        { "/home/u/Night drive.kobu", "Night drive" },
        { "C:\\My.Songs\\demo", "demo" },
        { "/m/My.Songs/demo", "demo" },
        { "C:\\Music\\.kobu", ".kobu" },
        { "/home/u/.kobu", ".kobu" },
        { "plain.kobu", "plain" },
        { "plain", "plain" },
        { "/home/u/", "" },
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ (recentProjectName (juce::String::fromUTF8 (path)), juce::String::fromUTF8 (name)) << path;
}

TEST_F (RecentProjectsTest, ListsTheNonBlankLinesInFileOrderWhateverTheirLineEnds)
{
    const auto one = project ("one"), two = project ("two"), three = project ("three");
    write ((one + "\r\n\r\n   \n" + two + "\r" + three + "\n\t\n" + one).toStdString());
    EXPECT_EQ (readRecentProjects(), juce::StringArray (std::initializer_list<juce::String> { one, two, three, one }));
}

TEST_F (RecentProjectsTest, ListsAtMostEight)
{
    juce::StringArray nine;
    for (int i = 0; i < 9; ++i)
        nine.add (project ("song" + juce::String (i)));
    write (nine.joinIntoString ("\n").toStdString());
    auto firstEight = nine;
    firstEight.remove (8);
    EXPECT_EQ (readRecentProjects(), firstEight);

    // Blank lines take no place; a moved project is listed (the menu shows it
    // disabled) and counts.
    const auto gone = folder.getChildFile ("gone.kobu").getFullPathName();
    write (("\n\n" + gone + "\n" + nine.joinIntoString ("\n")).toStdString());
    auto listed = nine;
    listed.insert (0, gone);
    listed.removeRange (8, 2);
    EXPECT_EQ (readRecentProjects(), listed);
}

TEST_F (RecentProjectsTest, NoFileAFolderOrAnOversizedFileListNothing)
{
    EXPECT_TRUE (readRecentProjects().isEmpty());
    write ("");
    EXPECT_TRUE (readRecentProjects().isEmpty());
    write (std::string ((1 << 20) + 1, 'a'));
    EXPECT_TRUE (readRecentProjects().isEmpty());
    kobu::ui::recentProjectsFile().deleteFile();
    ASSERT_TRUE (kobu::ui::recentProjectsFile().createDirectory());
    EXPECT_TRUE (readRecentProjects().isEmpty());
}

TEST_F (RecentProjectsTest, RandomBytesNeverStopTheReader)
{
    std::mt19937 random (27);
    for (int round = 0; round < 200; ++round)
    {
        std::string bytes (random() % 600, ' ');
        for (auto& ch : bytes)
            ch = (char) (random() % 256);
        write (bytes);
        for (const auto& line : readRecentProjects())
        {
            EXPECT_FALSE (line.trim().isEmpty());
            EXPECT_FALSE (line.containsAnyOf ("\r\n"));
            recentProjectName (line);
        }
    }
}
} // namespace
