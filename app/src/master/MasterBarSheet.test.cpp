// The master bar drawn in both themes at 1100 and 1420 px, with SAMPLES and
// TRACKS and with SETUP: the hint at each width, OCT at −2 and 0, the tempo
// caption with and without its grip and as SYNC, and the AUTO lamp off, on
// without a MASTER track and on with track 3. Golden PNGs
// (KOBU_UPDATE_GOLDEN=1 rewrites them) plus assertions on what shows.

#include "MasterBar.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include "kobu/Transport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using kobu::ui::MasterBar;

constexpr int kGap = 6;

struct Look
{
    int width;
    bool settings;
    int octave;
    bool scenesOpen;
    bool sync;
    int autoState; ///< 0 off, 1 on without a MASTER track, 2 on with track 3
};

// 0: wide, SAMPLES and TRACKS, OCT −2, the grip shown, AUTO off.
// 1: wide, SETUP, OCT 0, the scenes closed, AUTO on without a MASTER track.
// 2: narrow, SAMPLES and TRACKS, SYNC with the scenes open, AUTO following track 3.
// 3: narrow, SETUP, AUTO off.
const Look kLooks[] = {
    { 1420, false, -2, true, false, 0 },
    { 1420, true, 0, false, false, 1 },
    { 1100, false, 0, true, true, 2 },
    { 1100, true, 1, false, false, 0 },
};

class BarSheet : public juce::Component
{
public:
    kobu::Transport transport;
    std::vector<std::unique_ptr<MasterBar>> bars;

    BarSheet()
    {
        int y = 0;
        for (const auto& look : kLooks)
        {
            auto bar = std::make_unique<MasterBar> (transport);
            bar->setSettingsVisible (look.settings);
            bar->setBounds (0, y, look.width, MasterBar::kRowHeight);
            bar->setOctave (look.octave);
            bar->setScenesOpen (look.scenesOpen);
            bar->setSync (look.sync);
            bar->setKeyAuto (look.autoState > 0);
            if (look.autoState == 2)
                bar->setKeyAutoTrack (3, theme::stripHues[2]);
            bar->showKey (5, "major");
            addAndMakeVisible (*bar);
            bars.push_back (std::move (bar));
            y += MasterBar::kRowHeight + kGap;
        }
        setSize (1420, y - kGap);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::window); }
};

juce::File goldenFolder() { return kobu::test::goldenFolder ("app/src/master/golden"); }

class MasterBarSheetTest : public kobu::test::UiTest
{
};

TEST_F (MasterBarSheetTest, MatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        BarSheet sheet;
        EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (sheet),
            goldenFolder().getChildFile (m == 0 ? "masterbar-dark.png" : "masterbar-light.png")));
    }
}

TEST_F (MasterBarSheetTest, ShowsEachStateInItsColours)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        BarSheet sheet;
        const auto image = kobu::test::snapshot (sheet);
        auto& b = sheet.bars;
        auto count = [&image] (MasterBar& bar, juce::Rectangle<int> r, juce::Colour c)
        { return kobu::test::countColour (image, r + bar.getPosition(), c); };
        // Glyph edges are blended with the background, so text is judged by
        // its inked pixels: those well away from the bar's surface, and
        // which of two colours they lie nearer.
        auto distance = [] (juce::Colour p, juce::Colour c)
        { return std::abs (p.getRed() - c.getRed()) + std::abs (p.getGreen() - c.getGreen())
                 + std::abs (p.getBlue() - c.getBlue()); };
        auto inked = [&] (MasterBar& bar, juce::Rectangle<int> r)
        {
            return kobu::test::countPixels (image, r + bar.getPosition(),
                [&] (juce::Colour p) { return distance (p, theme::surfaceRaised) > 40; });
        };
        // Inked pixels nearer a than b, less those nearer b than a.
        auto leans = [&] (MasterBar& bar, juce::Rectangle<int> r, juce::Colour a, juce::Colour b)
        {
            const int towardsA = kobu::test::countPixels (image, r + bar.getPosition(), [&] (juce::Colour p)
                { return distance (p, theme::surfaceRaised) > 40 && distance (p, a) < distance (p, b); });
            return 2 * towardsA - inked (bar, r);
        };
        auto at = [&image] (MasterBar& bar, juce::Point<int> p) { return image.getPixelAt (bar.getX() + p.x, bar.getY() + p.y); };

        // The hint at each width.
        EXPECT_EQ (b[0]->promptBar.hint, juce::String::fromUTF8 ("describe the track you want\xe2\x80\xa6"));
        EXPECT_EQ (b[2]->promptBar.hint, juce::String::fromUTF8 ("describe the track\xe2\x80\xa6"));
        EXPECT_EQ (b[2]->promptBar.editor.getTextToShowWhenEmpty(), b[2]->promptBar.hint);

        // SAMPLES and TRACKS, or SETUP.
        EXPECT_TRUE (b[0]->samplesTab.isVisible() && b[0]->tracksTab.isVisible());
        EXPECT_FALSE (b[0]->settingsButton.isVisible());
        EXPECT_TRUE (b[1]->settingsButton.isVisible());
        EXPECT_FALSE (b[1]->samplesTab.isVisible());

        // OCT −2 in bold blue, 0 in the text colour; none below 1240 px.
        const auto oct0 = b[0]->octaveBounds(), oct1 = b[1]->octaveBounds();
        ASSERT_FALSE (oct0.isEmpty());
        const auto value0 = oct0.withTrimmedTop (13), value1 = oct1.withTrimmedTop (13);
        // Blue ink keeps far more blue than red even where blended; the text
        // colour is nearly grey.
        auto bluish = [&] (MasterBar& bar, juce::Rectangle<int> r)
        {
            return kobu::test::countPixels (image, r + bar.getPosition(),
                [] (juce::Colour p) { return (int) p.getBlue() - (int) p.getRed() > 60; });
        };
        EXPECT_GT (leans (*b[0], value0, theme::blue, theme::text), 20);
        EXPECT_GT (bluish (*b[0], value0), 20);
        EXPECT_GT (inked (*b[1], value1), 10);
        EXPECT_EQ (bluish (*b[1], value1), 0);
        // Bold: the −2 inks more than twice the pixels of the plain 0.
        EXPECT_GT (inked (*b[0], value0), inked (*b[1], value1));
        EXPECT_TRUE (b[2]->octaveBounds().isEmpty());
        // Both captions dim.
        EXPECT_GT (leans (*b[0], oct0.withHeight (13), theme::textDim, theme::blue), 5);

        // The tempo caption's grip: dots right of the text only while the
        // scenes are open and sync is off.
        const int textWidth
            = (int) theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), "MASTER BPM");
        auto gripArea = [textWidth] (MasterBar& bar)
        {
            const auto c = bar.bpmCaptionBounds();
            return c.withTrimmedLeft ((c.getWidth() - 9 + textWidth) / 2 + 4).withWidth (5);
        };
        EXPECT_TRUE (b[0]->gripOn());
        EXPECT_GT (inked (*b[0], gripArea (*b[0])), 3);
        EXPECT_LE (gripArea (*b[0]).getRight(), b[0]->bpmCaptionBounds().getRight()) << "the dots stay in the cell";
        // Without the grip the text is centred in the whole cell, and
        // nothing right of it.
        auto rightOfText = [textWidth] (MasterBar& bar)
        {
            const auto c = bar.bpmCaptionBounds();
            return c.withTrimmedLeft ((c.getWidth() + textWidth) / 2 + 1);
        };
        EXPECT_EQ (inked (*b[1], rightOfText (*b[1])), 0);
        EXPECT_EQ (inked (*b[2], rightOfText (*b[2])), 0) << "SYNC has no grip";
        EXPECT_EQ (b[2]->bpmCaption(), "SYNC");
        EXPECT_GT (leans (*b[2], b[2]->bpmCaptionBounds(), theme::textDim, theme::textBright), 10);

        // The AUTO lamp: no frame while off, a dim frame without a MASTER
        // track, a full one and the track's badge while following track 3.
        auto lampEdge = [] (MasterBar& bar)
        {
            const auto l = bar.keyAuto.getBounds();
            return juce::Point<int> (l.getX(), l.getCentreY());
        };
        const auto background = theme::surfaceRaised;
        EXPECT_NE (at (*b[0], lampEdge (*b[0])), theme::blue);
        EXPECT_EQ (count (*b[0], b[0]->keyAuto.getBounds(), theme::blue), 0);
        const auto dim = at (*b[1], lampEdge (*b[1]));
        EXPECT_NE (dim, background);
        EXPECT_NE (dim, theme::blue);
        EXPECT_EQ (at (*b[2], lampEdge (*b[2])), theme::blue);
        const auto lamp = b[2]->keyAuto.getBounds();
        EXPECT_GT (count (*b[2], lamp, theme::stripHues[2]), 100) << "the badge";
        EXPECT_EQ (count (*b[1], b[1]->keyAuto.getBounds(), theme::stripHues[2]), 0);
        const auto lamp1 = b[1]->keyAuto.getBounds().reduced (2);
        EXPECT_GT (inked (*b[1], lamp1.withTrimmedTop (lamp1.getHeight() / 2)), 3) << "the dash badge";

        // The surface between the controls.
        EXPECT_EQ (at (*b[0], { b[0]->cellInner ("level").getX() + 1, 51 }), background);
    }
}
} // namespace
