// The kit face: its views and pad grid, the nearest pad, the level and drive
// texts and the play states (headless); the tiles' controls by size, binding
// and flashes, the edits written into a real player state, the MIDI-map
// targets, and the face as the screen shows it in both themes (golden PNGs;
// KOBU_UPDATE_GOLDEN=1 rewrites them).

#include "KitFace.h"

#include "common/UiTestKit.h"
#include "look/TextInkTesting.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using kobu::ui::KitFace;
using kobu::ui::PadInfo;
using kobu::ui::PadTile;

// ---- headless ---------------------------------------------------------------------

struct ViewCase
{
    int width, height;
    bool alwaysPads;
    // Layout carries no column count, so each case states it and the test derives a pad's place
    // from it: column is index % columns and row is index / columns, with row 0 at the bottom.
    int view, columns;
    bool named = true;
};

// The face in each size the strip rows give it at the window's default size
// (full width, beside the samples or tracks panel, under the edit window,
// with the row's EDIT row open), and the edit window's: the pads where
// their words fit at the type floor, else lines in as many columns as hold
// the widest name, else faders alone, their columns as wide as their own
// names where equal ones cannot hold CLOSED HAT, and each with its number
// where nothing holds every name. Pad 1 lies at the bottom left, the
// numbers rise to the right and then upwards, and no two pads touch.
TEST (KitFaceLayout, TheViewAndGridAreTheLargestThatHoldTheWordsAtTheFloor)
{
    // In PAD view the sizes here become the tile sizes used further down: 572 wide gives (572 -
    // 20) / 4 = 138 and 362 gives 85, while 155 high gives (155 - 12) / 2 = 71 and 110 gives 49. A
    // change to the margins therefore has to be carried into the tile tests as well.
    const ViewCase cases[] = {
        { 572, 155, false, PadTile::viewPad, 4 }, // the rows
        { 362, 155, false, PadTile::viewPad, 4 }, // beside the samples panel: 85 wide holds CLOSED HAT
        { 572, 110, false, PadTile::viewPad, 4 }, // the EDIT row open: two rows of words
        { 362, 110, false, PadTile::viewLine, 2 }, // 85 wide and two rows: no room for "empty" by the stepper
        { 272, 155, false, PadTile::viewLine, 2 }, // beside the tracks view
        { 493, 91, false, PadTile::viewLine, 2 }, // under the edit window
        { 272, 91, false, PadTile::viewLine, 2 },
        { 572, 46, false, PadTile::viewLine, 4 }, // the edit window and the EDIT row
        { 493, 46, false, PadTile::viewLevels, 4 },
        { 272, 46, false, PadTile::viewLevels, 4 }, // each column as wide as its names: the faders in two rows
        { 220, 46, false, PadTile::viewLevels, 4, false }, // nothing holds every name: numbers
        { 700, 30, false, PadTile::viewLevels, 8 },
        { 400, 20, true, PadTile::viewPad, 4 }, // the edit window's face is always pads
    };
    for (const auto& c : cases)
    {
        // layoutFor is static and works from the size alone, so this test needs no face, tiles or
        // player.
        const auto l = KitFace::layoutFor (c.width, c.height, c.alwaysPads);
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        EXPECT_EQ (l.view, c.view);
        EXPECT_EQ (l.named, c.named);
        const juce::Rectangle<int> face (0, 0, c.width, c.height);
        for (int i = 0; i < 8; ++i)
        {
            const auto r = l.pads[(size_t)i];
            // Faders alone may take columns as wide as their names.
            if (c.view == PadTile::viewLevels)
                EXPECT_GE (r.getWidth (), l.padWidth);
            else
                EXPECT_EQ (r.getWidth (), l.padWidth);
            // The pad in the bottom row of the same column is the reference, because LEVELS
            // columns may differ from each other in width but not within one column.
            EXPECT_EQ (r.getWidth (), l.pads[(size_t)(i % c.columns)].getWidth ()) << "a column keeps its width";
            EXPECT_EQ (r.getHeight (), l.padHeight);
            EXPECT_TRUE (face.contains (r)) << i;
            for (int j = i + 1; j < 8; ++j)
                EXPECT_FALSE (r.intersects (l.pads[(size_t)j])) << i << " and " << j;
            // Along the row to the right, then up a row.
            const int column = i % c.columns, row = i / c.columns;
            // Both sides are booleans, so the check works in both directions: a pad in column 0
            // must not lie to the right of pad 1, and a pad in row 0 must not lie above it. Index
            // 5 in four columns is column 1, row 1, so its x must be greater and its y smaller, as
            // y grows downwards.
            EXPECT_EQ (r.getX () > l.pads[0].getX (), column > 0) << i;
            EXPECT_EQ (r.getY () < l.pads[0].getY (), row > 0) << i;
            if (column > 0)
            {
                EXPECT_EQ (r.getY (), l.pads[(size_t)i - 1].getY ()) << i;
            }
        }
        if (c.view == PadTile::viewPad)
        {
            // The 20 is five 4-pixel gaps around four columns and the 12 is three around two rows.
            // The division drops the remainder: at 362 wide, 342 / 4 gives 85 and two pixels stay
            // unused at the right. The bottom row starts at 4 + height + 4, hence the height + 8
            // below.
            EXPECT_EQ (l.padWidth, (c.width - 20) / 4);
            EXPECT_EQ (l.padHeight, (c.height - 12) / 2);
            EXPECT_EQ (l.pads[0], juce::Rectangle<int> (4, l.padHeight + 8, l.padWidth, l.padHeight));
        }
    }
}

TEST (KitFaceLayout, NoSizeGivesEmptyPads)
{
    // Zero width, zero height and negative sizes must each give eight rectangles without a size.
    // nearestPad then has no candidate and returns -1, which callers must test before they use it
    // as an index.
    for (auto [w, h] : { std::pair { 0, 100 }, std::pair { 300, 0 }, std::pair { -5, -5 } })
    {
        const auto l = KitFace::layoutFor (w, h, false);
        for (const auto& r : l.pads)
            EXPECT_TRUE (r.isEmpty ());
        EXPECT_EQ (KitFace::nearestPad (l.pads, 10, 10), -1);
    }
}

TEST (KitFaceLayout, NearestPadInsideOutsideAndOnATie)
{
    // Six of the eight rectangles stay at their default, with no size at the origin. They lie
    // close to several of the points below and some have lower indices than the two real pads, so
    // the results hold only if they are skipped.
    std::array<juce::Rectangle<int>, 8> rects {};
    rects[2] = { 0, 0, 10, 10 };
    rects[5] = { 20, 0, 10, 10 };
    EXPECT_EQ (KitFace::nearestPad (rects, 5, 5), 2);
    EXPECT_EQ (KitFace::nearestPad (rects, 29, 9), 5) << "inside, at the last pixel";
    // Both pads are equally far away vertically, so the horizontal distance decides: 71 from
    // column 29 against 91 from column 9.
    EXPECT_EQ (KitFace::nearestPad (rects, 100, -50), 5) << "outside the face";
    EXPECT_EQ (KitFace::nearestPad (rects, -3, 4), 2);
    // x 15: 6 from the first pad's last column (9), 5 from the second's first (20)
    EXPECT_EQ (KitFace::nearestPad (rects, 15, 5), 5);
    // The last column of the first pad is 9, so x 14 is 5 away from it and 5 away from 19.
    // Distances count to the last pixel inside a rectangle, not to its right edge at 10; measured
    // to the edge, this would not be a tie.
    rects[5] = { 19, 0, 10, 10 }; // now 5 pixels away on both sides
    rects[1] = {};
    EXPECT_EQ (KitFace::nearestPad (rects, 14, 5), 2) << "a tie goes to the lower index";
    // Rectangles without a size never win, even with the point on them.
    rects[0] = { 200, 5, 0, 10 };
    // One rectangle has no width and the other a negative height, and both count as empty. With
    // them skipped, pad index 5 ends at column 28 and is 172 away from x 200, while index 2 is 191
    // away.
    rects[1] = { 195, 0, 10, -4 };
    EXPECT_EQ (KitFace::nearestPad (rects, 200, 5), 5);
}

TEST (KitFaceTexts, LevelAndDrive)
{
    // The fader's 0..1 stands for a gain of 0..1.5, so 2/3 is gain 1 and reads 0.0dB. 0.5 is gain
    // 0.75, which is 20 * log10 (0.75) = -2.5 dB, and 1.0 is gain 1.5, or +3.5 dB. 0.00006 is
    // about -81 dB and already reads as "-inf", so the cut-off is not only at exact zero.
    const std::pair<float, const char*> levels[] = { { 0.0f, "-inf" }, { 0.00006f, "-inf" },
        { 2.0f / 3.0f, "0.0dB" }, { 1.0f, "+3.5dB" }, { 0.5f, "-2.5dB" }, { 0.68f, "+0.2dB" } };
    for (const auto& [v, text] : levels)
        EXPECT_EQ (KitFace::levelText (v), text) << v;
    EXPECT_EQ (KitFace::driveText (0.0f), "0%");
    EXPECT_EQ (KitFace::driveText (0.254f), "25%");
    EXPECT_EQ (KitFace::driveText (1.0f), "100%");
}

TEST (KitFaceTexts, PlayStateFromTheMasks)
{
    struct Case
    {
        // The pad's bit in each mask picks the state: both set is playing, neither is stopped,
        // only wanted is starting and only sounding is stopping. The last case has bits 1 to 7 set
        // in both masks, so it shows that the neighbours of bit 0 do not count.
        uint32_t wanted, sounding;
        int pad, state;
    } cases[] = {
        { 0x01, 0x01, 0, PadTile::playing },
        { 0x00, 0x00, 0, PadTile::stopped },
        { 0x08, 0x00, 3, PadTile::starting },
        { 0x00, 0x80, 7, PadTile::stopping },
        { 0x1FF, 0x00, 8, PadTile::starting }, // bit 8 is read like any other here
        { 0xFE, 0xFF, 0, PadTile::stopping },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KitFace::playStateOf (c.wanted, c.sounding, c.pad), c.state);
}

// ---- tiles and the face -----------------------------------------------------------

class KitFaceTest : public kobu::test::UiTest
{
protected:
    // The face keeps a plain pointer to this once a test binds it, so it must live longer than the
    // face. It is declared first and is thus destroyed last, and TearDown drops the face before
    // either goes. GoogleTest builds a new fixture for each test, so every test starts from the
    // default masks and levels.
    kobu::PlayerState ps;
    std::unique_ptr<KitFace> face;
    // The callbacks append pad indices here in the order they arrive, so a test can check how many
    // reports came as well as for which pad. The indices count from 0, while the numbers on the
    // tiles count from 1.
    std::vector<int> hits, edits;
    std::vector<std::pair<int, int>> steps;

    // Each test starts from a face of 600 x 200, which gives PAD tiles of 145 x 94, with all eight
    // samples loaded and no player bound. The loaded state matters because only such pads play and
    // flash. Tests that need an empty or missing pad, or a player, set that up themselves.
    void SetUp () override
    {
        UiTest::SetUp ();
        face = std::make_unique<KitFace> (theme::stripHues[2]);
        face->setBounds (0, 0, 600, 200);
        face->onPadHit = [this] (int p) { hits.push_back (p); };
        face->onPadEdited = [this] (int p) { edits.push_back (p); };
        face->onPadStep = [this] (int p, int d) { steps.emplace_back (p, d); };
        PadInfo info[8];
        for (int j = 0; j < 8; ++j)
            info[j] = { PadInfo::loaded, "Sample " + juce::String (j + 1),
                "sample" + juce::String (j + 1) + ".wav" };
        face->setPads (info);
    }
    void TearDown () override
    {
        // The face goes first, so no component is left when the base class tears down.
        face.reset ();
        UiTest::TearDown ();
    }

    /** Puts the face on screen, as the strip shows it. */
    void show ()
    {
        // isShowing is true only for a visible component whose top-level parent is on the desktop,
        // and the face has no parent here. Tests that expect a flash after refresh call this
        // first, since a face that is not showing does not flash. A failed ASSERT leaves only this
        // helper, so the calling test would go on.
        face->addToDesktop (0);
        face->setVisible (true);
        ASSERT_TRUE (face->isShowing ());
    }

    // getBounds is relative to the parent, so the point is in the tile's coordinates when a tile's
    // button is passed, which is what onPad and the tile's mouse handlers expect.
    static juce::Point<int> centreOf (const juce::Component& c) { return c.getBounds ().getCentre (); }
};

// Lays out one tile on its own, past the size and view its face gave it, so limits can be tested
// to the pixel. setSize calls resized only when the size changes; the explicit call also covers a
// tile that keeps its size and only changes its view.
PadTile& sized (PadTile& t, int view, int w, int h)
{
    t.setLayout (view);
    t.setSize (w, h);
    t.resized ();
    return t;
}

// A line keeps M and play from 132 px, where its fader still holds CLOSED
// HAT at the floor, and the stepper 35 px further; the number square plays
// the pad.
TEST_F (KitFaceTest, ALineKeepsMuteAndPlayBeforeTheStepper)
{
    using R = juce::Rectangle<int>;
    // The number square takes 14 pixels and a gap of 2, so the fader starts at 16. At 132, M
    // starts at 101 and the fader ends at 99, leaving 83 pixels. At 167 the stepper takes 33 plus
    // a gap of 2, and the fader is back at 83. One pixel less in either case drops the controls
    // rather than narrowing the fader below that.
    struct Case
    {
        int width;
        bool buttons, stepper;
        R fader;
    } cases[] = {
        { 131, false, false, R (16, 5, 115, 20) },
        { 132, true, false, R (16, 5, 83, 20) },
        { 166, true, false, R (16, 5, 117, 20) },
        { 167, true, true, R (51, 5, 83, 20) },
    };
    auto& t = face->tile (0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // Controls are 20 high and centred in the line, so a height of 30 puts them at y 5.
        sized (t, PadTile::viewLine, c.width, 30);
        EXPECT_EQ (t.hitArea, R (0, 5, 14, 20));
        EXPECT_EQ (t.muteButton.isVisible (), c.buttons);
        EXPECT_EQ (t.playButton.isVisible (), c.buttons);
        EXPECT_EQ (t.stepper.isVisible (), c.stepper);
        EXPECT_EQ (t.fader.getBounds (), c.fader);
        if (c.buttons)
        {
            EXPECT_EQ (t.muteButton.getBounds (), R (c.width - 31, 5, 16, 20));
            EXPECT_EQ (t.playButton.getBounds (), R (c.width - 16, 5, 16, 20)) << "overlaps M by one pixel";
        }
        if (c.stepper)
        {
            EXPECT_EQ (t.stepper.getBounds (), R (16, 5, 33, 20));
        }
        EXPECT_FALSE (t.driveKnob.isVisible ());
    }
}

TEST_F (KitFaceTest, PadTileExtrasNeedThreeRowsAndRoomBesideTheName)
{
    // Widths and heights sit on both sides of each limit: 71 and 69 for the third row, 125 and 124
    // for the knob. The sidechain pill and the knob come and go together here. The last case, 85 x
    // 49, is a tile that the face shows as lines unless it is set to always use pads; it keeps
    // neither M nor play.
    struct Case
    {
        int pad, w, h;
        bool sc, duck, drv, mute, muteOnTop;
    } cases[] = {
        { 0, 138, 71, true, false, true, true, true }, // the rows' pads
        { 0, 138, 69, false, false, false, true, true }, // two rows
        { 0, 125, 71, true, false, true, true, true },
        { 0, 124, 71, false, false, false, true, true }, // no room for the knob by "empty"
        { 1, 138, 71, false, true, true, true, true },
        { 2, 138, 71, false, true, true, true, true },
        { 3, 138, 71, false, false, true, true, true },
        { 7, 200, 80, false, false, true, true, true },
        { 3, 85, 71, false, false, false, true, false }, // beside the samples panel: M and play go down a row
        { 3, 85, 49, false, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pad) + " " + juce::String (c.w) + "x" + juce::String (c.h));
        auto& t = sized (face->tile (c.pad), PadTile::viewPad, c.w, c.h);
        EXPECT_EQ (t.sourceButton.isVisible (), c.sc);
        EXPECT_EQ (t.duckButton.isVisible (), c.duck);
        EXPECT_EQ (t.driveKnob.isVisible (), c.drv);
        EXPECT_EQ (t.muteButton.isVisible (), c.mute);
        EXPECT_EQ (t.playButton.isVisible (), c.mute);
        EXPECT_EQ (t.fader.getBottom (), c.h - 4);
        // The hit area is the full width above the fader and so also covers M, play and the pills.
        // Hence onPad has to exclude the visible buttons, and testing a point against hitArea
        // alone is not enough.
        EXPECT_EQ (t.hitArea, juce::Rectangle<int> (0, 0, c.w, t.fader.getY ()));
        if (c.mute)
        {
            EXPECT_EQ (t.playButton.getRight (), c.w - 4);
            // Both sides are booleans: M must lie on the top inner edge, 4 pixels down, exactly
            // when the case says so.
            EXPECT_EQ (t.muteButton.getY () == 4, c.muteOnTop);
            if (! c.muteOnTop)
            {
                EXPECT_EQ (t.stepper.getY (), t.muteButton.getY ()) << "the stepper goes down with them";
                EXPECT_EQ (t.fader.getX (), 4) << "the fader takes the bottom row whole";
            }
        }
        if (! c.muteOnTop)
        {
            // This also covers the tile that has no M and play at all, where the flag is false
            // because nothing stands beside the name.
            EXPECT_EQ (t.labelArea.getRight (), c.w - 4) << "the label takes the whole row";
        }
        if (c.drv)
        {
            // Knob and fader share a bottom edge with 3 pixels between them. In a tile 200 wide
            // the fader ends at 161 and the knob covers 164 to 196, which is the inner edge of 4.
            EXPECT_EQ (t.driveKnob.getBottom (), t.fader.getBottom ());
            EXPECT_EQ (t.driveKnob.getRight (), t.fader.getRight () + t.driveKnob.getWidth () + 3);
        }
    }
}

TEST_F (KitFaceTest, TileSizesPlayAndMuteAtTheRightInnerEdge)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        int width;
        R play, mute, source, label, knob, fader;
    };
    // A tile of the rows: M and play beside the name, SC KICK and the knob on
    // the middle row, the knob down to the bottom row's bottom. A pad as
    // large as the edit window's: SC KICK beside M, the knob 48 wide and 58
    // high (b = 92).
    const Case cases[] {
        { 200, R (180, 4, 16, 20), R (165, 4, 16, 20), R (4, 40, 59, 20), R (5, 4, 157, 20), R (164, 40, 32, 56),
            R (40, 76, 121, 20) },
        { 240, R (216, 4, 20, 20), R (197, 4, 20, 20), R (137, 4, 61, 20), R (5, 4, 129, 20), R (188, 38, 48, 58),
            R (40, 76, 145, 20) },
    };
    auto& t = face->tile (0);
    for (const auto& c : cases)
    {
        sized (t, PadTile::viewPad, c.width, 100);
        EXPECT_EQ (t.playButton.getBounds (), c.play) << c.width;
        EXPECT_EQ (t.muteButton.getBounds (), c.mute) << c.width;
        EXPECT_EQ (t.sourceButton.getBounds (), c.source) << c.width;
        EXPECT_EQ (t.labelArea, c.label) << c.width;
        EXPECT_EQ (t.driveKnob.getBounds (), c.knob) << c.width;
        EXPECT_EQ (t.fader.getBounds (), c.fader) << c.width;
    }
    // With only a fader there is no surface left to hit, so the hit area must be empty; otherwise
    // clicks beside the fader could play the pad.
    sized (t, PadTile::viewLevels, 90, 30);
    EXPECT_FALSE (t.stepper.isVisible ());
    EXPECT_TRUE (t.hitArea.isEmpty ());
    EXPECT_EQ (t.fader.getBounds (), juce::Rectangle<int> (0, 5, 90, 20));
    EXPECT_EQ (t.fader.label, "KICK");
}

TEST_F (KitFaceTest, FaceLaysTilesOutAndPicksPads)
{
    face->setBounds (0, 0, 493, 46);
    EXPECT_EQ (face->currentLayout ().view, PadTile::viewLevels);
    EXPECT_EQ (face->tile (3).view, PadTile::viewLevels);
    // Index 3 is the last column of the bottom row, so it lies at y 24 and not in the upper row.
    EXPECT_EQ (face->tile (3).getBounds (), juce::Rectangle<int> (368, 24, 120, 20));
    // The new view must reach the tiles at once, although the face's bounds have not changed.
    face->setAlwaysPads ();
    EXPECT_EQ (face->tile (3).view, PadTile::viewPad);
    face->setBounds (0, 0, 420, 100);
    // At 420 x 100 the pads are 100 x 44, with the upper row at y 4 to 48 and the lower at 52 to
    // 96. Points outside the face still go to the nearest pad, so (-40, 500) gives the bottom left
    // one and (1000, -5) the top right.
    EXPECT_EQ (face->padAt (10, 90), 0) << "kick is bottom left";
    EXPECT_EQ (face->padAt (10, 10), 4);
    EXPECT_EQ (face->padAt (-40, 500), 0);
    EXPECT_EQ (face->padAt (1000, -5), 7);
    EXPECT_TRUE (
        face->geometryText ().startsWith ("face 420x100 PAD pad 100x44 | 1:4,52 100x44 | 2:108,52 100x44 |"))
        << "tiles too narrow for the name and M and play lose M and play: " << face->geometryText ();
    // The text gives each pad's number from 1 and its place in the face, then only the controls
    // that are visible, placed within the tile. At 620 wide a pad is 150 wide, so M starts at 150
    // - 35 = 115 and play at 150 - 20 = 130. At 120 high the tile is 54 high and has two rows; at
    // 160 it is 74, and DRV and SC join the list.
    face->setBounds (0, 0, 620, 120);
    EXPECT_TRUE (face->geometryText ().startsWith (
        "face 620x120 PAD pad 150x54 | 1:4,62 150x54 M 115,4 16x20 PLAY 130,4 16x20 | 2:158,62 150x54 M "))
        << face->geometryText ();
    face->setBounds (0, 0, 620, 160);
    EXPECT_TRUE (face->geometryText ().contains (
        " | 1:4,82 150x74 M 115,4 16x20 PLAY 130,4 16x20 DRV 114,27 32x43 SC 4,27 59x20 | 2:"))
        << face->geometryText ();
    face->setBounds (0, 0, 0, 0);
    EXPECT_EQ (face->padAt (0, 0), -1);
}

// The face in every size the strip rows give it at the window's default
// size and narrower: each text reads at the floor; each pad's name, with its
// number where the tile writes it, and each fader's words are whole, a
// fader too narrow for every name writing its number; no control lies over
// the name or another control or leaves its tile; and every pad but in the
// faders-only view keeps its hit area, M and play.
TEST_F (KitFaceTest, InEverySizeOfTheRowsEveryTextReachesTheFloorWholeAndUncovered)
{
    struct Case
    {
        int width, height;
        bool named; // false: no arrangement holds every name (each fader writes its number)
    } cases[] = { { 572, 155, true }, { 362, 155, true }, { 272, 155, true }, { 572, 110, true }, { 362, 110, true },
        { 272, 110, true }, { 493, 91, true }, { 362, 91, true }, { 272, 91, true }, { 572, 46, true },
        { 493, 46, true }, { 362, 46, true }, { 272, 46, true }, { 220, 46, false } };
    PadInfo info[8];
    for (int j = 0; j < 8; ++j)
        info[j] = { PadInfo::loaded, "Kick", "kick.wav" };
    // One empty pad among the loaded ones brings the word "empty" into the check, since it needs
    // its own room in the tile.
    info[5] = { PadInfo::empty, "", "" };
    face->setPads (info);
    const auto& font = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
    // Widths are rounded up, so a word that sticks out by a fraction of a pixel counts as cut.
    const auto width = [&] (const juce::String& s) { return (int)std::ceil (theme::textWidth (font, s)); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        face->setBounds (0, 0, c.width, c.height);
        for (const auto& t : kobu::test::drawnTexts (*face))
            EXPECT_GE (t.ink, theme::kCapitalsFloor) << t.component << ": \"" << t.text << "\" at height " << t.height;
        const int view = face->currentLayout ().view;
        for (int pad = 0; pad < 8; ++pad)
        {
            auto& tile = face->tile (pad);
            SCOPED_TRACE (tile.name);
            if (view == PadTile::viewPad)
            {
                // Only a tile that reports numbered writes the number in its label area, so only
                // then does the number add to the width the area must hold.
                const auto words = tile.numbered () ? juce::String (pad + 1) + " " + tile.name : tile.name;
                EXPECT_LE (width (words), tile.labelArea.getWidth ()) << words << " is cut";
            }
            EXPECT_LE (width (tile.fader.label) + 8, tile.fader.getWidth ()) << tile.fader.label << " is cut";
            if (view == PadTile::viewLevels)
            {
                EXPECT_EQ (tile.fader.label, c.named ? tile.name : juce::String (pad + 1));
                // Both sides are booleans: the tooltip must start with the pad's name exactly when
                // the fader shows only the number. Without this, a face of numbers would leave no
                // way to read which pad is which.
                EXPECT_EQ (tile.fader.getTooltip ().startsWith (tile.name), !c.named) << "the name left to the tooltip";
            }
            EXPECT_EQ (tile.muteButton.isVisible (), view != PadTile::viewLevels);
            EXPECT_EQ (tile.playButton.isVisible (), view != PadTile::viewLevels);
            EXPECT_EQ (tile.hitArea.isEmpty (), view == PadTile::viewLevels);
            // The label area is painted by the tile and is not a child, so it is added by hand.
            // Each visible child is then compared with everything before it, which covers each
            // pair once.
            std::vector<juce::Rectangle<int>> taken;
            if (! tile.labelArea.isEmpty ())
                taken.push_back (tile.labelArea);
            for (auto* child : tile.getChildren ())
            {
                if (! child->isVisible ())
                    continue;
                const auto b = child->getBounds ();
                EXPECT_TRUE (tile.getLocalBounds ().contains (b)) << b.toString () << " leaves the tile";
                // M and play share their one-pixel borders.
                for (const auto& other : taken)
                    EXPECT_FALSE (other.reduced (1, 0).intersects (b)) << b.toString () << " lies over " << other.toString ();
                taken.push_back (b);
            }
        }
    }
}

TEST_F (KitFaceTest, TextsAndTooltipsFollowTheSampleAndView)
{
    // The pads from index 3 on keep PadInfo's defaults. In this PAD-sized face the faders carry
    // the sample's name, and the tooltip adds the file name, which may be longer or different.
    PadInfo info[8];
    info[0] = { PadInfo::loaded, "Hard", "Kick_Hard.wav" };
    info[1] = { PadInfo::empty, "", "" };
    info[2] = { PadInfo::missing, "Gone", "gone.wav" };
    face->setPads (info);
    auto& a = face->tile (0);
    auto& b = face->tile (1);
    auto& c = face->tile (2);
    EXPECT_EQ (a.fader.label, "Hard");
    EXPECT_EQ (b.fader.label, "empty");
    EXPECT_EQ (c.fader.label, "Gone");
    EXPECT_EQ (a.fader.textColour, theme::textBright);
    EXPECT_EQ (b.fader.textColour, theme::text);
    EXPECT_EQ (c.fader.textColour, theme::text);
    EXPECT_EQ (a.fader.getTooltip (), "Kick_Hard.wav");
    EXPECT_EQ (b.fader.getTooltip (), "");
    EXPECT_EQ (c.fader.getTooltip (), "missing: gone.wav");
    EXPECT_FALSE (c.fader.showFill);
    // The stepper's tooltips use the pad's name in lower case and add the current file only where
    // a sample is loaded.
    EXPECT_EQ (a.stepper.left.getTooltip (), juce::String ("Previous kick \xe2\x80\x94 now Kick_Hard.wav"));
    EXPECT_EQ (b.stepper.left.getTooltip (), "Previous snare");
    EXPECT_EQ (b.stepper.right.getTooltip (), "Next snare");
    EXPECT_EQ (a.getTooltip (), "");
    // At this height the faders hold the pad names in place of the sample names. A missing sample
    // puts "missing" there instead, and its name moves to the tile's tooltip, so the information
    // is kept in each view.
    face->setBounds (0, 0, 600, 60);
    EXPECT_EQ (c.fader.label, "missing");
    EXPECT_EQ (c.fader.textColour, theme::textBright);
    EXPECT_EQ (c.getTooltip (), "missing: Gone");
    EXPECT_EQ (a.fader.label, "KICK");
    EXPECT_EQ (face->tile (3).fader.label, "CLOSED HAT");
}

TEST_F (KitFaceTest, BindingFlashesNothingLaterHitsFlashOnce)
{
    show ();
    // The counts are already above zero before binding. setPlayer must take them as seen; if it
    // started from zero, all eight pads would flash whenever a strip changed its player.
    for (int j = 0; j < 8; ++j)
        ps.kit.padHits[j] = 5u + (uint32_t)j;
    face->setPlayer (&ps);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (face->tile (j).flash, 0.0f);

    // The audio thread only counts up, and refresh compares each count with the one it saw last. A
    // flash thus means that the count changed, not that a note is still sounding.
    ps.kit.padHits[2]++;
    face->refresh (-1);
    EXPECT_EQ (face->tile (2).flash, 1.0f);
    EXPECT_EQ (face->tile (1).flash, 0.0f);
    // Clearing the flash and stopping its timer by hand leaves a new hit as the only thing that
    // could light the pad again.
    face->tile (2).flash = 0.0f;
    face->tile (2).stopTimer ();
    face->refresh (-1);
    EXPECT_EQ (face->tile (2).flash, 0.0f) << "once per change";

    ps.kit.padMuted[3] = true;
    face->refresh (-1);
    EXPECT_TRUE (face->tile (3).muteButton.isActive ());
    ps.kit.padHits[3]++;
    face->refresh (-1);
    EXPECT_EQ (face->tile (3).flash, 0.0f) << "muted";

    PadInfo info[8];
    for (auto& p : info)
        p = { PadInfo::loaded, "x", "x.wav" };
    info[4].sampleState = PadInfo::empty;
    face->setPads (info);
    ps.kit.padHits[4]++;
    face->refresh (-1);
    EXPECT_EQ (face->tile (4).flash, 0.0f) << "not loaded";

    // refresh still records the count while the face is hidden and only leaves out the flash.
    // Otherwise the hit would light the pad late, when the face is shown again.
    face->setVisible (false);
    ps.kit.padHits[5]++;
    face->refresh (-1);
    EXPECT_EQ (face->tile (5).flash, 0.0f) << "not showing";
    face->setVisible (true);
    face->refresh (-1);
    EXPECT_EQ (face->tile (5).flash, 0.0f) << "the hit was seen while hidden";

    // flashPad works without a hit count. Indices outside 0 to 7 must be ignored before they reach
    // the tile array, which tile itself does not check.
    face->flashPad (6);
    EXPECT_EQ (face->tile (6).flash, 1.0f);
    face->flashPad (8);
    face->flashPad (-1);
    // The decay runs on the tile's timer, so the message loop has to turn before the value can
    // reach zero.
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return face->tile (6).flash == 0.0f; }))
        << "the flash decays";
}

TEST_F (KitFaceTest, RefreshMirrorsThePlayer)
{
    // Gain 0.75 divided by 1.5 is fader position 0.5, the inverse of what an edit writes. Key
    // source 2 is off, which reaches the ducking tiles as sourceOff without clearing their duck
    // flag.
    ps.kit.padVolume[0].value = 0.75f;
    ps.kit.padDrive[1].value = 0.4f;
    ps.kit.keySource = 2;
    ps.kit.padDuck[1] = true;
    ps.clipState = 2;
    EXPECT_FALSE (face->setPlayer (&ps)) << "every pad on and sounding";
    EXPECT_FLOAT_EQ (face->tile (0).fader.value, 0.5f);
    EXPECT_FLOAT_EQ (face->tile (1).driveKnob.value, 0.4f);
    EXPECT_EQ (face->tile (0).sourceButton.getText (), "SC OFF");
    EXPECT_FALSE (face->tile (0).sourceButton.isActive ());
    EXPECT_TRUE (face->tile (1).duck);
    EXPECT_TRUE (face->tile (1).sourceOff);
    EXPECT_TRUE (face->tile (0).running);
    EXPECT_TRUE (face->tile (0).playButton.isActive ());

    // refresh runs on every frame tick, so a tile may repaint only when something it shows has
    // changed.
    const int repaints = face->tile (0).repaintCount ();
    face->refresh (-1);
    EXPECT_EQ (face->tile (0).repaintCount (), repaints) << "nothing changed";

    // 9.0 / 1.5 would be 6, far past the fader's end.
    ps.kit.padVolume[0].value = 9.0f;
    face->refresh (-1);
    EXPECT_FLOAT_EQ (face->tile (0).fader.value, 1.0f) << "clamped";
}

TEST_F (KitFaceTest, PlayStatesAndTheBlink)
{
    face->setPlayer (&ps);
    ps.clipState = 2;
    // Bit 0 is missing from the wanted mask and bit 7 from the sounding one, while the six between
    // are set in both. This gives one stopping pad, one starting pad and six that play.
    ps.kit.padPlaying = (uint16_t)0x00FE; // pad 1 switched off, still sounding
    ps.kit.padsInEffect = (uint8_t)0x7F; // pad 8 switched on, not sounding yet
    auto& kick = face->tile (0);
    auto& cymbal = face->tile (7);
    EXPECT_TRUE (face->refresh (0));
    EXPECT_EQ (kick.playState, PadTile::stopping);
    EXPECT_EQ (cymbal.playState, PadTile::starting);
    EXPECT_EQ (face->tile (3).playState, PadTile::playing);
    EXPECT_EQ (kick.playButton.getGlyph (), kobu::ui::Pill::glyphPlay);
    EXPECT_EQ (cymbal.playButton.getGlyph (), kobu::ui::Pill::glyphPlayOutline);
    EXPECT_FALSE (cymbal.blink);
    EXPECT_TRUE (kick.playButton.isActive ());
    // The phase is the tick divided by 4, odd or even: ticks 0 to 3 are the plain phase, 4 to 7
    // the blinking one, and 8 is plain again.
    face->refresh (4); // ticks 4..7 are the blink's second phase
    EXPECT_TRUE (cymbal.blink);
    EXPECT_FALSE (kick.playButton.isActive ()) << "a stopping pad goes dark while blinking";
    face->refresh (8);
    EXPECT_FALSE (cymbal.blink);

    // The face's own count: four calls per phase.
    std::vector<bool> phases;
    // These nine calls run as counts 1 to 9, so the first phase shows only three times. The calls
    // with an explicit tick above did not move the face's own count.
    for (int i = 0; i < 9; ++i)
    {
        face->refresh (-1);
        phases.push_back (cymbal.blink);
    }
    EXPECT_EQ (phases, (std::vector<bool> { false, false, false, true, true, true, true, false, false }));

    // With both masks full no pad waits, so refresh returns false. The next pair clears bits 0 to
    // 3 in both masks at once, which is stopped rather than stopping.
    ps.kit.padPlaying = (uint16_t)0x00FF;
    ps.kit.padsInEffect = (uint8_t)0xFF;
    EXPECT_FALSE (face->refresh (-1));
    ps.kit.padPlaying = (uint16_t)0x00F0;
    ps.kit.padsInEffect = (uint8_t)0xF0;
    face->refresh (-1);
    EXPECT_EQ (kick.playState, PadTile::stopped);
    EXPECT_EQ (kick.playButton.getGlyph (), kobu::ui::Pill::glyphPlayOutline);
    EXPECT_FALSE (kick.playButton.isActive ());
}

TEST_F (KitFaceTest, EditsWriteThePlayer)
{
    face->setPlayer (&ps);
    auto& snare = face->tile (1);

    // The second argument makes the fader report the change as a gesture would. The face turns 0.5
    // into gain 0.5 * 1.5 = 0.75, stores it, then reports the edit. A double click returns to 2/3,
    // which is gain 1.
    snare.fader.setValue (0.5f, true);
    EXPECT_FLOAT_EQ (ps.kit.padVolume[1].value.load (), 0.75f);
    EXPECT_EQ (edits, std::vector<int> { 1 });
    snare.fader.mouseDoubleClick (kobu::test::mouseAt (snare.fader, { 5, 5 }));
    EXPECT_FLOAT_EQ (snare.fader.value, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (ps.kit.padVolume[1].value.load (), 1.0f);
    EXPECT_EQ (edits.size (), 2u);
    EXPECT_EQ (KitFace::levelText (snare.fader.value), "0.0dB");

    // Bit 8 shares the word with the eight pad bits, so a play switch must flip its own bit and
    // keep the rest: 0x1FF without bit 1 is 0x1FD. Writing back an eight-bit mask would lose the
    // request.
    ps.kit.padPlaying = (uint16_t)0x01FF; // with the kit's snap request
    snare.playButton.onClick ();
    EXPECT_EQ (ps.kit.padPlaying.load (), 0x01FD) << "only bit 1 flips";
    EXPECT_EQ (snare.playState, PadTile::stopping) << "recomputed at once";
    snare.playButton.onClick ();
    EXPECT_EQ (ps.kit.padPlaying.load (), 0x01FF);

    snare.driveKnob.setValue (0.3f, true);
    EXPECT_FLOAT_EQ (ps.kit.padDrive[1].value.load (), 0.3f);
    EXPECT_EQ (snare.driveKnob.textFromValue (0.3f), "30%");

    // The four edits are the fader move, the double click, the drive and the duck. The two play
    // clicks and the mute changed the player as well but are not reported as edits.
    snare.muteButton.onClick ();
    EXPECT_TRUE (ps.kit.padMuted[1].load ());
    EXPECT_FALSE (snare.fader.showFill);
    snare.duckButton.onClick ();
    EXPECT_TRUE (ps.kit.padDuck[1].load ());
    EXPECT_EQ (edits.size (), 4u) << "drive and duck are edits, mute is not";
    snare.stepper.onStep (1);
    EXPECT_EQ (steps, (std::vector<std::pair<int, int>> { { 1, 1 } }));
    EXPECT_TRUE (hits.empty ());
}

TEST_F (KitFaceTest, ClicksOnButtonsNeverPlayThePad)
{
    show ();
    face->setPlayer (&ps);
    auto& kick = face->tile (0);
    ASSERT_TRUE (kick.muteButton.isVisible ());
    const auto m = centreOf (kick.muteButton);
    EXPECT_FALSE (kick.onPad (m));
    // The event goes straight to the tile's own handler, as JUCE would normally hand it to the
    // button on top. This shows that the tile itself refuses a press there.
    kick.mouseDown (kobu::test::mouseAt (kick, m));
    EXPECT_TRUE (hits.empty ());
    // The point lies below the name row and above the fader. The ASSERT guards the rest of the
    // test: if a layout change put a button here, the missing hit would look like a fault in the
    // mouse handling.
    const auto body = kick.hitArea.getTopLeft () + juce::Point<int> (20, 25);
    ASSERT_TRUE (kick.onPad (body));
    kick.mouseDown (kobu::test::mouseAt (kick, body));
    EXPECT_TRUE (kick.pressed);
    kick.mouseUp (kobu::test::mouseAt (kick, body));
    EXPECT_FALSE (kick.pressed);
    EXPECT_EQ (hits, std::vector<int> { 0 });

    PadInfo info[8];
    // Index 1 keeps PadInfo's default state, which serves as the empty pad; index 0 is the missing
    // one.
    info[0] = { PadInfo::missing, "Gone", "gone.wav" };
    face->setPads (info);
    kick.mouseDown (kobu::test::mouseAt (kick, body));
    face->tile (1).mouseDown (kobu::test::mouseAt (face->tile (1), body));
    EXPECT_EQ (hits.size (), 1u) << "missing and empty pads do not play";
}

TEST_F (KitFaceTest, SourceCyclesAndOffDimsTheDucks)
{
    face->setPlayer (&ps);
    ps.kit.padDuck[1] = true;
    ps.kit.padDuck[2] = true;
    face->refresh (-1);
    auto& kick = face->tile (0);
    std::vector<juce::String> texts;
    for (int i = 0; i < 3; ++i)
    {
        kick.sourceButton.onClick ();
        texts.push_back (kick.sourceButton.getText ());
        // The source steps 0, 1, 2 and back to 0, so after the second click (i == 1) it is off.
        // The duck flags must survive this, so that turning the source on again brings back the
        // same ducking pads. JUCE keeps a component's alpha in eight bits, so 0.38 comes back as
        // 97 / 255, and the check needs a tolerance.
        if (i == 1)
        {
            EXPECT_EQ (ps.kit.keySource.load (), 2);
            for (int k : { 1, 2 })
            {
                EXPECT_TRUE (face->tile (k).sourceOff);
                EXPECT_NEAR (face->tile (k).duckButton.getAlpha (), 0.38f, 0.005f);
                EXPECT_TRUE (ps.kit.padDuck[k].load ()) << "the flag stays";
                EXPECT_TRUE (face->tile (k).duckButton.isActive ());
            }
        }
    }
    EXPECT_EQ (texts, (std::vector<juce::String> { "SC KIT", "SC OFF", "SC KICK" }));
    EXPECT_EQ (ps.kit.keySource.load (), 0);
    EXPECT_FLOAT_EQ (face->tile (1).duckButton.getAlpha (), 1.0f);
    EXPECT_EQ (edits, (std::vector<int> { 0, 0, 0 }));
}

TEST_F (KitFaceTest, WithoutAPlayerNothingIsWritten)
{
    // The player exists here but is never bound. Each control must check for a bound player before
    // it writes or reports, and even the stepper, which writes nothing to a player itself, stays
    // silent. The masks below are the player's defaults.
    ps.kit.padVolume[0].value = 0.3f;
    EXPECT_FALSE (face->refresh (-1));
    auto& kick = face->tile (0);
    kick.fader.setValue (0.2f, true);
    kick.fader.mouseDoubleClick (kobu::test::mouseAt (kick.fader, { 5, 5 }));
    kick.playButton.onClick ();
    kick.driveKnob.setValue (0.9f, true);
    kick.sourceButton.onClick ();
    face->tile (1).duckButton.onClick ();
    kick.muteButton.onClick ();
    kick.stepper.onStep (-1);
    EXPECT_TRUE (edits.empty ());
    EXPECT_TRUE (steps.empty ());
    EXPECT_FLOAT_EQ (ps.kit.padVolume[0].value.load (), 0.3f);
    EXPECT_EQ (ps.kit.padPlaying.load (), 0x00FF);
    EXPECT_FALSE (ps.kit.padMuted[0].load ());
    EXPECT_EQ (ps.kit.keySource.load (), 0);
}

TEST_F (KitFaceTest, MapTargetsPerPad)
{
    kobu::ui::MapRegistry registry;
    // The targets are registered before a player is bound and must work for whichever one is bound
    // when they are used. They therefore look the player up on each call, and registering once is
    // enough for the life of the face.
    face->registerMapTargets (registry, "s3.", "STRIP 3");
    std::vector<std::string> ids;
    for (const auto& t : registry.targets ())
        if (t.id.rfind ("s3.pad1", 0) == 0 || t.id.rfind ("s3.pad2", 0) == 0
            || t.id.rfind ("s3.pad4", 0) == 0)
            ids.push_back (t.id);
    EXPECT_EQ (ids,
        (std::vector<std::string> { "s3.pad1prev", "s3.pad1next", "s3.pad1level", "s3.pad1mute",
            "s3.pad1play", "s3.pad1drive", "s3.pad1src", "s3.pad2prev", "s3.pad2next", "s3.pad2level",
            "s3.pad2mute", "s3.pad2play", "s3.pad2drive", "s3.pad2duck", "s3.pad4prev", "s3.pad4next",
            "s3.pad4level", "s3.pad4mute", "s3.pad4play", "s3.pad4drive" }));
    // Each pad has six targets: previous, next, level, mute, play and drive. The three more are
    // the kick's source and the snare's and clap's ducks, which makes 51.
    EXPECT_EQ (registry.targets ().size (), 6u * 8u + 3u);
    EXPECT_NE (registry.find ("s3.pad3duck"), nullptr);
    EXPECT_EQ (registry.find ("s3.pad3src"), nullptr);
    EXPECT_EQ (registry.find ("s3.pad1duck"), nullptr);
    EXPECT_EQ (registry.find ("s3.pad4play")->label, "CLOSED HAT PLAY");
    EXPECT_EQ (registry.find ("s3.pad1src")->label, "KICK SC SOURCE");
    EXPECT_EQ (registry.find ("s3.pad5play")->widget, &face->tile (4).playButton);

    // No player: reads 0 and ignores writes.
    EXPECT_EQ (registry.value ("s3.pad5play"), 0.0f);
    registry.set ("s3.pad5play", 0.0f);
    EXPECT_EQ (ps.kit.padPlaying.load (), 0x00FF);

    face->setPlayer (&ps);
    // Pad 5 is bit 4, so switching it off turns 0x1FF into 0x1EF and keeps bit 8. A value from 0.5
    // up is on. The target reads the wanted mask, so it shows 0 at once even though the pad may
    // still be sounding.
    ps.kit.padPlaying = (uint16_t)0x01FF;
    EXPECT_EQ (registry.value ("s3.pad5play"), 1.0f);
    registry.set ("s3.pad5play", 0.2f);
    EXPECT_EQ (ps.kit.padPlaying.load (), 0x01EF);
    EXPECT_EQ (registry.value ("s3.pad5play"), 0.0f);
    registry.set ("s3.pad5play", 0.5f);
    EXPECT_EQ (ps.kit.padPlaying.load (), 0x01FF);

    // Previous and next act as triggers and go to the owner as steps of -1 and 1, just as the
    // arrows do. Level passes through the fader's scale, so 0.5 is stored as 0.75.
    registry.set ("s3.pad2next", 1.0f);
    registry.set ("s3.pad2prev", 1.0f);
    EXPECT_EQ (steps, (std::vector<std::pair<int, int>> { { 1, 1 }, { 1, -1 } }));
    registry.set ("s3.pad1level", 0.5f);
    EXPECT_FLOAT_EQ (ps.kit.padVolume[0].value.load (), 0.75f);
    registry.set ("s3.pad1mute", 1.0f);
    EXPECT_TRUE (ps.kit.padMuted[0].load ());
}

TEST_F (KitFaceTest, DropTargetRepaintsOnlyWhatChanges)
{
    const auto counts = [this]
    {
        std::vector<int> n;
        for (int j = 0; j < 8; ++j)
            n.push_back (face->tile (j).repaintCount ());
        return n;
    };
    const auto before = counts ();
    // A drag reports its position many times, so the same pad with the same hint must cost no
    // repaint. A change repaints only the tiles whose highlight changes.
    face->setDropTarget (-1, "drop");
    EXPECT_EQ (counts (), before) << "nothing was highlighted";
    face->setDropTarget (2, "Drop on CLAP");
    auto after = counts ();
    EXPECT_EQ (after[2], before[2] + 1);
    EXPECT_EQ (after[1], before[1]);
    EXPECT_TRUE (face->tile (2).dropTarget);
    EXPECT_EQ (face->tile (2).dropHint, "Drop on CLAP");
    face->setDropTarget (2, "Drop on CLAP");
    EXPECT_EQ (counts (), after);
    face->setDropTarget (-1, "");
    EXPECT_FALSE (face->tile (2).dropTarget);
    EXPECT_EQ (face->droppingOn (), -1);
}

// ---- on screen --------------------------------------------------------------------

TEST_F (KitFaceTest, ScreenShowsMissingPadsAndTheDropTarget)
{
    for (int mode : { 0, 1 })
    {
        useMode (mode);
        // The faces are built inside the loop, after the mode is set, so nothing they took from
        // the theme is left over from the pass before.
        KitFace sheetFace (theme::stripHues[2]);
        sheetFace.setBounds (0, 0, 600, 200);
        PadInfo info[8];
        for (int j = 0; j < 8; ++j)
            info[j] = { PadInfo::loaded, "Sample " + juce::String (j + 1), "s.wav" };
        info[1] = { PadInfo::missing, "Gone", "gone.wav" };
        info[5] = { PadInfo::empty, "", "" };
        sheetFace.setPads (info);
        ps.kit.padMuted[3] = true;
        // Bit 7 is clear, so the last pad is switched off in the picture while the others are on.
        ps.kit.padPlaying = (uint16_t)0x007F;
        sheetFace.setPlayer (&ps);
        sheetFace.setDropTarget (6, "Drop on TOM");

        juce::Component sheet;
        // The height is the PAD face's 200, a gap of 4, the lines' 50, a gap of 2 and the faders'
        // 46, so the faces never overlap in the picture. The line face has no player, so it also
        // shows how an unbound face looks.
        sheet.setSize (600, 302);
        sheet.addAndMakeVisible (sheetFace);
        KitFace line (theme::stripHues[2]);
        line.setBounds (0, 204, 600, 50);
        line.setPads (info);
        sheet.addAndMakeVisible (line);
        KitFace levels (theme::stripHues[2]);
        levels.setBounds (0, 256, 493, 46);
        levels.setPads (info);
        levels.setPlayer (&ps);
        sheet.addAndMakeVisible (levels);

        const auto image = kobu::test::snapshot (sheet);
        const auto snare = sheetFace.tile (1).getBounds ();
        // The single pixels are compared with dark-mode colours, so they are read in that mode
        // only. The golden picture below covers both.
        if (mode == 0)
        {
            // The missing pad's red outline and its word in red.
            const auto red = juce::Colour (0xFFED5A6D);
            EXPECT_EQ (image.getPixelAt (snare.getX () + snare.getWidth () / 2, snare.getY ()), red);
            EXPECT_EQ (image.getPixelAt (snare.getX (), snare.getY () + snare.getHeight () / 2), red);
            // labelArea is relative to its tile, so it is moved into the sheet first.
            // removeFromRight returns the cut-off piece and shrinks this copy, not the tile's own
            // rectangle; the rightmost 50 pixels hold the word.
            auto label = sheetFace.tile (1).labelArea + snare.getPosition ();
            EXPECT_GT (kobu::test::countPixels (image, label.removeFromRight (50),
                           [&] (juce::Colour c) { return c.getRed () > 200 && c.getGreen () < 130; }),
                8);

            // The drop target: tint at 0x33 over the body, 2-px outline, hint box.
            const auto tom = sheetFace.tile (6).getBounds ();
            const auto tint = theme::adapt (theme::stripHues[2]);
            for (int d : { 0, 1 })
                EXPECT_EQ (image.getPixelAt (tom.getX () + d, tom.getCentreY () - 30), tint) << d;
            const auto inside = image.getPixelAt (tom.getX () + 5, tom.getY () + 30);
            const auto expected = theme::panel.overlaidWith (tint.withAlpha ((juce::uint8)0x33));
            // 0x33 is a fifth of full opacity. The sum over the three channels may be off by 6,
            // because blending rounds each channel.
            EXPECT_LE (std::abs (inside.getRed () - expected.getRed ())
                    + std::abs (inside.getGreen () - expected.getGreen ())
                    + std::abs (inside.getBlue () - expected.getBlue ()),
                6);
            EXPECT_EQ (image.getPixelAt (tom.getX () + 8, tom.getCentreY ()), tint) << "hint box";
        }
        EXPECT_TRUE (kobu::test::matchesGolden (image,
            kobu::test::goldenFolder ("app/src/scenes/golden")
                .getChildFile (juce::String ("kitface-") + (mode == 0 ? "dark" : "light") + ".png")));
        ps.kit.padMuted[3] = false;
    }
}
} // namespace
