// The mixer panel: which channels show, strip widths and scrolling, the
// scroll bar and wheel, the close box, the layout line, every strip control
// writing its channel's player state or the input routing, the callbacks
// EXTRA channels never fire, Alt-click solo, removals that run later (and
// not at all once the panel is gone), and a sheet of the panel's looks in
// both themes (golden PNGs; KOBU_UPDATE_GOLDEN=1 rewrites them).

#include "MixerPanel.h"

#include "mixer/ChannelTexts.h"
#include "shell/Theme.h"
#include "shell/UiTestKit.h"

#include "kobu/Engine.h"
#include "kobu/InputRouting.h"
#include "kobu/PlayerState.h"
#include "kobu/synth/Params.h"
#include "kobu/synth/Patch.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{
using kobu::test::mouseAt;
using kobu::ui::MixerPanel;
using kobu::ui::MixerStrip;

class MixerPanelTest : public kobu::test::UiTest
{
protected:
    std::unique_ptr<kobu::Engine> engine;
    std::unique_ptr<kobu::InputRouting> routing;
    std::unique_ptr<MixerPanel> panel;
    std::set<int> withContent;
    std::vector<juce::String> events;

    void SetUp() override
    {
        UiTest::SetUp();
        engine = std::make_unique<kobu::Engine>();
        routing = std::make_unique<kobu::InputRouting>();
        panel = std::make_unique<MixerPanel> (*engine);
        panel->channelAt = [this] (int c)
        {
            MixerPanel::Channel ch;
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
        panel.reset();
        UiTest::TearDown();
    }

    void show (std::initializer_list<int> players, std::initializer_list<int> extras = {})
    {
        withContent = players;
        for (const int e : extras)
            routing->channels[(size_t) (23 + e)].inUse = true;
        panel->refreshChannels();
    }

    MixerStrip& strip (int c) { return *panel->stripAt (c); }
    kobu::PlayerState& state (int c) { return panel->stateOf (c); }
};

// ---- which channels, how wide, scrolling ------------------------------------------------------

TEST_F (MixerPanelTest, StripWidthsContentAndTheScrollBar)
{
    panel->setInputRouting (routing.get());
    show ({ 0 });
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
    EXPECT_EQ (panel->stripWidthNow(), 96);
    EXPECT_EQ (panel->contentWidthNow(), 30 * 97 + 1 + 40);
    EXPECT_EQ (panel->contentWidthNow(), 2951);
    EXPECT_TRUE (panel->scrollsNow());
    EXPECT_EQ (strip (0).getHeight(), 600 - 18 - 8);
    EXPECT_EQ (panel->addColumnView().getX(), 30 * 97);
    EXPECT_EQ (strip (24).getX(), 24 * 97) << "EXTRA channels follow the players";
}

TEST_F (MixerPanelTest, TheThumbIsWidthSquaredOverContentAndAtLeast24)
{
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
    EXPECT_EQ (panel->scrollOffset(), (600 - tw / 2) * (content - w) / (w - tw));
    EXPECT_NEAR (panel->thumbArea().getCentreX(), 600, 1) << "under the pointer";
    const int afterPress = panel->scrollOffset();
    panel->mouseDrag (mouseAt (*panel, { 650, 595 }, press));
    EXPECT_EQ (panel->scrollOffset(), afterPress + 50 * (content - w) / (w - tw));
    panel->mouseUp (mouseAt (*panel, { 650, 595 }, press));

    // A press above the bar does nothing; the wheel scrolls by its larger axis.
    panel->setScroll (500);
    panel->mouseDown (mouseAt (*panel, { 300, 300 }, { 300, 300 }));
    EXPECT_EQ (panel->scrollOffset(), 500);
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = 0.5f;
    wheel.deltaY = -0.1f;
    panel->mouseWheelMove (mouseAt (*panel, { 300, 300 }), wheel);
    EXPECT_EQ (panel->scrollOffset(), 380) << "a positive delta moves towards the first strip";
    wheel.deltaX = 0.1f;
    wheel.deltaY = -0.25f;
    panel->mouseWheelMove (mouseAt (*panel, { 300, 300 }), wheel);
    EXPECT_EQ (panel->scrollOffset(), 440);
    panel->setScroll (-20);
    EXPECT_EQ (panel->scrollOffset(), 0);
    panel->setScroll (1 << 20);
    EXPECT_EQ (panel->scrollOffset(), panel->maxScroll());

    int closes = 0;
    panel->onClose = [&] { ++closes; };
    panel->mouseDown (mouseAt (*panel, { 990, 8 }, { 990, 8 }));
    EXPECT_EQ (closes, 1) << "also while scrolled";
}

TEST_F (MixerPanelTest, ScrollToShowBringsAStripIntoView)
{
    std::initializer_list<int> many = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 };
    show (many);
    panel->setSize (600, 600);
    panel->scrollToShow (23);
    EXPECT_EQ (panel->scrollOffset(), 23 * 97 + 96 + 2 - 600);
    panel->scrollToShow (2);
    EXPECT_EQ (panel->scrollOffset(), 2 * 97);
    panel->scrollToShow (40); // not shown
    EXPECT_EQ (panel->scrollOffset(), 2 * 97);
}

TEST_F (MixerPanelTest, TheLayoutLine)
{
    panel->setInputRouting (routing.get());
    panel->setSize (1420, 600);
    show ({ 0, 1 }, { 1 });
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
    panel->channelAt = [] (int c)
    {
        MixerPanel::Channel ch;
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
    high.setValue (0.0f, true);
    EXPECT_FLOAT_EQ (p.eqHighGainDb.value.load(), -40.0f);
    EXPECT_EQ (high.valueText (high.value), "KILL");
    high.onDoubleClick();
    EXPECT_FLOAT_EQ (p.eqHighGainDb.value.load(), 0.0f);

    auto& filter = *s.rowFaders[MixerStrip::Filter];
    filter.setValue (0.2f, true);
    EXPECT_LT (p.eqLpFreq.value.load(), 20000.0f);
    filter.onDoubleClick();
    EXPECT_FLOAT_EQ (filter.value, 0.5f);
    EXPECT_FLOAT_EQ (p.eqLpFreq.value.load(), 20000.0f);
    EXPECT_EQ (filter.valueText (0.5f), "OFF");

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

    events.clear();
    s.rowFaders[MixerStrip::Pan]->setValue (0.25f, true);
    EXPECT_FLOAT_EQ (p.pan.value.load(), -0.5f);
    EXPECT_TRUE (events.empty()) << "pan reports no edit";

    s.pitch.setValue (-3.5f, true);
    EXPECT_FLOAT_EQ (p.pitchSemitones.value.load(), -3.5f);
    s.volume.setValue (1.0f, true);
    EXPECT_FLOAT_EQ (p.volume.value.load(), 1.5f);
    s.volume.setValue (2.0f / 3.0f, true);
    EXPECT_NEAR (p.volume.value.load(), 1.0f, 1e-6f);
    EXPECT_EQ (events, (std::vector<juce::String> { "edited 2", "edited 2", "edited 2" }));
}

TEST_F (MixerPanelTest, PlayStartsOrStopsByTheLaunchState)
{
    show ({ 4 });
    auto& p = state (4);
    for (const auto [launch, request] : { std::pair<int, int> { 0, 1 }, { 1, 2 }, { 2, 2 } })
    {
        p.clipState = (uint8_t) launch;
        strip (4).play.onClick();
        EXPECT_EQ (p.launchRequest.load(), request) << launch;
    }
}

TEST_F (MixerPanelTest, MuteAndSoloToggleAndShow)
{
    show ({ 0, 3 });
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
    EXPECT_FLOAT_EQ (engine->extra (2).volume.value.load(), 0.45f);

    strip (0).onTitleClick();
    strip (0).onTitleDoubleClick();
    EXPECT_EQ (events, (std::vector<juce::String> { "select 0", "show 0" }));
}

TEST_F (MixerPanelTest, GainAndLiveNeedARouting)
{
    show ({ 1 });
    auto& s = strip (1);
    s.onInputGain (6.0f);
    s.onLive (true);
    EXPECT_TRUE (events.empty());
    EXPECT_FALSE (routing->channels[1].live.load());

    panel->setInputRouting (routing.get());
    EXPECT_TRUE (s.inputRowsShown());
    s.onInputGain (30.0f);
    EXPECT_FLOAT_EQ (routing->channels[1].gainDb.load(), 24.0f) << "clamped";
    EXPECT_NEAR (routing->channels[1].gain.load(), std::pow (10.0f, 24.0f / 20.0f), 1e-4f);
    s.onLive (true);
    EXPECT_TRUE (routing->channels[1].live.load());
    EXPECT_FALSE (routing->channels[1].hear.load()) << "LIVE is the mixer's switch, not the settings page's";
    routing->clearHear();
    EXPECT_TRUE (routing->channels[1].live.load());
    EXPECT_TRUE (s.liveOn);
    EXPECT_TRUE (s.liveButton.isActive());
    EXPECT_EQ (events, (std::vector<juce::String> { "gain 1", "live 1" }));

    routing->channels[1].clipIn = true;
    routing->channels[1].clipOut = true;
    s.onLampClick();
    EXPECT_FALSE (routing->channels[1].clipIn.load() || routing->channels[1].clipOut.load());
}

TEST_F (MixerPanelTest, InsertSlotsToggleAndShowTheRack)
{
    show ({ 0 });
    auto& p = state (0);
    p.fx.setKind (1, kobu::FxComp);
    panel->refreshStrip (0);
    auto& slot = *strip (0).inserts[1];
    EXPECT_EQ (slot.state, 1);
    EXPECT_EQ (slot.effectName, "COMP");
    EXPECT_TRUE (strip (0).inserts[0]->addable);
    slot.onToggle();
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

    panel = std::make_unique<MixerPanel> (*engine);
    panel->setInputRouting (routing.get());
    panel->channelAt = [] (int) { return MixerPanel::Channel {}; };
    panel->refreshChannels();
    panel->onRemoveChannel = [&] (int c) { removed.push_back (c); };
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
    window.addToDesktop (0);
    window.setVisible (true);
    show ({ 0, 1, 2 });
    state (0).solo = true;
    state (2).solo = true;
    const auto before = juce::ModifierKeys::currentModifiers;
    for (int round = 0; round < 2; ++round)
    {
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

// ---- the sheet -----------------------------------------------------------------------------------------

class PanelSheet : public juce::Component
{
public:
    explicit PanelSheet (kobu::Engine& engine, kobu::InputRouting& routing)
        : empty (engine), extras (engine), scrolled (engine)
    {
        auto none = [] (int) { return MixerPanel::Channel {}; };
        empty.channelAt = none;
        empty.setInputRouting (&routing);
        empty.setBounds (0, 0, 700, 220);
        empty.refreshChannels();

        extras.channelAt = [] (int c)
        {
            MixerPanel::Channel ch;
            ch.hasContent = c == 1 || c == 9 || c == 17;
            ch.name = "Player " + juce::String (c + 1);
            ch.kind = c == 9 ? kobu::ModeSynth : (c == 17 ? kobu::ModeKit : kobu::ModeLoop);
            return ch;
        };
        for (const int e : { 2, 5 })
            routing.channels[(size_t) (23 + e)].inUse = true;
        extras.setInputRouting (&routing);
        extras.setBounds (0, 230, 700, 640);
        extras.setNotice ("The audio device stopped - inputs are silent");
        extras.refreshChannels();

        scrolled.channelAt = [] (int c)
        {
            MixerPanel::Channel ch;
            ch.hasContent = true;
            ch.name = "P" + juce::String (c + 1);
            return ch;
        };
        scrolled.setBounds (710, 0, 500, 870);
        scrolled.refreshChannels();
        scrolled.setScroll (300);
        for (auto* p : { &empty, &extras, &scrolled })
            addAndMakeVisible (*p);
        setSize (1210, 870);
    }

    MixerPanel empty, extras, scrolled;
};

TEST_F (MixerPanelTest, SheetMatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        auto sheetRouting = std::make_unique<kobu::InputRouting>();
        PanelSheet sheet (*engine, *sheetRouting);
        const auto image = kobu::test::snapshot (sheet);
        EXPECT_TRUE (kobu::test::matchesGolden (image,
            kobu::test::goldenFolder ("app/src/mixer/golden", __FILE__)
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
        // The red notice in the header.
        EXPECT_GT (kobu::test::countPixels (image, { 300, 231, 370, 16 }, [] (juce::Colour c)
                       { return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 20; }),
            20);
        // The scroll bar with its thumb.
        ASSERT_TRUE (sheet.scrolled.scrollsNow());
        const auto thumb = sheet.scrolled.thumbArea() + sheet.scrolled.getPosition();
        EXPECT_EQ (image.getPixelAt (thumb.getCentreX(), thumb.getCentreY()), theme::textDim);
        EXPECT_EQ (image.getPixelAt (thumb.getRight() + 2, thumb.getCentreY()), theme::well);
        // The single EXTRA label.
        auto one = std::make_unique<kobu::InputRouting>();
        one->channels[25].inUse = true;
        MixerPanel single (*engine);
        single.channelAt = [] (int) { return MixerPanel::Channel {}; };
        single.setInputRouting (one.get());
        single.setBounds (0, 0, 400, 600);
        single.refreshChannels();
        kobu::test::snapshot (single);
        EXPECT_EQ (single.groupLabels(), juce::StringArray { "EXTRA  2" });
    }
}
} // namespace
