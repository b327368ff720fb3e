// The texts the window draws at its default size, read off the glyphs its
// paint routines draw, against the type floor (theme::kCapitalsFloor).

#include "browser/SamplesTab.h"
#include "look/DrawerTab.h"
#include "look/TextInkTesting.h"
#include "master/MasterBar.h"
#include "shell/MainComponentTesting.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
class WindowTextTest : public kobu::test::MainComponentFixture
{
};

// The master bar as the window opens at 1420 x 900, a note on the status
// line: its captions ("MASTER BPM", "CLICK", "KEY", "OCT"), the key and
// scale, AUTO, the click, view and screen tabs, the chords screen, the
// prompt with the status line's note, and CREATE each read at the floor.
TEST_F (WindowTextTest, TheMasterBarAndTheStatusLineReachTheTypeFloor)
{
    ASSERT_EQ (main->getWidth(), 1420);
    main->status().notice ("audio: back on");
    std::set<juce::String> seen;
    for (const auto& t : kobu::test::drawnTexts (main->getMasterBar()))
    {
        EXPECT_GE (t.ink, theme::kCapitalsFloor)
            << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" at height " << t.height;
        seen.insert (t.text);
    }
    // The blanks between words draw no glyph.
    for (const char* text : { "SAMPLES", "TRACKS", "MASTERBPM", "CLICK", "KEY", "OCT", "OFF", "C", "min", "AUTO", "A", "MIX", "CHORDS",
                              "noneyet", "describethetrackyouwant?", "audio:backon", "CREATE" })
        EXPECT_EQ (seen.count (text), 1u) << "\"" << text << "\" is read";
}
} // namespace


namespace
{
/** Whether the area lies inside one of the regions. */
bool inside (juce::Rectangle<int> area, const std::vector<juce::Rectangle<int>>& regions)
{
    for (const auto& r : regions)
        if (r.contains (area))
            return true;
    return false;
}

// The bottom row (the EDIT tab and the master effects with their knobs,
// meters and pills), the SAMPLES tab up the left edge and, with the edit
// window open, its NOTES column and roll: every text reads at the floor, with
// the edit window closed and open, the rows holding a loop, a one-shot and a
// synth. The captions the strip's EDIT row paints into the edit window (BPM,
// PITCH, STRETCH) are the row's and left to it.
TEST_F (WindowTextTest, TheBottomRowTheSamplesTabAndTheEditWindowsNotesReachTheTypeFloor)
{
    main->players().loadStrip (0, wav ("pad.wav").getFullPathName(), true);
    main->players().loadStrip (3, wav ("kick.wav").getFullPathName(), true);
    ASSERT_TRUE (main->sounds().loadSynthPreset (2, "PAD"));
    for (const bool editOpen : { false, true })
    {
        SCOPED_TRACE (editOpen ? "edit window open" : "edit window closed");
        if (editOpen)
            main->editDock().openEditWindow (0);
        main->resized();
        std::vector<juce::Rectangle<int>> regions { main->getMasterFxBar().getBounds(),
                                                    main->getDrawerTab().getBounds(),
                                                    main->getSamplesTab().getBounds() };
        juce::Component* edit = nullptr;
        if (editOpen)
        {
            auto& window = main->editDock().getEditWindow();
            ASSERT_TRUE (window.isVisible());
            edit = &window;
            // The NOTES column: from its VIEW fader down to CLEAR.
            const auto view = window.viewFaderView().getBounds();
            regions.push_back (main->getLocalArea (&window, view.withHeight (window.getHeight() - view.getY())));
        }
        // A component's paint that draws several words in one font reads as one run.
        juce::StringArray seen;
        for (const auto& t : kobu::test::drawnTexts (*main))
        {
            const bool rowCaption = t.text == "BPM" || t.text == "PITCH" || t.text == "STRETCH";
            const bool ownPaint = edit != nullptr && t.area == main->getLocalArea (edit, edit->getLocalBounds());
            if (! inside (t.area, regions) && ! (ownPaint && ! rowCaption))
                continue;
            EXPECT_GE (t.ink, theme::kCapitalsFloor)
                << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" at height " << t.height;
            seen.add (t.text);
        }
        const auto read = seen.joinIntoString ("|");
        for (const char* text : { "EDIT", "SAMPLES", "SIDECHAIN", "THR", "RELEASE", "DUCK", "STRAIGHT", "MASTER" })
            EXPECT_TRUE (read.contains (text)) << "\"" << text << "\" is read";
        if (editOpen)
        {
            for (const char* text : { "NOTES", "SNAP", "CLEAR", "1BAR" })
                EXPECT_TRUE (read.contains (text)) << "\"" << text << "\" is read";
        }
    }
}
} // namespace
