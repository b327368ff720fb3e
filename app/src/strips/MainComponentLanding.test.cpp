/*
 * Lands whole plans on a MainComponent through builder().landPlan and reads back what that left
 * behind: log lines, the master bar's note, tempo and key, the strips' instruments, the project
 * blocks and the build state. The tests build a plan, change a few fields and land it, several of
 * them more than once on the same component, so later checks also show what a new landing replaces
 * or keeps. Where writers matter, their sections are fed in by hand through applySection, which
 * makes the countdown of pending writers visible step by step. A LogMark has to be made before the
 * call whose lines it is to catch.
 */
#include "producer/TrackBuildTesting.h"
#include "shell/MainComponentTesting.h"

using kobu::test::LogMark;
using kobu::ui::AiProducer;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** The example plan as the model's reply lands it: its chords named the
    reply's, seed 77, written by the drums, bass, chords and melody writers. */
AiProducer::Sheet modelPlan()
{
    auto plan = kobu::test::examplePlan();
    // This text comes back in the mcp log line, where the landed progression is given as "CREATE,
    // the reply".
    plan.progressionSource = "the reply";
    plan.seed = 77;
    // Strips 0 to 3 get writers 0 to 3, one each, so a landing leaves four writers pending: the
    // bits 0x0f checked below.
    for (size_t s = 0; s < 4; ++s)
        plan.writers[s] = (int32_t) s;
    plan.fromModel = true;
    return plan;
}

using Landing = kobu::test::MainComponentFixture;
} // namespace

TEST_F (Landing, TheExamplePlanLogsItsLineAndShowsWhatIsWriting)
{
    const LogMark mark;
    main->builder().landPlan (modelPlan());
    const auto lines = mark.lines();
    ASSERT_FALSE (lines.isEmpty());
    // The slot list is separated by blanks, so the preset kept as "Warm Pad" is written Warm_Pad
    // here. Eight entries are expected, and the last four are dashes.
    EXPECT_EQ (lines[0], utf8 ("build: plan landed \xc2\xb7 122 bpm \xc2\xb7 A minor \xc2\xb7 Am F C G \xc2\xb7 swing 56 "
                               "(stored) \xc2\xb7 energy 4 \xc2\xb7 hero strip 3 \xc2\xb7 slots: KIT=DRUM_KIT "
                               "bass=BASS SYNTH:Warm_Pad=CHORDS leads=MAIN_MELODY - - - -"));
    const auto& installed = main->projectBlocks().mcp;
    // Cuts the one line that begins with "mcp: " out of the joined log, prefix kept and line break
    // dropped. If no such line was written the result is empty and the startsWith check below
    // fails.
    const auto mcpLine = lines.joinIntoString ("\n").fromFirstOccurrenceOf ("mcp: ", true, false).upToFirstOccurrenceOf ("\n", false, false);
    // The number of options is taken from the installed block, since the test fixes only its range
    // (1 to 5) further down.
    EXPECT_TRUE (mcpLine.startsWith ("mcp: C (the library, the producer's pick first), "
                                     + juce::String ((int) installed.options.size())
                                     + " options -- CREATE, the reply -- [THE BRIEF'S"))
        << lines.joinIntoString ("\n");
    EXPECT_TRUE (mcpLine.endsWith ("] -- plays Am(4) F(4) C(4) G(4)")) << mcpLine;
    EXPECT_FALSE (lines.joinIntoString ("\n").contains ("build: done")) << "four writers are still writing";

    // Only the lead's writer is called first: the others wait for its part.
    const auto writing = utf8 ("0 of 8 at 122 \xc2\xb7 writing: chords");
    EXPECT_EQ (main->getMasterBar().noteText(), writing);
    const int changes = main->getMasterBar().noteChanges();
    main->builder().buildStatus ({});
    EXPECT_EQ (main->getMasterBar().noteChanges(), changes) << "the same state twice updates the bar once";

    // Tempo, key, the strips' instruments and the kept plan.
    rig.transport.takePendingTempo();
    // A landed tempo is pending until takePendingTempo takes it, so that call has to come before
    // this read.
    EXPECT_NEAR (rig.transport.tempo(), 122.0, 1e-9);
    // Keys count in semitones from C = 0, so A is 9.
    EXPECT_EQ (main->getMasterBar().key(), 9);
    EXPECT_EQ (main->getMasterBar().scaleName(), "minor");
    const int families[] = { 0, 4, 5, 6 };
    const int instruments[] = { 0, 11, 12, 14 };
    for (int s = 0; s < 4; ++s)
    {
        // The player's data and the visible row are compared with the same numbers, because a
        // landing has to update both. On the first bank player s is shown in row s.
        EXPECT_EQ (main->players().instrumentOf (s), instruments[s]) << s;
        EXPECT_EQ (main->players().familyOf (s), families[s]) << s;
        EXPECT_EQ (main->stripRow (s).instrumentIndex(), instruments[s]) << s;
        EXPECT_EQ (main->stripRow (s).familyIndex(), families[s]) << s;
    }
    EXPECT_EQ (main->builder().keptPlan().presets[2], "Warm Pad");
    EXPECT_EQ (main->builder().buildState().seed, 77);
    EXPECT_EQ (main->builder().buildState().storedSwing, 56);
    // One bit for each writer still at work: 1 + 2 + 4 + 8 = 0x0f for writers 0 to 3.
    EXPECT_EQ (main->builder().buildState().writersPending, 0x0f);
    const auto& mcp = main->projectBlocks().mcp;
    EXPECT_EQ (mcp.source, 3);
    ASSERT_GE (mcp.options.size(), 1u) << "the brief's chords, then the table's other choices in A minor";
    EXPECT_LE (mcp.options.size(), 5u);
    EXPECT_EQ (mcp.options[0].name, "THE BRIEF'S");
    // One span for each of the chords Am, F, C and G.
    EXPECT_EQ (mcp.track.spans.size(), 4u);

    // Each writer's section counts down; the last writes the done line.
    for (int w = 0; w < 4; ++w)
    {
        // Only the writer is filled in, so the result brings no part: the pending writers count
        // down while the note stays at 0 of 8.
        AiProducer::SectionResult section;
        section.writer = w;
        // A fresh mark in each turn, hiding the outer one, ties the done line to the section that
        // caused it: none for w = 0 to 2, one for w = 3.
        const LogMark mark;
        main->builder().applySection (section);
        EXPECT_EQ (mark.has ("build: done"), w == 3) << w;
    }
    EXPECT_EQ (main->getMasterBar().noteText(), "0 of 8 at 122");
    // The line break at the end of the searched text proves that the done line stops right after
    // the tempo.
    EXPECT_TRUE (kobu::readDiagnostics().contains (utf8 ("build: done \xe2\x80\x94 0 of 8 at 122\n")));
}

TEST_F (Landing, TheLaterOfTwoTopLoopsIsTheGrooveStrip)
{
    auto plan = modelPlan();
    // Role 6 is the one topLoopStrip answers for. Strips 1 and 5 both hold it here, and the higher
    // strip has to win.
    plan.roles[1] = 6;
    plan.roles[5] = 6;
    main->builder().landPlan (plan);
    EXPECT_EQ (main->topLoopStrip(), 5);

    main->setScreen (1);
    main->builder().landPlan (plan);
    // Screen 1 begins at player 8, so strip 5 of the plan is player 8 + 5 = 13.
    EXPECT_EQ (main->topLoopStrip(), 13) << "strips of the shown bank";

    // With no role set, the answer has to fall back to -1 and not stay at the 13 of the landing
    // before.
    plan.roles = {};
    main->builder().landPlan (plan);
    EXPECT_EQ (main->topLoopStrip(), -1);
}

TEST_F (Landing, KeptAndNotesOnlyStripsKeepTheirInstrument)
{
    auto plan = modelPlan();
    plan.slots[0].instrument = 16;
    plan.slots[0].userInstrument = "tape hiss";
    plan.keep[1] = true;
    plan.notesOnly[2] = true;
    // Read before the landing, because an unprotected landing of this plan sets strips 1 and 2 to
    // instruments 11 and 12, as the first test shows.
    const int before1 = main->players().instrumentOf (1), before2 = main->players().instrumentOf (2);
    main->builder().landPlan (plan);
    EXPECT_EQ (main->players().instrumentOf (0), 16);
    EXPECT_EQ (main->players().familyOf (0), 7);
    EXPECT_EQ (main->players().userInstrumentOf (0), "tape hiss");
    EXPECT_EQ (main->stripRow (0).ownInstrumentWord(), "tape hiss");
    EXPECT_EQ (main->players().instrumentOf (1), before1);
    EXPECT_EQ (main->players().instrumentOf (2), before2);
    EXPECT_EQ (main->stripRow (1).instrumentIndex(), before1);
}

TEST_F (Landing, KeyTempoAndTheKeyWithoutAScale)
{
    main->getMasterBar().showKey (0, "dorian");
    rig.transport.setTempo (100.0);
    // The 100 bpm are taken here, so the later takePendingTempo could only bring in a tempo that
    // the landing itself had set.
    rig.transport.takePendingTempo();
    AiProducer::Sheet plan;
    plan.request.root = "D";
    main->builder().landPlan (plan);
    EXPECT_EQ (main->getMasterBar().key(), 2);
    EXPECT_EQ (main->getMasterBar().scaleName(), "dorian") << "the master bar's mode stands in for a missing scale";
    rig.transport.takePendingTempo();
    EXPECT_NEAR (rig.transport.tempo(), 100.0, 1e-9) << "a plan without tempo leaves the transport";

    // A root that is no note name leaves the key.
    plan.request.root = "H";
    // A valid scale goes along with the bad root: the mode staying dorian shows that the key is
    // turned down as a whole, not just its root.
    plan.request.scale = "major";
    main->builder().landPlan (plan);
    EXPECT_EQ (main->getMasterBar().key(), 2);
    EXPECT_EQ (main->getMasterBar().scaleName(), "dorian");
}

TEST_F (Landing, APlanWithoutChordsKeepsTheLastProgression)
{
    main->builder().landPlan (modelPlan());
    // A copy, not a reference: it has to keep the sizes from before the second landing.
    const auto before = main->projectBlocks().mcp;
    auto plan = modelPlan();
    plan.progression.clear();
    const LogMark mark;
    main->builder().landPlan (plan);
    EXPECT_TRUE (mark.lines().contains ("mcp: this sheet has no chords -- the last MCP stands"));
    EXPECT_EQ (main->projectBlocks().mcp.options.size(), before.options.size());
    EXPECT_EQ (main->projectBlocks().mcp.track.spans.size(), before.track.spans.size());

    // A table progression takes its id.
    plan = modelPlan();
    plan.progressionSource = "library pop-axis";
    plan.progressionId = "pop-axis";
    main->builder().landPlan (plan);
    ASSERT_GE (main->projectBlocks().mcp.options.size(), 1u);
    EXPECT_EQ (main->projectBlocks().mcp.options[0].id, "pop-axis");
    EXPECT_EQ (main->projectBlocks().mcp.options[0].why, "library pop-axis");
}

TEST_F (Landing, TheSeedTheGrooveTheMasterAndTheSongOptions)
{
    // A fixed clock makes the seed that replaces 0 predictable.
    uiHost.nowMs = [] { return 4242.0; };
    auto plan = modelPlan();
    plan.seed = 0;
    // This flag decides whether the band gets a groove at all; the swing and the reason below are
    // what the landing then stores and logs.
    plan.bandSwing.fromTopLoop = true;
    plan.bandSwing.groove.swing16 = 58.0;
    plan.bandSwing.reason = "the top loop (Top Loop 124.wav, sure 0.86)";
    // Old state is planted here and in the next two lines, so the checks can tell that a landing
    // clears it. The current option must go back to 0 together with the emptied list.
    main->projectBlocks().master.slot = 3;
    main->projectBlocks().options.slots.resize (2);
    main->projectBlocks().options.current = 1;
    const LogMark mark;
    main->builder().landPlan (plan);
    EXPECT_EQ (main->builder().buildState().seed, 4242) << "seed 0 takes the millisecond counter";
    ASSERT_TRUE (main->projectBlocks().bandGroove.has_value());
    EXPECT_DOUBLE_EQ (main->projectBlocks().bandGroove->swing16, 58.0);
    EXPECT_TRUE (mark.lines().contains (
        "build: every sequenced part locks to the top loop (Top Loop 124.wav, sure 0.86)"));
    EXPECT_EQ (main->projectBlocks().master.slot, -1) << "the old MASTER is released";
    EXPECT_TRUE (main->projectBlocks().options.slots.empty());
    EXPECT_EQ (main->projectBlocks().options.current, 0);

    plan.bandSwing = {};
    main->builder().landPlan (plan);
    EXPECT_FALSE (main->projectBlocks().bandGroove.has_value()) << "no lock, no band groove";
}

TEST_F (Landing, ModelTextInTheLogStaysOneLine)
{
    auto plan = modelPlan();
    // The first note holds a line break followed by text shaped like a stamped log line. Each
    // break character turns into one blank, so "\n" gives one and "\r\n" gives two, as in "second
    // note".
    plan.bandNotes = { "strip 2 became BASS\n2026-01-01 00:00:00  build: done \xe2\x80\x94 8 of 8", "second\r\nnote" };
    plan.kits[0].name = "Dusty\nKit";
    plan.kits[0].padMask = 1;
    const LogMark mark;
    main->builder().landPlan (plan);
    const auto lines = mark.lines();
    EXPECT_TRUE (lines.contains (utf8 ("build: band check: strip 2 became BASS 2026-01-01 00:00:00  build: done "
                                       "\xe2\x80\x94 8 of 8")))
        << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("build: band check: second  note"));
    EXPECT_TRUE (lines[0].endsWith (utf8 ("kit on strip 1 \"Dusty Kit\" pads 1")));
    for (const auto& line : lines)
        EXPECT_FALSE (line.startsWith ("2026-01-01")) << line;
}

TEST_F (Landing, ASongOfOneSectionArrangesNothing)
{
    auto plan = modelPlan();
    plan.song.anchor = 0;
    // A song of one section has nothing to be arranged from it, so no writer is marked and the
    // note never turns to arranging.
    plan.song.sections.resize (1);
    main->builder().landPlan (plan);
    EXPECT_EQ (main->builder().buildState().writersToArrange, 0);
    for (int w = 0; w < 4; ++w)
    {
        AiProducer::SectionResult section;
        section.writer = w;
        main->builder().applySection (section);
        EXPECT_FALSE (main->getMasterBar().noteText().contains ("arranging the song:")) << w;
    }

    // A writer that holds nothing but an ARP strip is never asked to arrange.
    plan.slots[4].instrument = 12;
    // Role 4 is the ARP role. Writer 4 holds this strip alone, so with two sections bits 0 to 3
    // are set (0x0f) and bit 4 is not.
    plan.roles[4] = 4;
    plan.writers[4] = 4;
    plan.song.sections.resize (2);
    main->builder().landPlan (plan);
    EXPECT_EQ (main->builder().buildState().writersToArrange, 0x0f);
    plan.song = {};
    main->builder().landPlan (plan);
    EXPECT_EQ (main->builder().buildState().writersToArrange, 0) << "no song, nothing to arrange";
}

TEST_F (Landing, ArpStripsWaitUnlessTheyAreKits)
{
    auto plan = modelPlan();
    plan.roles[4] = plan.roles[5] = plan.roles[6] = 4;
    // Strip 5 is left without a writer, while strips 4 and 6 share writer 4. That adds a single
    // bit to the pending writers: 0x0f + 0x10 = 0x1f.
    plan.writers[4] = plan.writers[6] = 4;
    plan.engines[6] = kobu::ui::KitEngine;
    main->builder().landPlan (plan);
    const auto& waiting = main->builder().buildState().arpWaiting;
    EXPECT_TRUE (waiting[4]);
    EXPECT_FALSE (waiting[5]) << "no writer";
    EXPECT_FALSE (waiting[6]) << "a kit";
    EXPECT_EQ (main->builder().buildState().writersPending, 0x1f);
    main->builder().writePendingArps (true);
    EXPECT_TRUE (main->builder().buildState().arpWaiting[4]) << "its own writer still writes, forced or not";
    // Bit 4 is cleared by hand while writers 0 to 3 stay pending. The forced call may then go
    // ahead, because the strip's own writer is through.
    main->builder().buildState().writersPending = 0x0f;
    main->builder().writePendingArps (true);
    EXPECT_FALSE (main->builder().buildState().arpWaiting[4]);
}
