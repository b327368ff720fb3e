// The mixer panel: which channels show, strip widths and scrolling, the
// scroll bar and wheel, the close box, the layout line, every strip control
// writing its channel's player state or the input routing, the callbacks
// EXTRA channels never fire, Alt-click solo, removals that run later (and
// not at all once the panel is gone), and a sheet of the panel's looks in
// both themes (golden PNGs; KOBU_UPDATE_GOLDEN=1 rewrites them).

#include "MixerPanel.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"
#include "mixer/ChannelTexts.h"

#include "kobu/Engine.h"
#include "kobu/InputRouting.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/fx/Rack.h"
#include "kobu/synth/Params.h"
#include "kobu/synth/Patch.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>

namespace
{
using kobu::test::mouseAt;
using kobu::test::nearColour;
using kobu::ui::MixerChannel;
using kobu::ui::MixerPanel;
using kobu::ui::MixerStrip;

// Each test gets its own engine, routing and 1420 x 600 panel, all driven directly without real
// mouse or audio input. The routing is built but not handed to the panel, so a test that needs
// input rows or EXTRA channels calls setInputRouting first, and the others see the panel as it is
// without one.
class MixerPanelTest : public kobu::test::UiTest
{
protected:
    // The order of these three members matters: they are destroyed in reverse, so the panel goes
    // before the routing and the engine it refers to. A member that the panel points at belongs
    // above it.
    std::unique_ptr<kobu::Engine> engine;
    std::unique_ptr<kobu::InputRouting> routing;
    std::unique_ptr<MixerPanel> panel;
    // Zero-based channels that channelAt reports as having content. The lambda reads the set on
    // each call, so a change reaches the panel at its next refreshChannels or list-rebuilding
    // tick.
    std::set<int> withContent;
    // Log of the panel's callbacks in the order they fired, with zero-based channels, as in
    // "edited 2". Tests compare the whole list, which catches a callback that is missing, doubled
    // or out of order as well as a wrong channel.
    std::vector<juce::String> events;

    void SetUp() override
    {
        UiTest::SetUp();
        engine = std::make_unique<kobu::Engine>();
        routing = std::make_unique<kobu::InputRouting>();
        panel = std::make_unique<MixerPanel> (*engine);
        // Builds a record from withContent on demand. The name counts from 1 while c counts from
        // 0, so channel 0 is "Player 1". The record's live flag stays at its default, which leaves
        // the routing's inUse flags to bring in EXTRA channels.
        panel->channelAt = [this] (int c)
        {
            MixerChannel ch;
            ch.hasContent = withContent.count (c) > 0;
            ch.name = "Player " + juce::String (c + 1);
            return ch;
        };
        panel->onChannelEdited = [this] (int c) { events.push_back ("edited " + juce::String (c)); };
        panel->onSelectChannel = [this] (int c) { events.push_back ("select " + juce::String (c)); };
        panel->onShowChannel = [this] (int c) { events.push_back ("show " + juce::String (c)); };
        panel->onInputEdited = [this] (int c, bool live) { events.push_back ((live ? "live " : "gain ") + juce::String (c)); };
        panel->setBounds (0, 0, 1420, 600);
    }

    void TearDown() override
    {
        // The panel is dropped by hand so that it is gone before the base class tears down, while
        // the engine and routing it refers to still exist.
        panel.reset();
        UiTest::TearDown();
    }

    // Sets which channels exist and rebuilds the panel's list. The players replace the earlier
    // set, but extras only add: inUse flags from an earlier call stay on. Extras count from 1 and
    // show up only if the panel already has the routing.
    void show (std::initializer_list<int> players, std::initializer_list<int> extras = {})
    {
        withContent = players;
        // EXTRA channel 1 follows the 24 players, which are channels 0 to 23, so it is channel 24.
        // Extra 3 becomes 23 + 3 = 26.
        for (const int e : extras)
            routing->channels[(size_t) (23 + e)].inUse = true;
        panel->refreshChannels();
    }

    // Dereferences stripAt without a check, so the channel's strip must have been made by a
    // refresh first. Players that are not shown have one too after refreshChannels, and some tests
    // use those hidden strips.
    MixerStrip& strip (int c) { return *panel->stripAt (c); }
    kobu::PlayerState& state (int c) { return panel->stateOf (c); }
};

// ---- which channels, how wide, scrolling ------------------------------------------------------

TEST_F (MixerPanelTest, StripWidthsContentAndTheScrollBar)
{
    panel->setInputRouting (routing.get());
    show ({ 0 });
    // A single strip could be far wider in 1420 px, so this is the kMaxStrip cap at work.
    EXPECT_EQ (panel->stripWidthNow(), 176);
    EXPECT_FALSE (panel->scrollsNow());

    std::vector<int> extras;
    for (int e = 1; e <= 6; ++e)
        extras.push_back (e);
    withContent.clear();
    for (int c = 0; c < 24; ++c)
        withContent.insert (c);
    for (const int e : extras)
        routing->channels[(size_t) (23 + e)].inUse = true;
    panel->refreshChannels();
    ASSERT_EQ (panel->shownChannels().size(), 30u);
    EXPECT_EQ (panel->stripWidthNow(), 128) << "the narrowest strip keeps its words whole at the type floor";
    // Each strip takes its 128 px and a 1-px gap. Thirty of them end at 30 * 129 = 3870, and the
    // last 41 px hold the add column, which gives 3911. That is more than 1420, so the row
    // scrolls.
    EXPECT_EQ (panel->contentWidthNow(), 30 * 129 + 1 + 40);
    EXPECT_TRUE (panel->scrollsNow());
    // The scroll bar takes its 8 px from the strips' height only while it is needed: 574 here,
    // against 582 in the layout line test, where the row fits.
    EXPECT_EQ (strip (0).getHeight(), 600 - 18 - 8);
    EXPECT_EQ (panel->addColumnView().getX(), 30 * 129);
    EXPECT_EQ (strip (24).getX(), 24 * 129) << "EXTRA channels follow the players";
}

TEST_F (MixerPanelTest, TheThumbIsWidthSquaredOverContentAndAtLeast24)
{
    // 1000 * 1000 / 2951 is 338.9, cut to 338. With 50000 px of content the same sum gives 20,
    // which the minimum raises to 24. The thumb's top is 600 - 5 = 595, and at the full scroll of
    // 2951 - 1000 = 1951 its right end meets the panel's edge. A panel without width gives an
    // empty thumb instead of a division by zero.
    EXPECT_EQ (MixerPanel::thumbFor (1000, 600, 2951, 0).getWidth(), 338);
    EXPECT_EQ (MixerPanel::thumbFor (1000, 600, 50000, 0).getWidth(), 24);
    EXPECT_EQ (MixerPanel::thumbFor (1000, 600, 2951, 0).getY(), 595);
    EXPECT_EQ (MixerPanel::thumbFor (1000, 600, 2951, 1951).getRight(), 1000);
    EXPECT_TRUE (MixerPanel::thumbFor (0, 600, 2951, 0).isEmpty());
}

TEST_F (MixerPanelTest, APressOnTheBarCentresTheThumbAndADragGoesOnFromThere)
{
    panel->setInputRouting (routing.get());
    std::initializer_list<int> many = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 };
    show (many, { 1, 2, 3, 4, 5, 6 });
    panel->setSize (1000, 600);
    ASSERT_TRUE (panel->scrollsNow());
    const int w = 1000, content = panel->contentWidthNow(), tw = panel->thumbArea().getWidth();
    const juce::Point<int> press (600, 595);
    panel->mouseDown (mouseAt (*panel, press, press));
    // The press puts the thumb's left edge at 600 - tw / 2, then turns thumb travel into content
    // travel. With 3911 px of content tw is 255, so the offset is 473 * 2911 / 745 = 1848. The
    // product comes before the integer division; dividing first would lose most of the precision.
    EXPECT_EQ (panel->scrollOffset(), (600 - tw / 2) * (content - w) / (w - tw));
    EXPECT_NEAR (panel->thumbArea().getCentreX(), 600, 1) << "under the pointer";
    const int afterPress = panel->scrollOffset();
    panel->mouseDrag (mouseAt (*panel, { 650, 595 }, press));
    // The drag is measured from the press point and the scroll the press produced, not from the
    // previous mouse position. 50 px of pointer travel add 50 * 2911 / 745 = 195 px of scroll,
    // with one rounding however many drag events arrive.
    EXPECT_EQ (panel->scrollOffset(), afterPress + 50 * (content - w) / (w - tw));
    panel->mouseUp (mouseAt (*panel, { 650, 595 }, press));

    // A press above the bar does nothing; the wheel scrolls by its larger axis.
    panel->setScroll (500);
    panel->mouseDown (mouseAt (*panel, { 300, 300 }, { 300, 300 }));
    EXPECT_EQ (panel->scrollOffset(), 500);
    juce::MouseWheelDetails wheel {};
    // The axis with the larger absolute value wins and is multiplied by kWheelStep: 0.5 * 240 =
    // 120 takes 500 down to 380. The second event is led by deltaY, and -0.25 * 240 = -60 moves on
    // to 440. The smaller axis adds nothing.
    wheel.deltaX = 0.5f;
    wheel.deltaY = -0.1f;
    panel->mouseWheelMove (mouseAt (*panel, { 300, 300 }), wheel);
    EXPECT_EQ (panel->scrollOffset(), 380) << "a positive delta moves towards the first strip";
    wheel.deltaX = 0.1f;
    wheel.deltaY = -0.25f;
    panel->mouseWheelMove (mouseAt (*panel, { 300, 300 }), wheel);
    EXPECT_EQ (panel->scrollOffset(), 440);
    // setScroll clamps at both ends, so callers may pass any offset they have computed.
    panel->setScroll (-20);
    EXPECT_EQ (panel->scrollOffset(), 0);
    panel->setScroll (1 << 20);
    EXPECT_EQ (panel->scrollOffset(), panel->maxScroll());

    int closes = 0;
    panel->onClose = [&] { ++closes; };
    // The close box is the 18-px square at the top right, x 982 to 999 here, and fires on the
    // press itself. It belongs to the panel rather than to the scrolled content, so the offset
    // doesn't move it.
    panel->mouseDown (mouseAt (*panel, { 990, 8 }, { 990, 8 }));
    EXPECT_EQ (closes, 1) << "also while scrolled";
}

TEST_F (MixerPanelTest, ScrollToShowBringsAStripIntoView)
{
    std::initializer_list<int> many = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 };
    show (many);
    panel->setSize (600, 600);
    panel->scrollToShow (23);
    // Strip 23 starts at 23 * 129 = 2967 and is 128 wide. Scrolling right stops as soon as its
    // right edge and 2 px of margin fit into the 600-px view: 2967 + 130 - 600 = 2497.
    EXPECT_EQ (panel->scrollOffset(), 23 * 129 + 128 + 2 - 600);
    panel->scrollToShow (2);
    // Strip 2 now lies left of the view, so the offset becomes its left edge, 258. The scroll goes
    // only as far as is needed from the side where the strip is hidden.
    EXPECT_EQ (panel->scrollOffset(), 2 * 129);
    panel->scrollToShow (40); // not shown
    EXPECT_EQ (panel->scrollOffset(), 2 * 129);
}

TEST_F (MixerPanelTest, TheLayoutLine)
{
    panel->setInputRouting (routing.get());
    panel->setSize (1420, 600);
    show ({ 0, 1 }, { 1 });
    // These are written after show, with no refresh in between, so describeLayout has to read the
    // player states directly. Its text counts players from 1: state 1 appears as "2(pan -0.25 M)",
    // while player 1, still at its defaults, is printed as the bare number.
    state (1).pan.value.store (-0.25f);
    state (1).mute = true;
    EXPECT_EQ (panel->describeLayout(),
        "mixer 1420x600 | 3 strips w 176 visible 3 | strip h 582 wave 36 vol 266 | + available: Add a live-input "
        "channel | players 1 2(pan -0.25 M) E1");
}

TEST_F (MixerPanelTest, ChannelsShowWithContentOrALiveInput)
{
    show ({});
    EXPECT_TRUE (panel->shownChannels().empty());
    // No routing is set in this test, so channel 5 shows by the record's live flag alone and
    // channel 9 by its content. Either one is enough.
    panel->channelAt = [] (int c)
    {
        MixerChannel ch;
        ch.live = c == 5;
        ch.hasContent = c == 9;
        ch.kind = c == 9 ? kobu::ModeSynth : 0;
        ch.name = "x";
        return ch;
    };
    panel->refreshChannels();
    EXPECT_EQ (panel->shownChannels(), (std::vector<int> { 5, 9 }));
    EXPECT_EQ (strip (9).channelNumber(), 10);
    EXPECT_EQ (strip (9).wave.mode, kobu::ui::MiniWave::History);
    EXPECT_TRUE (strip (5).isVisible());
    EXPECT_FALSE (strip (0).isVisible());
    // Colours repeat every eight channels: 1, 9 and 17 share a column of the banks and therefore a
    // hue. Strip 1 has its colour although it isn't shown.
    EXPECT_EQ (strip (1).colour(), strip (9).colour());
    EXPECT_EQ (strip (9).colour(), strip (17).colour());
}

// ---- wiring -------------------------------------------------------------------------------------------

TEST_F (MixerPanelTest, EqFiltersSendsPanPitchAndVolumeWriteThePlayer)
{
    show ({ 2 });
    auto& s = strip (2);
    auto& p = state (2);
    auto& high = *s.rowFaders[MixerStrip::High];
    // Passing true makes the control notify, as a user's change would, and this writes the
    // player's state. The bottom of an EQ row is -40 dB and reads "KILL"; a double-click returns
    // to 0 dB.
    high.setValue (0.0f, true);
    EXPECT_FLOAT_EQ (p.eqHighGainDb.value.load(), -40.0f);
    EXPECT_EQ (high.valueText (high.value), "KILL");
    high.onDoubleClick();
    EXPECT_FLOAT_EQ (p.eqHighGainDb.value.load(), 0.0f);

    // The filter row is two-sided with its resting point at 0.5. Moving below the middle lowers
    // the low-pass frequency from 20000 Hz, and the double-click returns to the middle, where the
    // row reads "OFF".
    auto& filter = *s.rowFaders[MixerStrip::Filter];
    filter.setValue (0.2f, true);
    EXPECT_LT (p.eqLpFreq.value.load(), 20000.0f);
    filter.onDoubleClick();
    EXPECT_FLOAT_EQ (filter.value, 0.5f);
    EXPECT_FLOAT_EQ (p.eqLpFreq.value.load(), 20000.0f);
    EXPECT_EQ (filter.valueText (0.5f), "OFF");

    // The same fader serves two targets, chosen by the player's mode at the moment of the edit.
    // The mode is set here without a refresh, so the handlers can't rely on what the strip last
    // showed.
    p.mode = kobu::ModeSynth;
    filter.setValue (0.1f, true);
    filter.onDoubleClick();
    EXPECT_NEAR (kobu::synth::paramValue (p.synth, 31), 20000.0f, 1.0f) << "the synth's cutoff opens";
    p.mode = kobu::ModeLoop;

    s.rowFaders[MixerStrip::Delay]->setValue (0.35f, true);
    EXPECT_FLOAT_EQ (p.delaySend.value.load(), 0.35f);
    EXPECT_EQ (s.rowFaders[MixerStrip::Delay]->valueText (0.35f), "35%");
    s.rowFaders[MixerStrip::Delay]->onDoubleClick();
    EXPECT_FLOAT_EQ (p.delaySend.value.load(), 0.0f);
    s.rowFaders[MixerStrip::Sidechain]->setValue (0.5f, true);
    EXPECT_FLOAT_EQ (p.sidechainAmount.value.load(), 0.5f);

    // The EQ, filter and send edits above may have logged entries, so the list is emptied to let
    // the checks below count only pan, pitch and volume.
    events.clear();
    s.rowFaders[MixerStrip::Pan]->setValue (0.25f, true);
    // The fader's 0 to 1 maps to pan -1 to +1, so 0.25 becomes 2 * 0.25 - 1 = -0.5.
    EXPECT_FLOAT_EQ (p.pan.value.load(), -0.5f);
    EXPECT_TRUE (events.empty()) << "pan reports no edit";

    s.pitch.setValue (-3.5f, true);
    EXPECT_FLOAT_EQ (p.pitchSemitones.value.load(), -3.5f);
    s.volume.setValue (1.0f, true);
    // Volume is linear with 1.5 at the top, which puts unity gain at two thirds of the travel: 2/3
    // * 1.5 = 1.0.
    EXPECT_FLOAT_EQ (p.volume.value.load(), 1.5f);
    s.volume.setValue (2.0f / 3.0f, true);
    EXPECT_NEAR (p.volume.value.load(), 1.0f, 1e-6f);
    // One entry for the pitch change and one for each of the two volume changes.
    EXPECT_EQ (events, (std::vector<juce::String> { "edited 2", "edited 2", "edited 2" }));
}

TEST_F (MixerPanelTest, PlayStartsOrStopsByTheLaunchState)
{
    show ({ 4 });
    auto& p = state (4);
    // Pairs of the launch state before the click and the request it must leave. From 0, stopped, a
    // click asks for a start (1). From 1, waiting for the bar, and from 2, playing, it asks for a
    // stop (2), so a second click takes back a launch that hasn't begun.
    for (const auto& [launch, request] : { std::pair<int, int> { 0, 1 }, { 1, 2 }, { 2, 2 } })
    {
        p.clipState = (uint8_t) launch;
        strip (4).play.onClick();
        EXPECT_EQ (p.launchRequest.load(), request) << launch;
    }
}

TEST_F (MixerPanelTest, MuteAndSoloToggleAndShow)
{
    show ({ 0, 3 });
    // The click handler changes the player's state and lights the button itself. No refreshStrip
    // runs in between, so the user needn't wait for the next tick to see the result.
    strip (3).mute.onClick();
    EXPECT_TRUE (state (3).mute.load());
    EXPECT_TRUE (strip (3).mute.isActive());
    strip (3).solo.onClick();
    EXPECT_TRUE (state (3).solo.load());
    EXPECT_TRUE (panel->anySolo());
    strip (3).solo.onClick();
    EXPECT_FALSE (panel->anySolo());
}

TEST_F (MixerPanelTest, ExtraEditsNeverReportAPlayerEdit)
{
    panel->setInputRouting (routing.get());
    show ({}, { 3 });
    // EXTRA 3 is channel 26. Its edits still reach its state, as the send and volume checks show,
    // but the player callbacks stay silent because they name a player and this channel has none.
    auto& s = strip (26);
    ASSERT_TRUE (s.isExtra());
    s.rowFaders[MixerStrip::High]->setValue (0.2f, true);
    s.rowFaders[MixerStrip::Filter]->setValue (0.2f, true);
    s.rowFaders[MixerStrip::Reverb]->setValue (0.2f, true);
    s.volume.setValue (0.3f, true);
    s.onTitleClick();
    s.onTitleDoubleClick();
    EXPECT_TRUE (events.empty());
    EXPECT_FLOAT_EQ (state (26).reverbSend.value.load(), 0.2f);
    // Channel 26 is the engine's extra (2), since 26 - 24 = 2, and 0.3 of the fader's travel is
    // 0.3 * 1.5 = 0.45.
    EXPECT_FLOAT_EQ (engine->extra (2).volume.value.load(), 0.45f);

    strip (0).onTitleClick();
    strip (0).onTitleDoubleClick();
    EXPECT_EQ (events, (std::vector<juce::String> { "select 0", "show 0" }));
}

TEST_F (MixerPanelTest, GainAndLiveNeedARouting)
{
    show ({ 1 });
    auto& s = strip (1);
    // Without a routing there is nowhere to store gain or LIVE, so the handlers neither write nor
    // report. The list at the end of the test therefore holds only the two later edits.
    s.onInputGain (6.0f);
    s.onLive (true);
    EXPECT_TRUE (events.empty());
    EXPECT_FALSE (routing->channels[1].live.load());

    // Handing over the routing makes the input rows of existing strips appear at once; no
    // refreshChannels is needed.
    panel->setInputRouting (routing.get());
    EXPECT_TRUE (s.inputRowsShown());
    s.onInputGain (30.0f);
    EXPECT_FLOAT_EQ (routing->channels[1].gainDb.load(), 24.0f) << "clamped";
    // The routing keeps the gain twice, in dB and as a linear factor, and an edit must keep them
    // in step. The factor comes from the clamped value: 10^(24/20) is about 15.85, not the 31.6
    // that 30 dB would give.
    EXPECT_NEAR (routing->channels[1].gain.load(), std::pow (10.0f, 24.0f / 20.0f), 1e-4f);
    s.onLive (true);
    EXPECT_TRUE (routing->channels[1].live.load());
    EXPECT_FALSE (routing->channels[1].hear.load()) << "LIVE is the mixer's switch, not the settings page's";
    // The LIVE and hear flags are separate, so clearing every hear flag must leave a channel that
    // was made live from the mixer running.
    routing->clearHear();
    EXPECT_TRUE (routing->channels[1].live.load());
    EXPECT_TRUE (s.liveOn);
    EXPECT_TRUE (s.liveButton.isActive());
    EXPECT_EQ (events, (std::vector<juce::String> { "gain 1", "live 1" }));

    routing->channels[1].clipIn = true;
    routing->channels[1].clipOut = true;
    // One click on the lamp clears both held clip flags in the routing, input and output.
    s.onLampClick();
    EXPECT_FALSE (routing->channels[1].clipIn.load() || routing->channels[1].clipOut.load());
}

TEST_F (MixerPanelTest, InsertSlotsToggleAndShowTheRack)
{
    show ({ 0 });
    auto& p = state (0);
    p.fx.setKind (1, kobu::FxComp);
    // setKind changes only the rack; the slots pick it up in refreshStrip. Slot 0 is still empty
    // and, being the first empty one, offers to add an effect.
    panel->refreshStrip (0);
    auto& slot = *strip (0).inserts[1];
    EXPECT_EQ (slot.state, 1);
    EXPECT_EQ (slot.effectName, "COMP");
    EXPECT_TRUE (strip (0).inserts[0]->addable);
    slot.onToggle();
    // Units are stored apart from their order in the chain, so a chain position has to go through
    // unitAt before it can index slots. The bypass flag belongs to the unit. In the slot's state,
    // 1 is an active effect and 2 a bypassed one.
    EXPECT_TRUE (p.fx.slots[p.fx.unitAt (1)].bypass.load());
    EXPECT_EQ (slot.state, 2);
    std::vector<std::pair<int, int>> opened;
    panel->onOpenFx = [&] (int c, int i, juce::Rectangle<int>) { opened.push_back ({ c, i }); };
    slot.onOpen();
    EXPECT_EQ (opened, (std::vector<std::pair<int, int>> { { 0, 1 } }));
}

TEST_F (MixerPanelTest, TheCloseBoxRemovesTwoTurnsLaterAndNotAtAllOnceThePanelIsGone)
{
    panel->setInputRouting (routing.get());
    show ({}, { 1 });
    std::vector<int> removed;
    panel->onRemoveChannel = [&] (int c) { removed.push_back (c); };
    auto& s = strip (24);
    const auto box = s.closeBox().getCentre();
    s.mouseUp (mouseAt (s, box, box));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    // One millisecond of dispatching may or may not be enough for the posted removal, so both
    // outcomes pass here. The firm check follows once dispatchUntil has waited for it.
    EXPECT_TRUE (removed.empty() || removed == std::vector<int> { 24 });
    kobu::test::dispatchUntil ([&] { return ! removed.empty(); });
    EXPECT_EQ (removed, std::vector<int> { 24 });

    // Deleting the panel inside the removal is safe, and a panel gone before
    // the posted call runs means nothing runs.
    panel->onRemoveChannel = [&] (int c)
    {
        removed.push_back (c);
        panel.reset();
    };
    s.mouseUp (mouseAt (s, box, box));
    kobu::test::dispatchUntil ([&] { return panel == nullptr; });
    EXPECT_EQ (removed.size(), 2u);

    // Channel 24 is still marked inUse in the routing, so the new panel makes that strip again
    // although its channelAt returns empty records.
    panel = std::make_unique<MixerPanel> (*engine);
    panel->setInputRouting (routing.get());
    panel->channelAt = [] (int) { return MixerChannel {}; };
    panel->refreshChannels();
    panel->onRemoveChannel = [&] (int c) { removed.push_back (c); };
    // onRemove only posts the removal. With the panel deleted before any message is dispatched, 50
    // ms of running the loop must leave the count at 2.
    strip (24).onRemove();
    panel.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (removed.size(), 2u);
}

TEST_F (MixerPanelTest, AltClickLeavesOnlyThatChannelSoloed)
{
    juce::Component window;
    window.setBounds (0, 0, 1420, 600);
    window.addAndMakeVisible (*panel);
    // The window is a local and is destroyed before TearDown. A juce::Component doesn't own its
    // children, so the panel is merely detached and stays with the fixture.
    window.addToDesktop (0);
    window.setVisible (true);
    show ({ 0, 1, 2 });
    state (0).solo = true;
    state (2).solo = true;
    const auto before = juce::ModifierKeys::currentModifiers;
    // Round 0 starts with channels 0 and 2 soloed and must clear 0. Round 1 starts with only
    // channel 2 soloed, where a plain toggle would switch it off; Alt-click has to leave it on.
    for (int round = 0; round < 2; ++round)
    {
        // The handler finds Alt through JUCE's global modifier state, since onClick carries no
        // event. It is put back right after the click, or the plain click below and later tests
        // would still see Alt held.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
        strip (2).solo.onClick();
        juce::ModifierKeys::currentModifiers = before;
        EXPECT_FALSE (state (0).solo.load()) << round;
        EXPECT_FALSE (state (1).solo.load()) << round;
        EXPECT_TRUE (state (2).solo.load()) << "also when it already was, round " << round;
        EXPECT_TRUE (strip (2).solo.isActive());
        EXPECT_FALSE (strip (0).solo.isActive());
    }
    strip (2).solo.onClick();
    EXPECT_FALSE (state (2).solo.load()) << "a plain click un-solos";
    window.removeFromDesktop();
}

// ---- the add column --------------------------------------------------------------------------------

TEST_F (MixerPanelTest, TheAddColumnAddsOnAClickInItsHeaderOnly)
{
    kobu::ui::MixerAddColumn column;
    column.setBounds (0, 0, 41, 400);
    column.setAvailable (true);
    int added = 0;
    column.onAdd = [&added] { ++added; };
    // An add needs the press and the release both inside the header. The header is 37 px high, so
    // y 36 still counts and 37 doesn't, and in a 41-px column x 40 is the last one inside. The
    // press at y 200 shows that dragging up into the header adds nothing.
    struct Case
    {
        juce::Point<int> release, press;
        bool available;
        int adds;
    };
    for (const auto& c : { Case { { 20, 36 }, { 20, 36 }, true, 1 }, Case { { 20, 37 }, { 20, 37 }, true, 0 },
             Case { { 40, 0 }, { 40, 0 }, true, 1 }, Case { { 20, 10 }, { 20, 200 }, true, 0 },
             Case { { 20, 10 }, { 20, 10 }, false, 0 } })
    {
        added = 0;
        column.setAvailable (c.available);
        column.mouseUp (mouseAt (column, c.release, c.press));
        EXPECT_EQ (added, c.adds) << c.release.toString() << " pressed at " << c.press.toString();
    }
}

TEST_F (MixerPanelTest, TheAddColumnSaysWhyItCannotAdd)
{
    kobu::ui::MixerAddColumn column;
    column.setAvailable (true);
    EXPECT_EQ (column.getTooltip(), "Add a live-input channel");
    EXPECT_EQ (column.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    column.setAvailable (false);
    EXPECT_EQ (column.getTooltip(), juce::String::fromUTF8 ("no audio inputs \xe2\x80\x94 Settings \xe2\x80\xba AUDIO"))
        << "an empty reason";
    EXPECT_EQ (column.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    panel->setInputRouting (routing.get());
    // A given reason is shown word for word; the text about audio inputs above is only the
    // fallback for an empty one. When adding becomes possible again the panel drops whatever
    // reason was passed, so an outdated one can't linger in the tooltip.
    panel->setAddAvailable (false, "32 extra channels is the most");
    EXPECT_EQ (panel->addColumnView().getTooltip(), "32 extra channels is the most");
    panel->setAddAvailable (true, "ignored while adding is possible");
    EXPECT_EQ (panel->addColumnView().reason, "");
    EXPECT_EQ (panel->addColumnView().getTooltip(), "Add a live-input channel");
}

TEST_F (MixerPanelTest, TheAddColumnsPlusIsCentredOnItsWidth)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        kobu::ui::MixerAddColumn column;
        // An odd width puts the centre at 20.5, the middle of pixel column 20. The 1.5-px bar thus
        // covers that column fully and its neighbours equally, which is what makes the exact and
        // the symmetric pixel checks possible.
        column.setBounds (0, 0, 41, 200);
        column.setAvailable (true);
        const auto image = kobu::test::snapshot (column);
        // The vertical bar covers x 19.75..21.25: column 20 whole, 19 and 21 a quarter each.
        EXPECT_EQ (image.getPixelAt (20, 9), theme::liveInput) << m;
        EXPECT_TRUE (nearColour (image.getPixelAt (19, 9), image.getPixelAt (21, 9))) << m;
        EXPECT_FALSE (nearColour (image.getPixelAt (19, 9), theme::liveInput, 8)) << m;
        // The horizontal bar spans x 15.5..25.5 around the same centre.
        EXPECT_TRUE (nearColour (image.getPixelAt (15, 12), image.getPixelAt (25, 12))) << m;
        EXPECT_TRUE (nearColour (image.getPixelAt (17, 12), image.getPixelAt (24, 12))) << m;
        EXPECT_FALSE (nearColour (image.getPixelAt (14, 12), image.getPixelAt (16, 12), 8)) << m;
        // The outline colour is translucent, so the expected pixel is worked out: the opaque line
        // colour mixed with the surface by the line's alpha. At an alpha of 0.25 that would be a
        // quarter line and three quarters surface.
        EXPECT_TRUE (nearColour (image.getPixelAt (0, 20),
            theme::line.withAlpha (1.0f).interpolatedWith (theme::surface, 1.0f - theme::line.getFloatAlpha())))
            << "the header's outline, " << m;
        EXPECT_EQ (image.getPixelAt (0, 60), theme::surface) << "no outline below the header, " << m;
        EXPECT_GT (kobu::test::countPixels (image, { 1, 20, 39, 12 }, [] (juce::Colour c) { return ! nearColour (c, theme::surface, 8); }), 10)
            << "ADD, " << m;
        column.setAvailable (false);
        const auto grey = kobu::test::snapshot (column);
        EXPECT_EQ (grey.getPixelAt (20, 9), theme::textDim) << m;
    }
}

// ---- the mini waveform's peaks ------------------------------------------------------------------------

std::shared_ptr<const kobu::SampleData> sampleOf (std::vector<float> left, std::vector<float> right = {})
{
    // The peak is the largest absolute value across both channels and is needed because
    // samplePeaks scales by the figure stored in the sample. It is computed before the vectors are
    // moved from; empty input leaves it at 0.
    float peak = 0.0f;
    for (const auto* channel : { &left, &right })
        for (const float v : *channel)
            peak = std::max (peak, std::abs (v));
    return std::make_shared<const kobu::SampleData> ("s", "/s.wav", std::move (left), std::move (right), 48000.0f,
        peak);
}

TEST (MixerPeaks, EverySampleGives256ScaledBinsFromItsOneOrTwoChannels)
{
    // 100 frames: bins whose start is the same frame read that one frame.
    std::vector<float> ramp;
    // A rise from 0 to 0.5 over 100 frames, fewer than the 256 bins. Bin 1 starts at 100 / 256 =
    // 0.39, so frame 0, and bin 255 at 99.6, so frame 99. That frame's 0.5 divided by the peak of
    // 0.5 gives 1.
    for (int f = 0; f < 100; ++f)
        ramp.push_back (0.5f * (float) f / 99.0f);
    const auto shortOne = MixerPanel::samplePeaks (*sampleOf (ramp));
    ASSERT_EQ (shortOne.size(), 256u);
    EXPECT_FLOAT_EQ (shortOne[255], 1.0f) << "scaled by the sample's peak";
    EXPECT_FLOAT_EQ (shortOne[0], 0.0f);
    EXPECT_FLOAT_EQ (shortOne[1], shortOne[0]) << "bins 0 and 1 both read frame 0";

    // Mono: the right channel is empty, the left alone is read.
    std::vector<float> left (2560, 0.0f);
    // 2560 frames make ten to a bin, so frame 0 falls in bin 0 and frame 2559 in bin 255. Scaled
    // by the peak of 0.5 they read 0.25 / 0.5 = 0.5 and 1.0; the negative value counts by its
    // size.
    left[0] = 0.25f;
    left[2559] = -0.5f;
    const auto mono = MixerPanel::samplePeaks (*sampleOf (left));
    EXPECT_FLOAT_EQ (mono[0], 0.5f);
    EXPECT_FLOAT_EQ (mono[255], 1.0f);
    EXPECT_FLOAT_EQ (mono[100], 0.0f);

    // Stereo: the right channel counts too.
    std::vector<float> right (2560, 0.0f);
    // At ten frames to a bin, frame 1280 opens bin 128. The left channel is silent there, so the
    // 1.0 can come only from the right.
    right[1280] = 0.5f;
    const auto stereo = MixerPanel::samplePeaks (*sampleOf (left, right));
    EXPECT_FLOAT_EQ (stereo[128], 1.0f);

    // Silent: near-zero values stay raw instead of being blown up.
    const auto silent = MixerPanel::samplePeaks (*sampleOf (std::vector<float> (1000, 0.00005f)));
    // Scaled by its own peak this sample would fill the whole waveform at 1.0, and noise nobody
    // can hear would look like full volume.
    EXPECT_FLOAT_EQ (silent[10], 0.00005f);
    EXPECT_TRUE (MixerPanel::samplePeaks (*sampleOf ({})).empty()) << "no frames, no peaks";

    // Channels of unequal length are read only where both have samples.
    const auto uneven = MixerPanel::samplePeaks (*sampleOf (std::vector<float> (512, 0.1f), std::vector<float> (256, 0.2f)));
    ASSERT_EQ (uneven.size(), 256u);
    // The shared length is 256 frames, one to a bin, so bin 255 still sees the right channel's
    // 0.2, and 0.2 / 0.2 = 1. Spread over the left's 512 frames, the bin would find only 0.1 and
    // give 0.5.
    EXPECT_FLOAT_EQ (uneven[255], 1.0f);
}

TEST_F (MixerPanelTest, OnlyTheNewestSampleOfAChannelDeliversItsPeaks)
{
    // The two samples are loud at opposite ends, so the finished peaks tell whose they are: A
    // would give 1 in bin 0 and 0 in bin 255, B the reverse. A is also 750 times longer, which
    // favours its job ending last.
    std::vector<float> a (48000, 0.0f), b (64, 0.0f);
    a[0] = 1.0f; // A: loud at the start
    b[63] = 1.0f; // B: loud at the end
    auto sampleA = sampleOf (a), sampleB = sampleOf (b);
    std::shared_ptr<const kobu::SampleData> current = sampleA;
    // current is captured by reference, so assigning another sample changes what the next
    // refreshChannels sees. The panel compares sample pointers to decide whether a new job is due.
    panel->channelAt = [&current] (int c)
    {
        MixerChannel ch;
        ch.hasContent = c == 0;
        ch.kind = kobu::ModeLoop;
        ch.sample = c == 0 ? current : nullptr;
        return ch;
    };
    panel->refreshChannels();
    current = sampleB; // another sample before A's job is done
    panel->refreshChannels();
    auto& wave = strip (0).wave;
    ASSERT_TRUE (kobu::test::dispatchUntil ([&wave] { return wave.peaks.size() == 256; }));
    // Let A's job finish too, its posted peaks delivered and dropped (then
    // only the test holds A): it must not replace B's peaks.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&sampleA] { return sampleA.use_count() == 1; }));
    EXPECT_FLOAT_EQ (wave.peaks[255], 1.0f) << "B's peaks";
    EXPECT_FLOAT_EQ (wave.peaks[0], 0.0f);

    // The same sample again starts no job and keeps the peaks.
    panel->refreshChannels();
    EXPECT_FLOAT_EQ (wave.peaks[255], 1.0f);

    // A SYNTH channel has no sample: its peaks are cleared at once.
    panel->channelAt = [] (int c)
    {
        MixerChannel ch;
        ch.hasContent = c == 0;
        ch.kind = kobu::ModeSynth;
        return ch;
    };
    panel->refreshChannels();
    EXPECT_TRUE (wave.peaks.empty());
}

TEST_F (MixerPanelTest, APanelGoneBeforeItsPeaksArriveTakesNothing)
{
    // The sample is ten times as long as the one in the test above, so the worker is likely to be
    // still busy when the panel is deleted a few lines further down.
    auto sample = sampleOf (std::vector<float> (480000, 0.5f));
    panel->channelAt = [sample] (int c)
    {
        MixerChannel ch;
        ch.hasContent = c == 3;
        ch.kind = kobu::ModeSlice;
        ch.sample = sample;
        return ch;
    };
    panel->refreshChannels();
    panel.reset();
    // The job finishes and posts to a panel that is gone (ASan watches this).
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (sample.use_count() >= 1, true);
}

// ---- polling the engine ----------------------------------------------------------------------------------

TEST_F (MixerPanelTest, ARefreshCopiesTheChannelsSettingsIntoItsStrip)
{
    show ({ 2 });
    auto& p = state (2);
    // The values are written straight into the state, as a change from outside the mixer would be,
    // so the strip learns of them only through refreshStrip.
    p.eqHighGainDb.value = -40.0f;
    p.eqMidGainDb.value = 6.0f;
    p.delaySend.value = 0.25f;
    p.drive.value = 0.75f;
    p.pan.value = -1.0f;
    p.pitchSemitones.value = 3.5f;
    p.volume.value = 1.5f;
    p.eqLpFreq.value = 80.0f;
    panel->refreshStrip (2);
    auto& s = strip (2);
    // The inverse of the edit mappings: -40 dB is 0, +6 dB is 1, and the untouched low band at 0
    // dB sits in the middle. Pan -1 becomes 0, and volume 1.5 becomes 1, captioned 20 * log10
    // (1.5) = +3.5 dB. Zero volume has no finite dB value and reads "-inf".
    EXPECT_FLOAT_EQ (s.rowFaders[MixerStrip::High]->value, 0.0f);
    EXPECT_FLOAT_EQ (s.rowFaders[MixerStrip::Mid]->value, 1.0f);
    EXPECT_FLOAT_EQ (s.rowFaders[MixerStrip::Low]->value, 0.5f);
    EXPECT_FLOAT_EQ (s.rowFaders[MixerStrip::Filter]->value, 0.0f);
    EXPECT_FLOAT_EQ (s.rowFaders[MixerStrip::Delay]->value, 0.25f);
    EXPECT_FLOAT_EQ (s.rowFaders[MixerStrip::Drive]->value, 0.75f);
    EXPECT_FLOAT_EQ (s.rowFaders[MixerStrip::Pan]->value, 0.0f);
    EXPECT_FLOAT_EQ (s.pitch.value, 3.5f);
    EXPECT_FLOAT_EQ (s.volume.value, 1.0f);
    EXPECT_EQ (s.volume.caption, "+3.5dB");
    p.volume.value = 0.0f;
    panel->refreshStrip (2);
    EXPECT_EQ (s.volume.caption, "-inf");

    // Nothing flows back: the refresh never notifies.
    EXPECT_TRUE (events.empty());
    // Shown strips are refreshed on every tick, so a refresh that repainted unchanged faders would
    // redraw the whole mixer 24 times a second.
    const int before = s.rowFaders[MixerStrip::High]->repaintCount();
    panel->refreshStrip (2);
    EXPECT_EQ (s.rowFaders[MixerStrip::High]->repaintCount(), before) << "an unchanged value does not repaint";
}

TEST_F (MixerPanelTest, ATypedPitchIsNotOverwritten)
{
    juce::Component window;
    window.setBounds (0, 0, 1420, 600);
    window.addAndMakeVisible (*panel);
    window.addToDesktop (0);
    window.setVisible (true);
    show ({ 0 });
    auto& field = strip (0).pitch;
    field.beginEdit();
    field.editor.setText ("7");
    state (0).pitchSemitones.value = -2.0f;
    panel->refreshStrip (0);
    EXPECT_FLOAT_EQ (field.value, 0.0f) << "the field is being typed into";
    EXPECT_EQ (field.editor.getText(), "7");
    // Passing false discards the typed 7. Had it been committed, it would have gone into the state
    // and the next refresh would show 7 instead of the engine's -2.
    field.endEdit (false);
    panel->refreshStrip (0);
    EXPECT_FLOAT_EQ (field.value, -2.0f);
    window.removeFromDesktop();
}

TEST_F (MixerPanelTest, ASynthsFilterRowReadsCutoffWithoutADetent)
{
    show ({ 5 });
    auto& filter = *strip (5).rowFaders[MixerStrip::Filter];
    // The sequence goes to synth, back, to synth again and on to another mode, so the label and
    // the centre detent must switch in both directions and more than once, not just on the first
    // refresh.
    for (const auto& [mode, label, centred] : { std::tuple<int, const char*, int> { kobu::ModeSynth, "CUTOFF", 0 },
             { kobu::ModeLoop, "FILTER", 1 }, { kobu::ModeSynth, "CUTOFF", 0 }, { kobu::ModeKit, "FILTER", 1 } })
    {
        state (5).mode = mode;
        panel->refreshStrip (5);
        EXPECT_EQ (filter.label, label) << mode;
        EXPECT_EQ (filter.centred, centred) << mode;
    }
}

TEST_F (MixerPanelTest, APlayerWaitingForTheBarFlashesFourRefreshesOnAndFourOff)
{
    show ({ 1 });
    auto& p = state (1);
    auto& play = strip (1).play;
    p.clipState = 1;
    juce::String pattern;
    for (int i = 0; i < 12; ++i)
    {
        panel->refreshStrip (1);
        EXPECT_FALSE (play.isActive());
        pattern << (play.isFilled() ? "x" : ".");
    }
    // The n-th refresh fills the button when n / 4, cut to a whole number, is odd: off for 1 to 3,
    // on for 4 to 7, off for 8 to 11, on again at 12. The first dark run is one shorter because
    // the count has already risen when it is read.
    EXPECT_EQ (pattern, "...xxxx....x");
    p.clipState = 2;
    panel->refreshStrip (1);
    EXPECT_TRUE (play.isActive()) << "playing: lit";
    EXPECT_FALSE (play.isFilled());
    p.clipState = 1;
    // Twelve refreshes were counted before the player started. If the count had gone on, these
    // would be 13 to 15 and the button would be filled; from a fresh start they are 1 to 3 and it
    // stays dark.
    panel->refreshStrip (1);
    panel->refreshStrip (1);
    panel->refreshStrip (1);
    EXPECT_FALSE (play.isFilled()) << "the count starts again from 0";
    p.clipState = 0;
    panel->refreshStrip (1);
    EXPECT_FALSE (play.isActive());
    EXPECT_FALSE (play.isFilled());
}

TEST_F (MixerPanelTest, SoloGreysAndSilencesEveryOtherChannel)
{
    panel->setInputRouting (routing.get());
    show ({ 0, 1 }, { 1 });
    for (const int c : { 0, 1, 24 })
        state (c).levelPost = 0.5f;
    state (0).clipState = 2;
    state (1).clipState = 2;
    auto refreshAll = [this]
    {
        for (const int c : { 0, 1, 24 })
            panel->refreshStrip (c);
    };
    refreshAll();
    EXPECT_EQ (strip (0).wave.tone, 0) << "playing";
    EXPECT_FLOAT_EQ (strip (0).volume.meterLevel, 0.5f);
    EXPECT_EQ (strip (24).wave.tone, 1) << "an EXTRA channel not live";

    state (0).solo = true;
    refreshAll();
    EXPECT_EQ (strip (0).wave.tone, 0);
    EXPECT_EQ (strip (1).wave.tone, 2);
    EXPECT_EQ (strip (24).wave.tone, 2);
    // The state's levelPost is still 0.5. The strip shows zero because another channel's solo
    // silences this one, so the meter agrees with the greyed waveform.
    EXPECT_FLOAT_EQ (strip (1).volume.meterLevel, 0.0f);
    EXPECT_FLOAT_EQ (strip (0).volume.meterLevel, 0.5f);

    state (0).mute = true;
    refreshAll();
    EXPECT_EQ (strip (0).wave.tone, 2) << "muting the soloed channel greys it too";
    EXPECT_TRUE (strip (0).mute.isActive());
    EXPECT_TRUE (strip (0).solo.isActive());
    EXPECT_FLOAT_EQ (strip (0).volume.meterLevel, 0.0f);

    state (0).solo = false;
    state (0).mute = false;
    // A player's waveform is lit by its clip playing; an EXTRA channel has no clip, so its
    // routing's live flag takes that part. Not live it has tone 1, live tone 0, and solo or mute
    // greys it to 2 either way.
    routing->channels[24].live = true;
    refreshAll();
    EXPECT_EQ (strip (24).wave.tone, 0) << "a live EXTRA channel";
}

TEST_F (MixerPanelTest, TheWaveformShowsPlayheadLevelsOrPads)
{
    std::shared_ptr<const kobu::SampleData> sample = sampleOf (std::vector<float> (1000, 0.1f));
    panel->channelAt = [&sample] (int c)
    {
        MixerChannel ch;
        ch.hasContent = c < 3;
        ch.kind = c == 0 ? kobu::ModeLoop : (c == 1 ? kobu::ModeSynth : kobu::ModeKit);
        ch.sample = c == 0 ? sample : nullptr;
        return ch;
    };
    panel->refreshChannels();
    auto& p = state (0);
    auto& wave = strip (0).wave;
    const int w = wave.getWidth();
    // The expected position below divides by w - 1, so one column would not do.
    ASSERT_GE (w, 2);
    p.playFrame = 500;
    panel->refreshStrip (0);
    EXPECT_FLOAT_EQ (wave.playhead, -1.0f) << "not playing: no playhead";
    p.clipState = 2;
    panel->refreshStrip (0);
    // Frame 500 of 1000 is halfway. In a 101-px waveform that is column 50 and exactly 0.5; in one
    // of 100 px, 49.5 rounds to column 50 and gives 50 / 99 = 0.505. Moves inside one column leave
    // the value unchanged.
    const float snapped = (float) std::nearbyint (0.5f * (float) (w - 1)) / (float) (w - 1);
    EXPECT_FLOAT_EQ (wave.playhead, snapped) << "snapped to a pixel column";

    // The mode is set in the player's state as well as in the channel record: the record describes
    // the channel for the list, while the state is what the engine works with.
    state (1).mode = kobu::ModeSynth;
    state (1).levelPost = 0.75f;
    panel->refreshStrip (1);
    EXPECT_FLOAT_EQ (strip (1).wave.history.back(), 0.75f);

    state (2).mode = kobu::ModeKit;
    // A pad's peak can pass full scale; the strip caps it at 1 so that the pad's display stays in
    // range, and passes lower levels through as they are.
    state (2).kit.padPeak[3] = 2.0f;
    state (2).kit.padPeak[5] = 0.25f;
    panel->refreshStrip (2);
    EXPECT_FLOAT_EQ (strip (2).wave.padLevels[3], 1.0f);
    EXPECT_FLOAT_EQ (strip (2).wave.padLevels[5], 0.25f);
}

TEST_F (MixerPanelTest, ARefreshMarksTheSelectedStripAndTheOpenSlotAndRecolours)
{
    show ({ 0, 1 });
    panel->selectedChannel = [] { return 1; };
    // The pair is channel and chain position of the effect whose editor is open. Slot 2 of channel
    // 1 must be marked, and the same slot of channel 0 must not.
    panel->openFx = [] { return std::pair<int, int> (1, 2); };
    state (1).fx.setKind (2, kobu::FxComp);
    panel->refreshStrip (0);
    panel->refreshStrip (1);
    EXPECT_FALSE (strip (0).selected);
    EXPECT_TRUE (strip (1).selected);
    EXPECT_TRUE (strip (1).inserts[2]->editing);
    EXPECT_FALSE (strip (0).inserts[2]->editing);
    EXPECT_TRUE (strip (1).inserts[0]->addable);
    EXPECT_FALSE (strip (1).inserts[3]->addable) << "only the first empty slot";
    // Sets the mark with no drag running, as after a drag that ended elsewhere. The refresh must
    // clear it, or the slot would go on looking as if it were being moved.
    strip (1).inserts[4]->setDragging (true);
    panel->refreshStrip (1);
    EXPECT_FALSE (strip (1).inserts[4]->dragging) << "no drag under way";

    // Strips keep the colour they were given, so a theme change reaches them through the refresh,
    // which has to notice that the hue differs.
    useMode (1);
    panel->refreshStrip (1);
    EXPECT_EQ (strip (1).colour(), theme::stripHues[1]) << "the LIGHT colour";
}

TEST_F (MixerPanelTest, TheInputRowsFollowTheRouting)
{
    panel->refreshChannels();
    panel->refreshInput (24); // no routing: nothing, and no crash on a strip not made
    panel->setInputRouting (routing.get());
    show ({}, { 1 });
    auto& in = routing->channels[24];
    in.gainDb = 12.0f;
    in.live = true;
    in.meter = 1.5f;
    in.clipOut = true;
    panel->refreshInput (24);
    auto& s = strip (24);
    // 12 dB lies at (12 + 24) / 48 = 0.75 of a scale from -24 to +24 dB. The input meter's 1.5 is
    // capped to a lamp level of 1.
    EXPECT_FLOAT_EQ (s.inputGain.value, 0.75f);
    EXPECT_TRUE (s.liveOn);
    EXPECT_TRUE (s.liveButton.isActive());
    EXPECT_FLOAT_EQ (s.lamp.level, 1.0f);
    // The lamp keeps the two clip flags apart: clipOut sets clipHeld, while clipped stays off
    // because clipIn was not set.
    EXPECT_TRUE (s.lamp.clipHeld);
    EXPECT_FALSE (s.lamp.clipped);
    EXPECT_TRUE (s.closable);
    in.inUse = false;
    panel->refreshInput (24);
    EXPECT_FALSE (s.closable) << "a channel no longer in use offers no close box";

    panel->setInputRouting (nullptr);
    in.live = false;
    panel->refreshInput (24);
    EXPECT_TRUE (s.liveOn) << "with the routing gone nothing is read";
}

TEST_F (MixerPanelTest, AnUnchangedInputListLeavesTheFieldAlone)
{
    panel->setInputRouting (routing.get());
    int selection = 2;
    juce::StringArray names { "- default -", "- none -", "IN 1", "IN 2" };
    int asked = 0;
    panel->inputChoices = [&] (int, int& selected)
    {
        ++asked;
        selected = selection;
        // The lambda returns the items and hands back the selected index through its reference
        // argument. The panel must compare both with what it last showed, as the checks below
        // change only one of them.
        return names;
    };
    show ({}, { 1 });
    auto& field = strip (24).inputChoice;
    EXPECT_EQ (field.items, names);
    EXPECT_EQ (field.selectedIndex, 2);
    field.selectedIndex = 0; // so a refill would show
    panel->refreshInputNames();
    EXPECT_EQ (field.selectedIndex, 0) << "same items, same selection: untouched";
    selection = 3;
    panel->refreshInputNames();
    EXPECT_EQ (field.selectedIndex, 3) << "a new selection alone refills";
    // One request came from showing the channel and one from each refreshInputNames. The list is
    // asked for every time; only the refill of the field is skipped when nothing changed.
    EXPECT_GE (asked, 3);

    panel->setInputRouting (nullptr);
    const int before = asked;
    panel->refreshInputNames();
    EXPECT_EQ (asked, before) << "no routing, no lists";
}

TEST_F (MixerPanelTest, TheTickRunsOnlyWhileShownAndRebuildsTheListEverySixth)
{
    int fetched = 0;
    panel->channelAt = [&] (int c)
    {
        // Counting channel 0 alone turns the many calls of one rebuild into a single count for
        // each pass over the list.
        if (c == 0)
            ++fetched;
        MixerChannel ch;
        ch.hasContent = withContent.count (c) > 0;
        return ch;
    };
    panel->setVisible (false);
    panel->tick();
    EXPECT_EQ (fetched, 0) << "hidden: nothing";
    panel->setVisible (true);
    panel->tick();
    panel->tick();
    EXPECT_EQ (fetched, 2) << "with no channel shown every tick rebuilds";

    withContent = { 0 };
    // The list is still empty, so this tick rebuilds at once, and the new channel appears without
    // waiting for a sixth tick.
    panel->tick();
    ASSERT_EQ (panel->shownChannels(), std::vector<int> { 0 });
    fetched = 0;
    state (0).pan.value = 1.0f;
    for (int i = 0; i < 12; ++i)
        panel->tick();
    // Any twelve ticks in a row hold exactly two multiples of six, so the result doesn't depend on
    // where the panel's tick count stood when the loop began.
    EXPECT_EQ (fetched, 2) << "every sixth tick";
    EXPECT_FLOAT_EQ (strip (0).rowFaders[MixerStrip::Pan]->value, 1.0f) << "every tick refreshes the shown strips";
}

// ---- effect reordering -------------------------------------------------------------------------------------

class MixerDragTest : public MixerPanelTest
{
protected:
    void SetUp() override
    {
        MixerPanelTest::SetUp();
        // 900 px of height gives the strips room for all six insert slots, which the assertion
        // below makes sure of before any test aims at one.
        panel->setSize (1420, 900);
        show ({ 0, 1 });
        auto& p = state (0);
        // Gives the chain positions the kinds 1 to 6, all different, so that a moved effect can be
        // followed by its kind alone.
        for (int i = 0; i < 6; ++i)
            p.fx.setKind (i, 1 + i % 7);
        ASSERT_EQ (strip (0).budget().slotsShown, 6);
    }

    /** A point of the panel on the upper (false) or lower (true) half of a slot. */
    juce::Point<int> onSlot (int c, int slot, bool lower)
    {
        auto& s = *strip (c).inserts[(size_t) slot];
        // Aims 2 px inside the slot's top or bottom edge, then converts from the slot's
        // coordinates to the panel's, the space in which drop positions are given.
        return panel->getLocalPoint (&s, juce::Point<int> (s.getWidth() / 2, lower ? s.getHeight() - 2 : 2));
    }

    MixerPanel::DropTarget target (const juce::var& description, juce::Point<int> at)
    {
        // No source component is passed, so the target has to come from the description and the
        // position alone.
        return panel->dropTarget (juce::DragAndDropTarget::SourceDetails (description, nullptr, at));
    }

    std::vector<int> kinds (int c)
    {
        std::vector<int> k;
        // Reads the kinds in chain order through unitAt. Reading slots directly would show storage
        // order, which need not match the chain once an effect has moved.
        for (int i = 0; i < 6; ++i)
            k.push_back (state (c).fx.slots[(size_t) state (c).fx.unitAt (i)].kind.load());
        return k;
    }
};

TEST_F (MixerDragTest, ADropLandsAboveTheSlotUnderItsUpperHalfOrAtTheEnd)
{
    struct Case
    {
        int from, slot;
        bool lower;
        int to, markSlot, markBelow;
    };
    // The target is the position after the effect has been taken out, so a gap behind it counts
    // one less: from 1 to above slot 4 gives 3. The lower half of a slot means the gap above the
    // next one, hence 0 on its own lower half marks slot 1 yet stays at 0. Only the lower half of
    // slot 5 has no next slot and marks the bottom.
    for (const auto& c : { Case { 1, 4, false, 3, 4, 0 }, Case { 1, 5, true, 5, 5, 1 }, Case { 3, 1, false, 1, 1, 0 },
             Case { 2, 2, false, 2, 2, 0 }, Case { 2, 3, false, 2, 3, 0 }, Case { 0, 0, true, 0, 1, 0 } })
    {
        const auto t = target (MixerPanel::fxDragText (0, c.from), onSlot (0, c.slot, c.lower));
        EXPECT_EQ (t.channel, 0);
        EXPECT_EQ (t.from, c.from);
        EXPECT_EQ (t.to, c.to) << c.from << " onto " << c.slot << (c.lower ? " lower" : " upper");
        EXPECT_EQ (t.markSlot, c.markSlot) << c.from << " onto " << c.slot;
        EXPECT_EQ (t.markBelow, c.markBelow) << c.from << " onto " << c.slot;
    }
    EXPECT_EQ (target (MixerPanel::fxDragText (0, 1), onSlot (1, 4, false)).channel, -1)
        << "another channel's strip is no target";
}

TEST_F (MixerDragTest, DroppingMovesTheEffectInItsChainAndShowsWhereFirst)
{
    const auto before = kinds (0);
    const juce::var text = MixerPanel::fxDragText (0, 1);
    EXPECT_EQ (text.toString(), "kobu-fx\n0\n1");
    juce::DragAndDropTarget::SourceDetails over (text, nullptr, onSlot (0, 4, false));
    EXPECT_TRUE (panel->isInterestedInDragSource (over));
    EXPECT_FALSE (panel->isInterestedInDragSource ({ juce::var ("kobu-samples\n/a.wav"), nullptr, {} }));

    strip (0).inserts[1]->setDragging (true);
    panel->itemDragMove (over);
    EXPECT_EQ (strip (0).inserts[4]->dropMark, 0);
    // Over its own upper half effect 1 would land where it already is. This move must also remove
    // the line that the previous one drew at slot 4.
    panel->itemDragMove ({ text, nullptr, onSlot (0, 1, false) });
    for (auto& slot : strip (0).inserts)
        EXPECT_EQ (slot->dropMark, -1) << "a drop that changes nothing shows no line";
    panel->itemDragMove (over);
    panel->itemDragExit (over);
    EXPECT_EQ (strip (0).inserts[4]->dropMark, -1);

    panel->itemDragMove (over);
    panel->itemDropped (over);
    EXPECT_EQ (strip (0).inserts[4]->dropMark, -1);
    EXPECT_FALSE (strip (0).inserts[1]->dragging);
    // Effect 1 dropped above slot 4 ends at position 3; effects 2 and 3 each move up by one and
    // the rest stay.
    const std::vector<int> moved { before[0], before[2], before[3], before[1], before[4], before[5] };
    EXPECT_EQ (kinds (0), moved);
    EXPECT_EQ (strip (0).inserts[3]->effectName, juce::String (kobu::fxKindName (before[1]))) << "the strip refreshed";
    EXPECT_EQ (kinds (1), std::vector<int> (6, 0)) << "the other channel is untouched";

    panel->itemDropped ({ text, nullptr, onSlot (1, 0, false) });
    EXPECT_EQ (kinds (0), moved) << "a drop on another strip moves nothing";
}

TEST_F (MixerDragTest, AShortStripTakesDropsOnlyAmongItsShownSlots)
{
    panel->setInputRouting (routing.get());
    panel->setSize (1420, 500);
    ASSERT_EQ (strip (0).budget().slotsShown, 2);
    // With two slots shown, the bottom of slot 1 is the end as far as a drag can reach, even
    // though the chain holds six effects. The gap at 2 less the removed effect gives position 1,
    // so nothing can be dropped among slots the user can't see.
    const auto t = target (MixerPanel::fxDragText (0, 0), onSlot (0, 1, true));
    EXPECT_EQ (t.to, 1);
    EXPECT_EQ (t.markSlot, 1);
    EXPECT_EQ (t.markBelow, 1);
    panel->setSize (1420, 400);
    ASSERT_EQ (strip (0).budget().slotsShown, 0);
    EXPECT_EQ (target (MixerPanel::fxDragText (0, 0), onSlot (0, 0, false)).channel, -1) << "no slot shown";
}

TEST_F (MixerDragTest, BrokenDescriptionsGiveNoTargetAndMoveNothing)
{
    const auto before = kinds (0);
    const auto at = onSlot (0, 3, false);
    // Each text fails in one way: empty, channel or position absent, position 6 just past the last
    // slot, a negative position, and a channel the mixer doesn't have.
    for (const char* text : { "", "kobu-fx", "kobu-fx\n0", "kobu-fx\n0\n6", "kobu-fx\n0\n-1", "kobu-fx\n99\n1" })
    {
        EXPECT_EQ (target (juce::var (text), at).channel, -1) << text;
        panel->itemDropped ({ juce::var (text), nullptr, at });
    }
    // Random and truncated texts: no crash, nothing moved.
    juce::Random random (80);
    for (int round = 0; round < 500; ++round)
    {
        juce::String text = "kobu-fx\n";
        const int length = random.nextInt (12);
        for (int i = 0; i < length; ++i)
            text << juce::String::charToString ((juce::juce_wchar) juce::String ("0123456789-\n x").getCharPointer()[random.nextInt (15)]);
        // The points reach 40 px beyond the panel on every side, so positions outside it, in the
        // header and between strips are covered too.
        const auto point = juce::Point<int> (random.nextInt (1500) - 40, random.nextInt (1000) - 40);
        const auto t = target (juce::var (text), point);
        EXPECT_TRUE (t.channel == -1 || (t.to >= 0 && t.to < 6 && t.from >= 0 && t.from < 6)) << text;
        // A random text can be a valid drag of channel 0 over its own strip. Dropping that would
        // rightly move an effect and upset the final comparison, so only the other cases are
        // dropped.
        if (t.channel != 0)
            panel->itemDropped ({ juce::var (text), nullptr, point });
    }
    EXPECT_EQ (kinds (0), before);
}

TEST_F (MixerDragTest, ADragNeedsAContainer)
{
    // Without a drag container among its parents the panel starts no drag.
    auto& slot = *strip (0).inserts[2];
    ASSERT_TRUE (slot.onDragStart != nullptr);
    // The panel is in no window here. The slot must not be marked as dragged when no drag can
    // start, since no end of a drag would follow to clear the mark.
    slot.onDragStart (mouseAt (slot, { 5, 5 }));
    EXPECT_FALSE (slot.dragging);
}

// ---- the sheet -----------------------------------------------------------------------------------------

class PanelSheet : public juce::Component
{
public:
    explicit PanelSheet (kobu::Engine& engine, kobu::InputRouting& routing)
        : empty (engine), extras (engine), scrolled (engine)
    {
        auto none = [] (int) { return MixerChannel {}; };
        empty.channelAt = none;
        empty.setInputRouting (&routing);
        empty.setBounds (0, 0, 700, 220);
        // This refresh has to come before the loop below marks EXTRA channels as in use. The
        // panels share one routing, and a later refresh would fill the panel that is meant to show
        // the empty state.
        empty.refreshChannels();

        extras.channelAt = [] (int c)
        {
            MixerChannel ch;
            ch.hasContent = c == 1 || c == 9 || c == 17;
            ch.name = "Player " + juce::String (c + 1);
            ch.kind = c == 9 ? kobu::ModeSynth : (c == 17 ? kobu::ModeKit : kobu::ModeLoop);
            return ch;
        };
        for (const int e : { 2, 5 })
            routing.channels[(size_t) (23 + e)].inUse = true;
        extras.setInputRouting (&routing);
        extras.setBounds (0, 230, 1000, 640);
        extras.setNotice ("The audio device stopped - inputs are silent");
        extras.refreshChannels();

        scrolled.channelAt = [] (int c)
        {
            MixerChannel ch;
            ch.hasContent = true;
            ch.name = "P" + juce::String (c + 1);
            return ch;
        };
        scrolled.setBounds (1010, 0, 500, 870);
        scrolled.refreshChannels();
        // Scrolling comes after the bounds and the refresh, because setScroll clamps to the
        // content width they produce; on an empty row the 300 would be cut to 0.
        scrolled.setScroll (300);
        for (auto* p : { &empty, &extras, &scrolled })
            addAndMakeVisible (*p);
        setSize (1510, 870);
    }

    MixerPanel empty, extras, scrolled;
};

TEST_F (MixerPanelTest, SheetMatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        // Each theme needs a fresh routing, since building the sheet sets inUse flags in it and a
        // reused one would give the empty panel channels in the second round. It is declared
        // before the sheet and so outlives the panels that point to it.
        auto sheetRouting = std::make_unique<kobu::InputRouting>();
        PanelSheet sheet (*engine, *sheetRouting);
        // Besides giving the picture, this paints the panels. groupLabels, noticeArea and
        // groupLabelsRight report what the last paint drew, so they are worth reading only from
        // here on.
        const auto image = kobu::test::snapshot (sheet);
        EXPECT_TRUE (kobu::test::matchesGolden (image,
            kobu::test::goldenFolder ("app/src/mixer/golden")
                .getChildFile (m == 0 ? "mixer-dark.png" : "mixer-light.png")));

        // The empty state's two lines, right of the add column.
        auto inked = [&image] (juce::Rectangle<int> r, juce::Colour bg)
        {
            return kobu::test::countPixels (image, r, [bg] (juce::Colour c) { return c != bg; });
        };
        EXPECT_TRUE (sheet.empty.shownChannels().empty());
        EXPECT_GT (inked ({ 300, 100, 200, 18 }, theme::window), 20) << "No channels yet.";
        EXPECT_GT (inked ({ 200, 120, 400, 16 }, theme::window), 20) << "the hint";
        EXPECT_TRUE (sheet.empty.addColumnView().isVisible());

        // Banks, then "EXTRA  2–5" in the EXTRA colour; channels 1, 9 and 17 alike.
        EXPECT_EQ (sheet.extras.groupLabels(),
            (juce::StringArray { "BANK A  1" + juce::String::fromUTF8 ("\xe2\x80\x93") + "8",
                "BANK B  9" + juce::String::fromUTF8 ("\xe2\x80\x93") + "16",
                "BANK C  17" + juce::String::fromUTF8 ("\xe2\x80\x93") + "24",
                "EXTRA  2" + juce::String::fromUTF8 ("\xe2\x80\x93") + "5" }));
        EXPECT_EQ (sheet.extras.stripAt (1)->colour(), sheet.extras.stripAt (17)->colour());
        const auto e2 = sheet.extras.stripAt (25);
        ASSERT_NE (e2, nullptr);
        EXPECT_TRUE (e2->isVisible());
        EXPECT_FALSE (e2->closeBox().isEmpty());
        // The red notice in the header, right of the group labels' words.
        const auto notice = sheet.extras.noticeArea() + sheet.extras.getPosition();
        EXPECT_GT (notice.getX(), sheet.extras.groupLabelsRight());
        EXPECT_GT (kobu::test::countPixels (image, notice, [] (juce::Colour c)
                       { return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 20; }),
            20);
        // The scroll bar with its thumb.
        ASSERT_TRUE (sheet.scrolled.scrollsNow());
        const auto thumb = sheet.scrolled.thumbArea() + sheet.scrolled.getPosition();
        EXPECT_EQ (image.getPixelAt (thumb.getCentreX(), thumb.getCentreY()), theme::textDim);
        // Two pixels past the thumb's end lies the bare track, because an offset of 300 is well
        // short of the end of the row.
        EXPECT_EQ (image.getPixelAt (thumb.getRight() + 2, thumb.getCentreY()), theme::well);
        // The single EXTRA label.
        auto one = std::make_unique<kobu::InputRouting>();
        one->channels[25].inUse = true;
        MixerPanel single (*engine);
        single.channelAt = [] (int) { return MixerChannel {}; };
        single.setInputRouting (one.get());
        single.setBounds (0, 0, 400, 600);
        single.refreshChannels();
        // Painted only to fill the labels; the picture itself is not used. Channel 25 is EXTRA 2,
        // and with one channel in the group the label has no range.
        kobu::test::snapshot (single);
        EXPECT_EQ (single.groupLabels(), juce::StringArray { "EXTRA  2" });
    }
}
} // namespace
