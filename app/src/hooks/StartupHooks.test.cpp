// The developer start-up hooks driven through a table environment and the
// main component's simulated clock: what each variable changes, when, and
// that bad items and a gone main component do nothing.

#include "hooks/StartupHooks.h"
#include "master/Mp3Encoder.h"
#include "master/Mp3ReadBack.h"

#include "ai/AiProviders.h"
#include "aipanel/AiPanel.h"
#include "aipanel/VocabEditor.h"
#include "common/HookValues.h"
#include "create/CreatePanel.h"
#include "create/InstrumentMenu.h"
#include "render/RenderPage.h"
#include "render/RenderWorker.h"
#include "scenes/LaunchState.h"
#include "scenes/ScenesPanel.h"
#include "settings/SettingsWindow.h"
#include "shell/MainComponentTesting.h"

#include "kobu/SampleLoader.h"
#include "kobu/harmony/SongForm.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/TagLibrary.h"

#include "kobu/Diagnostics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <set>

namespace
{
using kobu::hooks::Environment;

// The lambda holds its own copy of the map, so the environment stays valid after the caller's
// table is gone. A name that is not in the map gives nullopt, while one mapped to "" gives an
// empty string. Hooks that ask only whether a variable exists depend on that difference, and so
// does the test of empty values below.
Environment table (std::map<std::string, juce::String> values)
{
    return Environment (
        [values] (const char* name) -> std::optional<juce::String>
        {
            const auto it = values.find (name);
            if (it == values.end ())
                return std::nullopt;
            return it->second;
        });
}

// ---- values ------------------------------------------------------------------

TEST (HookValuesTest, ListsKeepEmptyItemsAndAnEmptyValueHasNone)
{
    struct Case
    {
        const char* value;
        juce::juce_wchar separator;
        std::vector<const char*> items;
    };
    // A value with n separators gives n + 1 items, so "," gives two empty ones; only the empty
    // value gives none. Empty items have to stay because the lists are read by position, and
    // spaces have to stay because trimming is left to each hook: " a , b " comes back as " a " and
    // " b ".
    const Case cases[] = {
        { "", ',', {} },
        { "a", ',', { "a" } },
        { "a.wav,,b.wav", ',', { "a.wav", "", "b.wav" } },
        { ",", ',', { "", "" } },
        { " a , b ", ',', { " a ", " b " } },
        { "1:2:3", ':', { "1", "2", "3" } },
        { "x|y", '|', { "x", "y" } },
        { "0.5;0.25;2", ';', { "0.5", "0.25", "2" } },
    };
    for (const auto& c : cases)
    {
        const auto items = kobu::hooks::splitItems (c.value, c.separator);
        ASSERT_EQ (items.size (), (int)c.items.size ()) << c.value;
        for (int i = 0; i < items.size (); ++i)
            EXPECT_EQ (items[i], juce::String (c.items[(size_t)i])) << c.value << " item " << i;
    }
}

// The names are looked for in the real process environment, so this test has to set real variables
// instead of using a table. They are removed again straight after the call, before any check,
// because a variable left behind would be seen by every later test that builds a main component on
// the process environment.
TEST (HookValuesTest, TheLogsHeaderNamesTheHooksSetAndOnlyThose)
{
    ::setenv ("KOBU_ZZ_HOOK_B", "1", 1);
    ::setenv ("KOBU_ZZ_HOOK_A", "/some/folder", 1);
    ::setenv ("KOBU_ZZ_HOOK_EMPTY", "", 1);
    ::setenv ("NOT_KOBU_ZZ_HOOK", "1", 1);
    const auto names = kobu::hooks::hookVariablesSet ();
    ::unsetenv ("KOBU_ZZ_HOOK_B");
    ::unsetenv ("KOBU_ZZ_HOOK_A");
    ::unsetenv ("KOBU_ZZ_HOOK_EMPTY");
    ::unsetenv ("NOT_KOBU_ZZ_HOOK");
    // The shell running the tests may have other KOBU_ variables set, so no fixed index is
    // expected. B must follow A directly, which holds in a sorted list because the two names
    // differ only in their last letter and no other name set here falls between them.
    const auto a = names.indexOf ("KOBU_ZZ_HOOK_A"), b = names.indexOf ("KOBU_ZZ_HOOK_B");
    EXPECT_GE (a, 0);
    EXPECT_EQ (b, a + 1) << "sorted";
    EXPECT_FALSE (names.contains ("KOBU_ZZ_HOOK_EMPTY")) << "an empty value sets nothing";
    EXPECT_FALSE (names.contains ("NOT_KOBU_ZZ_HOOK"));
    for (const auto& n : names)
        EXPECT_TRUE (n.startsWith ("KOBU_")) << n;
    EXPECT_TRUE (kobu::systemHeaderText ("app", names).contains ("test hooks on: ")) << "set hooks are named";
}

TEST (HookValuesTest, NumbersAreReadAsTheCRuntimeReadsThem)
{
    // Reading skips leading spaces, takes a sign and digits, and stops at the first other
    // character: " 2:4" gives 2 and "+12abc" gives 12. Text without a number gives 0, so a hook
    // can't tell "x" from "0". A number too large for an int stops at the nearest limit and does
    // not wrap round.
    const std::pair<const char*, int> ints[] = {
        { "3+", 3 },
        { "x", 0 },
        { "", 0 },
        { "  -7", -7 },
        { "+12abc", 12 },
        { "9", 9 },
        { " 2:4", 2 },
        { "99999999999999", INT_MAX },
        { "-99999999999999", INT_MIN },
    };
    for (const auto& [text, want] : ints)
        EXPECT_EQ (kobu::hooks::leadingInt (text), want) << text;

    // Values that are not finite come back as 0, both when spelled out ("nan", "inf") and when the
    // number overflows a double ("1e999"). Hooks store these results directly in engine parameters
    // and compute delays from them, so a NaN or an infinity must not get through.
    const std::pair<const char*, double> decimals[] = {
        { "0.5", 0.5 },
        { ".25x", 0.25 },
        { "1e2", 100.0 },
        { "-3.5", -3.5 },
        { "x", 0.0 },
        { "", 0.0 },
        { "nan", 0.0 },
        { "inf", 0.0 },
        { "1e999", 0.0 },
        { "  10:C:/a.mp3", 10.0 },
    };
    for (const auto& [text, want] : decimals)
        EXPECT_DOUBLE_EQ (kobu::hooks::leadingDecimal (text), want) << text;

    // Only the first separator splits, so a path that has a colon of its own survives:
    // "10:C:/a.mp3" gives "10" and "C:/a.mp3". Without a separator the whole text is the first
    // part and the second is empty, which is why bounce() can take the seconds from "10" just as
    // from "10:path".
    EXPECT_EQ (kobu::hooks::beforeFirst ("10:C:/a.mp3", ':'), "10");
    EXPECT_EQ (kobu::hooks::afterFirst ("10:C:/a.mp3", ':'), "C:/a.mp3");
    EXPECT_EQ (kobu::hooks::beforeFirst ("10", ':'), "10");
    EXPECT_EQ (kobu::hooks::afterFirst ("10", ':'), "");
}

TEST (HookValuesTest, RandomAndTruncatedValuesNeitherCrashNorHang)
{
    // The fixed seed gives the same 2000 values on every run, so a failure can be repeated. The
    // alphabet holds every separator the hooks use, besides signs, exponents and the letters of
    // "nan" and "inf", so that number-like fragments turn up often.
    std::mt19937 random (7);
    const juce::String alphabet = "0123456789,:;|+-.eE @=xnaifNAI\t ";
    for (int round = 0; round < 2000; ++round)
    {
        juce::String value;
        const int length = (int)(random () % 40);
        for (int i = 0; i < length; ++i)
            value += alphabet[(int)(random () % (unsigned)alphabet.length ())];
        // Each value is also tried cut short, at 0, 7, 14 characters and so on, to catch readers
        // that expect more text to follow. A text of n characters has at most n separators and so
        // at most n + 1 items, which is the bound checked here; the empty prefix gives none.
        for (int cut = 0; cut <= value.length (); cut += 7)
        {
            const auto part = value.substring (0, cut);
            for (juce::juce_wchar sep : { ',', ':', ';', '|' })
                EXPECT_LE (kobu::hooks::splitItems (part, sep).size (), part.length () + 1);
            (void)kobu::hooks::leadingInt (part);
            EXPECT_TRUE (std::isfinite (kobu::hooks::leadingDecimal (part)));
        }
    }
}

// There are three states to tell apart: set with text, set but empty, and not set. text() treats
// the last two alike, which is what makes an empty variable switch most hooks off, while raw()
// still separates them for hooks that look only at whether the variable is there.
TEST (HookValuesTest, AnEmptyValueCountsAsUnsetButStillExists)
{
    const auto env = table ({ { "KOBU_A", "" }, { "KOBU_B", "1" } });
    EXPECT_TRUE (env.text ("KOBU_A").isEmpty ());
    EXPECT_TRUE (env.raw ("KOBU_A").has_value ());
    EXPECT_FALSE (env.raw ("KOBU_C").has_value ());
    EXPECT_EQ (env.text ("KOBU_B"), "1");
}

// ---- the main component -------------------------------------------------------------

/** A rig whose master can be recorded: it notes when takes start and stop. */
class RecordingRig : public kobu::test::QuietRig
{
public:
    // bounce() returns before it books anything when the rig can't record its master, so this has
    // to be true for the bounce tests to see any press at all.
    bool canRecordMaster () const override { return true; }
    bool startMasterTake () override
    {
        recording = true;
        // The time noted is the simulated clock's, in milliseconds, so a test can compare it with
        // the exact delay of the hook. No audio is recorded and no file is made; tests that need a
        // finished take write a WAV and hand it to takeFinished() themselves.
        starts.push_back (*now);
        return true;
    }
    void stopMasterTake () override
    {
        recording = false;
        stops.push_back (*now);
    }
    bool isMasterRecording () const override { return recording; }

    // Points at the fixture's clock and is read on every start and stop. It must be set before the
    // first take, which is why SetUp() does it before the main component is built.
    const int64_t* now = nullptr;
    bool recording = false;
    std::vector<int64_t> starts, stops;
};

/** The steps the application gives the window. */
kobu::ui::StartupSteps processSteps ()
{
    return StartupHooks::steps (StartupHooks::Environment (kobu::hooks::processEnvironment ()));
}

// Builds a whole main component on a rig without a device and a clock that moves only when a test
// moves it. Tests call run() for the first block, then settle() for what was posted and
// clock.advanceTo() for what was delayed; the two queues are separate, and neither call stands in
// for the other. The clock, the rig and the host are declared before the component, which refers
// to them, so they outlive it.
class StartupHooksTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        folder.createDirectory ();
        rig.now = &clock.now;
        // The test's asks open no save dialog for a take; the hooks are the
        // application's, on the process environment.
        MainComponent::Seams seams { &asks, &uiHost };
        seams.steps = processSteps ();
        main = std::make_unique<MainComponent> (rig, std::move (seams));
        // The component was given a pointer to this host, so setting the delayed call now still
        // takes effect for it. Delays booked by run() from here on land in clock.pending. The list
        // is empty until a hook books something, and several tests rely on that.
        uiHost.after = clock.seam ();
    }

    void TearDown () override
    {
        // The component goes first, while the rig, the clock and the host it refers to still
        // exist. Some tests have already reset it themselves, in which case this does nothing.
        main.reset ();
        UiTest::TearDown ();
    }

    void run (std::map<std::string, juce::String> values)
    {
        // Runs the first block only; the save after recovery and the late block are called
        // directly by the tests that need them. It may be called several times on one component,
        // and each call then works on the state the previous one left.
        StartupHooks::runFirstBlock (*main, table (std::move (values)));
    }
    // Runs the real message loop for that many real milliseconds, which is what carries out posted
    // actions. Simulated time does not move meanwhile, so a delayed hook is still pending
    // afterwards.
    static void settle (int ms = 50) { juce::MessageManager::getInstance ()->runDispatchLoopUntil (ms); }
    kobu::PlayerState& player (int p) { return rig.engine.strip (p); }

    // Writes a mono 16-bit sine at 48 kHz; the default of 4800 frames lasts a tenth of a second.
    // If no writer can be made, the file is returned without audio and the test using it fails
    // later at its own check. The writer closes the file when this function returns, so callers
    // find it complete.
    juce::File wav (const juce::String& name, int frames = 4800)
    {
        auto file = folder.getChildFile (name);
        juce::WavAudioFormat format;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get (), 48000.0, 1, 16, {}, 0));
        if (writer == nullptr)
            return file;
        // A writer that was created owns the stream and deletes it, so the unique_ptr must let go
        // here or the stream would be deleted twice. Letting go before the null check above would
        // leak it when no writer could be made.
        stream.release ();
        juce::AudioBuffer<float> buffer (1, frames);
        for (int i = 0; i < frames; ++i)
            buffer.setSample (0, i, 0.3f * (float)std::sin (0.05 * i));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        return file;
    }

    kobu::test::SimulatedClock clock;
    RecordingRig rig;
    kobu::ui::Asks asks;
    kobu::ui::Host uiHost;
    std::unique_ptr<MainComponent> main;
};

TEST_F (StartupHooksTest, ModesFollowTheFirstLetterAndTheSeatPicksTheStretchSwitch)
{
    const int drums = 0; // a drum instrument stays resampled
    main->players().setShelfForTests (2, kobu::library::shelfOfInstrument (drums), drums);
    main->players().setShelfForTests (3, kobu::library::shelfOfInstrument (14), 14);
    // Each switch starts at the opposite of what is expected: players 0 to 2 must turn to true and
    // player 3 to false, so a hook that left one untouched would fail.
    for (int p = 0; p < 4; ++p)
        player (p).pitchMode.store (p == 3);
    // "S" means one-shot and "C" means slice, in either case, and only the first letter counts, as
    // "loop" shows. The blank third item leaves player 2 in the LOOP it already had, but its
    // stretch switch is still chosen by its instrument.
    run ({ { "KOBU_MODE", "S,C,,loop" } });
    const int modes[] = { kobu::ModeOneShot, kobu::ModeSlice, kobu::ModeLoop, kobu::ModeLoop };
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ (player (p).mode.load (), modes[p]) << p;
    EXPECT_TRUE (player (0).pitchMode.load ()) << "not LOOP: PITCH";
    EXPECT_TRUE (player (1).pitchMode.load ());
    EXPECT_TRUE (player (2).pitchMode.load ()) << "a drum seat: PITCH";
    EXPECT_FALSE (player (3).pitchMode.load ()) << "seat 14: TS";
    EXPECT_EQ (player (4).mode.load (), kobu::ModeLoop) << "no item";
}

TEST_F (StartupHooksTest, PitchesAndStretchSwitchesReachPlayersZeroToSeven)
{
    // Items are trimmed before they are read, and text that is no number leaves player 2 at 0. The
    // stretch values run against the stored flag: "1" asks for TS and stores false in pitchMode,
    // "0" asks for PITCH and stores true.
    run ({ { "KOBU_PITCH", " 2.5, -3 ,x" }, { "KOBU_TS", "1,0" } });
    EXPECT_FLOAT_EQ (player (0).pitchSemitones.value.load (), 2.5f);
    EXPECT_FLOAT_EQ (player (1).pitchSemitones.value.load (), -3.0f);
    EXPECT_FLOAT_EQ (player (2).pitchSemitones.value.load (), 0.0f);
    EXPECT_FALSE (player (0).pitchMode.load ()) << "1 selects TS";
    EXPECT_TRUE (player (1).pitchMode.load ()) << "0 selects PITCH";
}

TEST_F (StartupHooksTest, BarsComeFromTheTableAtTheClampedIndex)
{
    // The value is an index into a table of lengths in hundredths of a bar: index 0 gives 25, a
    // quarter bar, and index 5 gives 800, eight bars. Out of range it moves to the nearest end, so
    // "-4" reads entry 0 and "12" reads entry 7. "x" reads as 0 and so gives entry 0 as well.
    const std::pair<const char*, int> cases[] = { { "0", 25 }, { "2", 100 }, { "5", 800 }, { "6", -1 },
        { "7", 0 }, { "12", 0 }, { "-4", 25 }, { "x", 25 } };
    for (const auto& [value, want] : cases)
    {
        // A value that is in no table entry, so a case can't pass on what the case before it left
        // behind; "7" and "12" expect the same result, as do "-4" and "x".
        player (0).loopLengthBarsX100.store (12345);
        run ({ { "KOBU_BARS", value } });
        EXPECT_EQ (player (0).loopLengthBarsX100.load (), want) << value;
    }
}

TEST_F (StartupHooksTest, TheRailSetsEveryPlayerWithDefaultsForMissingValues)
{
    // One value sets only the high band, here to +6 dB; the rest fall back to flat bands, fully
    // open filters (20 and 20000 Hz) and silent sends. Players 13 and 23 are checked beside 0
    // because the hook goes to all the players, not just the eight on the rows.
    run ({ { "KOBU_RAIL", "1" } });
    for (int p : { 0, 13, 23 })
    {
        EXPECT_FLOAT_EQ (player (p).eqHighGainDb.value.load (), 6.0f) << p;
        EXPECT_FLOAT_EQ (player (p).eqMidGainDb.value.load (), 0.0f) << p;
        EXPECT_FLOAT_EQ (player (p).eqLowGainDb.value.load (), 0.0f) << p;
        EXPECT_FLOAT_EQ (player (p).eqHpFreq.value.load (), 20.0f) << p;
        EXPECT_FLOAT_EQ (player (p).eqLpFreq.value.load (), 20000.0f) << p;
        EXPECT_FLOAT_EQ (player (p).delaySend.value.load (), 0.0f) << p;
        EXPECT_FLOAT_EQ (player (p).sidechainAmount.value.load (), 0.0f) << p;
    }
    // The fourth value moves one filter control that serves both ends: 0 pulls the low-pass down
    // to 80 Hz and leaves the high-pass at 20, and the run below shows 1 pushing the high-pass up
    // to 8000. The fifth, sixth, seventh and eighth values are delay, reverb, drive and sidechain,
    // held within 0 to 1: -2 becomes 0 and 3 becomes 1.
    run ({ { "KOBU_RAIL", "0.5,0.5,0.5,0,-2,0.25,3,0.5" } });
    EXPECT_NEAR (player (5).eqLpFreq.value.load (), 80.0f, 0.01f);
    EXPECT_FLOAT_EQ (player (5).eqHpFreq.value.load (), 20.0f);
    EXPECT_FLOAT_EQ (player (5).delaySend.value.load (), 0.0f) << "negative gives 0";
    EXPECT_FLOAT_EQ (player (5).reverbSend.value.load (), 0.25f);
    EXPECT_FLOAT_EQ (player (5).drive.value.load (), 1.0f) << "limited to 1";
    EXPECT_FLOAT_EQ (player (5).sidechainAmount.value.load (), 0.5f);
    run ({ { "KOBU_RAIL", "0,0,0,1" } });
    EXPECT_FLOAT_EQ (player (9).eqHighGainDb.value.load (), -40.0f);
    EXPECT_NEAR (player (9).eqHpFreq.value.load (), 8000.0f, 0.5f);
}

TEST_F (StartupHooksTest, SnapEditAndTopRowReachEveryRow)
{
    // The grid value "9" is held at division 5. The second run takes every setting back the other
    // way, with " Off " showing that spaces and case don't matter, so the hooks are seen to set a
    // state and not merely to toggle it.
    run ({ { "KOBU_SNAP", "9" }, { "KOBU_EDIT", "1" }, { "KOBU_TOP_ROW", "SHUT" } });
    for (int r = 0; r < MainComponent::kRows; ++r)
    {
        auto& row = main->stripRow (r);
        EXPECT_EQ (row.gridDivision (), 5) << r;
        EXPECT_TRUE (row.isEditRowOpen ()) << r;
        EXPECT_TRUE (row.isTopRowClosed ()) << r;
    }
    run ({ { "KOBU_SNAP", " Off " }, { "KOBU_EDIT", "0" }, { "KOBU_TOP_ROW", "open" } });
    for (int r = 0; r < MainComponent::kRows; ++r)
    {
        auto& row = main->stripRow (r);
        EXPECT_EQ (row.gridDivision (), 0) << r;
        EXPECT_FALSE (row.isEditRowOpen ()) << r;
        EXPECT_FALSE (row.isTopRowClosed ()) << r;
    }
}

TEST_F (StartupHooksTest, SlicingHooksSetTheMethodAndItsData)
{
    // The positions come out sorted and held within the sample: "0.5;0.25;2" is stored as 0.25,
    // 0.5 and 1.0. Asking for a slicing method also switches the player to slice mode and unlinks
    // it.
    run ({ { "KOBU_SLICE", "2:man:0.5;0.25;2" } });
    EXPECT_EQ (player (2).mode.load (), kobu::ModeSlice);
    EXPECT_FALSE (player (2).linkSL.load ());
    EXPECT_EQ (player (2).sliceType.load (), 0);
    EXPECT_EQ (main->players().manualSlicesOf (2), (std::vector<float> { 0.25f, 0.5f, 1.0f }));

    struct Case
    {
        const char* value;
        int type, division;
        float amount;
    };
    // The third field means something different for each method. For "trans" it is a sensitivity
    // from 1 to 100, stored as 0 to 1; for "beat" it is the grid division, at least 1, so -3
    // becomes 1. A word that is neither is taken as "trans", and without a third field the amount
    // stays as it was.
    const Case cases[] = {
        { "0:trans:100", 2, 8, 1.0f },
        { "0:trans:1", 2, 8, 0.0f },
        { "0: BEAT :4", 1, 4, 0.5f },
        { "0:beat:-3", 1, 1, 0.5f },
        { "0:whatever", 2, 8, 0.5f },
    };
    for (const auto& c : cases)
    {
        // Both values are put back before each case, so the field that a method does not use can
        // be seen to keep its 8 or its 0.5.
        player (0).sliceGridDiv32.store (8);
        player (0).transientAmount.store (0.5f);
        run ({ { "KOBU_SLICE", c.value } });
        EXPECT_EQ (player (0).sliceType.load (), c.type) << c.value;
        EXPECT_EQ (player (0).sliceGridDiv32.load (), c.division) << c.value;
        EXPECT_FLOAT_EQ (player (0).transientAmount.load (), c.amount) << c.value;
    }
    player (4).mode.store (kobu::ModeLoop);
    run ({ { "KOBU_SLICE", "4" } });
    EXPECT_EQ (player (4).mode.load (), kobu::ModeLoop) << "too few fields";
}

TEST_F (StartupHooksTest, SlotsSetTheRowsInstrumentAndTellTheMainComponent)
{
    // Three items, three outcomes: "2:18" names an instrument past the end of the list and is
    // dropped, "9:3:warm " is moved to row 7 and its word trimmed, and "x" has too few fields. The
    // check on players() shows that the row's callback ran, since setting the row alone would not
    // be enough for that record.
    run ({ { "KOBU_SLOT", "2:18,9:3:warm ,x" } });
    EXPECT_EQ (main->stripRow (7).instrumentIndex (), 3) << "row 9 is row 7";
    EXPECT_EQ (main->stripRow (7).ownInstrumentWord (), "warm");
    EXPECT_EQ (main->players().instrumentOf (7), 3) << "recorded as a menu pick";
    EXPECT_NE (main->stripRow (2).instrumentIndex (), 18) << "18 is no instrument";
}

TEST_F (StartupHooksTest, LoadsReachTheirStripsAndSkipWhatIsNoFile)
{
    const auto a = wav ("a.wav"), b = wav ("b.wav");
    // The items are a file, a gap, a second file and an absolute path where nothing exists. The
    // last one also starts with a space, so it is trimmed before it is turned down.
    run ({ { "KOBU_LOAD", a.getFullPathName () + ",," + b.getFullPathName () + ", /no/such.wav" } });
    // Samples arrive after loadStrip() has returned, so the message loop has to run until both are
    // there. Waiting for player 2 as well gives a wrong load into player 1 or 3 time to show up
    // before the null checks.
    ASSERT_TRUE (kobu::test::dispatchUntil (
        [&] { return main->players().sampleOf (0) != nullptr && main->players().sampleOf (2) != nullptr; }));
    EXPECT_EQ (main->players().sampleOf (1), nullptr);
    EXPECT_EQ (main->players().sampleOf (3), nullptr);
}

TEST_F (StartupHooksTest, SampleTempoAndAutoplay)
{
    run ({ { "KOBU_SAMPLE_BPM", "98.5x" }, { "KOBU_AUTOPLAY", "1" } });
    for (int p : { 0, 23 })
    {
        EXPECT_FLOAT_EQ (player (p).sampleBpm.value.load (), 98.5f);
        EXPECT_TRUE (player (p).bpmManual.load ());
    }
    EXPECT_TRUE (rig.transport.isPlaying ());
    // Nothing is loaded and no kit has a pad sample, so the synth players are the only ones with
    // something to play. The expected request is therefore worked out from the mode of each player
    // and not from its number.
    for (int p = 0; p < MainComponent::kPlayers; ++p)
        EXPECT_EQ (player (p).launchRequest.load (), player (p).mode.load () == kobu::ModeSynth ? 1 : 0) << p;
}

TEST_F (StartupHooksTest, ABounceRecordsFromThreeSecondsForItsLengthAndWritesTheTakeThere)
{
    const auto target = folder.getChildFile ("takes").getChildFile ("a.wav");
    // The folder "takes" does not exist yet; saveBounce() has to create it. The length of 10
    // seconds puts the presses at 3000 and 13000 ms, and each is checked one millisecond early as
    // well, to pin the delay exactly.
    run ({ { "KOBU_BOUNCE", "10:" + target.getFullPathName () } });
    clock.advanceTo (2999);
    EXPECT_TRUE (rig.starts.empty ());
    clock.advanceTo (3000);
    EXPECT_EQ (rig.starts, (std::vector<int64_t> { 3000 }));
    clock.advanceTo (12999);
    EXPECT_TRUE (rig.stops.empty ());
    clock.advanceTo (13000);
    EXPECT_EQ (rig.stops, (std::vector<int64_t> { 13000 }));

    const auto recorded = wav ("take.wav");
    const auto size = recorded.getSize ();
    // Called by hand because the test rig records nothing. This is the step that leads to
    // saveBounce(), which finds the file named by the hook and moves the take there instead of
    // letting it wait.
    main->takes().takeFinished ({ recorded, 10.0, 0.0, {} });
    EXPECT_TRUE (target.existsAsFile ());
    EXPECT_EQ (target.getSize (), size);
    EXPECT_FALSE (recorded.exists ()) << "the take is moved there, not left behind";
    EXPECT_TRUE (main->takes().takesWaiting ().empty ()) << "no chooser: nothing waits";
}

TEST_F (StartupHooksTest, OnlyTheBouncedTakeGoesToTheFileAndLaterTakesWait)
{
    const auto target = folder.getChildFile ("takes").getChildFile ("b.wav");
    run ({ { "KOBU_BOUNCE", "10:" + target.getFullPathName () } });
    kobu::test::LogMark mark;
    // The two takes have different lengths, 4800 and 9600 frames, so a second take written over
    // the first would show in the bytes. The first one clears the target in the takes object, and
    // that makes the second one wait.
    const auto first = wav ("first.wav", 4800);
    main->takes().takeFinished ({ first, 10.0, 0.0, {} });
    ASSERT_TRUE (target.existsAsFile ());
    EXPECT_TRUE (mark.has ("bounce: 10.0 s written to " + target.getFullPathName ()));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    const auto reread = kobu::loadSampleData (target.getFullPathName ().toStdString ());
    ASSERT_NE (reread, nullptr) << "a WAV file";
    EXPECT_EQ (reread->frames, 4800);

    main->takes().takeFinished ({ wav ("second.wav", 9600), 20.0, 0.0, {} });
    EXPECT_EQ (main->takes().takesWaiting ().size (), 1u) << "a later take waits to be saved like any take";
    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_TRUE (after == bytes) << "the bounce keeps the first take";
}

TEST_F (StartupHooksTest, ABounceThatCannotBeWrittenLeavesTheTakeWaiting)
{
    const auto blocked = folder.getChildFile ("blocked");
    // A plain file stands where the parent folder would have to be, so the folder can't be created
    // and the write below it must fail. saveBounce() then returns false, and the take stays in its
    // temporary place and is listed as waiting.
    blocked.replaceWithText ("a file where the folder should be");
    const auto target = blocked.getChildFile ("a.wav");
    run ({ { "KOBU_BOUNCE", "10:" + target.getFullPathName () } });
    kobu::test::LogMark mark;
    const auto recorded = wav ("take.wav");
    main->takes().takeFinished ({ recorded, 10.0, 0.0, {} });
    EXPECT_TRUE (mark.has ("bounce: could not write " + target.getFullPathName ()));
    EXPECT_TRUE (mark.has ("bounce: a take of 10.0 s waits to be saved"));
    EXPECT_EQ (main->takes().takesWaiting ().size (), 1u) << "the recording is not lost";
    EXPECT_TRUE (recorded.existsAsFile ());
}

TEST_F (StartupHooksTest, WithoutAnMp3WriterAnMp3BounceIsWrittenAsWavBesideIt)
{
    // The switch is global, so it is turned back right after the take and before the checks; left
    // on, it would hide the encoder from later tests. Clearing it this early is fine because the
    // WAV move is finished when takeFinished() returns.
    kobu::Mp3Encoder::setMissingForTests (true);
    const auto target = folder.getChildFile ("takes").getChildFile ("a.mp3");
    run ({ { "KOBU_BOUNCE", "10:" + target.getFullPathName () } });
    kobu::test::LogMark mark;
    const auto recorded = wav ("take.wav");
    main->takes().takeFinished ({ recorded, 10.0, 0.0, {} });
    kobu::Mp3Encoder::setMissingForTests (false);
    const auto written = target.withFileExtension ("wav");
    EXPECT_FALSE (recorded.exists ());
    EXPECT_FALSE (target.exists ()) << "no WAV data under an MP3 name";
    EXPECT_NE (kobu::loadSampleData (written.getFullPathName ().toStdString ()), nullptr);
    EXPECT_TRUE (mark.has ("bounce: no MP3 writer for master takes here, writing WAV to " + written.getFullPathName ()));
    EXPECT_TRUE (main->takes().takesWaiting ().empty ());
}

TEST_F (StartupHooksTest, AnMp3BounceIsEncodedThereAndNoWavIsWritten)
{
    // This test needs the real encoder, so a machine without the library stops here with a hint.
    // Otherwise the bounce would take the WAV fallback and the checks below would fail for a less
    // obvious reason.
    ASSERT_NE (kobu::Mp3Encoder::instance (), nullptr) << "libmp3lame0 is missing: run scripts/setup";
    const auto target = folder.getChildFile ("takes").getChildFile ("a.mp3");
    run ({ { "KOBU_BOUNCE", "2:" + target.getFullPathName () } });
    const auto recorded = folder.getChildFile ("take.wav");
    ASSERT_TRUE (kobu::test::writeSineWav (recorded, 48000.0, 2, 2.0, 1000.0, 0.25f));
    main->takes().takeFinished ({ recorded, 2.0, 0.0, {} });
    // Encoding goes on after takeFinished() has returned, so the job count is watched until it
    // reaches 0, and the messages the job posted at its end get a moment to run. Only then can the
    // file be decoded.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->takes().takeJobsRunning () == 0; }));
    settle ();
    const auto d = kobu::test::decodeMp3 (target);
    EXPECT_EQ (d.type, "mp3");
    EXPECT_EQ (d.channels, 2);
    // The length is compared with a tolerance because MP3 stores whole frames and adds padding, so
    // it rarely matches the source to the sample.
    EXPECT_NEAR (d.seconds, 2.0, 0.05);
    EXPECT_FALSE (target.withFileExtension ("wav").exists ());
    EXPECT_FALSE (recorded.exists ());
    EXPECT_TRUE (main->takes().takesWaiting ().empty ());
}

TEST_F (StartupHooksTest, ABounceWithoutAPathRecordsAndLeavesTheTakeWaiting)
{
    // Without a colon there is no target, only a length: the take starts at 3000 ms and stops 2
    // seconds later, at 5000. saveBounce() finds an empty file name and returns false, so the take
    // waits like any other.
    run ({ { "KOBU_BOUNCE", "2" } });
    clock.advanceTo (6000);
    EXPECT_EQ (rig.starts.size (), 1u);
    EXPECT_EQ (rig.stops, (std::vector<int64_t> { 5000 }));
    main->takes().takeFinished ({ wav ("take.wav"), 2.0, 0.0, {} });
    EXPECT_EQ (main->takes().takesWaiting ().size (), 1u);
}

TEST_F (StartupHooksTest, SaveToWritesTheProjectTwiceWithStripOneASemitoneHigher)
{
    const auto file = folder.getChildFile ("hook.kobu");
    // Called directly, since run() does not include this step. The first write stores player 0 at
    // pitch 0 and the second stores it at 1; the second save keeps the earlier version as the
    // ".bak", so both files exist and their texts differ.
    StartupHooks::runAfterRecovery (*main, table ({ { "KOBU_SAVE_TO", file.getFullPathName () } }));
    const auto bak = file.getSiblingFile ("hook.kobu.bak");
    ASSERT_TRUE (file.existsAsFile ());
    ASSERT_TRUE (bak.existsAsFile ());
    EXPECT_FLOAT_EQ (player (0).pitchSemitones.value.load (), 1.0f);
    EXPECT_NE (file.loadFileAsString (), bak.loadFileAsString ());
    EXPECT_TRUE (file.loadFileAsString ().contains ("\"pitchSemitones\""));
}

TEST_F (StartupHooksTest, DelayedRowHooksWaitTheirTimeAndIgnoreRowsOutsideTheScreen)
{
    // Rows outside 0 to 7 are ignored by these hooks, whereas KOBU_SLOT and KOBU_SLOT_MENU move
    // them to the nearest row. The pending list is checked without letting time pass, so nothing
    // has opened by then and only the booked times count: 500 ms for the tag save and 1500 for the
    // menu.
    run ({ { "KOBU_GEAR", "9" }, { "KOBU_META_SAVE", "-1" }, { "KOBU_META_EDIT", "8:genre=house" } });
    EXPECT_TRUE (clock.pending.empty ()) << "rows outside 0..7 do nothing";
    run ({ { "KOBU_META_SAVE", "3" }, { "KOBU_SLOT_MENU", "1:4" } });
    std::multiset<int64_t> dues;
    for (const auto& p : clock.pending)
        dues.insert (p.due);
    EXPECT_EQ (dues, (std::multiset<int64_t> { 500, 1500 }));
}

// The pop-up hooks open a row's real menus; the rows' menu seam catches them
// here, so a test reads what opened, on which row and where, and answers it.
class PopupHooksTest : public StartupHooksTest
{
protected:
    struct Shown
    {
        int row;
        juce::PopupMenu menu;
        juce::Component* target;
        std::function<void (int)> chosen;
    };
    struct Item
    {
        juce::String text;
        int id;
        bool sub;
    };

    void SetUp () override
    {
        // The base has to build the component first, because the rows whose menus are replaced
        // belong to it. Each lambda captures its row number by value, so every record tells which
        // row opened the menu.
        StartupHooksTest::SetUp ();
        for (int r = 0; r < MainComponent::kRows; ++r)
            main->stripRow (r).showMenu = [this, r] (const juce::PopupMenu& menu,
                                              const juce::PopupMenu::Options& options, std::function<void (int)> chosen)
            { shown.push_back ({ r, menu, options.getTargetComponent (), std::move (chosen) }); };
    }

    static std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        // Separators and section headers can't be chosen, so they are left out and the remaining
        // indexes count real entries. The iterator does not go into submenus; they show up as
        // entries with the sub flag set.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
        {
            const auto& item = it.getItem ();
            if (!item.isSeparator && !item.isSectionHeader)
                items.push_back ({ item.text, item.itemID, item.subMenu != nullptr });
        }
        return items;
    }

    std::vector<Shown> shown;
};

TEST_F (PopupHooksTest, TheSlotMenuOpensTheWholeInstrumentMenuOrOneFamilysAfterItsWait)
{
    struct Case
    {
        const char* value;
        int row, family; // family -1: the whole menu
    };
    // The row is limited to 0 to 7, so 12 becomes 7 and "x" becomes 0. A family outside 0 to 7 is
    // not moved to the nearest one but asks for the whole menu: "3:8" and "2:-1" open the same
    // menu as "1" does.
    for (const auto& c : { Case { "1", 1, -1 }, Case { "1:4", 1, 4 }, Case { "0:0", 0, 0 }, Case { "12:7", 7, 7 },
             Case { "3:8", 3, -1 }, Case { "2:-1", 2, -1 }, Case { "x:2", 0, 2 } })
    {
        SCOPED_TRACE (c.value);
        shown.clear ();
        // The clock runs on from case to case, so each due time is counted from the present moment
        // and not from zero.
        const auto start = clock.now;
        run ({ { "KOBU_SLOT_MENU", c.value } });
        clock.advanceTo (start + 1499);
        EXPECT_TRUE (shown.empty ());
        clock.advanceTo (start + 1500);
        ASSERT_EQ (shown.size (), 1u);
        EXPECT_EQ (shown[0].row, c.row);
        EXPECT_EQ (shown[0].target, &main->stripRow (c.row));
        const auto items = itemsOf (shown[0].menu);
        if (c.family < 0)
        {
            ASSERT_EQ (items.size (), 8u) << "the eight families";
            for (int f = 0; f < 8; ++f)
            {
                EXPECT_EQ (items[(size_t)f].text, kobu::ui::shelfName (f));
                EXPECT_TRUE (items[(size_t)f].sub);
            }
            continue;
        }
        ASSERT_GE (items.size (), 2u);
        EXPECT_EQ (items[0].text, "All " + kobu::ui::shelfName (c.family));
        for (const auto& item : items)
            EXPECT_FALSE (item.sub) << "only the family's own entries";
    }

    // A choice from the family's menu is the row's pick, as from the menu itself.
    std::vector<std::pair<int, int>> picks;
    // Replacing the row's callback records the pick but keeps it from the main component. The
    // label checked at the end therefore comes from the row itself.
    main->stripRow (1).onInstrumentPicked
        = [&] (int row, int family, int, const std::string&) { picks.push_back ({ row, family }); };
    shown.clear ();
    run ({ { "KOBU_SLOT_MENU", "1:4" } });
    clock.advanceTo (clock.now + 1500);
    ASSERT_EQ (shown.size (), 1u);
    // An answer of 0 is how a JUCE menu reports that it was closed without a choice. The second
    // answer uses the id of the first entry, the one for the whole family, so the row takes the
    // family's name as its label.
    shown[0].chosen (0);
    EXPECT_TRUE (picks.empty ()) << "dismissed";
    shown[0].chosen (itemsOf (shown[0].menu)[0].id);
    EXPECT_EQ (picks, (std::vector<std::pair<int, int>> { { 1, 4 } }));
    EXPECT_EQ (main->stripRow (1).instrumentLabel (), kobu::ui::shelfName (4).toUpperCase ());
}

TEST_F (PopupHooksTest, TheGearHookOpensItsRowsGearMenuOnTheGearAndItsAnswerActs)
{
    run ({ { "KOBU_GEAR", "2" } });
    clock.advanceTo (499);
    EXPECT_TRUE (shown.empty ());
    clock.advanceTo (500);
    ASSERT_EQ (shown.size (), 1u);
    EXPECT_EQ (shown[0].row, 2);
    EXPECT_EQ (shown[0].target, &main->stripRow (2).gear ());
    juce::StringArray texts;
    for (const auto& item : itemsOf (shown[0].menu))
        texts.add (item.text);
    EXPECT_TRUE (texts.contains (juce::String::fromUTF8 ("Load sample\xe2\x80\xa6"))) << texts.joinIntoString ("|");
    EXPECT_TRUE (texts.contains ("Triggers the sidechain")) << texts.joinIntoString ("|");

    // The player is looked up through the row instead of assuming that row and player numbers
    // agree. Answer 3 is the entry that makes this player the sidechain source; 0 means dismissed
    // and must change nothing.
    auto& state = player (main->stripRow (2).playerIndex ());
    ASSERT_FALSE (state.isSidechainSource.load ());
    shown[0].chosen (0);
    EXPECT_FALSE (state.isSidechainSource.load ()) << "dismissed";
    shown[0].chosen (3);
    EXPECT_TRUE (state.isSidechainSource.load ());
}

TEST_F (PopupHooksTest, TheMetaSaveHookStoresItsRowsTempoInTheTagTable)
{
    const auto file = wav ("loop.wav");
    main->players().loadStrip (3, file.getFullPathName (), false);
    ASSERT_EQ (main->players().pathOf (3), file.getFullPathName ());
    const auto path = file.getFullPathName ().toStdString ();
    // The table starts with 120 from the file name while the player runs at 128, so both the value
    // and the source have to change when the hook saves. A row with the right value already in it
    // could not show that anything was written.
    kobu::library::SampleTags row;
    row.path = path;
    row.bpm.value = 120;
    row.bpm.source = kobu::library::TagSource::filename;
    main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });
    player (3).mode.store (kobu::ModeLoop);
    player (3).sampleBpm.value.store (128.0f);
    main->stripRow (3).refresh ();
    // Confirms the setup before the hook runs: the row offers a tempo of 128 to save only after
    // the player's mode and tempo are set and the row is refreshed.
    ASSERT_EQ (main->stripRow (3).sampleBpmForMeta (), 128);
    // Looks the row up again on every call, so each check sees what the table holds at that moment
    // and not an earlier copy.
    const auto stored = [&] { return main->getLibrary ().find (path)->bpm; };

    run ({ { "KOBU_META_SAVE", "3" } });
    clock.advanceTo (499);
    EXPECT_EQ (stored ().value, 120);
    clock.advanceTo (500);
    EXPECT_EQ (stored ().value, 128);
    EXPECT_EQ (stored ().source, kobu::library::TagSource::user);
    const auto written = kobu::ui::TagLibrary::fromCsv (
        juce::File (main->getLibrary ().tagsFile ()).loadFileAsString ().toStdString ());
    ASSERT_NE (written.find (path), nullptr);
    EXPECT_EQ (written.find (path)->bpm.value, 128) << "through the store's file";
    EXPECT_TRUE (shown.empty ()) << "no menu opens";

    // The tempo is changed to 100 first, so if "-1" were moved to a row and saved, the table would
    // no longer say 128.
    player (3).sampleBpm.value.store (100.0f);
    main->stripRow (3).refresh ();
    run ({ { "KOBU_META_SAVE", "-1" } });
    clock.advanceTo (5000);
    EXPECT_EQ (stored ().value, 128) << "-1 does nothing";
}

TEST_F (StartupHooksTest, PostedGesturesReachTheRowsAfterConstruction)
{
    // The rail gesture is aimed at a fader's place on the screen, so the component needs its real
    // size first; without bounds there would be nothing to hit.
    main->setBounds (0, 0, MainComponent::kWidth, MainComponent::kHeight);
    run ({ { "KOBU_RAIL_TAP", "4:0.75,9:1,x" } });
    EXPECT_FLOAT_EQ (player (0).delaySend.value.load (), 0.0f) << "posted, not now";
    settle ();
    for (int r = 0; r < MainComponent::kRows; ++r)
    {
        // Which faders are on screen depends on the row, so only rows that show this one are
        // checked. The tolerance of 0.05 leaves room for a gesture that sets the value by
        // position.
        if (main->stripRow (r).railFader (4).isVisible ())
        {
            EXPECT_NEAR (player (r).delaySend.value.load (), 0.75f, 0.05f) << r;
        }
    }
}

TEST_F (StartupHooksTest, APostedHookOfAGoneMainComponentDoesNothing)
{
    // All three hooks book posted actions, and the component is deleted while they are still in
    // the queue. Running the loop then makes Later look at its cleared pointer. A failure here
    // would be a crash, not a wrong value, so reaching the end is the whole check.
    run ({ { "KOBU_RAIL_TAP", "4:0.75" }, { "KOBU_NEW_PROJECT", "1" }, { "KOBU_CARD_TAP", "0:0.5:0.5:2" } });
    main.reset ();
    settle ();
    SUCCEED ();
}

TEST_F (StartupHooksTest, ADelayedHookComingDueAfterTheMainComponentWentDoesNothing)
{
    // The same rule for the other queue: these two wait in the simulated clock, which outlives the
    // component. Moving it past both times makes them come due with nothing left to act on. The
    // player's mode can still be read because the rig belongs to the fixture.
    run ({ { "KOBU_PRESS_MODE", "0:kit" }, { "KOBU_GEAR", "0" } });
    const int mode = player (0).mode.load ();
    main.reset ();
    clock.advanceTo (5000);
    EXPECT_EQ (player (0).mode.load (), mode) << "no mode pill was pressed";
    EXPECT_TRUE (clock.pending.empty ()) << "every delayed hook came due";
}

TEST_F (StartupHooksTest, NoVariableSetChangesNothing)
{
    // The whole session is compared as text, so any change a hook made to the project would show,
    // and the empty pending list shows that nothing was booked for later either. The variables are
    // given but empty, which must count as not given.
    const auto before = main->project().currentSessionJson ();
    run ({ { "KOBU_LOAD", "" }, { "KOBU_MODE", "" } });
    settle ();
    EXPECT_EQ (main->project().currentSessionJson (), before);
    EXPECT_TRUE (clock.pending.empty ());
}
} // namespace

namespace
{
TEST_F (StartupHooksTest, CardViewsShowTheRollOrTheEngineView)
{
    struct Case
    {
        const char* value;
        int row;
        bool roll;
    };
    const Case cases[]
        = { { "3", 3, true }, { "3:engine", 3, false }, { " 9 : ROLL ", 7, true }, { "2:wave", 2, false } };
    for (const auto& c : cases)
    {
        // Starts the row in the opposite view, so every case has to switch it.
        main->stripRow (c.row).showRoll (!c.roll);
        run ({ { "KOBU_CARD_VIEW", c.value } });
        EXPECT_EQ (main->stripRow (c.row).isRollShown (), c.roll) << c.value;
    }
    main->stripRow (1).showRoll (false);
    // A row number that reads as 0 would be easy to get from an empty item, so these must be
    // skipped before they are read as numbers.
    run ({ { "KOBU_CARD_VIEW", ",," } });
    EXPECT_FALSE (main->stripRow (1).isRollShown ()) << "empty items do nothing";
}

TEST_F (StartupHooksTest, ADropEntersTheRowAndWithGoLoadsThePaths)
{
    const auto a = wav ("drop.wav");
    // Without the second variable the drag stays over the row: the hint is shown and nothing is
    // loaded. The second run repeats the drag and lets go, and the sample then arrives through the
    // message loop like any other load.
    run ({ { "KOBU_DROP", "4:" + a.getFullPathName () } });
    EXPECT_TRUE (main->stripRow (4).isDropHintShown ()) << "the drag entered the row";
    EXPECT_EQ (main->players().sampleOf (4), nullptr) << "not dropped without KOBU_DROP_GO";
    run ({ { "KOBU_DROP", "4:" + a.getFullPathName () }, { "KOBU_DROP_GO", "1" } });
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return main->players().sampleOf (4) != nullptr; }));
}

TEST_F (StartupHooksTest, AClickOnAPlayerReachesTheWindowsListenerAndSelectsTheRow)
{
    // This hook is in the late block, so it is called directly and acts at once, with no settle()
    // needed. Row 12 is moved to row 7.
    StartupHooks::runLateBlock (*main, table ({ { "KOBU_CLICK_PLAYER", "5" } }));
    EXPECT_EQ (main->selectedRow (), 5);
    StartupHooks::runLateBlock (*main, table ({ { "KOBU_CLICK_PLAYER", "12" } }));
    EXPECT_EQ (main->selectedRow (), 7) << "clamped to the last row";
}
} // namespace

// ---- the edit window and notes ----------------------------------------------------

namespace
{
TEST_F (StartupHooksTest, ModePressesOpenTheEditWindowOnceAndPressTheirPills)
{
    // The presses come one after another, the first at 2000 ms and the second 600 ms later.
    // Opening the window again for the second press on the same row must not close it, although
    // KOBU_EDITWIN given twice does exactly that; that is why the channel is still 0 at the end.
    run ({ { "KOBU_PRESS_MODE", "0:slice,0:kit" } });
    EXPECT_EQ (main->editDock().editWindowChannel (), -1);
    clock.advanceTo (2000);
    EXPECT_EQ (main->editDock().editWindowChannel (), 0);
    EXPECT_EQ (player (0).mode.load (), kobu::ModeSlice);
    clock.advanceTo (2599);
    EXPECT_EQ (player (0).mode.load (), kobu::ModeSlice);
    clock.advanceTo (2600);
    EXPECT_EQ (main->editDock().editWindowChannel (), 0) << "still open: opened once";
    EXPECT_EQ (player (0).mode.load (), kobu::ModeKit);
}

TEST_F (StartupHooksTest, TheEditWindowOpensOnTheRowAndItsViewSwitchesItsViewAndClosesOnTheSameRowAndView)
{
    // The runs build on each other, so their order matters. Row 3 opens in view 1; "3" alone means
    // view 0, so the open window changes its view; the same value again matches both row and view
    // and closes it. "12:sample" then opens row 7, and KOBU_ROLL moves the window to row 2 in view
    // 1.
    run ({ { "KOBU_EDITWIN", "3: Roll " } });
    EXPECT_EQ (main->editDock().editWindowChannel (), 3);
    EXPECT_EQ (main->editDock().getEditWindow ().view (), 1);
    run ({ { "KOBU_EDITWIN", "3" } });
    EXPECT_EQ (main->editDock().editWindowChannel (), 3) << "the same row in the other view switches it";
    EXPECT_EQ (main->editDock().getEditWindow ().view (), 0);
    run ({ { "KOBU_EDITWIN", "3" } });
    EXPECT_EQ (main->editDock().editWindowChannel (), -1) << "the same row in its view closes it";
    run ({ { "KOBU_EDITWIN", "12:sample" } });
    EXPECT_EQ (main->editDock().editWindowChannel (), 7);
    EXPECT_EQ (main->editDock().getEditWindow ().view (), 0);
    run ({ { "KOBU_ROLL", "2" } });
    EXPECT_EQ (main->editDock().editWindowChannel (), 2);
    EXPECT_EQ (main->editDock().getEditWindow ().view (), 1);
}

TEST_F (StartupHooksTest, EditTabsToggleTheEditWindowCountTimes)
{
    // Each count is a number of toggles from a closed window: 2 opens and closes it, 3 leaves it
    // open on the selected row, and 0 or "x" does nothing. An even count like 40 also ends closed,
    // whether or not it is limited to a smaller even number.
    const std::pair<const char*, int> cases[]
        = { { "2", -1 }, { "3", 0 }, { "0", -1 }, { "40", -1 }, { "x", -1 } };
    for (const auto& [value, want] : cases)
    {
        // The case with three toggles leaves the window open, which would turn the next result
        // round, so each case begins by closing it.
        if (main->editDock().editWindowChannel () >= 0)
            main->editDock().toggleEditWindowForSelected ();
        StartupHooks::runLateBlock (*main, table ({ { "KOBU_EDITTAB", value } }));
        EXPECT_EQ (main->editDock().editWindowChannel (), want) << value;
    }
}

TEST_F (StartupHooksTest, CardNotesWriteTheDemoPartsOntoTheStrips)
{
    // The word after the colon picks the part, with spaces and case ignored; a bare "2" gets the
    // plain figure. The empty items at the end must not be read as row 0 or write to strip 3,
    // which is checked to be empty.
    run ({ { "KOBU_CARD_NOTES", "0:kit, 1 : WIDE ,2,," } });
    const auto& drums = main->players().notesOf (0);
    ASSERT_EQ (drums.size (), 2u * (2 + 4 + 7 + 1 + 1) + 3 + 1);
    EXPECT_EQ (drums.back ().pitch, 7);
    const auto& wide = main->players().notesOf (1);
    ASSERT_EQ (wide.size (), 17u);
    EXPECT_EQ (wide.back ().pitch, -24);
    EXPECT_DOUBLE_EQ (wide.back ().length, 8.0);
    const auto& figure = main->players().notesOf (2);
    ASSERT_EQ (figure.size (), 16u);
    // The plain figure runs up and down this cycle twice, one note every 0.5. Its velocities come
    // from a remainder so that they vary without chance: note 0 gives 0.35, note 1 gives 0.6 * 5 /
    // 6 + 0.35 = 0.85, and note 4 reaches the top at 0.95.
    const int cycle[] = { 0, 3, 7, 10, 12, 10, 7, 3 };
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_DOUBLE_EQ (figure[(size_t)i].start, 0.5 * i);
        EXPECT_EQ (figure[(size_t)i].pitch, cycle[i % 8]);
        EXPECT_FLOAT_EQ (figure[(size_t)i].velocity, 0.6f * (float)((5 * i) % 7) / 6.0f + 0.35f);
    }
    EXPECT_TRUE (main->players().notesOf (3).empty ());
}

TEST_F (StartupHooksTest, DemoFillsReachTheirStripsFills)
{
    // Row 9 is moved to row 7, so strips 1 and 7 both get the same fill. Its 16 notes are 0.25
    // apart, which puts the last at 15 * 0.25 = 3.75, and the velocity climbs from 0.3 on the
    // first note to 1.0 on the last.
    run ({ { "KOBU_DEMO_FILL", "1,9" } });
    for (int p : { 1, 7 })
    {
        const auto& fill = main->players().fillOf (p);
        ASSERT_EQ (fill.size (), 16u) << p;
        EXPECT_DOUBLE_EQ (fill[15].start, 3.75);
        EXPECT_FLOAT_EQ (fill[15].velocity, 1.0f);
        EXPECT_FLOAT_EQ (fill[0].velocity, 0.3f);
    }
}

TEST_F (StartupHooksTest, RollLoopHooksActOnlyWhileTheEditWindowShowsAStrip)
{
    // Nothing is open, so there is no strip to set a loop on. In the next run both variables are
    // given together and work, because the hook that opens the window comes earlier in the first
    // block than the one that sets the loop.
    run ({ { "KOBU_ROLL_LOOP", "1,2" } });
    EXPECT_EQ (player (0).seqLengthBarsX100.load (), 0) << "closed: nothing";
    run ({ { "KOBU_ROLL", "0" }, { "KOBU_ROLL_LOOP", "1,2" } });
    // Both numbers are bars, stored in hundredths: a start of 1 becomes 100 and a length of 2
    // becomes 200. A length of 0 clears the loop and puts the start back to 0 as well.
    EXPECT_EQ (player (0).loopStartBarsX100.load (), 100);
    EXPECT_EQ (player (0).seqLengthBarsX100.load (), 200);
    run ({ { "KOBU_ROLL_LEN", "0" } });
    EXPECT_LE (player (0).seqLengthBarsX100.load (), 0) << "cleared";
    EXPECT_EQ (player (0).loopStartBarsX100.load (), 0);
}

TEST_F (StartupHooksTest, TheFillViewOpensNowOrAfterItsDelay)
{
    run ({ { "KOBU_ROLL_FILL", "4" } });
    EXPECT_EQ (main->editDock().editWindowChannel (), 4);
    EXPECT_TRUE (main->editDock().getEditWindow ().isFillShown ());
    // Closes the window from the first run, so that the delayed run can be seen to leave it closed
    // until its 700 ms are over.
    main->editDock().toggleEditWindowForSelected ();
    run ({ { "KOBU_ROLL_FILL", "5:700" } });
    EXPECT_EQ (main->editDock().editWindowChannel (), -1);
    clock.advanceTo (700);
    EXPECT_EQ (main->editDock().editWindowChannel (), 5);
    EXPECT_TRUE (main->editDock().getEditWindow ().isFillShown ());
}

// ---- MIDI, inputs and the map -------------------------------------------------------

TEST_F (StartupHooksTest, MidiGlueLinksStripsToChannelsOnAnyDevice)
{
    // Strips are counted from 1 here, so "1:*" sets index 0. The star is stored as channel 0 with
    // an empty device name, which stands for any of them. Strip 30 does not exist and is dropped,
    // while channel 99 is moved to 16, the highest MIDI channel.
    run ({ { "KOBU_MIDI_FAKE", " Pads , Keys" }, { "KOBU_MIDI_GLUE", "1:*,2:10,30:3,3:99" } });
    auto& routing = rig.midiRouting;
    EXPECT_EQ (routing.openDevices, (std::vector<std::string> { "Pads", "Keys" }));
    EXPECT_TRUE (routing.isLinked (0));
    EXPECT_EQ (routing.channel (0), 0);
    EXPECT_EQ (routing.device (0), "");
    EXPECT_EQ (routing.channel (1), 10);
    EXPECT_EQ (routing.channel (2), 16) << "limited to 16";
}

TEST_F (StartupHooksTest, InputGlueRoutesAStereoPairLive)
{
    // Strips and inputs both count from 1: "3:1+" gives index 2 the pair that begins at input 0,
    // and "4:5" gives index 3 the single input 4. The plus sign asks for stereo. The link stops
    // following and holds its own setting; strip 99 is dropped.
    run ({ { "KOBU_GLUE", "3:1+,4:5,99:1" } });
    auto& routing = rig.inputRouting;
    EXPECT_FALSE (routing.links[2].follows);
    EXPECT_EQ (routing.links[2].own.first, 0);
    EXPECT_TRUE (routing.links[2].own.stereo);
    EXPECT_TRUE (routing.channels[2].live.load ());
    EXPECT_EQ (routing.links[3].own.first, 4);
    EXPECT_FALSE (routing.links[3].own.stereo);
}

TEST_F (StartupHooksTest, MapBindingsListenOnChannelZeroAndEventsArriveOnChannelOne)
{
    // An item needs a target and a source, so ":cc1" and "x:" are dropped and three bindings
    // remain. "@2" names the channel to listen on; without it the binding is stored with channel
    // 0.
    StartupHooks::runLateBlock (
        *main, table ({ { "KOBU_MAP", "m.tempo:cc7, s0.vol : note60@2 ,:cc1,x:,b:bend" } }));
    const auto& bindings = rig.midiMap.bindings;
    ASSERT_EQ (bindings.size (), 3u);
    EXPECT_EQ (bindings[0].target, "m.tempo");
    EXPECT_EQ (bindings[0].type, kobu::ui::MidiMap::Type::cc);
    EXPECT_EQ (bindings[0].number, 7);
    EXPECT_EQ (bindings[0].channel, 0);
    EXPECT_EQ (bindings[1].type, kobu::ui::MidiMap::Type::note);
    EXPECT_EQ (bindings[1].number, 60);
    EXPECT_EQ (bindings[1].channel, 2);
    EXPECT_EQ (bindings[2].type, kobu::ui::MidiMap::Type::bend);

    rig.midiMap.bindings.clear ();
    rig.midiMap.startLearn ("m.learned");
    // In MIDI a note-on with velocity 0 counts as a release, so "note60=0" must not be learned and
    // note 61 is the one taken. Incoming events without "@" are given channel 1, since a real
    // message always has a channel.
    StartupHooks::runLateBlock (*main, table ({ { "KOBU_MAP_MIDI", "note60=0,note61=100" } }));
    ASSERT_EQ (rig.midiMap.bindings.size (), 1u) << "the release does not learn; the note-on does";
    EXPECT_EQ (rig.midiMap.bindings[0].number, 61);
    EXPECT_EQ (rig.midiMap.bindings[0].channel, 1) << "no @: channel 1";
}
} // namespace

// ---- scenes, songs and fills ------------------------------------------------------

namespace
{
// Collects the times of all booked calls without running them. A multiset keeps two calls due at
// the same moment apart, and comparing the whole set also catches a call that should not have been
// booked.
std::multiset<int64_t> dues (const kobu::test::SimulatedClock& clock)
{
    std::multiset<int64_t> out;
    for (const auto& p : clock.pending)
        out.insert (p.due);
    return out;
}

TEST_F (StartupHooksTest, ASongOnAnEmptyRowFillsThreeCellsAndPlaysThemAfterAtLeastAHundredMs)
{
    // The delay after "@" is raised to at least 100 ms, so 50 becomes 100. Row 2 is empty, so the
    // hook first fills three cells to have a song to play; the fourth cell stays unused, which
    // shows that it stops there.
    run ({ { "KOBU_SONG_PLAY", "2@50" } });
    EXPECT_EQ (dues (clock), (std::multiset<int64_t> { 100 }));
    clock.advanceTo (100);
    auto& grid = main->getSceneGrid ();
    const char* names[] = { "INTRO", "VERSE", "CHORUS" };
    for (int c = 0; c < 3; ++c)
    {
        ASSERT_NE (grid.cell (2, c), nullptr);
        EXPECT_TRUE (grid.cell (2, c)->used) << c;
        EXPECT_EQ (grid.cell (2, c)->name, names[c]);
    }
    EXPECT_FALSE (grid.cell (2, 3)->used);
    EXPECT_EQ (grid.launchOrder (2).front ().bars, 4);
    EXPECT_EQ (main->scenes().launchState ().songRow, 2);
    EXPECT_TRUE (main->getScenesPanel ()->isVisible ());
}

TEST_F (StartupHooksTest, ASongRowOutsideTheGridDoesNothingAndHoldLightsTheSection)
{
    // A row outside the grid is dropped and not moved to the nearest one, so no song starts. In
    // the second run the hold applies to the song that has just been started on row 0, and both
    // the state and the panel's lamp must show it.
    run ({ { "KOBU_SONG_PLAY", "40" } });
    clock.advanceTo (1000);
    EXPECT_EQ (main->scenes().launchState ().songRow, -1);
    run ({ { "KOBU_SONG_PLAY", "0@10" }, { "KOBU_SONG_HOLD", "1" } });
    clock.advanceTo (2000);
    EXPECT_EQ (main->scenes().launchState ().songRow, 0);
    EXPECT_TRUE (main->scenes().launchState ().holdSection);
    EXPECT_TRUE (main->getScenesPanel ()->isHoldLit ());
}

TEST_F (StartupHooksTest, FillHooksWaitTheirClampedTimes)
{
    // The values are seconds held between a lowest and a highest wait: a hold waits at least 1200
    // ms, a press at least 1000, and both at most 120000. "x" reads as 0 and so gives the lowest
    // wait.
    const std::pair<const char*, int64_t> holds[]
        = { { "1", 1200 }, { "x", 1200 }, { "2", 2000 }, { "500", 120000 } };
    for (const auto& [value, want] : holds)
    {
        // Drops the call booked by the case before without running it, so the set of due times
        // holds just this case's own.
        clock.pending.clear ();
        run ({ { "KOBU_FILL_HOLD", value } });
        EXPECT_EQ (dues (clock), (std::multiset<int64_t> { want })) << value;
    }
    const std::pair<const char*, int64_t> presses[] = { { "0", 1000 }, { "3", 3000 }, { "999", 120000 } };
    for (const auto& [value, want] : presses)
    {
        clock.pending.clear ();
        run ({ { "KOBU_FILL_PRESS", value } });
        EXPECT_EQ (dues (clock), (std::multiset<int64_t> { want })) << value;
    }
}

TEST_F (StartupHooksTest, AFillPressWithNoPressedCellOnlyWritesItsLine)
{
    kobu::test::LogMark mark;
    run ({ { "KOBU_FILL_PRESS", "1" } });
    // Nothing has been launched, so there is no cell whose fill could be fired. The line in the
    // log still shows that the hook came due, and the counter shows that it did nothing more.
    clock.advanceTo (1000);
    EXPECT_TRUE (mark.has ("fill hook: press on row 0, cell 0"));
    EXPECT_EQ (main->scenes().firedFills (), 0);
}

TEST_F (StartupHooksTest, AFillHoldShowsThePanelAndLightsItsLamp)
{
    run ({ { "KOBU_FILL_HOLD", "2" } });
    clock.advanceTo (2000);
    EXPECT_TRUE (main->getScenesPanel ()->isVisible ());
    EXPECT_TRUE (main->getScenesPanel ()->isFillHoldLit ());
    EXPECT_TRUE (main->scenes().launchState ().fillHeld);
}

TEST_F (StartupHooksTest, TheScenesDemoFillsAndLaunchesTwoCells)
{
    run ({ { "KOBU_SCENES", "demo" } });
    EXPECT_FALSE (main->getScenesPanel ()->isVisible ()) << "posted";
    // The panel and the launches are posted, so they appear only after the loop has run. Two cells
    // are filled, and column 1 ends up armed because it is the one launched last.
    settle ();
    EXPECT_TRUE (main->getScenesPanel ()->isVisible ());
    EXPECT_TRUE (main->getSceneGrid ().cell (0, 0)->used);
    EXPECT_TRUE (main->getSceneGrid ().cell (0, 1)->used);
    EXPECT_EQ (main->scenes().launchState ().armedCol, 1);
}

TEST_F (StartupHooksTest, TheSceneHoverPutsThePointerOnTheWholeMomentHalfOfItsCell)
{
    const auto pointer = juce::Desktop::getMousePosition (); // given back: the display is shared
    main->setBounds (0, 0, 1420, 900);
    // The pointer works in screen coordinates, so the component has to be a real window on the
    // desktop for a cell to have a place there.
    main->addToDesktop (0);
    main->setVisible (true);
    run ({ { "KOBU_SCENES", "demo" }, { "KOBU_SCENE_HOVER", "1:2" } });
    settle ();
    auto* panel = main->getScenesPanel ();
    ASSERT_TRUE (panel->isVisible ());
    // Parks the pointer at a known spot, so that one check can show it has not moved too early and
    // the wait below can tell when it has moved.
    juce::Desktop::setMousePosition ({ 3, 3 });
    clock.advanceTo (1499);
    EXPECT_EQ (juce::Desktop::getMousePosition (), juce::Point<int> (3, 3)) << "not before 1,500 ms";
    clock.advanceTo (1500);
    // Read back from the display, then found again through the panel's own hit test.
    ASSERT_TRUE (kobu::test::dispatchUntil ([] { return juce::Desktop::getMousePosition () != juce::Point<int> (3, 3); }));
    const auto at = panel->getLocalPoint (nullptr, juce::Desktop::getMousePosition ());
    const auto hit = panel->hitTest (at);
    EXPECT_EQ (hit.kind, kobu::ui::ScenesPanel::HitCell);
    EXPECT_EQ (hit.row, 1);
    EXPECT_EQ (hit.col, 2);
    EXPECT_EQ (hit.half, 0) << "the SNAP half takes the whole moment";
    main->removeFromDesktop ();
    juce::Desktop::setMousePosition (pointer);
}

TEST_F (StartupHooksTest, ADroppedPlayerLandsInTheCellAndEveryOccupiedCellIsLogged)
{
    kobu::test::LogMark mark;
    // "3:0:1:full:drop" carries player 3 to row 0, column 1. "next=9" names no strip and books
    // nothing, but player 30 passes that far: its call is booked 400 ms after the first and finds
    // out only then that there is no such player.
    run ({ { "KOBU_DRAG_PLAYER", "next=9,3:0:1:full:drop,30:0:1:full:drop" } });
    EXPECT_EQ (dues (clock), (std::multiset<int64_t> { 1900, 2300 })) << "next=9 is no strip";
    clock.advanceTo (1900);
    EXPECT_TRUE (main->getSceneGrid ().cell (0, 1)->used);
    // The log counts from 1, so row 0 and column 1 appear as "1:2" and player 3 as "p4".
    EXPECT_TRUE (mark.has ("drag: cell 1:2 \""));
    EXPECT_TRUE (mark.has (" p4 in ")) << mark.lines ().joinIntoString ("\n");
    const int before = mark.lines ().size ();
    clock.advanceTo (2300);
    EXPECT_EQ (mark.lines ().size (), before) << "player 31 does nothing";
}

// ---- CREATE, build and render ---------------------------------------------------------

TEST_F (StartupHooksTest, TheAiServiceHookTakesOnlyAPlainAddressOfThisComputer)
{
    using kobu::ai::Provider;
    // Taken down before any hook runs, because these are the addresses that every refused case
    // must leave in place for each provider.
    std::vector<juce::String> published;
    for (int p = 0; p < kobu::ai::kNumProviders; ++p)
        published.push_back (kobu::ai::serviceBase ((Provider)p));
    const struct
    {
        const char* value;
        const char* base; ///< where every service is asked after it; nullptr: refused
    } cases[] = {
        { "http://127.0.0.1:8765", "http://127.0.0.1:8765" },
        { " http://localhost:9/ ", "http://localhost:9" },
        { "http://[::1]:9", "http://[::1]:9" },
        { "https://api.example.com", nullptr },
        { "https://127.0.0.1:8765", nullptr },
        { "http://10.0.0.2:8765", nullptr },
        { "http://127.0.0.1.example.com", nullptr },
        { "http://user@127.0.0.1:8765", nullptr },
        { "http://127.0.0.1:8765/v1", nullptr },
        { "127.0.0.1:8765", nullptr },
        { "ftp://127.0.0.1", nullptr },
    };
    for (const auto& c : cases)
    {
        kobu::test::LogMark mark;
        run ({ { "KOBU_AI_SERVICE", c.value } });
        const auto lines = mark.lines ().joinIntoString ("\n");
        for (int p = 0; p < kobu::ai::kNumProviders; ++p)
            EXPECT_EQ (kobu::ai::serviceBase ((Provider)p), c.base != nullptr ? juce::String (c.base) : published[(size_t)p])
                << c.value << ", provider " << p;
        EXPECT_TRUE (lines.contains (c.base != nullptr ? "every AI service is asked at" : "refused")) << c.value << lines;
        // The address is kept outside the component, so it would last into the next case and into
        // later tests. Clearing it makes each case start from the published addresses.
        for (int p = 0; p < kobu::ai::kNumProviders; ++p)
            kobu::ai::setServiceBaseForTesting ((Provider)p, {});
    }
    // A refused address after a taken one leaves every service at its
    // published host, not at the address taken before.
    run ({ { "KOBU_AI_SERVICE", "http://127.0.0.1:8765" } });
    run ({ { "KOBU_AI_SERVICE", "http://10.0.0.2:8765" } });
    for (int p = 0; p < kobu::ai::kNumProviders; ++p)
        EXPECT_EQ (kobu::ai::serviceBase ((Provider)p), published[(size_t)p]) << p;
    run ({});
    for (int p = 0; p < kobu::ai::kNumProviders; ++p)
        EXPECT_EQ (kobu::ai::serviceBase ((Provider)p), published[(size_t)p]) << "unset changes nothing: " << p;
}

TEST_F (StartupHooksTest, CreateRowsTakeTheirSourceAndWhatToPlay)
{
    // "ai", "midi" and "rnd" are stored as modes 0, 1 and 2, and an unknown source such as "x"
    // falls back to 0. A kit has neither instrument nor shelf, so both become -1, while for an
    // instrument number the shelf is worked out from it. A preset name is trimmed and put in
    // capitals.
    run ({ { "KOBU_CREATE_SET", "0:on:ai:kit,1:off:rnd:12,2: ON :midi:synth= warm pad,3:on:x:any,4:on" } });
    const auto& rows = main->getCreateSettings ().rows;
    EXPECT_TRUE (rows[0].on);
    EXPECT_EQ (rows[0].mode, 0);
    EXPECT_TRUE (rows[0].kit);
    EXPECT_EQ (rows[0].instrument, -1);
    EXPECT_EQ (rows[0].shelf, -1);
    EXPECT_FALSE (rows[1].on);
    EXPECT_EQ (rows[1].mode, 2);
    EXPECT_EQ (rows[1].instrument, 12);
    EXPECT_EQ (rows[1].shelf, kobu::library::shelfOfInstrument (12));
    EXPECT_TRUE (rows[2].on);
    EXPECT_EQ (rows[2].mode, 1);
    EXPECT_EQ (rows[2].preset, "WARM PAD");
    EXPECT_TRUE (rows[3].anyInstrument);
    EXPECT_EQ (rows[3].mode, 0);
    EXPECT_TRUE (rows[4].on) << "too few fields: untouched";
}

TEST_F (StartupHooksTest, KeepAndSongSettings)
{
    run ({ { "KOBU_KEEP", "BPM" } });
    EXPECT_TRUE (main->getCreateSettings ().keepBpm);
    EXPECT_FALSE (main->getCreateSettings ().keepKey);

    // The unknown section name is skipped, so two sections are lit. The energies go to the lit
    // sections in the order of the section types, not in the order they were named, which is why
    // the checks below depend on whether verse comes before chorus. The 4 has no section left to
    // go to, and 9 fills are limited to 6.
    run ({ { "KOBU_CREATE_SONG", "verse, chorus,nonsense" }, { "KOBU_SONG_ENERGY", "2,5,4" },
        { "KOBU_CREATE_FILLS", "9" } });
    const auto& s = main->getCreateSettings ();
    const auto verse = (size_t)*kobu::library::parseSectionType ("verse");
    const auto chorus = (size_t)*kobu::library::parseSectionType ("chorus");
    for (size_t t = 0; t < s.songLit.size (); ++t)
        EXPECT_EQ (s.songLit[t], t == verse || t == chorus) << t;
    EXPECT_EQ (s.songEnergy[verse], verse < chorus ? 2 : 5);
    EXPECT_EQ (s.songEnergy[chorus], verse < chorus ? 5 : 2);
    EXPECT_EQ (s.fillCount, 6);

    // A value of "0" turns the song off, and the number of fills given beside it is then left
    // unread: it stays at 6 although 1 was asked for.
    run (
        { { "KOBU_CREATE_SONG", "0" }, { "KOBU_SONG_ENERGY", "1,1,1,1,1,1" }, { "KOBU_CREATE_FILLS", "1" } });
    EXPECT_FALSE (main->getCreateSettings ().song);
    EXPECT_EQ (main->getCreateSettings ().fillCount, 6) << "0 ignores the fills";
    EXPECT_EQ (main->getCreateSettings ().songEnergy[verse], s.songEnergy[verse]) << "and the energies";
}

TEST_F (StartupHooksTest, TheCreateRenderWaitsAtLeastHalfASecondAndNeedsAKnownKind)
{
    // A wait shorter than 500 ms is raised to that, and without "@" it is 1500. Kind 4 is unknown,
    // so nothing is booked for it, whatever its delay.
    run ({ { "KOBU_CREATE_RENDER", "2@100" } });
    EXPECT_EQ (dues (clock), (std::multiset<int64_t> { 500 }));
    clock.pending.clear ();
    run ({ { "KOBU_CREATE_RENDER", "3" } });
    EXPECT_EQ (dues (clock), (std::multiset<int64_t> { 1500 }));
    clock.pending.clear ();
    run ({ { "KOBU_CREATE_RENDER", "4@10" } });
    EXPECT_TRUE (clock.pending.empty ());
}

TEST_F (StartupHooksTest, TheRenderHookRendersOrCopiesEveryLoadedPlayerForOneOrTwoOnly)
{
    const auto renders = folder.getChildFile ("renders");
    ASSERT_TRUE (kobu::appDataFolder ().createDirectory ().wasOk ());
    // The render folder is read from this file in the application data folder, so it has to be
    // written before the render page looks for it. Without it the output would not go to the
    // test's own folder.
    ASSERT_TRUE (kobu::appDataFolder ().getChildFile ("render-folder.txt").replaceWithText (renders.getFullPathName ()));
    const auto a = wav ("a.wav");
    run ({ { "KOBU_LOAD", a.getFullPathName () } });
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->players().sampleOf (0) != nullptr; }));

    // Only the first character counts and it must be "1" or "2", so "x1" and " 1" do nothing, but
    // "2x" further down is accepted. The bad values come first because the settings window stays
    // once it has been made, and its absence is what proves that nothing happened.
    for (const char* value : { "", "0", "3", "x1", " 1" })
    {
        run ({ { "KOBU_RENDER", value } });
        EXPECT_EQ (main->getSettingsWindow (), nullptr) << value;
    }

    const struct
    {
        const char* value;
        int choice;
    } cases[] = { { "1", kobu::ui::RenderPage::kRender }, { "2x", kobu::ui::RenderPage::kCopy } };
    for (const auto& c : cases)
    {
        run ({ { "KOBU_RENDER", c.value } });
        ASSERT_NE (main->getSettingsWindow (), nullptr) << c.value;
        auto& page = *main->getSettingsWindow ()->renderPage;
        EXPECT_EQ (page.choices[0], c.choice) << c.value;
        // Just one player has a sample, so just one may be chosen; the empty ones must not be
        // counted.
        EXPECT_EQ (page.chosenCount (), 1) << c.value;
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return page.worker != nullptr && !page.isRunning (); }));
        EXPECT_EQ (page.statusText (), "1 file written") << c.value;
        ASSERT_EQ (page.worker->written.size (), 1);
        EXPECT_EQ (juce::File (page.worker->written[0]).getParentDirectory (), renders);
        // Only the copy can be compared byte for byte with the source; a render is a newly made
        // file.
        if (c.choice == kobu::ui::RenderPage::kCopy)
        {
            juce::MemoryBlock copied, source;
            ASSERT_TRUE (juce::File (page.worker->written[0]).loadFileAsData (copied));
            ASSERT_TRUE (a.loadFileAsData (source));
            EXPECT_EQ (copied, source);
        }
    }
}

TEST_F (StartupHooksTest, TheCreatePanelOpensAndLogsItsGeometry)
{
    kobu::test::LogMark mark;
    run ({ { "KOBU_CREATE_PANEL", "1" } });
    // Opening is posted and the line about the geometry is delayed, so the test needs both the
    // message loop and the clock.
    settle ();
    EXPECT_TRUE (main->getCreatePanel ().isVisible ());
    clock.advanceTo (1500);
    EXPECT_TRUE (mark.has ("create geom: cell 1"));
}

// ---- settings, AI panel and prompts ------------------------------------------------------

TEST_F (StartupHooksTest, PanelHooksWithoutTheSettingsWindowDoNothing)
{
    // These hooks act on a settings window that is already there. They must not create one, so
    // after the posted actions have run there is still none.
    run ({ { "KOBU_VIEW_FOLDER", "2" }, { "KOBU_SORT", "bpm:desc" }, { "KOBU_EDIT_ROW", "0:bpm=120" } });
    settle ();
    EXPECT_EQ (main->getSettingsWindow (), nullptr);
}

/** The vocabulary editors open on the desktop, in the order they opened. */
std::vector<kobu::ui::VocabEditor*> openVocabEditors ()
{
    std::vector<kobu::ui::VocabEditor*> out;
    auto& desktop = juce::Desktop::getInstance ();
    // Each editor sits in a dialog window of its own and is not a child of the main component, so
    // the desktop's list of windows is where they can be found.
    for (int i = 0; i < desktop.getNumComponents (); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            if (auto* editor = dynamic_cast<kobu::ui::VocabEditor*> (dialog->getContentComponent ()))
                out.push_back (editor);
    return out;
}

TEST_F (StartupHooksTest, TheVocabularyHooksOpenConfirmAndRemoveOwnWords)
{
    auto& library = main->getLibrary();
    kobu::test::LogMark mark;
    // Three editors open. The one from KOBU_VOCAB_OPEN is only filled in, "Dusty Keys" is accepted
    // and closes, and "zorbly" is refused because it has a name and nothing else. Two are
    // therefore left, the first with its family 9 limited to 7.
    run ({ { "KOBU_SETTINGS", "4" }, { "KOBU_VOCAB_OPEN", "Instrument :name=bell;family=9" },
        { "KOBU_VOCAB_ADD", "instrument:name=Dusty Keys|genre:name=zorbly" } });
    ASSERT_TRUE (kobu::test::dispatchUntil ([] { return openVocabEditors ().size () == 2; }));
    settle ();
    ASSERT_NE (main->getSettingsWindow (), nullptr);
    EXPECT_NE (library.vocabulary.instrumentNamed ("dustykeys"), nullptr) << "confirmed at once and closed";
    EXPECT_TRUE (mark.has ("vocab: added Dusty Keys, 0 rows moved"));
    const auto open = openVocabEditors ();
    ASSERT_EQ (open.size (), 2u);
    // The one only opened, filled from its prefill; the refused one left open with its error.
    EXPECT_EQ (open[0]->kindNow (), kobu::ui::VocabEditor::ownInstrument);
    EXPECT_EQ (open[0]->nameField ().getText (), "bell");
    EXPECT_EQ (open[0]->familyField ().selectedIndex, 7);
    EXPECT_TRUE (open[0]->error ().isEmpty ());
    EXPECT_EQ (open[1]->kindNow (), kobu::ui::VocabEditor::genreWord);
    EXPECT_EQ (open[1]->error (), "a word is made of at least one genre, style word or tempo");
    // The dialogs are windows on the desktop and would outlive this step, so they are closed and
    // the loop runs until they are really gone.
    for (auto* editor : open)
        editor->close ();
    ASSERT_TRUE (kobu::test::dispatchUntil ([] { return openVocabEditors ().empty (); }));

    // A word is found by its key, so "Dusty Keys" removes "dustykeys", and the log names the key.
    run ({ { "KOBU_VOCAB_REMOVE", "Dusty Keys" } });
    settle ();
    EXPECT_EQ (library.vocabulary.instrumentNamed ("dustykeys"), nullptr);
    EXPECT_TRUE (mark.has ("vocab: removed dustykeys, 0 rows moved"));
}

TEST_F (StartupHooksTest, TheViewTagHookTogglesBandWordsInOrder)
{
    auto& library = main->getLibrary();
    run ({ { "KOBU_VIEW_TAG", "genre:house" } });
    settle ();
    EXPECT_TRUE (library.filter.genres.empty ()) << "no settings window: nothing";
    // Each item toggles one word in one band. House goes in, warm goes into the styles, "house"
    // and ":techno" have no band and are skipped, techno goes in, "Genre" is skipped because band
    // names are compared with their case, and "House " is trimmed and lowered and takes house out
    // again. What stays is techno and warm.
    run ({ { "KOBU_SETTINGS", "4" },
        { "KOBU_VIEW_TAG", "genre:house,style : warm,house,:techno, genre :techno,Genre:disco,genre:House " } });
    settle ();
    EXPECT_EQ (library.filter.genres, (std::vector<std::string> { "techno" }))
        << "the last item took house out again; Genre is no band";
    EXPECT_EQ (library.filter.styles, (std::vector<std::string> { "warm" }));
}

TEST_F (StartupHooksTest, TheSettingsWindowOpensAtThePageAndTheAiSetupSectionFollows)
{
    // Page 40 is limited to 10, and the test turns that page into a tab instead of assuming that
    // the two numbers agree. "0" asks for the setup section to be closed.
    run ({ { "KOBU_SETTINGS", "40" }, { "KOBU_AI_SETUP", "0" } });
    settle ();
    ASSERT_NE (main->getSettingsWindow (), nullptr);
    EXPECT_EQ (main->getSettingsWindow ()->currentTab (),
        main->getSettingsWindow ()->tabOf (kobu::ui::SettingsWindow::Page (10)));
    ASSERT_NE (main->getSettingsWindow ()->aiPanel, nullptr);
    EXPECT_FALSE (main->getSettingsWindow ()->aiPanel->aiSetupOpen);
}

TEST_F (StartupHooksTest, TheStatusDumpWritesEachNoteAndEachDeviceLineOnceAsTheyChange)
{
    const auto file = folder.getChildFile ("status.txt");
    // A relative path is refused. Half a second is enough for several looks, so a file would have
    // appeared in the working directory if the path had been accepted.
    run ({ { "KOBU_STATUS_DUMP", "status.txt" } });
    settle ();
    clock.advanceTo (500);
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory ().getChildFile ("status.txt").exists ()) << "an absolute path only";

    run ({ { "KOBU_STATUS_DUMP", file.getFullPathName () } });
    settle ();
    const auto lines = [&file] { return juce::StringArray::fromLines (file.loadFileAsString ().trimEnd ()); };
    // The first look finds a device line that differs from the empty one it remembers and writes
    // it at once. The empty note matches what is remembered, so it adds no line.
    ASSERT_EQ (lines ().size (), 1);
    EXPECT_EQ (lines ()[0], "device: " + main->deviceLine ());

    // Each note is left standing for several looks, so a dump that wrote on every look would
    // repeat it. The second is shown only after the clock has moved, or the first would be
    // replaced before any look had seen it.
    main->status ().notice ("the first note");
    clock.advanceTo (1000);
    main->status ().notice ("the second note");
    clock.advanceTo (1500);
    EXPECT_EQ (lines (), juce::StringArray ("device: " + main->deviceLine (), "note: the first note", "note: the second note"))
        << "each once, in order; the device line did not change";
}

TEST_F (StartupHooksTest, ThePromptDumpHoldsItsSectionsAndTheWordsOnlyWithARootAndFolder)
{
    const auto file = folder.getChildFile ("dump.txt");
    // The dump is written 1500 ms after its run, so the later runs are read at 3000 and 4500. The
    // section with the words needs a root and a folder with "|" between them: "nofolder" leaves it
    // out, and the spaces round the two paths are trimmed.
    run ({ { "KOBU_PROMPT_DUMP", file.getFullPathName () } });
    EXPECT_FALSE (file.existsAsFile ());
    clock.advanceTo (1500);
    ASSERT_TRUE (file.existsAsFile ());
    const auto text = file.loadFileAsString ();
    for (const char* heading : { "=== tagger system prompt ===\n", "\n\n=== master system prompt ===\n",
             "\n\n=== chords writer system prompt (house sheet) ===\n", "\n\n=== wide digest ===\n",
             "\n\n=== harmony crate sheet ===\n",
             "\n\n=== parseTarget(\"dark triphop for a rainy night\") ===\ngenre=" })
        EXPECT_TRUE (text.contains (heading)) << heading;
    EXPECT_FALSE (text.contains ("=== words sent for"));
    EXPECT_FALSE (text.contains ("\r"));

    run ({ { "KOBU_PROMPT_DUMP", file.getFullPathName () }, { "KOBU_WORDS", "nofolder" } });
    clock.advanceTo (3000);
    EXPECT_FALSE (file.loadFileAsString ().contains ("=== words sent for"));
    run ({ { "KOBU_PROMPT_DUMP", file.getFullPathName () }, { "KOBU_WORDS", " /root | /root/kicks " } });
    clock.advanceTo (4500);
    EXPECT_TRUE (
        file.loadFileAsString ().contains ("\n=== words sent for /root/kicks\n    under /root ===\n"));
}

TEST_F (StartupHooksTest, ThePromptDumpCarriesTheTaggersTextsForAFolder)
{
    const auto root = folder.getChildFile ("Library");
    const auto kicks = root.getChildFile ("Deep Kicks");
    kicks.getChildFile ("Sub").createDirectory ();
    // The names mix upper and lower case to show that the order ignores it: Kick A, kick b, Kick
    // C. The fourth kick is past the limit of three, and the text file is no sample.
    for (const char* name : { "Kick A.wav", "kick b.wav", "Kick C.aif", "kick d.wav", "notes.txt" })
        kicks.getChildFile (name).replaceWithText ("x");
    // Its name would come first if the subfolder were mixed in with the folder's own files, so its
    // absence from the batch shows that it is not.
    kicks.getChildFile ("Sub").getChildFile ("a first.wav").replaceWithText ("x");
    const auto file = folder.getChildFile ("dump.txt");
    run ({ { "KOBU_PROMPT_DUMP", file.getFullPathName () },
        { "KOBU_WORDS", root.getFullPathName () + "|" + kicks.getFullPathName () } });
    clock.advanceTo (1500);
    const auto text = file.loadFileAsString ();
    EXPECT_TRUE (text.contains ("=== tagger system prompt ===\nYou are a music sample librarian."));
    EXPECT_FALSE (text.contains ("not in this build"));
    EXPECT_TRUE (text.contains ("    under " + root.getFullPathName () + " ===\nLibrary Deep Kicks\n"));
    const auto batch = text.fromFirstOccurrenceOf ("(first three files) ===\n", false, false);
    EXPECT_TRUE (batch.startsWith ("# Library Deep Kicks\n1 Kick A")) << batch;
    EXPECT_TRUE (batch.contains ("\n2 kick b")) << batch;
    EXPECT_TRUE (batch.contains ("\n3 Kick C")) << batch;
    EXPECT_FALSE (batch.contains ("kick d"));
    EXPECT_FALSE (batch.contains ("first"));
}

TEST_F (StartupHooksTest, AnalyzeWithNoWindowOpenedMakesThePanelAndRunsWithoutShowingIt)
{
    const auto pack = folder.getChildFile ("Pack");
    pack.createDirectory ();
    pack.getChildFile ("kick hit.wav").replaceWithText ("x");
    pack.getChildFile ("bass loop.wav").replaceWithText ("x");
    ASSERT_EQ (main->getSettingsWindow (), nullptr);
    run ({ { "KOBU_ANALYZE", pack.getFullPathName () } });
    settle ();
    // The hook looks every 100 ms of simulated time whether the panel's settings are unlocked, so
    // the clock moves in the same steps. The short settle() lets real work go on between the
    // looks. The loop ends as soon as both files are in the library.
    for (int ms = 100; ms <= 2000 && main->getLibrary ().size () < 2; ms += 100)
    {
        clock.advanceTo (ms);
        settle (20);
    }
    ASSERT_NE (main->getSettingsWindow (), nullptr);
    // The settings window is made because the panel lives in it, but starting an analysis this way
    // must not bring it up.
    EXPECT_FALSE (main->getSettingsWindow ()->isVisible ()) << "no window is shown for it";
    auto* panel = main->getSettingsWindow ()->aiPanel;
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->chosenFolder (), pack.getFullPathName ());
    ASSERT_TRUE (kobu::test::dispatchUntil ([panel] { return ! panel->runGoingNow () && panel->statusText ().contains ("tagged"); }));
    EXPECT_EQ (main->getLibrary ().size (), 2u);
    EXPECT_TRUE (panel->statusText ().startsWith ("2 tagged")) << panel->statusText ();
}

TEST_F (StartupHooksTest, AnalyzeStartsOneRunAndAnalyzeAllSendsEveryFile)
{
    run ({ { "KOBU_SETTINGS", "4" } });
    settle ();
    ASSERT_NE (main->getSettingsWindow (), nullptr);
    auto* panel = main->getSettingsWindow ()->aiPanel;
    ASSERT_NE (panel, nullptr);
    panel->onShown ();
    // Unlocking finishes later, through the message loop. Waiting for it here means that the hook
    // starts the run at its first look, so a single settle() is enough further down.
    ASSERT_TRUE (kobu::test::dispatchUntil ([panel] { return panel->isUnlocked (); }));
    std::vector<bool> resends;
    kobu::ui::AiTagger::DoneFn finish;
    // Stands in for the real tagger: it notes whether every file is to be sent again, keeps the
    // function that ends the run, and returns true as a run that has started. Nothing is sent
    // anywhere.
    panel->setTaggerForTests (
        [&] (const juce::File&, bool resend, kobu::ui::AiTagger::RowsFn, kobu::ui::AiTagger::RowsFn,
            kobu::ui::AiTagger::ProgressFn, kobu::ui::AiTagger::DoneFn done, kobu::ui::AiTagger::RowsFn)
        {
            resends.push_back (resend);
            finish = std::move (done);
            return true;
        },
        {});
    const auto pack = folder.getChildFile ("Pack");
    pack.createDirectory ();
    run ({ { "KOBU_ANALYZE", pack.getFullPathName () } });
    settle ();
    EXPECT_EQ (resends, std::vector<bool> { false });
    EXPECT_EQ (panel->chosenFolder (), pack.getFullPathName ());
    ASSERT_TRUE (finish);
    // Ends the first run, which would otherwise still count as going when the second is asked for.
    finish ({});
    // The second variable counts by being present, not by its text, so even an empty value asks
    // for every file to be sent again.
    run ({ { "KOBU_ANALYZE", pack.getFullPathName () }, { "KOBU_ANALYZE_ALL", "" } });
    settle ();
    EXPECT_EQ (resends, (std::vector<bool> { false, true }));
}

TEST_F (StartupHooksTest, TheTagBenchPrintsItsReportLine)
{
    testing::internal::CaptureStdout ();
    run ({ { "KOBU_TAG_BENCH", "  " } });
    // The report does not come through the message loop, so the test sleeps and watches the log,
    // for at most 10 seconds. The further 100 ms let the printed line arrive before the capture
    // ends.
    const auto until = juce::Time::getMillisecondCounter () + 10000;
    while (!kobu::readDiagnostics ().contains ("bench ") && juce::Time::getMillisecondCounter () < until)
        juce::Thread::sleep (10);
    juce::Thread::sleep (100);
    const auto out = testing::internal::GetCapturedStdout ();
    // No folder: no request, and the settings' tagger model.
    EXPECT_EQ (out, juce::String::fromUTF8 ("bench OpenAI gpt-6-luna: 0 files under  \xc2\xb7 no audio files\n")
                        .toStdString ());
}
} // namespace

// ---- gestures through the main component ------------------------------------------

namespace
{
TEST_F (StartupHooksTest, ATapOnANoteCardWritesANoteThroughTheRoll)
{
    main->setBounds (0, 0, MainComponent::kWidth, MainComponent::kHeight);
    // A card shows a piano roll only for a player that plays notes, so the mode is set and the row
    // refreshed before the roll is opened. The roll also needs a width, since the tap is given as
    // fractions of its size.
    player (0).mode.store (kobu::ModeSynth);
    auto& row = main->stripRow (0);
    row.refresh ();
    row.showRoll (true);
    ASSERT_NE (row.pianoRoll (), nullptr);
    ASSERT_GT (row.pianoRoll ()->getWidth (), 0);
    run ({ { "KOBU_CARD_TAP", "0:0.6:0.5" } });
    EXPECT_TRUE (row.pianoRoll ()->noteList ().empty ()) << "posted";
    settle ();
    EXPECT_EQ (row.pianoRoll ()->noteList ().size (), 1u);
    // An item without its third field is dropped, so the count stays at 1.
    run ({ { "KOBU_CARD_TAP", "0:0.6" } });
    settle ();
    EXPECT_EQ (row.pianoRoll ()->noteList ().size (), 1u) << "too few fields";
}

TEST_F (StartupHooksTest, ADoubleTapOnASliceWaveformAddsAManualSlice)
{
    main->setBounds (0, 0, MainComponent::kWidth, MainComponent::kHeight);
    // At 48 kHz these frames last 4 seconds.
    const auto a = wav ("slices.wav", 4 * 48000); // long enough for the slice grid to fall near the tap
    run ({ { "KOBU_LOAD", a.getFullPathName () } });
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->players().sampleOf (0) != nullptr; }));
    // This goes in a run of its own after the wait, because the load has to finish before the
    // player has a waveform to cut. Manual slicing is what lets a double tap add a cut, and the
    // engine view is what shows the waveform.
    run ({ { "KOBU_SLICE", "0:man" }, { "KOBU_CARD_VIEW", "0:engine" } });
    ASSERT_EQ (player (0).mode.load (), kobu::ModeSlice);
    const auto before = main->players().manualSlicesOf (0).size ();
    run ({ { "KOBU_SLICE_TAP", "0:0.5:0.5" } });
    settle ();
    // The slices are counted before and after, since switching to manual slicing may have left
    // some there already. The new one only has to be within 0.05 of the place that was tapped.
    ASSERT_EQ (main->players().manualSlicesOf (0).size (), before + 1);
    bool near = false;
    for (float x : main->players().manualSlicesOf (0))
        near = near || std::abs (x - 0.5f) < 0.05f;
    // Gathers the positions for the failure message only.
    juce::String shown;
    for (float x : main->players().manualSlicesOf (0))
        shown << x << " ";
    EXPECT_TRUE (near) << shown;
}
} // namespace

namespace
{
TEST_F (StartupHooksTest, APitchDragMovesTheStripsTransposeByTheAskedChange)
{
    main->setBounds (0, 0, MainComponent::kWidth, MainComponent::kHeight);
    ASSERT_TRUE (main->stripRow (1).controlRow ().pitchField->isVisible ());
    // The first item asks for a change of 3 on row 1. The second names the same row without a
    // change and is dropped, so the strip still ends at 3 and not elsewhere. The drag goes through
    // the pitch field, which is why the field must be visible, and 0.07 allows for the steps of a
    // drag.
    run ({ { "KOBU_CARD_PITCH", " 1:3 ,1" } });
    settle ();
    EXPECT_NEAR (player (1).pitchSemitones.value.load (), 3.0f, 0.07f);
    EXPECT_FLOAT_EQ (player (0).pitchSemitones.value.load (), 0.0f);
}
} // namespace

namespace
{
TEST_F (StartupHooksTest, TheWindowRunsTheStepsOnTheProcessEnvironmentAndNoneWithoutThem)
{
    ::setenv ("KOBU_PITCH", "1.5,-2", 1);
    // The variable is set in both rounds, and only the steps differ. With them the pitches arrive;
    // without them they stay at 0, which shows that the component reads no hook variables of its
    // own accord.
    for (const bool given : { true, false })
    {
        SCOPED_TRACE (given ? "steps given" : "no steps");
        kobu::test::QuietRig other;
        // Both rounds start from a known 0, so an unchanged value can be told from one set by a
        // hook.
        for (int r = 0; r < MainComponent::kRows; ++r)
            other.engine.strip (r).pitchSemitones.value.store (0.0f);
        MainComponent::Seams seams;
        if (given)
            seams.steps = processSteps ();
        auto built = std::make_unique<MainComponent> (other, std::move (seams));
        EXPECT_FLOAT_EQ (other.engine.strip (0).pitchSemitones.value.load (), given ? 1.5f : 0.0f);
        EXPECT_FLOAT_EQ (other.engine.strip (1).pitchSemitones.value.load (), given ? -2.0f : 0.0f);
        // Deleted here, before the rig it was built on goes out of scope.
        built.reset ();
    }
    ::unsetenv ("KOBU_PITCH");
}
} // namespace
