#include "ColourEq.h"

#include "master/MasterEqPanel.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using kobu::ui::ColourEq;

// The master EQ panel's ranges: a flat EQ at the defaults.
const auto& kRanges = kobu::ui::MasterEqPanel::ranges ();

class ColourEqTest : public kobu::test::UiTest
{
protected:
    ColourEq eq { theme::fxDelay, kRanges };
    std::vector<std::pair<int, float>> changes;

    void SetUp () override
    {
        eq.setSize (320, 157); // as in the master EQ panel
        eq.onChange = [this] (ColourEq::Value v, float x) { changes.emplace_back ((int)v, x); };
    }

    juce::MouseEvent at (juce::Point<float> p)
    {
        return kobu::test::mouseAt (eq, p.roundToInt ()).withNewPosition (p);
    }
};

TEST (ColourEqTextTest, FrequenciesAndTypedText)
{
    EXPECT_EQ (kobu::ui::freqText (440.0f), "440Hz");
    EXPECT_EQ (kobu::ui::freqText (999.4f), "999Hz");
    EXPECT_EQ (kobu::ui::freqText (999.5f), "1.0kHz");
    EXPECT_EQ (kobu::ui::freqText (9949.0f), "9.9kHz");
    EXPECT_EQ (kobu::ui::freqText (9950.0f), "10kHz");
    EXPECT_EQ (kobu::ui::freqText (12000.0f), "12kHz");

    EXPECT_FLOAT_EQ (kobu::ui::parseFreq ("  Off ", 123.0f), 123.0f);
    EXPECT_FLOAT_EQ (kobu::ui::parseFreq ("OFF", 20000.0f), 20000.0f);
    EXPECT_FLOAT_EQ (kobu::ui::parseFreq ("1.5k", 0.0f), 1500.0f);
    EXPECT_FLOAT_EQ (kobu::ui::parseFreq ("2k5", 0.0f), 2000.0f);
    EXPECT_FLOAT_EQ (kobu::ui::parseFreq ("800hz", 0.0f), 800.0f);
    EXPECT_TRUE (std::isnan (kobu::ui::parseFreq ("abc", 0.0f)));
    EXPECT_TRUE (std::isnan (kobu::ui::parseFreq ("", 0.0f)));
}

TEST_F (ColourEqTest, ValuesAreClampedSnappedAndShown)
{
    EXPECT_EQ (eq.valueText (ColourEq::Hp, 20.0f), "OFF");
    EXPECT_EQ (eq.valueText (ColourEq::Lp, 20000.0f), "OFF");
    EXPECT_EQ (eq.valueText (ColourEq::Lo, 400.0f), "400Hz");
    EXPECT_EQ (eq.valueText (ColourEq::LoGain, 3.5f), "+3.5dB");
    EXPECT_EQ (eq.valueText (ColourEq::HiGain, -12.0f), "-12.0dB");
    EXPECT_EQ (eq.valueText (ColourEq::HiGain, -0.04f), "0.0dB");

    eq.setValue (ColourEq::LoGain, 0.04f, true);
    EXPECT_EQ (eq.values[ColourEq::LoGain], 0.0f);
    EXPECT_TRUE (changes.empty ()) << "unchanged: nothing to say";
    eq.setValue (ColourEq::LoGain, 99.0f, true);
    EXPECT_EQ (eq.values[ColourEq::LoGain], 12.0f);
    EXPECT_EQ (eq.field (ColourEq::LoGain).value, 12.0f);
    ASSERT_EQ (changes.size (), 1u);
    eq.setValue (ColourEq::Hi, 5.0f, false);
    EXPECT_EQ (eq.values[ColourEq::Hi], 1000.0f);
    EXPECT_EQ (changes.size (), 1u) << "without notify";
    eq.setValue (ColourEq::Hi, std::nanf (""), true);
    EXPECT_EQ (eq.values[ColourEq::Hi], 1000.0f);
}

TEST_F (ColourEqTest, FieldsAreMutedWhileTheirBandIsOff)
{
    EXPECT_TRUE (eq.field (ColourEq::Hp).muted);
    EXPECT_TRUE (eq.field (ColourEq::Lo).muted);
    EXPECT_TRUE (eq.field (ColourEq::LoGain).muted);
    EXPECT_TRUE (eq.field (ColourEq::Lp).muted);
    eq.setValue (ColourEq::LoGain, 3.0f, false);
    EXPECT_FALSE (eq.field (ColourEq::Lo).muted);
    EXPECT_FALSE (eq.field (ColourEq::LoGain).muted);
    EXPECT_TRUE (eq.field (ColourEq::Hi).muted);
    eq.setValue (ColourEq::Hp, 100.0f, false);
    EXPECT_FALSE (eq.field (ColourEq::Hp).muted);
}

TEST_F (ColourEqTest, TypingIntoAFieldReportsEvenAnUnchangedValue)
{
    auto& lp = eq.field (ColourEq::Lp);
    ASSERT_TRUE (lp.valueFromText);
    EXPECT_FLOAT_EQ (lp.valueFromText ("off"), 20000.0f);
    EXPECT_FLOAT_EQ (eq.field (ColourEq::Hp).valueFromText ("off"), 20.0f);
    lp.setValue (8000.0f, true);
    EXPECT_EQ (eq.values[ColourEq::Lp], 8000.0f);
    ASSERT_EQ (changes.size (), 1u);
    EXPECT_EQ (changes[0], std::make_pair ((int)ColourEq::Lp, 8000.0f));
}

TEST_F (ColourEqTest, GeometryPutsTheDecadesAcrossThePlot)
{
    EXPECT_FLOAT_EQ (eq.xOf (20.0f), 11.0f);
    EXPECT_FLOAT_EQ (eq.xOf (20000.0f), 320.0f - 11.0f);
    EXPECT_NEAR (eq.freqAt (eq.xOf (1234.0f)), 1234.0f, 0.5f);
    // Plot 157 - 39 - 17 - 16 = 85 high over the decades' row and the 40-px
    // field row: 0 dB in the middle, +15 dB at 8.
    EXPECT_FLOAT_EQ (eq.yOf (15.0f), 8.0f);
    EXPECT_FLOAT_EQ (eq.yOf (-15.0f), 85.0f + 8.0f);
    EXPECT_EQ (eq.handlePos (2), juce::Point<float> (eq.xOf (400.0f), eq.yOf (0.0f)));
    EXPECT_EQ (eq.handlePos (0), juce::Point<float> ());
}

TEST_F (ColourEqTest, DraggingTheLoHandleWritesFrequencyAndGainAndSnapsNearZero)
{
    const auto start = eq.handlePos (2);
    EXPECT_EQ (eq.handleAt (start), 2);
    eq.mouseDown (at (start));
    EXPECT_EQ (eq.dragHandle, 2);
    EXPECT_TRUE (eq.field (ColourEq::Lo).highlighted);
    eq.mouseDrag (at (start + juce::Point<float> (30.0f, -20.0f)));
    EXPECT_GT (eq.values[ColourEq::Lo], 400.0f);
    EXPECT_GT (eq.values[ColourEq::LoGain], 5.0f);
    ASSERT_EQ (changes.size (), 2u) << "one report per changed value";
    EXPECT_EQ (changes[0].first, (int)ColourEq::Lo);
    EXPECT_EQ (changes[1].first, (int)ColourEq::LoGain);

    // Far below the plot: the gain stops at its minimum.
    const auto low = start + juce::Point<float> (30.0f, 400.0f);
    eq.mouseDrag (at (low));
    EXPECT_EQ (eq.values[ColourEq::LoGain], -12.0f);
    // The handle moves by the mouse's steps from where it stopped: back up
    // to within a quarter dB of 0 gives exactly 0, the band off.
    eq.mouseDrag (at (low + juce::Point<float> (0.0f, eq.yOf (0.0f) - eq.yOf (-12.0f) + 0.5f)));
    EXPECT_EQ (eq.values[ColourEq::LoGain], 0.0f);
    EXPECT_FALSE (eq.isHandleOn (2));
    eq.mouseUp (at (start));
    EXPECT_EQ (eq.dragHandle, 0);
}

TEST_F (ColourEqTest, DoubleClicksTurnBandsOffAndLeaveBellFrequencies)
{
    eq.setValue (ColourEq::Hp, 200.0f, false);
    eq.setValue (ColourEq::HiGain, 4.0f, false);
    eq.setValue (ColourEq::Hi, 5000.0f, false);
    eq.mouseDoubleClick (at (eq.handlePos (1)));
    EXPECT_EQ (eq.values[ColourEq::Hp], 20.0f);
    eq.mouseDoubleClick (at (eq.handlePos (3)));
    EXPECT_EQ (eq.values[ColourEq::HiGain], 0.0f);
    EXPECT_EQ (eq.values[ColourEq::Hi], 5000.0f);
    EXPECT_EQ (changes.size (), 2u);
}

TEST_F (ColourEqTest, TheHandlePaintedLastTakesTheClick)
{
    // LO and HI on the same spot: both on, HI comes later in the order.
    eq.setValue (ColourEq::Lo, 1500.0f, false);
    eq.setValue (ColourEq::Hi, 1500.0f, false);
    eq.setValue (ColourEq::LoGain, 6.0f, false);
    eq.setValue (ColourEq::HiGain, 6.0f, false);
    const auto order = eq.drawOrder ();
    EXPECT_EQ (order[3], 3);
    EXPECT_EQ (eq.handleAt (eq.handlePos (2)), 3);
    // Hovering LO focuses it: it is painted last and takes the click.
    eq.hoverHandle = 2;
    EXPECT_EQ (eq.drawOrder ()[3], 2);
    EXPECT_EQ (eq.handleAt (eq.handlePos (3)), 2);
    // Off handles come first.
    eq.hoverHandle = 0;
    EXPECT_EQ (eq.drawOrder ()[0], 1);
    EXPECT_EQ (eq.drawOrder ()[1], 4);
}

TEST_F (ColourEqTest, ATooSmallEqHasNoHandlesAndNoPlot)
{
    for (const auto size : { juce::Point<int> (22, 157), juce::Point<int> (320, 72) })
    {
        eq.setSize (size.x, size.y);
        EXPECT_EQ (eq.handleAt (eq.handlePos (2)), 0) << size.toString ();
        eq.mouseDown (at (eq.handlePos (2)));
        EXPECT_EQ (eq.dragHandle, 0);
        const auto image = kobu::test::snapshot (eq);
        EXPECT_EQ (kobu::test::countColour (image, image.getBounds ().withHeight (std::max (0, size.y - 57)),
                       theme::adapt (theme::fxDelay)),
            0);
    }
}

TEST_F (ColourEqTest, TheWheelStepsABellByHalfADecibel)
{
    eq.setValue (ColourEq::HiGain, 2.0f, false);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    eq.mouseWheelMove (at (eq.handlePos (3)), wheel);
    EXPECT_FLOAT_EQ (eq.values[ColourEq::HiGain], 2.5f);
    wheel.isInertial = true;
    eq.mouseWheelMove (at (eq.handlePos (3)), wheel);
    EXPECT_FLOAT_EQ (eq.values[ColourEq::HiGain], 2.5f);
    wheel.isInertial = false;
    wheel.isSmooth = true;
    wheel.deltaY = -0.12f; // two whole 0.05 steps, 0.02 kept
    eq.mouseWheelMove (at (eq.handlePos (3)), wheel);
    EXPECT_FLOAT_EQ (eq.values[ColourEq::HiGain], 1.5f);
}

TEST_F (ColourEqTest, PaintsTheCurveInItsColour)
{
    eq.response
        = [] (const std::array<float, 6>& v, float hz) { return hz < 1000.0f ? v[ColourEq::LoGain] : 0.0f; };
    eq.setValue (ColourEq::LoGain, 10.0f, false);
    const auto image = kobu::test::snapshot (eq);
    const auto c = theme::adapt (theme::fxDelay);
    // The raised curve left of 1 kHz, the flat line right of it.
    const int y10 = juce::roundToInt (eq.yOf (10.0f)), y0 = juce::roundToInt (eq.yOf (0.0f));
    const int xLeft = juce::roundToInt (eq.xOf (200.0f)), xRight = juce::roundToInt (eq.xOf (5000.0f));
    EXPECT_GT (kobu::test::countColour (image, { xLeft - 5, y10 - 2, 4, 5 }, c), 0);
    EXPECT_GT (kobu::test::countColour (image, { xRight, y0 - 2, 10, 5 }, c), 0);
    // The LO handle is on: a filled box.
    const auto lo = eq.handlePos (2).roundToInt ();
    EXPECT_EQ (image.getPixelAt (lo.x - 10, lo.y - 8), c) << "a corner clear of its letters";
}
} // namespace

TEST (ColourEqTextTest, AnyTypedTextGivesANumberOrNothing)
{
    juce::Random random (7);
    const char alphabet[] = "0123456789.kKhHzZoOfF -+eE,/\t";
    for (int i = 0; i < 2000; ++i)
    {
        juce::String text;
        const int n = random.nextInt (12);
        for (int c = 0; c < n; ++c)
            text += juce::String::charToString (
                (juce::juce_wchar)alphabet[random.nextInt ((int)sizeof (alphabet) - 1)]);
        if (random.nextInt (8) == 0)
            text += juce::String::charToString ((juce::juce_wchar) (1 + random.nextInt (0x2FFF)));
        const float f = kobu::ui::parseFreq (text, 123.0f);
        const auto s = text.trim ().toLowerCase ();
        if (s.startsWith ("off"))
        {
            EXPECT_EQ (f, 123.0f) << text;
        }
        else if (!s.containsAnyOf ("0123456789"))
        {
            EXPECT_TRUE (std::isnan (f)) << text;
        }
    }
}
