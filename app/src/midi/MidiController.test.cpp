// MIDI without a window: a rig that renders nothing with its map and router,
// a scenes grid and the focus, a fake MIDI output that logs what is sent, and
// a port that records what the map overlay and the scenes panel are told to
// show and the cells' snaps and launches.

#include "midi/MidiController.h"

#include "common/UiTestKit.h"
#include "midi/MidiTesting.h"

#include "FakeMidiDevices.h"

#include "kobu/AudioHost.h"
#include "kobu/ui/MidiRouter.h"

#include <gtest/gtest.h>

using kobu::test::LogMark;
using kobu::test::noteBinding;
using kobu::test::noteEvent;
using kobu::ui::MidiMap;

namespace
{
class MidiControllerTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        grid.rows.assign (3, {});
        grid.cols.assign (10, {});
        grid.cells.assign (30, {});
        kobu::ui::MidiController::Port port;
        port.showMapMode = [this] (bool on) {
            if (! overlayBuilt)
                return false;
            mapMode = on;
            return true;
        };
        port.showLearnTarget = [this] (const std::string& target) {
            if (overlayBuilt)
                learnTarget = target;
        };
        port.showPadWindow = [this] (kobu::ui::PadWindow window) { padWindow = window; };
        port.keysBack = [this] { ++keysBack; };
        port.snapToCell = [this] (int row, int col) {
            snapped.push_back ({ row, col });
            grid.cell (row, col)->used = true;
        };
        port.launchCell = [this] (int row, int col, kobu::SceneScope scope) { launched.push_back ({ row, col, scope }); };
        port.armedCell = [this] { return armed; };
        port.playingCell = [this] { return playing; };
        port.inputRoutingChanged = [] {};
        port.midiRoutingChanged = [] {};
        control = std::make_unique<kobu::ui::MidiController> (host, grid, focus, std::move (port));
        control->setMidiRouterForTests (&host.midiRouter);
        control->loadMidiMap();
        control->mapRegistry().add (
            "mod.shift", "SHIFT", "MODIFIERS", kobu::ui::MapRegistry::Kind::Toggle,
            [this] (float v) { control->setShiftHeld (v >= 0.5f); },
            [this] { return control->isShiftHeld() ? 1.0f : 0.0f; }, nullptr);
    }

    void TearDown() override
    {
        control.reset();
        UiTest::TearDown();
    }

    MidiMap& map() { return host.midiMap; }

    struct Launch
    {
        int row, col;
        kobu::SceneScope scope;
    };

    kobu::AudioHost host;
    kobu::SceneGrid grid;
    kobu::ui::Focus focus;
    std::pair<int, int> armed { -1, -1 }, playing { -1, -1 };
    int keysBack = 0;
    std::vector<std::pair<int, int>> snapped;
    std::vector<Launch> launched;
    std::unique_ptr<kobu::ui::MidiController> control;
    bool overlayBuilt = true, mapMode = false;
    std::string learnTarget;
    kobu::ui::PadWindow padWindow;
};

TEST_F (MidiControllerTest, ALearntShiftIsHeldNotSwitchedAndTheLearningEventMovesNothing)
{
    control->setMapMode (true);
    EXPECT_TRUE (mapMode);
    control->beginMapLearn ("mod.shift");
    EXPECT_EQ (learnTarget, "mod.shift");
    control->applyMapEvent (noteEvent (40, true));
    EXPECT_FALSE (map().learning);
    EXPECT_FALSE (control->isShiftHeld()) << "the learning event";
    EXPECT_EQ (learnTarget, "");
    ASSERT_EQ (map().bindings.size(), 1u);
    EXPECT_EQ (map().bindings[0].press, MidiMap::Press::momentary);
    EXPECT_TRUE (juce::File (MidiMap::settingsFile()).existsAsFile()) << "written by the learn";

    control->applyMapEvent (noteEvent (40, true));
    EXPECT_TRUE (control->isShiftHeld());
    control->applyMapEvent (noteEvent (40, false));
    EXPECT_FALSE (control->isShiftHeld());

    // Leaving cancels a pending learn, writes the map again and gives the keys back.
    control->beginMapLearn ("p3.mute");
    ASSERT_TRUE (juce::File (MidiMap::settingsFile()).deleteFile());
    control->setMapMode (false);
    EXPECT_FALSE (map().learning);
    EXPECT_FALSE (mapMode);
    EXPECT_TRUE (juce::File (MidiMap::settingsFile()).existsAsFile());
    EXPECT_EQ (keysBack, 1);

    // Without an overlay map mode neither starts nor ends.
    overlayBuilt = false;
    control->beginMapLearn ("p4.mute");
    control->setMapMode (false);
    EXPECT_TRUE (map().learning) << "nothing cancelled";
    EXPECT_EQ (keysBack, 1);
}

TEST_F (MidiControllerTest, ThePadWindowStaysInsideTheGridAndItsPadsSnapOrLaunchTheirCells)
{
    map().bind (noteBinding (36), "g.pad.0.0");
    control->clampPadWindow();
    EXPECT_EQ (padWindow, (kobu::ui::PadWindow { 0, 0, 4, 4 }));

    // Moves, each kept inside the 3 x 10 grid the 4 x 4 window covers.
    struct Move
    {
        int rows, cols;
        int row, col;
    };
    const Move moves[] = { { 1, 0, 0, 0 }, { 0, 5, 0, 5 }, { 0, 3, 0, 6 }, { 0, -1, 0, 5 }, { -4, -9, 0, 0 } };
    for (const auto& m : moves)
    {
        control->movePadWindow (m.rows, m.cols);
        EXPECT_EQ (control->padRowOffset(), m.row) << m.rows << "," << m.cols;
        EXPECT_EQ (control->padColOffset(), m.col) << m.rows << "," << m.cols;
        EXPECT_EQ (padWindow, (kobu::ui::PadWindow { m.row, m.col, 4, 4 }));
    }

    control->movePadWindow (0, 2);
    control->pressPad (3, 0); // row 3 lies outside the grid
    control->pressPad (1, 1);
    EXPECT_EQ (snapped, (std::vector<std::pair<int, int>> { { 1, 3 } })) << "an empty cell takes the moment";
    EXPECT_TRUE (launched.empty());
    control->pressPad (1, 1);
    control->setShiftHeld (true);
    control->pressPad (1, 1);
    ASSERT_EQ (launched.size(), 2u);
    EXPECT_EQ (launched[0].row, 1);
    EXPECT_EQ (launched[0].col, 3);
    EXPECT_EQ (launched[0].scope, kobu::ScopeWholeMoment);
    EXPECT_EQ (launched[1].scope, kobu::ScopePlayersOnly) << "SHIFT launches the players only";

    // Without a pad binding the panel shows no window; the offsets stay.
    map().unmap ("g.pad.0.0");
    control->clampPadWindow();
    EXPECT_EQ (padWindow, kobu::ui::PadWindow {});
    EXPECT_EQ (control->padColOffset(), 2);
}

TEST_F (MidiControllerTest, PadLightsFollowTheCellsAndGoOutOnceThroughAnOpenOutput)
{
    auto devices = std::make_unique<kobu::test::FakeDevices>();
    devices->outputs = { "Out" };
    const auto log = devices->log;
    host.midiRouter.useDevices (std::move (devices));
    host.midiRouter.openOutput ("Out");
    ASSERT_TRUE (host.midiRouter.isOutputOpen());
    map().bind (noteBinding (36), "g.pad.0.0");
    map().bind (noteBinding (37, 2), "g.pad.0.1");
    map().bind (noteBinding (38), "g.pad.0.2");
    map().bind (noteBinding (39), "g.pad.7.7"); // outside the grid: dark
    grid.cell (0, 1)->used = true;
    grid.cell (0, 2)->used = true;
    playing = { 0, 0 };
    armed = { 0, 1 };
    const auto sentTo = [&] (int number) {
        std::vector<kobu::test::SentLog::Entry> out;
        for (const auto& e : log->all())
            if (e.size == 3 && e.bytes[1] == number)
                out.push_back (e);
        return out;
    };

    control->tickLeds();
    ASSERT_EQ (sentTo (36).size(), 1u);
    EXPECT_EQ (sentTo (36)[0].bytes[0], 0x90);
    EXPECT_EQ (sentTo (36)[0].bytes[2], 127) << "playing";
    ASSERT_EQ (sentTo (38).size(), 1u);
    EXPECT_EQ (sentTo (38)[0].bytes[2], 40) << "holds a snapshot";
    EXPECT_EQ (control->padLeds()[1], 127) << "armed, in the blink's on half";
    EXPECT_TRUE (sentTo (39).empty()) << "dark already";

    // The armed pad blinks: on while (blink / 12) is even.
    while (control->ledBlinkCount() % 24 != 11)
        control->tickLeds();
    EXPECT_EQ (control->padLeds()[1], 127);
    control->tickLeds();
    EXPECT_EQ (control->padLeds()[1], 0);
    ASSERT_FALSE (sentTo (37).empty());
    EXPECT_EQ (sentTo (37).back().bytes[0], 0x81) << "a note off on the binding's channel 2";
    EXPECT_EQ (sentTo (36).size(), 1u) << "nothing more while the cell holds";

    // With no output the stored light still follows, and nothing is sent.
    host.midiRouter.openOutput ({});
    const auto before = log->all().size();
    playing = { -1, -1 };
    control->updatePadLeds();
    EXPECT_EQ (control->padLeds()[0], 0);
    EXPECT_EQ (log->all().size(), before);
}

TEST_F (MidiControllerTest, QueuedEventsReachTheirTargetsOldestFirstAndWithoutARouterNothingHappens)
{
    std::vector<float> seen;
    control->mapRegistry().add (
        "test.record", "RECORD", "TEST", kobu::ui::MapRegistry::Kind::Continuous, [&] (float v) { seen.push_back (v); },
        [] { return 0.0f; }, nullptr);
    map().takeover = MidiMap::Takeover::jump;
    MidiMap::Binding b;
    b.type = MidiMap::Type::cc;
    b.number = 3;
    map().bind (b, "test.record");
    for (const int value : { 10, 127, 0 })
    {
        MidiMap::Event e;
        e.number = 3;
        e.value = value;
        host.midiRouter.pushMapEvent (e);
    }
    control->drainMapEvents();
    const std::vector<float> expected { 10.0f / 127.0f, 1.0f, 0.0f };
    ASSERT_EQ (seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR (seen[i], expected[i], 1e-6f) << i;

    // The keys follow the selected channel's player through the router, logged.
    LogMark mark;
    focus.screen = 1;
    focus.screenPosition = 3;
    control->routeKeysToSelected();
    EXPECT_EQ (host.midiRouter.keyboardPlayerIndex(), 11);
    EXPECT_TRUE (mark.has ("midi in: keys play player 12 (screen position 4)"));
    EXPECT_EQ (control->selectedPlayer(), &host.engine.strip (11));
    focus.screen = 2;
    focus.screenPosition = -1;
    EXPECT_EQ (control->selectedPlayer(), &host.engine.strip (16)) << "no row: the screen's first";

    control->setMidiRouterForTests (nullptr);
    MidiMap::Event e;
    e.number = 3;
    e.value = 64;
    host.midiRouter.pushMapEvent (e);
    control->drainMapEvents();
    EXPECT_EQ (seen.size(), 3u) << "no router, nothing drained";
    LogMark none;
    control->routeKeysToSelected();
    EXPECT_FALSE (none.has ("midi in: keys play"));
}
} // namespace
