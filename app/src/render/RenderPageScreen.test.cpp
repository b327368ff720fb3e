// The RENDER tab as it is drawn, with a sample player, a KIT and a TRACK
// loaded: 24 rows, empty ones dim, pills only where something is loaded and
// the help text within its three lines.

#include "RenderPage.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include "kobu/Engine.h"
#include "kobu/Transport.h"

#include <gtest/gtest.h>

namespace
{
using kobu::test::countPixels;
using kobu::test::nearColour;
using kobu::ui::RenderPage;

std::shared_ptr<const kobu::SampleData> sampleOfSeconds (double seconds)
{
    const auto frames = (size_t) (seconds * 48000.0);
    return std::make_shared<const kobu::SampleData> ("s", "/s.wav", std::vector<float> (frames, 0.2f),
        std::vector<float> (frames, 0.2f), 48000.0f);
}

class RenderPageScreenTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto bass = folder.getChildFile ("Deep Bass.wav");
        ASSERT_TRUE (bass.replaceWithText ("x"));
        engine = std::make_unique<kobu::Engine>();
        engine->strip (0).mode = kobu::ModeLoop;
        engine->strip (0).loopLengthBarsX100 = 200;
        engine->strip (1).mode = kobu::ModeKit;
        engine->strip (1).seqLengthBarsX100 = 400;
        project.players.resize (24);
        project.players[1].notes = { { 0.0, 0.5, 0, 1.0f } };
        auto kit = std::make_shared<kobu::KitSet>();
        kit->pads[0] = sampleOfSeconds (0.2);

        page = std::make_unique<RenderPage> (*engine, transport);
        page->folder = folder.getChildFile ("Renders");
        page->captureSession = [this] { return project; };
        page->sampleOf = [] (int p)
        {
            return p == 0 ? sampleOfSeconds (2.0) : p == 4 ? sampleOfSeconds (30.0)
                                                            : std::shared_ptr<const kobu::SampleData>();
        };
        page->kitOf = [kit] (int p) { return p == 1 ? kit : std::shared_ptr<const kobu::KitSet>(); };
        page->nameOf = [] (int p) { return p == 0 ? "Deep Bass.wav" : p == 1 ? "NEW KIT" : "Night Track.mp3"; };
        page->sourcePathOf = [bass] (int p) { return p == 0 ? bass.getFullPathName() : juce::String(); };
        page->trackSpanOf = [] (int p) -> std::optional<RenderPage::TrackSpan>
        {
            if (p != 4)
                return std::nullopt;
            RenderPage::TrackSpan s;
            s.bpm = 124.0;
            s.loop = true;
            s.loopStartBar = 9.5;
            s.loopEndBar = 17.0;
            return s;
        };
        page->setSize (900, 630);
        page->refresh();
        page->setChoice (0, RenderPage::kCopy);
        page->setChoice (4, RenderPage::kRender);
    }

    void TearDown() override
    {
        page.reset();
        engine.reset();
        UiTest::TearDown();
    }

    /** Saves the picture where a person can look at it when asked to. */
    static void keep (const juce::Image& image, const char* name)
    {
        if (const char* dir = std::getenv ("KOBU_SHOTS"); dir != nullptr && *dir != 0)
        {
            juce::FileOutputStream out (juce::File (dir).getChildFile (name));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }

    static int near (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c, int tolerance = 40)
    {
        return kobu::test::countInk (image, area, c, tolerance);
    }

    /** Separate bands of pixel rows that hold anything but the background. */
    static int textLines (const juce::Image& image, juce::Rectangle<int> area)
    {
        int lines = 0;
        bool inLine = false;
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const bool ink = countPixels (image, { area.getX(), y, area.getWidth(), 1 },
                                 [] (juce::Colour p) { return ! nearColour (p, theme::window, 24); })
                             > 0;
            lines += ink && ! inLine ? 1 : 0;
            inLine = ink;
        }
        return lines;
    }

    kobu::Transport transport;
    std::unique_ptr<kobu::Engine> engine;
    std::unique_ptr<RenderPage> page;
    kobu::SessionData project;
};

TEST_F (RenderPageScreenTest, LoadedRowsShowPillsAndLabelsEmptyRowsAreDimAndTheHelpFits)
{
    const auto image = kobu::test::snapshot (*page);
    keep (image, "render-page.png");
    keep (page->holder.createComponentSnapshot (page->holder.getLocalBounds(), true, 1.0f), "render-rows.png");

    ASSERT_EQ (page->rows.size(), 24u);
    EXPECT_EQ (page->holder.getHeight(), 24 * 30) << "24 rows of 30";
    for (const auto& r : page->rows)
    {
        const bool loaded = r->player == 0 || r->player == 1 || r->player == 4;
        EXPECT_EQ (r->loaded, loaded) << r->player;
        EXPECT_EQ (r->getBounds(), juce::Rectangle<int> (0, 30 * r->player, page->holder.getWidth(), 30));
        EXPECT_EQ (r->renderPill.isVisible(), loaded) << r->player;
        EXPECT_EQ (r->copyPill.isVisible(), loaded) << r->player;
    }
    EXPECT_EQ (page->rows[0]->label, "2.00 BAR");
    EXPECT_EQ (page->rows[1]->label, juce::String::fromUTF8 ("4.00 BAR \xc2\xb7 ROLL"));
    EXPECT_EQ (page->rows[4]->label, "LOOP 8.00 BAR");
    EXPECT_TRUE (page->rows[0]->copyPill.isClickable());
    EXPECT_FALSE (page->rows[1]->copyPill.isClickable()) << "a KIT has no file to copy";
    EXPECT_FALSE (page->rows[4]->copyPill.isClickable());
    EXPECT_EQ (page->mainButton.glyph, "RENDER 2");

    // Pixels, in the page's coordinates: the rows sit in the viewport.
    const auto rowArea = [&] (int p, juce::Rectangle<int> inRow)
    { return inRow + page->viewport.getPosition() + page->rows[(size_t) p]->getPosition(); };
    const auto& row0 = *page->rows[0];
    const auto text = row0.textArea();
    const auto nameArea = rowArea (0, text.withWidth (60));
    EXPECT_GT (near (image, nameArea, theme::textBright), 10) << "a loaded name is bright";
    for (int p : { 2, 3, 10 })
    {
        const auto emptyName = rowArea (p, text.withWidth (60));
        EXPECT_GT (near (image, emptyName, theme::textDim, 30), 10) << "\"empty\" in the dim colour, row " << p;
        // None reaches the bright colour. Blends half way to it are no sign:
        // the dim text's own antialiasing makes those.
        EXPECT_EQ (countPixels (image, emptyName, [] (juce::Colour c) { return nearColour (c, theme::textBright, 30); }), 0)
            << p;
        EXPECT_EQ (near (image, rowArea (p, page->rows[(size_t) p]->renderPill.getBounds()), theme::mint, 60), 0)
            << "no pill on an empty row " << p;
    }
    EXPECT_GT (near (image, rowArea (4, page->rows[4]->renderPill.getBounds()), theme::mint, 60), 20)
        << "the lit RENDER pill";
    EXPECT_GT (near (image, rowArea (0, row0.getLocalBounds().withWidth (30)), theme::stripHues[0], 60), 20)
        << "a loaded row's number box takes its strip colour";

    const int helpLines = textLines (image, page->helpArea.expanded (0, 8));
    EXPECT_GE (helpLines, 2);
    EXPECT_LE (helpLines, 3);
    EXPECT_EQ (textLines (image, { page->helpArea.getX(), page->helpArea.getBottom(), page->helpArea.getWidth(),
                                     page->getHeight() - page->helpArea.getBottom() }),
        0)
        << "nothing below the help text";
}
} // namespace
