#include "MidiPage.h"

#include "common/UiTestKit.h"
#include "look/DumpPicture.h"
#include "look/Theme.h"

#include "kobu/InputRouting.h"

namespace
{
using kobu::ui::MidiPage;

const juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** The page over a routing with open devices A, B and C, A the default. */
class MidiPageTest : public kobu::test::UiTest
{
protected:
    void TearDown() override
    {
        page.reset();
        UiTest::TearDown();
    }

    MidiPage& open (std::vector<std::string> devices = { "A", "B", "C" })
    {
        routing.setOpenDevices (devices); // a first run: the first becomes the default
        page = std::make_unique<MidiPage> (routing);
        page->setSize (900, 460);
        return *page;
    }

    juce::File routingFile() const { return juce::File (kobu::MidiRouting::settingsFile()); }

    kobu::MidiRouting routing;
    std::unique_ptr<MidiPage> page;
};

TEST_F (MidiPageTest, EveryRouteListNamesTheDefaultsChannelsThenEachOtherDevice)
{
    auto& p = open();
    ASSERT_EQ (routing.defaultDevice, "A");
    const auto choices = p.routeChoices();
    ASSERT_EQ (choices.size(), 52);
    struct Case
    {
        int index;
        const char* text;
        const char* device;
        int channel;
    };
    const Case cases[] = {
        { 1, "OMNI", "", 0 },
        { 4, "CH 3", "", 3 },
        { 17, "CH 16", "", 16 },
        { 18, "B \xc2\xb7 OMNI", "B", 0 },
        { 35, "C \xc2\xb7 OMNI", "C", 0 },
        { 51, "C \xc2\xb7 CH 16", "C", 16 },
    };
    EXPECT_EQ (choices[0], utf8 ("\xe2\x80\x94 none \xe2\x80\x94"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (choices[c.index], utf8 (c.text));
        std::string device = "?";
        int channel = -1;
        ASSERT_TRUE (p.decodeRoute (c.index, device, channel));
        EXPECT_EQ (device, c.device);
        EXPECT_EQ (channel, c.channel);
    }
    std::string device;
    int channel = 0;
    EXPECT_FALSE (p.decodeRoute (0, device, channel));
    EXPECT_FALSE (p.decodeRoute (52, device, channel)) << "past the last device";
    EXPECT_EQ (p.routeField (0).items, choices);
    EXPECT_EQ (p.defaultField().items, (juce::StringArray { choices[0], "A", "B", "C" }));
    EXPECT_EQ (p.defaultField().selectedIndex, 1);
}

TEST_F (MidiPageTest, RouteIndicesAndRoutesRoundTrip)
{
    auto& p = open();
    for (int index = 1; index < 52; ++index)
    {
        std::string device;
        int channel = 0;
        ASSERT_TRUE (p.decodeRoute (index, device, channel));
        routing.setLink (5, device, channel);
        EXPECT_EQ (p.routeIndex (5), index);
    }
    routing.clearLink (5);
    EXPECT_EQ (p.routeIndex (5), 0);
    EXPECT_EQ (p.routeIndex (-1), 0);
    EXPECT_EQ (p.routeIndex (24), 0);
}

TEST_F (MidiPageTest, ARouteToADeviceThatIsNotOpenShowsNotConnectedUntilPickedAway)
{
    routing.setLink (2, "Gone", 3);
    auto& p = open();
    ASSERT_TRUE (p.notConnected (2));
    auto& field = p.routeField (2);
    ASSERT_EQ (field.items.size(), 53);
    EXPECT_EQ (field.items[52], utf8 ("Gone \xc2\xb7 CH 3 \xc2\xb7 NOT CONNECTED"));
    EXPECT_EQ (field.selectedIndex, 52);

    const auto shot = kobu::test::snapshot (p);
    const auto dim = theme::window.overlaidWith (theme::stripHues[2].withAlpha ((juce::uint8) 0x4c));
    const auto badge = p.badgeArea (2);
    EXPECT_TRUE (kobu::test::nearColour (shot.getPixelAt (badge.getX() + 1, badge.getY() + 1), dim, 3));

    field.listClosed (53); // the NOT CONNECTED item
    EXPECT_FALSE (routing.isLinked (2)) << "picking it unroutes the player";
    EXPECT_FALSE (p.notConnected (2));
    EXPECT_EQ (field.items.size(), 52);
    EXPECT_EQ (field.selectedIndex, 0);
}

TEST_F (MidiPageTest, ARouteOnTheDefaultFollowsDefaultMidiInAndIsNotConnectedWithoutOne)
{
    auto& p = open();
    p.routeField (7).choose (4); // CH 3 of the default
    EXPECT_EQ (routing.device (7), "");
    EXPECT_EQ (routing.channel (7), 3);
    EXPECT_EQ (routing.linkOf (7), std::make_pair (0, 3));
    ASSERT_TRUE (routingFile().existsAsFile()) << "a route change is saved at once";

    p.defaultField().choose (3); // C
    EXPECT_EQ (routing.defaultDevice, "C");
    EXPECT_EQ (routing.linkOf (7), std::make_pair (2, 3)) << "the route follows DEFAULT MIDI IN";
    EXPECT_EQ (p.routeField (7).selectedIndex, 4);
    EXPECT_EQ (p.routeChoices()[18], utf8 ("A \xc2\xb7 OMNI")) << "the other devices are now A and B";

    p.routeField (7).choose (1); // OMNI of the default
    p.defaultField().choose (0);
    EXPECT_EQ (routing.defaultDevice, "");
    ASSERT_TRUE (p.notConnected (7));
    EXPECT_EQ (p.routeField (7).items.getReference (p.routeField (7).selectedIndex),
               utf8 ("DEFAULT \xc2\xb7 OMNI \xc2\xb7 NOT CONNECTED"));

    kobu::MidiRouting saved;
    saved.load();
    EXPECT_EQ (saved.defaultDevice, "");
    EXPECT_TRUE (saved.links[7].linked);
}

TEST_F (MidiPageTest, ClearAllUnroutesEveryPlayerWithOneSave)
{
    auto& p = open();
    for (int i = 0; i < MidiPage::kPlayers; i += 3)
        routing.setLink (i, "B", i % 17);
    p.refresh();
    const int before = p.saves();
    p.clearAllPill().onClick();
    EXPECT_EQ (p.saves() - before, 1);
    for (int i = 0; i < MidiPage::kPlayers; ++i)
    {
        EXPECT_FALSE (routing.isLinked (i));
        EXPECT_EQ (p.routeField (i).selectedIndex, 0);
    }
    kobu::MidiRouting saved;
    saved.load();
    for (const auto& link : saved.links)
        EXPECT_FALSE (link.linked);
}

TEST_F (MidiPageTest, TheCountSaysHowManyControllersAreOpen)
{
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        { {}, "NO CONTROLLER ON \xe2\x80\x94 PLUG ONE IN, SWITCH IT ON IN I/O" },
        { { "A" }, "1 CONTROLLER OPEN" },
        { { "A", "B", "C" }, "3 CONTROLLERS OPEN" },
    };
    for (const auto& [devices, text] : cases)
    {
        kobu::MidiRouting fresh;
        fresh.setOpenDevices (devices);
        MidiPage p (fresh);
        EXPECT_EQ (p.controllerCountText(), utf8 (text));
        EXPECT_EQ (p.routeField (0).items.size(), 1 + 17 * (int) juce::jmax<size_t> (1, devices.size()));
    }
}

TEST_F (MidiPageTest, ALampFadesByATenthATickHeldAtTheFloorAlphaThenDark)
{
    auto& p = open();
    routing.setLink (0, "", 0);
    p.refresh();
    const auto lampPixel = [&] {
        const auto shot = kobu::test::snapshot (p);
        const auto lamp = p.lampArea (0);
        return shot.getPixelAt (lamp.getCentreX(), lamp.getCentreY());
    };
    const auto onWell = [] (float alpha) { return theme::well.overlaidWith (theme::mint.withAlpha (alpha)); };

    routing.flashLamp (0);
    EXPECT_TRUE (kobu::test::nearColour (lampPixel(), theme::mint, 2)) << "fully lit";
    p.tick();
    EXPECT_FLOAT_EQ (routing.lamp (0), 0.9f);
    int ticks = 1;
    while (routing.lamp (0) > 0.1f)
        p.tick(), ++ticks;
    EXPECT_TRUE (kobu::test::nearColour (lampPixel(), onWell (0.15f), 3)) << "held at the floor alpha";
    while (routing.lamp (0) > 0.01f)
        p.tick(), ++ticks;
    EXPECT_EQ (ticks, 44) << "dark after about 1.8 s";
    EXPECT_TRUE (kobu::test::nearColour (lampPixel(), theme::well, 1));
}

TEST_F (MidiPageTest, TheTimerRunsWhileShownAndFollowsTheOpenDevicesWithinATick)
{
    auto& p = open();
    p.setVisible (true);
    EXPECT_TRUE (p.timerRunning());
    routing.setOpenDevices ({ "A", "B" });
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return p.controllerCountText() == "2 CONTROLLERS OPEN"; }));
    EXPECT_EQ (p.routeField (0).items.size(), 35);

    routing.flashLamp (3);
    p.setVisible (false);
    EXPECT_FALSE (p.timerRunning());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_FLOAT_EQ (routing.lamp (3), 1.0f) << "lamps fade only while the page is shown";
}

TEST_F (MidiPageTest, OnScreenItShowsTheRoutesOfTheThreeBanks)
{
    auto& p = open ({ "Keys", "Pads" });
    routing.setLink (0, "", 0);
    routing.setLink (9, "Pads", 10);
    routing.setLink (17, "Gone", 1);
    p.refresh();
    routing.flashLamp (0);
    p.setBounds (20, 20, 900, 460);
    p.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    p.setVisible (true);
    const auto shot = kobu::test::snapshot (p);
    kobu::test::dumpPicture (shot, "settings-midi");
    EXPECT_EQ (p.routeField (9).items[p.routeField (9).selectedIndex], utf8 ("Pads \xc2\xb7 CH 10"));
    EXPECT_EQ (p.badgeArea (8).getX() - p.badgeArea (0).getX(), p.badgeArea (16).getX() - p.badgeArea (8).getX());
    EXPECT_EQ (p.badgeArea (1).getY() - p.badgeArea (0).getY(), 38);
    EXPECT_EQ (p.lampArea (0).getRight(), p.routeField (0).getX() + p.routeField (0).getWidth() + 12);
    EXPECT_EQ (p.clearAllPill().getRight(), 900 - 16);
    const auto lit = p.badgeArea (9);
    EXPECT_TRUE (kobu::test::nearColour (shot.getPixelAt (lit.getX() + 1, lit.getY() + 1), theme::stripHues[1]));
    p.removeFromDesktop();
}
} // namespace
