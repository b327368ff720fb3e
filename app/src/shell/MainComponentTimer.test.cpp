/*
 * Calls MainComponent's timer callback by hand and checks what a plain tick and the slow tick on
 * every fifth one do to the launch state, the strips, the panels, the notes and the log. The tests
 * play the audio thread's part themselves: they raise the adoption counter, set clip states, empty
 * rings or render blocks, then tick and read the result. Time, mouse buttons and the program in
 * front come from replaceable functions the fixture hands to the component. The host outlives a
 * rebuilt component, so in table tests the transport, the strips and the log carry over from case
 * to case and are reset or marked where it matters.
 */
#include "MainComponent.h"
#include "common/UiTestKit.h"
#include "look/Foreground.h"
#include "midi/MapRegistry.h"
#include "players/StripTakes.h"
#include "scenes/LaunchState.h"
#include "scenes/ScenesPanel.h"
#include "shell/Heartbeat.h"
#include "shell/MainComponentTesting.h"

#include "AudioPump.h"
#include "TestAudioDevice.h"
#include "kobu/AppData.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/LaunchOption.h"
#include "kobu/SampleLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace
{
using kobu::test::SimulatedClock;

/** The log lines written since the test began, without their time stamps. */
juce::StringArray logLines()
{
    juce::StringArray lines;
    // A log line starts with a 21-character time stamp, which substring cuts off. A line of 21
    // characters or fewer has no text after the stamp, as with an empty last line, and is left
    // out, so callers can compare whole lines without meeting empty ones.
    for (const auto& line : juce::StringArray::fromLines (kobu::readDiagnostics()))
        if (line.length() > 21)
            lines.add (line.substring (21));
    return lines;
}

/** The "fill:" lines since the last "--- case" line (a table's case starts
    with one), else since the test began. */
juce::StringArray fillLines()
{
    juce::StringArray out;
    // The marker empties what was gathered so far, so after the walk only the last case's lines
    // remain. A table test therefore writes its marker before the first action whose log it wants
    // to see, and reads the lines before the next case writes another.
    for (const auto& line : logLines())
        if (line == "--- case")
            out.clear();
        else if (line.startsWith ("fill:"))
            out.add (line);
    return out;
}

// The expected texts spell characters outside ASCII as UTF-8 bytes, such as \xc2\xb7 for the
// middle dot. A juce::String built straight from a char pointer takes ASCII, so such a literal has
// to go through fromUTF8 or the comparison with the real text fails.
juce::String dot (const char* text) { return juce::String::fromUTF8 (text); }

// Fixture for all tests here. SetUp builds one component; a test then drives it with ticks() and
// slowTick(), and changes the world around it through host, clock and the two mouse and window
// flags. Nothing ticks by itself, so between two calls the component's state stands still and can
// be read or set directly.
class MainComponentTickTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
        makeMain();
    }

    // Builds a component on the same host and uiHost. It may be called again within a test: the
    // new component is constructed before the assignment destroys the old one, so for a moment
    // both exist on one host. Launch state, panels and players start afresh, while the transport,
    // the strips, the recorders and the log keep what earlier steps left there.
    void makeMain()
    {
        uiHost.after = clock.seam();
        uiHost.mouseButtonDown = [this] { return mouseDown; };
        // Counts the questions as well as answering them, so a test can tell "asked and told no"
        // from "not asked at all". Both lambdas read the fixture's flags when called, so changing
        // a flag takes effect on the next tick.
        uiHost.anotherProgramInFront = [this] {
            ++inFrontAsked;
            return otherInFront;
        };
        main = std::make_unique<MainComponent> (host, MainComponent::Seams { nullptr, &uiHost });
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            main->timerCallback();
    }

    /** Runs ticks up to and including the next slow tick. */
    void slowTick()
    {
        // Stops on the counter instead of running five ticks, so it works from any point in the
        // cycle: after ticks (3) it runs two more, right after a slow tick it runs five. When it
        // returns, the slow tick's work is done and no further tick has run.
        const int before = main->slowTickCount();
        while (main->slowTickCount() == before)
            main->timerCallback();
    }

    void playAtBar (int64_t bar)
    {
        // The 100 samples put the position inside the bar and clear of its line, so the bar read
        // back is the one asked for. The transport is started as well, so a test that wants it
        // stopped has to stop it again, or not call this.
        host.transport.setPlaying (true);
        host.transport.setPosition (host.transport.sampleAtBar (bar) + 100);
    }

    // Stands for the audio thread having taken a launch. Only the counter moves: no block is
    // rendered and nothing leaves a ring, which is enough for the slow tick, as it recognises a
    // landing by the changed count. Tests that need the rings to drain too use an AudioPump
    // instead.
    void adopt (int launches = 1) { host.engine.optionsAdopted.fetch_add (launches); }

    /** A song row needs cells to play: n used cells give it a launch order of n entries. */
    void songRowWithCells (int row, int n = 2)
    {
        // Fills columns 0 to n - 1 of the grid directly, without launching anything. The row and
        // the columns must exist, since the pointer is used as it comes. The cells hold no session
        // of their own; use cell() where the contents matter.
        for (int col = 0; col < n; ++col)
        {
            auto* c = main->getSceneGrid().cell (row, col);
            c->used = true;
            c->name = "SECTION";
        }
    }

    /** Strips whose fill has notes and whose player plays: the ones a held
        fill or a song arms without a cell. */
    void playingWithFill (std::initializer_list<int> strips)
    {
        for (const int p : strips)
        {
            main->players().setPlayerFill (p, { kobu::Note { 0.0, 0.5, 38, 0.9f } });
            // In these tests clipState 2 is a playing strip, 1 a queued one and 0 a stopped one.
            // The audio thread publishes the value, so with no audio running the test writes it,
            // and it stays until something writes it again, even across makeMain.
            host.engine.strip (p).clipState = 2;
        }
    }

    kobu::SceneCell cell (const char* name, bool fill)
    {
        kobu::SceneCell c;
        c.used = true;
        c.name = name;
        c.fill = fill;
        // The session is captured at the moment of the call, so whatever the strips hold by then
        // travels in the cell, fills included. Set the strips up before calling this if the cell
        // is to contain them, and clear or overwrite parts of the session afterwards if it is not.
        c.session = main->project().captureSession();
        return c;
    }

    int pops (int player, kobu::StripCommand::Kind kind, int pitch = -1)
    {
        // Empties the strip's whole command queue and counts only the matches, so commands of
        // other kinds are thrown away and the next call sees only what came after. A count of 0
        // following a count of 1 therefore means that nothing new was sent. A negative pitch
        // matches any pitch.
        int n = 0;
        kobu::StripCommand c;
        while (host.engine.strip (player).commands.tryPop (c))
            if (c.kind == kind && (pitch < 0 || (int) c.pitch == pitch))
                ++n;
        return n;
    }

    // Members are destroyed in reverse order, so main goes first, while the host, the clock and
    // the functions it was given still exist. Keep main last when adding a member that the
    // component can reach.
    kobu::AudioHost host;
    SimulatedClock clock;
    bool mouseDown = false;
    bool otherInFront = false;
    int inFrontAsked = 0;
    kobu::ui::Host uiHost;
    std::unique_ptr<MainComponent> main;
};

// ---- cadence ---------------------------------------------------------------------------

TEST_F (MainComponentTickTest, TheSlowTickRunsOnEveryFifthTick)
{
    // Integer division gives the expected count: ticks 1 to 4 give 0, tick 5 gives 1 and tick 23
    // gives 4. Checking after each tick also catches a slow tick that comes early or late but adds
    // up in the end.
    for (int i = 1; i <= 23; ++i)
    {
        main->timerCallback();
        ASSERT_EQ (main->slowTickCount(), i / 5) << "tick " << i;
    }
}

TEST_F (MainComponentTickTest, TheTickRestsOnlyOnceNothingNeededItForAWhile)
{
    // The rest is measured in milliseconds and not in ticks, so the test replaces the clock and
    // moves it without running the timer. The cases share one component: each leaves it at rest,
    // and the next has to wake it again.
    double now = 0.0;
    uiHost.nowMs = [&now] { return now; };
    struct Case
    {
        const char* what;
        std::function<void (bool)> set;
        bool lasts; ///< busy until it is set back, not for one look
    };
    const Case cases[] = {
        { "a mouse button held", [this] (bool on) { mouseDown = on; }, true },
        { "the transport playing", [this] (bool on) { host.transport.setPlaying (on); }, true },
        { "a strip sounding", [this] (bool on) { host.engine.strip (5).sounding = on; }, true },
        { "an extra channel sounding", [this] (bool on) { host.engine.extra (31).sounding = on; }, true },
        { "a key pressed", [this] (bool on) { if (on) main->keyPressed (juce::KeyPress (juce::KeyPress::F12Key)); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.set (true);
        EXPECT_FALSE (main->getHeartbeat().atRest());
        if (c.lasts)
        {
            // Twice the waiting time passes while the state still lasts. If the wait were counted
            // from the moment the state began, the heartbeat would be at rest here, or at the look
            // right after the state is set back. That it is not shows that a busy look starts the
            // wait over.
            now += 2.0 * kobu::ui::Heartbeat::kRestAfterMs;
            EXPECT_FALSE (main->getHeartbeat().atRest()) << "busy while it lasts";
            c.set (false);
            EXPECT_FALSE (main->getHeartbeat().atRest()) << "the quiet counts from its end";
        }
        // Looks once one millisecond before the wait is over and once one millisecond after: with
        // a wait of R the two looks come at R - 1 and R + 1. The exact end is not tested, so
        // either comparison at the edge would pass.
        now += kobu::ui::Heartbeat::kRestAfterMs - 1.0;
        EXPECT_FALSE (main->getHeartbeat().atRest());
        now += 2.0;
        EXPECT_TRUE (main->getHeartbeat().atRest());
    }
}

TEST_F (MainComponentTickTest, AutosaveRunsOnItsPeriodOnly)
{
    struct Case
    {
        const char* seconds;
        int period;
    };
    // The period counts ticks: 1 second becomes 120, so a second has 120 ticks, and the 14400 used
    // without the variable are 120 seconds. The variable has to be set before makeMain, because
    // the component under test is built there, and it is removed straight afterwards so that it
    // reaches no other test.
    for (const auto c : { Case { "1", 120 }, Case { nullptr, 14400 } })
    {
        SCOPED_TRACE (c.period);
        if (c.seconds != nullptr)
            setenv ("KOBU_AUTOSAVE_SECS", c.seconds, 1);
        else
            unsetenv ("KOBU_AUTOSAVE_SECS");
        makeMain();
        unsetenv ("KOBU_AUTOSAVE_SECS");
        ASSERT_EQ (main->project().autosavePeriod(), c.period);
        // Stops one tick short of the period, then steps over it, then runs one more whole period.
        // Together these show that the first attempt waits a full period after the start and that
        // the count begins again after an attempt.
        ticks (c.period - 1);
        EXPECT_EQ (main->project().autosaveAttempts(), 0);
        ticks (1);
        EXPECT_EQ (main->project().autosaveAttempts(), 1);
        ticks (c.period);
        EXPECT_EQ (main->project().autosaveAttempts(), 2);
    }

    // Uses the component of the last case, which has made two attempts by now, so an unchanged 2
    // means that none was added. With a period of 0 or less, 300 ticks pass without an attempt; a
    // period of 1 would have made 300.
    for (const int off : { 0, -5 })
    {
        main->project().setAutosavePeriodTicksForTests (off);
        ticks (300);
        EXPECT_EQ (main->project().autosaveAttempts(), 2) << "a period of " << off << " switches autosave off";
    }
}

TEST_F (MainComponentTickTest, AutosaveWritesOnlyWhatDiffersFromTheSaveAndTheLastSnapshot)
{
    const auto snapshot = kobu::ui::ProjectController::recoveryFolder().getChildFile ("autosave.kobu");
    // With a period of one tick each tick is an attempt, so whether a file appears depends only on
    // the comparison with the saved state and the last snapshot, not on the timing.
    main->project().setAutosavePeriodTicksForTests (1);
    ticks (1);
    EXPECT_FALSE (snapshot.exists()) << "nothing changed since the start";

    host.engine.strip (2).volume.value.store (0.3f);
    ticks (1);
    ASSERT_TRUE (snapshot.existsAsFile());
    const auto text = snapshot.loadFileAsString();
    // Taking out the CR LF pairs first leaves only line feeds that stand alone, and none may be
    // left. The first check is needed as well, since a text without any line break would pass the
    // second.
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
    EXPECT_FALSE (kobu::ui::ProjectController::recoveryFolder().getChildFile (".autosave.kobu.writing").exists());

    // The file now says something the project does not. A comparison with the file's contents
    // would find a difference and write again, so the marker surviving shows that the controller
    // compares with what it last wrote and does not read the file back.
    ASSERT_TRUE (snapshot.replaceWithText ("marker"));
    ticks (1);
    EXPECT_EQ (snapshot.loadFileAsString(), "marker") << "no change since the last snapshot writes nothing";
}

TEST_F (MainComponentTickTest, WithoutADeviceTheInputStepsDoNothing)
{
    // The name stands for a device remembered from before. A slow tick without an open device must
    // leave it alone; clearing it would lose the name that the routing still keeps for that
    // device.
    host.inputRouting.deviceName = "kept";
    slowTick();
    EXPECT_EQ (host.inputRouting.inputCount(), 0);
    EXPECT_EQ (host.inputRouting.deviceName, "kept");
}

// A device type of ours, so the host's device manager opens a test device.
struct TestDeviceType : juce::AudioIODeviceType
{
    TestDeviceType() : juce::AudioIODeviceType ("Test") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Test device" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    // JUCE leaves the returned device to the caller, here the device manager, which deletes it,
    // hence the plain new. The rate, the block size and the two inputs are the numbers the test
    // below expects in the device line and the input count, so change them together.
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        kobu::test::TestAudioDevice::Setup s;
        s.sampleRate = 44100.0;
        s.blockSize = 128;
        s.numInputs = 2;
        return new kobu::test::TestAudioDevice (s);
    }
};

TEST_F (MainComponentTickTest, UnderATestDeviceTheLineNamesItAndTheInputsFollowIt)
{
    auto* devices = host.deviceManager();
    // The manager takes over the type, and the type must be current before a setup can name its
    // device. The setup asks for the same rate and block size the device reports, and an empty
    // string from setAudioDeviceSetup means that it opened.
    devices->addAudioDeviceType (std::make_unique<TestDeviceType>());
    devices->setCurrentAudioDeviceType ("Test", true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = setup.inputDeviceName = "Test device";
    setup.sampleRate = 44100.0;
    setup.bufferSize = 128;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    ASSERT_EQ (devices->setAudioDeviceSetup (setup, true), "");

    bool synced = false;
    host.inputRouting.onChange = [&] { synced = true; };
    // Channel 3 lies beyond the device's two inputs. Its meter is cleared all the same, because
    // the count changes from 0 to 2 and the clearing covers the channels outside the new count
    // too. Its live switch is the musician's setting and has to survive the first device.
    host.inputRouting.channels[3].live.store (true);
    host.inputRouting.channels[3].meter.store (0.5f);
    slowTick();
    EXPECT_EQ (main->deviceLine(), dot ("Kobu Studio 0.2.0  \xc2\xb7  Test device  \xc2\xb7  44100 Hz  \xc2\xb7  128 fr"));
    EXPECT_EQ (main->getMasterBar().deviceInfo(), main->deviceLine());
    EXPECT_EQ (host.inputRouting.inputCount(), 2);
    EXPECT_EQ (host.inputRouting.channels[3].meter.load(), 0.0f) << "a new input count clears the meters";
    EXPECT_EQ (host.inputRouting.deviceName, "Test device");
    EXPECT_TRUE (synced);
    EXPECT_TRUE (host.inputRouting.channels[3].live.load()) << "the first device seen clears no live switch";

    // The flag is taken back before a second slow tick with the same device. A step that synced on
    // every slow tick, and not only on a change, would set it again.
    synced = false;
    slowTick();
    EXPECT_FALSE (synced) << "the same device syncs once";
    devices->closeAudioDevice();
}

TEST_F (MainComponentTickTest, ASoundCardThatGoesAwayAndComesBackIsSaidOnceOnTheStatusLine)
{
    double now = 0.0;
    // With its own clock thread off, the host is watched only when the test calls watchDevice, and
    // it reads the time from now. look() moves the time on by one watch interval and then watches,
    // so spans given in milliseconds turn into a number of looks by dividing by kWatchTickMs.
    host.clockOnOwnThread = false;
    host.watchNowMs = [&now] { return now; };
    auto look = [&] (int times) {
        for (int i = 0; i < times; ++i)
        {
            now += kobu::AudioHost::kWatchTickMs;
            host.watchDevice();
        }
    };
    kobu::test::TestAudioDevice::Setup setup;
    setup.server = std::make_shared<kobu::test::TestAudioDevice::Server>();
    auto& devices = *host.deviceManager();
    ASSERT_EQ (kobu::test::openTestDevice (devices, setup), "");
    devices.addAudioCallback (&host);
    auto device = [&devices] { return dynamic_cast<kobu::test::TestAudioDevice*> (devices.getCurrentAudioDevice()); };
    // Goes through the whole start grace with a device that does render between looks. Only then
    // does a later silence count as a device that went away and not as one that is still starting.
    for (int i = 0; i < (int) (kobu::AudioHost::kStartGraceMs / kobu::AudioHost::kWatchTickMs); ++i)
    {
        ASSERT_TRUE (device()->runBlocks (4));
        look (1);
    }

    // Two things go wrong together: the device stops calling back, and the server is down, so
    // opening it again cannot succeed. One look more than the shortest silence makes sure the
    // limit is passed. The host's clock then has to be running although no device drives it.
    device()->goSilent();
    setup.server->down = true;
    look ((int) (kobu::AudioHost::kSilentMinMs / kobu::AudioHost::kWatchTickMs) + 1);
    ASSERT_TRUE (host.clockRunning());
    slowTick();
    const auto trouble = kobu::AudioHost::troubleText();
    EXPECT_EQ (main->getMasterBar().noteText(), trouble);
    EXPECT_EQ (main->deviceLine(), dot ("Kobu Studio 0.2.0  \xc2\xb7  ") + trouble) << "and it stays on the device line";
    // Empties the note by hand. Were the trouble announced on each slow tick for as long as it
    // lasts, the next one would fill the note again; that it stays empty shows that only the
    // change is announced, while the device line goes on showing the state.
    main->getMasterBar().setNote ({}, theme::mint);
    slowTick();
    EXPECT_TRUE (main->getMasterBar().noteText().isEmpty()) << "said once";

    // The server is back, but the host tries again only after kRetryMs, so that many looks are
    // needed before there is a device. One rendered block and one more look follow before the slow
    // tick, so the return is reported for a device that really plays.
    setup.server->down = false;
    look ((int) (kobu::AudioHost::kRetryMs / kobu::AudioHost::kWatchTickMs));
    ASSERT_NE (device(), nullptr);
    ASSERT_TRUE (device()->runBlocks (1));
    look (1);
    slowTick();
    EXPECT_EQ (main->getMasterBar().noteText(), "audio: back on Test device");
    EXPECT_EQ (main->deviceLine(), dot ("Kobu Studio 0.2.0  \xc2\xb7  Test device  \xc2\xb7  48000 Hz  \xc2\xb7  256 fr"));
    devices.removeAudioCallback (&host);
    devices.closeAudioDevice();
}

TEST_F (MainComponentTickTest, WithoutADeviceTheLineSaysSoWithItsReason)
{
    const auto prefix = dot ("Kobu Studio 0.2.0  \xc2\xb7  ");
    EXPECT_EQ (main->deviceLine(), prefix + "no audio device");
    setenv ("KOBU_NO_INPUT", "1", 1);
    const auto error = host.openDevice();
    unsetenv ("KOBU_NO_INPUT");
    // The machine running the test may have a sound card of its own, and then opening succeeds and
    // there is no reason to show. The check applies only when no device came up: the reason
    // follows a colon if there is one, and otherwise the plain text stands.
    if (host.deviceManager()->getCurrentAudioDevice() == nullptr)
    {
        EXPECT_EQ (main->deviceLine(),
                   prefix + (error.isEmpty() ? juce::String ("no audio device") : "no audio device: " + error));
    }
}

// ---- every tick --------------------------------------------------------------------------

TEST_F (MainComponentTickTest, EveryWaitingMapEventIsAppliedInOneTickInOrder)
{
    // The registry's setter appends to this vector, so it records both the values and their order.
    // The binding ties controller number 7 to the target, and with jump the events are applied as
    // they come, so one push should give one entry.
    std::vector<float> applied;
    main->midi().mapRegistry().insert ({ "t.level", "LEVEL", "TEST", kobu::ui::MapRegistry::Kind::Continuous,
                                  [&] (float v) { applied.push_back (v); }, [] { return 0.0f; }, nullptr });
    kobu::ui::MidiMap::Binding b;
    b.number = 7;
    b.target = "t.level";
    host.midiMap.bindings.push_back (b);
    host.midiMap.takeover = kobu::ui::MidiMap::Takeover::jump;

    auto push = [&] (int count, int first) {
        for (int i = 0; i < count; ++i)
        {
            kobu::ui::MidiMap::Event e;
            e.number = 7;
            // The values run from 10 to 49 and then repeat, so neighbours differ and a lost or
            // swapped event shows up at once. Event 41 carries 10 + 1 = 11, and since the setter
            // gets the value divided by 127, about 0.087 arrives. The expect lambda below repeats
            // the same formula.
            e.value = 10 + (first + i) % 40;
            host.midiRouter.pushMapEvent (e);
        }
    };
    std::vector<float> expected;
    auto expect = [&] (int count, int first) {
        for (int i = 0; i < count; ++i)
            expected.push_back ((float) (10 + (first + i) % 40) / 127.0f);
    };

    // The first batch moves the ring's read and write positions close to the end, so that the
    // second has to wrap. Without it the ten events would sit in one piece and the wrapped case
    // would not be tested.
    push (250, 0);
    expect (250, 0);
    ticks (1);
    ASSERT_EQ (applied.size(), 250u);
    push (10, 250); // these wrap past the ring's last slot
    expect (10, 250);
    ticks (1);
    ASSERT_EQ (applied.size(), expected.size()) << "all ten in one tick";
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (applied[i], expected[i], 1e-4f) << i;
    ticks (1);
    EXPECT_EQ (applied.size(), expected.size()) << "nothing applied twice";
}

TEST_F (MainComponentTickTest, AReleaseThatFindsTheQueueFullIsSentOnALaterTick)
{
    // The note takes audition slot 2 for player 5 at pitch 7. The button is down during the next
    // ticks, since a tick with no button down would release the note at once.
    ASSERT_TRUE (main->keys().auditionNoteOn (2, 5, 7, 0.8f));
    mouseDown = true;
    ticks (3);
    EXPECT_EQ (main->keys().auditionSlot (2).player, 5) << "held while a button is down";

    kobu::StripCommand filler;
    // Fills the command queue to its last place, so the release has nowhere to go. The slot must
    // then keep its player and mark the release as pending; freeing it here would lose the
    // note-off and leave the note sounding.
    while (host.engine.strip (5).commands.tryPush (filler)) {}
    mouseDown = false;
    ticks (1);
    EXPECT_TRUE (main->keys().auditionSlot (2).releasePending);
    ticks (2);
    EXPECT_EQ (main->keys().auditionSlot (2).player, 5) << "still waiting for room";

    kobu::StripCommand taken;
    // Taking out one command makes room for exactly one, which the release uses on the next tick.
    // The slot's player going to -1 marks it as free, and that may happen only once the note-off
    // is really in the queue.
    ASSERT_TRUE (host.engine.strip (5).commands.tryPop (taken)); // the audio thread takes one
    mouseDown = true; // a pending release goes out even with a button down
    ticks (1);
    EXPECT_EQ (main->keys().auditionSlot (2).player, -1);
    EXPECT_EQ (pops (5, kobu::StripCommand::NoteOff, 7), 1);
}

TEST_F (MainComponentTickTest, ANoteStartedByAPressEndsOnTheFirstTickAfterTheButtonsAreUp)
{
    mouseDown = true;
    ASSERT_TRUE (main->keys().auditionNoteOn (8, 0, 3, 1.0f));
    EXPECT_EQ (pops (0, kobu::StripCommand::NoteOn, 3), 1);
    // The count before this emptied the queue, so any note-off found from here on was sent by the
    // ticks. Ten ticks with the button down may send none, the first tick with it up sends one,
    // and five more must not repeat it.
    ticks (10);
    EXPECT_EQ (pops (0, kobu::StripCommand::NoteOff), 0);
    mouseDown = false;
    ticks (1);
    EXPECT_EQ (pops (0, kobu::StripCommand::NoteOff, 3), 1);
    EXPECT_EQ (main->keys().auditionSlot (8).player, -1);
    ticks (5);
    EXPECT_EQ (pops (0, kobu::StripCommand::NoteOff), 0) << "one release only";
}

TEST_F (MainComponentTickTest, AnotherProgramInFrontReleasesTheKeysOnEveryTick)
{
    host.midiRouter.setKeyboardPlayer (4);
    main->keys().pianoKeyDown ('a', 0, 0.9f);
    main->keys().pianoKeyDown ('s', 2, 0.9f);
    // A reference to the component's own record of held keys, so writing to it is the same as
    // holding the keys. The two piano keys above go through pianoKeyDown instead, because they
    // must start notes whose releases can be counted.
    auto& keys = main->keys().heldKeys();
    keys.screenKeys[2] = keys.screenKeys[5] = true;
    keys.heldKey = 5;
    keys.latch = keys.shiftOctave = keys.fillKey = true;
    ticks (3);
    EXPECT_TRUE (main->keys().anyPianoKeyHeld()) << "nothing in front: the keys stay";
    EXPECT_EQ (pops (4, kobu::StripCommand::NoteOn), 2);

    otherInFront = true;
    ticks (1);
    EXPECT_FALSE (main->keys().anyPianoKeyHeld());
    EXPECT_EQ (pops (4, kobu::StripCommand::NoteOff), 2);
    for (bool down : keys.screenKeys)
        EXPECT_FALSE (down);
    EXPECT_EQ (keys.heldKey, -1);
    EXPECT_FALSE (keys.latch || keys.shiftOctave || keys.fillKey);

    // A key pressed while the other program is still in front is let go by the next tick as well,
    // so the release does not depend on the moment the front changes. The single note-off counted
    // at the end belongs to this key; the earlier two were already taken out of the queue.
    main->keys().pianoKeyDown ('d', 4, 0.9f);
    keys.heldKey = 1;
    ticks (1);
    EXPECT_FALSE (main->keys().anyPianoKeyHeld()) << "every tick lets go again";
    EXPECT_EQ (keys.heldKey, -1);
    ticks (5); // nothing held: harmless
    EXPECT_EQ (pops (4, kobu::StripCommand::NoteOff), 1);
}

// The question goes to the X server: at rest, with nothing held, it is not asked.
TEST_F (MainComponentTickTest, TheProgramInFrontIsAskedOnlyWhileAKeyIsHeld)
{
    otherInFront = true;
    ticks (20);
    EXPECT_EQ (inFrontAsked, 0) << "nothing held";

    host.midiRouter.setKeyboardPlayer (4);
    main->keys().pianoKeyDown ('a', 0, 0.9f);
    // The question is asked because a key is held, and the answer releases the key in the same
    // tick. That makes the next five ticks quiet again, although the other program is still in
    // front.
    ticks (1);
    EXPECT_EQ (inFrontAsked, 1);
    EXPECT_FALSE (main->keys().anyPianoKeyHeld());
    ticks (5);
    EXPECT_EQ (inFrontAsked, 1) << "let go: not asked again";

    // Each held state alone makes the tick ask, and is let go.
    using Held = kobu::ui::KeysController::HeldKeys;
    // One entry for each way of holding something, set alone, so a state that the held check
    // overlooks shows as a missing question and not behind another state. A state added to
    // HeldKeys is covered only once it has an entry here.
    const std::vector<std::function<void (Held&)>> holds {
        [] (Held& h) { h.screenKeys[3] = true; }, [] (Held& h) { h.heldKey = 2; },
        [] (Held& h) { h.latch = true; },         [] (Held& h) { h.shiftOctave = true; },
        [] (Held& h) { h.fillKey = true; },       [] (Held& h) { h.spaceHeld = true; },
        [] (Held& h) { h.recordKeyHeld = true; },
    };
    for (size_t i = 0; i < holds.size(); ++i)
    {
        holds[i] (main->keys().heldKeys());
        const int before = inFrontAsked;
        ticks (1);
        EXPECT_EQ (inFrontAsked, before + 1) << "hold " << i;
        EXPECT_FALSE (main->keys().anyKeyHeld()) << "hold " << i;
    }
}

// The window system of the test display has no window manager: nothing is
// known to be in front, so held keys stay held.
TEST_F (MainComponentTickTest, ABareDisplayNamesNoOtherProgramInFront)
{
    EXPECT_FALSE (kobu::ui::anotherProgramInFront());
    // Replaces the test's answer with the real one. The component was built with a pointer to
    // uiHost, so the exchange reaches it without rebuilding. The question counter no longer moves
    // from here on.
    uiHost.anotherProgramInFront = [] { return kobu::ui::anotherProgramInFront(); };
    host.midiRouter.setKeyboardPlayer (1);
    main->keys().pianoKeyDown ('a', 0, 0.9f);
    ticks (10);
    EXPECT_TRUE (main->keys().anyPianoKeyHeld());
}

// ---- launches and fills ---------------------------------------------------------------------

TEST_F (MainComponentTickTest, AFillLandingWhileStoppedArmsNoReturn)
{
    auto& s = main->scenes().launchState();
    main->scenes().armCell (0, 1, cell ("FILL A", true), kobu::ScopePlayersOnly, 0);
    // armCell alone arms an ordinary cell; fireFill is what marks it as a fill. Setting the flag
    // by hand lets the landing be tested without firing. The landing has to clear it whether the
    // transport runs or not, but only a running one has a next bar to come back on.
    s.fillArmed = true;
    adopt();
    slowTick();
    EXPECT_FALSE (s.fillArmed);
    EXPECT_FALSE (s.fillReturnPending);
    EXPECT_EQ (s.playingRow, 0);
    EXPECT_EQ (s.playingCol, 1);
    EXPECT_EQ (s.armedRow, -1);
    EXPECT_EQ (main->scenes().landedCells(), 1);
    EXPECT_TRUE (fillLines().isEmpty()) << fillLines().joinIntoString ("|");
}

TEST_F (MainComponentTickTest, AFillLandingWhilePlayingArmsTheReturnForTheNextBar)
{
    auto& s = main->scenes().launchState();
    playAtBar (6);
    // This is the moment the fill returns to, and it must be in place before the fill lands,
    // because the slow tick that sees the landing arms it straight away. With the transport in bar
    // 6 the return is armed for 7, which gives the fill one bar.
    main->scenes().returnSceneCell() = cell ("BEFORE", false);
    main->scenes().armCell (2, 3, cell ("FILL B", true), kobu::ScopeWholeMoment, 6);
    s.fillArmed = true;
    adopt();
    slowTick();
    EXPECT_FALSE (s.fillArmed);
    EXPECT_TRUE (s.fillReturnPending);
    EXPECT_EQ (s.armedBar, 7);
    EXPECT_EQ (main->scenes().armedSceneCell().name, "BEFORE");
    EXPECT_EQ (fillLines(), juce::StringArray (dot ("fill: playing bar 6 \xc2\xb7 back on bar 7")));
}

TEST_F (MainComponentTickTest, TheReturnLandingLogsWhereTheSongStands)
{
    struct Case
    {
        const char* what;
        int64_t bar; // -1: stopped
        int interrupted;
        juce::String line;
        int64_t startBarAfter;
    };
    // An interrupted section of -1 means that no song was interrupted, and the start bar stays 4.
    // Otherwise the return moves it to 5: the fill took one bar, and moving the start by one gives
    // the section that bar back. The last case shows that this does not depend on the transport
    // running.
    const Case cases[] = {
        { "stopped", -1, -1, "fill: back", 4 },
        { "playing", 9, -1, "fill: back on bar 9", 4 },
        { "interrupting a song section", 9, 1, dot ("fill: back on bar 9 \xc2\xb7 the song keeps its bars"), 5 },
        { "interrupting while stopped", -1, 2, dot ("fill: back \xc2\xb7 the song keeps its bars"), 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kobu::diagLog ("---");
        host.transport.setPlaying (false);
        if (c.bar >= 0)
            playAtBar (c.bar);
        auto& s = main->scenes().launchState();
        // All cases use the same component, so the launch state is cleared first. The playing cell
        // 1, 1 is set so that the landing has something to clear: the return is no grid cell, and
        // afterwards no cell may count as playing.
        s = {};
        s.playingRow = 1;
        s.playingCol = 1;
        s.fillReturnPending = true;
        songRowWithCells (0);
        s.songRow = 0;
        s.songStartBar = 4;
        s.interruptedSection = c.interrupted;
        const int landed = main->scenes().landedCells();
        adopt();
        slowTick();
        const auto lines = logLines();
        // Finds the last marker and gathers the fill lines after it, so lines of earlier cases do
        // not count. The marker here is "---" and not "--- case", which is why fillLines() is not
        // used.
        int start = -1;
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i] == "---")
                start = i;
        ASSERT_GE (start, 0);
        juce::StringArray after;
        for (int i = start + 1; i < lines.size(); ++i)
            if (lines[i].startsWith ("fill:"))
                after.add (lines[i]);
        EXPECT_EQ (after, juce::StringArray (c.line));
        EXPECT_FALSE (s.fillReturnPending);
        EXPECT_EQ (s.playingRow, -1);
        EXPECT_EQ (s.playingCol, -1);
        EXPECT_EQ (s.interruptedSection, -1);
        EXPECT_EQ (s.songStartBar, c.startBarAfter);
        EXPECT_EQ (main->scenes().landedCells(), landed + 1);
    }
}

TEST_F (MainComponentTickTest, TwoAdoptionsBetweenSlowTicksAreOneLanding)
{
    main->scenes().armCell (1, 1, cell ("A", false), kobu::ScopeWholeMoment, 0);
    // The counter goes up by two before the tick looks. The slow tick asks whether the count
    // changed and not by how much, so there is one landing for the cell armed last. Later, with
    // the count unchanged, the newly armed cell stays armed.
    adopt (2);
    slowTick();
    EXPECT_EQ (main->scenes().landedCells(), 1);
    main->scenes().armCell (1, 2, cell ("B", false), kobu::ScopeWholeMoment, 0);
    slowTick();
    EXPECT_EQ (main->scenes().landedCells(), 1) << "no new adoption, no landing";
    EXPECT_EQ (main->scenes().launchState().armedRow, 1);
    adopt();
    slowTick();
    EXPECT_EQ (main->scenes().landedCells(), 2);
    EXPECT_EQ (main->scenes().launchState().playingCol, 2);
}

TEST_F (MainComponentTickTest, APendingRevertTakesPriority)
{
    auto& s = main->scenes().launchState();
    playAtBar (3);
    main->scenes().armCell (0, 0, cell ("ARMED", false), kobu::ScopeWholeMoment, 4);
    s.fillReturnPending = true;
    s.revertPending = true;
    // The count is noted before the revert is adopted. The next adoption raises it above the noted
    // value, and that landing is the revert's own. It takes the landing for itself, so the armed
    // cell and the waiting return are left as they are.
    s.revertLaunchCount = host.engine.optionsAdopted.load();
    adopt();
    slowTick();
    EXPECT_FALSE (s.revertPending);
    EXPECT_TRUE (logLines().contains ("scenes: reverted to the moment before the press"));
    EXPECT_TRUE (s.fillReturnPending) << "the return waits for the next landing";
    EXPECT_EQ (s.armedRow, 0);
    EXPECT_EQ (main->scenes().landedCells(), 1) << "the moment before the press landed, nothing else";

    // A revert recorded at the count now adopted is not taken for a landing of its own.
    s.revertPending = true;
    adopt();
    // Here the count is noted after the adoption, so it equals the current one and the revert has
    // not landed yet. The landing the tick sees belongs to something older, so it goes to the
    // fill's return, and the revert goes on waiting for a higher count.
    s.revertLaunchCount = host.engine.optionsAdopted.load();
    slowTick();
    EXPECT_TRUE (s.revertPending);
    EXPECT_FALSE (s.fillReturnPending);
    EXPECT_EQ (main->scenes().landedCells(), 2);
}

TEST_F (MainComponentTickTest, APendingSectionTakesOverAfterALanding)
{
    auto& s = main->scenes().launchState();
    // Four used cells give the row a launch order of four entries, so column 2 is entry 2. The
    // arming only notes the entry as pending; it becomes the song's section when the cell lands.
    // Until then the old section goes on counting.
    songRowWithCells (3, 4);
    s.songRow = 3;
    s.songSection = 0;
    // Arming a cell of the song row names the entry of its column.
    main->scenes().armCell (3, 2, cell ("VERSE", false), kobu::ScopeWholeMoment, 0);
    EXPECT_EQ (s.pendingSection, 2);
    adopt();
    slowTick();
    EXPECT_EQ (s.songSection, 2);
    EXPECT_EQ (s.pendingSection, -1);
    EXPECT_EQ (s.songStartBar, std::numeric_limits<int64_t>::min()) << "stopped: no start bar";

    // The same landing with the transport running also fixes the start bar, here 12. Stopped,
    // there was no bar to take, and the lowest int64_t value stands for "not set".
    playAtBar (12);
    main->scenes().armCell (3, 3, cell ("CHORUS", false), kobu::ScopeWholeMoment, 12);
    adopt();
    slowTick();
    EXPECT_EQ (s.songSection, 3);
    EXPECT_EQ (s.songStartBar, 12);
}

TEST_F (MainComponentTickTest, AHeldFillRearmsTheNextBarAndTakesItsStartOnce)
{
    auto& s = main->scenes().launchState();
    // Strip 17 lies well beyond the first screen, so the arming must go over all strips and not
    // only the shown ones. Strips 5 and 9 each miss one of the two conditions, playing and having
    // a fill, and must stay at -1.
    playingWithFill ({ 0, 17 });
    main->players().setPlayerFill (5, { kobu::Note { 0.0, 0.5, 38, 0.9f } }); // its player is stopped
    host.engine.strip (9).clipState = 2;                            // playing, without a fill
    s.fillHeld = true;
    playAtBar (3);
    slowTick();
    EXPECT_EQ (s.holdStartBar, 3);
    for (int p = 0; p < 24; ++p)
        ASSERT_EQ (host.engine.strip (p).fillBar.load(), p == 0 || p == 17 ? 4 : -1) << p;
    // One bar later the armed bar moves from 4 to 5, because a held fill is armed again for the
    // bar after the current one. The two remembered bars are newest first: 5, then 4. The hold's
    // start stays at 3, the bar in which it was first seen.
    playAtBar (4);
    slowTick();
    EXPECT_EQ (s.holdStartBar, 3) << "taken once";
    EXPECT_EQ (host.engine.strip (17).fillBar.load(), 5);
    EXPECT_EQ (s.fillBars[0], 5);
    EXPECT_EQ (s.fillBars[1], 4);
}

TEST_F (MainComponentTickTest, FillBarsThatPassedAreCleared)
{
    auto& s = main->scenes().launchState();
    // Seen from bar 10, the fills for 8 and 9 are over and go to -1. The one for 10 is playing and
    // the one for 12 is still to come, so both stay. The two remembered bars follow the same rule
    // in their own places: 9 is cleared and 11 is not moved up.
    const int64_t bars[] = { 8, 10, 12, -1, 9 };
    for (int p = 0; p < 5; ++p)
        host.engine.strip (p).fillBar.store (bars[p]);
    s.fillBars = { 9, 11 };

    slowTick();
    EXPECT_EQ (host.engine.strip (0).fillBar.load(), 8) << "stopped: nothing is cleared";

    playAtBar (10);
    slowTick();
    const int64_t expected[] = { -1, 10, 12, -1, -1 };
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ (host.engine.strip (p).fillBar.load(), expected[p]) << p;
    EXPECT_EQ (s.fillBars[0], -1);
    EXPECT_EQ (s.fillBars[1], 11);
}

TEST_F (MainComponentTickTest, TheScenesPanelShowsTheArmedCellUntilItLandsThenThePlayingOne)
{
    auto& panel = *main->getScenesPanel();
    using Cell = kobu::ui::ScenesPanel::Cell;
    main->scenes().armCell (1, 2, cell ("A", false), kobu::ScopeWholeMoment, 0);
    // The braces hold a comma, and the preprocessor would split the macro's argument there, so the
    // value needs its own parentheses. An empty Cell {} has no comma and does without them; it
    // stands for "no cell".
    EXPECT_EQ (panel.armedAt(), (Cell { 1, 2 }));
    EXPECT_TRUE (panel.isBlinking());
    slowTick();
    EXPECT_EQ (panel.armedAt(), (Cell { 1, 2 })) << "nothing adopted yet";

    adopt();
    slowTick();
    EXPECT_EQ (panel.armedAt(), Cell {});
    EXPECT_FALSE (panel.isBlinking());
    EXPECT_EQ (panel.playingAt(), (Cell { 1, 2 }));

    // A fill landing while playing arms its return, which is no grid cell:
    // the fill plays, nothing blinks, and the return landing shows no cell.
    playAtBar (4);
    main->scenes().returnSceneCell() = cell ("BEFORE", false);
    main->scenes().armCell (3, 0, cell ("FILL", true), kobu::ScopePlayersOnly, 4);
    main->scenes().launchState().fillArmed = true;
    adopt();
    slowTick();
    EXPECT_EQ (panel.playingAt(), (Cell { 3, 0 }));
    EXPECT_FALSE (panel.isBlinking());
    adopt();
    slowTick();
    EXPECT_EQ (panel.playingAt(), Cell {});
    EXPECT_EQ (panel.armedAt(), Cell {});
}

TEST_F (MainComponentTickTest, ThePartFlagFollowsTheShownBankAndRepaintsOnlyOnAChange)
{
    auto& panel = *main->getScenesPanel();
    slowTick();
    EXPECT_FALSE (panel.partFlag());
    // Players count from 0 in the code, so index 10 is player 11. Its notes alone do not light the
    // flag; the flag looks at the shown bank, and lights after the second screen is chosen.
    main->players().setPlayerNotes (10, { kobu::Note { 0.0, 1.0, 60, 0.8f } });
    slowTick();
    EXPECT_FALSE (panel.partFlag()) << "player 11 is on the second screen";
    main->setScreen (1);
    slowTick();
    EXPECT_TRUE (panel.partFlag());
    // Taken after the flag has settled, so the repaint that lit it is not counted. Fifty ticks
    // hold ten slow ticks, and none of them may repaint a panel that shows the same as before.
    const int repaints = panel.repaintCount();
    ticks (50);
    EXPECT_EQ (panel.repaintCount(), repaints);
    main->players().setPlayerNotes (10, {});
    slowTick();
    EXPECT_FALSE (panel.partFlag());
}

TEST_F (MainComponentTickTest, ASongRowWaitsForTheTransportAndEndsWhenItStops)
{
    auto& s = main->scenes().launchState();
    playingWithFill ({ 3 });
    songRowWithCells (1);
    s.songRow = 1;
    s.songSection = 0;
    host.engine.strip (3).fillBar.store (2);
    // A stopped transport means two things for a song: before it has started it is waited for,
    // afterwards it ends the song. songStarted tells them apart, and is set by the first slow tick
    // that sees the transport playing.
    slowTick();
    EXPECT_EQ (s.songRow, 1) << "waiting for the transport";
    EXPECT_FALSE (s.songStarted);

    playAtBar (6);
    host.engine.strip (3).fillBar.store (7);
    slowTick();
    EXPECT_TRUE (s.songStarted);
    EXPECT_EQ (s.songStartBar, 6) << "the entry's start bar is taken once it plays";

    host.transport.setPlaying (false);
    slowTick();
    EXPECT_EQ (s.songRow, -1);
    EXPECT_FALSE (s.songStarted);
    EXPECT_EQ (s.songStartBar, std::numeric_limits<int64_t>::min());
    EXPECT_EQ (host.engine.strip (3).fillBar.load(), -1) << "stopped: every armed fill is cancelled";

    // An entry beyond the row's launch order ends the song as well; with
    // FILL (HOLD) on the armed fills stay.
    s.songRow = 1;
    // The row has two used cells, so its entries are 0 and 1, and 2 is the first one outside. The
    // song ends, but ending it with the hold on must not cancel the fills: strip 3 plays and has
    // one, so in bar 9 the hold arms it for 10.
    s.songSection = 2;
    s.fillHeld = true;
    playAtBar (9);
    slowTick();
    EXPECT_EQ (s.songRow, -1);
    EXPECT_EQ (host.engine.strip (3).fillBar.load(), 10) << "the held fill was armed and stays";
}

TEST_F (MainComponentTickTest, ASongRowArmsItsFillAheadAndTheNextEntryOnTheLastBar)
{
    using Position = kobu::ui::SongPosition;
    auto& s = main->scenes().launchState();
    auto& grid = main->getSceneGrid();
    auto& panel = *main->getScenesPanel();
    playingWithFill ({ 2, 5 });
    *grid.cell (1, 0) = cell ("VERSE", false);
    auto brk = cell ("BREAK", false);
    brk.running[5] = true; // strip 2's fill is stored in the cell, but its part does not run there
    *grid.cell (1, 1) = brk;
    // An entry gives the column and the number of bars: two bars of column 0, then one bar of
    // column 1. With the first entry starting in bar 10, its last bar is 11 and the second entry
    // begins in 12, which the steps below follow.
    grid.launchOrders[1] = { { 0, 2 }, { 1, 1 } };
    s.songRow = 1;
    s.songSection = 0; // the first entry has landed

    playAtBar (10);
    slowTick();
    EXPECT_EQ (panel.songPosition(), (Position { 1, 0, 1, 2, 0 }));
    for (int p = 0; p < 24; ++p)
        ASSERT_EQ (host.engine.strip (p).fillBar.load(), p == 2 || p == 5 ? 11 : -1)
            << "two bars before the change: the fill for the last bar, on the strips with fills";
    EXPECT_EQ (s.armedRow, -1);

    // In the last bar of the entry the next cell is armed for bar 12. That entry is one bar long,
    // so its last bar is its first, and its fill has to be armed now as well. Only strip 5 runs in
    // that cell, so strip 2 keeps its fill for bar 11.
    playAtBar (11);
    slowTick();
    EXPECT_EQ (panel.songPosition(), (Position { 1, 0, 2, 2, 1 })) << "the fill's bar";
    EXPECT_EQ (s.armedRow, 1);
    EXPECT_EQ (s.armedCol, 1);
    EXPECT_EQ (s.armedBar, 12);
    EXPECT_EQ (s.pendingSection, 1);
    EXPECT_EQ (host.engine.strip (5).fillBar.load(), 12) << "a one-bar entry gets its fills on its own bar";
    EXPECT_EQ (host.engine.strip (2).fillBar.load(), 11) << "only of the parts that run in its cell";
    slowTick();
    EXPECT_EQ (s.armedBar, 12) << "armed once";

    // The armed cell lands in bar 12 and becomes section 1. As this section lasts one bar, the
    // entry after it is armed in the same slow tick, and since it was the last of the order, that
    // is entry 0 again.
    adopt();
    playAtBar (12);
    slowTick();
    EXPECT_EQ (s.songSection, 1);
    EXPECT_EQ (s.songStartBar, 12);
    EXPECT_EQ (s.playingCol, 1);
    EXPECT_EQ (s.armedCol, 0) << "after the last entry the song starts over";
    EXPECT_EQ (s.pendingSection, 0);

    // With the section held nothing more is armed; a cell from another row
    // takes over from the song.
    adopt();
    // Bar 13 begins the first entry again, and its last bar is 14. Normally the next entry would
    // be armed there; with the section held it is not, so nothing waits when a cell of another row
    // is armed by hand.
    playAtBar (13);
    s.holdSection = true;
    slowTick();
    EXPECT_EQ (s.songSection, 0);
    playAtBar (14);
    slowTick();
    EXPECT_EQ (s.armedRow, -1);
    main->scenes().armCell (3, 0, cell ("OTHER", false), kobu::ScopeWholeMoment, 15);
    EXPECT_EQ (s.songRow, -1);
    EXPECT_EQ (panel.songPosition(), Position {});
}

TEST_F (MainComponentTickTest, ARevisitPlaysTheCellsVariantsWhereItHasThem)
{
    auto& s = main->scenes().launchState();
    auto& grid = main->getSceneGrid();
    auto verse = cell ("VERSE", false);
    verse.knobs = true;
    verse.session.players[2].notes = { kobu::Note { 0.0, 1.0, 60, 0.8f } };
    verse.session.players[4].notes = { kobu::Note { 0.0, 1.0, 50, 0.8f } };
    // The cell's part for player 2 has pitch 60 and its variant 67, while player 4 has only its
    // part with 50. Seeing 67 and 50 in the armed snapshot shows that a variant replaces its own
    // player's notes and nothing else.
    verse.variant[2] = { kobu::Note { 1.0, 0.5, 67, 0.8f } };
    *grid.cell (0, 0) = verse;
    grid.launchOrders[0] = { { 0, 4, -1, 1 } };
    s.songRow = 0;
    s.songSection = -1;
    // Launches entry 0 for bar 8. Section -1 means that no entry has landed yet, so the launched
    // one is only pending. The later call for entry 3 points outside an order of one entry, and
    // instead of arming something it ends the song.
    main->scenes().launchSongEntry (0, 8);
    ASSERT_EQ (s.armedRow, 0);
    EXPECT_EQ (s.armedScope, kobu::ScopeWholeMoment) << "a cell with its knobs launches the whole moment";
    const auto& armed = main->scenes().armedSceneCell().session.players;
    ASSERT_EQ (armed[2].notes.size(), 1u);
    EXPECT_EQ (armed[2].notes[0].pitch, 67);
    ASSERT_EQ (armed[4].notes.size(), 1u);
    EXPECT_EQ (armed[4].notes[0].pitch, 50) << "a player without a variant keeps its part";
    EXPECT_EQ (s.pendingSection, 0);

    main->scenes().launchSongEntry (3, 9);
    EXPECT_EQ (s.songRow, -1) << "an entry outside the order leaves song mode";
}

TEST_F (MainComponentTickTest, ArmingFillsWithoutACellTakesThePlayingStripsWithFills)
{
    auto& s = main->scenes().launchState();
    playingWithFill ({ 1, 4, 6 });
    main->players().setPlayerFill (2, { kobu::Note { 0.0, 0.5, 40, 0.9f } });
    host.engine.strip (2).clipState = 1; // queued, not playing yet
    host.engine.strip (3).clipState = 2; // playing, no fill
    // The newest bar goes in front: arming bar 8 turns { 3, 2 } into { 8, 3 } and the oldest falls
    // out. Arming the same bar again must not push it in twice, or the bar before it would be
    // lost.
    s.fillBars = { 3, 2 };

    // The audio thread has taken the fills the strips were given.
    for (int p = 0; p < 8; ++p)
    {
        // Setting the fills put patterns into the rings. They are taken out first, so that
        // whatever is found in a ring after armFillAt was put there by it.
        kobu::PatternPtr given;
        while (host.engine.strip (p).fillRing.pop (given)) {}
    }

    // Strip 4's last fill was re-voiced: its written fill goes back into the
    // ring; strip 6's ring is full, so nothing is pushed and its flag stays.
    s.followFlags[4] = s.followFlags[6] = true;
    auto& fullRing = host.engine.strip (6).fillRing;
    while (fullRing.push (std::make_shared<kobu::Pattern>())) {}
    const int waiting = fullRing.size();

    main->scenes().armFillAt (8);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ (host.engine.strip (p).fillBar.load(), p == 1 || p == 4 || p == 6 ? 8 : -1) << p;
    EXPECT_EQ (s.fillBars, (std::array<int64_t, 2> { 8, 3 }));

    EXPECT_TRUE (host.engine.strip (1).fillRing.empty()) << "nothing was re-voiced: the written fill plays on";
    kobu::PatternPtr back;
    ASSERT_TRUE (host.engine.strip (4).fillRing.pop (back));
    EXPECT_EQ (back->lengthBeats, 4.0);
    ASSERT_EQ (back->notes.size(), 1u);
    EXPECT_EQ (back->notes[0].pitch, 38);
    EXPECT_FALSE (s.followFlags[4]);
    EXPECT_EQ (fullRing.size(), waiting);
    EXPECT_TRUE (s.followFlags[6]) << "a full ring keeps the flag for the next arming";

    main->scenes().armFillAt (8);
    EXPECT_EQ (s.fillBars, (std::array<int64_t, 2> { 8, 3 })) << "the same bar is remembered once";

    // With the three strips stopped, no strip is both playing and given a fill. The earlier bars
    // stay on the strips, and the memory of bars is left alone too, because it records bars that
    // really got a fill.
    for (const int p : { 1, 4, 6 })
        host.engine.strip (p).clipState = 0;
    main->scenes().armFillAt (9);
    EXPECT_EQ (host.engine.strip (1).fillBar.load(), 8);
    EXPECT_EQ (s.fillBars, (std::array<int64_t, 2> { 8, 3 })) << "no fill armed: no bar remembered";
}

TEST_F (MainComponentTickTest, ArmingACellsFillsTakesItsRunningPartsWithFills)
{
    auto& s = main->scenes().launchState();
    auto c = cell ("DROP", false);
    // Six players make the session end at index 5. Strip 7 is marked as running in the cell
    // further down, and as a strip it plays with a fill, yet the cell has no fill to offer for it.
    // It must be skipped, not looked up in the session.
    c.session.players.resize (6);
    const kobu::Note hit { 0.0, 0.25, 38, 0.9f };
    struct Part
    {
        int player;
        bool running, silent, fill;
        bool armed;
    };
    const Part parts[] = {
        { 0, true, false, true, true },   // runs and has a fill
        { 1, true, false, false, false }, // runs, no fill
        { 2, false, false, true, false }, // has a fill, does not run in the cell
        { 3, true, true, true, false },   // runs but goes silent when the cell lands
        { 5, true, false, true, true },
    };
    for (const auto& part : parts)
    {
        c.running[(size_t) part.player] = part.running;
        c.silent[(size_t) part.player] = part.silent;
        c.session.players[(size_t) part.player].fill = part.fill ? std::vector<kobu::Note> { hit } : std::vector<kobu::Note> {};
    }
    c.running[7] = true; // a strip the cell's session does not hold
    playingWithFill ({ 7 });

    // With a cell given, the cell decides and not what the strips play now: a strip is armed if
    // its part runs there, does not go silent and has a fill. Of the table that leaves players 0
    // and 5. No pattern goes into the rings, since the launch brings the fills along.
    main->scenes().armFillAt (12, &c);
    for (const auto& part : parts)
        EXPECT_EQ (host.engine.strip (part.player).fillBar.load(), part.armed ? 12 : -1) << part.player;
    EXPECT_EQ (host.engine.strip (7).fillBar.load(), -1);
    EXPECT_TRUE (host.engine.strip (0).fillRing.empty()) << "a cell's fills travel with its launch";
    EXPECT_EQ (s.fillBars[0], 12);
}

TEST_F (MainComponentTickTest, PlayingARowAsASongArmsItsFirstEntryAndAgainLeavesSongMode)
{
    auto& s = main->scenes().launchState();
    auto& grid = main->getSceneGrid();
    auto& panel = *main->getScenesPanel();
    *grid.cell (2, 1) = cell ("INTRO", false);
    *grid.cell (2, 3) = cell ("DROP", false);
    // The order starts with column 3 although column 1 is used as well, so arming column 3 shows
    // that the launch order decides and not the first used cell from the left.
    grid.launchOrders[2] = { { 3, 4 }, { 1, 8 } };

    // A row before the grid, one after its end and one without used cells are refused alike. None
    // of them may start the transport, which would otherwise run with no song to play.
    main->scenes().playSongRow (-1);
    main->scenes().playSongRow ((int) grid.rows.size());
    main->scenes().playSongRow (0); // no used cell: no launch order
    EXPECT_EQ (s.songRow, -1);
    EXPECT_FALSE (host.transport.isPlaying());

    panel.onPlayRow (2); // the row's play button
    EXPECT_EQ (s.songRow, 2);
    EXPECT_EQ (panel.songRow(), 2);
    EXPECT_TRUE (host.transport.isPlaying()) << "a stopped transport starts";
    EXPECT_FALSE (s.songStarted);
    EXPECT_EQ (s.songSection, -1);
    EXPECT_EQ (s.armedRow, 2);
    EXPECT_EQ (s.armedCol, 3) << "the first entry of the launch order";
    EXPECT_EQ (s.pendingSection, 0);

    main->scenes().playSongRow (2);
    EXPECT_EQ (s.songRow, -1) << "the song row's own button ends the song";
    EXPECT_EQ (panel.songRow(), -1);

    // A first entry whose cell is empty cannot be armed: the song ends at once.
    *grid.cell (1, 0) = cell ("A", false);
    grid.launchOrders[1] = { { 4, 2 } };
    main->scenes().playSongRow (1);
    EXPECT_EQ (s.songRow, -1);
    EXPECT_EQ (panel.songRow(), -1);

    // Another row while a song plays takes over from it.
    songRowWithCells (3);
    // Starts row 2 again and then asks for row 3. The same row's button would have ended the song;
    // a different row's button replaces it and arms that row's first entry.
    main->scenes().playSongRow (2);
    main->scenes().playSongRow (3);
    EXPECT_EQ (s.songRow, 3);
    EXPECT_EQ (panel.songRow(), 3);
    EXPECT_EQ (s.armedRow, 3);
    EXPECT_EQ (s.armedCol, 0);
}

TEST_F (MainComponentTickTest, HoldSectionLightsAndCancelsTheFillsAheadWhilePlaying)
{
    struct Case
    {
        const char* what;
        bool playing, fillHeld, on;
        int64_t later; // strip 1's armed bar afterwards
    };
    // Turning the hold on cancels the fills armed beyond the current bar, as the change they lead
    // to will not come. That holds only while the transport plays and FILL (HOLD) is off. In bar 7
    // the fill for 7 stays and the one for 9 goes; the other three cases keep both.
    const Case cases[] = {
        { "on while playing", true, false, true, -1 },
        { "on with FILL (HOLD) held", true, true, true, 9 },
        { "on while stopped", false, false, true, 9 },
        { "off while playing", true, false, false, 9 },
    };
    auto& s = main->scenes().launchState();
    auto& panel = *main->getScenesPanel();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.transport.setPlaying (false);
        if (c.playing)
            playAtBar (7);
        s.fillHeld = c.fillHeld;
        // Starts from the opposite of what the case sets, so the call is a real change each time.
        // The fill bars are written again too, since the strips keep what the case before left on
        // them.
        s.holdSection = ! c.on;
        host.engine.strip (0).fillBar.store (7);
        host.engine.strip (1).fillBar.store (9);
        panel.onHoldSection (c.on); // as the panel's HOLD SECTION target calls it
        EXPECT_EQ (s.holdSection, c.on);
        EXPECT_EQ (panel.isHoldLit(), c.on);
        EXPECT_EQ (host.engine.strip (0).fillBar.load(), 7) << "the current bar's fill plays";
        EXPECT_EQ (host.engine.strip (1).fillBar.load(), c.later);
    }
}

// ---- firing fills and the fill cell on the strips -------------------------------------------

TEST_F (MainComponentTickTest, AFiredFillArmsForTheNextBarThenComesBackToTheMomentBefore)
{
    struct Case
    {
        const char* what;
        int64_t bar; // -1: stopped
        bool song;
        juce::StringArray lines;
    };
    const Case cases[] = {
        { "stopped", -1, false, { "fill: \"BREAK\" armed (transport stopped)" } },
        { "playing", 6, false,
          { "fill: \"BREAK\" armed at bar 7", dot ("fill: playing bar 6 \xc2\xb7 back on bar 7"), "fill: back on bar 6" } },
        { "in a song", 6, true,
          { dot ("fill: \"BREAK\" armed at bar 7 \xc2\xb7 song step 1"), dot ("fill: playing bar 6 \xc2\xb7 back on bar 7"),
            dot ("fill: back on bar 6 \xc2\xb7 the song keeps its bars") } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kobu::diagLog ("--- case");
        // The old transport state is cleared before the component is rebuilt, because the host
        // carries over from the case before. The pump belongs to this case alone and renders on
        // the test's own thread, so nothing moves between its calls.
        host.transport.setPlaying (false);
        makeMain();
        kobu::test::AudioPump pump (host.engine, host.transport); // before the transport is placed
        auto& s = main->scenes().launchState();
        auto& grid = main->getSceneGrid();
        auto& panel = *main->getScenesPanel();
        if (c.bar >= 0)
            playAtBar (c.bar);
        if (c.song)
        {
            songRowWithCells (1, 3);
            s.songRow = 1;
            s.songSection = 1;
        }
        main->players().setPlayerFill (1, { kobu::Note { 0.0, 0.5, 40, 0.9f } });
        main->players().setPlayerFill (2, { kobu::Note { 0.0, 0.5, 41, 0.9f } }); // not played by the fill cell
        auto brk = cell ("BREAK", true);
        brk.running[1] = true;
        // The cell's own lane of two notes replaces the one-note fill that strip 1 had, and the
        // two sizes tell them apart below. Strip 2 does not run in the cell, so its fill is
        // removed and not kept.
        brk.fills[1] = { kobu::Note { 0.0, 0.25, 38, 0.9f }, kobu::Note { 2.0, 0.25, 38, 0.9f } };
        *grid.cell (3, 0) = brk;

        // The audio thread renders until it adopts the snapshot waiting in
        // its ring; the transport is then put back in the bar.
        const auto land = [&] {
            // Here a launch is really rendered and adopted, unlike with adopt(). The limit of 2000
            // blocks ends the loop if nothing is adopted, and the check after it reports that. The
            // lambda returns nothing because ASSERT_NE needs a function without a result.
            const int before = host.engine.optionsAdopted.load();
            for (int i = 0; i < 2000 && host.engine.optionsAdopted.load() == before; ++i)
                pump.runBlocks (1);
            ASSERT_NE (host.engine.optionsAdopted.load(), before);
            // Rendering moved the transport on, so it is put back into bar 6. That is why the
            // expected log lets a fill armed for bar 7 play in bar 6, and why the return armed for
            // bar 7 is reported back on bar 6.
            if (c.bar >= 0)
                playAtBar (c.bar);
        };
        main->scenes().fireFill (3, 0, kobu::ScopePlayersOnly);
        EXPECT_EQ (main->scenes().firedFills(), 1);
        EXPECT_TRUE (s.fillArmed);
        EXPECT_EQ (s.armedRow, 3);
        EXPECT_EQ (s.armedCol, 0);
        EXPECT_EQ (s.returnScope, kobu::ScopePlayersOnly);
        EXPECT_EQ (s.interruptedSection, c.song ? 1 : -1);
        EXPECT_EQ (s.songRow, c.song ? 1 : -1) << "a fill leaves the song playing";
        EXPECT_EQ (main->scenes().returnSceneCell().name, "back");
        EXPECT_FALSE (main->scenes().returnSceneCell().knobs);
        EXPECT_EQ (main->players().fillOf (1).size(), 2u) << "the cell's lane is the strip's fill now";
        EXPECT_TRUE (main->players().fillOf (2).empty()) << "a strip the cell does not play has no fill";
        EXPECT_EQ (panel.fillCellAt(), (kobu::ui::ScenesPanel::Cell { 3, 0 }));
        EXPECT_TRUE (panel.fillsAvailable());
        EXPECT_EQ (main->builder().buildState().song.fillsRow, 3);
        EXPECT_EQ (main->builder().buildState().song.selectedFill, 0);

        land(); // the fill lands
        slowTick();
        EXPECT_FALSE (s.fillArmed);
        EXPECT_EQ (s.fillReturnPending, c.bar >= 0) << "stopped, the fill lands as a plain cell";
        if (c.bar >= 0)
        {
            EXPECT_EQ (main->scenes().armedSceneCell().name, "back");
            EXPECT_EQ (s.armedBar, c.bar + 1);
            // Read after the fill landed and before the return does, since it is the return's
            // landing that moves the start. Comparing the two values shows a shift of exactly one
            // bar, whatever the start bar was.
            const int64_t startBar = s.songStartBar;
            land(); // the moment before comes back
            slowTick();
            EXPECT_FALSE (s.fillReturnPending);
            EXPECT_EQ (s.playingRow, -1);
            if (c.song)
            {
                EXPECT_EQ (s.songStartBar, startBar + 1) << "the fill's bar does not count for the section";
            }
        }
        EXPECT_EQ (fillLines().joinIntoString ("|"), c.lines.joinIntoString ("|"));
        host.transport.setPlaying (false);
    }
}

// The fill's return finds the scene ring full when the fill lands: it waits
// for room, and what lands meanwhile is not taken for it. The other landing
// stands for a launch of the musician's.
TEST_F (MainComponentTickTest, AReturnTheFullRingRefusedWaitsAndIsPostedWhenThereIsRoom)
{
    struct Case
    {
        const char* what;
        bool launchMeanwhile; // a cell is armed while the return waits
        juce::StringArray lines;
    };
    const juce::String waits = dot ("fill: playing bar 6 \xc2\xb7 back waits -- ") + dot (kobu::kQueueFullText);
    const Case cases[] = {
        { "the ring drains", false,
          { "fill: \"BREAK\" armed at bar 7", waits, "fill: back armed for bar 7", "fill: back on bar 6" } },
        { "a cell armed meanwhile takes its place", true, { "fill: \"BREAK\" armed at bar 7", waits } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kobu::diagLog ("--- case");
        host.transport.setPlaying (false);
        makeMain();
        kobu::test::AudioPump pump (host.engine, host.transport);
        auto& s = main->scenes().launchState();
        playAtBar (6);
        auto brk = cell ("BREAK", true);
        brk.running[1] = true;
        brk.fills[1] = { kobu::Note { 0.0, 0.25, 38, 0.9f } };
        *main->getSceneGrid().cell (3, 0) = brk;
        const auto land = [&] {
            const int before = host.engine.optionsAdopted.load();
            for (int i = 0; i < 2000 && host.engine.optionsAdopted.load() == before; ++i)
                pump.runBlocks (1);
            ASSERT_NE (host.engine.optionsAdopted.load(), before);
            playAtBar (6);
        };

        main->scenes().fireFill (3, 0, kobu::ScopePlayersOnly);
        land(); // the fill lands, and the ring fills up before the tick sees it
        int pushed = 0;
        // Pushes plain options until the ring refuses one, after the fill landed but before a tick
        // has seen it. The slow tick then wants to post the return and cannot. It remembers the
        // bar in fillReturnBar, and fillReturnPending stays false, as that flag means a return is
        // in the ring.
        while (host.engine.pushOption (kobu::makeOption()))
            ++pushed;
        ASSERT_GT (pushed, 0);
        slowTick();
        EXPECT_FALSE (s.fillArmed);
        EXPECT_FALSE (s.fillReturnPending) << "nothing was posted";
        EXPECT_EQ (s.fillReturnBar, 7);
        slowTick(); // still full: still waiting
        EXPECT_FALSE (s.fillReturnPending);
        EXPECT_EQ (s.fillReturnBar, 7);

        // Noted before the fillers land. Their adoption raises the engine's count just as a return
        // would, and the next slow tick sees it. As no return was in the ring at that time,
        // landedCells must stay the same; it goes up by one only when the return itself lands.
        const int landed = main->scenes().landedCells();
        land(); // what filled the ring lands, and there is room again
        if (c.launchMeanwhile)
        {
            // The musician's launch wins over a return that is still waiting: arming the cell
            // clears the remembered bar, so the slow tick afterwards does not put the moment
            // before the fill on top of the new cell.
            ASSERT_TRUE (main->scenes().armCell (1, 1, cell ("NEXT", false), kobu::ScopeWholeMoment, 7));
            EXPECT_EQ (s.fillReturnBar, -1);
            EXPECT_EQ (main->scenes().armedSceneCell().name, "NEXT");
        }
        slowTick();
        if (! c.launchMeanwhile)
        {
            EXPECT_EQ (main->scenes().landedCells(), landed) << "the other landing is not the return";
            EXPECT_TRUE (s.fillReturnPending);
            EXPECT_EQ (s.fillReturnBar, -1);
            EXPECT_EQ (s.armedBar, 7);
            EXPECT_EQ (main->scenes().armedSceneCell().name, "back");
            land(); // the return lands
            slowTick();
            EXPECT_FALSE (s.fillReturnPending);
            EXPECT_EQ (main->scenes().landedCells(), landed + 1);
        }
        else
        {
            EXPECT_FALSE (s.fillReturnPending);
            EXPECT_EQ (s.fillReturnBar, -1);
        }
        EXPECT_EQ (fillLines().joinIntoString ("|"), c.lines.joinIntoString ("|"));
        host.transport.setPlaying (false);
    }
}

TEST_F (MainComponentTickTest, AReturnWaitingForRoomIsDroppedWhenTheTransportStops)
{
    auto& s = main->scenes().launchState();
    // Sets the waiting return directly, without a fill or a full ring. With the transport stopped
    // there is no bar 9 to come, so the slow tick forgets the return instead of posting it late.
    s.fillReturnBar = 9;
    slowTick(); // stopped
    EXPECT_EQ (s.fillReturnBar, -1);
    EXPECT_FALSE (s.fillReturnPending);
    EXPECT_EQ (main->scenes().armedSceneCell().name, "") << "nothing armed";
}

TEST_F (MainComponentTickTest, AFillWhoseSamplesAreStillDecodingArmsNothingAndNamesThePlayers)
{
    auto& s = main->scenes().launchState();
    auto& grid = main->getSceneGrid();
    auto brk = cell ("BREAK", true);
    // Three players run in the cell, two of them with samples that are not loaded: one as its own
    // sample, one inside a kit. Both kinds hold the fill back. Player 6 needs no sample and is not
    // named. The log counts from one, so index 1 is player 2, and gives the bare file name.
    brk.running[1] = brk.running[4] = brk.running[6] = true;
    brk.session.players[1].samplePath = "/lib/drums/kick.wav";
    brk.session.players[4].kit.paths[3] = "/lib/kit/snare.wav";
    *grid.cell (3, 0) = brk;
    main->scenes().fireFill (3, 0, kobu::ScopeWholeMoment);
    EXPECT_EQ (fillLines(), juce::StringArray ("fill: \"BREAK\" not fired -- still decoding: player 2 (kick.wav) "
                                               "player 5 (snare.wav)"));
    EXPECT_EQ (main->scenes().firedFills(), 0);
    EXPECT_FALSE (s.fillArmed);
    EXPECT_EQ (s.armedRow, -1);
    EXPECT_EQ (main->builder().buildState().song.fillsRow, -1) << "nothing selected";
    EXPECT_EQ (main->sceneSamples().pending().count ("/lib/drums/kick.wav"), 1u) << "the loading starts";
    EXPECT_EQ (main->sceneSamples().pending().count ("/lib/kit/snare.wav"), 1u);

    // Only a used FILLS cell fires.
    kobu::diagLog ("--- case");
    *grid.cell (3, 1) = cell ("VERSE", false);
    // Three cells that must not fire: one that is used but no fill, one that is empty and one in a
    // row far outside the grid. They are ignored without a log line, unlike the fill above that is
    // only waiting for its samples.
    main->scenes().fireFill (3, 1, kobu::ScopeWholeMoment);
    main->scenes().fireFill (3, 2, kobu::ScopeWholeMoment);
    main->scenes().fireFill (30, 0, kobu::ScopeWholeMoment);
    EXPECT_TRUE (fillLines().isEmpty());
    EXPECT_EQ (s.armedRow, -1);
}

TEST_F (MainComponentTickTest, FillHoldHoldsTheStripsFillsFromThePressToTheRelease)
{
    struct Case
    {
        const char* what;
        bool playing;
        bool releaseLater; // released in a later bar than the press
        int64_t heldStart;
        int64_t afterRelease; // strip 0's armed bar after the release
    };
    const auto unset = std::numeric_limits<int64_t>::min();
    // Pressing in bar 6 arms bar 7 at once, without waiting for a slow tick. Letting go in the
    // same bar leaves 7 armed, so a short press still gives one fill. Letting go in bar 8, after
    // the hold has armed 9, cancels it. While stopped nothing is armed and no start is taken.
    const Case cases[] = {
        { "pressed and released within a bar", true, false, 6, 7 },
        { "released bars later", true, true, 6, -1 },
        { "while stopped", false, false, unset, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.transport.setPlaying (false);
        makeMain();
        auto& s = main->scenes().launchState();
        auto& panel = *main->getScenesPanel();
        playingWithFill ({ 0 });
        // The strip belongs to the host, which makeMain does not renew, so the bar the case before
        // left armed is cleared here. Otherwise the stopped case would find an old bar in place of
        // -1.
        host.engine.strip (0).fillBar.store (-1);
        if (c.playing)
            playAtBar (6);
        main->scenes().setFillHold (true);
        EXPECT_TRUE (s.fillHeld);
        EXPECT_TRUE (panel.isFillHoldLit());
        EXPECT_EQ (s.holdStartBar, c.heldStart);
        EXPECT_EQ (host.engine.strip (0).fillBar.load(), c.playing ? 7 : -1);
        if (c.releaseLater)
        {
            playAtBar (8);
            slowTick(); // the hold arms every next bar
            ASSERT_EQ (host.engine.strip (0).fillBar.load(), 9);
        }
        main->scenes().setFillHold (false);
        EXPECT_FALSE (s.fillHeld);
        EXPECT_FALSE (panel.isFillHoldLit());
        EXPECT_EQ (s.holdStartBar, unset);
        EXPECT_EQ (host.engine.strip (0).fillBar.load(), c.afterRelease);
        host.transport.setPlaying (false);
    }
}

TEST_F (MainComponentTickTest, WithAFillCellOnTheStripsFillHoldFiresIt)
{
    auto& s = main->scenes().launchState();
    auto& panel = *main->getScenesPanel();
    auto brk = cell ("BREAK", true);
    brk.running[3] = true;
    brk.fills[3] = { kobu::Note { 0.0, 0.25, 38, 0.9f } };
    *main->getSceneGrid().cell (4, 2) = brk;
    // Selecting the cell puts its lanes on the strips, and from then on FILL (HOLD) means this
    // cell. The press fires it once, with its return, in place of arming the strips' fills bar
    // after bar. The release therefore has nothing to cancel.
    main->scenes().selectFillCell (4, 2);
    ASSERT_EQ (main->players().fillOf (3).size(), 1u);
    playAtBar (6);

    main->scenes().setFillHold (true);
    EXPECT_TRUE (panel.isFillHoldLit());
    EXPECT_FALSE (s.fillHeld) << "the strips' own fills are not held";
    EXPECT_EQ (main->scenes().firedFills(), 1);
    EXPECT_TRUE (s.fillArmed);
    EXPECT_EQ (s.armedRow, 4);
    EXPECT_EQ (s.armedCol, 2);
    EXPECT_EQ (s.returnScope, kobu::ScopePlayersOnly);
    main->scenes().setFillHold (false);
    EXPECT_FALSE (panel.isFillHoldLit());
    EXPECT_TRUE (s.fillArmed) << "letting go does nothing more";
    EXPECT_EQ (main->scenes().firedFills(), 1);

    // Deleting the FILLS row forgets the fill cell: FILL (HOLD) holds the strips' fills again.
    main->getSceneGrid().deleteRow (4);
    // The row was deleted in the grid directly, so the test calls the panel's callback itself, as
    // the panel does after a change. It is what makes the scenes notice that the selected fill
    // cell no longer exists.
    main->getScenesPanel()->onGridChanged();
    EXPECT_EQ (main->builder().buildState().song.selectedFill, -1);
    main->scenes().setFillHold (true);
    EXPECT_TRUE (s.fillHeld);
    EXPECT_EQ (main->scenes().firedFills(), 1);
    main->scenes().setFillHold (false);
}

TEST_F (MainComponentTickTest, ASongSectionsTransitionIsLoadedOnceForItsFillBarAndShownAsOne)
{
    using Position = kobu::ui::SongPosition;
    auto& s = main->scenes().launchState();
    auto& grid = main->getSceneGrid();
    auto& panel = *main->getScenesPanel();
    playingWithFill ({ 2 });
    *grid.cell (1, 0) = cell ("VERSE", false);
    *grid.cell (1, 1) = cell ("CHORUS", false);
    // Two entries of four bars. The first starts in bar 10 and ends with bar 13, so the fill ahead
    // is armed in 12 for 13. The transition's two notes against the strip's single one show
    // whether it has been loaded.
    grid.launchOrders[1] = { { 0, 4 }, { 1, 4 } };
    auto into = cell ("INTO CHORUS", true);
    into.running[2] = true;
    into.fills[2] = { kobu::Note { 0.0, 0.25, 49, 0.9f }, kobu::Note { 1.0, 0.25, 49, 0.9f } };
    *grid.cell (2, 0) = into;
    main->builder().buildState().song.transitionsRow = 2;
    EXPECT_TRUE (main->scenes().isTransitionCell (0));
    EXPECT_FALSE (main->scenes().isTransitionCell (1)) << "an empty cell";
    s.songRow = 1;
    s.songSection = 0;

    playAtBar (10);
    slowTick(); // the entry's first bar
    EXPECT_EQ (main->players().fillOf (2).size(), 1u) << "nothing loaded before the fill ahead";
    playAtBar (12);
    slowTick(); // two bars before the end: the transition goes on the strips and its fill is armed
    EXPECT_EQ (main->players().fillOf (2).size(), 2u);
    EXPECT_EQ (main->builder().buildState().song.preparedTransition, 0);
    EXPECT_EQ (host.engine.strip (2).fillBar.load(), 13);
    // Changes the strip's fill after the transition was loaded, as a musician might. Preparing the
    // same column once more must not load it again, or the change would be overwritten: one note
    // stays one note.
    main->players().setPlayerFill (2, { kobu::Note { 0.0, 0.5, 38, 0.9f } });
    main->scenes().prepareTransitionCell (0);
    EXPECT_EQ (main->players().fillOf (2).size(), 1u) << "loaded once per column";

    playAtBar (13);
    slowTick();
    EXPECT_EQ (panel.songPosition(), (Position { 1, 0, 4, 4, 2 })) << "the fill bar of a section with a transition";
    // Moves the song by hand to its second entry with start bar 13, so bar 16 is its fourth and
    // last. The last number of the position says what the bar is: 0 an ordinary bar, 1 a plain
    // fill, 2 a fill with a transition.
    s.songSection = 1;
    s.songStartBar = 13;
    playAtBar (16);
    slowTick();
    EXPECT_EQ (panel.songPosition(), (Position { 1, 1, 4, 4, 0 }));
    host.engine.strip (2).fillBar.store (16);
    s.fillBars = { 16, 13 };
    slowTick();
    EXPECT_EQ (panel.songPosition(), (Position { 1, 1, 4, 4, 1 })) << "no transition under this column: a plain fill";
    host.transport.setPlaying (false);
}

TEST_F (MainComponentTickTest, ANewFillReachesThePlayerAsOneBarOrWaitsForTheSlowTick)
{
    auto& ring = host.engine.strip (6).fillRing;
    kobu::PatternPtr taken;
    while (ring.pop (taken)) {}
    // A full ring makes the player hold the new fill back. Only one can wait: the second call
    // takes the place of the first, so the two-note fill must not turn up later.
    for (int i = 0; i < ring.capacity(); ++i)
        ASSERT_TRUE (ring.push (std::make_shared<kobu::Pattern>()));
    main->players().setPlayerFill (6, { kobu::Note { 0.0, 0.5, 38, 0.9f }, kobu::Note { 9.0, 0.5, 38, 0.9f } });
    main->players().setPlayerFill (6, { kobu::Note { 1.0, 0.5, 40, 0.9f } }); // replaces the one still waiting
    EXPECT_EQ (main->players().fillOf (6).size(), 1u);
    // Makes room, and the pop that finds nothing shows that the waiting fill does not go in by
    // itself. The next slow tick hands it over, one pattern and no more. Its length is 4 beats
    // although its only note ends at 1.5.
    while (ring.pop (taken)) {}
    EXPECT_FALSE (ring.pop (taken));
    slowTick();
    ASSERT_TRUE (ring.pop (taken));
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (taken->lengthBeats, 4.0) << "a fill is one bar whatever its notes span";
    ASSERT_EQ (taken->notes.size(), 1u);
    EXPECT_EQ (taken->notes[0].pitch, 40);
    EXPECT_FALSE (ring.pop (taken)) << "the older fill never went in";
}

// ---- audio takes ------------------------------------------------------------------------------

TEST_F (MainComponentTickTest, AFinishedAudioTakeIsWrittenAndPlaysAsItsStripsLoop)
{
    /** The stream of a disk with no room left. */
    struct FullDisk : juce::OutputStream
    {
        void flush() override {}
        bool setPosition (juce::int64) override { return true; }
        juce::int64 getPosition() override { return 0; }
        bool write (const void*, size_t) override { return false; }
    };
    using Open = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;
    struct Case
    {
        const char* what;
        bool writable;
        Open open;
        const char* verb; // what the log line and the note say after "could not "
    };
    juce::String opened; // the name the file was made under
    // Puts the real file steps back when the test ends, also when an ASSERT leaves it early;
    // otherwise the next test would write to the full disk. It is declared after opened, so it is
    // destroyed first, and the openers that refer to opened are gone by then.
    struct RealStepsAfter
    {
        ~RealStepsAfter() { kobu::setTakeFileSeamsForTests ({}); }
    } realStepsAfter;
    const Case cases[] = {
        { "written", true, {}, "" },
        { "the folder cannot be made", false, {}, "make " },
        { "the file cannot be opened", true,
          [&] (const juce::File& f) -> std::unique_ptr<juce::OutputStream> {
              opened = f.getFileName();
              return nullptr;
          },
          "open " },
        { "the disk is full", true,
          [&] (const juce::File& f) -> std::unique_ptr<juce::OutputStream> {
              opened = f.getFileName();
              return std::make_unique<FullDisk>();
          },
          "write " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kobu::setTakeFileSeamsForTests ({ {}, c.open });
        opened.clear();
        kobu::diagLog ("--- case");
        host.transport.setPlaying (false);
        makeMain();
        const auto takes = kobu::appDataFolder().getChildFile ("Takes");
        takes.deleteRecursively();
        if (! c.writable)
        {
            ASSERT_TRUE (takes.create().wasOk()); // a file where the folder goes
        }
        auto& recorder = host.takeRecorder;
        recorder.prepare (48000.0);
        auto& ps = host.engine.strip (3);
        ps.mode.store (kobu::ModeLoop);
        // Lengths are in hundredths of a bar, so 100 makes the take one bar long. After the take
        // the value is 0, which stands for the whole sample, since the sample is then exactly the
        // take.
        ps.loopLengthBarsX100.store (100);
        host.transport.setPlaying (true);
        main->getControlSync().takeOptionsChanged (3, false, true, false); // no count-in; it plays as a loop
        main->players().toggleStripTake (3);
        EXPECT_EQ (main->players().takeRow(), 3);
        EXPECT_FALSE (main->players().takeRecordsNotes());
        EXPECT_EQ (ps.launchRequest.load(), 2) << "the loop stops while its take is recorded";

        // The audio thread's side: from the next bar line, for the strip's one bar.
        int64_t position = host.transport.sampleAtBar (4) - 1000;
        // The feeding starts 1000 samples before bar 4 in blocks of 480. Two blocks cover 960, so
        // the bar line falls 40 samples into the third. The take length must still be the exact
        // distance between the two bar lines, so the recorder has to begin and end inside a block.
        std::vector<float> input (480, 0.25f);
        for (int i = 0; i < 1000 && ! recorder.isReady(); ++i, position += 480)
            recorder.process (host.transport, position, input.data(), input.data(), 480);
        ASSERT_TRUE (recorder.isReady());
        const auto frames = host.transport.sampleAtBar (5) - host.transport.sampleAtBar (4);
        ASSERT_EQ (recorder.takeLength(), frames);

        // One plain tick picks the finished take up, with no need to wait for a slow one. It
        // empties the recorder, sets the strip up as a loop and pushes the sample, whether or not
        // the file could be written.
        main->timerCallback();
        EXPECT_FALSE (recorder.isReady());
        EXPECT_EQ (main->players().takeRow(), -1);
        EXPECT_EQ (ps.mode.load(), kobu::ModeLoop);
        EXPECT_EQ (ps.loopLengthBarsX100.load(), 0) << "the whole take";
        EXPECT_EQ (ps.markerE.value.load(), 1.0f);
        EXPECT_EQ (ps.sampleBpm.value.load(), (float) host.transport.tempo()) << "recorded at the transport's tempo";
        EXPECT_EQ (ps.launchRequest.load(), 1) << "it plays as a loop at once";
        std::shared_ptr<const kobu::SampleData> pushed;
        ASSERT_TRUE (ps.sampleRing.pop (pushed));
        ASSERT_NE (pushed, nullptr);
        EXPECT_EQ (pushed->frames, frames);
        EXPECT_EQ (pushed->left[100], 0.25f);

        juce::StringArray lines;
        for (const auto& line : logLines())
            if (line == "--- case")
                lines.clear();
            else if (line.startsWith ("take: strip 4"))
                lines.add (line);
        // An empty opener means the real one, so this is the case in which the file exists. In the
        // other three the take still plays from memory, but with an empty path, so nothing refers
        // to a file that is not there.
        if (c.open == nullptr && c.writable)
        {
            const auto files = takes.findChildFiles (juce::File::findFiles, true, "take *.wav");
            ASSERT_EQ (files.size(), 1);
            const auto path = files[0].getFullPathName();
            EXPECT_EQ (main->players().pathOf (3), path);
            EXPECT_EQ (pushed->path, path.toStdString());
            EXPECT_EQ (main->players().nameOf (3), kobu::takeCaption (path));
            EXPECT_TRUE (main->players().nameOf (3).startsWith ("take ")) << main->players().nameOf (3);
            EXPECT_EQ (lines.joinIntoString ("|"), "take: strip 4 armed for audio|take: strip 4 written to "
                                                       + files[0].getFileName() + ", " + juce::String (frames) + " frames");
        }
        else
        {
            EXPECT_TRUE (main->players().pathOf (3).isEmpty());
            EXPECT_TRUE (pushed->path.empty());
            EXPECT_TRUE (main->players().nameOf (3).startsWith ("take ")) << "an unsaved take, by its time";
            EXPECT_EQ (main->players().nameOf (3).length(), 10);
            ASSERT_EQ (lines.size(), 2);
            // Takes are filed in a folder for the day. If that folder cannot be made, the message
            // names the folder; if opening or writing fails, it names the file the opener was
            // asked for. The log keeps the file name even for a full disk, where the note gives
            // advice instead.
            const auto day = takes.getChildFile (juce::Time::getCurrentTime().formatted ("%Y-%m-%d"));
            const auto what = juce::String (c.verb) + (c.writable ? opened : day.getFullPathName());
            EXPECT_EQ (lines[1], "take: strip 4 NOT written -- could not " + what);
            const bool diskFull = what.startsWith ("write ");
            EXPECT_EQ (main->getMasterBar().noteText(),
                       dot ("take not saved \xe2\x80\x94 ") + (diskFull ? "free up disk space" : "could not " + what));
            EXPECT_EQ (takes.findChildFiles (juce::File::findFiles, true, "*").size(), 0) << "nothing is left behind";
        }
        host.transport.setPlaying (false);
    }
}

// An overdub folds the take into the part; on a part that plays, its beats
// count from the part's start, so a note played on the part's second bar
// lands on its second bar.
TEST_F (MainComponentTickTest, ANoteTakeOverdubsThePartOrReplacesIt)
{
    struct Case
    {
        const char* what;
        bool overdub;
        int partX100;       // the part's length
        double playingFrom; // the beat the part's clip started on; below 0 not playing
        int takeBar;        // the bar the take records
        std::vector<double> starts; // the part's notes afterwards
    };
    // The key is played at beat 1.5 of the take's bar. In bar 3 that is beat 13.5 of the
    // transport. A part of 8 beats that started on beat 0 is then at 13.5 - 8 = 5.5; started on
    // beat 4 it is at 9.5 - 8 = 1.5. For a part that does not play, the beats count from the take.
    const Case cases[] = {
        { "OVR keeps the part and folds the take into its bar", true, 100, -1.0, 2, { 0.0, 1.5 } },
        { "REP replaces the part", false, 100, -1.0, 2, { 1.5 } },
        { "OVR on the second bar of a two-bar part playing from bar 0", true, 200, 0.0, 3, { 0.0, 5.5 } },
        { "the same part playing from bar 1: bar 3 is its first bar again", true, 200, 4.0, 3, { 0.0, 1.5 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.transport.setPlaying (false);
        makeMain();
        auto& t = host.transport;
        auto& ps = host.engine.strip (1);
        ps.mode.store (kobu::ModeSynth);
        ps.seqLengthBarsX100.store (c.partX100);
        main->players().setPlayerNotes (1, { kobu::Note { 0.0, 1.0, 60, 0.8f } });
        main->getControlSync().takeOptionsChanged (1, false, true, c.overdub);
        t.setPlaying (true);
        if (c.playingFrom >= 0.0)
        {
            ps.clipState.store (2); // as the audio thread publishes a playing part
            ps.clipStartBeat.store (c.playingFrom);
        }
        // The press comes 100 samples before the bar line, so the take waits in the armed state
        // and the line is crossed between the press and the next tick.
        t.setPosition (t.sampleAtBar (c.takeBar) - 100);
        main->players().toggleStripTake (1);
        ASSERT_TRUE (main->players().takeRecordsNotes());
        EXPECT_EQ (host.noteRecorder.state(), kobu::NoteRecorder::Armed);

        // From the bar line: a key held from beat 1.5 for half a beat.
        t.setPosition (t.sampleAtBar (c.takeBar) + (int64_t) (1.5 * t.samplesPerBeat()));
        // This tick turns the armed recorder into a recording one. The key is sent only
        // afterwards, since the test wants it inside the take. The second press of the button does
        // not cut the take short but lets it run to the next bar line.
        main->timerCallback();
        ASSERT_EQ (host.noteRecorder.state(), kobu::NoteRecorder::Recording);
        host.noteRecorder.noteOn (t, 0, 0.9f);
        t.setPosition (t.getPosition() + (int64_t) (0.5 * t.samplesPerBeat()));
        host.noteRecorder.noteOff (t, 0);
        main->players().toggleStripTake (1); // ends at the next bar line
        t.setPosition (t.sampleAtBar (c.takeBar + 1) + 100);
        main->timerCallback();

        const auto& part = main->players().notesOf (1);
        ASSERT_EQ (part.size(), c.starts.size());
        for (size_t i = 0; i < part.size(); ++i)
            EXPECT_NEAR (part[i].start, c.starts[i], 1e-3) << i; // whole samples
        EXPECT_NEAR (part.back().length, 0.5, 1e-3);
        EXPECT_EQ (main->players().takeRow(), -1);
        t.setPlaying (false);
    }
}

TEST_F (MainComponentTickTest, ARunningNoteTakeShowsItsNotesFoldedWithoutTouchingThePart)
{
    struct Case
    {
        const char* what;
        bool overdub, editShowsFill;
        double shownStart; // where the note played at beat 5.5 of the take shows
        std::vector<double> partAfter;
    };
    // The take is two bars long and its note comes at beat 5.5. Replacing takes on the take's
    // length, so the note shows at 5.5. An overdub folds it into the part's one bar of 4 beats, so
    // it shows at 1.5. In both cases it must later land where it was shown.
    const Case cases[] = {
        { "REP into the take's two bars, the edit window on the PART", false, false, 5.5, { 5.5 } },
        { "OVR folded into the one-bar part", true, false, 1.5, { 0.0, 1.5 } },
        { "the edit window on the FILL gets none", false, true, 5.5, { 5.5 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.transport.setPlaying (false);
        makeMain();
        auto& t = host.transport;
        auto& ps = host.engine.strip (1);
        ps.mode.store (kobu::ModeSynth);
        ps.loopLengthBarsX100.store (200); // a two-bar take
        ps.seqLengthBarsX100.store (100);
        main->players().setPlayerNotes (1, { kobu::Note { 0.0, 1.0, 60, 0.8f } });
        main->editDock().openEditWindow (1);
        auto& edit = main->editDock().getEditWindow();
        edit.showFill (c.editShowsFill);
        main->getControlSync().takeOptionsChanged (1, false, true, c.overdub);
        t.setPlaying (true);
        t.setPosition (t.sampleAtBar (2) - 100);
        main->players().toggleStripTake (1);
        const auto beat = [&] (double b) { return t.sampleAtBar (2) + (int64_t) (b * t.samplesPerBeat()); };
        t.setPosition (beat (0.25));
        main->timerCallback();
        ASSERT_EQ (host.noteRecorder.state(), kobu::NoteRecorder::Recording);

        // From here on the part, the roll's history and the part ring stay as
        // they are until the take ends.
        auto* roll = main->stripRow (1).pianoRoll();
        ASSERT_NE (roll, nullptr);
        // Gives the history one step, so the count of 1 checked later shows that the running take
        // neither added a step nor cleared the history.
        roll->pushUndo();
        const auto partBefore = main->players().notesOf (1);
        const auto rollBefore = roll->noteList();
        // The notes set above may still be waiting to reach the ring. The slow tick hands them
        // over and the loop takes them out, so anything found in the ring later can only have come
        // from the running take.
        slowTick(); // whatever was waiting reaches the ring
        kobu::PatternPtr taken;
        while (ps.partRing.pop (taken)) {}

        t.setPosition (beat (5.5));
        host.noteRecorder.noteOn (t, 7, 0.9f);
        EXPECT_TRUE (roll->takeNoteList().empty()) << "not before the tick";
        main->timerCallback();
        ASSERT_EQ (roll->takeNoteList().size(), 1u);
        EXPECT_NEAR (roll->takeNoteList()[0].start, c.shownStart, 1e-3); // whole samples
        EXPECT_EQ (roll->takeNoteList()[0].pitch, 7);
        t.setPosition (beat (6.0));
        host.noteRecorder.noteOff (t, 7);
        main->timerCallback();
        ASSERT_EQ (roll->takeNoteList().size(), 1u);
        EXPECT_NEAR (roll->takeNoteList()[0].length, 0.5, 1e-3) << "the key let go";
        if (c.editShowsFill)
        {
            EXPECT_TRUE (edit.getTakeNotes().empty());
        }
        else
        {
            ASSERT_EQ (edit.getTakeNotes().size(), 1u);
            EXPECT_NEAR (edit.getTakeNotes()[0].start, c.shownStart, 1e-3);
        }
        // Looks at the rows on either side of the recording one. The overlay belongs to the take's
        // row alone; a row without a piano roll passes as well.
        for (int row : { 0, 2 })
        {
            EXPECT_TRUE (main->stripRow (row).pianoRoll() == nullptr
                         || main->stripRow (row).pianoRoll()->takeNoteList().empty())
                << "row " << row;
        }

        // With no new note nothing is handed over: what the test clears stays clear.
        roll->setTakeNotes ({});
        // Clears both overlays behind the component's back. If the ticks handed over the same
        // notes again and again, they would come back here; that they stay empty shows that only a
        // change in the take's notes is passed on. Beats 6.0 to 6.9 are still inside the take's 8.
        edit.setTakeNotes ({});
        for (int i = 0; i < 10; ++i)
        {
            t.setPosition (beat (6.0 + 0.1 * i));
            main->timerCallback();
        }
        EXPECT_TRUE (roll->takeNoteList().empty());
        EXPECT_TRUE (edit.getTakeNotes().empty());
        EXPECT_EQ (roll->undoSteps(), 1u);
        EXPECT_TRUE (kobu::sameNotes (roll->noteList(), rollBefore));
        EXPECT_TRUE (kobu::sameNotes (main->players().notesOf (1), partBefore));
        EXPECT_FALSE (ps.partRing.pop (taken)) << "nothing was committed while the take ran";

        // The take ends on its second bar line: the notes join the part and leave the overlay.
        t.setPosition (t.sampleAtBar (4) + 100);
        main->timerCallback();
        const auto& part = main->players().notesOf (1);
        ASSERT_EQ (part.size(), c.partAfter.size());
        for (size_t i = 0; i < part.size(); ++i)
            EXPECT_NEAR (part[i].start, c.partAfter[i], 1e-3) << i;
        EXPECT_NEAR (part.back().start, c.shownStart, 1e-3) << "it landed where it showed";
        EXPECT_TRUE (roll->takeNoteList().empty());
        EXPECT_TRUE (edit.getTakeNotes().empty());
        t.setPlaying (false);
    }
}

TEST_F (MainComponentTickTest, ATakeButtonPressedAgainEndsTheTakeAndAnotherRowAbandonsIt)
{
    auto& recorder = host.takeRecorder;
    recorder.prepare (48000.0);
    host.transport.setPlaying (true);
    main->getControlSync().takeOptionsChanged (2, true, false, false);
    main->players().toggleStripTake (2);
    EXPECT_TRUE (host.click.enabled.load()) << "a count-in switches the click on";
    int64_t position = host.transport.sampleAtBar (3);
    std::vector<float> input (480, 0.5f);
    // Feeds the recorder block by block. The position is shared by all calls, so each run goes on
    // where the last one stopped. Feeding ends early once a take is complete, which in this test
    // must not happen.
    auto run = [&] (int blocks) {
        for (int i = 0; i < blocks && ! recorder.isReady(); ++i, position += 480)
            recorder.process (host.transport, position, input.data(), input.data(), 480);
    };
    // The button only leaves a request; the recorder takes it up with the next block it is given.
    // One block is therefore needed after a press before its state and its channel can be read.
    run (1);
    EXPECT_EQ (recorder.state(), kobu::TakeRecorder::Armed);
    EXPECT_EQ (recorder.listenChannel(), 2);

    main->players().toggleStripTake (5); // another row: the waiting take is dropped, a new one armed
    run (1);
    EXPECT_EQ (recorder.listenChannel(), 5);
    main->players().toggleStripTake (5); // again: an armed take that has not started is cancelled
    EXPECT_EQ (main->players().takeRow(), -1);
    run (1);
    EXPECT_EQ (recorder.state(), kobu::TakeRecorder::Idle);
    // 2000 blocks are 960000 samples, 20 seconds at 48000 Hz, with bar lines enough for a take to
    // start and finish. A cancelled take that had stayed armed would show up here as ready.
    run (2000);
    EXPECT_FALSE (recorder.isReady());
    host.transport.setPlaying (false);
}

TEST_F (MainComponentTickTest, CancellingFillsKeepsTheBarsUpToTheGivenOne)
{
    auto& s = main->scenes().launchState();
    // Cancelling after bar 4 takes away bar 5 and leaves 3 and 4, so the given bar itself is kept.
    // The remembered bars follow the same limit in their own places.
    const int64_t bars[] = { 3, 4, 5, -1 };
    for (int p = 0; p < 4; ++p)
        host.engine.strip (p).fillBar.store (bars[p]);
    s.fillBars = { 5, 4 };
    main->scenes().cancelFillsAfter (4);
    const int64_t expected[] = { 3, 4, -1, -1 };
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ (host.engine.strip (p).fillBar.load(), expected[p]) << p;
    EXPECT_EQ (s.fillBars[0], -1);
    EXPECT_EQ (s.fillBars[1], 4);
}

TEST_F (MainComponentTickTest, TheOpenEditWindowGetsTheTempo)
{
    host.transport.setTempo (133.0);
    host.transport.takePendingTempo(); // as the next audio block would
    slowTick();
    EXPECT_EQ (main->editDock().getEditWindow().getMasterBpm(), 124.0) << "closed: nothing to show it";
    // The same tempo step did nothing while the window was closed. Binding it to a channel makes
    // the slow tick pass the tempo on; the value of 124 seen before is the window's own and not
    // the transport's 133.
    main->editDock().bindEditWindow (2);
    host.transport.setTempo (127.5);
    host.transport.takePendingTempo();
    slowTick();
    EXPECT_EQ (main->editDock().editWindowChannel(), 2);
    EXPECT_EQ (main->editDock().getEditWindow().getMasterBpm(), 127.5);
}

TEST_F (MainComponentTickTest, TheSlowTickMovesTheMasterEffectsGlides)
{
    auto& fx = main->getMasterFxBar();
    double now = 0.0;
    fx.clockMs = [&now] { return now; };
    fx.applyPreset (1, 2); // HUGE
    ASSERT_TRUE (fx.isGliding (1));
    auto& size = *fx.device (3).controls[1].widget;
    // Read right after the preset is applied, before any time has passed: the engine already has
    // the end value, and only the knob on the screen glides towards it. At 400 ms the glide is
    // over, and the slow tick must leave the knob on exactly this value.
    const float target = host.engine.master.reverbSize.value.load();
    now = 400.0;
    slowTick();
    EXPECT_FALSE (fx.isGliding (1));
    EXPECT_FLOAT_EQ (size.value, target);
}

// ---- the status note ---------------------------------------------------------------------

TEST_F (MainComponentTickTest, ANewerNoteShowsItsFullTime)
{
    auto& bar = main->getMasterBar();
    main->status().sayBriefly ("first");
    EXPECT_EQ (bar.noteText(), "first");
    EXPECT_EQ (bar.promptBar.noteColour, theme::mint);
    // Each note schedules its own clearing 4 s later: the first for 4000, the second for 5000. At
    // 4000 the first clearing finds another text and leaves it, so the second note is not cut to 3
    // s.
    clock.advanceTo (1000);
    main->status().sayBriefly ("second");
    clock.advanceTo (4000);
    EXPECT_EQ (bar.noteText(), "second") << "the first note's clear leaves a newer one";
    clock.advanceTo (4999);
    EXPECT_EQ (bar.noteText(), "second");
    clock.advanceTo (5000);
    EXPECT_EQ (bar.noteText(), "");
}

TEST_F (MainComponentTickTest, TheSameNoteAgainDoesNotExtendItsTime)
{
    auto& bar = main->getMasterBar();
    main->status().sayBriefly ("saved");
    clock.advanceTo (3000);
    // This call schedules a second clearing for 7000, but the first one compares only the text,
    // finds "saved" and clears it at 4000. At 7000 the second one meets "later" and does nothing;
    // that note's own clearing is due at 8000.
    main->status().sayBriefly ("saved");
    clock.advanceTo (3999);
    EXPECT_EQ (bar.noteText(), "saved");
    clock.advanceTo (4000);
    EXPECT_EQ (bar.noteText(), "") << "cleared 4 s after the first call";
    main->status().sayBriefly ("later");
    clock.advanceTo (7000);
    EXPECT_EQ (bar.noteText(), "later") << "the second call's clear finds another note";
}

TEST_F (MainComponentTickTest, AClearAfterTheWindowIsGoneDoesNothing)
{
    main->status().sayBriefly ("bye");
    // The clearing is still waiting in the clock, which outlives the component. Moving the time on
    // runs it with no window left, so it has to notice that and return. The empty list shows that
    // it did run.
    main.reset();
    clock.advanceTo (5000);
    EXPECT_TRUE (clock.pending.empty());
}

// ---- repaints -------------------------------------------------------------------------------

TEST_F (MainComponentTickTest, AnUnchangedMomentRepaintsNothing)
{
    playAtBar (2);
    host.inputPeak.store (0.25);
    // Lets the bar, the meter and the buttons catch up with the new position and level, so the
    // counts below start from a settled state. No audio runs, so the transport does not move on by
    // itself and any later repaint would be needless.
    ticks (20);
    const int barBefore = main->getMasterBar().transportRepaints();
    const int fxBefore = main->getMasterFxBar().repaintCount();
    const int scenesBefore = main->getScenesPanel()->repaintCount();
    std::vector<int> buttons;
    for (int i = 0; i < 8; ++i)
        buttons.push_back (main->stripRow (i).recordButton().repaintCount());

    ticks (500); // 100 slow ticks
    EXPECT_EQ (main->getMasterBar().transportRepaints(), barBefore);
    EXPECT_EQ (main->getMasterFxBar().repaintCount(), fxBefore);
    EXPECT_EQ (main->getScenesPanel()->repaintCount(), scenesBefore);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (main->stripRow (i).recordButton().repaintCount(), buttons[(size_t) i]) << i;

    // Each of them does follow a real change.
    host.transport.setPosition (host.transport.getPosition() + (int64_t) host.transport.samplesPerBeat());
    // The position moved on by one beat, and beats count from 0, so the play button goes from 0 to
    // 1. Without these changes the counts above could stay equal simply because nothing repaints
    // at all.
    slowTick();
    EXPECT_EQ (main->getMasterBar().playButton.beat, 1);
    EXPECT_GT (main->getMasterBar().transportRepaints(), barBefore);
    host.inputPeak.store (0.5);
    slowTick();
    EXPECT_GT (main->getMasterFxBar().repaintCount(), fxBefore);
    EXPECT_EQ (main->getMasterFxBar().inputMeter (1), 0.5f);
    main->stripRow (3).recordButton().setTakeState (true, false, 2);
    EXPECT_GT (main->stripRow (3).recordButton().repaintCount(), buttons[3]);
}

TEST_F (MainComponentTickTest, TheMasterBarFollowsTheTransport)
{
    auto& bar = main->getMasterBar();
    slowTick();
    EXPECT_FALSE (bar.playButton.playing);
    // -1 stands for no beat while stopped. Playing from the start of bar 5 and two beats on gives
    // beat 2, the third one of the bar.
    EXPECT_EQ (bar.playButton.beat, -1);
    playAtBar (5);
    host.transport.setPosition (host.transport.getPosition() + 2 * (int64_t) host.transport.samplesPerBeat());
    slowTick();
    EXPECT_TRUE (bar.playButton.playing);
    EXPECT_EQ (bar.playButton.beat, 2);
    EXPECT_FLOAT_EQ (bar.bpmField.value, (float) host.transport.tempo());
}

// The status note in the window: mint text in the prompt bar while it
// shows, none there once it cleared.
TEST_F (MainComponentTickTest, TheStatusLineShowsTheNote)
{
    for (const int m : { 0, 1 })
    {
        // The mode is set before the component is built, so the whole window is made in it, first
        // dark and then light. Both rounds must show the same lamp, although the colours around it
        // differ.
        useMode (m);
        makeMain();
        slowTick();
        main->status().sayBriefly ("loop saved to the grid");
        auto image = kobu::test::snapshot (*main);
        if (const char* dump = std::getenv ("KOBU_DUMP_SCREENSHOT"))
        {
            juce::File out (juce::String (dump) + (m == 0 ? "-status-dark.png" : "-status-light.png"));
            out.deleteFile();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }
        auto& bar = main->getMasterBar();
        // The prompt bar's bounds are relative to the master bar, while the picture shows the
        // whole window. Adding the master bar's position brings them together; without it the
        // pixels would be counted in the wrong place.
        const auto prompt = bar.promptBar.getBounds() + bar.getPosition();
        ASSERT_FALSE (prompt.isEmpty());
        // The note's lamp is a mint dot in the prompt bar, its text beside it.
        auto isMint = [] (juce::Colour c) {
            const auto m = theme::mint;
            return std::abs (c.getRed() - m.getRed()) + std::abs (c.getGreen() - m.getGreen())
                       + std::abs (c.getBlue() - m.getBlue())
                   < 40;
        };
        EXPECT_GT (kobu::test::countPixels (image, prompt, isMint), 12) << "the note's mint lamp";
        EXPECT_EQ (bar.promptBar.note, "loop saved to the grid");
        EXPECT_EQ (bar.deviceInfo(), main->deviceLine());

        // Moves on from the current time, because both rounds share one clock: the first ends at
        // 4000 and the second at 8000. A fixed 4000 would not move the time in the second round
        // and the note would still show.
        clock.advanceTo (clock.now + 4000);
        const auto cleared = kobu::test::snapshot (*main);
        EXPECT_EQ (kobu::test::countPixels (cleared, prompt, isMint), 0) << "the note and its lamp are gone";
        // Compares the two pictures inside the prompt bar only. The mint count above covers the
        // lamp; the text beside it is caught here, as its pixels have to differ once the note is
        // gone.
        EXPECT_GT (kobu::test::differingPixels (image.getClippedImage (prompt), cleared.getClippedImage (prompt), 6), 40)
            << "the note's text left the prompt bar";
        EXPECT_EQ (bar.noteText(), "");
        EXPECT_EQ (bar.promptBar.note, "");
    }
}
} // namespace
