// Horizontal faders, view chips and two-way switches on one sheet in both
// themes, kept as golden PNGs (KOBU_UPDATE_GOLDEN=1 rewrites them), with
// assertions on the colours each shows.

#include "look/HFader.h"
#include "look/ViewChip.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace kobu::ui;

const juce::Colour kTint (0xFF559EF1);

/** A control painted in a fixed hover state. */
template <typename Control>
class Shown : public juce::Component
{
public:
    template <typename... Args>
    explicit Shown (bool hovering, Args&&... args) : control (std::forward<Args> (args)...), hover (hovering)
    {
    }
    void resized() override { control.setBounds (getLocalBounds()); }
    void paint (juce::Graphics& g) override
    {
        if constexpr (std::is_same_v<Control, HFader>)
            control.paintFader (g, hover);
        else if constexpr (std::is_same_v<Control, ViewChip>)
            control.paintChip (g, hover);
        else
            control.paintSwitch (g, hover);
    }
    Control control;
    bool hover;
};

class SmallSheet : public juce::Component
{
public:
    std::vector<std::unique_ptr<juce::Component>> parts;

    template <typename Control, typename... Args>
    Shown<Control>& add (juce::Rectangle<int> r, bool hover, Args&&... args)
    {
        auto shown = std::make_unique<Shown<Control>> (hover, std::forward<Args> (args)...);
        shown->setBounds (r);
        auto& ref = *shown;
        addAndMakeVisible (*shown);
        parts.push_back (std::move (shown));
        return ref;
    }

    SmallSheet()
    {
        add<HFader> ({ 8, 8, 120, 18 }, false, "LEVEL", kTint).control.setValue (0.5f, false);
        add<HFader> ({ 136, 8, 120, 18 }, true, "LEVEL", kTint).control.setValue (0.0f, false);
        auto& centred = add<HFader> ({ 264, 8, 120, 18 }, false, "PAN", kTint).control;
        centred.setCentred (1);
        centred.setValue (0.3f, false);
        auto& compact = add<HFader> ({ 8, 34, 120, 18 }, false, "QUANT", kTint).control;
        compact.setStyle (1);
        compact.setValue (0.8f, false);
        auto& compactHover = add<HFader> ({ 136, 34, 120, 18 }, true, "QUANT", kTint).control;
        compactHover.setStyle (1);
        compactHover.setValue (0.8f, false);
        auto& framed = add<HFader> ({ 264, 34, 120, 18 }, false, "ROWS", kTint).control;
        framed.setFramed (true);
        framed.setLit (true);
        framed.valueText = [] (float v) { return juce::String (juce::roundToInt (v * 48.0f)); };
        framed.setValue (0.25f, false);

        add<ViewChip> ({ 8, 60, 44, 18 }, false, "FIT", kTint).control.setOn (true);
        add<ViewChip> ({ 60, 60, 44, 18 }, false, "1/16", kTint);
        add<ViewChip> ({ 112, 60, 44, 18 }, true, "BAR", kTint);
        add<TwoWaySwitch> ({ 164, 60, 101, 18 }, false, "PRODUCTION", "TRACK", kTint);
        add<TwoWaySwitch> ({ 273, 60, 111, 18 }, true, "SAMPLES", "TRACKS", kTint).control.setState (1);
        setSize (392, 86);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::surface); }
};

class SmallSheetTest : public kobu::test::UiTest
{
};

juce::File goldenFolder() { return kobu::test::goldenFolder ("app/src/strips/golden"); }

TEST_F (SmallSheetTest, MatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        SmallSheet sheet;
        EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (sheet),
            goldenFolder().getChildFile (m == 0 ? "small-controls-dark.png" : "small-controls-light.png")));
    }
}

TEST_F (SmallSheetTest, EachControlShowsItsColoursInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        SmallSheet sheet;
        const auto image = kobu::test::snapshot (sheet);
        const auto tint = theme::adapt (kTint);
        // Half filled at alpha 0x4C over the fader background, the rest bare.
        const auto fill = theme::well.overlaidWith (tint.withAlpha ((juce::uint8) 0x4C));
        EXPECT_NEAR (image.getPixelAt (8 + 20, 8 + 3).getBlue(), fill.getBlue(), 2);
        EXPECT_EQ (image.getPixelAt (8 + 110, 8 + 3), theme::well);
        // Hovered: the outline in the tint.
        EXPECT_EQ (image.getPixelAt (136, 8 + 9), tint);
        // The framed, lit fader: the tint around its whole bounds.
        EXPECT_EQ (image.getPixelAt (264, 34 + 9), tint);
        // The on chip's outline, the switch's chosen halves.
        EXPECT_EQ (image.getPixelAt (8, 60 + 9), tint);
        EXPECT_EQ (image.getPixelAt (164 + 3, 60 + 3), tint);
        EXPECT_EQ (image.getPixelAt (164 + 60, 60 + 3), theme::panel);
        EXPECT_EQ (image.getPixelAt (273 + 100, 60 + 3), tint);
        EXPECT_EQ (image.getPixelAt (273 + 10, 60 + 3), theme::panelHover);
    }
}
} // namespace
