#include "StripRowTesting.h"

#include "look/TextInkTesting.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::StripComponent;
using StripLayoutTest = kobu::test::StripRowTest;

TEST_F (StripLayoutTest, TheRailFitsAsManyRowsAsStayReadable)
{
    // One column while its nine rows stay at the type floor's least row;
    // lower, two columns of five (EQ, filter and pitch; the sends and the
    // play button); lower still one column that keeps its first faders.
    struct Case
    {
        int h, columns, rows, rowHeight, play;
        int faders; // shown, from HIGH on
    };
    const Case cases[] = { { 200, 1, 9, 17, 36, 8 }, { 128, 2, 5, 24, 26, 8 }, { 50, 1, 2, 13, 20, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.h);
        ASSERT_EQ (StripComponent::railColumns (c.h, 700), c.columns);
        const int width = StripComponent::railWidth (c.h, 700);
        EXPECT_EQ (width, c.columns == 1 ? StripComponent::kRailColumnWidth
                                         : StripComponent::kRailColumnWidth + StripComponent::kRailSendsWidth - 1);
        row->layoutRail ({ 0, 0, width, c.h });
        EXPECT_EQ (row->railRowCount(), c.rows);
        EXPECT_EQ (row->railRowSize(), c.rowHeight);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (row->railFader (i).isVisible(), i < c.faders) << i;
            if (i < c.faders)
            {
                EXPECT_EQ (row->railFader (i).getHeight(), c.rowHeight + 2) << i;
                // The sends stand in the second column.
                EXPECT_EQ (row->railFader (i).getX(), c.columns == 2 && i >= 4 ? StripComponent::kRailColumnWidth - 1 : 0)
                    << i;
            }
        }
        EXPECT_TRUE (row->controlRow().pitchField->isVisible());
        EXPECT_EQ (row->playPill().getHeight(), c.play + 2);
        // The volume fader beside the columns, its caption band one row high.
        EXPECT_EQ (row->volume().getBounds(), juce::Rectangle<int> (width - 1, 0, 25, c.h));
        EXPECT_EQ (row->volume().caption, "VOL");
        EXPECT_EQ (row->volume().captionHeight, juce::jmin (c.rowHeight, 17));
    }
    // Too low for any row: the play button alone.
    row->layoutRail ({ 0, 0, StripComponent::railWidth (30, 700), 30 });
    EXPECT_EQ (row->railRowCount(), 0);
    EXPECT_FALSE (row->controlRow().pitchField->isVisible());
    // A row too narrow for two columns keeps one of the rows that reach
    // the floor: at 128 pixels the EQ, the filter and DLY, then the pitch.
    EXPECT_EQ (StripComponent::railColumns (128, 599), 1);
    row->layoutRail ({ 0, 0, StripComponent::railWidth (128, 599), 128 });
    EXPECT_EQ (row->railRowCount(), 6);
    EXPECT_GE (row->railRowSize(), StripComponent::kRailLeastRow);
    EXPECT_TRUE (row->railFader (4).isVisible());
    EXPECT_FALSE (row->railFader (5).isVisible());
    EXPECT_TRUE (row->controlRow().pitchField->isVisible());
}

TEST_F (StripLayoutTest, TheRollRowShowsWhatFitsItsWidth)
{
    struct Case
    {
        int width, mode;
        bool quant, twice, half, view, rows;
    };
    const Case cases[] = {
        { 150, kobu::ModeOneShot, true, true, true, false, false },
        { 340, kobu::ModeOneShot, true, true, true, true, true },
        { 340, kobu::ModeKit, true, true, true, true, false },
        { 120, kobu::ModeOneShot, true, false, false, false, false },
        { 30, kobu::ModeOneShot, false, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " mode " + juce::String (c.mode));
        bind (c.mode);
        row->layoutRollRow ({ 0, 0, c.width, 40 }, true);
        EXPECT_EQ (row->rollRowControl (0).isVisible(), c.quant);
        EXPECT_EQ (row->rollRowControl (1).isVisible(), c.twice);
        EXPECT_EQ (row->rollRowControl (2).isVisible(), c.half);
        EXPECT_EQ (row->rollRowControl (3).isVisible(), c.view);
        EXPECT_EQ (row->rollRowControl (4).isVisible(), c.rows);
        for (int i = 0; i < 5; ++i)
            if (row->rollRowControl (i).isVisible())
            {
                EXPECT_EQ (row->rollRowControl (i).getHeight(), 24);
                EXPECT_EQ (row->rollRowControl (i).getY(), 8);
                EXPECT_LE (row->rollRowControl (i).getRight(), c.width);
                // Each name and value at the type floor, ×2 and ×½ too.
                for (const auto& t : kobu::test::drawnTexts (row->rollRowControl (i)))
                    EXPECT_GE (t.ink, theme::kCapitalsFloor) << i << ": \"" << t.text << "\" at " << t.height;
            }
    }
    row->layoutRollRow ({ 0, 0, 340, 40 }, false);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (row->rollRowControl (i).isVisible());
}

TEST_F (StripLayoutTest, TooSmallARowKeepsItsLayout)
{
    bind (kobu::ModeOneShot);
    row->setSize (700, 120);
    const auto engine = row->engineViewArea();
    const auto gear = row->gear().getBounds();
    row->setSize (213, 120);
    EXPECT_EQ (row->engineViewArea(), engine);
    EXPECT_EQ (row->gear().getBounds(), gear);
    row->setSize (700, 44);
    EXPECT_EQ (row->engineViewArea(), engine);
}

TEST_F (StripLayoutTest, EngineViewAndRollStandSideBySideOnlyWithRoomForBoth)
{
    struct Case
    {
        int mode, width, height;
        bool beside;
        int reason;
    };
    // The roll needs its least notes and its key column, wide enough for
    // its names at the type floor, beside the engine view's least width and
    // the split; and the engine view takes half when that is more.
    const int rail = StripComponent::railSpan (140, 1200);
    const auto least = [rail] (int engine, int roll) { return rail + std::max (engine + 1 + roll, 2 * roll); };
    const int kit = least (308, 194 + kobu::ui::RollGeometry::keyColumnFor (true));
    const int oneShot = least (200, 160 + kobu::ui::RollGeometry::keyColumnFor (false));
    const Case cases[] = {
        { kobu::ModeKit, kit, 140, true, 0 },
        { kobu::ModeKit, kit - 1, 140, false, 4 },
        { kobu::ModeOneShot, oneShot, 140, true, 0 },
        { kobu::ModeOneShot, oneShot - 1, 140, false, 4 },
        { kobu::ModeLoop, 1200, 140, false, 2 },
        { kobu::ModeOneShot, 1200, 100, false, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " mode " + juce::String (c.mode));
        bind (c.mode);
        row->setEditRowOpen (false);
        row->setRollBeside (true);
        row->setSize (c.width, c.height);
        EXPECT_EQ (row->doesRollFit(), c.beside);
        EXPECT_EQ (row->besideReason(), c.reason);
        EXPECT_EQ (row->viewSwitchControl().leftLabel, c.beside ? "ENGINE CONTROLS" : "ENGINE VIEW");
        EXPECT_EQ (row->viewSwitchControl().rightLabel, c.beside ? "PIANO ROLL CONTROLS" : "PIANO ROLL");
        if (c.beside)
        {
            EXPECT_EQ (row->engineViewWidth() + 1 + row->rollViewWidth(), c.width - rail);
            EXPECT_TRUE (row->viewSwitchControl().engineLit && row->viewSwitchControl().rollLit);
            EXPECT_TRUE (row->pianoRoll()->isVisible());
        }
        row->setSize (10, 10); // the next case lays out from scratch
    }
    bind (kobu::ModeOneShot);
    row->setRollBeside (false);
    row->setSize (1200, 140);
    EXPECT_EQ (row->besideReason(), 1);
}

TEST_F (StripLayoutTest, SideBySideTheEditRowHoldsTheControlsOfTheChosenView)
{
    bind (kobu::ModeOneShot);
    row->setEditRowOpen (true);
    row->setRollBeside (true);
    row->setSize (1094, 160);
    ASSERT_TRUE (row->doesRollFit());
    auto& controls = row->controlRow();
    struct Case
    {
        bool rollChosen;
        bool engineControls, rollControls;
    };
    for (const auto& c : { Case { false, true, false }, Case { true, false, true }, Case { false, true, false } })
    {
        SCOPED_TRACE (c.rollChosen);
        row->showRoll (c.rollChosen);
        EXPECT_TRUE (row->pianoRoll()->isVisible()) << "the roll stays beside the engine view";
        EXPECT_TRUE (row->waveformView()->isVisible());
        EXPECT_EQ (controls.gatePill->isVisible(), c.engineControls);
        EXPECT_EQ (row->rollRowControl (0).isVisible(), c.rollControls) << "QUANT";
        EXPECT_EQ (row->rollRowControl (3).isVisible(), c.rollControls) << "VIEW";
        EXPECT_TRUE (controls.recordButton->isVisible()) << "the take controls stay in both";
    }
    // Alone, the roll in place of the engine view brings its controls too.
    row->setRollBeside (false);
    row->showRoll (true);
    EXPECT_FALSE (row->waveformView()->isVisible());
    EXPECT_TRUE (row->rollRowControl (0).isVisible());
    EXPECT_FALSE (controls.gatePill->isVisible());
}

TEST_F (StripLayoutTest, ALargeSplitShareStopsAtTheLargestEngineWidth)
{
    bind (kobu::ModeOneShot);
    row->setRollBeside (true);
    row->setSplitShare (0.9);
    row->setSize (1094, 140);
    ASSERT_TRUE (row->doesRollFit());
    const int C = 1094 - StripComponent::railSpan (140, 1094);
    const int keys = kobu::ui::RollGeometry::keyColumnFor (false);
    EXPECT_EQ (row->engineViewWidth(), C - keys - 161);
    EXPECT_GE (row->rollViewWidth(), 160 + keys);
    row->setSplitShare (0.3);
    EXPECT_EQ (row->engineViewWidth(), (int) std::lround ((C - 1) * 0.3));
    row->setSplitShare (-1.0);
    EXPECT_EQ (row->engineViewWidth(), (C - 1) / 2);
}

TEST_F (StripLayoutTest, AMirroredRowHasItsRailAtTheLeft)
{
    for (const bool mirrored : { false, true })
    {
        SCOPED_TRACE (mirrored);
        StripComponent r (mirrored ? 3 : 2);
        kobu::PlayerState p;
        p.mode = kobu::ModeOneShot;
        r.setPlayer (&p, mirrored ? 3 : 2);
        r.setMirrored (mirrored);
        r.setSize (700, 120);
        const int span = StripComponent::railSpan (120, 700);
        EXPECT_EQ (r.railLineArea(), juce::Rectangle<int> (mirrored ? span - 1 : 700 - span, 0, 1, 120));
        EXPECT_EQ (r.railFader (0).getX(), mirrored ? 0 : 700 - span);
        EXPECT_EQ (r.engineViewArea().getX(), mirrored ? span : 0);
        // The header starts after the rail line of a mirrored row.
        EXPECT_GE (r.instrumentPill().getX(), mirrored ? span - 1 : 0);
        EXPECT_LE (r.gear().getRight(), mirrored ? 701 : 700 - span + 2);
        const auto image = kobu::test::snapshot (r);
        const auto hue = r.stripColour();
        EXPECT_EQ (image.getPixelAt (0, 60), hue) << "the left frame line";
        EXPECT_EQ (image.getPixelAt (699, 60) == hue, mirrored) << "the right frame line";
    }
}

TEST_F (StripLayoutTest, AFoldedHeaderKeepsTheBadgeAndTabOnTop)
{
    bind (kobu::ModeOneShot);
    row->setSize (700, 120);
    row->setTopRowClosed (true);
    EXPECT_TRUE (row->badgeCellPiece().isVisible());
    EXPECT_TRUE (row->headerTabPiece().isVisible());
    EXPECT_FALSE (row->headerShadePiece().isVisible());
    // The tab runs from the view switch to the row's end.
    EXPECT_EQ (row->headerTabPiece().getX(), row->viewSwitchControl().getX());
    // The tab's children come after it, so they are drawn over it.
    const int tab = row->getIndexOfChildComponent (&row->headerTabPiece());
    EXPECT_GT (row->getIndexOfChildComponent (&row->gear()), tab);
    EXPECT_GT (row->getIndexOfChildComponent (&row->viewSwitchControl()), tab);
    // The waveform covers the header, behind the pieces that stay on top.
    auto& wave = *row->waveformView();
    EXPECT_TRUE (wave.isVisible());
    EXPECT_EQ (wave.getY(), 0);
    EXPECT_EQ (wave.getBottom(), row->engineViewArea().getBottom());
    const int under = row->getIndexOfChildComponent (&wave);
    for (juce::Component* top : { &row->badgeCellPiece(), &row->headerTabPiece(), (juce::Component*) &row->gear(),
             (juce::Component*) &row->viewSwitchControl(), (juce::Component*) &row->instrumentPill() })
        EXPECT_GT (row->getIndexOfChildComponent (top), under) << top->getComponentID();
    // A KIT player does not fold: the shade covers the header instead.
    ps.mode = kobu::ModeKit;
    row->refresh();
    EXPECT_FALSE (row->badgeCellPiece().isVisible());
    EXPECT_TRUE (row->headerShadePiece().isVisible());
}

TEST_F (StripLayoutTest, TheViewChipsActOnTheShownView)
{
    bind (kobu::ModeOneShot);
    row->setRollBeside (false);
    row->setSize (700, 140);
    EXPECT_FALSE (row->chipsActOnRoll());
    EXPECT_TRUE (row->viewChip (0).isVisible());
    row->showRoll (true);
    EXPECT_TRUE (row->chipsActOnRoll());
    EXPECT_TRUE (row->viewSwitchControl().rollLit);
    EXPECT_FALSE (row->viewSwitchControl().engineLit);
    // The chips stand 6 pixels inside the right edge of the content.
    EXPECT_EQ (row->viewChip (0).getRight(), 700 - StripComponent::railSpan (140, 700) - 6);
    EXPECT_EQ (row->viewChip (0).getY(), 37 + 4);
    // Too low: no chips.
    row->setSize (700, 100);
    EXPECT_FALSE (row->viewChip (0).isVisible());
}
// The view chips stand over the sample's right edge: the sample is fitted
// and drawn left of them, nothing of it under the column; without the chips
// it takes the whole width again.
TEST_F (StripLayoutTest, TheSampleIsDrawnLeftOfTheViewChips)
{
    bind (kobu::ModeOneShot);
    row->setRollBeside (false);
    row->setSize (700, 140);
    auto& wave = *row->waveformView();
    ASSERT_TRUE (wave.isVisible());
    ASSERT_TRUE (row->viewChip (0).isVisible());
    constexpr int kFrames = 48000;
    wave.setSample (std::make_shared<const kobu::SampleData> ("loud", "/loud.wav", std::vector<float> (kFrames, 0.8f),
                                                               std::vector<float> (kFrames, 0.8f), 48000.0f));
    // The column's left edge: the grid select, its widest piece.
    const int chipLeft = row->viewChip (3).getX() - wave.getX();
    ASSERT_GT (wave.coveredRightPixels(), 0);
    EXPECT_LE (wave.xOfFrame (kFrames), chipLeft - 2) << "the sample ends left of the chips";
    EXPECT_GE (wave.xOfFrame (kFrames), chipLeft - 8) << "and uses the width up to them";

    const auto shot = wave.createComponentSnapshot (wave.getLocalBounds());
    const int y = wave.getHeight() / 2;
    EXPECT_NE (shot.getPixelAt (chipLeft - 10, y), theme::well) << "the sample drawn beside the column";
    for (int x = chipLeft; x < wave.getWidth() - 2; ++x)
        ASSERT_EQ (shot.getPixelAt (x, y), theme::well) << "nothing of the sample at x " << x;

    row->setSize (700, 100); // too low for the chips
    ASSERT_FALSE (row->viewChip (0).isVisible());
    EXPECT_EQ (wave.coveredRightPixels(), 0);
    EXPECT_GE (wave.xOfFrame (kFrames), wave.getWidth() - 1);
}
} // namespace
