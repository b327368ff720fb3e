// Stepper: sizes and cells of both looks, steps and RND clicks on release
// inside, and what it paints (golden PNGs in both themes; KOBU_UPDATE_GOLDEN=1
// rewrites them).

#include "Stepper.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using kobu::test::mouseAt;
using kobu::ui::Stepper;

const juce::Colour kTint (0xFF27C115);

class StepperTest : public kobu::test::UiTest
{
protected:
    std::vector<int> steps;
    int randoms = 0;

    void wire (Stepper& s)
    {
        s.onStep = [this] (int d) { steps.push_back (d); };
        s.onClick = [this] { ++randoms; };
    }

    static void click (Stepper::Cell& cell, juce::Point<int> at = { 4, 4 })
    {
        cell.mouseUp (mouseAt (cell, at, { 4, 4 }));
    }
};

TEST_F (StepperTest, SizesAndCellsOfBothLooks)
{
    Stepper compact (kTint, 1);
    EXPECT_EQ (compact.getBounds(), juce::Rectangle<int> (0, 0, 33, 18));
    EXPECT_EQ (compact.left.getBounds(), juce::Rectangle<int> (0, 0, 16, 18));
    EXPECT_EQ (compact.right.getBounds(), juce::Rectangle<int> (17, 0, 16, 18));
    EXPECT_FALSE (compact.rnd.isVisible());

    Stepper normal (kTint, 0);
    EXPECT_EQ (normal.getBounds(), juce::Rectangle<int> (0, 0, 45, 26));
    EXPECT_EQ (normal.right.getBounds(), juce::Rectangle<int> (23, 0, 22, 26));

    // With RND at 60 px: 16, a gap, 16, a gap and the rest.
    compact.showRnd = true;
    compact.rnd.setVisible (true);
    compact.setSize (60, 18);
    EXPECT_EQ (compact.left.getWidth(), 16);
    EXPECT_EQ (compact.right.getBounds(), juce::Rectangle<int> (17, 0, 16, 18));
    EXPECT_EQ (compact.rnd.getBounds(), juce::Rectangle<int> (34, 0, 26, 18));

    // The split look: two halves overlapping on the divider pixel.
    Stepper split (kTint, 0);
    split.split = true;
    split.setSize (41, 20);
    EXPECT_EQ (split.left.getBounds(), juce::Rectangle<int> (0, 0, 21, 20));
    EXPECT_EQ (split.right.getBounds(), juce::Rectangle<int> (20, 0, 21, 20));

    // Too narrow for its cells: nothing goes negative.
    compact.setSize (10, 18);
    EXPECT_EQ (compact.left.getWidth(), 10);
    EXPECT_EQ (compact.right.getWidth(), 0);
    EXPECT_EQ (compact.rnd.getWidth(), 0);
}

TEST_F (StepperTest, ReleasesInsideStepOrAskForRandom)
{
    Stepper s (kTint, 1);
    wire (s);
    click (s.left);
    click (s.left);
    click (s.right);
    EXPECT_EQ (steps, (std::vector<int> { -1, -1, 1 }));
    click (s.left, { 20, 4 }); // released outside the cell
    click (s.right, { 4, -1 });
    EXPECT_EQ (steps.size(), 3u);
    s.showRnd = true;
    s.rnd.setVisible (true);
    s.setSize (60, 18);
    click (s.rnd);
    EXPECT_EQ (randoms, 1);
    EXPECT_EQ (steps.size(), 3u);

    s.onStep = nullptr; // a stepper without onStep ignores its arrows
    click (s.left);
    EXPECT_EQ (steps.size(), 3u);
}

TEST_F (StepperTest, HoveredCellsFillWithTheTintAndTheDividersFollowTheCells)
{
    Stepper s (kTint, 1);
    s.showRnd = true;
    s.rnd.setVisible (true);
    s.setSize (60, 18);
    juce::Image image (juce::Image::ARGB, 60, 18, true);
    {
        juce::Graphics g (image);
        s.paintStepper (g, [&s] (const Stepper::Cell& c) { return &c == &s.rnd; });
    }
    EXPECT_EQ (image.getPixelAt (45, 2), kTint);      // the hovered RND cell
    EXPECT_EQ (image.getPixelAt (8, 2), theme::surface); // the resting arrow cell
    EXPECT_EQ (image.getPixelAt (16, 9), kTint);       // divider at the cell width
    EXPECT_EQ (image.getPixelAt (33, 9), kTint);       // divider before RND
    EXPECT_EQ (image.getPixelAt (0, 9), kTint);        // outline
}

/** Both looks, resting and hovered, with and without RND, and dimmed. */
class StepperSheet : public juce::Component
{
public:
    struct Shown : public juce::Component
    {
        Shown (int size, int hoveredCell) : stepper (kTint, size), hovered (hoveredCell)
        {
            setSize (stepper.getWidth(), stepper.getHeight());
        }
        void resized() override { stepper.setBounds (getLocalBounds()); }
        void paint (juce::Graphics& g) override
        {
            stepper.paintStepper (g, [this] (const Stepper::Cell& c) { return c.delta == hovered; });
        }
        Stepper stepper;
        int hovered;
    };

    std::vector<std::unique_ptr<Shown>> shown;

    StepperSheet()
    {
        auto add = [this] (int x, int y, int size, int hovered, std::function<void (Stepper&)> set)
        {
            auto s = std::make_unique<Shown> (size, hovered);
            set (s->stepper);
            s->setTopLeftPosition (x, y);
            s->setSize (s->stepper.getWidth(), s->stepper.getHeight());
            addAndMakeVisible (*s);
            shown.push_back (std::move (s));
        };
        add (8, 8, 1, 99, [] (Stepper&) {});
        add (49, 8, 1, -1, [] (Stepper&) {});
        add (90, 8, 0, 1, [] (Stepper&) {});
        add (143, 8, 1, 0,
            [] (Stepper& s)
            {
                s.showRnd = true;
                s.rnd.setVisible (true);
                s.setSize (60, 18);
            });
        add (8, 42, 0, 1,
            [] (Stepper& s)
            {
                s.split = true;
                s.setSize (60, 26);
            });
        add (76, 42, 0, 99, [] (Stepper& s) { s.dimmed = true; });
        setSize (211, 76);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::window); }
};

TEST_F (StepperTest, SheetMatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        StepperSheet sheet;
        const auto image = kobu::test::snapshot (sheet);
        EXPECT_TRUE (kobu::test::matchesGolden (image,
            kobu::test::goldenFolder ("app/src/look/golden")
                .getChildFile (m == 0 ? "stepper-dark.png" : "stepper-light.png")));
        const auto tint = theme::adapt (kTint);
        EXPECT_EQ (image.getPixelAt (8, 8 + 9), tint);            // outline
        EXPECT_EQ (image.getPixelAt (49 + 2, 8 + 2), tint);        // hovered left cell
        EXPECT_EQ (image.getPixelAt (8 + 2, 8 + 2), theme::surface);
        EXPECT_EQ (image.getPixelAt (8 + 40, 42 + 2), tint);       // hovered right half of the split look
    }
}
} // namespace
