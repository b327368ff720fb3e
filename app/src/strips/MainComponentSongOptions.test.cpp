// The song options of a CREATE: recording option 1 and the producer's
// offers, the chord screen's option row, the order the options build in,
// the loop road (heard library loops decoded through the test's decoder),
// the written road refused while the producer is busy or after a reopen,
// and every way a build fails.

#include "producer/TrackBuildTesting.h"
#include "shell/MainComponentTesting.h"
#include "strips/SongOptions.h"

#include "kobu/HearingFiles.h"
#include "kobu/LaunchOption.h"
#include "kobu/SampleLoader.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/KeyRelations.h"

#include <gtest/gtest.h>

namespace
{
using kobu::test::LogMark;
using Slot = kobu::SessionData::OptionSlot;
using Anchor = kobu::library::Anchor;
// Heard library rows carry this shelf as their instrument, and two tests put it on a strip, so
// that the strip and the loops offered for it agree.
constexpr int kLeads = 14; // a pitched shelf

// The slot counts from 0 while the log counts strips from 1, so slot 4 reads as "strip 5". An
// empty pickPath leaves the choice of a loop to the controller; a given one names the file to lead
// with.
kobu::ui::AiProducer::LeadOption offer (Anchor anchor, int slot, std::string pickPath = {}, std::string why = "a reason")
{
    kobu::ui::AiProducer::LeadOption o;
    o.anchor = anchor;
    o.slot = slot;
    o.pickPath = std::move (pickPath);
    o.why = std::move (why);
    return o;
}

// The tests drive the window's option controller directly and read the result from three places:
// the project's option list, the log, and the engine or chord screen. Waiting is done by running
// the message loop, since decoded loops come back through it.
class SongOptionsTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        MainComponentFixture::SetUp();
        // Replaced after the base SetUp, which has to make the window first. The decoder counts
        // its calls and returns null for the listed paths; other paths are really loaded, so a
        // test's files must exist on disk.
        main->songOptions().setOptionDecoderForTests ([this] (const juce::String& path) -> std::shared_ptr<const kobu::SampleData> {
            ++decodes;
            if (undecodable.contains (path))
                return nullptr;
            return kobu::loadSampleData (path);
        });
        main->getMasterBar().showKey (0, "major");
    }
    void TearDown() override
    {
        // Tests set this flag by hand, with no job behind it that would clear it again. It is put
        // back before the base class takes the window down.
        main->builder().getProducer().running = false;
        MainComponentFixture::TearDown();
    }

    // This is the project's own list, not a copy: tests change slots through it to set up states
    // that a build would take long to reach.
    kobu::SessionData::OptionSlots& list() { return main->projectBlocks().options; }
    // The index counts from 0, so option (1) is the log's "option 2". There is no range check, and
    // a reference taken here may not outlive a call that adds or removes slots.
    const Slot& option (int i) { return list().slots[(size_t) i]; }

    /** A plan of the example band that offers these options, landed and
        recorded as a CREATE; with busy set the producer refuses every
        writer, so the written options stay unbuilt. */
    void create (std::vector<kobu::ui::AiProducer::LeadOption> offers, bool busy = true, bool fromModel = true)
    {
        auto plan = kobu::test::examplePlan();
        plan.options = std::move (offers);
        // False stands for a CREATE that was reopened: a written leader is then refused for good,
        // while a busy producer merely puts it off.
        plan.fromModel = fromModel;
        main->builder().landPlan (plan);
        // Set between landing and recording, because recording itself starts the first build: with
        // busy false and a loop offer, option 2 is already Building when this helper returns.
        main->builder().getProducer().running = busy;
        main->songOptions().recordCreateAsOption();
    }

    /** A heard C major chord loop (or one-line loop) of the leads shelf on
        disk, in the library and in the hearing folder. */
    std::string heardLoop (const juce::String& name, bool chords = true, bool tonal = true)
    {
        const auto file = wav (name, 9600);
        // The path ties everything together: the row is stored under it, the hearing file is named
        // by a key made from it, and the offer's pickPath repeats it.
        kobu::library::SampleTags row;
        row.path = file.getFullPathName().toStdString();
        row.instrument = { kLeads, 0.95f, kobu::library::TagSource::user };
        row.kind = { 0, 1.0f, kobu::library::TagSource::user };
        row.root = { "C", 0.95f, kobu::library::TagSource::user };
        row.scale = { "major", 0.95f, kobu::library::TagSource::user };
        row.bpm = { 120, 0.95f, kobu::library::TagSource::user };
        main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });
        kobu::harmony::Hearing h;
        h.tonal = tonal;
        // The three voicings used here are 2 for chords, 1 for a single line and 0 for a loop
        // without tones. The last also gets no notes, which is how a test gets the "gives no
        // chords" failure.
        h.voicing = tonal ? (chords ? 2 : 1) : 0;
        h.poly = chords ? 1.0f : 0.0f;
        h.beats = true;
        // Counted in beats: 8 beats are two bars of four, which a built option stores as a loop
        // length of 200 in hundredths of a bar.
        h.length = 8.0;
        if (tonal)
            for (int beat = 0; beat < 8; ++beat)
            {
                // The chord loop holds C major (48, 60, 64, 67) for beats 0 to 3 and F major (53,
                // 65, 69, 72) for beats 4 to 7. The single line steps 60, 62, 64, 66 and starts
                // over at beat 4.
                const std::vector<int> pitches = ! chords ? std::vector<int> { 60 + (beat % 4) * 2 }
                                               : beat < 4 ? std::vector<int> { 48, 60, 64, 67 }
                                                          : std::vector<int> { 53, 65, 69, 72 };
                for (const int pitch : pitches)
                    h.notes.push_back ({ (double) beat, 1.0, pitch, 0.8f });
            }
        const auto hearing = kobu::harmony::hearingFile (kobu::hearingKey (row.path));
        // The write below cannot create a missing folder, so the folder comes first.
        hearing.getParentDirectory().createDirectory();
        // EXPECT and not ASSERT: a fatal check returns without a value, which a function returning
        // a string does not allow.
        EXPECT_TRUE (hearing.replaceWithText (kobu::harmony::hearingText (h)));
        return row.path;
    }

    /** Option n (after option 1 and the unbuilt ones before it) built
        by hand: option 1's snapshot with strip `strip` playing `path` as
        a LOOP, and one cell part for it on the song row's first cell. */
    void builtOption (int n, int strip, const std::string& path, const char* name = "CHORD LOOP")
    {
        // A copy, so that the path and mode written below do not reach option 1's snapshot. The
        // slot for n must already be there, which means create was called with at least n offers.
        auto session = std::make_shared<kobu::SessionData> (*option (0).session);
        session->players[(size_t) strip].samplePath = path;
        session->players[(size_t) strip].mode = kobu::ModeLoop;
        auto& slot = list().slots[(size_t) n];
        // Ready needs the session set below as well: a slot marked Ready without one does not
        // count as built.
        slot.state = Slot::Ready;
        slot.name = name;
        slot.leader = strip;
        slot.session = std::move (session);
        // Read through the slot, because the local pointer is empty after the move above. The cell
        // part therefore holds the same player as the snapshot, and a launch through the song's
        // cells plays what a direct launch plays.
        slot.cells = { { 0, 0, strip, slot.session->players[(size_t) strip] } };
    }

    /** One block of the audio thread: it takes the queued launch snapshot. */
    void block()
    {
        // Prepared on every call, so a test can ask for a block without any setup of its own. No
        // input channels are passed, and the rendered sound is thrown away.
        rig.prepareForDevice (48000.0, 512, 0, 0, "test");
        std::vector<float> l (512), r (512);
        rig.render (nullptr, 0, l.data(), r.data(), 512, nullptr, nullptr);
    }

    /** Runs the message loop until no option builds any more. */
    bool settleBuilds()
    {
        // The index is -1 while nothing builds, so this returns at once when no build was started.
        // Tests that depend on the end of a build assert on the result.
        return kobu::test::dispatchUntil ([this] { return main->builder().buildState().buildingOption < 0; });
    }

    // Atomic, so that the decoder may run on another thread than the one the test reads the count
    // from.
    std::atomic<int> decodes { 0 };
    juce::StringArray undecodable;
};

TEST_F (SongOptionsTest, ACreateWithoutOffersLeavesTheListEmptyAndNoOptionRow)
{
    create ({});
    // Option 1 is recorded along with offers: a CREATE with none gives an empty list, not a list
    // of one.
    EXPECT_TRUE (list().slots.empty());
    EXPECT_EQ (main->songOptions().optionEntries().size(), 0u);
    const auto& screen = main->getMasterBar().chordScreen();
    EXPECT_EQ (screen.optionCount, 0);
    EXPECT_TRUE (screen.optionName.isEmpty());
}

TEST_F (SongOptionsTest, NineOffersMakeTenOptionsAndNoMore)
{
    std::vector<kobu::ui::AiProducer::LeadOption> offers;
    // Eleven offers and the CREATE itself would make twelve. The list stops at ten, so option 1
    // and the first nine offers stay and the last two are left out.
    for (int i = 0; i < 11; ++i)
        offers.push_back (offer (Anchor::MainMelody, 3));
    create (offers);
    ASSERT_EQ (list().slots.size(), 10u);
    EXPECT_EQ (main->songOptions().optionEntries().size(), 10u);
    EXPECT_EQ (main->getMasterBar().chordScreen().optionCount, 10);
}

TEST_F (SongOptionsTest, RecordingFixesEachLeaderOnTheBankShownAndLogsTheCreate)
{
    // Bank 1 is shown while recording, so slots 1, 3, 2, 0 and 5 become leaders 9, 11, 10, 8 and
    // 13 (slot + 8).
    main->setScreen (1);
    LogMark log;
    create ({ offer (Anchor::BassMelody, 1), offer (Anchor::MainMelody, 3), offer (Anchor::ChordProgression, 2),
              offer (Anchor::MainMelody, 0), offer (Anchor::BassMelody, 5) });
    ASSERT_EQ (list().slots.size(), 6u);
    const auto& first = option (0);
    EXPECT_EQ (first.state, Slot::Ready);
    EXPECT_NE (first.session, nullptr);
    // A snapshot that carried the option list would hold a copy of the options within an option,
    // and arming it would bring an old list back.
    EXPECT_TRUE (first.session->options.slots.empty()) << "its snapshot holds no options of its own";
    EXPECT_EQ (first.why, "as CREATE landed it");
    EXPECT_EQ (first.leader, main->projectBlocks().master.slot);
    // Read from the producer instead of written as a number, so the check compares the log with
    // the real count.
    const juce::String calls (main->builder().getProducer().callCount.load());
    EXPECT_TRUE (log.has ("options: option 1 (" + juce::String (first.name) + ") is the CREATE itself, " + calls
                          + " model calls"))
        << log.lines().joinIntoString ("\n");
    // Six slots, but just options 2 to 4 are queued at recording; options 5 and 6 stay unbuilt
    // until the user gets near them.
    EXPECT_TRUE (log.has ("options: 6 -- option 1 plays; 2-4 build now, the rest on reaching them"));

    const int leaders[] = { 9, 11, 10, 8, 13 };
    // Back to bank 0 before the leaders are read: if they were worked out from the bank now shown,
    // slot 1 would give 1 and not 9.
    main->setScreen (0);
    for (int i = 1; i < 6; ++i)
    {
        EXPECT_EQ (option (i).leader, leaders[i - 1]) << "slot + 8 x the bank shown at recording";
        EXPECT_EQ (option (i).why, "a reason");
        EXPECT_EQ (option (i).state, Slot::Empty) << "the busy producer refused the writer: no failure";
    }
    // The name follows the anchor of the offer: BassMelody gives SYNTH BASS and ChordProgression
    // gives MIDI CHORD PART.
    EXPECT_EQ (option (1).name, "SYNTH BASS");
    EXPECT_EQ (option (3).name, "MIDI CHORD PART");
    EXPECT_FALSE (log.has ("could not be built")) << log.lines().joinIntoString ("\n");
    EXPECT_EQ (main->builder().buildState().buildingOption, -1);
}

TEST_F (SongOptionsTest, TheOptionRowShowsTheCountTheBuiltFlagsAndTheCurrentName)
{
    auto& screen = main->getMasterBar().chordScreen();
    // The screen needs a size before its click areas can be laid out; the visibility check further
    // down depends on it.
    screen.setSize (300, 44);
    // Bare slots made by hand, without recording or building, so that state and session can be
    // combined freely, even as Ready without a session.
    const auto slot = [] (int state, bool session, const char* name) {
        Slot s;
        s.state = state;
        s.name = name;
        if (session)
            s.session = std::make_shared<kobu::SessionData>();
        return s;
    };
    list().slots = { slot (Slot::Ready, true, "AS CREATED") };
    main->songOptions().refreshOptionsView();
    // With a single option there is nothing to step to, so the screen is told 0 and not 1, and
    // gets no name.
    EXPECT_EQ (screen.optionCount, 0);
    EXPECT_TRUE (screen.optionName.isEmpty());

    list().slots.push_back (slot (Slot::Ready, true, "CHORD LOOP"));
    main->songOptions().refreshOptionsView();
    EXPECT_EQ (screen.optionCount, 2);
    EXPECT_TRUE (screen.hits[kobu::ui::ChordScreen::prevOption].isVisible()) << "laid out again with its row";

    list().slots.push_back (slot (Slot::Ready, false, "MELODY"));
    // Slot 1 now has a session but is Building, and slot 2 is Ready but has no session. Neither
    // counts as built, so the flags come out as true, false, false.
    list().slots[1].state = Slot::Building;
    list().current = 2;
    main->songOptions().refreshOptionsView();
    EXPECT_EQ (screen.optionCount, 3);
    EXPECT_EQ (screen.optionReady, (std::vector<bool> { true, false, false })) << "ready only with a session";
    // Name and index follow the current slot even though that slot is not ready.
    EXPECT_EQ (screen.optionName, "MELODY");
    EXPECT_EQ (screen.optionIndex, 2);
}

TEST_F (SongOptionsTest, LoopOptionsTwoToFourBuildOneAfterAnotherAndTheFifthWhenReached)
{
    std::vector<std::string> loops;
    std::vector<kobu::ui::AiProducer::LeadOption> offers;
    for (int i = 0; i < 4; ++i)
    {
        loops.push_back (heardLoop ("keys" + juce::String (i) + ".wav"));
        // Each offer names its own file, so no ranking takes part and the order of the builds is
        // the one thing tested.
        offers.push_back (offer (Anchor::PolyLoop, 4, loops.back()));
    }
    LogMark log;
    create (offers, false);
    EXPECT_EQ (option (1).state, Slot::Building);
    EXPECT_EQ (option (2).state, Slot::Empty) << "one build at a time";
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return option (3).state == Slot::Ready; }))
        << log.lines().joinIntoString ("\n");
    settleBuilds();
    EXPECT_EQ (option (1).state, Slot::Ready);
    EXPECT_EQ (option (2).state, Slot::Ready);
    EXPECT_EQ (option (4).state, Slot::Empty) << "option 5 waits until the user is on option 4";
    // One decode for each of options 2, 3 and 4. A fourth would mean that option 5 had been
    // started early.
    EXPECT_EQ (decodes.load(), 3);
    // Matched up to the opening bracket, and from the closing one in the next check, because the
    // text between them is not fixed by this test.
    EXPECT_TRUE (log.has ("options: option 2 built -- CHORD LOOP on strip 5: keys0, MCP locked ("))
        << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (log.has ("), 0 model calls"));

    // Index 4 starts once index 3 is current. From index 2 the tick must leave it alone, though
    // the producer is idle.
    list().current = 2;
    main->songOptions().tickChordScreen();
    EXPECT_EQ (option (4).state, Slot::Empty) << "option 3 is not yet the nearest live one";
    list().current = 3;
    main->songOptions().tickChordScreen();
    EXPECT_EQ (option (4).state, Slot::Building) << "the chord tick starts it once the producer is idle";
    settleBuilds();
    EXPECT_EQ (option (4).state, Slot::Ready);
}

TEST_F (SongOptionsTest, ALoopOptionWritesItsLeaderMasterAndSilencesTheOldMasterLoop)
{
    const auto keys = heardLoop ("keys.wav");
    const auto melodic = heardLoop ("line.wav", false);
    create ({ offer (Anchor::PolyLoop, 4, keys), offer (Anchor::MonoLoop, 5, melodic) }, false);
    // Option 3 starts once option 2 has landed: its CREATE had a master loop on strip 3.
    auto base = std::make_shared<kobu::SessionData> (*option (0).session);
    // The old master loop sits on strip 3 (index 2). Option 2 is already building from the earlier
    // snapshot, so the change shows in option 3.
    base->master.slot = 2;
    base->players[2].mode = kobu::ModeLoop;
    base->players[2].samplePath = keys;
    list().slots[0].session = base;
    // One cell part for the old master strip and one for option 3's coming leader, so the cells
    // can be checked for both changes: the first falls silent, the second gets the new loop.
    list().slots[0].cells = { { 0, 0, 2, base->players[2] }, { 0, 0, 5, base->players[5] } };
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return option (2).state == Slot::Ready; }));

    const auto& s = *option (1).session;
    const auto& lead = s.players[4];
    EXPECT_EQ (lead.samplePath, keys);
    EXPECT_EQ (lead.mode, kobu::ModeLoop);
    EXPECT_FLOAT_EQ (lead.sampleBpm, 120.0f);
    EXPECT_FALSE (lead.loopFollowsRoll);
    // Two bars in hundredths, from the 8 beats of the hearing.
    EXPECT_EQ (lead.loopLengthBarsX100, 200);
    // The copied strip may have brought a written part along. It has to go, or the part and the
    // loop would both lead.
    EXPECT_TRUE (lead.notes.empty());
    EXPECT_EQ (s.master.slot, 4);
    EXPECT_EQ (s.master.anchor, 1);
    // The master points at the hearing by the same key that names the hearing file, so the chords
    // can be found again from the snapshot.
    EXPECT_EQ (s.master.heardFrom, kobu::hearingKey (keys));
    EXPECT_EQ (s.mcp.source, 1);
    EXPECT_TRUE (s.options.slots.empty());
    EXPECT_EQ (option (1).pickPath, keys);
    EXPECT_EQ (option (1).calls, 0);
    // The decoded loop is kept under its path after the build, so arming the option can find it
    // there.
    EXPECT_NE (main->songOptions().optionSamplesForTests().count (keys), 0u);

    const auto& t = *option (2).session;
    EXPECT_TRUE (t.players[2].samplePath.empty()) << "the CREATE's master loop is silent in this option";
    EXPECT_EQ (t.players[5].samplePath, melodic);
    EXPECT_NE (t.mcp.source, 1) << "a melodic loop never locks";
    ASSERT_EQ (option (2).cells.size(), 2u);
    // The cells must agree with the snapshot: were the old loop left in its cell part, the song
    // would bring it back when it launches the section.
    EXPECT_TRUE (option (2).cells[0].p.samplePath.empty());
    EXPECT_EQ (option (2).cells[1].p.samplePath, melodic);
}

TEST_F (SongOptionsTest, EachFailureIsLoggedWithItsReason)
{
    const auto keys = heardLoop ("keys.wav");
    const auto quiet = heardLoop ("quiet.wav", true, false);
    // One row for each reason. The last field is compared as part of a log line and names strips
    // from 1, so slot 40 reads "strip 41".
    struct Case
    {
        kobu::ui::AiProducer::LeadOption offer;
        bool fromModel;
        bool loopOnLeader;
        const char* line;
    };
    const Case cases[] = {
        { offer (Anchor::MainMelody, 40), true, false,
          "options: option 2 (MELODY on strip 41) could not be built -- no strip to lead on" },
        { offer (Anchor::MainMelody, 3), false, false,
          "options: option 2 (MELODY on strip 4) could not be built -- a written leader is built by the producer of "
          "a CREATE; reopened, it waits for the next one" },
        { offer (Anchor::BassMelody, 3), true, true,
          "options: option 2 (SYNTH BASS on strip 4) could not be built -- strip 4 holds a loop that plays itself" },
        { offer (Anchor::PolyLoop, 4), true, false,
          "options: option 2 (CHORD LOOP on strip 5) could not be built -- no heard chord loop with a stated key for "
          "strip 5" },
        { offer (Anchor::MonoLoop, 4, "/nowhere/gone.wav"), true, false,
          "options: option 2 (MELODIC LOOP on strip 5) could not be built -- its loop is not heard yet" },
        { offer (Anchor::PolyLoop, 4, quiet), true, false,
          "options: option 2 (CHORD LOOP on strip 5) could not be built -- its loop gives no chords" },
    };
    // Each pass lands a new plan in the same window, which replaces the option list, and takes its
    // own log mark so that lines of the case before cannot satisfy it.
    for (const auto& c : cases)
    {
        // This case needs a loop on the leader in option 1's snapshot, which exists only after
        // recording. So it records with a busy producer, which leaves option 2 unbuilt, then swaps
        // the snapshot and starts the build by hand.
        if (c.loopOnLeader)
        {
            auto plan = kobu::test::examplePlan();
            plan.fromModel = true;
            plan.options = { c.offer };
            main->builder().landPlan (plan);
            main->builder().getProducer().running = true;
            main->songOptions().recordCreateAsOption(); // the writer refused: option 2 waits
            auto base = std::make_shared<kobu::SessionData> (*option (0).session);
            base->players[3].mode = kobu::ModeLoop;
            base->players[3].samplePath = keys;
            list().slots[0].session = base; // the producer stays busy for the re-planned option
            LogMark log;
            main->songOptions().buildOption (1);
            EXPECT_TRUE (log.has (c.line)) << log.lines().joinIntoString ("\n");
            continue;
        }
        LogMark log;
        create ({ c.offer }, false, c.fromModel);
        settleBuilds();
        EXPECT_TRUE (log.has (c.line)) << log.lines().joinIntoString ("\n");
        // A failed option is either planned again in another way or dropped, so both ends are
        // accepted. The size is tested first, because option (1) would read past the end of a list
        // of one.
        EXPECT_TRUE (list().slots.size() == 1 || option (1).state != Slot::Ready) << c.line;
    }
}

TEST_F (SongOptionsTest, ABusyProducerPutsAWrittenOptionBackWithoutALine)
{
    create ({ offer (Anchor::MainMelody, 3) }, true);
    // Marked after create, so the lines of the recording do not count and an empty log means that
    // the refusal itself wrote nothing.
    LogMark log;
    main->songOptions().buildOption (1);
    // Empty and not Failed: being busy is no fault of the option, and it stays in the queue for a
    // later try.
    EXPECT_EQ (option (1).state, Slot::Empty);
    EXPECT_EQ (main->builder().buildState().buildingOption, -1);
    EXPECT_TRUE (log.lines().isEmpty()) << log.lines().joinIntoString ("\n");
}

TEST_F (SongOptionsTest, AFileAnotherOptionLeadsWithIsNotChosenAgain)
{
    const auto first = heardLoop ("first.wav");
    const auto second = heardLoop ("second.wav");
    // Strip 5 of the CREATE holds a leads row, so the ranking looks on that shelf.
    create ({ offer (Anchor::PolyLoop, 4, first), offer (Anchor::PolyLoop, 5) }, false);
    auto base = std::make_shared<kobu::SessionData> (*option (0).session);
    // Changed before option 3 starts: option 2 is building at this point, and option 3 reads the
    // new snapshot when its turn comes.
    base->players[5].instrument = kLeads;
    list().slots[0].session = base;
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return option (2).state == Slot::Ready; }));
    EXPECT_EQ (option (1).pickPath, first);
    EXPECT_EQ (option (2).pickPath, second) << "the avoid list kept the first loop out";
}

TEST_F (SongOptionsTest, ALoopThatWouldNotDecodeIsDroppedWithoutReplanning)
{
    const auto keys = heardLoop ("keys.wav");
    undecodable.add (juce::String (keys));
    LogMark log;
    create ({ offer (Anchor::PolyLoop, 4, keys) }, false);
    ASSERT_TRUE (settleBuilds());
    // The option stays in the list as Failed. That differs from the planning failures, which lead
    // to another plan or to the option's removal.
    ASSERT_EQ (list().slots.size(), 2u);
    EXPECT_EQ (option (1).state, Slot::Failed);
    EXPECT_TRUE (log.has ("options: option 2 -- its loop would not decode"));
    EXPECT_FALSE (log.has ("re-planned"));
    EXPECT_FALSE (log.has ("dropped --"));
}

TEST_F (SongOptionsTest, ALateLoopAfterABuildByNameFreesTheNextBuild)
{
    const auto keys = heardLoop ("keys.wav");
    create ({ offer (Anchor::PolyLoop, 4, keys) }, false);
    ASSERT_EQ (option (1).state, Slot::Building);
    // The loop of option 2 is still being decoded here, so its answer arrives for a build that has
    // been replaced. It must still clear the building index, or the wait below would not end and
    // no further option could start.
    main->builder().replaceBuildSession ("a test");
    ASSERT_TRUE (settleBuilds());
    EXPECT_EQ (option (1).state, Slot::Empty) << "back in the queue";
    // The late loop is not taken: the option goes back without a session and can be built afresh.
    EXPECT_TRUE (option (1).session == nullptr);
}

// ---- re-planning ---------------------------------------------------------------------------

TEST_F (SongOptionsTest, TheSeventhFailureRemovesTheOptionAndTheLaterOnesMoveDown)
{
    // Four melodic strips give planOption other places to move a leader to, so the count of tries
    // ends the option and not a lack of strips.
    for (int p = 4; p < 8; ++p)
        main->players().setShelfForTests (p, p, -1); // Bass, Harmony, Melodies, Others
    create ({ offer (Anchor::MainMelody, 4), offer (Anchor::MainMelody, 5), offer (Anchor::MainMelody, 6),
              offer (Anchor::MainMelody, 7), offer (Anchor::BassMelody, 4) });
    ASSERT_EQ (list().slots.size(), 6u);
    // Both indexes lie behind the slot that is about to go, so they must move with their options:
    // current from 4 to 3, the request from 5 to 4.
    list().current = 4;                 // option 5 plays
    main->builder().buildState().requestedOption = 5; // option 6 waits
    LogMark log;
    // Each call adds one to the count of index 2. Six calls find another way; the seventh brings
    // the count to 7 and drops the option, which keeps a failing option from being planned again
    // without end.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (main->songOptions().planOption (2)) << "re-planned, try " << i + 1;
    EXPECT_TRUE (log.has ("options: option 3 re-planned -- ")) << log.lines().joinIntoString ("\n");
    EXPECT_FALSE (main->songOptions().planOption (2)) << "the seventh call finds the count at 7";
    EXPECT_TRUE (log.has ("options: option 3 dropped -- no strip of this band can lead it another way"));
    EXPECT_EQ (list().slots.size(), 5u);
    EXPECT_EQ (main->songOptions().optionEntries().size(), 5u);
    EXPECT_EQ (list().current, 3) << "option 5 plays on as option 4";
    EXPECT_EQ (main->songOptions().requestedOption(), 4) << "the waiting request follows its option";
    // The counts are kept by index. If this one stayed, the option that moved down to index 2
    // would start with its tries used up.
    EXPECT_EQ (main->songOptions().replanCountsForTests().count (2), 0u) << "the removed option's count went with it";

    // A request for the removed option itself ends.
    main->builder().buildState().requestedOption = 2;
    // Another option now sits at index 2 with a fresh count, so it takes the full seven calls to
    // remove it.
    for (int i = 0; i < 7; ++i)
        main->songOptions().planOption (2);
    // The request ends instead of passing to the option that moves into the freed index.
    EXPECT_EQ (main->songOptions().requestedOption(), -1);
}

TEST_F (SongOptionsTest, AReopenedProjectPlansOnlyOntoLoopKindsAndALoneLeaderDropsAtOnce)
{
    for (int p = 4; p < 8; ++p)
        main->players().setShelfForTests (p, p, -1);
    LogMark log;
    create ({ offer (Anchor::MainMelody, 5) }, true, false);
    // Counted so that the loop over the lines proves something: without any re-planned line the
    // check inside it would pass unseen.
    int replans = 0;
    for (const auto& line : log.lines())
        if (line.contains ("re-planned -- "))
        {
            ++replans;
            EXPECT_TRUE (line.contains ("-- CHORD LOOP on") || line.contains ("-- MELODIC LOOP on")) << line;
        }
    EXPECT_GT (replans, 0) << log.lines().joinIntoString ("\n");

    // With no other melodic strip than the leader the option goes at once.
    auto plan = kobu::test::examplePlan();
    plan.options = { offer (Anchor::MainMelody, 5) };
    main->builder().landPlan (plan);
    // Done after landing and before recording, so the recording sees strip 6 (index 5) as the one
    // melodic strip, and it is the leader that has just failed.
    for (int p = 0; p < 8; ++p)
        main->players().setShelfForTests (p, p == 5 ? 6 : 0, p == 5 ? kLeads : -1);
    // A new mark, because the first half of the test wrote "re-planned" lines that the check below
    // must not find.
    LogMark alone;
    main->songOptions().recordCreateAsOption();
    EXPECT_TRUE (alone.has ("options: option 2 dropped -- no strip of this band can lead it another way"));
    EXPECT_FALSE (alone.has ("re-planned")) << alone.lines().joinIntoString ("\n");
    EXPECT_EQ (list().slots.size(), 1u);
}

TEST_F (SongOptionsTest, AWriterAnsweringForAnotherBankIsDroppedAndReplanned)
{
    create ({ offer (Anchor::MainMelody, 5) });
    // State and building index are set by hand, as if the writer had been sent off, so that the
    // answer below belongs to an option under way.
    list().slots[1].state = Slot::Building;
    main->builder().buildState().buildingOption = 1;
    kobu::ui::SongOptionsController::OptionBuild started;
    started.n = 1;
    started.leader = 13; // strip 14 of bank B while bank A is shown
    started.session = std::make_shared<kobu::SessionData> (*option (0).session);
    // The gate's present number marks the answer as one for the current build; the test is about
    // the bank, not about a late answer.
    started.number = main->builder().buildGate().current();
    kobu::ui::AiProducer::SectionResult result;
    // Leader 13 is 8 + 5, so a look at the place within the bank alone would find these notes in
    // part 5 and put another strip's melody into the option. The answer must count as no part.
    result.parts[5].notes = { { 0.0, 1.0, 60, 0.8f } };
    LogMark log;
    main->songOptions().buildOptionLeader (started, result);
    EXPECT_TRUE (log.has ("options: option 2 -- its writer gave no part, 1 model call")) << log.lines().joinIntoString ("\n");
    // Which of the two follows depends on the strips the example band has, so either line will do.
    EXPECT_TRUE (log.has ("options: option 2 re-planned") || log.has ("options: option 2 dropped"));
}

// ---- requests ------------------------------------------------------------------------------

TEST_F (SongOptionsTest, ARequestWaitsForItsSamplesOnceThenArmsAtOnceWhileStopped)
{
    // The producer stays busy, so both options are recorded but unbuilt and the first request has
    // nothing to arm.
    create ({ offer (Anchor::MainMelody, 4), offer (Anchor::MainMelody, 5) });
    LogMark log;
    main->songOptions().requestOption (1);
    EXPECT_TRUE (log.has ("options: option 2 is not built yet"));
    // An unbuilt option leaves no request behind, unlike one that waits for samples.
    EXPECT_EQ (main->songOptions().requestedOption(), -1);

    const auto keys = wav ("keys.wav", 4800).getFullPathName().toStdString();
    builtOption (1, 4, keys);
    main->songOptions().requestOption (1);
    main->songOptions().requestOption (1); // the retry of the chord tick
    // First and last position agree when the text occurs at most once. They also agree at -1 when
    // it is missing, so the next check makes sure that it is there.
    EXPECT_EQ (log.lines().joinIntoString ("\n").indexOf ("waits for 1 sample(s) to decode"),
               log.lines().joinIntoString ("\n").lastIndexOf ("waits for 1 sample(s) to decode"))
        << "written once for the request";
    EXPECT_TRUE (log.has ("options: option 2 waits for 1 sample(s) to decode"));
    EXPECT_EQ (main->songOptions().requestedOption(), 1);
    ASSERT_TRUE (kobu::test::dispatchUntil ([this, &keys] { return main->songOptions().optionSamplesForTests().count (keys) != 0; }));

    // The arrival of the sample does not arm the option by itself; the request has to be made
    // again, which the chord tick does while the app runs.
    main->songOptions().requestOption (1);
    EXPECT_EQ (main->songOptions().requestedOption(), -1);
    EXPECT_EQ (list().current, 1);
    EXPECT_EQ (main->players().pathOf (4), juce::String (keys));
    EXPECT_TRUE (log.has ("options: option 2 of 3 (CHORD LOOP) lands on bar ")) << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (option (0).hasSession()) << "the option left keeps what played";

    // Option 1 arms the CREATE's stored snapshot like any other.
    main->songOptions().requestOption (0);
    EXPECT_EQ (list().current, 0);
    // Strip 5 plays nothing in the CREATE, so arming option 1 must clear the path that option 2
    // put there.
    EXPECT_TRUE (main->players().pathOf (4).isEmpty());
}

TEST_F (SongOptionsTest, ASampleThatNeverDecodesEndsTheWaitWithOneNote)
{
    create ({ offer (Anchor::MainMelody, 4) });
    const auto broken = wav ("broken.wav", 4800).getFullPathName().toStdString();
    // The file exists on disk, but the test decoder answers null for it, so the failure comes from
    // decoding and not from a missing file.
    undecodable.add (juce::String (broken));
    builtOption (1, 4, broken);
    LogMark log;
    main->songOptions().requestOption (1);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&log] { return log.has ("would not decode"); }));
    // Gives the message loop time to bring anything still under way, so that a second decode would
    // show in the count.
    settle (50);
    main->songOptions().requestOption (1);
    EXPECT_EQ (main->songOptions().requestedOption(), -1) << "it no longer waits";
    // The option is armed without its sample: waiting for one that cannot come would block the
    // request for good.
    EXPECT_EQ (list().current, 1);
    // Away and back again asks for the same path a second time, which is when a forgotten failure
    // would cause another decode.
    main->songOptions().requestOption (0);
    main->songOptions().requestOption (1);
    EXPECT_EQ (decodes.load(), 1) << "a path that failed is not decoded again";
}

TEST_F (SongOptionsTest, PlayingWithoutASongARequestWaitsForTheArmedSceneAndAnOpenDropsIt)
{
    create ({ offer (Anchor::MainMelody, 4) });
    builtOption (1, 4, {});
    // With option 1's own snapshot in place there is no new sample to wait for, so the running
    // transport is the one thing that holds the request back.
    list().slots[1].session = std::make_shared<kobu::SessionData> (*option (0).session);
    rig.transport.setPlaying (true);
    LogMark log;
    main->songOptions().requestOption (1);
    main->songOptions().requestOption (1);
    const auto text = log.lines().joinIntoString ("\n");
    EXPECT_TRUE (text.contains ("options: option 2 waits for the armed scene"));
    EXPECT_EQ (text.indexOf ("armed scene"), text.lastIndexOf ("armed scene")) << "once per request";
    EXPECT_EQ (main->songOptions().requestedOption(), 1);
    EXPECT_EQ (list().current, 0);

    // The project is given its own present state, so nothing in it differs; the opening itself
    // ends the request, which would otherwise point into another list.
    main->project().applySession (main->project().captureSession(), {});
    EXPECT_EQ (main->songOptions().requestedOption(), -1) << "opening a project drops the request";
}

// ---- arming --------------------------------------------------------------------------------

TEST_F (SongOptionsTest, TheLaunchRoadChangesOnlyTheBanksMelodicStrips)
{
    auto plan = kobu::test::examplePlan();
    plan.roles[6] = 6; // strip 7 is the groove strip
    plan.options = { offer (Anchor::MainMelody, 4) };
    plan.fromModel = true;
    main->builder().landPlan (plan);
    main->builder().getProducer().running = true;
    for (int p = 0; p < 8; ++p)
        main->players().setShelfForTests (p, p, -1);
    // The live strip is switched to KIT after landing and before recording, so its running mode
    // can be told apart from the LOOP that the option asks for.
    rig.engine.strip (1).mode.store (kobu::ModeKit);
    main->songOptions().recordCreateAsOption();
    // Checks the setup: if the groove strip were another one, the checks on strip 7 below would
    // test the wrong rule.
    ASSERT_EQ (main->topLoopStrip(), 6);
    ASSERT_EQ (list().slots.size(), 2u);
    list().slots[1].state = Slot::Building; // nothing builds behind the test's back

    const auto keys = wav ("keys.wav", 4800).getFullPathName().toStdString();
    const auto other = wav ("other.wav", 4800).getFullPathName().toStdString();
    builtOption (1, 4, keys);
    auto session = std::make_shared<kobu::SessionData> (*option (1).session);
    // One strip for each reason to stay as it is: 1 runs as KIT, 5 is KIT in the option (set
    // below), 6 is the groove strip and 12 lies in the other bank. Strip 4 is left, hence "1
    // melodic strips change" in the log.
    for (const int p : { 1, 5, 6, 12 })
    {
        session->players[(size_t) p].samplePath = other;
        session->players[(size_t) p].mode = kobu::ModeLoop;
    }
    session->players[5].mode = kobu::ModeKit;
    list().slots[1].session = session;
    main->songOptions().requestOption (1);
    ASSERT_TRUE (kobu::test::dispatchUntil ([this, &other] { return main->songOptions().optionSamplesForTests().count (other) != 0; }));

    LogMark log;
    main->songOptions().requestOption (1);
    EXPECT_EQ (main->players().pathOf (4), juce::String (keys));
    for (const int p : { 1, 5, 6, 12 })
        EXPECT_TRUE (main->players().pathOf (p).isEmpty()) << "strip " << p + 1 << " never changes";
    EXPECT_TRUE (rig.engine.optionQueued.load()) << "one launch snapshot";
    const auto text = log.lines().joinIntoString ("\n");
    // The line is cut down to the strips listed after the bracket. In the full text " 2" would be
    // found in "option 2" and the check would prove nothing.
    const auto line = text.fromFirstOccurrenceOf ("options: option 2 of 2 (CHORD LOOP) lands on bar 0 -- 1 melodic "
                                                  "strips change, the rhythm half keeps running (strips",
                                                  false, false)
                          .upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (line.contains (" 2")) << "the KIT strip keeps running: " << text;
    EXPECT_TRUE (line.contains ("), MCP ")) << text;
}

TEST_F (SongOptionsTest, AFullSceneRingLeavesTheSongCellsAsTheyWereAndTheRequestWaits)
{
    for (int p = 0; p < 8; ++p)
        main->players().setShelfForTests (p, p, -1);
    create ({ offer (Anchor::MainMelody, 4) });
    auto& grid = main->getSceneGrid();
    // With a song row set, arming also writes the option's parts into that row's cells, which is
    // the write that has to be undone here.
    main->builder().buildState().song.row = 0;
    auto* cell = grid.cell (0, 0);
    ASSERT_NE (cell, nullptr);
    cell->used = true;
    cell->session = main->project().captureSession();
    // A path that occurs nowhere else, so finding it again shows that the old cell part came back.
    cell->session.players[4].samplePath = "/create/keys.wav";
    const auto keys = wav ("keys.wav", 4800).getFullPathName().toStdString();
    builtOption (1, 4, keys);
    main->songOptions().requestOption (1);
    ASSERT_TRUE (kobu::test::dispatchUntil ([this, &keys] { return main->songOptions().optionSamplesForTests().count (keys) != 0; }));
    // Filled until the engine refuses. No audio block runs in this test, so nothing takes an entry
    // out and the ring stays full for the requests below.
    while (rig.engine.pushOption (kobu::makeOption()))
    {
    }
    LogMark log;
    main->songOptions().requestOption (1);
    main->songOptions().requestOption (1);
    const auto text = log.lines().joinIntoString ("\n");
    EXPECT_TRUE (text.contains ("options: option 2 could not be posted (the scene ring was full)")) << text;
    EXPECT_EQ (text.indexOf ("could not be posted"), text.lastIndexOf ("could not be posted"));
    EXPECT_EQ (cell->session.players[4].samplePath, "/create/keys.wav") << "option 1's cell part is back";
    // Nothing may look armed after a refused post: the current option stays, and the request is
    // kept for a later try.
    EXPECT_EQ (list().current, 0);
    EXPECT_EQ (main->songOptions().requestedOption(), 1) << "it waits for room";
}

TEST_F (SongOptionsTest, TheSongRoadRidesTheNextSectionAndLeavesTheStrips)
{
    create ({ offer (Anchor::MainMelody, 4) });
    main->builder().buildState().song.row = 0;
    // The section needs a used cell with a session, since the option's part for strip 5 is written
    // into it.
    main->getSceneGrid().cell (0, 0)->used = true;
    main->getSceneGrid().cell (0, 0)->session = main->project().captureSession();
    const auto keys = wav ("keys.wav", 4800).getFullPathName().toStdString();
    builtOption (1, 4, keys);
    main->songOptions().requestOption (1);
    ASSERT_TRUE (kobu::test::dispatchUntil ([this, &keys] { return main->songOptions().optionSamplesForTests().count (keys) != 0; }));
    rig.transport.setPlaying (true);
    auto& launch = main->scenes().launchState();
    // The launch state is set by hand as a song on row 0 with its first section armed for bar 9.
    // With the transport running, this makes the request ride that launch instead of waiting for
    // it to pass.
    launch.songRow = 0;
    launch.pendingSection = 0;
    launch.armedBar = 9;
    LogMark log;
    main->songOptions().requestOption (1);
    EXPECT_TRUE (log.has ("options: option 2 rides the song's next section, armed for bar 9 -- 1 cell parts are the "
                          "option's"))
        << log.lines().joinIntoString ("\n");
    EXPECT_EQ (list().current, 1);
    EXPECT_TRUE (main->players().pathOf (4).isEmpty()) << "the strips change when the song launches the section";
    // The cell already holds the option's loop while the strip is still silent: the change is
    // handed to the song, which plays it when it launches the section.
    EXPECT_EQ (main->getSceneGrid().cell (0, 0)->session.players[4].samplePath, keys);
}

TEST_F (SongOptionsTest, ArmingKeepsOnlyTheNeighboursSamples)
{
    // Four equal offers give options 2 to 5. Their own files come from builtOption below, with
    // paths[n - 1] belonging to index n.
    std::vector<kobu::ui::AiProducer::LeadOption> offers (4, offer (Anchor::MainMelody, 4));
    create (offers);
    std::vector<std::string> paths;
    for (int n = 1; n < 5; ++n)
    {
        paths.push_back (wav ("loop" + juce::String (n) + ".wav", 4800).getFullPathName().toStdString());
        builtOption (n, 4, paths.back());
    }
    LogMark log;
    for (int n : { 1, 2, 3, 4 })
    {
        // The first request starts the decoding and the one after the wait arms the option. One
        // step at a time, the current option moves up to index 4.
        main->songOptions().requestOption (n);
        ASSERT_TRUE (kobu::test::dispatchUntil ([this, &paths, n] {
            return main->songOptions().optionSamplesForTests().count (paths[(size_t) n - 1]) != 0;
        }));
        main->songOptions().requestOption (n);
        ASSERT_EQ (list().current, n) << log.lines().joinIntoString ("\n");
        // Takes the launch just queued, so that the next option finds room for its own.
        block();
    }
    // Index 4 is current and last in the list, so it has a neighbour on one side: paths[3] is its
    // own file and paths[2] that of index 3. The two older files are let go, which bounds the
    // memory held.
    const auto& kept = main->songOptions().optionSamplesForTests();
    EXPECT_EQ (kept.count (paths[0]), 0u) << "option 2 is no neighbour of option 5";
    EXPECT_EQ (kept.count (paths[1]), 0u);
    EXPECT_NE (kept.count (paths[2]), 0u) << "option 4, before it";
    EXPECT_NE (kept.count (paths[3]), 0u) << "option 5 itself";
}
} // namespace
