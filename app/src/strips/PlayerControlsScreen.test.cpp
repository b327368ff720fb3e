// The player control row as a strip shows it, at levels 0 to 3, for every
// mode and for a track, and as the edit window's panel, in both themes; kept
// as golden PNGs (KOBU_UPDATE_GOLDEN=1 rewrites them). Text widths come from
// the pinned fonts, so the pictures compare across machines.
#include "PlayerControls.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using kobu::ui::PlayerControls;

constexpr int kWidth = 640;
// A row is 68 pixels high, so the 28-pixel control line that LevelRow::resized() puts at y 40 ends
// exactly at its bottom edge.
constexpr int kLevelHeight = 37 + 28 + 3;

// The values do double duty: those up to shownKit are stored as the player's mode and passed to
// modePill() and modeColour(), and all six index kShownNames. shownTrack is no mode, so it must
// stay out of those calls, and last, where the test's loop ends.
enum Shown
{
    shownLoop,
    shownOneShot,
    shownSlice,
    shownSynth,
    shownKit,
    shownTrack
};

// In the order of Shown. The words also go into the golden files' names, so changing one makes the
// test look for another picture.
const char* const kShownNames[] = { "loop", "one-shot", "slice", "synth", "kit", "track" };

// Fills a player with fixed values, so that a picture depends only on the case shown. A track
// keeps the loop mode but has pitchMode on, which a plain loop has not.
void setUpPlayer (kobu::PlayerState& ps, int shown)
{
    ps.mode = shown == shownTrack ? (int) kobu::ModeLoop : shown;
    ps.pitchMode = shown != shownLoop;
    ps.sampleBpm.value = 96.0f;
    // Only the slice case is detuned; the panel test reads this value back as "-3.50st".
    ps.pitchSemitones.value = shown == shownSlice ? -3.5f : 0.0f;
    ps.loopLengthBarsX100 = 200;
    ps.sliceType = 0;
    ps.gateOn = shown == shownOneShot;
    ps.fadeInMs.value = 20.0f;
    ps.gateReleaseMs.value = 1500.0f;
}

// One strip's header items over its control line, at one level.
class LevelRow : public juce::Component
{
public:
    // The player, the track mode and the tempo are set before setSize(), because that call runs
    // resized(), which reads controls.trackMode and lays out the controls as they then stand.
    LevelRow (int shown, int level) : controls (*this, 1, theme::stripHues[1]), level (level)
    {
        setUpPlayer (ps, shown);
        controls.setNeon();
        controls.instrument = 12;
        controls.player = &ps;
        if (shown == shownTrack)
        {
            controls.pitchBlockShown = true;
            // Each track row gets its own pitch block type, 0 to 3, and the test checks the
            // block's width against it.
            controls.pitchBlockType = level;
            controls.setTrackMode (true, 127.996);
        }
        controls.setMasterBpm (124.0);
        controls.refresh();
        setSize (kWidth, kLevelHeight);
    }

    void resized() override
    {
        // A later resize starts from an empty list, so no item of an earlier pass is laid out
        // twice.
        header.items.clear();
        controls.placeSteppers (header, level);
        controls.placeInRow (header, level);
        header.layout ({ 0, 6, getWidth(), 25 });
        // A track's row has no control line, as in a strip.
        auto line = juce::Rectangle<int> (6, 40, getWidth() - 12, 28);
        controls.layoutRow (line, !controls.trackMode, false);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::surface);
        header.paintRules (g);
        controls.paintCaptions (g);
        g.setColour (theme::line);
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }

    // Declared ahead of controls, which keeps a pointer to it, so it is destroyed after them.
    kobu::PlayerState ps;
    PlayerControls controls;
    kobu::ui::RowLayout header;
    int level;
};

// Stacks levels 0 to 3 of one case into a single 640 by 272 picture, the rows starting at y 0, 68,
// 136 and 204. The rows are held by pointer because each is a component with a fixed address that
// its controls were given as parent.
class LevelSheet : public juce::Component
{
public:
    explicit LevelSheet (int shown)
    {
        for (int level = 0; level < 4; ++level)
        {
            rows.push_back (std::make_unique<LevelRow> (shown, level));
            rows.back()->setTopLeftPosition (0, level * kLevelHeight);
            addAndMakeVisible (*rows.back());
        }
        setSize (kWidth, 4 * kLevelHeight);
    }
    std::vector<std::unique_ptr<LevelRow>> rows;
};

// Shows two edit window panels side by side, a slice player on the left and a track on the right.
// Both sets of controls have the sheet itself as parent, so their bounds are already picture
// coordinates. The states stand in a fixed array declared before the controls that point into it,
// so the pointers hold until the controls are gone.
class PanelSheet : public juce::Component
{
public:
    PanelSheet()
    {
        for (int i = 0; i < 2; ++i)
        {
            auto& c = *controls.emplace_back (std::make_unique<PlayerControls> (*this, 0, theme::stripHues[0]));
            setUpPlayer (states[(size_t) i], i == 0 ? shownSlice : shownTrack);
            c.player = &states[(size_t) i];
            if (i == 1)
                c.setTrackMode (true, 120.0);
            c.refresh();
        }
        // Two panels of 300 and three gaps of 8 make 624, with the panels at x 8 and 316. It comes
        // after the loop because resized() indexes both controls.
        setSize (2 * 300 + 24, 330);
    }
    void resized() override
    {
        for (int i = 0; i < 2; ++i)
            controls[(size_t) i]->layoutPanel ({ 8 + i * 308, 8, 300, getHeight() - 16 }, 24);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::surface);
        for (auto& c : controls)
        {
            c->paintCaptions (g);
            g.setColour (theme::line);
            g.fillRect (c->separatorLine);
        }
    }
    std::array<kobu::PlayerState, 2> states;
    std::vector<std::unique_ptr<PlayerControls>> controls;
};

class ControlRowScreenTest : public kobu::test::UiTest
{
};

juce::File goldenFolder() { return kobu::test::goldenFolder ("app/src/strips/golden"); }

// Pixels near a colour in an area.
int near (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c)
{
    return kobu::test::countPixels (image, area, [c] (juce::Colour p) { return kobu::test::nearColour (p, c, 8); });
}

TEST_F (ControlRowScreenTest, TheRowAtEveryLevelForEveryModeMatchesItsPictures)
{
    // Without the pinned typeface every text width could differ, so the test stops here instead of
    // reporting a dozen changed pictures.
    ASSERT_EQ (theme::font (12.0f, juce::Font::bold).getTypefaceName(), theme::sansFaceName);
    for (const int m : { 0, 1 })
        for (int shown = shownLoop; shown <= shownTrack; ++shown)
        {
            SCOPED_TRACE (juce::String (kShownNames[shown]) + (m == 0 ? " dark" : " light"));
            // The theme is chosen before the sheet is built and painted, so the whole picture is
            // in one theme.
            useMode (m);
            LevelSheet sheet (shown);
            const auto image = kobu::test::snapshot (sheet);
            EXPECT_TRUE (kobu::test::matchesGolden (image,
                goldenFolder().getChildFile (juce::String ("control-row-") + kShownNames[shown]
                                             + (m == 0 ? "-dark.png" : "-light.png"))));
            for (int level = 0; level < 4; ++level)
            {
                auto& c = sheet.rows[(size_t) level]->controls;
                // A control's bounds are relative to its row, while the picture covers the sheet;
                // at level 2, for example, 136 is added to y before pixels are counted.
                const auto at = sheet.rows[(size_t) level]->getPosition();
                // The record button and the take controls stand at the right of every line.
                EXPECT_EQ (c.recordButton->isVisible(), shown != shownTrack);
                if (shown == shownTrack)
                {
                    EXPECT_FALSE (c.stretchPill->isVisible());
                    EXPECT_TRUE (c.pitchBlock->isVisible());
                    // A row cell is its width plus the rule pixel on each side.
                    EXPECT_EQ (c.pitchBlock->getWidth(), kobu::ui::PitchBlock::rowWidth (level) + 2);
                    EXPECT_EQ (c.loopPill->getText(), "TRACK");
                    // The checks below need a lit mode, and a track has none.
                    continue;
                }
                EXPECT_EQ (c.recordButton->getRight(), kWidth - 6);
                // The lit mode shows in its colour: a pill below level 2, the chip above.
                auto& lit = level < 2 ? (juce::Component&) c.modePill (shown) : (juce::Component&) *c.modeSelect;
                EXPECT_TRUE (lit.isVisible());
                // The expected colour goes through theme::adapt(), so the same check serves the
                // dark and the light theme.
                EXPECT_GT (near (image, lit.getBounds() + at, theme::adapt (theme::modeColour (shown))), 40)
                    << level;
                EXPECT_EQ (c.bpmField->isVisible(), shown != shownSynth && shown != shownKit);
            }
        }
}

TEST_F (ControlRowScreenTest, TheEditWindowPanelMatchesItsPictures)
{
    for (const int m : { 0, 1 })
    {
        SCOPED_TRACE (m);
        useMode (m);
        PanelSheet sheet;
        const auto image = kobu::test::snapshot (sheet);
        EXPECT_TRUE (kobu::test::matchesGolden (
            image, goldenFolder().getChildFile (m == 0 ? "control-panel-dark.png" : "control-panel-light.png")));
        auto& slice = *sheet.controls[0];
        EXPECT_TRUE (slice.sliceGridSelect->isVisible());
        EXPECT_EQ (slice.pitchField->numberText(), "-3.50st");
        // The lit SLICE pill is tinted in the mode pills' amber; the unlit LOOP pill is not.
        const auto warm = [] (juce::Colour p) { return p.getRed() > p.getBlue() + 30; };
        EXPECT_GT (kobu::test::countPixels (image, slice.slicePill->getBounds(), warm), 40);
        // The pill's outermost pixel on each side is left out, so only its inside has to be free
        // of amber.
        EXPECT_EQ (kobu::test::countPixels (image, slice.loopPill->getBounds().reduced (1), warm), 0);
        EXPECT_TRUE (sheet.controls[1]->pitchBlock->isVisible());
        // PanelSheet sets no pitch block type, unlike LevelRow, so the 3 comes from the controls
        // themselves.
        EXPECT_EQ (sheet.controls[1]->pitchBlock->layoutType(), 3);
    }
}
} // namespace
