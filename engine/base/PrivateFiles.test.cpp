#include "kobu/PrivateFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
TEST (StagingNames, OnlyTheProgramsOwnStagingNamesAndPrivateOnesInItsOwnFolders)
{
    struct Case
    {
        const char* name;
        bool anywhere, ownFolder;
    };
    const Case cases[] = {
        { ".song.kobu.saving", true, true },     // a project save, a staged save or render
        { ".01 Bass.wav.saving", true, true },
        { "song.kobu.saving", false, false },    // not hidden: the musician's own
        { ".saving", false, false },
        { "tags.csv.writing", false, true },      // a replaced text file
        { ".autosave.kobu.writing", false, true },
        { ".writing", false, false },
        { ".midi-map.json.tmp", false, true },
        { ".tracks.json.4242-7.tmp", false, true },
        { ".tmp", false, false },
        { ".key-openai.Ab3xZ9", false, true },    // a private file's temporary
        { ".key-openai.Ab3x-9", false, false },
        { ".bashrc", false, false },
        { "Kobu Studio master 2026-12-31 05-03-36.wav", false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (kobu::isStagingName (c.name, false), c.anywhere) << c.name;
        EXPECT_EQ (kobu::isStagingName (c.name, true), c.ownFolder) << c.name;
    }
}

// Only what an earlier run left: a staging file written during this run may
// belong to a save going on now, and a link is never followed out of the folder.
TEST (StagingNames, TheLeftoversOfEarlierRunsGoAndNothingElse)
{
    const auto root = juce::File::createTempFile ("kobu-staging");
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    const auto plant = [&] (const juce::String& path, bool earlier) {
        const auto f = root.getChildFile (path);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (f.replaceWithText ("x"));
        if (earlier)
        {
            EXPECT_TRUE (f.setLastModificationTime (old));
        }
        return f;
    };
    const auto killed = plant (".song.kobu.saving", true);
    const auto deeper = plant ("Renders/set/.01 Bass.wav.saving", true);
    const auto tooDeep = plant ("Renders/set/more/.02 Lead.wav.saving", true);
    const auto thisRun = plant (".other.kobu.saving", false);
    const auto song = plant ("song.kobu", true);
    const auto text = plant ("tags.csv.writing", true);
    const auto outside = juce::File::createTempFile ("kobu-outside");
    ASSERT_TRUE (outside.createDirectory());
    const auto target = outside.getChildFile (".far.saving");
    target.replaceWithText ("x");
    target.setLastModificationTime (old);
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), root.getChildFile ("link").getFullPathName().toRawUTF8()), 0);

    const auto cleared = kobu::clearStagingLeftovers (root, juce::Time::getCurrentTime() - juce::RelativeTime::seconds (5), 2, false);
    EXPECT_EQ (cleared.size(), 2);
    EXPECT_FALSE (killed.exists());
    EXPECT_FALSE (deeper.exists());
    EXPECT_TRUE (tooDeep.exists()) << "below the depth asked for";
    EXPECT_TRUE (thisRun.exists()) << "written during this run";
    EXPECT_TRUE (song.exists());
    EXPECT_TRUE (text.exists()) << "not the program's own folder";
    EXPECT_TRUE (target.exists()) << "the link was not followed";

    // A run that started after every file here was written: the file system's
    // times may round up past the moment the test reads the clock.
    const auto later = juce::Time::getCurrentTime() + juce::RelativeTime::seconds (2);
    EXPECT_EQ (kobu::clearStagingLeftovers (root, later, 0, true).size(), 2);
    EXPECT_FALSE (text.exists());
    EXPECT_FALSE (thisRun.exists());
    EXPECT_TRUE (kobu::clearStagingLeftovers (root.getChildFile ("gone"), juce::Time::getCurrentTime(), 3, true).isEmpty());
    root.deleteRecursively();
    outside.deleteRecursively();
}
} // namespace
