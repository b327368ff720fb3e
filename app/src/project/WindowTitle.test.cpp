/*
 * Checks the title for named and unnamed projects, each with and without unsaved work, and that
 * only the last extension is dropped, so "Night drive.v2.kobu" keeps its ".v2".
 */
#include "WindowTitle.h"

#include <gtest/gtest.h>

namespace
{
TEST (WindowTitle, NamesTheProjectAndMarksUnsavedWork)
{
    const juce::String dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");
    struct Case
    {
        const char* project;
        bool unsaved;
        juce::String title;
    };
    const Case cases[] = {
        { "", false, "Kobu Studio" },
        { "", true, "*Untitled" + dash + "Kobu Studio" },
        { "/home/me/Music/abc.kobu", false, "abc" + dash + "Kobu Studio" },
        { "/home/me/Music/abc.kobu", true, "*abc" + dash + "Kobu Studio" },
        { "/home/me/Music/Night drive.v2.kobu", false, "Night drive.v2" + dash + "Kobu Studio" },
    };
    // A row without a path is passed as a default-made File, which is the value windowTitle
    // compares against to find an unnamed project.
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::windowTitle (*c.project != 0 ? juce::File (c.project) : juce::File(), c.unsaved), c.title)
            << c.project << " " << c.unsaved;
}
} // namespace
