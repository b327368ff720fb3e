// The progression options of the MCP: the plan's list with the table's
// choices, installing a list, stepping through it (waiting for the armed
// scene), the master's own choice, and the block in the project file; the
// loop re-picks of the options (which strips get picks, the decodes on the
// option pool, counted through the test's decoder, the swap through the
// scene ring and its landing), the master's crate loops and the chord
// screen's queued mark.

#include "passes/HearingTesting.h"
#include "producer/TrackBuildTesting.h"
#include "project/ProjectFile.h"
#include "shell/MainComponentTesting.h"
#include "strips/LoopRepicks.h"
#include "strips/MasterProgression.h"
#include "strips/SongOptionsTesting.h"

#include "kobu/HearingFiles.h"
#include "kobu/LaunchOption.h"
#include "kobu/SampleLoader.h"
#include "kobu/harmony/Progressions.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/SampleMapFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace
{
using kobu::test::LogMark;
using Mcp = kobu::SessionData::Mcp;

using kobu::test::threeOptions;

// Fixture for lists that are installed and stepped through directly. It keeps the real decoder, so
// a pick's path that is not on disk simply lands empty. Tests that count or hold decodes use
// RepicksTest further down.
class OptionsTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so the fake maker is already in place when that builds the
        // component. showKey has to come after it, since main is not usable earlier.
        listenModel = kobu::test::fakeModelMaker (ear);
        MainComponentFixture::SetUp();
        main->getMasterBar().showKey (0, "major"); // the written root: chords shown as written
    }
    Mcp& mcp() { return main->projectBlocks().mcp; }
    kobu::ui::BuildState& build() { return main->builder().buildState(); }
    // Renders one block of 512 frames in the test's own thread. The audio side takes a queued
    // snapshot only when a block runs, so a test decides exactly when the scene ring empties.
    void block()
    {
        rig.prepareForDevice (48000.0, 512, 0, 0, "test");
        std::vector<float> l (512), r (512);
        rig.render (nullptr, 0, l.data(), r.data(), 512, nullptr, nullptr);
    }
    std::shared_ptr<kobu::test::FakeEar> ear = std::make_shared<kobu::test::FakeEar>();
};

TEST_F (OptionsTest, InstallingAListReplacesTheBlockAndLogsWhatPlaysInTheKeyThatSounds)
{
    // A LogMark remembers where the log stands when it is made, and lines() gives what was written
    // since. Each check therefore makes its own mark just before the call it watches.
    LogMark nothing;
    main->songOptions().setProgressionOptions ({}, "nothing");
    EXPECT_TRUE (mcp().options.empty());
    EXPECT_TRUE (nothing.lines().isEmpty());

    // Nine semitones up and three down reach the same pitch class. In the log line below, Am (9)
    // becomes 9 - 3 = 6, F#m, and G (7) becomes 4, E.
    main->getMasterBar().showKey (9, "major"); // nine above the written root: shown three lower
    auto list = threeOptions();
    // Out of range for three options, so the install has to bring it down to index 2.
    list.chosen = 7;
    // A waiting index left from an earlier list. It would point into a list that no longer exists,
    // so an install must reset it to -1.
    build().waitingMcpOption = 1;
    const int generation = build().progressionGeneration;
    LogMark log;
    main->songOptions().setProgressionOptions (list, "a reason");
    EXPECT_EQ (mcp().chosen, 2) << "clamped to the list";
    EXPECT_TRUE (kobu::harmony::sameProgression (mcp().track, list.options[2].track));
    EXPECT_EQ (build().waitingMcpOption, -1);
    EXPECT_EQ (build().progressionGeneration, generation + 1);
    EXPECT_TRUE (log.lines().contains (
        "mcp: B (fitted to the leader's line), 3 options -- a reason -- [ONE | TWO | THREE] -- plays F#m(4) E(4)"))
        << log.lines().joinIntoString ("\n");

    // An empty list later leaves the options in force.
    main->songOptions().setProgressionOptions ({}, "nothing");
    // Installing nothing is not a way to clear the block: the three options stay.
    EXPECT_EQ (mcp().options.size(), 3u);

    EXPECT_STREQ (kobu::ui::SongOptionsController::sourceName (1), "A (the chord loop, locked)");
    EXPECT_STREQ (kobu::ui::SongOptionsController::sourceName (3), "C (the library, the producer's pick first)");
    EXPECT_STREQ (kobu::ui::SongOptionsController::sourceName (7), "none");
    // A root of -1 means no chord and prints as N.C. The second span is cut to 1.5 beats to show
    // that fractions are printed, while whole beats appear without a decimal point.
    auto text = kobu::test::chordTrack ({ { 2, "m7" }, { -1, "" } }, 2, 1);
    text.spans[1].beats = 1.5;
    EXPECT_EQ (kobu::ui::SongOptionsController::chordsText (text, 0), " Dm7(4) N.C.(1.5)");
    EXPECT_EQ (kobu::ui::SongOptionsController::chordsText ({}, 3), "");
}

TEST_F (OptionsTest, StepsStopAtTheEndsAndApplyAtOnceOrOnTheLaunchBar)
{
    // With one option both arrows are at an end, so neither step may log or change anything.
    auto single = threeOptions();
    single.options.resize (1);
    main->songOptions().setProgressionOptions (single, "one");
    LogMark none;
    main->songOptions().stepProgressionOption (1);
    main->songOptions().stepProgressionOption (-1);
    EXPECT_TRUE (none.lines().isEmpty());

    main->songOptions().setProgressionOptions (threeOptions(), "three");
    LogMark first;
    main->songOptions().stepProgressionOption (-1);
    EXPECT_TRUE (first.lines().isEmpty()) << "< on the first option";
    // Taken after the refused step, so the +1 below belongs to the one step that applies.
    const int generation = build().progressionGeneration;
    main->songOptions().stepProgressionOption (1);
    EXPECT_EQ (mcp().chosen, 1);
    EXPECT_TRUE (kobu::harmony::sameProgression (mcp().track, mcp().options[1].track));
    EXPECT_EQ (build().progressionGeneration, generation + 1);
    // The log counts options from one while chosen counts from zero, so index 1 is "option 2". The
    // transport is stopped here, hence "at once" and no bar number.
    EXPECT_TRUE (first.lines().contains ("mcp: option 2 of 3 (the > arrow) -- TWO -- F(4) C(4) -- at once"))
        << first.lines().joinIntoString ("\n");

    rig.transport.prepare (48000.0);
    rig.transport.setTempo (120.0);
    rig.transport.setPlaying (true);
    // No audio block runs in this test, so the pending tempo is taken by hand.
    rig.transport.takePendingTempo();
    // Read before the step. The position does not move without rendered blocks, so the step works
    // out the same bar and the log line can be compared exactly.
    const auto bar = rig.transport.launchBar (rig.transport.getPosition());
    LogMark playing;
    main->songOptions().stepProgressionOption (1);
    EXPECT_TRUE (playing.lines().contains ("mcp: option 3 of 3 (the > arrow) -- THREE -- Am(4) G(4) -- on bar "
                                           + juce::String (bar)))
        << playing.lines().joinIntoString ("\n");
    LogMark last;
    main->songOptions().stepProgressionOption (1);
    EXPECT_TRUE (last.lines().isEmpty()) << "> on the last option";
    EXPECT_EQ (mcp().chosen, 2);
}

TEST_F (OptionsTest, AnOptionThatChangesAStripWaitsForTheArmedScene)
{
    auto list = threeOptions();
    // Option 2 puts another loop on player 3; option 3 changes no strip.
    list.loopPick.resize (3);
    // Picks are indexed by option, then by player, both from zero: [1][2] is option 2 on player 3.
    // The empty rows of options 1 and 3 mean that those options change no strip.
    list.loopPick[1].resize (3);
    list.loopPick[1][2] = { "/loops/other.wav", 0.0f };
    main->songOptions().setProgressionOptions (list, "picks");
    // The pick's file is not there: its decode lands empty, and counts as in.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->songOptions().optionLoopsReady (1); }));
    // An empty scene is enough to make the ring busy. It stays queued until block() runs, which
    // keeps the option waiting for as long as the test needs.
    ASSERT_TRUE (rig.engine.pushOption (kobu::makeOption()));
    ASSERT_TRUE (rig.engine.optionQueued.load());

    LogMark log;
    main->songOptions().stepProgressionOption (1);
    // A waiting option is only noted: chosen and what plays stay as they are until it is applied.
    EXPECT_EQ (mcp().chosen, 0);
    EXPECT_EQ (build().waitingMcpOption, 1);
    EXPECT_EQ (log.lines(), juce::StringArray { "mcp: option 2 waits for the armed scene" });
    EXPECT_EQ (main->getMasterBar().chordScreen().progressionIndex, 1) << "the screen shows the one waiting";
    // landRetune is the poll that applies a waiting option. Called while the scene is still
    // queued, it must leave the option waiting and may not drop it.
    main->lead().landRetune();
    EXPECT_EQ (build().waitingMcpOption, 1) << "the scene is still armed";

    block(); // the audio thread takes the snapshot
    ASSERT_FALSE (rig.engine.optionQueued.load());
    LogMark waited;
    // The ring is empty now, so the same call applies the option. The log says "it waited" where a
    // direct step names the arrow.
    main->lead().landRetune();
    EXPECT_EQ (build().waitingMcpOption, -1);
    EXPECT_EQ (mcp().chosen, 1);
    EXPECT_TRUE (waited.has ("mcp: option 2 of 3 (it waited) -- TWO --"));

    // A step while one waits starts from it; an option that changes no strip goes at once.
    main->songOptions().setProgressionOptions (list, "again");
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->songOptions().optionLoopsReady (1); }));
    ASSERT_TRUE (rig.engine.pushOption (kobu::makeOption()));
    main->songOptions().stepProgressionOption (1);
    ASSERT_EQ (build().waitingMcpOption, 1);
    LogMark onward;
    // The step counts from the waiting index 1, not from chosen, which is still 0, and so reaches
    // 2. Option 3 has no picks, so it applies although the scene is still queued, and the waiting
    // mark is cleared.
    main->songOptions().stepProgressionOption (1);
    EXPECT_EQ (build().waitingMcpOption, -1);
    EXPECT_EQ (mcp().chosen, 2);
    EXPECT_TRUE (onward.has ("mcp: option 3 of 3 (the > arrow) -- THREE --"));
    // Takes the scene that is still in the ring.
    block();
}

TEST_F (OptionsTest, APlansListPutsItsOwnChordsFirstAndTheTablesOtherChoicesAfter)
{
    auto plan = kobu::test::examplePlan();
    const auto scale = kobu::library::requestScale (plan.request);
    ASSERT_TRUE (scale.has_value());
    const auto table = kobu::harmony::libraryOptions ("", plan.progressionQuery, *scale, 5);
    // The test picks table[2] below, so it needs at least three rows to go on.
    ASSERT_GE (table.size(), 3u);

    // A row of the table: option 1 takes its name and the row is listed once.
    const auto& row = table[2];
    // The source text and the id both name the row. That is what makes the block report source 3
    // and lets option 1 borrow the row's name instead of a generic one.
    plan.progressionSource = "library " + row.id;
    plan.progressionId = row.id;
    auto block = kobu::ui::SongOptionsController::optionsFromSheet (plan);
    EXPECT_EQ (block.source, 3);
    ASSERT_FALSE (block.options.empty());
    // The limit of five includes the plan's own option.
    EXPECT_LE (block.options.size(), 5u);
    EXPECT_EQ (block.options[0].id, row.id);
    EXPECT_EQ (block.options[0].name, row.name);
    EXPECT_EQ (block.options[0].why, plan.progressionSource);
    // The row is both the plan's choice and a row of the table, so without the check for
    // duplicates it would be offered twice.
    EXPECT_EQ (std::count_if (block.options.begin(), block.options.end(), [&] (const auto& o) { return o.id == row.id; }), 1);
    EXPECT_TRUE (kobu::harmony::sameProgression (block.track, block.options[0].track));
    for (size_t i = 1; i < block.options.size(); ++i)
        EXPECT_EQ (block.options[i].track.key.tonic, block.options[0].track.key.tonic) << "the plan's key record";

    // The brief's own chords that a choice also plays: that choice is left out.
    plan = kobu::test::examplePlan();
    plan.progressionSource = "the brief";
    const auto tonic = kobu::ui::AiProducer::sheetKey (plan).tonic;
    plan.progression.clear();
    for (const auto& span : table[0].track.spans)
    {
        kobu::harmony::Chord c;
        // A plan's chord holds its root as semitones above the tonic. In C++ the remainder keeps
        // the sign, so 12 is added before the second one: root 0 with tonic 9 gives -9, then 3.
        c.root = ((span.root - tonic) % 12 + 12) % 12;
        c.quality = span.quality;
        // The plan's chords have whole beats, so a fraction is cut off here. The rebuilt chords
        // may then differ from the row's, which is why the check further down is made only when
        // both are the same progression.
        c.beats = (int) span.beats;
        plan.progression.push_back (c);
    }
    block = kobu::ui::SongOptionsController::optionsFromSheet (plan);
    ASSERT_FALSE (block.options.empty());
    // Chords that come from no table row get the fixed id "sheet" and a generic name.
    EXPECT_EQ (block.options[0].id, "sheet");
    EXPECT_EQ (block.options[0].name, "THE BRIEF'S");
    if (kobu::harmony::sameProgression (block.options[0].track, table[0].track))
    {
        for (const auto& o : block.options)
            EXPECT_NE (o.id, table[0].id);
    }

    // A request that states no key: the plan's own option alone; no chords: no list.
    plan.request.root.reset();
    plan.request.scale.reset();
    EXPECT_EQ (kobu::ui::SongOptionsController::optionsFromSheet (plan).options.size(), 1u);
    // With the chords gone as well there is nothing to put first, and the result is an empty list,
    // which the install ignores.
    plan.progression.clear();
    EXPECT_TRUE (kobu::ui::SongOptionsController::optionsFromSheet (plan).options.empty());
}

TEST_F (OptionsTest, AChordPartMasterMakesItsPartOnceAndNothingNewInstallsNothing)
{
    // A SYNTH playing chords: Am for two bars, then F.
    std::vector<kobu::Note> notes;
    // Notes are written as start beat, length in beats, semitones from 60 and velocity. A at 57
    // becomes -3, and 8 beats are two bars of four. The second loop starts at beat 8 with F, A and
    // C.
    for (const int p : { 57, 60, 64 })
        notes.push_back ({ 0.0, 8.0, p - 60, 0.8f });
    for (const int p : { 53, 57, 60 })
        notes.push_back ({ 8.0, 8.0, p - 60, 0.8f });
    rig.engine.strip (6).mode.store (kobu::ModeSynth);
    main->players().setPlayerNotes (6, notes);
    // Becoming the master with the chord progression role is what turns the part into an option;
    // putting the notes on the player alone does not install a list here.
    main->lead().setMasterFromCreate (6, (int) kobu::library::Anchor::ChordProgression);
    ASSERT_EQ (mcp().options.size(), 1u);
    EXPECT_EQ (mcp().options[0].name, "THE PART");
    EXPECT_EQ (mcp().source, 2);
    // Records which notes the list was made from, by the player's index from zero.
    EXPECT_EQ (main->projectBlocks().master.heardFrom, "notes:6");

    const int generation = build().progressionGeneration;
    LogMark log;
    // Both calls go over the same part again. The list they arrive at equals the one in force, so
    // neither the generation nor the log may move; a needless install would also reset a waiting
    // option.
    main->lead().chooseMasterProgression (true);
    main->lead().listenToMaster (true);
    EXPECT_EQ (build().progressionGeneration, generation) << "the same list is not installed again";
    EXPECT_FALSE (log.has ("mcp: "));

    // Once options exist, a chord part makes none of its own.
    main->songOptions().setProgressionOptions (threeOptions(), "other");
    // The part is still there and would give a list of one. Three options left over show that the
    // list in force wins.
    main->lead().listenToMaster (true);
    EXPECT_EQ (mcp().options.size(), 3u);
}

TEST_F (OptionsTest, AFakeHeardLineMasterOffersTheFakeTracks)
{
    // The bar separates options and the dot separates the chords within one, so this text gives
    // three options of two chords each. The first is the Am and F that the log line reports as
    // playing.
    build().fakeHearings = kobu::harmony::parseFakeHearing ("Am.F|C.G|Dm.Em");
    build().fakeVoicing = 1;
    rig.engine.strip (6).mode.store (kobu::ModeSynth);
    main->lead().setMaster (6);
    ASSERT_EQ (mcp().options.size(), 3u);
    EXPECT_EQ (mcp().options[2].name, "FAKE 3");
    EXPECT_TRUE (kobu::readDiagnostics().contains ("mcp: B (fitted to the leader's line), 3 options -- the fake ears, "
                                                   "3 options -- [FAKE 1 | FAKE 2 | FAKE 3] -- plays Am(4) F(4)"));
    build().fakeHearings.clear();
    build().fakeVoicing.reset();
}

TEST_F (OptionsTest, AFullBlockSurvivesTheProjectFile)
{
    auto list = threeOptions();
    list.options[1].why = "because";
    list.chosen = 1;
    list.loopPick.resize (3);
    // Only option 3 has a row, and only its fifth entry a path. The file must keep the empty
    // places before it, or the pick would come back on another option or player.
    list.loopPick[2].resize (5);
    list.loopPick[2][4] = { "/loops/keys.wav", -2.0f };
    main->songOptions().setProgressionOptions (list, "saved");
    // Writes the captured session to text and reads it into a fresh SessionData, so nothing can
    // match merely because both sides share an object.
    const auto text = kobu::projectfile::projectJson (main->project().captureSession());
    kobu::SessionData read;
    juce::String error;
    ASSERT_TRUE (kobu::projectfile::parseProject (text, read, error)) << error;
    const auto& a = mcp();
    const auto& b = read.mcp;
    EXPECT_EQ (b.source, a.source);
    EXPECT_EQ (b.chosen, a.chosen);
    EXPECT_TRUE (kobu::ui::building::sameOptionList (a, b));
    EXPECT_TRUE (kobu::harmony::sameProgression (b.track, a.track));
    ASSERT_EQ (b.options.size(), 3u);
    EXPECT_EQ (b.options[1].why, "because");
    ASSERT_EQ (b.loopPick.size(), 3u);
    // At least five, because a row may be longer than the entries that were set; the position of
    // the pick is what counts.
    ASSERT_GE (b.loopPick[2].size(), 5u);
    EXPECT_EQ (b.loopPick[2][4].path, "/loops/keys.wav");
    EXPECT_FLOAT_EQ (b.loopPick[2][4].pitch, -2.0f);
}
} // namespace

namespace
{
using Entry = kobu::ui::wholeplayer::CrateEntry;

constexpr int kLeads = 14; // a pitched shelf

/** Counts the decodes, on the pool's thread, and can hold them or fail a path. */
struct CountingDecoder
{
    // Guards calls, which pool threads write and the test thread reads. total and hold are atomic
    // and need no lock. failing is a plain string that the pool reads, so set it before the
    // install that starts the decodes.
    std::mutex lock;
    std::map<std::string, int> calls;
    std::atomic<int> total { 0 };
    std::atomic<bool> hold { false };
    std::string failing;

    // The returned function keeps a pointer to this object, so the object must outlive every
    // decode that uses it.
    kobu::ui::SongOptionsController::OptionDecoder decoder()
    {
        return [this] (const juce::String& path) -> std::shared_ptr<const kobu::SampleData> {
            // Waits before taking the lock, so of() can still be called while decodes are held.
            // The sleep keeps a held thread from spinning.
            while (hold.load())
                juce::Thread::sleep (2);
            {
                std::lock_guard<std::mutex> g (lock);
                ++calls[path.toStdString()];
            }
            // Raised before the file is loaded and before the result lands. A total of 1 says that
            // a decode was let through, not that its loop has arrived.
            ++total;
            if (path.toStdString() == failing)
                return nullptr;
            return kobu::loadSampleData (path);
        };
    }
    // Looks the path up with find, since operator[] would add an entry of zero for a path that was
    // only asked about.
    int of (const std::string& path)
    {
        std::lock_guard<std::mutex> g (lock);
        const auto it = calls.find (path);
        return it == calls.end() ? 0 : it->second;
    }
};

class RepicksTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        listenModel = kobu::test::fakeModelMaker (ear);
        MainComponentFixture::SetUp();
        // Installed as soon as main exists and before a list is, so every decode a test causes
        // passes through the counter.
        main->songOptions().setOptionDecoderForTests (decodes.decoder());
        main->getMasterBar().showKey (0, "major");
    }
    void TearDown() override
    {
        // A held decode loops until this flag drops, so it is released first, even when a test
        // stopped early at a failed assertion. Otherwise a pool thread would still be waiting
        // while the fixture is taken down.
        decodes.hold = false;
        MainComponentFixture::TearDown();
    }
    Mcp& mcp() { return main->projectBlocks().mcp; }
    /** One block of the audio thread: it takes a queued snapshot. */
    void block()
    {
        rig.prepareForDevice (48000.0, 512, 0, 0, "test");
        std::vector<float> l (512), r (512);
        rig.render (nullptr, 0, l.data(), r.data(), 512, nullptr, nullptr);
    }
    kobu::ui::BuildState& build() { return main->builder().buildState(); }

    /** A C major leads loop in the library, written to disk, heard (a map
        with notes) or not. */
    std::string leadsLoop (const juce::String& name, bool heard, int instrument = kLeads, bool keyed = true)
    {
        const auto file = wav (name, 96000);
        kobu::library::SampleTags row;
        row.path = file.getFullPathName().toStdString();
        row.instrument = { instrument, 0.95f, kobu::library::TagSource::user };
        row.kind = { 0, 1.0f, kobu::library::TagSource::user };
        // Without root and scale the row states no key, which is one of the reasons a strip gets
        // no pick.
        if (keyed)
        {
            row.root = { "C", 0.95f, kobu::library::TagSource::user };
            row.scale = { "major", 0.95f, kobu::library::TagSource::user };
        }
        row.bpm = { 120, 0.95f, kobu::library::TagSource::user };
        main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });
        if (heard)
        {
            kobu::harmony::SampleMap map;
            map.name = name.toStdString();
            // The numbers agree with each other: 8 beats at 120 BPM, half a second each, are the 4
            // seconds below, and fill two bars of four.
            map.tempo.bpm = 120;
            map.tempo.beats = 8;
            map.tempo.lengthOk = true;
            map.seconds = 4.0;
            for (int bar = 0; bar < 2; ++bar)
            {
                kobu::harmony::SampleMap::Bar b;
                b.bar = bar + 1;
                b.beats.resize (4);
                map.bars.push_back (b);
            }
            // One note on each beat, C (60) on the even ones and E (64) on the odd ones. Both
            // belong to C major, so a re-pick within that key needs no shift of pitch.
            for (int beat = 0; beat < 8; ++beat)
                map.notes.push_back ({ (double) beat, 1.0, beat % 2 == 0 ? 60 : 64, 0.8, 0 });
            const auto file = kobu::harmony::sampleMapFile (kobu::hearingKey (row.path));
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (file.replaceWithText (kobu::harmony::writeSampleMap (map)));
        }
        return row.path;
    }

    /** Player p plays `present` from a crate of it and `others` (all LOOP, by a build). */
    void playCrate (int p, const std::string& present, std::vector<std::string> others, bool byHand = false)
    {
        // loadStrip takes a place on the visible screen of eight, while the engine and the crate
        // take the player's index. Player 9 is therefore screen 1, place 1. The first screen is
        // brought back at the end.
        main->setScreen (p / 8);
        main->players().loadStrip (p % 8, juce::String::fromUTF8 (present.c_str()), byHand,
                         kobu::loadSampleData (juce::String::fromUTF8 (present.c_str())));
        rig.engine.strip (p).mode.store (kobu::ModeLoop);
        // The loop that plays is itself an entry of the crate, so "others" alone decides whether
        // there is anything to swap to.
        std::vector<Entry> crate { { present, 0, false } };
        for (auto& o : others)
            crate.push_back ({ o, 0, false });
        main->players().setCrateForTests (p, std::move (crate));
        main->setScreen (0);
    }

    /** Player 3 plays an unheard loop from a crate whose other loop is heard: (present, other). */
    std::pair<std::string, std::string> playingWithAHeardOther()
    {
        const auto present = leadsLoop ("present.wav", false);
        const auto other = leadsLoop ("other.wav", true);
        playCrate (2, present, { other });
        return { present, other };
    }

    bool decoded (const std::string& path)
    {
        // Waits for an entry under the path, whatever it holds: a loop that failed to decode lands
        // as a null entry and ends the wait as well.
        return kobu::test::dispatchUntil ([&] { return main->songOptions().mcpLoopsForTests().count (path) > 0; });
    }

    std::shared_ptr<kobu::test::FakeEar> ear = std::make_shared<kobu::test::FakeEar>();
    // The decoder on the pool points into this member, and members of a derived class are
    // destroyed before those of its base. The decodes must therefore be finished by the end of
    // TearDown.
    CountingDecoder decodes;
};
} // namespace

// ---- the lane of a swap ---------------------------------------------------------------------

TEST (RepickSettingsTest, TheWholeFileFromNoSeatAtTheStatedTempoOrTheTransports)
{
    // The markers, seat, tempo flag and length are given values that a re-pick has to replace, so
    // one that is merely copied shows up below. Only the mode is meant to carry over.
    kobu::SessionData::Player captured;
    captured.markerL = 0.3f;
    captured.markerS = 0.2f;
    captured.markerE = 0.7f;
    captured.loopSeat = 3;
    captured.loopSeatApplied = 2;
    captured.bpmManual = true;
    captured.loopLengthBarsX100 = 400;
    captured.mode = kobu::ModeLoop;
    const auto fourSeconds = kobu::test::toneSample (4.0);
    auto rateless = std::make_shared<kobu::SampleData> (*fourSeconds);
    // A rate of zero gives the sample no length in seconds, so no bar count can be worked out and
    // the captured 400 stays.
    rateless->sampleRate = 0.0f;
    struct Case
    {
        const char* path;
        const kobu::SampleData* sample;
        float bpm;
        int bars;
    };
    // Bars are seconds times BPM / 60 / 4, rounded and stored times 100. At 174 BPM, 4 s are 11.6
    // beats or 2.9 bars, giving 300. The last case would come to about 1.6 bars at the transport's
    // 97, yet keeps 400: a tempo that the name does not state changes no length.
    for (const auto& c : {
             Case { "/l/Keys_Loop_120bpm.wav", fourSeconds.get(), 120.0f, 200 }, // 8 beats: two bars
             Case { "/l/Keys_Loop_90bpm.wav", fourSeconds.get(), 90.0f, 200 },   // 6 beats: 1.5 rounds to 2
             Case { "/l/Keys_Loop_174bpm.wav", fourSeconds.get(), 174.0f, 300 }, // 11.6 beats
             Case { "/l/Keys_Loop_120bpm.wav", rateless.get(), 120.0f, 400 },     // no length: kept
             Case { "/l/Keys_Loop.wav", fourSeconds.get(), 97.0f, 400 },          // no tempo: the transport's
         })
    {
        SCOPED_TRACE (c.path);
        const auto p = kobu::ui::building::repickSettings (captured, { c.path, -2.5f }, c.sample, 97.0);
        EXPECT_EQ (p.samplePath, c.path);
        EXPECT_EQ (p.markerL, 0.0f);
        EXPECT_EQ (p.markerS, 0.0f);
        EXPECT_EQ (p.markerE, 1.0f);
        EXPECT_EQ (p.loopSeat, 0);
        EXPECT_EQ (p.loopSeatApplied, 0);
        EXPECT_FALSE (p.bpmManual);
        EXPECT_FLOAT_EQ (p.pitchSemitones, -2.5f);
        EXPECT_FLOAT_EQ (p.sampleBpm, c.bpm);
        EXPECT_EQ (p.loopLengthBarsX100, c.bars);
        EXPECT_EQ (p.mode, kobu::ModeLoop) << "the rest is the captured player's";
    }
    // A very long loop is held to eight bars, a very short one to one.
    const auto minute = kobu::test::toneSample (60.0);
    // 60 s at 120 BPM are 120 beats, which is 30 bars before the limit.
    EXPECT_EQ (kobu::ui::building::repickSettings (captured, { "/l/L_120bpm.wav", 0.0f }, minute.get(), 97.0)
                   .loopLengthBarsX100,
               800);
    // 0.1 s is a fifth of a beat and would round to no bars at all, so the lower limit of one
    // applies.
    const auto blip = kobu::test::toneSample (0.1);
    EXPECT_EQ (kobu::ui::building::repickSettings (captured, { "/l/L_120bpm.wav", 0.0f }, blip.get(), 97.0)
                   .loopLengthBarsX100,
               100);
}

TEST (RepickSettingsTest, TheDeveloperTextsSoundingIndexIsTheIntegerItEndsIn)
{
    // The minus counts only when it touches the digits: "sounding-3" gives -3, but "sounding - 4"
    // gives 4. Text that does not end in digits gives 0.
    const std::pair<const char*, int> cases[] = { { "sounding 2", 2 }, { "sounding", 0 }, { "sounding-3", -3 },
                                                  { "sounding x", 0 }, { "sounding 12", 12 }, { "sounding - 4", 4 } };
    for (const auto& [text, index] : cases)
        EXPECT_EQ (kobu::ui::building::soundingOverride (text), index) << text;
}

// ---- picks -------------------------------------------------------------------------------

TEST_F (RepicksTest, TheChosenOptionKeepsWhatPlaysAndTheOthersRePickTheHeardLoop)
{
    const auto [present, other] = playingWithAHeardOther();
    // An odd pitch on the playing strip, to show that the chosen option records the pitch as it
    // stands, while the other options work out their own.
    rig.engine.strip (2).pitchSemitones.value.store (1.5f);

    LogMark log;
    main->songOptions().setProgressionOptions (threeOptions(), "test");
    // The list came without picks, so the install made them: one row for each option, with player
    // 3 at index 2.
    ASSERT_EQ (mcp().loopPick.size(), 3u);
    ASSERT_GT (mcp().loopPick[0].size(), 2u);
    EXPECT_EQ (mcp().loopPick[0][2].path, present);
    EXPECT_FLOAT_EQ (mcp().loopPick[0][2].pitch, 1.5f);
    for (size_t j : { 1u, 2u })
    {
        EXPECT_EQ (mcp().loopPick[j][2].path, other) << j;
        EXPECT_FLOAT_EQ (mcp().loopPick[j][2].pitch, 0.0f) << "C major into C major";
    }
    EXPECT_TRUE (log.has ("mcp: option 2 re-picks strip 3: other FIT ")) << log.lines().joinIntoString ("\n");

    // Applying the option in force changes nothing and posts nothing.
    ASSERT_TRUE (decoded (other));
    EXPECT_FALSE (main->songOptions().optionChangesStrips (0));
    // The recorded pick equals what the strip already plays, so no scene may be queued. One would
    // restart a loop that should just run on.
    main->songOptions().repickForProgression (0, 0);
    EXPECT_FALSE (rig.engine.optionQueued.load());
    EXPECT_EQ (decodes.of (present), 0) << "a path a strip plays is shared, not decoded";
    EXPECT_EQ (decodes.of (other), 1) << "picked by two options, decoded once";
}

TEST_F (RepicksTest, StripsThatCannotSwapTheirLoopGetNoPicksAndOnlyTwoReasonsAreLogged)
{
    const auto present = leadsLoop ("present.wav", false);
    const auto other = leadsLoop ("other.wav", true);
    const auto unheard = leadsLoop ("unheard.wav", false);
    const auto drums = leadsLoop ("drums.wav", false, 0);
    const auto keyless = leadsLoop ("keyless.wav", false, kLeads, false);
    struct Case
    {
        const char* what;
        std::function<void (int)> make;
        const char* logged;
    };
    // Each case gets a player of its own, from index 1 to 9, so nothing set up for one reaches the
    // next. The last two lie on the second screen. A null text means that the strip is passed over
    // without a log line.
    const Case cases[] = {
        { "the master", [&] (int p) { playCrate (p, present, { other }); main->projectBlocks().master.slot = p; }, nullptr },
        { "hand-loaded", [&] (int p) { playCrate (p, present, { other }, true); }, nullptr },
        { "a crate of one", [&] (int p) { playCrate (p, present, {}); }, nullptr },
        { "an empty path", [&] (int p) { main->players().setCrateForTests (p, { { present, 0, false }, { other, 0, false } }); }, nullptr },
        { "a SLICE player", [&] (int p) { playCrate (p, present, { other }); rig.engine.strip (p).mode.store (kobu::ModeSlice); }, nullptr },
        { "a loop following the roll", [&] (int p) { playCrate (p, present, { other }); rig.engine.strip (p).loopFollowsRoll.store (true); }, nullptr },
        { "a drum shelf", [&] (int p) { playCrate (p, drums, { other }); }, nullptr },
        { "no key", [&] (int p) { playCrate (p, keyless, { other }); }, "states no key -- it stays as it is" },
        { "no heard loop", [&] (int p) { playCrate (p, present, { unheard }); }, "has no heard loop in its crate -- it stays" },
    };
    int p = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.make (p);
        // Emptied so that the picks read below can only come from this case's install.
        mcp() = {};
        LogMark log;
        main->songOptions().setProgressionOptions (threeOptions(), "test");
        for (const auto& row : mcp().loopPick)
            EXPECT_TRUE (row.size() <= (size_t) p || row[(size_t) p].path.empty());
        const auto strip = "strip " + juce::String (p + 1);
        juce::StringArray lines;
        for (const auto& line : log.lines())
            if (line.startsWith ("mcp: " + strip + " ") || line.contains ("re-picks " + strip + ":"))
                lines.add (line);
        if (c.logged == nullptr)
            EXPECT_TRUE (lines.isEmpty()) << lines.joinIntoString ("\n");
        else
            EXPECT_EQ (lines, juce::StringArray { "mcp: " + strip + " " + c.logged });
        // The first case makes its player the master; without the reset that would last into the
        // cases after it.
        main->projectBlocks().master.slot = -1;
        ++p;
    }
}

// ---- decodes -------------------------------------------------------------------------------

TEST_F (RepicksTest, ASecondInstallationDropsWhatTheFirstStillDecodes)
{
    const auto [present, other] = playingWithAHeardOther();
    // Keeps the first install's decode stuck on the pool, so that the second install certainly
    // comes before it ends.
    decodes.hold = true;
    main->songOptions().setProgressionOptions (threeOptions(), "first");
    const int first = main->songOptions().loopPickGenerationForTests();
    auto single = threeOptions();
    // With one option there is only the loop that plays, which is shared and not decoded. The
    // single decode counted below therefore belongs to the first install.
    single.options.resize (1);
    main->songOptions().setProgressionOptions (single, "second");
    EXPECT_EQ (main->songOptions().loopPickGenerationForTests(), first + 1);
    decodes.hold = false;
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return decodes.total.load() == 1; }));
    // The count rises before the result is delivered. Letting the messages run out first makes the
    // missing entry mean that the loop was dropped for its old generation, not that it is still on
    // its way.
    settle();
    EXPECT_EQ (main->songOptions().mcpLoopsForTests().count (other), 0u) << "the first installation's loop landed late";
    EXPECT_EQ (main->songOptions().mcpLoopsForTests().count (present), 1u) << "the second's own pick, shared";
}

TEST_F (RepicksTest, AStepBeforeTheLoopsAreInWaitsAndAppliesWhenTheLastLands)
{
    const auto [present, other] = playingWithAHeardOther();
    decodes.hold = true;
    main->songOptions().setProgressionOptions (threeOptions(), "test");
    LogMark log;
    // The first step leaves option 2 waiting and the second counts on from there, so option 3 is
    // the one that waits, although neither has been applied.
    main->songOptions().stepProgressionOption (1);
    main->songOptions().stepProgressionOption (1);
    EXPECT_EQ (build().waitingMcpOption, 2);
    EXPECT_TRUE (log.lines().contains ("mcp: option 3 waits for its loops")) << log.lines().joinIntoString ("\n");
    EXPECT_EQ (mcp().chosen, 0);
    // This poll runs regularly while something is pending, so it must not apply an option whose
    // loops are still out.
    main->songOptions().landRepicks();
    EXPECT_EQ (build().waitingMcpOption, 2) << "still decoding";

    decodes.hold = false;
    // The landing of the last loop applies the waiting option itself; the test makes no further
    // step or poll before the checks.
    ASSERT_TRUE (decoded (other));
    EXPECT_EQ (build().waitingMcpOption, -1);
    EXPECT_EQ (mcp().chosen, 2);
    EXPECT_TRUE (log.has ("mcp: option 3 of 3 (its loops are in) -- THREE --"));
    EXPECT_TRUE (rig.engine.optionQueued.load()) << "the swap is posted";
}

TEST_F (RepicksTest, ALoopThatDoesNotDecodeCountsAsReadyAndItsStripStays)
{
    const auto [present, other] = playingWithAHeardOther();
    // Set before the install, because the pool reads this string without a lock once decodes
    // begin.
    decodes.failing = other;
    main->songOptions().setProgressionOptions (threeOptions(), "test");
    ASSERT_TRUE (decoded (other));
    // The null entry is kept on purpose: it tells a failed loop from one still decoding. Without
    // it the option would wait forever.
    EXPECT_EQ (main->songOptions().mcpLoopsForTests().at (other), nullptr);
    EXPECT_TRUE (main->songOptions().optionLoopsReady (1));
    LogMark log;
    main->songOptions().stepProgressionOption (1);
    // The chords still change; only the strip whose loop failed keeps what it plays.
    EXPECT_EQ (mcp().chosen, 1);
    EXPECT_TRUE (log.has ("mcp: strip 3 -- " + juce::String (other) + " could not be decoded; it stays"));
    EXPECT_FALSE (rig.engine.optionQueued.load()) << "nothing else to swap: nothing posted";
    EXPECT_EQ (main->players().pathOf (2).toStdString(), present);
}

// ---- the swap -------------------------------------------------------------------------------

TEST_F (RepicksTest, AFullSceneRingDropsTheWholeSwap)
{
    const auto [present, other] = playingWithAHeardOther();
    main->songOptions().setProgressionOptions (threeOptions(), "test");
    ASSERT_TRUE (decoded (other));
    // Pushes empty scenes until the ring refuses one, so the swap below finds no room whatever the
    // ring's size is.
    while (rig.engine.pushOption (kobu::makeOption()))
    {
    }
    LogMark log;
    main->songOptions().repickForProgression (1, 3);
    EXPECT_TRUE (log.lines().contains ("mcp: the re-pick could not be posted (the scene ring was full)"));
    // The strip may change only if its scene was queued. Otherwise the screen would name a loop
    // that the audio side never received.
    EXPECT_EQ (main->players().pathOf (2).toStdString(), present);
    EXPECT_TRUE (build().repickedStrips.empty());
}

TEST_F (RepicksTest, ATakenSwapMovesTheStripAndIsReportedOnlyOnceItsBarIsReached)
{
    const auto [present, other] = playingWithAHeardOther();
    main->songOptions().setProgressionOptions (threeOptions(), "test");
    ASSERT_TRUE (decoded (other));

    LogMark log;
    // The arguments are the option's index and the bar it is armed for. The strip's path, name and
    // seat change as soon as the scene is queued, while the sound follows at bar 5.
    main->songOptions().repickForProgression (1, 5);
    EXPECT_EQ (main->players().pathOf (2).toStdString(), other);
    EXPECT_EQ (main->players().nameOf (2), "other");
    // A re-pick must not count as loaded by hand, since hand-loaded strips get no picks and the
    // strip would then be left out of the next list.
    EXPECT_FALSE (main->players().handLoadedOf (2));
    EXPECT_EQ (main->players().loopSeatOf (2), 0);
    EXPECT_EQ (build().repickedStrips, std::vector<int> { 2 });
    EXPECT_TRUE (log.lines().contains ("mcp: strip 3 re-picked to other at PITCH 0.00, armed for bar 5"))
        << log.lines().joinIntoString ("\n");
    EXPECT_EQ (main->stripRow (2).sampleName(), "other");

    // While playing it is not reported before its bar; stopped, once the
    // audio thread has taken the snapshot.
    ASSERT_TRUE (rig.engine.optionQueued.load());
    // No block has run, so the position is still before bar 5, and the report has to wait although
    // the strip already shows the new loop.
    rig.transport.setPlaying (true);
    main->songOptions().landRepicks();
    EXPECT_FALSE (log.has ("landed by bar")) << "bar 5 is still ahead";
    // A stopped transport will not reach the bar, so the report now depends on the ring alone: it
    // comes once the snapshot has been taken.
    rig.transport.setPlaying (false);
    main->songOptions().landRepicks();
    EXPECT_FALSE (log.has ("landed by bar")) << "the ring still holds it";
    block();
    ASSERT_FALSE (rig.engine.optionQueued.load());
    main->songOptions().landRepicks();
    // The bar in the report is where the transport stands, not the one the swap was armed for. The
    // list of re-picked strips is emptied with it, so a swap is reported once.
    EXPECT_TRUE (log.has ("mcp: strip 3 landed by bar 0, PITCH ")) << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (build().repickedStrips.empty());
}

// ---- the queued mark ------------------------------------------------------------------------

TEST_F (RepicksTest, APendingOptionBlinksTheMarkThreeSlowBeatsOnAndThreeOffUntilItIsApplied)
{
    auto& screen = main->getMasterBar().chordScreen();
    const auto [present, other] = playingWithAHeardOther();
    // Held so that the option stays pending through the whole count of the blinks.
    decodes.hold = true;
    main->songOptions().setProgressionOptions (threeOptions(), "test");
    main->songOptions().stepProgressionOption (1);
    ASSERT_EQ (build().waitingMcpOption, 1);

    std::string marks;
    // A slow beat is five timer calls. Eighteen of them are three full periods of six, enough to
    // contain 111000111 from any starting phase: at worst it begins at the sixth mark and ends at
    // the fourteenth.
    for (int i = 0; i < 18; ++i)
    {
        for (int t = 0; t < 5; ++t)
            main->timerCallback();
        EXPECT_TRUE (screen.pending);
        marks += screen.blinkOn ? '1' : '0';
    }
    // Three on, three off, whatever slow beat it started on.
    EXPECT_NE (marks.find ("111000111"), std::string::npos) << marks;
    // Together with the next check this limits a run to three, which the search above alone would
    // not do.
    EXPECT_EQ (marks.find ("1111"), std::string::npos) << marks;
    EXPECT_EQ (marks.find ("0000"), std::string::npos) << marks;

    decodes.hold = false;
    ASSERT_TRUE (decoded (other));
    // One more slow beat, so that the screen picks up that nothing is waiting any longer. The mark
    // must also end in its off state and not freeze lit.
    for (int t = 0; t < 5; ++t)
        main->timerCallback();
    EXPECT_FALSE (screen.pending);
    EXPECT_FALSE (screen.blinkOn);
}

TEST_F (RepicksTest, TheDeveloperTextHoldsTheMarkOrTheSoundingChord)
{
    auto& screen = main->getMasterBar().chordScreen();
    main->songOptions().setProgressionOptions (threeOptions(), "test");
    // No option is waiting here, so the mark comes from this text alone.
    build().masterHookText = "queued";
    // Eight slow beats are longer than a whole blink of six, so a mark that still blinked would be
    // caught in its off half.
    for (int i = 0; i < 8; ++i)
    {
        for (int t = 0; t < 5; ++t)
            main->timerCallback();
        EXPECT_TRUE (screen.pending) << i;
        EXPECT_TRUE (screen.blinkOn) << "steady " << i;
    }
    // The new text replaces the old one, so the mark goes off as well. The index counts from zero,
    // which makes 1 the second chord.
    build().masterHookText = "sounding 1";
    main->songOptions().tickChordScreen();
    EXPECT_FALSE (screen.pending);
    EXPECT_EQ (screen.currentChord, 1) << "stopped, yet held on the second chord";
}

// ---- the master's crate loops ---------------------------------------------------------------

TEST_F (RepicksTest, TheMastersCrateOffersItsOtherHeardLoopsWithTempoAndKey)
{
    // Stores a hearing under the loop's key, in a file separate from its map. The tests below need
    // loops that have one without the other.
    const auto writeHearing = [] (const std::string& path) {
        kobu::harmony::Hearing hearing;
        hearing.tonal = true;
        hearing.voicing = 2;
        hearing.poly = 0.5f;
        // Gives the span its beats: 4 s at the tagged 120 BPM are 8.
        hearing.length = 4.0; // seconds
        const auto file = kobu::harmony::hearingFile (kobu::hearingKey (path));
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (kobu::harmony::hearingText (hearing)));
    };
    const auto first = leadsLoop ("first.wav", true);
    const auto present = leadsLoop ("present.wav", true);
    const auto good = leadsLoop ("good.wav", true);
    const auto unheard = leadsLoop ("unheard.wav", true); // a map, but no stored hearing
    const auto keyless = leadsLoop ("keyless.wav", false, kLeads, false);
    for (const auto& p : { first, present, good, keyless })
        writeHearing (p);
    playCrate (4, present, {});
    // Replaces the crate of one that playCrate made. The loop that plays now sits second, with
    // entries on both sides of it.
    main->players().setCrateForTests (4, { { first, 0, false }, { present, 0, false }, { unheard, 0, false },
                                 { keyless, 0, false }, { good, 0, false } });
    const auto loops = main->lead().crateLoops (4);
    // Of the five only "good" is offered. "present" is what plays, "unheard" has no stored
    // hearing, and "keyless" states no key and has no map. "first", at the head of the crate, is
    // left out too, although it has map, hearing and key.
    ASSERT_EQ (loops.size(), 1u);
    EXPECT_EQ (loops[0].path, good);
    EXPECT_EQ (loops[0].name, "good");
    EXPECT_DOUBLE_EQ (loops[0].span.bpm, 120.0);
    EXPECT_DOUBLE_EQ (loops[0].span.beats, 8.0) << "4 s at 120 BPM";
    // Tonic 0 is C, and minor 0 means major, as in the library's tags.
    EXPECT_EQ (loops[0].stated.tonic, 0);
    EXPECT_EQ (loops[0].stated.minor, 0);

    // An index of -1 stands for no player and gives an empty list.
    EXPECT_TRUE (main->lead().crateLoops (-1).empty());
    rig.engine.strip (4).mode.store (kobu::ModeSlice);
    EXPECT_TRUE (main->lead().crateLoops (4).empty()) << "only a LOOP player";
}

// ---- a reopened project -------------------------------------------------------------------

TEST_F (RepicksTest, AReopenedProjectPreparesItsPicksOnce)
{
    const auto present = leadsLoop ("present.wav", false);
    const auto other = leadsLoop ("other.wav", true);
    const auto third = leadsLoop ("third.wav", true);
    // The third loop is not in this crate. A saved pick is prepared from the path in the project,
    // whether or not the crate still offers it.
    playCrate (2, present, { other });
    auto list = threeOptions();
    list.loopPick.resize (3);
    list.loopPick[1].resize (3);
    list.loopPick[1][2] = { other, 0.0f };
    list.loopPick[2].resize (3);
    list.loopPick[2][2] = { third, 0.0f };
    auto session = main->project().captureSession();
    // Put into the captured session directly, as if the project file had held these options and
    // picks.
    session.mcp = list;

    const int before = main->songOptions().loopPickGenerationForTests();
    main->project().applySession (session, {});
    // Exactly one more: restoring the players and the options together must prepare the picks a
    // single time.
    EXPECT_EQ (main->songOptions().loopPickGenerationForTests(), before + 1);
    ASSERT_TRUE (decoded (other));
    ASSERT_TRUE (decoded (third));
    // Gives a second decode of the same path the time to show up before the counts are read.
    settle();
    EXPECT_EQ (decodes.of (other), 1);
    EXPECT_EQ (decodes.of (third), 1);
}
