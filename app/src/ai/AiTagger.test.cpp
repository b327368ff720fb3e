#include "ai/AiTagger.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::AiTagger;

class AiTaggerTest : public kobu::test::UiTest
{
};
} // namespace

TEST_F (AiTaggerTest, EveryAudioFileBelowTheFolderGetsARowFromItsName)
{
    auto pack = folder.getChildFile ("pack");
    pack.getChildFile ("Kicks").createDirectory ();
    pack.getChildFile ("Kicks").getChildFile ("kick 01.wav").replaceWithText ("x");
    pack.getChildFile ("bass loop 120bpm.aif").replaceWithText ("x");
    pack.getChildFile ("notes.txt").replaceWithText ("x");

    AiTagger tagger;
    kobu::ai::AiSettings settings;
    kobu::ui::TagLibrary library;
    std::vector<kobu::library::SampleTags> named, finished;
    AiTagger::Progress progress;
    bool done = false;
    ASSERT_TRUE (tagger.start (
        pack, settings, library.vocabulary, library, false,
        [&] (std::vector<kobu::library::SampleTags> rows, AiTagger::Progress p)
        {
            named = std::move (rows);
            progress = p;
        },
        {}, {},
        [&] (AiTagger::Result r)
        {
            finished = std::move (r.rows);
            done = true;
        }));
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return done; }));
    EXPECT_EQ (named.size (), 2u);
    EXPECT_EQ (progress.files, 2);
    EXPECT_EQ (finished.size (), 2u);
    for (const auto& row : finished)
        EXPECT_FALSE (juce::String (row.path).endsWith (".txt"));
}

TEST_F (AiTaggerTest, ATaggerGoneBeforeItsReportsSaysNothing)
{
    auto pack = folder.getChildFile ("pack");
    pack.createDirectory ();
    pack.getChildFile ("a.wav").replaceWithText ("x");
    bool called = false;
    {
        AiTagger tagger;
        kobu::ai::AiSettings settings;
        kobu::ui::TagLibrary library;
        tagger.start (
            pack, settings, library.vocabulary, library, false,
            [&] (std::vector<kobu::library::SampleTags>, AiTagger::Progress) { called = true; }, {}, {},
            [&] (AiTagger::Result) { called = true; });
        juce::Thread::sleep (200);
    }
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (200);
    EXPECT_FALSE (called);
}
