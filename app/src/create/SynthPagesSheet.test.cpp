// The synth pages as they are drawn: every page in both looks against its
// golden picture, with a patch that shows the dimmed, switched and driven
// controls and the polyphony note.

#include "SynthPages.h"

#include "common/UiTestKit.h"
#include "kobu/PlayerState.h"
#include "kobu/synth/Patch.h"
#include "look/Pill.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
namespace p = kobu::synth::param;
using kobu::ui::SynthPages;

// Fixture for the drawn pages: SetUp fills one player, and each test binds its own SynthPages to
// it and takes snapshots. The golden pictures depend on these values, so changing one can alter
// the pictures of both looks.
class SynthPagesSheetTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        player = std::make_unique<kobu::PlayerState> ();
        player->mode = kobu::ModeSynth;
        auto& patch = player->synth;
        // Shape 4 is WT in the oscillator word list, so the bank set next, 2 (VOCAL), is in use on
        // oscillator 1. Oscillator 2 gets shape 1 (SQR) instead, which shows its bank control
        // beside a shape that is not WT.
        kobu::synth::setParamTarget (patch, p::o1Shape, 4.0f);
        kobu::synth::setParamTarget (patch, p::o1Bank, 2.0f);
        kobu::synth::setParamTarget (patch, p::o2Shape, 1.0f);
        kobu::synth::setParamTarget (patch, p::o2Level, 0.6f);
        kobu::synth::setParamTarget (patch, p::o1Unison, 3.0f);
        kobu::synth::setParamTarget (patch, p::fltReso, 0.45f);
        kobu::synth::setParamTarget (patch, p::l2Sync, 0.0f);
        kobu::synth::setParamTarget (patch, p::vLegato, 1.0f);
        // Macro 2 turns the cutoff (FILTER), macro 3 the bank of oscillator 2.
        patch.routes[1][0].store ({ (int16_t)p::fltCutoff, 200.0f, 8000.0f, true });
        kobu::synth::setParamTarget (patch, p::macro2, 0.5f);
        patch.routes[2][0].store ({ (int16_t)p::o2Bank, 0.0f, 5.0f, false });
        player->poly = true;
    }

    // Owned by the fixture because the pages are bound to the bare pointer; each test's pages are
    // locals and are gone before the player is.
    std::unique_ptr<kobu::PlayerState> player;
    const juce::File folder = kobu::test::goldenFolder ("app/src/create/golden");
};

TEST_F (SynthPagesSheetTest, FullLookPagesMatchTheirPictures)
{
    SynthPages pages (SynthPages::Look::Full);
    pages.setSize (640, 200);
    pages.bind (player.get (), theme::stripHues[3]);
    for (int pg = 0; pg < 4; ++pg)
    {
        pages.showPage (pg);
        const auto shot = kobu::test::snapshot (pages);
        // The file name comes from the page title in lower case, so renaming a title also changes
        // which golden picture is looked up.
        const auto name
            = "synth-full-" + juce::String (kobu::ui::kSynthPages[(size_t)pg].title).toLowerCase ();
        // The page's own background and its lit tab.
        EXPECT_EQ (
            kobu::test::mostCommonColour (shot, { 0, 180, 8, 20 }).getARGB (), theme::window.getARGB ());
        EXPECT_TRUE (pages.tab (pg)->isActive ());
        EXPECT_TRUE (kobu::test::matchesGolden (shot, folder.getChildFile (name + ".png")));
    }
}

TEST_F (SynthPagesSheetTest, FaceLookPagesMatchTheirPictures)
{
    // The pages as a face of 800 x 150 places them: page (289, 4, 507, 142),
    // macro rows 68 high at 4 and 78.
    const juce::Rectangle<int> page (289, 4, 507, 142);
    SynthPages pages (SynthPages::Look::Face);
    pages.setBounds (page);
    // The macro rows are given in the same face coordinates as the page, not relative to it: they
    // end at x 216, left of the page's 289, and the second ends at y 146, level with the page's
    // bottom edge.
    pages.setFaceSlots (kobu::ui::facePageSlots (page, { 4, 4, 212, 68 }, { 4, 78, 212, 68 }, 50));
    pages.bind (player.get (), theme::stripHues[3]);
    for (int pg = 0; pg < 4; ++pg)
    {
        pages.showPage (pg);
        const auto shot = kobu::test::snapshot (pages);
        const auto name
            = "synth-face-" + juce::String (kobu::ui::kSynthPages[(size_t)pg].title).toLowerCase ();
        EXPECT_TRUE (kobu::test::matchesGolden (shot, folder.getChildFile (name + ".png")));
    }
}

TEST_F (SynthPagesSheetTest, APolyphonicPatchNotesTheVoiceLimitAboveBothUnisonChoices)
{
    SynthPages pages (SynthPages::Look::Full);
    pages.setSize (640, 200);
    pages.bind (player.get (), theme::stripHues[3]);
    // Counts the nearly amber pixels in the strip above a section's unison choice on page 0. The
    // pages are captured by reference, so the widget's position is read afresh on each call.
    const auto amberIn = [&] (const juce::Image& shot, int section)
    {
        const auto* unison = pages.choiceAt (0, section, 2)->widget ();
        // The strip is 12 high and stops one pixel short of the widget: for a widget at y 60 it
        // covers rows 47 to 58. The widget's position is relative to its parent, so this fits the
        // snapshot only while that parent's origin is the pages' own.
        const juce::Rectangle<int> note (unison->getX (), unison->getY () - 13, unison->getWidth (), 12);
        const auto amber = theme::amber;
        return kobu::test::countPixels (shot, note,
            [amber] (juce::Colour c)
            {
                // The margin of 50 per channel lets smoothed text edges count as well as fully
                // amber pixels.
                return std::abs (c.getRed () - amber.getRed ()) < 50
                    && std::abs (c.getGreen () - amber.getGreen ()) < 50
                    && std::abs (c.getBlue () - amber.getBlue ()) < 50;
            });
    };
    // No page is chosen first, so this relies on page 0 being the one shown after bind.
    auto shot = kobu::test::snapshot (pages);
    EXPECT_GT (amberIn (shot, 0), 20);
    EXPECT_GT (amberIn (shot, 1), 20);

    // The same strips must hold no amber at all once poly is off, which shows that the pixels
    // counted before belonged to the note.
    player->poly = false;
    pages.syncFromPatch ();
    shot = kobu::test::snapshot (pages);
    EXPECT_EQ (amberIn (shot, 0), 0);
    EXPECT_EQ (amberIn (shot, 1), 0);
}
} // namespace
