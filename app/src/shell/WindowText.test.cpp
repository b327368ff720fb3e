// The texts the window draws at its default size, read off the glyphs its
// paint routines draw, against the type floor (theme::kCapitalsFloor).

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
// scale, AUTO, the click and screen tabs, the chords screen, the prompt with
// the status line's note, and CREATE each read at the floor. The SAMPLES
// and TRACKS tabs, 35 px wide, are not there yet.
TEST_F (WindowTextTest, TheMasterBarAndTheStatusLineReachTheTypeFloor)
{
    ASSERT_EQ (main->getWidth(), 1420);
    main->status().notice ("audio: back on");
    std::set<juce::String> seen;
    for (const auto& t : kobu::test::drawnTexts (main->getMasterBar()))
    {
        if (t.text == "SAMPLES" || t.text == "TRACKS")
            continue;
        EXPECT_GE (t.ink, theme::kCapitalsFloor)
            << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" at height " << t.height;
        seen.insert (t.text);
    }
    // The blanks between words draw no glyph.
    for (const char* text : { "MASTERBPM", "CLICK", "KEY", "OCT", "OFF", "C", "min", "AUTO", "A", "MIX", "CHORDS",
                              "noneyet", "describethetrackyouwant?", "audio:backon", "CREATE" })
        EXPECT_EQ (seen.count (text), 1u) << "\"" << text << "\" is read";
}
} // namespace
