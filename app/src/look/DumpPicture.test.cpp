#include "look/DumpPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
TEST (DumpPictureTest, ASeparatorInTheNameStaysInTheFileName)
{
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        { "settings-window-I/O", "shot-settings-window-I-O.png" },
        { "a\\b/c", "shot-a-b-c.png" },
        { "settings-audio", "shot-settings-audio.png" },
    };
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto prefix = folder.getChildFile ("shot").getFullPathName();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = kobu::test::dumpFile (prefix, c.name);
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_EQ (file.getFileName(), c.file);
    }
}

TEST (DumpPictureTest, ATabNamedWithASlashIsWrittenBesideTheOthers)
{
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const char* was = std::getenv ("KOBU_DUMP_SCREENSHOT");
    const std::optional<std::string> before = was != nullptr ? std::optional<std::string> (was) : std::nullopt;
    const auto prefix = folder.getChildFile ("run").getFullPathName();
    ::setenv ("KOBU_DUMP_SCREENSHOT", prefix.toRawUTF8(), 1);
    kobu::test::dumpPicture (juce::Image (juce::Image::RGB, 4, 4, true), "settings-window-I/O");
    if (before)
        ::setenv ("KOBU_DUMP_SCREENSHOT", before->c_str(), 1);
    else
        ::unsetenv ("KOBU_DUMP_SCREENSHOT");
    const auto written = folder.getChildFile ("run-settings-window-I-O.png");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_GT (written.getSize(), 0);
    folder.deleteRecursively();
}
} // namespace
