/*
 * Builds the real window on a test host and checks it from outside: through its accessors, the
 * engine's atomics, the diagnostics log, the files in the test's folder and rendered images. Most
 * tests run in the same order: write files or set variables, build the window, act, then compare,
 * because construction reads those files and variables. Work that finishes on another thread or
 * through a posted message is awaited with dispatchUntil, which keeps the message loop running; a
 * plain wait on the message thread would block what it waits for. Destruction is tested too, by
 * resetting the window while its parts are still busy.
 */
#include "MainComponent.h"
#include "common/ScopedEnv.h"
#include "common/SyntheticMouse.h"
#include "common/UiTestKit.h"

#include "KobuStudioApplication.h"
#include "ai/AiSettings.h"
#include "browser/SamplesTab.h"
#include "common/Environment.h"
#include "common/UiState.h"
#include "master/Mp3Encoder.h"
#include "passes/GrooveReadTesting.h"
#include "passes/TrackPassTesting.h"
#include "settings/GuideController.h"
#include "settings/GuideOverlay.h"
#include "settings/SettingsWindow.h"
#include "shell/Heartbeat.h"
#include "shell/MainComponentTesting.h"

#include "TestAudioDevice.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/HostDevices.h"
#include "kobu/HearingFiles.h"
#include "kobu/MasterPresets.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/library/FileKey.h"
#include "kobu/listening/NoteModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

namespace
{
using kobu::test::ScopedEnv;

class MainComponentTest : public kobu::test::UiTest
{
protected:
    // The base class is set up before the folder is used. The missing-encoder switch is static and
    // so outlives a test; it is cleared here and again in TearDown, so a test that sets it and
    // stops early can't change the next one.
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
        kobu::Mp3Encoder::setMissingForTests (false);
    }
    void TearDown() override
    {
        kobu::Mp3Encoder::setMissingForTests (false);
        UiTest::TearDown();
    }

    // Replaces the whole file, so a second call for the same name drops the keys of the first. For
    // general.json the UI state is reloaded as well, so that a window built next starts from the
    // new text.
    void write (const char* name, const juce::String& text)
    {
        folder.getChildFile (name).replaceWithText (text);
        if (juce::String (name) == "general.json")
            reloadUiState();
    }

    // Uses the one-argument constructor, without a test's seams. The caller owns the window, so a
    // test can end it at a chosen point with reset(), or within one statement, as build()->guide()
    // does.
    std::unique_ptr<MainComponent> build() { return std::make_unique<MainComponent> (host); }

    // A member of the fixture, so it outlives the windows the test bodies hold as locals; the
    // window keeps a reference to the rig it was built on.
    kobu::AudioHost host;
};

TEST_F (MainComponentTest, ConstructionLaysOutRowsAndStartsPlayers)
{
    // Values construction must replace.
    for (int p = 0; p < 24; ++p)
    {
        // Each value differs from the one expected after the build: kit against loop, false
        // against true, 400 and 200 against 0. Without this, a default that happened to match
        // would let the checks pass though construction wrote nothing.
        host.engine.strip (p).mode.store (kobu::ModeKit);
        host.engine.strip (p).pitchMode.store (false);
        host.engine.strip (p).loopLengthBarsX100.store (400);
        host.engine.strip (p).seqLengthBarsX100.store (200);
    }
    auto main = build();
    EXPECT_EQ (main->getWidth(), 1420);
    EXPECT_EQ (main->getHeight(), 900);
    EXPECT_EQ (main->getHeartbeat().intervalMs(), 1000 / 120); // the framework's 120 Hz: 8 ms
    EXPECT_EQ (main->selectedRow(), 0);
    EXPECT_EQ (main->shownScreen(), 0);
    for (int row = 0; row < 8; ++row)
    {
        EXPECT_EQ (main->stripRow (row).isMirrored(), row % 2 == 1) << row;
        EXPECT_EQ (main->stripRow (row).playerIndex(), row);
        EXPECT_TRUE (main->stripRow (row).isVisible());
        EXPECT_EQ (main->stripRow (row).modePill().getText(), "LOOP");
        EXPECT_TRUE (main->stripRow (row).takeCountIn());
        EXPECT_TRUE (main->stripRow (row).takeLoop());
        EXPECT_FALSE (main->stripRow (row).takeOverdub());
    }
    // Players 0, 8 and 16 are the first rows of the three screens and 7, 15 and 23 the last. Equal
    // answers within each group show that the defaults follow the row and repeat on each screen.
    for (const int p : { 0, 8, 16 })
    {
        EXPECT_EQ (main->players().familyOf (p), 0);
        EXPECT_EQ (main->players().instrumentOf (p), 0);
    }
    for (const int p : { 7, 15, 23 })
    {
        EXPECT_EQ (main->players().familyOf (p), 7);
        EXPECT_EQ (main->players().instrumentOf (p), 16);
    }
    EXPECT_EQ (main->players().instrumentOf (2), 5);
    for (int p = 0; p < 24; ++p)
    {
        const auto& s = host.engine.strip (p);
        EXPECT_EQ (s.mode.load(), kobu::ModeLoop) << p;
        EXPECT_TRUE (s.pitchMode.load()) << p;
        EXPECT_EQ (s.loopLengthBarsX100.load(), 0) << p;
        EXPECT_EQ (s.seqLengthBarsX100.load(), 0) << p;
    }
    EXPECT_FALSE (main->getMasterBar().settingsVisible());
    EXPECT_EQ (main->getMasterBar().deviceInfo(),
               juce::String::fromUTF8 ("Kobu Studio 0.2.0  \xc2\xb7  ") + host.statusText());
    EXPECT_TRUE (main->getMasterFxBar().takesEnabled());
    // A negative index means that no preset matches the master's settings. The ASSERTs stop the
    // test before such an index is cast to size_t and used on the preset tables.
    const int delay = kobu::delayPresetIndex (host.engine.master), reverb = kobu::reverbPresetIndex (host.engine.master);
    ASSERT_GE (delay, 0);
    ASSERT_GE (reverb, 0);
    EXPECT_STREQ (kobu::kDelayPresets[(size_t) delay].name, "ECHO");
    EXPECT_STREQ (kobu::kReverbPresets[(size_t) reverb].name, "MEDIUM");
    EXPECT_FALSE (main->project().hasUnsavedWork());
    EXPECT_TRUE (kobu::readDiagnostics().contains ("library: 0 rows, 0 with no loop/one-shot answer"));
    EXPECT_FALSE (main->passes().kindPassRunning());
    EXPECT_EQ (kobu::readDiagnostics().contains ("listening: notes are heard by the stand-in note model"),
               kobu::harmony::noteModelIsStandIn());

    main->setScreen (2);
    // Screen 2 starts at player 2 * 8 = 16, so row 7 shows player 16 + 7 = 23.
    EXPECT_EQ (main->stripRow (7).playerIndex(), 23);
    // Screen 2 is already shown, so this proves that 9 doesn't lead past the last screen; it
    // doesn't tell whether the number was clamped or refused.
    main->setScreen (9);
    EXPECT_EQ (main->shownScreen(), 2);
}

// MIDI inputs a test names; they open and start and deliver nothing.
struct NamedMidiInputs : kobu::ui::MidiDevices
{
    struct Input : kobu::ui::MidiDevices::Input
    {
        const juce::MidiInput* source() const noexcept override { return nullptr; }
        void start() override {}
        void stop() override {}
    };
    juce::StringArray inputs;
    juce::StringArray inputNames() override { return inputs; }
    juce::StringArray outputNames() override { return {}; }
    // A name outside the list gives null, which is how an unplugged device looks to the router.
    // The callback is not kept, so an opened input has nothing to deliver to.
    std::unique_ptr<kobu::ui::MidiDevices::Input> openInput (const juce::String& name,
                                                              juce::MidiInputCallback&) override
    {
        return inputs.contains (name) ? std::make_unique<Input>() : nullptr;
    }
    std::unique_ptr<kobu::ui::MidiDevices::Output> openOutput (const juce::String&) override { return nullptr; }
};

TEST_F (MainComponentTest, ConstructionOpensTheRoutedInputsAndReadsTheMap)
{
    {
        // The block ends before the rig is made, so the choices of the earlier run reach the
        // window through the saved files and not through these objects.
        kobu::MidiRouting saved; // what an earlier run chose
        saved.setDevices ({ "Pads", "Unplugged Keys" });
        ASSERT_TRUE (saved.save());
        kobu::ui::MidiMap map;
        kobu::ui::MidiMap::Binding b;
        b.type = kobu::ui::MidiMap::Type::cc;
        b.number = 21;
        map.bind (b, "m.volume");
        ASSERT_TRUE (map.save());
    }
    kobu::test::QuietRig rig;
    auto devices = std::make_unique<NamedMidiInputs>();
    devices->inputs = { "Pads", "Other" };
    // The named devices must be in the router before the window is built, since construction opens
    // the routed inputs. Saved are "Pads" and "Unplugged Keys", present are "Pads" and "Other", so
    // "Pads" alone can open.
    rig.midiRouter.useDevices (std::move (devices));

    auto main = std::make_unique<MainComponent> (rig);
    EXPECT_EQ (rig.midiRouter.openInputNames(), juce::StringArray ({ "Pads" })) << "the missing one is skipped";
    ASSERT_EQ (rig.midiMap.bindings.size(), 1u);
    EXPECT_EQ (rig.midiMap.bindings[0].target, "m.volume");
    EXPECT_EQ (rig.midiMap.deviceNames, std::vector<std::string> ({ "Pads" })) << "the router has the map";
    EXPECT_TRUE (rig.midiMap.switchTest);

    // The routing tables call back into the badges.
    const int shown = main->inputBadgeRefreshes(); // the first screen shown has its badges
    // The callbacks are called by hand in place of a routing change. Each must refresh the badges
    // once, counted from the number taken after the build, because showing the first screen has
    // already added to it.
    rig.inputRouting.onChange();
    rig.midiRouting.onChange();
    EXPECT_EQ (main->inputBadgeRefreshes(), shown + 2);

    // The map overlay covers the window on top of everything, letting clicks
    // through until MIDI map mode; leaving the mode ends a learn and saves.
    auto& overlay = main->getMapOverlay();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), main->getLocalBounds());
    // Later children lie in front of earlier ones, so the loop starts one past the overlay's own
    // index and looks at whatever could cover it.
    for (int i = main->getIndexOfChildComponent (&overlay) + 1; i < main->getNumChildComponents(); ++i)
        EXPECT_NE (dynamic_cast<juce::TooltipWindow*> (main->getChildComponent (i)), nullptr)
            << "only the tooltip window, always on top, is above the overlay";
    EXPECT_FALSE (overlay.isActive());
    // From here the overlay's callbacks are called as its clicks would call them: a pick starts a
    // learn on that target, and leaving the mode must end both the mode and the unfinished learn.
    main->midi ().setMapMode (true);
    EXPECT_TRUE (overlay.isActive());
    ASSERT_TRUE (overlay.onPick);
    overlay.onPick ("m.volume");
    EXPECT_TRUE (rig.midiMap.learning);
    EXPECT_EQ (overlay.learnTarget(), "m.volume");
    ASSERT_TRUE (overlay.onExit);
    overlay.onExit();
    EXPECT_FALSE (overlay.isActive());
    EXPECT_FALSE (rig.midiMap.learning);
    overlay.onUnmap ("m.volume");
    EXPECT_TRUE (rig.midiMap.bindings.empty());
    // A fresh map loaded from disk tells a saved unmap from one made in memory; the rig's own map
    // would look empty in both cases.
    kobu::ui::MidiMap reread;
    reread.load();
    EXPECT_TRUE (reread.bindings.empty()) << "the unmap was saved";
}

TEST_F (MainComponentTest, TheMasterBarDrivesScreensAndTheClick)
{
    auto main = build();
    auto& bar = main->getMasterBar();
    EXPECT_TRUE (bar.samplesTab.isVisible());
    EXPECT_FALSE (bar.syncOn());
    // Calling onClick tests the wiring without a mouse. The two directions are checked in turn:
    // the tab changes the window's screen here, and setScreen below must move the lit tab.
    bar.screenTabB.onClick();
    EXPECT_EQ (main->shownScreen(), 1);
    EXPECT_EQ (main->stripRow (0).playerIndex(), 8);
    main->setScreen (2);
    EXPECT_TRUE (bar.screenTabC.isActive());
    EXPECT_FALSE (bar.screenTabB.isActive());

    bar.clickPill.onClick();
    EXPECT_TRUE (host.click.enabled.load());
    bar.clickLevel.setValue (0.8f, true);
    EXPECT_FLOAT_EQ (host.click.level.value.load(), 0.8f);
    bar.clickPill.onClick();
    EXPECT_FALSE (host.click.enabled.load());
}

TEST_F (MainComponentTest, RowsTheNamesLeftOpenAreDecidedInTheBackground)
{
    const auto take = folder.getChildFile ("sounds").getChildFile ("take.wav");
    std::vector<float> half (4000, 0.0f); // 0.5 s at 8 kHz: a one-shot by its length
    half[0] = 0.5f;
    kobu::test::writeBytes (take, kobu::test::wavBytes (8000, 1, 16, half));
    {
        // The stored row has a path and nothing else, so its kind is still open when the window
        // reads the table. The seeding library is gone before the window opens the same folder.
        kobu::ui::TagLibrary seed (folder.getFullPathName().toStdString(), "");
        kobu::library::SampleTags row;
        row.path = take.getFullPathName().toStdString();
        seed.put (std::vector<kobu::library::SampleTags> { row });
        ASSERT_TRUE (seed.saveTags());
    }
    auto main = build();
    EXPECT_TRUE (kobu::readDiagnostics().contains ("library: 1 rows, 1 with no loop/one-shot answer"));
    // The pass works in the background, so the log line is awaited while messages are handled.
    // Reading the row right after the build could find its kind still undecided.
    EXPECT_TRUE (kobu::test::dispatchUntil ([] {
        return kobu::readDiagnostics().contains ("kind pass: looked at 1 files the name could not call, settled 1");
    }));
    const auto* row = main->getLibrary().find (take.getFullPathName().toStdString());
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->kind.value, 1);
}

TEST_F (MainComponentTest, TheLibraryReadBesideTheStartIsTheOneTheWindowReadsItself)
{
    // A stored row the path tops up (its folder names the instrument), one
    // with no kind for the kind pass, and a folder to adopt for them.
    const auto kick = folder.getChildFile ("packs").getChildFile ("Kicks").getChildFile ("thud.wav");
    std::vector<float> hit (4000, 0.0f);
    hit[0] = 0.5f;
    kobu::test::writeBytes (kick, kobu::test::wavBytes (8000, 1, 16, hit));
    // Puts the folder back to the same start before each run. The first window may have settled
    // the row and adopted folders, and the second would then begin with less to do and prove
    // nothing about its own reading.
    const auto seedTable = [&] {
        kobu::ui::TagLibrary seed (folder.getFullPathName().toStdString(), "");
        kobu::library::SampleTags row;
        row.path = kick.getFullPathName().toStdString();
        seed.put (std::vector<kobu::library::SampleTags> { row });
        ASSERT_TRUE (seed.saveTags());
        folder.getChildFile ("library-folders.txt").deleteFile();
    };
    // Copies taken while the window lives, so that the two runs can be compared after both windows
    // are gone.
    struct Held
    {
        std::vector<kobu::library::SampleTags> rows;
        std::vector<std::string> folders;
        juce::String log;
    };
    const auto start = [&] (bool beside) {
        seedTable();
        // Set before the window is built, so the search covers this start's lines. Both starts
        // write the same kind-pass line, and the first one's would otherwise end the second one's
        // wait too early.
        const kobu::test::LogMark mark;
        MainComponent::Seams seams;
        if (beside)
            seams.library = MainComponent::readLibraryBeside();
        // The seams are moved because they hold a std::future, which can't be copied. When no
        // future was put in, the window reads the library itself, which is the other half of the
        // comparison.
        auto main = std::make_unique<MainComponent> (host, std::move (seams));
        EXPECT_TRUE (kobu::test::dispatchUntil ([&] {
            return mark.has ("kind pass: looked at 1 files the name could not call, settled 1");
        })) << (beside ? "beside" : "in the window");
        return Held { main->getLibrary().rows(), main->getLibrary().folders, mark.lines().joinIntoString ("\n") };
    };
    const auto inWindow = start (false);
    const auto beside = start (true);
    ASSERT_EQ (inWindow.rows.size(), 1u);
    EXPECT_EQ (inWindow.rows[0].instrument.value, 0) << "topped up from its folder: a kick";
    EXPECT_EQ (inWindow.rows[0].kind.value, 1) << "the kind pass ran on the rows";
    EXPECT_FALSE (inWindow.folders.empty());
    EXPECT_EQ (beside.rows, inWindow.rows);
    EXPECT_EQ (beside.folders, inWindow.folders);
    EXPECT_TRUE (beside.log.contains ("library: 1 rows, 1 with no loop/one-shot answer"));
}

TEST_F (MainComponentTest, StartupSwitchesAreReadOnceInAnyCase)
{
    struct Case
    {
        const char* hear;
        const char* guide;
        const char* welcome;
        bool off, fake, suppressed;
    };
    // The cases fix how each variable is read. "off" and "fake" match in any case but untrimmed,
    // so "off " does nothing. For the guide "0", "no" and "false" do not count as off. For the
    // welcome "10" and "1x" suppress while "01" and an empty value don't: the first character
    // decides.
    const std::vector<Case> cases = {
        { "OFF", nullptr, nullptr, true, false, false },
        { "off", nullptr, nullptr, true, false, false },
        { "off ", nullptr, nullptr, false, false, false },
        { "FAKE", nullptr, nullptr, false, true, false },
        { "fake", nullptr, nullptr, false, true, false },
        { "", "off", nullptr, false, false, true },
        { nullptr, "OFF", nullptr, false, false, true },
        { nullptr, "Off", nullptr, false, false, true },
        { nullptr, "0", nullptr, false, false, false },
        { nullptr, "no", nullptr, false, false, false },
        { nullptr, "false", nullptr, false, false, false },
        { nullptr, nullptr, "10", false, false, true },
        { nullptr, nullptr, "1x", false, false, true },
        { nullptr, nullptr, "01", false, false, false },
        { nullptr, nullptr, "", false, false, false },
    };
    for (const auto& c : cases)
    {
        // A null value removes the variable, so what the shell had set can't leak into a case. The
        // guards end with each round, so no case inherits the one before.
        ScopedEnv hear ("KOBU_HEAR_PASS", c.hear), guide ("KOBU_GUIDE", c.guide), welcome ("KOBU_NO_WELCOME", c.welcome);
        const auto s = kobu::ui::readStartupSwitches ();
        // A dash stands for an unset variable, which keeps it apart from an empty one in a failure
        // message.
        const auto label = juce::String (c.hear ? c.hear : "-") + "/" + (c.guide ? c.guide : "-") + "/"
                           + (c.welcome ? c.welcome : "-");
        EXPECT_EQ (s.hearPassOff, c.off) << label;
        EXPECT_EQ (s.hearPassFake, c.fake) << label;
        EXPECT_EQ (s.guideSuppressed, c.suppressed) << label;
    }

    ScopedEnv hear ("KOBU_HEAR_PASS", "FAKE");
    auto main = build();
    EXPECT_FALSE (main->passes().hearingOff());
    EXPECT_TRUE (main->passes().getHearPass().isFake());
}

TEST_F (MainComponentTest, GuideIsOfferedOnlyWhenNotSeenAndNotSuppressed)
{
    {
        // Both variables are removed for this block, as a test run may well set them to keep the
        // guide away. What is left to decide is the stored guideSeen.
        ScopedEnv guide ("KOBU_GUIDE", nullptr), welcome ("KOBU_NO_WELCOME", nullptr);
        EXPECT_TRUE (build()->guide().guideScheduled());
        write ("general.json", R"({"guideSeen":true})");
        EXPECT_FALSE (build()->guide().guideScheduled());
        write ("general.json", R"({"guideSeen":"yes"})"); // wrongly typed: the default
        EXPECT_TRUE (build()->guide().guideScheduled());
    }
    // With the file deleted nothing says the guide was seen, so the switch alone must hold the
    // offer back.
    ScopedEnv guide ("KOBU_GUIDE", "OFF");
    folder.getChildFile ("general.json").deleteFile();
    EXPECT_FALSE (build()->guide().guideScheduled());
}

TEST_F (MainComponentTest, TheGuideWalksItsSevenStepsOverTheWindow)
{
    auto main = build();
    auto& guide = main->getGuideOverlay();
    EXPECT_FALSE (guide.isVisible());
    EXPECT_EQ (guide.getBounds(), main->getLocalBounds());
    EXPECT_EQ (guide.stepCount(), 7);
    juce::StringArray builds;
    // Replaces the callback that construction wired, so it has to come after the build. CREATE
    // then records its brief here and no real build starts.
    main->getMasterBar().onBuild = [&] (const juce::String& brief) { builds.add (brief); };

    main->guide().startGuide();
    EXPECT_TRUE (main->guideStarted());
    EXPECT_TRUE (kobu::ui::UiState::read().guideSeen);
    EXPECT_TRUE (kobu::readDiagnostics().contains ("guide: start at step 1"));
    EXPECT_EQ (guide.counterText(), "1 / 7");
    EXPECT_TRUE (guide.spotlight().isEmpty());

    guide.next(); // the key and the folders: the settings window opens on its AI page
    ASSERT_NE (main->getSettingsWindow(), nullptr);
    EXPECT_TRUE (main->getSettingsWindow()->isVisible());
    guide.next(); // the master row: play to SCALE
    EXPECT_FALSE (main->getSettingsWindow()->isVisible());
    auto& bar = main->getMasterBar();
    // The window gives the bar 52 of its row's 53 pixels: the spotlight ends with the bar.
    EXPECT_EQ (guide.spotlight(), (bar.cellArea ("play").getUnion (bar.cellArea ("SCALE")) + bar.getPosition())
                                      .getIntersection (bar.getBounds()));

    guide.next(); // the producer, with an empty library: nothing to build
    EXPECT_EQ (guide.spotlight(), (bar.cellArea ("prompt").getUnion (bar.cellArea ("CREATE")) + bar.getPosition())
                                      .getIntersection (bar.getBounds()));
    EXPECT_FALSE (main->guide().guideCanBuild());
    EXPECT_EQ (guide.nextButton().getText(), "NEXT");
    guide.next();
    EXPECT_TRUE (builds.isEmpty());
    // Steps are counted from 0 here and from 1 in the counter text, so step 4 is the one shown as
    // 5 / 7. With an empty library the producer step was passed without a build.
    EXPECT_EQ (guide.currentStep(), 4);
    // The snapshots step shows the scenes panel and lights it; going back hides it again.
    auto& scenes = *main->getScenesPanel();
    EXPECT_TRUE (scenes.isVisible());
    EXPECT_EQ (guide.spotlight(), scenes.getBounds());

    // With a row in the library the step offers CREATE, and builds the demo brief.
    kobu::library::SampleTags row;
    row.path = folder.getChildFile ("a.wav").getFullPathName().toStdString();
    // The row goes in while the guide stands one step further on, so going back must ask again
    // whether a build is possible; an answer kept from the first visit would still say NEXT.
    main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });
    guide.back();
    EXPECT_FALSE (scenes.isVisible());
    EXPECT_TRUE (main->guide().guideCanBuild());
    EXPECT_EQ (guide.nextButton().getText(), "CREATE");
    guide.next();
    const juce::String brief = "warm lo-fi hip-hop with dusty drums and soft keys";
    EXPECT_EQ (builds, juce::StringArray (brief));
    EXPECT_EQ (bar.promptBar.text(), brief);
    EXPECT_TRUE (scenes.isVisible());

    guide.next(); // the players: the panel goes; a strip that is not showing gives no spotlight
    EXPECT_FALSE (scenes.isVisible());
    // This window was never put on the desktop, so its rows don't count as showing, though they
    // are visible children. The next test adds it to the desktop to get the spotlight.
    EXPECT_TRUE (guide.spotlight().isEmpty());
    guide.next();
    EXPECT_EQ (guide.counterText(), "7 / 7");
    EXPECT_EQ (guide.nextButton().getText(), "DONE");
    EXPECT_FALSE (guide.skipButton().isVisible());
    guide.next();
    EXPECT_FALSE (main->guideStarted());
    EXPECT_FALSE (guide.isVisible());
}

TEST_F (MainComponentTest, ThePlayersStepLightsTheFirstRowsNumberToItsGear)
{
    auto main = build();
    // A component counts as showing when it and its parents are visible and the topmost one has a
    // native window. Without these two lines the step would have an empty spotlight.
    main->addToDesktop (0);
    main->setVisible (true);
    auto& guide = main->getGuideOverlay();
    main->guide().startGuide();
    guide.goToStep (5);
    auto& row = main->stripRow (0);
    ASSERT_TRUE (row.isShowing());
    const auto number = row.locate ("number"), gear = row.locate ("gear");
    ASSERT_FALSE (number.isEmpty());
    ASSERT_FALSE (gear.isEmpty());
    // The two areas are in the row's own coordinates: they are joined, cut to the row, and then
    // moved by its position into the window's coordinates, in which the spotlight is given.
    EXPECT_EQ (guide.spotlight(), number.getUnion (gear).getIntersection (row.getLocalBounds()) + row.getPosition());
    guide.close();
}

TEST_F (MainComponentTest, WithoutTheMp3LibraryTakesRecordWav)
{
    // The stored choice is MP3, so the WAV found below must come from the missing encoder and not
    // from a default. The switch is set before the build because the bar is filled during it.
    write ("general.json", R"({"bounceMp3":true})");
    kobu::Mp3Encoder::setMissingForTests (true);
    auto main = build();
    EXPECT_EQ (main->getMasterFxBar().formatText(), "WAV");
    EXPECT_FALSE (main->getMasterFxBar().formatIsMp3());
    EXPECT_FALSE (main->getMasterFxBar().mp3Offered());
}

TEST_F (MainComponentTest, QuitWithUnsavedWorkAsksAndIgnoresASecondClose)
{
    auto main = build();
    main->addToDesktop (0);
    int quits = 0;
    main->project().confirmLoss (kobu::ui::work::doorQuit, [&] { ++quits; });
    EXPECT_EQ (quits, 1) << "nothing unsaved: quits at once";

    // Written straight into the engine, past the widgets: unsaved work is found from what the
    // project would store, not from a note that a control was used.
    host.engine.strip (3).mode.store (kobu::ModeSynth); // a change the project text holds
    ASSERT_TRUE (main->project().hasUnsavedWork());
    main->project().confirmLoss (kobu::ui::work::doorQuit, [&] { ++quits; });
    EXPECT_EQ (quits, 1);
    ASSERT_TRUE (main->project().questionShowing());
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Save the current project first?");
    EXPECT_EQ (main->project().shownQuestion().text, "Closing Kobu Studio closes this project. Anything you haven't saved will be lost.");

    // Adds 100 so that a second request could not pass unseen: if its action ran as well, the
    // count could not be exactly 2 after the answer below.
    main->project().confirmLoss (kobu::ui::work::doorQuit, [&] { quits += 100; });
    EXPECT_TRUE (kobu::readDiagnostics().contains (" ignored, a question is already up"));

    alert->exitModalState (2); // DON'T SAVE
    // Ending the modal state doesn't run the answer at once; it arrives through the message loop.
    // The count goes from 1 to 2, by the first request's action alone.
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return quits == 2; }));
    EXPECT_FALSE (main->project().questionShowing());

    // CANCEL keeps the program running.
    main->project().confirmLoss (kobu::ui::work::doorQuit, [&] { ++quits; });
    // The earlier alert is gone, so the new one is fetched again. Index 0 is the frontmost modal
    // component.
    alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (alert, nullptr);
    alert->exitModalState (0);
    // Waits for the question to close, not for the count: a cancelled quit leaves the count as it
    // was, so there is no change to wait for.
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return ! main->project().questionShowing(); }));
    EXPECT_EQ (quits, 2);
    main->removeFromDesktop();
}

TEST_F (MainComponentTest, InitialBoundsKeepTheWindowAndItsTitleBarInsideTheUserArea)
{
    using Window = KobuStudioApplication::MainWindow;
    const juce::Rectangle<int> small (0, 0, 1024, 600), large (0, 0, 1920, 1040), offset (1920, 20, 1600, 900),
        xvfb (0, 0, 1600, 1000);
    const juce::BorderSize<int> none, titled (24, 1, 1, 1);
    struct Case
    {
        const char* variable;
        juce::Rectangle<int> area;
        juce::BorderSize<int> frame;
        juce::Rectangle<int> expected;
    };
    // The frame is added before centring and taken off again. On 1600 x 1000 with the titled
    // frame, the height is 900 + 25 = 925, the gap (1000 - 925) / 2 = 37, and the content starts
    // at 37 + 24 = 61. When cutting, 1000 - 25 leaves 975. The smallest size wins over the area:
    // (1024 - 1100) / 2 = -38.
    const Case cases[] = {
        // 1420 x 900 centred, the frame counted.
        { "", large, none, { 250, 70, 1420, 900 } },
        { "", xvfb, none, { 90, 50, 1420, 900 } },
        { "", xvfb, titled, { 90, 61, 1420, 900 } },
        // Cut down to the area (title bar included), centred on it.
        { "", offset, none, { 1920 + 90, 20, 1420, 900 } },
        { "", offset, titled, { 1920 + 90, 44, 1420, 875 } },
        // Never below the smallest size: centred and overhanging.
        { "", small, none, { -38, -20, 1100, 640 } },
        // A size asked for stays at (80, 80) while it fits, else it is cut and moved in.
        { "1280x720", large, none, { 80, 80, 1280, 720 } },
        { " +1280x 720junk", large, none, { 80, 80, 1280, 720 } },
        { "1500x990", xvfb, titled, { 80, 24, 1500, 975 } },
        { "3000x2000", xvfb, titled, { 1, 24, 1598, 975 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Window::initialBounds (c.variable, &c.area, {}, c.frame), c.expected)
            << c.variable << " on " << c.area.toString();
    // A missing half, a capital X, a zero or a negative size makes the whole text invalid, and the
    // centred default is used. A leading space or plus and trailing letters are accepted, as the
    // table above shows.
    for (const char* bad : { "1280", "1280X720", "wide", "0x600", "-5x300", "x", "800x-1" })
        EXPECT_EQ (Window::initialBounds (bad, &large, {}), juce::Rectangle<int> (250, 70, 1420, 900)) << bad;
    // Without a display area the size comes from the third argument, raised to the minimum: 900
    // becomes 1100 wide, while 700 is above 640 and stays. The position goes to the origin.
    EXPECT_EQ (Window::initialBounds ({}, nullptr, { 5, 5, 900, 700 }), juce::Rectangle<int> (0, 0, 1100, 700));
}

TEST_F (MainComponentTest, SecondInstanceIsAllowedWhenTheVariableExistsEvenEmpty)
{
    KobuStudioApplication app;
    {
        ScopedEnv second ("KOBU_SECOND_INSTANCE", "");
        EXPECT_TRUE (app.secondInstanceAllowed());
    }
    ScopedEnv second ("KOBU_SECOND_INSTANCE", nullptr);
    EXPECT_FALSE (app.secondInstanceAllowed());
    // The framework's machine-wide lock is never taken: the lock is the user's.
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
    EXPECT_EQ (app.getApplicationName(), "Kobu Studio");
    EXPECT_EQ (app.getApplicationVersion(), "0.2.0");
}

TEST_F (MainComponentTest, EveryShutdownEndsTheLogWithItsLastLine)
{
    // A dry run has no audio host; its quit is logged all the same.
    KobuStudioApplication app;
    app.shutdown();
    // The end is trimmed so that the final newline can't add an empty last entry. The line is
    // matched by its end, which leaves open what the log writes before the message.
    const auto lines = juce::StringArray::fromLines (folder.getChildFile ("diagnostics.log").loadFileAsString().trimEnd());
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("  quit: device closed, shutdown complete")) << lines.joinIntoString ("\n");
}

TEST_F (MainComponentTest, ClosingTheWindowWhileTheHearPassReadsAGrooveEndsThePassBeforeItsCachesGo)
{
    // A drum loop whose groove file an earlier run wrote: the pass reads it
    // back through the window's groove cache, on its own thread.
    const auto row = kobu::test::drumLoopWithGroove (folder);
    auto main = build();
    main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });

    // The hold is set up before the pass starts; set later, the pass could be through with the
    // groove already. The ASSERT on reached() makes sure a read is under way when the window is
    // destroyed.
    kobu::test::HeldGrooveRead read (main->passes().hearCaches().grooves);
    auto& passes = main->passes();
    ASSERT_TRUE (passes.getHearPass().start (main->getLibrary(), &passes.getMasterListen(), [] (int, int) {}));
    ASSERT_TRUE (read.reached()) << "the pass never read the groove back";

    // The step under test: the destructor has to end the pass's thread before the groove cache
    // goes, although the pass is in the middle of reading from it.
    main.reset();
    EXPECT_FALSE (read.cacheWentFirst()) << "the pass read the groove cache after the window destroyed it";
}

TEST_F (MainComponentTest, StartLeavesNoKeyInTheClear)
{
    const juce::String canary ("sk-canary-7f3a9d2e41b8c6f0");
    // Plants a recognisable key in the old plain-text place. The key migration and the theme then
    // run before the window is built, and the message loop gets a moment for work posted by the
    // build.
    write ("ai.json", R"({"provider":"openai","openai_key":")" + canary + R"("})");
    kobu::ai::migrateLegacyKeys();
    theme::load();
    {
        // The window ends with this block, so files written while it closes are searched too.
        auto main = build();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    int files = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        ++files;
        juce::MemoryBlock bytes;
        // Files are searched as raw bytes, whatever their format. The shorter middle piece is
        // looked for as well, so a key stored without its beginning or end is still found.
        entry.getFile().loadFileAsData (bytes);
        EXPECT_FALSE (bytes.toString().contains (canary)) << entry.getFile().getFullPathName();
        EXPECT_FALSE (bytes.toString().contains ("canary-7f3a")) << entry.getFile().getFullPathName();
    }
    // Guards the loop itself: in an empty folder the search would pass without having looked at
    // anything.
    EXPECT_GT (files, 1); // the settings, the log and the key store at least
}

TEST_F (MainComponentTest, DamagedStartupFilesNeverStopConstruction)
{
    // A fixed seed gives the same damage on each run, so a failing round can be repeated by its
    // number.
    std::mt19937 random (20261227);
    const char* names[] = { "inputs.json", "midi-routing.json", "ai.json", "tags.csv", "midi-map.json",
                            "general.json", "display.txt" };
    const char* seeds[] = { R"({"provider":"openai","openai_key":"sk-x","models":["a","b"]})",
                            R"({"bounceMp3":true,"guideSeen":false,"x":[1,2,{"y":null}]})",
                            "path,kind,bpm\n/a.wav,loop,120\n\"/b,c.wav\",oneshot,\n",
                            R"([{"device":"x","channel":3},{"device":5}])",
                            "DARK", "" };
    for (int round = 0; round < 40; ++round)
    {
        for (const char* name : names)
        {
            // The text is drawn without regard to the file's name, so JSON also lands in the CSV
            // table and the other way round: well-formed but wrong content is tried besides the
            // damaged kind.
            std::string text = seeds[random() % std::size (seeds)];
            switch (random() % 4)
            {
                // The + 1 lets the cut fall at the very end, leaving the text whole, and keeps the
                // remainder defined for the empty seed: its size is 0, and the division is by 1.
                case 0: text = text.substr (0, random() % (text.size() + 1)); break; // truncated
                case 1:
                    for (auto& ch : text)
                        if (random() % 7 == 0)
                            ch = (char) (random() % 256);
                    break;
                case 2:
                    text.assign (random() % 300, ' ');
                    for (auto& ch : text)
                        ch = (char) (random() % 256);
                    break;
                // Valid JSON with a text where a flag belongs, or arrays opened and not closed:
                // the first tests the type check, the second the parser.
                default: text = "{\"bounceMp3\":" + std::string (random() % 2 ? "\"yes\"" : "[[[[") + "}"; break;
            }
            // Written as bytes with their length, because the random text may hold zeros and
            // invalid UTF-8 that a text write would not carry over.
            folder.getChildFile (name).replaceWithData (text.data(), text.size());
        }
        // The theme and the UI state are read again by hand, since the fixture's write(), which
        // does the reload, is bypassed here.
        theme::load();
        reloadUiState();
        auto main = build();
        EXPECT_EQ (main->getWidth(), 1420) << round;
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "a dialog at start";
    }
}

TEST_F (MainComponentTest, WindowShowsTheMasterBarAndEightRows)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        auto main = build();
        const auto image = kobu::test::snapshot (*main);
        if (const char* dump = std::getenv ("KOBU_DUMP_SCREENSHOT"))
        {
            juce::File out (juce::String (dump) + (m == 0 ? "-dark.png" : "-light.png"));
            // The file stream appends to a file that exists, so an old picture is deleted first.
            out.deleteFile();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }
        // The master bar's row on top, then the rows, each with its side column
        // and its player's waveform in the body.
        const auto& bar = main->getMasterBar();
        EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 1420, 52));
        const auto oct = bar.cellInner ("OCT");
        EXPECT_EQ (image.getPixelAt (oct.getX() + 1, oct.getBottom() - 2), theme::surfaceRaised);
        for (int row = 0; row < 8; ++row)
        {
            const auto bounds = main->stripRow (row).getBounds();
            EXPECT_GT (bounds.getHeight(), 60);
            // Two columns of four: a mirrored row has its side column at its left.
            const auto side = main->stripRow (row).sideColumn().translated (bounds.getX(), bounds.getY());
            EXPECT_EQ (side.getX() == bounds.getX(), row % 2 == 1) << row;
            const auto body = side.getX() == bounds.getX() ? bounds.withTrimmedLeft (side.getWidth())
                                                          : bounds.withTrimmedRight (side.getWidth());
            auto* wave = main->stripRow (row).waveformView();
            ASSERT_NE (wave, nullptr) << row;
            ASSERT_TRUE (wave->isVisible()) << row;
            // The body's centre is in window coordinates; taking off the row's and then the
            // waveform's position gives the same point within the waveform. The ASSERT after it
            // makes sure that the pixel read below exists.
            const auto waveAt = body.getCentre() - bounds.getPosition() - wave->getPosition();
            ASSERT_TRUE (wave->getLocalBounds().contains (waveAt)) << row;
            // Compared with a picture of the waveform alone, so the test needs no fixed colour and
            // holds in both themes. A difference means that something covers the waveform or that
            // it is drawn in the wrong place.
            EXPECT_EQ (image.getPixelAt (body.getCentreX(), body.getCentreY()),
                       kobu::test::snapshot (*wave).getPixelAt (waveAt.x, waveAt.y))
                << row;
        }
        EXPECT_EQ (main->getMasterFxBar().getBottom(), 900);
    }
}

// The player fields construction writes are read by a rendering device at
// the same moment; run it under the thread sanitizer to see no race.
TEST_F (MainComponentTest, ConstructionWhileTheDeviceRenders)
{
    kobu::test::TestAudioDevice device ({});
    device.open ({}, {}, 48000.0, 256);
    device.start (&host);
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        // The flag is looked at after each four blocks, so the thread ends soon after it is set.
        // Between the thread's start and its join the test uses EXPECT: an ASSERT would return
        // early and destroy a joinable thread, which ends the program.
        while (! stop.load())
            device.runBlocks (4);
    });
    {
        // Window and rendering overlap for the block's whole length, so the destructor runs
        // against the audio thread just as the constructor does.
        auto main = build();
        host.transport.setPlaying (true);
        EXPECT_EQ (host.engine.strip (5).mode.load(), kobu::ModeLoop);
    }
    // The order matters: the flag, then the join, then the device's stop, so that no block is
    // still being rendered when the device stops.
    stop.store (true);
    audio.join();
    device.stop();
    EXPECT_GT (host.transport.getPosition(), 0);
}
TEST_F (MainComponentTest, WindowHoldsTheComponentWithItsLimits)
{
    useMode (1);
    KobuStudioApplication::MainWindow window ("Kobu Studio", host);
    EXPECT_EQ (window.getName(), "Kobu Studio");
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_NE (dynamic_cast<MainComponent*> (window.getContentComponent()), nullptr);
    EXPECT_EQ (window.getBackgroundColour(), theme::lightPalette().window);
    auto* limits = window.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 1100);
    EXPECT_EQ (limits->getMinimumHeight(), 640);
    EXPECT_EQ (limits->getMaximumWidth(), 32000);
    EXPECT_EQ (limits->getMaximumHeight(), 32000);
    EXPECT_TRUE (window.isVisible());
    EXPECT_GE (window.getWidth(), 1100);
}

// With no sound card the host's own clock drives the transport.
TEST_F (MainComponentTest, TransportAdvancesOnTheHostsClockWithoutADevice)
{
    setenv ("KOBU_NO_INPUT", "1", 1);
    host.openDevice();
    auto main = build();
    host.transport.setPlaying (true);
    // The position is awaited while messages run, as no test device renders blocks here. Any
    // advance will do: how far it gets depends on the machine's speed.
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return host.transport.getPosition() > 0; }));
    unsetenv ("KOBU_NO_INPUT");
}

/** Counts the paints of the area it lies over, taking no input. */
struct PaintCount : juce::Component
{
    PaintCount() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

// A sound server that hangs (stopped with SIGSTOP) holds an open of its
// device for as long as it hangs. The device is found and opened off the
// message thread: the window paints and takes a click all the while, on the
// host's clock, and takes the device when the open returns.
TEST_F (MainComponentTest, AWindowWhoseDeviceOpenHangsPaintsAndTakesAClick)
{
    kobu::test::TestAudioDevice::Setup setup;
    // Held by a shared pointer, so the copies of the setup in the device types and in the lambda
    // all refer to one server. Changing hung here therefore reaches a device that was made long
    // before.
    setup.server = std::make_shared<kobu::test::TestAudioDevice::Server>();
    setup.server->hung = true;
    auto& devices = *host.deviceManager();
    devices.addAudioDeviceType (std::make_unique<kobu::RescanningDeviceType> (
        std::make_unique<kobu::test::TestAudioDeviceType> (setup),
        [setup] { return std::make_unique<kobu::test::TestAudioDeviceType> (setup); }));
    host.openDevice();
    KobuStudioApplication::MainWindow window ("Kobu Studio", host);
    auto* main = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (main, nullptr);
    // Waits until the open has really begun. The paint and the click checked below would otherwise
    // prove nothing about a hanging open.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return setup.server->opens.load() > 0; })) << "the open has begun";

    PaintCount painted;
    main->addAndMakeVisible (painted);
    painted.setBounds (main->getLocalBounds());
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return painted.paints > 0; })) << "the window paints";

    // A click on PLAY, posted to the message loop as the window's input is.
    auto& play = main->getMasterBar().playButton;
    juce::MessageManager::callAsync ([&play] {
        kobu::hooks::clickAt (play, play.getLocalBounds().getCentre().toFloat(), 1);
    });
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return host.transport.isPlaying(); })) << "the click played";
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return host.transport.getPosition() > 0; })) << "on the clock";
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    // The device object exists but isn't playing, and the server is still hung: the click and the
    // moving transport above both happened during the open, on the host's clock.
    EXPECT_FALSE (devices.getCurrentAudioDevice()->isPlaying()) << "all while the open hangs";
    EXPECT_TRUE (setup.server->hung.load());

    setup.server->hung = false;
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] {
        return devices.getCurrentAudioDevice() != nullptr && devices.getCurrentAudioDevice()->isPlaying();
    })) << "the device taken when it comes";
    // Once the device plays it drives the transport, and the host's clock must have stopped; two
    // drivers at once would move the position twice.
    EXPECT_FALSE (host.clockRunning());
    // The counter is a local of this test and is taken out of the window before either is
    // destroyed.
    main->removeChildComponent (&painted);
}
} // namespace

namespace
{
TEST_F (MainComponentTest, AlertsAndMenusOpenedWithoutAParentWearTheThemeInBothThemes)
{
    auto main = build();
    for (int m : { 1, 0 })
    {
        useMode (m);
        // The looks keep their colours from when they were last applied, so after a change of mode
        // they are filled again before anything is drawn.
        for (auto* look : theme::looks())
            look->applyColours();
        // An alert as the program opens one with no parent window.
        juce::AlertWindow alert ("The producer needs an AI key", "CREATE picks samples by name on its own.",
                                 juce::MessageBoxIconType::InfoIcon);
        alert.addButton ("Build by name", 0);
        alert.setSize (420, 180);
        const auto picture = kobu::test::snapshot (alert);
        // The commonest colour of the picture is taken as the background, which leaves text, sign
        // and button out of the comparison.
        EXPECT_EQ (kobu::test::mostCommonColour (picture, picture.getBounds()), theme::panel) << "theme " << m;
        // The sign lies whole inside the box: its ring touches no edge.
        const auto ringed = [] (juce::Colour c) { return kobu::test::nearColour (c, theme::blue, 40); };
        // More than 20 blue pixels in the upper left corner show that the sign is drawn. None in
        // the top row or the left column shows that its ring isn't cut off there; nearColour
        // allows for smoothed edges.
        EXPECT_GT (kobu::test::countPixels (picture, { 1, 1, 80, 80 }, ringed), 20);
        EXPECT_EQ (kobu::test::countPixels (picture, { 0, 0, picture.getWidth(), 1 }, ringed), 0);
        EXPECT_EQ (kobu::test::countPixels (picture, { 0, 0, 1, picture.getHeight() }, ringed), 0);
        // Compares addresses: an alert without a parent must get the very look object the window
        // uses, not another one with the same colours.
        EXPECT_EQ (&alert.getLookAndFeel(), &main->getLookAndFeel());

        // A menu with no target component draws with the default look.
        juce::Image image (juce::Image::ARGB, 200, 60, true);
        juce::Graphics g (image);
        juce::LookAndFeel::getDefaultLookAndFeel().drawPopupMenuBackground (g, 200, 60);
        EXPECT_EQ (image.getPixelAt (100, 30), theme::panel) << "theme " << m;
        EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::PopupMenu::backgroundColourId),
                   theme::panel);
    }
    // The window is ended before the last check, because its destructor is what must give the
    // default look back. Left in place, the default would point to a look destroyed together with
    // the window.
    main.reset();
    // The framework's own look comes back with the main component gone.
    EXPECT_EQ (dynamic_cast<theme::Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
} // namespace
