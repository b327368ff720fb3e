/*
 * Drives IoPage over a fake set of MIDI ports and a test audio device, and checks the outcome in
 * the page's accessors, in the router and in the routing read back from disk. The fixture hands
 * the router its fake ports and its routing before open() builds a page; tests then alter the port
 * lists and call refresh() to stand for plugging and pulling. Pills and fields are worked through
 * onClick and choose(), the way a click would. Checks of looks use snapshots, bounds and drawn
 * texts, and where the page must notice a change by itself the message loop is run for it.
 */
#include "IoPage.h"

#include "FakeMidiDevices.h"
#include "TestAudioDevice.h"
#include "common/UiTestKit.h"
#include "look/DumpPicture.h"
#include "look/TextInkTesting.h"
#include "look/Theme.h"

#include "kobu/AudioHost.h"
#include "kobu/Engine.h"
#include "kobu/InputRouting.h"
#include "kobu/Recorders.h"
#include "kobu/Rig.h"
#include "kobu/Transport.h"
#include "kobu/ui/MidiRouter.h"

namespace
{
/** How many pixels of the area, as the page draws itself, are that colour
    or near it: JUCE 8 draws text antialiased, so few of a glyph's pixels
    are the colour itself. */
int pixelsOf (juce::Component& page, juce::Rectangle<int> area, juce::Colour colour)
{
    const auto shot = kobu::test::snapshot (page);
    // Near means within 24 steps on red, green and blue alike, alpha left out: a red of 200
    // accepts 176 to 224.
    const auto near = [colour] (juce::Colour c) {
        constexpr int kNear = 24;
        return std::abs (c.getRed() - colour.getRed()) <= kNear && std::abs (c.getGreen() - colour.getGreen()) <= kNear
            && std::abs (c.getBlue() - colour.getBlue()) <= kNear;
    };
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += near (shot.getPixelAt (x, y));
    return n;
}

using kobu::ui::IoPage;

/** The bytes of every message the fake output was sent since the last look. */
std::vector<std::vector<int>> taken (kobu::test::SentLog& log)
{
    // The bytes widen to int here, so a test can write an expected message as plain braces such as
    // { 0xFA }.
    std::vector<std::vector<int>> out;
    for (const auto& e : log.all())
        out.emplace_back (e.bytes, e.bytes + e.size);
    // Emptying the log makes the next call return newer messages only; the clock test counts on it
    // to tell one Start from one Stop.
    log.clear();
    return out;
}

/** The page on a test audio device of eight inputs and fake MIDI ports. */
class IoPageTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        auto fake = std::make_unique<kobu::test::FakeDevices>();
        // The router takes ownership of the fake below. This plain pointer stays behind so that
        // tests can change the port lists later, and it is good only while the router keeps the
        // fake.
        ports = fake.get();
        ports->inputs = { "Keys", "Pads" };
        ports->outputs = { "Out A", "Out B" };
        router.useDevices (std::move (fake));
        router.setMatrix (&routing);
        kobu::test::TestAudioDevice::Setup s;
        s.numInputs = 8;
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without
        // its audio device.
        ASSERT_EQ (kobu::test::openTestDevice (devices, s), "");
    }
    void TearDown() override
    {
        // The page refers to the router, the routing and the device manager, and its timer may
        // still be running, so it goes before the output is touched.
        page.reset();
        router.openOutput ({});
        UiTest::TearDown();
    }

    // A second call builds the new page first and drops the old one in the assignment, so a
    // reference from an earlier open() is dead afterwards.
    IoPage& open()
    {
        page = std::make_unique<IoPage> (devices, router, routing);
        page->setSize (900, 630);
        return *page;
    }

    // Finds a pill by the device's exact name, case included. The reference points into the
    // present rows: once a refresh rebuilds them it dangles, so tests look the pill up again.
    kobu::ui::Pill& pill (const juce::String& name)
    {
        for (auto& row : page->controllers())
            if (row.name == name)
                return *row.pill;
        // ADD_FAILURE() records the miss without leaving the function, which still owes a
        // reference; the first pill serves, so at least one row is needed.
        ADD_FAILURE() << "no pill for " << name;
        return *page->controllers().front().pill;
    }

    /** The devices to open as "midi-routing.json" holds them. */
    std::vector<std::string> savedDevices()
    {
        // A fresh object loaded from the file, not the fixture's own routing, shows that the
        // choice really was written out.
        kobu::MidiRouting saved;
        saved.load();
        return saved.devices;
    }

    juce::AudioDeviceManager devices;
    kobu::Transport transport;
    kobu::Engine engine;
    kobu::NoteRecorder recorder;
    kobu::MidiRouting routing;
    // Declared after the three objects it is built from and before the page. Members are destroyed
    // in reverse, so the page goes first, then the router, then what it was given.
    kobu::ui::MidiRouter router { transport, engine, recorder };
    kobu::test::FakeDevices* ports = nullptr;
    std::unique_ptr<IoPage> page;
};

TEST_F (IoPageTest, ControllersOpenAtMostEightInRowOrderAndOnesThatFailGoDark)
{
    ports->inputs.clear();
    for (int i = 1; i <= 9; ++i)
        ports->inputs.add ("Dev " + juce::String (i));
    // The failing device takes the tenth and last row, after Dev 1 to Dev 9.
    ports->inputs.add ("Broken");
    ports->failing = { "Broken" };
    auto& p = open();
    ASSERT_EQ (p.controllers().size(), 10u);

    pill ("Broken").onClick();
    EXPECT_FALSE (pill ("Broken").isActive()) << "a device that does not open goes dark after the sync";
    EXPECT_TRUE (router.openInputNames().isEmpty());
    EXPECT_EQ (savedDevices(), std::vector<std::string> { "Broken" }) << "what the user switched on is stored";

    // Each click stores the lit pills anew. Broken went dark above, so the click on Dev 1 already
    // drops it from the saved list; at the click on Dev 9 nine pills are lit, and the last in row
    // order falls outside the eight.
    for (int i = 1; i <= 9; ++i)
        pill ("Dev " + juce::String (i)).onClick();
    const std::vector<std::string> firstEight { "Dev 1", "Dev 2", "Dev 3", "Dev 4", "Dev 5", "Dev 6", "Dev 7", "Dev 8" };
    EXPECT_EQ (savedDevices(), firstEight) << "only the first eight lit names, in row order";
    EXPECT_EQ (routing.devices, firstEight);
    EXPECT_EQ (router.openInputNames().size(), 8);
    EXPECT_EQ (routing.openDevices, firstEight) << "the router tells the routing what it opened";
    EXPECT_FALSE (pill ("Dev 9").isActive()) << "the ninth was not opened";
    EXPECT_TRUE (pill ("Dev 8").isActive());
}

TEST_F (IoPageTest, ANameShowsInUpperCaseButIsStoredAndOpenedAsTheSystemGivesIt)
{
    ports->inputs = { "nanoKEY2 Port", "Pads" };
    auto& p = open();
    auto& nano = pill ("nanoKEY2 Port");
    EXPECT_EQ (nano.getText(), "NANOKEY2 PORT");
    nano.onClick();
    EXPECT_TRUE (nano.isActive());
    EXPECT_EQ (router.openInputNames(), juce::StringArray { "nanoKEY2 Port" });
    EXPECT_EQ (savedDevices(), std::vector<std::string> { "nanoKEY2 Port" });

    ports->inputs = { "NANOKEY2 PORT", "Pads" }; // another device, whose name differs only in case
    // The list differs, so the pills are rebuilt here and the reference nano must not be used
    // below this point.
    p.refresh();
    EXPECT_FALSE (pill ("NANOKEY2 PORT").isActive()) << "the lit test is case-sensitive";
}

TEST_F (IoPageTest, TheRowsAreRebuiltOnlyWhenTheListChangesOrderIncluded)
{
    auto& p = open();
    // The pill's address stands for its identity: the same pointer after a refresh means that the
    // pill was kept.
    const auto* keys = p.controllers()[0].pill.get();
    p.refresh();
    EXPECT_EQ (p.controllers()[0].pill.get(), keys) << "an unchanged list keeps its pills";

    // The same two names in another order: a comparison that ignored order would keep the old rows
    // and fail below.
    ports->inputs = { "Pads", "Keys" };
    p.refresh();
    ASSERT_EQ (p.controllers().size(), 2u);
    EXPECT_EQ (p.controllers()[0].name, "Pads");
    EXPECT_EQ (p.controllers()[1].name, "Keys");
    EXPECT_LT (p.controllers()[0].pill->getX(), p.controllers()[1].pill->getX()) << "laid out in the new order";
}

TEST_F (IoPageTest, TheOutputChoiceOpensAndNoneClosesIt)
{
    auto& p = open();
    auto& field = p.outputField();
    // None takes item 0, so the system's outputs start at item 1, and choose (2) means the second
    // of them, Out B.
    EXPECT_EQ (field.items, (juce::StringArray { "None", "Out A", "Out B" }));
    EXPECT_EQ (field.selectedIndex, 0);

    field.choose (2);
    EXPECT_TRUE (router.isOutputOpen());
    EXPECT_EQ (router.openOutputName(), "Out B");
    EXPECT_EQ (field.selectedIndex, 2);

    // Out B was chosen at index 2, which the shorter list no longer has.
    ports->outputs = { "Out A" }; // Out B pulled out
    p.refresh();
    EXPECT_EQ (field.selectedIndex, 0) << "a removed output shows None";

    // Out A is opened first so that None has an open output to close.
    field.choose (1);
    field.choose (0);
    EXPECT_FALSE (router.isOutputOpen());
    EXPECT_EQ (field.selectedIndex, 0);
}

TEST_F (IoPageTest, SendClockOffStopsAStartedRunOnceAndFollowAndEchoFlipTheRouter)
{
    auto& p = open();
    // No output: switching the clock off sends nothing anywhere.
    p.sendClockPill().onClick();
    transport.setPlaying (true);
    // The router's timer callback is called by hand, so each step of the clock falls at a known
    // point of the test.
    router.timerCallback();
    p.sendClockPill().onClick();
    EXPECT_TRUE (taken (*ports->log).empty());

    p.outputField().choose (1);
    p.sendClockPill().onClick();
    EXPECT_TRUE (p.sendClockPill().isActive());
    router.timerCallback(); // the run starts
    // In MIDI 0xFA is Start and 0xFC is Stop. The whole list is compared, so a second Start or any
    // other byte sent in this tick would fail too.
    EXPECT_EQ (taken (*ports->log), (std::vector<std::vector<int>> { { 0xFA } }));
    p.sendClockPill().onClick();
    // The transport is still playing. This extra tick gives a repeated Stop, or a new Start, the
    // chance to show up in the log.
    router.timerCallback();
    EXPECT_EQ (taken (*ports->log), (std::vector<std::vector<int>> { { 0xFC } })) << "exactly one Stop";
    EXPECT_FALSE (p.sendClockPill().isActive());

    p.followClockPill().onClick();
    // The lit pill goes with a clockSource of 2 and the dark one with 0, as the second click
    // shows.
    EXPECT_EQ (transport.clockSource.load(), 2);
    EXPECT_TRUE (p.followClockPill().isActive());
    p.followClockPill().onClick();
    EXPECT_EQ (transport.clockSource.load(), 0);
    EXPECT_FALSE (p.followClockPill().isActive());

    p.echoNotesPill().onClick();
    EXPECT_TRUE (router.isEchoingNotes());
    EXPECT_TRUE (p.echoNotesPill().isActive());
}

TEST_F (IoPageTest, WithoutPortsItSaysNoControllersWereFound)
{
    const auto dimText = [] (const juce::Image& shot, juce::Rectangle<int> area) {
        return kobu::test::countPixels (shot, area, [] (juce::Colour px) { return kobu::test::nearColour (px, theme::textDim, 40); });
    };
    auto& p = open();
    // The zero count while pills exist ties the message to the empty list: the same area must show
    // text once the ports are gone.
    EXPECT_EQ (dimText (kobu::test::snapshot (p), p.emptyMessageArea()), 0) << "no message while there are pills";

    ports->inputs.clear();
    p.refresh();
    EXPECT_TRUE (p.controllers().empty());
    EXPECT_GT (dimText (kobu::test::snapshot (p), p.emptyMessageArea()), 30);
}

TEST_F (IoPageTest, TheTimerFollowsPortsOnlyWhileThePageIsShown)
{
    auto& p = open();
    // A JUCE component starts out hidden, so this is a real change and reaches
    // visibilityChanged().
    p.setVisible (true);
    EXPECT_TRUE (p.timerRunning());
    ports->inputs.add ("Knobs");
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return p.controllers().size() == 3; })) << "a new port shows within a tick";

    p.setVisible (false);
    EXPECT_FALSE (p.timerRunning());
    ports->inputs.remove (0);
    // 400 ms is longer than the page's 250 ms period, so a timer still running would have ticked
    // and cut the list to two.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_EQ (p.controllers().size(), 3u) << "a hidden page does not tick";

    p.setVisible (true);
    // No message loop runs between showing the page and this check: setVisible() calls
    // visibilityChanged() directly, and the refresh has to happen inside it.
    EXPECT_EQ (p.controllers().size(), 2u) << "coming back refreshes at once";
}

// A musician playing live picks 64 or 128 frames where the device has them;
// the engine then runs at that block, its buffers four blocks long.
TEST_F (IoPageTest, TheSelectorOffersTheSmallBlocksADeviceHasAndTheEngineRunsAtThem)
{
    // The flag says whether 64 and 128 should be among the sizes listed for that device.
    struct Case { juce::Array<int> offered; bool small; };
    for (const auto& c : { Case { { 64, 128, 256, 512 }, true }, Case { { 256, 512, 1024 }, false } })
    {
        SCOPED_TRACE (c.small ? "a device with small blocks" : "a device without");
        kobu::AudioHost host;
        auto& manager = *host.deviceManager();
        kobu::test::TestAudioDevice::Setup s;
        s.blockSizes = c.offered;
        // 256 is offered in both cases, so it can be the opening size and also the text by which
        // the right combo box is found.
        s.blockSize = 256;
        ASSERT_EQ (kobu::test::openTestDevice (manager, s), "");
        manager.addAudioCallback (&host);
        IoPage p (manager, router, routing);
        p.setSize (900, 630);

        juce::ComboBox* sizes = nullptr;
        // Searches the selector's whole tree for the box that lists "256 samples". It is a
        // std::function because the lambda has to call itself by name.
        std::function<void (juce::Component&)> find = [&] (juce::Component& at) {
            if (auto* box = dynamic_cast<juce::ComboBox*> (&at))
                for (int i = 0; i < box->getNumItems(); ++i)
                    if (box->getItemText (i).startsWith ("256 samples"))
                        sizes = box;
            for (auto* child : at.getChildren())
                find (*child);
        };
        find (p.deviceSelector());
        ASSERT_NE (sizes, nullptr) << "the block sizes are listed";
        juce::StringArray texts;
        for (int i = 0; i < sizes->getNumItems(); ++i)
            texts.add (sizes->getItemText (i));
        EXPECT_EQ (texts.size(), c.offered.size());
        // The times follow from the sample rate: at 48 kHz, 64 frames last 1.33 ms and 128 last
        // 2.67 ms, shown to one decimal.
        EXPECT_EQ (texts.contains ("64 samples (1.3 ms)"), c.small) << texts.joinIntoString (", ").toStdString();
        EXPECT_EQ (texts.contains ("128 samples (2.7 ms)"), c.small);
        if (! c.small)
        {
            // The host dies at the end of this pass, so it must be taken off the manager on this
            // early way out as well as on the long one.
            manager.removeAudioCallback (&host);
            continue;
        }

        // Chosen on the page, the device reopens at 64 and the engine follows.
        for (int i = 0; i < sizes->getNumItems(); ++i)
            if (sizes->getItemText (i).startsWith ("64 samples"))
                sizes->setSelectedId (sizes->getItemId (i), juce::sendNotificationSync);
        // The synchronous notification ran the box's handler inside setSelectedId(), so the device
        // has been reopened by now and no message loop is needed. The pointer is fetched anew,
        // since the earlier device may be gone.
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);
        EXPECT_EQ (host.deviceBlockSize.load(), 64);
        EXPECT_EQ (host.engine.getDeviceBlockSize(), 64);
        // The engine's own block size is a separate figure from the device's: it is 2048 here
        // while the device delivers 64 frames.
        EXPECT_EQ (host.engine.getBlockSize(), 2048);
        EXPECT_EQ (host.engine.stripAudioOf (0).sampler.blockSize, 64) << "the voices pace their streams by the device";
        manager.removeAudioCallback (&host);
    }
}

TEST_F (IoPageTest, WhileTheSoundCardIsAwayThePageSaysSoBesideAudioDevice)
{
    auto& p = open();
    juce::String said;
    // The callback holds said by reference, so the test changes the text between refreshes without
    // setting a new callback.
    p.deviceTrouble = [&said] { return said; };
    p.refresh();
    EXPECT_TRUE (p.troubleShown().isEmpty());

    // In red, right of the label, above the selector.
    const auto redIn = [&p] (juce::Rectangle<int> area) { return pixelsOf (p, area, theme::red); };
    // Starts at x 112, which is 96 past the 16 px margin, to leave the label out. It spans y 12 to
    // 22, and a check below holds the selector under it.
    const juce::Rectangle<int> row (16 + 96, 12, 500, 10);
    EXPECT_EQ (redIn (row), 0);
    said = kobu::AudioHost::troubleText();
    p.refresh();
    EXPECT_EQ (p.troubleShown(), said);
    EXPECT_GT (redIn (row), 20);
    EXPECT_LE (row.getBottom(), p.deviceSelector().getY());
    kobu::test::dumpPicture (kobu::test::snapshot (p), "settings-io-trouble");

    said = {};
    p.refresh();
    EXPECT_TRUE (p.troubleShown().isEmpty()) << "gone once the device is back";
    EXPECT_EQ (redIn (row), 0);
}

// What the audio thread got shows at the right of the AUDIO DEVICE row;
// a device in trouble says so there instead.
TEST_F (IoPageTest, BesideAudioDeviceThePageSaysWhatTheAudioThreadRunsAt)
{
    // A Rig with an empty status text, there only to lend its engine and its threadsText().
    struct StillRig final : kobu::Rig
    {
        juce::String statusText() const override { return {}; }
    };
    auto& p = open();
    StillRig rig;
    juce::String said;
    p.deviceTrouble = [&said] { return said; };
    p.threadScheduling = [&rig] { return rig.threadsText(); };
    p.refresh();
    EXPECT_TRUE (p.schedulingShown().isEmpty()) << "nothing before the first block";

    // Published by hand in the place of a running audio thread, so the expected text is the same
    // on any machine.
    kobu::ThreadScheduling fifo;
    fifo.policy = SCHED_FIFO;
    fifo.priority = 70;
    rig.engine.audioScheduling.publish (fifo);
    p.refresh();
    EXPECT_EQ (p.schedulingShown(), "audio thread real-time priority 70 (SCHED_FIFO)");
    // The right half of the row less the margin: on a page 900 wide it runs from x 450 to 884.
    const juce::Rectangle<int> right (p.getWidth() / 2, 12, p.getWidth() / 2 - 16, 10);
    EXPECT_GT (pixelsOf (p, right, theme::textDim), 20);
    kobu::test::dumpPicture (kobu::test::snapshot (p), "settings-io-scheduling");

    // The scheduling stays published, so an empty text below can only come from the trouble taking
    // precedence.
    said = kobu::AudioHost::troubleText();
    p.refresh();
    EXPECT_TRUE (p.schedulingShown().isEmpty()) << "the trouble has the row";
}

TEST_F (IoPageTest, OnScreenTheSelectorSitsAboveTheMidiRows)
{
    auto& p = open();
    pill ("Keys").onClick();
    p.outputField().choose (1);
    p.setBounds (20, 20, 900, 630);
    p.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    p.setVisible (true);
    const auto shot = kobu::test::snapshot (p);
    kobu::test::dumpPicture (shot, "settings-io");

    const auto selector = p.deviceSelector().getBounds();
    EXPECT_EQ (selector.getX(), 16);
    EXPECT_EQ (selector.getWidth(), 900 - 32);
    EXPECT_GE (selector.getHeight(), 200);
    EXPECT_LE (selector.getHeight(), 300);
    // These are checks of order and spacing, top to bottom: selector, pills, output field,
    // switches. Only the fixed distances, such as the 8 px between pills, are compared exactly.
    const auto keys = pill ("Keys").getBounds();
    EXPECT_GT (keys.getY(), selector.getBottom());
    EXPECT_EQ (pill ("Pads").getX() - keys.getX(), keys.getWidth() + 8) << "pills side by side, 8 apart";
    EXPECT_LT (keys.getBottom(), p.outputField().getY());
    EXPECT_LT (p.outputField().getBottom(), p.sendClockPill().getY());
    EXPECT_EQ (p.sendClockPill().getWidth(), 130);
    EXPECT_EQ (p.followClockPill().getX(), p.sendClockPill().getRight() + 8);
    EXPECT_LE (p.echoNotesPill().getBottom(), 630 - 12) << "everything fits the page";
    p.removeFromDesktop();
}
TEST_F (IoPageTest, TheMidiSideFollowsTheSelectorAndBothThemesWearThePalette)
{
    for (const int m : { 0, 1 })
    {
        SCOPED_TRACE (m == 0 ? "DARK" : "LIGHT");
        useMode (m);
        // Made after useMode() so that it takes up that mode's colours. It lives for one pass
        // only, so the page has to let go of it before the pass ends.
        theme::Look look; // the settings window's look, made in the theme
        auto& p = open();
        p.setLookAndFeel (&look);
        p.setSize (900, 630);
        const auto selector = p.deviceSelector().getBounds();
        // The selector is as high as what it shows; the MIDI rows start right under it.
        const int midiTop = selector.getBottom() + 10 + 1 + 12;
        // This comes to 69 px below the selector: 23 down to midiTop, then 46 more to the pills.
        EXPECT_EQ (pill ("Keys").getY(), midiTop + 18 + 6 + 18 + 4) << "no room left empty below the selector";
        const auto shot = kobu::test::snapshot (p);
        kobu::test::dumpPicture (shot, m == 0 ? "settings-io-dark" : "settings-io-light");
        // The selector's boxes and labels in the palette, not the framework's dark scheme.
        for (auto* box : p.deviceSelector().getChildren())
            if (auto* combo = dynamic_cast<juce::ComboBox*> (box); combo != nullptr && combo->isVisible())
            {
                EXPECT_EQ (combo->findColour (juce::ComboBox::backgroundColourId), theme::surface);
                EXPECT_EQ (combo->findColour (juce::ComboBox::textColourId), theme::text);
            }
        EXPECT_TRUE (kobu::test::matchesGolden (
            shot, kobu::test::goldenFolder ("app/src/settings/golden")
                      .getChildFile (juce::String ("io-page-") + (m == 0 ? "dark" : "light") + ".png")));
        // JUCE requires that no component still uses a LookAndFeel when it is destroyed, so the
        // page is detached and dropped before look goes.
        p.setLookAndFeel (nullptr);
        page.reset();
    }
}

// A card with many inputs lists every channel: the selector grows past the
// room it was offered, and the MIDI side moves down under it, at the
// window's size and larger, never over "Audio buffer size".
TEST_F (IoPageTest, TheMidiSideNeverRunsOverATallSelector)
{
    for (const int inputs : { 8, 32, 64 })
    {
        // The old page goes before its device is closed, so that each count of inputs is met by a
        // page built for it.
        page.reset();
        devices.closeAudioDevice();
        kobu::test::TestAudioDevice::Setup s;
        s.numInputs = inputs;
        ASSERT_EQ (kobu::test::openTestDevice (devices, s), "");
        auto& p = open();
        for (const int height : { 630, 800 })
        {
            SCOPED_TRACE (juce::String (inputs) + " inputs, page " + juce::String (height) + " high");
            p.setSize (900, height);
            const auto selector = p.deviceSelector().getBounds();
            // A child's bounds are relative to the selector, so the selector's top is added to
            // compare in page coordinates. Hidden children are skipped, as they take no room on
            // screen.
            int lowest = 0;
            for (auto* c : p.deviceSelector().getChildren())
                if (c->isVisible())
                    lowest = juce::jmax (lowest, selector.getY() + c->getBottom());
            EXPECT_LE (lowest, selector.getBottom()) << "the selector holds what it shows";
            EXPECT_GT (p.midiRule().getY(), selector.getBottom());
            EXPECT_GT (p.midiHeading().getY(), p.midiRule().getBottom());
            EXPECT_GT (pill ("Keys").getY(), p.midiHeading().getBottom());
            EXPECT_LE (p.echoNotesPill().getBottom(), height - 12) << "everything fits the page";
            // A pill squeezed to no height could pass the check above, so this one rules that out.
            EXPECT_GT (p.echoNotesPill().getHeight(), 0);
            if (inputs == 64 && height == 630)
                kobu::test::dumpPicture (kobu::test::snapshot (p), "settings-io-64-inputs");
        }
    }
}
} // namespace

namespace
{
/** The row heights of the selector's channel lists. */
std::vector<int> channelRowHeights (juce::Component& c)
{
    // Walks down the tree and stops at each list box it meets, so nothing inside a list is
    // searched. The result is empty when there is no list at all, which the caller asserts
    // against.
    std::vector<int> heights;
    for (auto* child : c.getChildren())
    {
        if (auto* list = dynamic_cast<juce::ListBox*> (child))
            heights.push_back (list->getRowHeight());
        else
            for (const int h : channelRowHeights (*child))
                heights.push_back (h);
    }
    return heights;
}

// The framework's selector writes a channel row's name at 0.6 of the row's
// height and lays its lists out at 22-px rows, 13.2-px type, whenever the
// device or its settings change: the page keeps them in rows whose names
// read at the type floor, as the page opens, after an input is switched off
// and after another device comes, and every word the selector writes reads
// at the floor.
TEST_F (IoPageTest, TheChannelListsNamesReadAtTheTypeFloorAfterEveryChange)
{
    auto& p = open();
    // The steps run in order on one page, each starting from the state the one before left behind.
    const struct
    {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        { "as the page opens", [] {} },
        { "an input switched off",
          [this] {
              auto setup = devices.getAudioDeviceSetup();
              // While the default-channels flag is set, JUCE ignores the channel bits, so it has
              // to be cleared for the next line to count. Bit 2 is the third input.
              setup.useDefaultInputChannels = false;
              setup.inputChannels.setBit (2, false);
              EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), "");
          } },
        { "a device of two inputs",
          [this] {
              devices.closeAudioDevice();
              kobu::test::TestAudioDevice::Setup s;
              s.numInputs = 2;
              EXPECT_EQ (kobu::test::openTestDevice (devices, s), "");
          } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        // The device manager announces a change through a posted message, so the loop must run
        // before the page can hear of it and set its rows again.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        const auto heights = channelRowHeights (p.deviceSelector());
        ASSERT_FALSE (heights.empty()) << "the input list is shown";
        // Rows of 25 px give names of 15 px; rows of 24 would give 14.4, just under the floor.
        for (const int h : heights)
            EXPECT_GE (h, 25) << "0.6 of it is the floor's 14.5 px or more";
        juce::StringArray seen;
        for (const auto& t : kobu::test::drawnTexts (p.deviceSelector()))
        {
            EXPECT_GE (t.ink, theme::kCapitalsFloor)
                << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" at height " << t.height;
            seen.add (t.text);
        }
        // The devices used here have two inputs or more, so a missing "In2" would mean that the
        // loop above measured no channel names.
        EXPECT_TRUE (seen.contains ("In2")) << seen.joinIntoString ("|");
    }
}
} // namespace
