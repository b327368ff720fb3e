// Input lamp, instrument button and mini waveform: the lamp's groove, zones
// and clip click, the short instrument name, the playhead's two-column
// repaint, the level history, peak bins, pad meters and tones, and a sheet
// of all of them in both themes (golden PNGs; KOBU_UPDATE_GOLDEN=1 rewrites
// them).

#include "InputLamp.h"
#include "MiniWave.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using kobu::test::mouseAt;
using kobu::ui::InputLamp;
using kobu::ui::InstrumentButton;
using kobu::ui::MiniWave;

const juce::Colour kTint (0xFFFF8A8F);

template <typename Draw>
juce::Image draw (juce::Component& c, Draw&& d)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    d (g);
    return image;
}

class SmallWidgetTest : public kobu::test::UiTest
{
};

TEST_F (SmallWidgetTest, LampFillsItsGrooveInThreeZones)
{
    InputLamp lamp;
    lamp.setSize (42, 14);
    EXPECT_EQ (lamp.groove(), juce::Rectangle<int> (6, 5, 30, 3)); // y (12 − 3) / 2 + 1
    struct Case
    {
        float level;
        juce::Colour colour;
    };
    for (const auto& c : { Case { 0.5f, theme::mint }, Case { 0.8f, theme::yellow }, Case { 0.96f, theme::red } })
    {
        lamp.setLevel (c.level);
        const auto image = draw (lamp, [&] (juce::Graphics& g) { lamp.paintLamp (g, false); });
        const int filled = kobu::test::countColour (image, lamp.groove(), c.colour);
        EXPECT_EQ (filled, 3 * juce::roundToInt (30.0f * c.level)) << c.level;
        EXPECT_EQ (kobu::test::countColour (image, lamp.groove(), theme::well), 3 * (30 - filled / 3)) << c.level;
    }
}

TEST_F (SmallWidgetTest, LampClicksOnlyWhileClippedAndNotAfterADrag)
{
    InputLamp lamp;
    lamp.setSize (42, 14);
    int clicks = 0;
    lamp.onClick = [&clicks] { ++clicks; };
    lamp.mouseUp (mouseAt (lamp, { 10, 5 }, { 10, 5 }));
    EXPECT_EQ (clicks, 0);
    lamp.setClip (true, false);
    lamp.mouseUp (mouseAt (lamp, { 20, 5 }, { 10, 5 })); // after a drag
    EXPECT_EQ (clicks, 0);
    lamp.mouseUp (mouseAt (lamp, { 10, 5 }, { 10, 5 }));
    EXPECT_EQ (clicks, 1);
    lamp.setClip (false, true);
    lamp.mouseUp (mouseAt (lamp, { 10, 5 }, { 10, 5 }));
    EXPECT_EQ (clicks, 2);
    const auto image = draw (lamp, [&] (juce::Graphics& g) { lamp.paintLamp (g, false); });
    EXPECT_EQ (image.getPixelAt (0, 7), theme::red);
}

TEST_F (SmallWidgetTest, InstrumentButtonShowsItsShortNameWhenTheFullOneDoesNotFit)
{
    InstrumentButton b (kTint);
    b.setNames ("ELECTRIC PIANO", "E.PNO");
    b.setSize (b.preferredWidth ("ELECTRIC PIANO"), 24);
    EXPECT_EQ (b.shownName(), "ELECTRIC PIANO");
    b.setSize (b.getWidth() - 1, 24);
    EXPECT_EQ (b.shownName(), "E.PNO");
    b.framed = true; // two pixels less room
    b.setSize (b.getWidth() + 2, 24);
    EXPECT_EQ (b.shownName(), "E.PNO");
    b.setNames ("ELECTRIC PIANO", "");
    EXPECT_EQ (b.shownName(), "ELECTRIC PIANO");
    EXPECT_EQ (b.preferredWidth ("A") >= 56, true);
    b.compact = true;
    EXPECT_LT (b.preferredWidth ("A"), 56);

    int clicks = 0;
    b.onClick = [&clicks] { ++clicks; };
    b.mouseDown (mouseAt (b, { 5, 5 }, { 5, 5 }));
    b.mouseUp (mouseAt (b, { 500, 5 }, { 5, 5 }));
    b.mouseDown (mouseAt (b, { 5, 5 }, { 5, 5 }));
    b.mouseUp (mouseAt (b, { 6, 5 }, { 5, 5 }));
    EXPECT_EQ (clicks, 1);
}

TEST_F (SmallWidgetTest, PlayheadRepaintsOnlyItsOldAndNewColumns)
{
    MiniWave wave (kTint);
    wave.tone = 0;
    wave.setSize (101, 30);
    wave.setPlayhead (0.5f);
    const int before = wave.repaintCount();
    wave.setPlayhead (0.5004f);
    EXPECT_EQ (wave.repaintCount(), before);
    wave.setPlayhead (0.6f);
    EXPECT_EQ (wave.repaintCount(), before + 2);
    EXPECT_EQ (wave.lastRepaintArea(), juce::Rectangle<int> (60, 0, 1, 30));
    wave.setPlayhead (0.601f); // the same column
    EXPECT_EQ (wave.repaintCount(), before + 2);
    EXPECT_FLOAT_EQ (wave.playhead, 0.601f);

    wave.tone = 1; // faded: no playhead column, nothing to repaint
    wave.setPlayhead (0.9f);
    EXPECT_EQ (wave.repaintCount(), before + 2);
    EXPECT_FLOAT_EQ (wave.playhead, 0.9f);
}

TEST_F (SmallWidgetTest, HistoryKeepsTheLastNinetySixLevelsAndPeaksBinEveryFrame)
{
    MiniWave wave (kTint);
    for (int i = 0; i < 97; ++i)
        wave.pushLevel ((float) i / 100.0f);
    EXPECT_FLOAT_EQ (wave.history.front(), 0.01f);
    EXPECT_FLOAT_EQ (wave.history.back(), 0.96f);
    wave.pushLevel (7.0f);
    EXPECT_FLOAT_EQ (wave.history.back(), 1.0f);

    std::vector<float> left (100), right (100);
    for (int i = 0; i < 100; ++i)
    {
        left[(size_t) i] = (float) i / 100.0f;
        right[(size_t) i] = i == 99 ? -3.0f : 0.0f;
    }
    const float* both[] = { left.data(), right.data() };
    const auto bins = MiniWave::peaksOf (both, 2, 100);
    ASSERT_EQ (bins.size(), 256u);
    EXPECT_FLOAT_EQ (bins[0], 0.0f);
    EXPECT_FLOAT_EQ (bins[128], 0.5f); // frame floor(128 × 100 / 256) = 50
    EXPECT_FLOAT_EQ (bins[255], 1.0f); // −3 at the last frame, capped
    for (const float b : bins)
        EXPECT_GE (b, 0.0f);
    EXPECT_TRUE (MiniWave::peaksOf (both, 2, 0).empty());
    EXPECT_TRUE (MiniWave::peaksOf (nullptr, 2, 100).empty());
    EXPECT_TRUE (MiniWave::peaksOf (both, 0, 100).empty());

    const int repaints = wave.repaintCount();
    wave.setPeaks (bins);
    wave.setPeaks (bins);
    wave.setPadLevels ({});
    EXPECT_EQ (wave.repaintCount(), repaints + 1);
}

TEST_F (SmallWidgetTest, FadedToneKeepsRegionBarsAndMarksButHidesThePlayhead)
{
    MiniWave wave (kTint);
    wave.setSize (101, 30);
    wave.setPeaks (std::vector<float> (256, 0.5f));
    wave.marks = { 0.25f };
    wave.regionStart = 0.6f;
    wave.regionEnd = 0.8f;
    wave.playhead = 0.9f;
    for (const int tone : { 0, 1 })
    {
        wave.tone = tone;
        const auto image = draw (wave, [&] (juce::Graphics& g) { wave.paint (g); });
        EXPECT_EQ (image.getPixelAt (90, 2) == theme::textBright, tone == 0) << tone;
        EXPECT_NE (image.getPixelAt (25, 2), theme::well) << tone;   // the mark
        EXPECT_NE (image.getPixelAt (70, 2), theme::well) << tone;   // the region
        EXPECT_NE (image.getPixelAt (10, 15), theme::well) << tone;  // the bars
        EXPECT_EQ (image.getPixelAt (10, 2), theme::well) << tone;   // above the bars
    }
}

class WidgetSheet : public juce::Component
{
public:
    struct Lamp : public InputLamp
    {
        void paint (juce::Graphics& g) override { paintLamp (g, false); }
    };
    struct Button : public InstrumentButton
    {
        Button() : InstrumentButton (kTint) {}
        bool hover = false;
        void paint (juce::Graphics& g) override { paintButton (g, hover); }
    };

    std::vector<std::unique_ptr<juce::Component>> parts;

    template <typename T>
    T& add (std::unique_ptr<T> part, juce::Rectangle<int> r)
    {
        part->setBounds (r);
        auto& ref = *part;
        addAndMakeVisible (*part);
        parts.push_back (std::move (part));
        return ref;
    }

    WidgetSheet()
    {
        add (std::make_unique<Lamp>(), { 8, 8, 42, 14 }).setLevel (0.5f);
        add (std::make_unique<Lamp>(), { 58, 8, 42, 14 }).setLevel (0.97f);
        add (std::make_unique<Lamp>(), { 108, 8, 42, 14 }).setClip (true, false);

        auto& plain = add (std::make_unique<Button>(), { 8, 30, 110, 24 });
        plain.setNames ("KEYS", "KEYS");
        auto& dot = add (std::make_unique<Button>(), { 126, 30, 110, 24 });
        dot.setNames ("BASS", "BASS");
        dot.dotRoom = dot.dotOn = true;
        auto& lit = add (std::make_unique<Button>(), { 244, 30, 60, 24 });
        lit.setNames ("ELECTRIC PIANO", "E.PNO");
        lit.lit = true;
        auto& framed = add (std::make_unique<Button>(), { 312, 30, 80, 20 });
        framed.setNames ("DRUMS", "DR");
        framed.framed = framed.compact = true;

        std::vector<float> peaks (256);
        for (size_t i = 0; i < peaks.size(); ++i)
            peaks[i] = 0.5f + 0.45f * std::sin ((float) i * 0.21f) * std::sin ((float) i * 0.013f);
        for (int tone = 0; tone < 3; ++tone)
        {
            auto& wave = add (std::make_unique<MiniWave> (kTint), { 8 + tone * 100, 62, 92, 30 });
            wave.tone = tone;
            wave.setPeaks (peaks);
            wave.marks = { 0.25f, 0.5f };
            wave.regionStart = 0.5f;
            wave.regionEnd = 0.75f;
            wave.setPlayhead (0.4f);
            wave.setLabel (tone == 0 ? "KICK 01" : juce::String());
        }
        auto& history = add (std::make_unique<MiniWave> (kTint), { 8, 100, 92, 30 });
        history.mode = MiniWave::History;
        history.tone = 0;
        for (int i = 0; i < 96; ++i)
            history.pushLevel (0.5f + 0.5f * std::sin ((float) i * 0.2f));
        auto& pads = add (std::make_unique<MiniWave> (kTint), { 108, 100, 92, 30 });
        pads.mode = MiniWave::Pads;
        pads.tone = 0;
        pads.setLabel ("PADS");
        pads.setPadLevels ({ 0.1f, 0.5f, 0.9f, 0.0f, 1.0f, 0.3f, 0.0f, 0.6f });
        setSize (400, 138);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::window); }
};

TEST_F (SmallWidgetTest, SheetMatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        WidgetSheet sheet;
        const auto image = kobu::test::snapshot (sheet);
        EXPECT_TRUE (kobu::test::matchesGolden (image,
            kobu::test::goldenFolder ("app/src/mixer/golden")
                .getChildFile (m == 0 ? "widgets-dark.png" : "widgets-light.png")));
        EXPECT_EQ (image.getPixelAt (8 + 7, 8 + 7), theme::mint);
        EXPECT_EQ (image.getPixelAt (58 + 7, 8 + 7), theme::red);
        EXPECT_EQ (image.getPixelAt (108, 8 + 7), theme::red);
        EXPECT_EQ (image.getPixelAt (244 + 3, 30 + 3), theme::adapt (kTint)); // lit: filled
        EXPECT_EQ (image.getPixelAt (8 + 3, 30 + 3), theme::surface);
    }
}
TEST_F (SmallWidgetTest, ANameThatDoesNotFitIsCutAtItsEndOnOneLineWithItsWholeTextAsTheTooltip)
{
    // A synth or kit strip's name (room kept for the dot) in a narrowed row:
    // wrapped into the button's height it showed its middle only ("ID 30").
    for (const bool dot : { true, false })
    {
        SCOPED_TRACE (dot ? "with the dot's room" : "plain");
        InstrumentButton b (kTint);
        b.dotRoom = dot;
        b.setNames ("ACID 303", "");
        b.setSize (b.preferredWidth ("ACID 303"), 24);
        EXPECT_EQ (b.fittedName(), "ACID 303");
        EXPECT_EQ (b.getTooltip(), "") << "a name shown whole needs no tooltip";

        b.setSize (52, 24);
        const auto shown = b.fittedName();
        EXPECT_TRUE (shown.endsWith (juce::String::fromUTF8 ("\xe2\x80\xa6"))) << shown;
        EXPECT_TRUE (juce::String ("ACID 303").startsWith (shown.dropLastCharacters (1))) << "cut at its end: " << shown;
        EXPECT_EQ (b.getTooltip(), "ACID 303");

        // Drawn on one line: no ink in the lower part of the button.
        const auto image = draw (b, [&b] (juce::Graphics& g) { b.paintButton (g, false); });
        const int inkLow = kobu::test::countPixels (image, { 2, 19, b.getWidth() - 16, 4 }, [] (juce::Colour c) {
            return kobu::test::nearColour (c, kTint, 60);
        });
        EXPECT_EQ (inkLow, 0) << "nothing wrapped onto a second line";

        b.setTooltip ("This player is ACID 303 - press to pick its instrument");
        EXPECT_EQ (b.getTooltip(), "This player is ACID 303 - press to pick its instrument") << "a set tooltip stays";
    }
}

} // namespace
