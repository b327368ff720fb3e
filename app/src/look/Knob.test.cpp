// Knob: dragging, resets, the range edge cases, the dial geometry and what
// the label strip and the value arc show.

#include "Knob.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::Knob;

constexpr float kPi = juce::MathConstants<float>::pi;

juce::MouseEvent event (juce::Component& c, juce::Point<float> at, juce::Point<float> press,
    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
        0.0f, &c, &c, now, press, now, clicks, at != press);
}

/** Presses at (20, 40) and drags to (20, 40 + dy). */
void drag (Knob& k, float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const juce::Point<float> press (20.0f, 40.0f);
    k.mouseDown (event (k, press, press, mods));
    k.mouseDrag (event (k, press.translated (0.0f, dy), press, mods));
}

juce::Image paint (Knob& k, bool hovering)
{
    juce::Image image (juce::Image::ARGB, k.getWidth(), k.getHeight(), true);
    juce::Graphics g (image);
    k.paintKnob (g, hovering);
    return image;
}

/** Pixels of a strongly red tint (a colour no palette holds). */
int redPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return kobu::test::countPixels (image, area,
        [] (juce::Colour c) { return c.getAlpha() > 60 && c.getRed() > 180 && c.getGreen() < 90 && c.getBlue() < 90; });
}

int inkedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return kobu::test::countPixels (image, area, [] (juce::Colour c) { return c.getAlpha() > 40; });
}

const juce::Colour kTint (0xFFFF2020);

class KnobTest : public kobu::test::UiTest
{
protected:
    Knob knob { "CUT", 0.0f, 1.0f, 0.5f, kTint };
    int changes = 0;
    float last = -1.0f;

    void SetUp() override
    {
        UiTest::SetUp();
        knob.setSize (40, 50);
        knob.onChange = [this] (float v)
        {
            ++changes;
            last = v;
        };
    }
};

TEST_F (KnobTest, DragsCoverTheRangeAtTheirSpeeds)
{
    struct Case
    {
        const char* name;
        bool fast;
        float start, dy;
        juce::ModifierKeys mods;
        float expected;
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const Case cases[] = {
        { "16 px up adds a tenth", false, 0.5f, -16.0f, left, 0.6f },
        { "with shift a quarter of that", false, 0.5f, -16.0f, shift, 0.525f },
        { "down lowers", false, 0.5f, 32.0f, left, 0.3f },
        { "distances round to whole pixels", false, 0.5f, -15.6f, left, 0.6f },
        { "clamped at the top", false, 0.5f, -400.0f, left, 1.0f },
        { "fast: 64 px cover the range", true, 0.0f, -64.0f, left, 1.0f },
        { "fast: half of it", true, 0.0f, -32.0f, left, 0.5f },
        { "fast with shift: 640 px", true, 0.0f, -64.0f, shift, 0.1f },
    };
    for (const auto& c : cases)
    {
        knob.fastDrag = c.fast;
        knob.setValue (c.start, false);
        changes = 0;
        drag (knob, c.dy, c.mods);
        EXPECT_NEAR (knob.value, c.expected, 1e-5f) << c.name;
        EXPECT_EQ (changes, 1) << c.name;
        EXPECT_FLOAT_EQ (knob.dragStartValue, c.start) << c.name;
    }
}

TEST_F (KnobTest, RightPressAndDoubleClickResetOnceAwayFromTheDefaultAndNeverAtIt)
{
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const juce::Point<float> p (10.0f, 10.0f);

    knob.setValue (0.9f, false);
    EXPECT_EQ (changes, 0); // owners mirroring state are not called back
    knob.mouseDown (event (knob, p, p, right));
    EXPECT_EQ (changes, 1);
    EXPECT_FLOAT_EQ (last, 0.5f);
    knob.mouseDown (event (knob, p, p, right));
    EXPECT_EQ (changes, 1);

    knob.setValue (0.1f, false);
    knob.mouseDoubleClick (event (knob, p, p, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (changes, 2);
    EXPECT_FLOAT_EQ (knob.value, 0.5f);
    knob.mouseDoubleClick (event (knob, p, p, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (changes, 2);

    // A left press only remembers where the drag starts.
    knob.setValue (0.2f, false);
    knob.mouseDown (event (knob, p, p));
    EXPECT_EQ (changes, 2);
    EXPECT_FLOAT_EQ (knob.value, 0.2f);
}

TEST_F (KnobTest, SetValueClampsAndIgnoresChangesWithinTheFloatTolerance)
{
    knob.setValue (7.0f, true);
    EXPECT_FLOAT_EQ (knob.value, 1.0f);
    knob.setValue (-3.0f, true);
    EXPECT_FLOAT_EQ (knob.value, 0.0f);
    EXPECT_EQ (changes, 2);
    knob.setValue (0.25f, true);
    knob.setValue (std::nextafter (0.25f, 1.0f), true);
    EXPECT_EQ (changes, 3);
    EXPECT_FLOAT_EQ (knob.value, 0.25f);
}

TEST_F (KnobTest, AnEmptyRangeHoldsItsMinimumWithThePointerAtTheSweepStart)
{
    Knob flat ("", 2.0f, 2.0f, 2.0f, kTint);
    for (const float v : { -5.0f, 2.0f, 3.0f, 1e9f })
    {
        flat.setValue (v, true);
        EXPECT_FLOAT_EQ (flat.value, 2.0f);
    }
    EXPECT_FLOAT_EQ (flat.angleOf (flat.value), 5.0f * kPi / 4.0f);
    EXPECT_FLOAT_EQ (knob.angleOf (0.0f), 5.0f * kPi / 4.0f);
    EXPECT_FLOAT_EQ (knob.angleOf (1.0f), 11.0f * kPi / 4.0f);
}

TEST_F (KnobTest, DialGeometryInBothLooks)
{
    struct Case
    {
        const char* name;
        juce::String label;
        bool large, below, valueText;
        int w, h;
        juce::Rectangle<int> labelArea;
        juce::Rectangle<float> dial;
        bool hasLabel, bigLabel;
    };
    const Case cases[] = {
        { "normal, label below", "CUT", false, true, false, 40, 50, { 0, 40, 40, 10 }, { 0, 0, 40, 40 }, true, false },
        { "normal, label above", "CUT", false, false, false, 30, 50, { 0, 0, 30, 10 }, { 0, 15, 30, 30 }, true, false },
        { "normal, no strip", "", false, true, false, 40, 30, {}, { 5, 0, 30, 30 }, false, false },
        { "normal, blank strip for the value", "", false, true, true, 40, 50, { 0, 40, 40, 10 }, { 0, 0, 40, 40 }, true,
            false },
        { "normal, low", "CUT", false, true, false, 40, 6, { 0, 0, 40, 6 }, { 20, 0, 0, 0 }, true, false },
        { "large 60 × 80: 56-px dial, 13-px strip", "DRIVE", true, true, false, 60, 80, { 0, 61, 60, 13 },
            { 2, 5, 56, 56 }, true, true },
        { "large 41 wide: 10-px strip", "DRIVE", true, true, false, 41, 80, { 0, 55, 41, 10 }, { 0, 14, 41, 41 },
            true, false },
        { "large, label above", "DRIVE", true, false, false, 60, 80, { 0, 5, 60, 13 }, { 2, 18, 56, 56 }, true,
            true },
        { "large, short: 10-px strip", "DRIVE", true, true, false, 60, 50, { 0, 40, 60, 10 }, { 10, 0, 40, 40 },
            true, false },
        { "large, no label", "", true, true, false, 60, 80, {}, { 2, 12, 56, 56 }, false, false },
    };
    for (const auto& c : cases)
    {
        Knob k (c.label, 0.0f, 1.0f, 0.0f, kTint);
        k.setLarge (c.large);
        k.setLabelBelow (c.below);
        if (c.valueText)
            k.textFromValue = [] (float v) { return juce::String (v, 2); };
        k.setSize (c.w, c.h);
        const auto a = k.dialArea();
        EXPECT_EQ (a.labelArea, c.labelArea) << c.name;
        EXPECT_EQ (a.dial, c.dial) << c.name;
        EXPECT_EQ (a.hasLabel, c.hasLabel) << c.name;
        EXPECT_EQ (a.bigLabel, c.bigLabel) << c.name;
    }
}

TEST_F (KnobTest, ABlankValueStripShowsTheValueOnlyWhileHovered)
{
    Knob k ("", 0.0f, 1.0f, 0.0f, kTint);
    k.textFromValue = [] (float v) { return juce::String (v, 2); };
    k.setSize (40, 50);
    const auto strip = k.dialArea().labelArea;
    ASSERT_EQ (strip, juce::Rectangle<int> (0, 40, 40, 10));
    EXPECT_EQ (inkedPixels (paint (k, false), strip), 0);
    EXPECT_GT (inkedPixels (paint (k, true), strip), 10);

    // Without a formatter there is no strip: the dial takes the whole height.
    Knob plain ("", 0.0f, 1.0f, 0.0f, kTint);
    plain.setSize (40, 50);
    EXPECT_FALSE (plain.dialArea().hasLabel);
    EXPECT_EQ (plain.dialArea().dial.getWidth(), 40.0f);
    EXPECT_EQ (plain.dialArea().dial.getY(), 5.0f);

    // A label shows in the strip whether hovered or not.
    EXPECT_GT (inkedPixels (paint (knob, false), knob.dialArea().labelArea), 10);
}

TEST_F (KnobTest, ValueArcDrawnFromTheSweepStartOrFromTheDefaultWhenBipolar)
{
    knob.setSize (40, 40);
    const auto all = knob.getLocalBounds();

    knob.setValue (0.0f, false); // at the minimum: a dot where the sweep starts
    const int dot = redPixels (paint (knob, false), all);
    EXPECT_GT (dot, 0);
    knob.setValue (1.0f, false);
    const int full = redPixels (paint (knob, false), all);
    EXPECT_GT (full, 20 * dot);

    knob.setBipolar (true);
    knob.setValue (0.5f, false); // the default
    EXPECT_EQ (redPixels (paint (knob, false), all), 0);
    knob.setValue (1.0f, false);
    const int half = redPixels (paint (knob, false), all);
    EXPECT_GT (half, full / 3);
    EXPECT_LT (half, full * 2 / 3);
    // The bipolar arc runs clockwise of twelve o'clock only.
    EXPECT_EQ (redPixels (paint (knob, false), { 0, 0, 19, 40 }), 0);
}

TEST_F (KnobTest, HoverBrightensTheArcAndTheDefaultLabel)
{
    knob.setSize (40, 50);
    knob.setValue (1.0f, false);
    const auto resting = paint (knob, false), hovered = paint (knob, true);
    // The arc at three o'clock: alpha D9 over the track at rest, the tint
    // itself while hovered.
    const auto arcPoint = knob.dialArea().dial.getCentre().translated (0.46f * 40.0f, 0.0f).toInt();
    EXPECT_EQ (hovered.getPixelAt (arcPoint.x, arcPoint.y), kTint);
    const auto blend = theme::track.interpolatedWith (kTint, (float) 0xD9 / 255.0f);
    EXPECT_NEAR (resting.getPixelAt (arcPoint.x, arcPoint.y).getRed(), blend.getRed(), 2);
    const auto strip = knob.dialArea().labelArea;
    auto has = [strip] (const juce::Image& im, juce::Colour c)
    {
        // Where glyphs are not solid, a pixel at least a quarter covered, its
        // colour read back from so little alpha within a few steps.
        auto solid = [c] (juce::Colour p)
        {
            if (kobu::test::kSolidGlyphs)
                return p.getAlpha() > 200 && p.withAlpha ((juce::uint8) 255) == c;
            return p.getAlpha() > 63 && kobu::test::nearColour (p.withAlpha ((juce::uint8) 255), c, 6);
        };
        return kobu::test::countPixels (im, strip, solid) > 0;
    };
    EXPECT_TRUE (has (resting, theme::textDim));
    EXPECT_FALSE (has (resting, theme::text));
    EXPECT_TRUE (has (hovered, theme::text));
}
} // namespace
