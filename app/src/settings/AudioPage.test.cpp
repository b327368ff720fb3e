#include "AudioPage.h"

#include "TestAudioDevice.h"
#include "common/UiTestKit.h"
#include "look/DumpPicture.h"
#include "look/Theme.h"

#include <cmath>

namespace
{
using kobu::InputRouting;
using kobu::InputSource;
using kobu::ui::AudioPage;

const juce::String dash (const char* utf8) { return juce::String::fromUTF8 (utf8); }
const juce::String kDefault = dash ("\xe2\x80\x94 default \xe2\x80\x94");
const juce::String kNone = dash ("\xe2\x80\x94 none \xe2\x80\x94");

class AudioPageTest : public kobu::test::UiTest
{
protected:
    void TearDown () override
    {
        page.reset ();
        devices.reset ();
        UiTest::TearDown ();
    }

    /** Opens a test device with n inputs (named as given) and builds the page on it. */
    AudioPage& open (int n, juce::StringArray names = {})
    {
        page.reset ();
        devices = std::make_unique<juce::AudioDeviceManager> ();
        kobu::test::TestAudioDevice::Setup s;
        s.numInputs = n;
        s.inputNames = names;
        EXPECT_EQ (kobu::test::openTestDevice (*devices, s), "");
        page = std::make_unique<AudioPage> (*devices, routing);
        page->setSize (1100, 460);
        return *page;
    }

    juce::File inputsFile () const { return juce::File (InputRouting::settingsFile ()); }

    std::unique_ptr<juce::AudioDeviceManager> devices;
    InputRouting routing;
    std::unique_ptr<AudioPage> page;
};

TEST_F (AudioPageTest, ListsTheDevicesInputsAndPairsAndSaysHowManyThereAre)
{
    struct Case
    {
        int inputs;
        juce::StringArray names;
        std::vector<const char*> afterFixedItems;
        const char* count;
    };
    const Case cases[] = {
        { 0, {}, {}, "NO INPUTS \xe2\x80\x94 CHECK THE I/O TAB" },
        { 1, {}, { "IN 1 \xc2\xb7 In 1" }, "1 INPUT AVAILABLE" },
        { 3, { "Mic", "", "Line" }, { "IN 1 \xc2\xb7 Mic", "IN 2", "IN 3 \xc2\xb7 Line", "IN 1+2", "IN 2+3" },
            "3 INPUTS AVAILABLE" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputs);
        auto& p = open (c.inputs, c.names);
        ASSERT_EQ (p.inputs (), c.inputs);
        juce::StringArray player { kDefault, kNone };
        for (const char* item : c.afterFixedItems)
            player.add (dash (item));
        EXPECT_EQ (p.sourceField (0).items, player);
        player.remove (0);
        EXPECT_EQ (p.defaultField ().items, player) << "the DEFAULT INPUT list has no default item";
        EXPECT_EQ (p.inputCountText (), dash (c.count));
    }
}

TEST_F (AudioPageTest, ChoiceIndicesAndSourcesRoundTripForEveryInputCount)
{
    for (int n = 0; n <= 8; ++n)
        for (const bool withDefault : { false, true })
        {
            const int size = AudioPage::sourceChoices (n, {}, withDefault).size ();
            ASSERT_EQ (size, (withDefault ? 2 : 1) + n + juce::jmax (0, n - 1));
            for (int i = withDefault ? 1 : 0; i < size; ++i)
            {
                const auto source = AudioPage::decodeChoice (i, withDefault, n);
                EXPECT_EQ (AudioPage::choiceIndex (source, false, withDefault, n), i)
                    << n << " inputs, index " << i << (withDefault ? " of a player" : " of the default");
            }
            EXPECT_EQ (AudioPage::decodeChoice (size, withDefault, n).first, -1)
                << "past the list means none";
        }
    EXPECT_EQ (AudioPage::choiceIndex ({ 2, true }, true, true, 8), 0) << "a follower shows the default item";
    const auto pair = AudioPage::decodeChoice (2 + 8 + 3, true, 8);
    EXPECT_EQ (pair.first, 3);
    EXPECT_TRUE (pair.stereo);
}

TEST_F (AudioPageTest, APlayerGluedToMissingInputsShowsThemNotConnectedUntilPickedAway)
{
    routing.setSource (4, { 4, true });
    auto& p = open (2);
    auto& field = p.sourceField (4);
    ASSERT_TRUE (p.notConnected (4));
    EXPECT_EQ (field.items.size (), 6);
    EXPECT_EQ (field.items[5], dash ("IN 5+6 \xc2\xb7 NOT CONNECTED"));
    EXPECT_EQ (field.selectedIndex, 5);
    EXPECT_FALSE (p.hearPill (4).isClickable ());

    const auto shot = kobu::test::snapshot (p);
    const auto badge = p.badgeArea (4);
    const auto dimHue = theme::stripHues[4].withAlpha ((juce::uint8)0x4c);
    const auto onWindow = theme::window.overlaidWith (dimHue);
    EXPECT_TRUE (kobu::test::nearColour (shot.getPixelAt (badge.getX () + 1, badge.getY () + 1), onWindow, 3))
        << "an unconnected player's badge is dim";
    const auto lit = p.badgeArea (3);
    EXPECT_TRUE (kobu::test::nearColour (
        shot.getPixelAt (lit.getX () + 1, lit.getY () + 1), theme::stripHues[3]))
        << "a follower of IN 1+2 is connected";

    field.listClosed (6); // the NOT CONNECTED item, already selected
    EXPECT_FALSE (routing.links[4].follows);
    EXPECT_EQ (routing.links[4].own.first, -1) << "picking the missing inputs unglues the player";
    EXPECT_FALSE (p.notConnected (4));
    EXPECT_EQ (field.selectedIndex, 1);
    EXPECT_EQ (field.items.size (), 5);
}

TEST_F (AudioPageTest, SourceChangesAreSavedAndHearIsNot)
{
    auto& p = open (4);
    EXPECT_EQ (routing.defaultSource.word (), InputSource ({ 0, true }).word ())
        << "the first device with inputs gives a routing never loaded the pair 1+2";
    ASSERT_FALSE (inputsFile ().exists ());

    p.hearPill (0).onClick ();
    EXPECT_TRUE (routing.channels[0].hear.load ());
    EXPECT_FALSE (inputsFile ().exists ()) << "monitoring is never saved";

    p.sourceField (0).choose (2 + 4 + 2); // IN 3+4
    ASSERT_TRUE (inputsFile ().existsAsFile ());
    EXPECT_EQ (routing.links[0].own.word (), InputSource ({ 2, true }).word ());
    EXPECT_EQ (routing.channels[0].source.load (), InputSource ({ 2, true }).word ());

    ASSERT_TRUE (inputsFile ().deleteFile ());
    p.defaultField ().choose (2); // IN 2
    EXPECT_TRUE (inputsFile ().existsAsFile ());
    EXPECT_EQ (routing.channels[1].source.load (), InputSource ({ 1, false }).word ())
        << "followers take the new default";

    ASSERT_TRUE (inputsFile ().deleteFile ());
    p.sourceField (0).choose (0);
    EXPECT_TRUE (inputsFile ().existsAsFile ());
    EXPECT_TRUE (routing.links[0].follows);
}

TEST_F (AudioPageTest, MonitoringShowsWhileAnInputIsHeardAndMuteAllEndsEveryMonitor)
{
    routing.setSource (7, {});
    auto& p = open (2);
    p.hearPill (7).onClick ();
    EXPECT_FALSE (routing.channels[7].hear.load ()) << "a player without a source has nothing to hear";
    EXPECT_FALSE (p.monitoring ());

    p.hearPill (2).onClick ();
    EXPECT_TRUE (p.monitoring ());
    EXPECT_TRUE (p.hearPill (2).isActive ());
    EXPECT_TRUE (p.muteAllPill ().isActive ());

    const int extra = kobu::Engine::kStrips + 5;
    routing.channels[(size_t)extra].hear.store (true);
    routing.channels[9].live.store (true);
    routing.channels[(size_t)extra].live.store (true);
    p.muteAllPill ().onClick ();
    for (const auto& channel : routing.channels)
        EXPECT_FALSE (channel.hear.load ());
    EXPECT_TRUE (routing.channels[9].live.load ()) << "the mixer's live switches stay";
    EXPECT_TRUE (routing.channels[(size_t)extra].live.load ());
    EXPECT_FALSE (p.monitoring ());
    EXPECT_FALSE (p.hearPill (2).isActive ());
    EXPECT_FALSE (p.muteAllPill ().isActive ());
}

TEST_F (AudioPageTest, TheTimerRunsOnlyWhileThePageIsShownAndShowingRefreshesAtOnce)
{
    auto& p = open (2);
    p.setVisible (true);
    routing.channels[1].hear.store (true); // from the mixer
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return p.hearPill (1).isActive (); }));

    p.setVisible (false);
    routing.channels[1].hear.store (false);
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (150);
    EXPECT_TRUE (p.hearPill (1).isActive ()) << "a hidden page does not tick";

    p.setVisible (true);
    EXPECT_FALSE (p.hearPill (1).isActive ()) << "coming back refreshes at once";
}

TEST_F (AudioPageTest, MetersAreGreenYellowOrRedByLevelOverTheSquareRootOfTheWidth)
{
    auto& p = open (2);
    struct Case
    {
        int player;
        float level;
        juce::Colour colour;
    };
    const Case cases[] = { { 0, 0.5f, theme::mint }, { 1, 0.8f, theme::yellow },
        { 2, 0.99f, theme::red }, { 3, 1.5f, theme::red } };
    for (const auto& c : cases)
        routing.channels[(size_t)c.player].meter.store (c.level);
    routing.setSource (5, {});
    routing.channels[5].meter.store (0.5f); // no source: no bar
    const auto shot = kobu::test::snapshot (p);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.player);
        const auto meter = p.meterArea (c.player);
        const auto line = meter.withTrimmedTop (meter.getHeight () / 2).withHeight (1);
        const int lit = kobu::test::countPixels (
            shot, line, [&] (juce::Colour px) { return kobu::test::nearColour (px, c.colour, 3); });
        const float expected = std::sqrt (juce::jmin (1.0f, c.level)) * (float)(meter.getWidth () - 2);
        EXPECT_NEAR (lit, expected, 1.0);
    }
    const auto quiet = p.meterArea (5);
    EXPECT_EQ (
        kobu::test::countColour (shot, quiet, theme::well), quiet.getWidth () * quiet.getHeight ());
}

TEST_F (AudioPageTest, OnScreenItShowsEightInputsTheBanksAndTheMonitoringNote)
{
    auto& p = open (8);
    p.hearPill (0).onClick ();
    p.setBounds (20, 20, 1100, 460);
    p.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    p.setVisible (true);
    const auto shot = kobu::test::snapshot (p);
    kobu::test::dumpPicture (shot, "settings-audio");

    EXPECT_EQ (p.inputCountText (), "8 INPUTS AVAILABLE");
    EXPECT_EQ (p.sourceField (0).items.size (), 2 + 8 + 7);
    for (int i = 0; i < AudioPage::kPlayers; ++i)
    {
        const auto badge = p.badgeArea (i);
        ASSERT_TRUE (kobu::test::nearColour (
            shot.getPixelAt (badge.getX () + 1, badge.getY () + 1), theme::stripHues[(size_t)(i % 8)]))
            << "player " << i + 1 << " follows IN 1+2 and is lit";
    }
    const auto banks = p.badgeArea (8).getX () - p.badgeArea (0).getX ();
    EXPECT_EQ (p.badgeArea (16).getX () - p.badgeArea (8).getX (), banks) << "three equal columns";
    EXPECT_EQ (p.badgeArea (1).getY () - p.badgeArea (0).getY (), 38) << "rows of 34 with 4 between";
    const auto warn = kobu::test::countPixels (shot, shot.getBounds (),
        [] (juce::Colour px) { return kobu::test::nearColour (px, theme::amber, 12); });
    EXPECT_EQ (warn, 0) << "no warning with inputs";
    const auto note = kobu::test::countPixels (shot, { 0, 82, 900, 18 },
        [] (juce::Colour px) { return kobu::test::nearColour (px, theme::mint, 60); });
    EXPECT_GT (note, 20) << "the green monitoring note shows";
    p.removeFromDesktop ();
}
} // namespace
