#include "EditWindow.h"

#include "kobu/PlayerState.h"
#include "kobu/synth/Patch.h"
#include "shell/UiTestKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
namespace p = kobu::synth::param;

class EditWindowTest : public kobu::test::UiTest
{
protected:
    std::unique_ptr<kobu::PlayerState> player = std::make_unique<kobu::PlayerState> ();
    kobu::ui::EditWindow window;
};

TEST_F (EditWindowTest, BindingHandsThePagesThePlayerAndTheThemedColour)
{
    useMode (1);
    player->mode = kobu::ModeSynth;
    window.setSize (700, 240);
    const auto darkHue = theme::darkPalette ().stripHues[4];
    window.bind (player.get (), 4, darkHue);
    auto& pages = window.getSynthPages ();
    EXPECT_EQ (pages.getPlayer (), player.get ());
    EXPECT_EQ (pages.getColour ().getARGB (), theme::lightPalette ().stripHues[4].getARGB ());
    EXPECT_EQ (window.getStripIndex (), 4);
    EXPECT_TRUE (pages.isVisible ());
    EXPECT_EQ (pages.getBounds (), window.getLocalBounds ());
    EXPECT_EQ (pages.getLook (), kobu::ui::SynthPages::Look::Full);
}

TEST_F (EditWindowTest, ThePagesShowOnlyForASynthPlayerAndFollowThePatchEachTick)
{
    window.setSize (700, 240);
    window.bind (player.get (), 0, theme::stripHues[0]);
    auto& pages = window.getSynthPages ();
    EXPECT_FALSE (pages.isVisible ()); // a LOOP player

    player->mode = kobu::ModeSynth;
    window.tick ();
    EXPECT_TRUE (pages.isVisible ());

    kobu::synth::setParamTarget (player->synth, p::o1Level, 0.25f);
    window.tick ();
    EXPECT_NEAR (pages.knobAt (0, 0, 5)->knob->value, 0.25f, 1e-5f);

    window.bind (nullptr, -1, theme::stripHues[0]);
    EXPECT_FALSE (pages.isVisible ());
    window.tick ();
    EXPECT_EQ (pages.getPlayer (), nullptr);
}
} // namespace
