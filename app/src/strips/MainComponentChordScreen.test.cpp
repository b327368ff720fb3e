// What the main component hands the master bar's chord screen: the MCP's
// cells in the key that sounds, the option in force and the count, the lock
// to the master's loop, the master's colour, and the chord that sounds.

#include "shell/MainComponentTesting.h"

#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
kobu::harmony::ChordSpan span (double start, int root, const char* quality, double beats = 4.0)
{
    kobu::harmony::ChordSpan s;
    s.start = start;
    s.beats = beats;
    s.root = root;
    s.quality = quality;
    return s;
}

/** Am F C G, twice: eight spans that repeat after four. */
kobu::harmony::ChordTrack twiceOver()
{
    kobu::harmony::ChordTrack track;
    const int roots[] = { 9, 5, 0, 7 };
    const char* qualities[] = { "m", "M", "M", "M" };
    for (int i = 0; i < 8; ++i)
        track.spans.push_back (span (4.0 * i, roots[i % 4], qualities[i % 4]));
    track.beats = 32.0;
    track.key = { 9, 1, 1.0f, 1 };
    return track;
}

class ChordScreenFeedTest : public kobu::test::MainComponentFixture
{
protected:
    kobu::ui::ChordScreen& screen() { return main->getMasterBar().chordScreen(); }
    kobu::SessionData::Mcp& mcp() { return main->projectBlocks().mcp; }

    void setOptions (int count, kobu::harmony::ChordTrack track)
    {
        kobu::SessionData::Mcp block;
        for (int i = 0; i < count; ++i)
        {
            kobu::SessionData::McpOption option;
            option.id = "o" + std::to_string (i);
            option.name = option.id;
            option.track = track;
            block.options.push_back (option);
        }
        main->songOptions().setProgressionOptions (std::move (block), "a test");
    }
    bool hasArrows()
    {
        for (const auto& cell : screen().cells)
            if (cell.kind == kobu::ui::ChordScreen::prevProgression)
                return true;
        return false;
    }
};

TEST_F (ChordScreenFeedTest, OnePeriodOfTheMcpInTheKeyThatSounds)
{
    main->setSize (1420, 900);
    main->getMasterBar().showKey (9, "minor");
    main->lead().writtenRoot() = 9;
    setOptions (1, twiceOver());
    ASSERT_EQ (screen().chords.size(), 4u);
    EXPECT_EQ (screen().chords[0].name, "Am");
    EXPECT_EQ (screen().chords[1].name, "F");
    EXPECT_EQ (screen().progressionCount, 1);

    // Written in A, sounding in B: every chord shown two up.
    main->getMasterBar().showKey (11, "minor");
    main->songOptions().refreshChordScreen();
    EXPECT_EQ (screen().chords[0].name, "Bm");
    EXPECT_EQ (screen().chords[1].name, "G");
}

TEST_F (ChordScreenFeedTest, ASingleNoteShowsItsNameAPowerChordSettlesAndNoChordReadsNc)
{
    main->getMasterBar().showKey (5, "major");
    main->lead().writtenRoot() = 5;
    kobu::harmony::ChordTrack track;
    track.spans = { span (0, 10, "1"), span (4, 2, "5"), span (8, -1, "") };
    track.beats = 12.0;
    track.key = { 5, 0, 1.0f, 1 };
    setOptions (1, track);
    ASSERT_EQ (screen().chords.size(), 3u);
    EXPECT_EQ (screen().chords[0].name, "Bb") << "spelled with flats in F major";
    EXPECT_TRUE (screen().chords[0].rootOnly);
    EXPECT_EQ (screen().chords[1].name, "Dm") << "D is minor in F major";
    EXPECT_FALSE (screen().chords[1].rootOnly);
    EXPECT_EQ (screen().chords[2].name, "N.C.");
}

TEST_F (ChordScreenFeedTest, TheArrowsComeWithASecondOptionAndTheCaptionFollowsTheChoice)
{
    main->setSize (1420, 900);
    setOptions (1, twiceOver());
    EXPECT_FALSE (hasArrows());
    setOptions (2, twiceOver());
    EXPECT_EQ (screen().progressionCount, 2);
    EXPECT_TRUE (hasArrows()) << "crossing one lays the screen out again";
    setOptions (3, twiceOver());
    EXPECT_EQ (screen().progressionCount, 3);
    EXPECT_TRUE (hasArrows());

    main->songOptions().stepProgressionOption (1);
    EXPECT_EQ (screen().progressionIndex, 1) << "applying an option reaches the screen";
}

TEST_F (ChordScreenFeedTest, AChordLoopIsLockedToTheMastersLoopAndTakesItsColour)
{
    const auto loop = wav ("warm keys.wav").getFullPathName();
    main->players().loadStrip (5, loop, false);
    setOptions (1, twiceOver());
    EXPECT_EQ (screen().highlightColour, theme::stripHues[0]) << "no master: the screen's own colour";
    EXPECT_TRUE (screen().loopName.isEmpty());

    main->lead().setMaster (5);
    ASSERT_EQ (main->projectBlocks().master.slot, 5);
    mcp().source = 1;
    main->songOptions().refreshChordScreen();
    EXPECT_TRUE (screen().fromLoop);
    EXPECT_EQ (screen().loopName, "warm keys");
    EXPECT_EQ (screen().highlightColour, theme::stripHues[5]);

    mcp().source = 3;
    main->songOptions().refreshChordScreen();
    EXPECT_FALSE (screen().fromLoop);
    EXPECT_TRUE (screen().loopName.isEmpty()) << "only a chord loop names the master's file";
}

TEST_F (ChordScreenFeedTest, TheSoundingChordRunsOverOnePeriodWhileThePlayStops)
{
    setOptions (1, twiceOver());
    main->lead().landRetune();
    EXPECT_EQ (screen().currentChord, -1) << "stopped";

    rig.transport.prepare (48000.0);
    rig.transport.setTempo (120.0);
    rig.transport.setPlaying (true);
    rig.transport.takePendingTempo();
    const struct
    {
        double beat;
        int chord;
    } cases[] = { { 0.0, 0 }, { 5.0, 1 }, { 15.9, 3 }, { 20.0, 1 }, { 28.5, 3 }, { 33.0, 0 } };
    for (const auto& c : cases)
    {
        rig.transport.setPosition (rig.transport.sampleAtBeat (c.beat));
        main->lead().landRetune();
        EXPECT_EQ (screen().currentChord, c.chord) << c.beat;
    }

    rig.transport.setPlaying (false);
    main->lead().landRetune();
    EXPECT_EQ (screen().currentChord, -1);
}
} // namespace
