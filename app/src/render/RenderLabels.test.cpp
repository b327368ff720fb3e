// The texts beside a render row: stem names, loop lengths and what a TRACK
// player sends out.

#include "RenderLabels.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::RenderPage;

const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

TEST (RenderLabels, StemNamesFollowTheBitOrderAndNoneOrAllNameNothing)
{
    const std::pair<int, const char*> names[] = {
        { 0, "ALL" }, { 15, "ALL" }, { 1, "DRUMS" }, { 5, "DRUMS+VOCALS" }, { 10, "BASS+MUSIC" },
        { 14, "BASS+VOCALS+MUSIC" }, { 16 + 2, "BASS" },
    };
    for (const auto& [mask, want] : names)
        EXPECT_EQ (kobu::ui::stemNames (mask), want) << mask;

    EXPECT_EQ (kobu::ui::withStemNames ("2.00 BAR", 5, false), "2.00 BAR" + dot + "DRUMS+VOCALS");
    EXPECT_EQ (kobu::ui::withStemNames ("2.00 BAR", 5, true), "2.00 BAR") << "waiting for its stems";
    EXPECT_EQ (kobu::ui::withStemNames ("2.00 BAR", 15, false), "2.00 BAR");
    EXPECT_EQ (kobu::ui::withStemNames ("2.00 BAR", 0, false), "2.00 BAR");
}

TEST (RenderLabels, ALoopLengthShowsTwoDecimalsAndWhetherTheRollSetIt)
{
    kobu::RenderLength roll { 96000.0, 4.0, true, true };
    kobu::RenderLength loop { 48000.0, 2.0, false, true };
    kobu::RenderLength shortPass { 0.5, 0.001, false, false };
    EXPECT_EQ (kobu::ui::loopLengthLabel (roll), "4.00 BAR" + dot + "ROLL");
    EXPECT_EQ (kobu::ui::loopLengthLabel (loop), "2.00 BAR");
    EXPECT_EQ (kobu::ui::loopLengthLabel (shortPass), "") << "under one frame";
    EXPECT_EQ (kobu::ui::loopLengthLabel ({}), "");
}

TEST (RenderLabels, ATrackShowsItsLoopFromTheFirstWholeBarElseTheRestOfTheSong)
{
    const auto span = [] (double bpm, int startBar, double offset, double startSeconds, bool loop, double from,
                          double to)
    {
        RenderPage::TrackSpan s;
        s.bpm = bpm;
        s.startBar = startBar;
        s.offsetSeconds = offset;
        s.startSeconds = startSeconds;
        s.loop = loop;
        s.loopStartBar = from;
        s.loopEndBar = to;
        return s;
    };
    const struct
    {
        RenderPage::TrackSpan span;
        double seconds, projectBpm;
        const char* want;
    } cases[] = {
        { span (124, 0, 0, 0, true, 9.5, 17.0), 300, 124, "LOOP 8.00 BAR" },
        { span (100, 0, 0, 0, false, 0, 0), 200, 125, "SONG 2:40" }, // scaled to the project tempo
        { span (0, 0, 0, 0, false, 0, 0), 187, 124, "SONG 3:07" }, // no tempo: no scaling
        { span (0, 4, 0, 7.0, true, 2, 6), 194, 124, "SONG 3:07" }, // no tempo: no loop, the start seconds
        { span (120, 2, 1.0, 0, true, 5, 5), 100, 120, "SONG 1:35" }, // an empty loop: bar 2 at 120 + 1 s
        { span (120, 0, -3.0, 0, false, 0, 0), 60, 120, "SONG 1:00" }, // a negative start counts as 0
        { span (120, 100, 0, 0, false, 0, 0), 60, 120, "SONG 0:00" }, // starts past the end
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::trackLabel (c.span, (juce::int64) (c.seconds * 1000), 1000.0, c.projectBpm), c.want)
            << c.want;
}
} // namespace
