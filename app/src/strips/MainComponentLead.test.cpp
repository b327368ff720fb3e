// The MASTER strip, retuning the strips to a new key and the master tick:
// choosing and releasing the master, the CREATE door, the anchor in force,
// the band that follows, hearing the master, the shortest move that keeps
// every strip in its octave, the strips a key leaves alone, a loop's seat
// in the new key, and a change of the master noticed by the tick.

#include "passes/HearingTesting.h"
#include "producer/TrackBuildTesting.h"
#include "shell/MainComponentTesting.h"

#include "kobu/HearingFiles.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/KeyRelations.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace
{
// Players count from 0 in the code and from 1 in the log, so this one reads "strip 5" or "player
// 5" in the expected lines.
constexpr int kBass = 4; // player 5: its family is the Bass shelf

using kobu::library::Anchor;
using kobu::test::LogMark;

// Base of the tests below: a whole component whose listener is a fake, with short ways to the
// build state, a player's pitch and files that have a library row.
class LeadTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        // Set ahead of the base SetUp, so the fake listener is in place for whatever that call
        // brings up.
        listenModel = kobu::test::fakeModelMaker (ear);
        MainComponentFixture::SetUp();
    }
    kobu::ui::BuildState& build() { return main->builder().buildState(); }
    // The count goes up whenever a hearing is dropped or asked for anew. An answer carries the
    // number it was asked under and lands only while that number is still the current one.
    int generation() { return main->builder().buildState().masterHearingGeneration; }
    /** A file with a library row whose instrument, root and scale the user set. */
    juce::String userTagged (const juce::String& name, int instrument, const char* root, const char* scale)
    {
        kobu::library::SampleTags row;
        row.path = wav (name, 4800).getFullPathName().toStdString();
        // The source matters: a strip's tags take over only those fields of the row that the user
        // set.
        row.instrument = { instrument, 1.0f, kobu::library::TagSource::user };
        // A null root or scale leaves the field unset, which is how a file without a stated root
        // is made.
        if (root != nullptr)
            row.root = { std::string (root), 1.0f, kobu::library::TagSource::user };
        if (scale != nullptr)
            row.scale = { std::string (scale), 1.0f, kobu::library::TagSource::user };
        // A row put under a path that is already there replaces the old one; the test of the tag
        // cache changes a file's root that way.
        main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });
        return juce::String (row.path);
    }

    // Shared with the model maker, so a test can hold or release a run and count the runs while
    // the component uses the same object.
    std::shared_ptr<kobu::test::FakeEar> ear = std::make_shared<kobu::test::FakeEar>();
    kobu::PlayerState& state (int player) { return rig.engine.strip (player); }
    float pitch (int player) { return state (player).pitchSemitones.value.load(); }
    // Stores the value directly and not through setStripPitch, so preparing a test writes no "key
    // pitch" line.
    void setPitch (int player, float p) { state (player).pitchSemitones.value.store (p); }

    /** A two-second loop file with a library row of the instrument, root and scale. */
    juce::String taggedLoop (const juce::String& name, int instrument, const char* root, const char* scale)
    {
        kobu::library::SampleTags row;
        row.path = wav (name, 96000).getFullPathName().toStdString();
        // Only the values are set; source and confidence keep their defaults, unlike in
        // userTagged.
        row.instrument.value = instrument;
        row.kind.value = 0;
        row.root.value = root;
        row.scale.value = scale;
        main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });
        return juce::String (row.path);
    }
};

// One key move: the old and new tonic as semitones from C, the strip's pitch before it and the
// pitch it must have after it.
struct RetuneCase
{
    int from, to;
    float start, expected;
};

TEST_F (LeadTest, EveryPitchedStripMovesTheShortestWayAndKeepsItsOctaveAndDetune)
{
    // The difference of the tonics is folded first: 11 to 1 is -10 and becomes +2, while 0 to 6
    // and 6 to 0 keep their signs. The pitch is then split. 12.3 is octave 12, class 0 and detune
    // 0.3, and one up gives 13.3. Class 5 moved by 3 is 8, which folds to -4. -7 is octave -12
    // plus 5, so one up gives -6. From -12, a move of 7 folds to -5 and ends at -17.
    const RetuneCase cases[] = {
        { 11, 1, 0.0f, 2.0f },   { 1, 11, 0.0f, -2.0f }, { 0, 6, 0.0f, 6.0f },   { 6, 0, 0.0f, -6.0f },
        { 0, 3, 5.0f, -4.0f },   { 0, 1, 12.3f, 13.3f }, { 0, 1, -7.0f, -6.0f }, { 0, 6, 6.0f, 0.0f },
        { 0, 7, -12.0f, -17.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to) + " from " + juce::String (c.start));
        // Each case sets its own start, since the cases share one strip and would otherwise add
        // up.
        setPitch (kBass, c.start);
        kobu::test::LogMark log;
        main->lead().retuneToKey (c.from, c.to);
        EXPECT_NEAR (pitch (kBass), c.expected, 1e-4);
        EXPECT_TRUE (log.has ("key pitch: strip 5 (Bass, LOOP) the bar's key " + juce::String (c.from) + " -> "
            + juce::String (c.to) + juce::String::fromUTF8 (" (retuneToKey) \xc2\xb7 PITCH ")
            + juce::String (c.start, 2) + " -> " + juce::String (c.expected, 2)));
        // retuneToKey stores the pair as its first step, before it works out whether anything has
        // to move.
        EXPECT_EQ (main->lead().lastRetune(), std::make_pair (c.from, c.to));
    }
}

TEST_F (LeadTest, KitsDrumsAndTheSameTonicStayPut)
{
    for (int p = 0; p < 24; ++p)
        setPitch (p, 1.0f);
    // The strip's shelf alone would let it move; the KIT mode has to hold it back.
    state (6).mode.store (kobu::ModeKit); // a Melodies strip playing a kit
    kobu::test::LogMark log;
    main->lead().retuneToKey (0, 2);
    for (int p = 0; p < 24; ++p)
    {
        // The same bound as in retuneToKey: shelves up to 3 keep their pitch, the others go from 1
        // to 3 with the move of two semitones.
        const bool drums = main->bandHarmony().stripShelf (p) <= 3;
        EXPECT_FLOAT_EQ (pitch (p), drums || p == 6 ? 1.0f : 3.0f) << p;
    }
    EXPECT_FALSE (log.has ("strip 1 (")) << "a drum strip is not logged";
    EXPECT_FALSE (log.has ("strip 7 ("));

    // A mode-only change (the same tonic) moves, logs and refreshes nothing.
    kobu::test::LogMark again;
    main->lead().retuneToKey (2, 2);
    // 14 - 2 is a whole octave and folds to 0, so the call returns before it reaches the strips or
    // refreshes a row.
    main->lead().retuneToKey (2, 14);
    EXPECT_FLOAT_EQ (pitch (kBass), 3.0f);
    EXPECT_FALSE (again.has ("key pitch: "));
}

TEST_F (LeadTest, ASynthIsJudgedByItsFamilyAndALoopByItsSamplesTags)
{
    const auto kick = taggedLoop ("kick-loop.wav", 0, "C", "minor");
    main->players().loadStrip (kBass, kick, false);
    ASSERT_EQ (main->players().pathOf (kBass), kick);
    // The library row is asked before the strip's family, so the kick's shelf wins although it
    // sits on the Bass strip.
    ASSERT_EQ (main->bandHarmony().stripShelf (kBass), 0) << "the tags name a drum";
    setPitch (kBass, 0.0f);
    main->lead().retuneToKey (0, 2);
    EXPECT_FLOAT_EQ (pitch (kBass), 0.0f) << "a drum loop keeps its pitch";

    // A SYNTH is answered from its family before any path is looked at, so the kick that is still
    // loaded no longer counts.
    state (kBass).mode.store (kobu::ModeSynth);
    EXPECT_EQ (main->bandHarmony().stripShelf (kBass), main->players().familyOf (kBass));
    EXPECT_GE (main->players().familyOf (kBass), 4);
    main->lead().retuneToKey (0, 2);
    EXPECT_FLOAT_EQ (pitch (kBass), 2.0f) << "a SYNTH in the Bass family moves";

    EXPECT_EQ (main->bandHarmony().stripShelf (-1), -1);
    EXPECT_EQ (main->bandHarmony().stripShelf (24), -1);
}

TEST_F (LeadTest, ALoopThatKnowsItsRootSitsInTheNewScale)
{
    // retuneToKey takes the scale's name from the master bar, so the move to tonic 2 below is
    // judged in D minor.
    main->getMasterBar().showKey (0, "minor");
    const auto bass = taggedLoop ("bass-c-major.wav", 11, "C", "major");
    // Two rounds with the same file: first a loop that plays its own sound, then one whose notes
    // are played from its roll.
    for (const bool followsRoll : { false, true })
    {
        SCOPED_TRACE (followsRoll);
        main->players().loadStrip (kBass, bass, false);
        state (kBass).mode.store (kobu::ModeLoop);
        state (kBass).loopFollowsRoll.store (followsRoll);
        main->players().reconcileLoopKey (kBass);
        // Starting exactly at the applied seat leaves no offset of the strip's own, so what is
        // measured afterwards is the new seat plus the key move alone.
        setPitch (kBass, (float) main->players().loopSeatAppliedOf (kBass));

        main->lead().retuneToKey (0, 2);
        // C major sits in D minor as F major does: five up, less the two the key moved.
        const auto scale = kobu::library::scaleOf (2, "minor");
        ASSERT_TRUE (scale.has_value());
        // rowKeyMove gives the whole way from the file's key to the new scale. The two semitones
        // of the key move are already in the pitch and come off, which leaves the seat: 5 - 2 = 3.
        const int seat = kobu::library::rowKeyMove (*main->players().stripLibraryRow (kBass), nullptr, *scale) - 2;
        EXPECT_EQ (main->players().loopSeatOf (kBass), seat);
        // A loop that follows its roll still knows its seat, but has none applied to its pitch.
        EXPECT_EQ (main->players().loopSeatAppliedOf (kBass), followsRoll ? 0 : seat);
        // With a seat of 3 the loop ends at 3 + 2 = 5, and the one that follows its roll at 0 + 2
        // = 2.
        EXPECT_FLOAT_EQ (pitch (kBass), (float) main->players().loopSeatAppliedOf (kBass) + 2.0f);
        main->lead().retuneToKey (2, 0); // back, for the next round
    }
}

TEST_F (LeadTest, ASmallPitchMoveWritesNoLineAndSetStripPitchLogsTheMove)
{
    setPitch (kBass, 1.0f);
    kobu::test::LogMark log;
    // The new pitch is stored however small the step is; only the log line depends on the size of
    // the move.
    main->bandHarmony().setStripPitch ("crate walk: rooted to C + KEY", kBass, 1.00005f, -2);
    EXPECT_FLOAT_EQ (pitch (kBass), 1.00005f);
    EXPECT_FALSE (log.has ("key pitch: "));
    main->bandHarmony().setStripPitch ("crate walk: rooted to C + KEY", kBass, -3.0f, -2);
    EXPECT_FLOAT_EQ (pitch (kBass), -3.0f);
    EXPECT_TRUE (log.has (juce::String::fromUTF8 (
        "key pitch: strip 5 (Bass, LOOP) crate walk: rooted to C + KEY \xc2\xb7 PITCH 1.00 -> -3.00")));
    main->bandHarmony().setStripPitch ("x", 24, 5.0f, -2); // no such player: nothing
}

// One try at setMaster. The refusal holds just the words after "MASTER unavailable: ", which the
// log check puts in front.
struct RefusalCase
{
    const char* what;
    int player;
    kobu::PlayMode mode;
    bool loaded;
    const char* refusal; ///< empty: accepted
};

TEST_F (LeadTest, ThePlayersThatCannotLeadAreRefusedWithTheirReason)
{
    // setMaster asks in a fixed order: a SYNTH passes first, even without a sample, then a KIT or
    // a drum shelf is refused, then a SLICE, then an empty player. The same line.wav is accepted
    // on player 4 and refused on player 1, because a name that tells no instrument leaves the
    // shelf to the strip's family.
    const RefusalCase cases[] = {
        { "an empty SYNTH", kBass, kobu::ModeSynth, false, "" },
        { "a loaded LOOP", kBass, kobu::ModeLoop, true, "" },
        { "a loaded 1-SHOT", kBass, kobu::ModeOneShot, true, "" },
        { "a KIT", kBass, kobu::ModeKit, true, "drums have no chords for the band to follow." },
        { "a drum shelf", 1, kobu::ModeLoop, true, "drums have no chords for the band to follow." },
        { "a SLICE", kBass, kobu::ModeSlice, true, "SLICE plays chops, not a line the band can follow." },
        { "an empty LOOP", 6, kobu::ModeLoop, false,
            "this player is empty. Load a pitched loop, a 1-SHOT or a SYNTH first." },
        { "an empty 1-SHOT", 6, kobu::ModeOneShot, false,
            "this player is empty. Load a pitched loop, a 1-SHOT or a SYNTH first." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without the reset a master accepted in one case would still lead in the next, and a
        // refused case could not expect slot -1. It also empties the players for the cases that
        // load nothing.
        main->project().resetProject();
        if (c.loaded)
            main->players().loadStrip (c.player, wav ("line.wav", 96000).getFullPathName(), false);
        state (c.player).mode.store (c.mode);
        // Read after the reset, the load and the mode, so that a change seen later comes from
        // setMaster.
        const int generation = main->builder().buildState().masterHearingGeneration;
        kobu::test::LogMark log;
        main->lead().setMaster (c.player);
        const juce::String number (c.player + 1);
        if (*c.refusal != 0)
        {
            EXPECT_EQ (main->projectBlocks().master.slot, -1);
            // A refusal returns before the old hearing is forgotten, so even the count must stand
            // still.
            EXPECT_EQ (main->builder().buildState().masterHearingGeneration, generation) << "nothing changed";
            EXPECT_TRUE (log.has ("master: refused player " + number + " -- MASTER unavailable: " + c.refusal));
            continue;
        }
        EXPECT_EQ (main->projectBlocks().master.slot, c.player);
        // Greater, not exactly one more, since asking the listener raises the same count again.
        EXPECT_GT (main->builder().buildState().masterHearingGeneration, generation) << "a late hearing is dropped";
        EXPECT_TRUE (log.has ("master: player " + number + " is the master ("
            + (c.mode == kobu::ModeLoop ? "heard" : "read from its notes") + ")"));
        EXPECT_TRUE (main->stripRow (c.player).controlRow().isMaster);
    }
}

TEST_F (LeadTest, ChoosingTheMasterAgainReleasesItAndTheMcpStays)
{
    // In SYNTH mode a player can lead without a sample, so the test needs no file.
    state (kBass).mode.store (kobu::ModeSynth);
    main->lead().setMaster (kBass);
    auto& blocks = main->projectBlocks();
    // Values are planted by hand in the record, the MCP and the build state, so the checks below
    // can tell what a release clears from what it leaves.
    blocks.master.heardFrom = "0123456789abcdef";
    blocks.mcp.track.spans.resize (4);
    build().masterHearing = kobu::harmony::Hearing {};
    build().masterKey.tonic = 4;
    kobu::test::LogMark log;
    // Choosing the player that already leads is the release; there is no separate call for it.
    main->lead().setMaster (kBass);
    EXPECT_EQ (blocks.master.slot, -1);
    EXPECT_TRUE (blocks.master.heardFrom.empty()) << "the record goes";
    EXPECT_EQ (blocks.mcp.track.spans.size(), 4u) << "the MCP stays";
    EXPECT_FALSE (build().masterHearing.has_value());
    EXPECT_TRUE (build().hearingKey.empty());
    EXPECT_EQ (build().masterKey.tonic, -1);
    EXPECT_FALSE (main->stripRow (kBass).controlRow().isMaster);
    EXPECT_TRUE (log.has ("master: player 5 no longer leads; the MCP stays"));
    main->lead().setMaster (24); // no such player: nothing
    EXPECT_EQ (blocks.master.slot, -1);
}

TEST_F (LeadTest, ReleasingCancelsARunningListenAndItsLateAnswerLandsNothing)
{
    // The fake keeps its run open until hold is cleared, which gives the test time to release the
    // master in the middle of it.
    ear->hold = true;
    main->players().loadStrip (kBass, wav ("held line.wav", 96000).getFullPathName(), false);
    state (kBass).mode.store (kobu::ModeLoop);
    main->lead().setMaster (kBass);
    ASSERT_TRUE (build().listening);
    // Taken after the choice, so this is the number the running listen will answer under.
    const auto asked = (unsigned) generation();
    // Waits until the run has really begun. Releasing earlier would only test a listen that never
    // started.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ear->runs.load() == 1; }));

    LogMark log;
    main->lead().setMaster (kBass); // released while the listener runs
    // Let go only after the release, so that the run ends when nobody leads any more.
    ear->hold = false;
    // That nothing lands cannot be waited for as an event, so messages are given a fixed time to
    // bring a late answer.
    settle (200);
    EXPECT_FALSE (build().masterHearing.has_value());
    EXPECT_FALSE (build().listening);
    EXPECT_FALSE (log.has ("master: player 5 heard"));
    EXPECT_NE ((unsigned) generation(), asked);

    // Its answer, should one arrive anyway, is dropped without a word.
    LogMark late;
    // Hands in the answer directly under the old number, so this check does not depend on how the
    // cancelled run ended.
    main->lead().landHearing (kBass, asked, kobu::harmony::Hearing {}, false);
    EXPECT_FALSE (build().masterHearing.has_value());
    EXPECT_TRUE (late.lines().isEmpty());
}

TEST_F (LeadTest, AMelodyChosenByCreateIsWrittenOverThePlansChords)
{
    // The plan has to land first: it is the source of the chords that a choice by CREATE writes
    // into the record.
    main->builder().landPlan (kobu::test::examplePlan());
    const auto spelled = kobu::ui::AiProducer::sheetProgression (main->builder().keptPlan());
    // An empty progression would make the comparisons below meaningless, so the test stops here
    // without one.
    ASSERT_FALSE (spelled.spans.empty());
    // A melody, a bass line and a chord part are written over the plan's chords and record them.
    // The two loop anchors record none.
    const struct
    {
        Anchor anchor;
        bool written;
    } cases[] = { { Anchor::MainMelody, true }, { Anchor::BassMelody, true }, { Anchor::ChordProgression, true },
                  { Anchor::PolyLoop, false }, { Anchor::MonoLoop, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.anchor);
        state (6).mode.store (kobu::ModeSynth);
        // From the second case on player 6 already leads with another anchor, so the choice goes
        // through a release and has to fill the record anew.
        main->lead().setMasterFromCreate (6, (int) c.anchor);
        const auto& record = main->projectBlocks().master;
        EXPECT_EQ (record.slot, 6);
        EXPECT_EQ (record.anchor, (int) c.anchor);
        EXPECT_EQ (kobu::harmony::sameProgression (record.written, spelled), c.written);
        EXPECT_EQ (record.written.spans.empty(), ! c.written);
        EXPECT_FALSE (build().planAnchor.set) << "the plan's anchor is handed to one choice only";
    }
    // A master chosen by hand leads without the plan's anchor.
    main->lead().setMaster (6);
    state (2).mode.store (kobu::ModeSynth);
    // Player 6 was released just above, so this is a plain choice by hand, with neither an anchor
    // nor written chords.
    main->lead().setMaster (2);
    EXPECT_EQ (main->projectBlocks().master.anchor, 0);
    EXPECT_TRUE (main->projectBlocks().master.written.spans.empty());
}

TEST_F (LeadTest, TheCreateDoorChoosesOnceAndAgainOnlyForAnotherAnchor)
{
    const auto& record = main->projectBlocks().master;
    state (2).mode.store (kobu::ModeSynth);
    LogMark log;
    main->lead().setMasterFromCreate (2, (int) Anchor::MainMelody);
    EXPECT_TRUE (log.has ("master: player 3 is the MAIN MELODY (CREATE)"));
    // The count after the first choice. Asking for the same player and anchor again must neither
    // release the master nor drop its hearing.
    const int chosen = generation();

    LogMark same;
    main->lead().setMasterFromCreate (2, (int) Anchor::MainMelody);
    EXPECT_EQ (generation(), chosen);
    EXPECT_TRUE (same.lines().isEmpty()) << same.lines().joinIntoString ("\n");

    LogMark other;
    // The same player with another anchor is released and chosen again, which is why two log lines
    // are expected.
    main->lead().setMasterFromCreate (2, (int) Anchor::BassMelody);
    EXPECT_TRUE (other.has ("master: player 3 no longer leads; the MCP stays"));
    EXPECT_TRUE (other.has ("master: player 3 is the BASS MELODY (CREATE)"));
    EXPECT_EQ (record.slot, 2);
    EXPECT_EQ (record.anchor, (int) Anchor::BassMelody);

    // A refused player and a number above 23 leave the master as it is.
    state (3).mode.store (kobu::ModeKit);
    LogMark refused;
    main->lead().setMasterFromCreate (3, (int) Anchor::MainMelody);
    main->lead().setMasterFromCreate (24, (int) Anchor::MainMelody);
    // The check for a player that can lead has to come before the old master is released;
    // otherwise the refused KIT would leave nobody leading.
    EXPECT_EQ (record.slot, 2);
    EXPECT_FALSE (refused.has ("(CREATE)"));
}

// One state of the master and the anchor to be read from it. Voicing 1 is mono, 2 is poly and 0 is
// neither; an empty one means there is none at all.
struct AnchorCase
{
    const char* what;
    int player;
    kobu::PlayMode mode;
    int recordAnchor;
    std::optional<int> fakeVoicing;
    std::optional<int> heardVoicing;
    Anchor expected;
};

TEST_F (LeadTest, TheAnchorInForceIsTheRecordsElseReadFromTheVoicing)
{
    constexpr int kMelodies = 6; // player 7: its family is the Melodies shelf
    // The order of the sources: an anchor in the record wins, then the fake voicing, then the
    // heard one. A LOOP turns mono and poly into the two loop anchors. For other modes poly means
    // chords, while mono is a bass or a main melody depending on the strip's shelf.
    const AnchorCase cases[] = {
        { "the record's anchor", kBass, kobu::ModeLoop, 3, {}, 2, Anchor::BassMelody },
        { "a LOOP heard mono", kBass, kobu::ModeLoop, 0, {}, 1, Anchor::MonoLoop },
        { "a LOOP heard poly", kBass, kobu::ModeLoop, 0, {}, 2, Anchor::PolyLoop },
        { "a LOOP heard as nothing", kBass, kobu::ModeLoop, 0, {}, 0, Anchor::Auto },
        { "a LOOP not heard yet", kBass, kobu::ModeLoop, 0, {}, {}, Anchor::Auto },
        { "a fake mono voicing over a poly hearing", kBass, kobu::ModeLoop, 0, 1, 2, Anchor::MonoLoop },
        { "a fake poly voicing without a hearing", kBass, kobu::ModeLoop, 0, 2, {}, Anchor::PolyLoop },
        { "a mono line on the Bass shelf", kBass, kobu::ModeSynth, 0, {}, 1, Anchor::BassMelody },
        { "a mono line on the Melodies shelf", kMelodies, kobu::ModeOneShot, 0, {}, 1, Anchor::MainMelody },
        { "a poly part", kMelodies, kobu::ModeSynth, 0, {}, 2, Anchor::ChordProgression },
    };
    EXPECT_EQ (main->lead().masterAnchor(), (int) Anchor::Auto) << "no master";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        main->project().resetProject();
        // Chosen as a SYNTH because an empty LOOP or 1-SHOT would be refused. The mode of the case
        // is set once the player leads.
        state (c.player).mode.store (kobu::ModeSynth);
        main->lead().setMaster (c.player);
        ASSERT_EQ (main->projectBlocks().master.slot, c.player);
        state (c.player).mode.store (c.mode);
        main->projectBlocks().master.anchor = c.recordAnchor;
        build().fakeVoicing = c.fakeVoicing;
        // Emptied first, so that a case without a heard voicing does not judge a hearing left by
        // the choice itself.
        build().masterHearing.reset();
        if (c.heardVoicing)
        {
            kobu::harmony::Hearing heard;
            heard.tonal = *c.heardVoicing != 0;
            heard.voicing = *c.heardVoicing;
            build().masterHearing = heard;
        }
        EXPECT_EQ (main->lead().masterAnchor(), (int) c.expected);
    }
    build().fakeVoicing.reset();
}

// One player and whether it follows. The file is a key into the test's map of tagged samples, not
// a path.
struct FollowerCase
{
    const char* what;
    kobu::PlayMode mode;
    const char* file; ///< a user-tagged sample, or none
    bool followsRoll;
    bool expected;
};

TEST_F (LeadTest, TheBandIsThePitchedPlayersThatCanPlayOverTheMcp)
{
    constexpr int p = 6;
    const auto rooted = userTagged ("lead c.wav", 14, "C", "major");
    const auto rootless = userTagged ("lead.wav", 14, nullptr, nullptr);
    // The kick states a root as well, so only its instrument can rule it out.
    const auto kick = userTagged ("kick c.wav", 0, "C", nullptr);
    const std::map<juce::String, juce::String> files { { "rooted", rooted }, { "rootless", rootless }, { "kick", kick } };
    // A SYNTH follows and a KIT does not. A sample needs a pitched instrument and a stated root,
    // and a LOOP must also follow its roll. The SLICE case has all three and still does not
    // follow, so its mode decides.
    const FollowerCase cases[] = {
        { "a SYNTH", kobu::ModeSynth, nullptr, false, true },
        { "a KIT", kobu::ModeKit, nullptr, false, false },
        { "a 1-SHOT with a pitched instrument and a root", kobu::ModeOneShot, "rooted", false, true },
        { "a 1-SHOT without a stated root", kobu::ModeOneShot, "rootless", false, false },
        { "a LOOP that plays its sound", kobu::ModeLoop, "rooted", false, false },
        { "a LOOP that follows its roll", kobu::ModeLoop, "rooted", true, true },
        { "a LOOP without a root that follows its roll", kobu::ModeLoop, "rootless", true, false },
        { "a SLICE", kobu::ModeSlice, "rooted", true, false },
        { "a drum sample", kobu::ModeOneShot, "kick", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        main->project().resetProject();
        if (c.file != nullptr)
            main->players().loadStrip (p, files.at (c.file), false);
        state (p).mode.store (c.mode);
        state (p).loopFollowsRoll.store (c.followsRoll);
        EXPECT_EQ (main->bandHarmony().isFollower (p), c.expected);
        // Starts at a number that is no shelf, so a call that failed to write it would be noticed.
        int shelf = -9;
        // Asks the same question of a captured record in place of the live strip; both have to
        // agree on the answer and on the shelf.
        EXPECT_EQ (main->bandHarmony().isFollowerRecord (p, main->project().captureSession().players[p], &shelf), c.expected)
            << "the stored record follows the same rule";
        EXPECT_EQ (shelf, main->bandHarmony().stripShelf (p));
    }
    // The master itself leads; numbers outside 0..23 are nobody.
    main->project().resetProject();
    // A SYNTH follows in the first case above, so being the master is the one reason left for a
    // no.
    state (p).mode.store (kobu::ModeSynth);
    main->lead().setMaster (p);
    EXPECT_FALSE (main->bandHarmony().isFollower (p));
    EXPECT_FALSE (main->bandHarmony().isFollowerRecord (p, main->project().captureSession().players[p]));
    EXPECT_FALSE (main->bandHarmony().isFollower (-1));
    EXPECT_FALSE (main->bandHarmony().isFollower (24));
}

TEST_F (LeadTest, AStripsTagsAreReadOncePerPathWithTheUsersTagsOverTheNames)
{
    const auto path = userTagged ("pad loop.wav", 13, "D", "minor");
    {
        // A field the library holds from elsewhere than the user is not copied.
        auto row = *main->getLibrary().find (path.toStdString());
        // A tempo with the source ai, put next to the user's own fields: it must not turn up in
        // the strip's tags.
        row.bpm = { 99, 0.5f, kobu::library::TagSource::ai };
        main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });
    }
    main->players().loadStrip (kBass, path, false);
    const auto& tags = main->bandHarmony().stripTags (kBass);
    EXPECT_TRUE (tags.instrument.is (13));
    EXPECT_TRUE (tags.root.is ("D"));
    EXPECT_FALSE (tags.bpm.is (99));
    EXPECT_EQ (main->bandHarmony().stripShelf (kBass), 5) << "the Harmony shelf of the user's instrument";

    // The row changes: the same path is answered from the cache.
    userTagged ("pad loop.wav", 14, "E", "major");
    EXPECT_TRUE (main->bandHarmony().stripTags (kBass).root.is ("D"));

    // An empty path clears the cache, so the same path later is read again.
    main->project().resetProject();
    EXPECT_FALSE (main->bandHarmony().stripTags (kBass).root.value.has_value());
    EXPECT_EQ (main->bandHarmony().stripTags (kBass).shelf(), -1);
    main->players().loadStrip (kBass, path, false);
    EXPECT_TRUE (main->bandHarmony().stripTags (kBass).root.is ("E"));
    EXPECT_FALSE (main->bandHarmony().stripTags (24).instrument.value.has_value());
    EXPECT_FALSE (main->bandHarmony().stripTags (-1).instrument.value.has_value());
}

TEST_F (LeadTest, TheStatedKeyIsWhatTheSamplesNameOrFolderSays)
{
    // The third case takes its root and its minor from this folder's name, as pad.wav itself says
    // nothing about a key.
    sounds.getChildFile ("A minor").createDirectory();
    const struct
    {
        const char* what;
        juce::String path;
        // Source 1 is a root the user set, 2 one read from the words of the path and 0 none. Minor
        // is 0 for a stated major. The odd root leaves the whole key unset, so it reads 1 there
        // although the user said major.
        int tonic, minor, keySource;
    } cases[] = {
        { "the user's root and major", userTagged ("sharp.wav", 14, "F#", "major"), 6, 0, 1 },
        { "any scale but major is minor", userTagged ("modal.wav", 14, "C", "dorian"), 0, 1, 1 },
        { "a root from the folder's words", wav ("A minor/pad.wav", 4800).getFullPathName(), 9, 1, 2 },
        { "a root that is no note", userTagged ("odd.wav", 14, "H", "major"), -1, 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        main->players().loadStrip (kBass, c.path, false);
        const auto key = main->lead().statedKey (kBass);
        EXPECT_EQ (key.tonic, c.tonic);
        EXPECT_EQ (key.minor, c.minor);
        EXPECT_EQ (key.source, c.keySource);
        // A stated key is certain or absent: 1 with a tonic, 0 without, and nothing in between.
        EXPECT_FLOAT_EQ (key.confidence, c.tonic >= 0 ? 1.0f : 0.0f);
    }
    state (kBass).mode.store (kobu::ModeSynth);
    EXPECT_EQ (main->lead().statedKey (kBass).tonic, -1) << "a SYNTH states no key";
}

// ---- hearing the master -------------------------------------------------------------------

TEST_F (LeadTest, ALoopMasterIsHeardOnceThenFromItsStoredHearing)
{
    // A real file on disk, because the key under which a hearing is stored is made from it.
    const auto path = wav ("keys loop.wav", 96000).getFullPathName();
    main->players().loadStrip (kBass, path, false);
    state (kBass).mode.store (kobu::ModeLoop);
    LogMark log;
    main->lead().setMaster (kBass);
    // Choosing a LOOP only sends the listener out; the hearing is not there yet when setMaster
    // returns.
    EXPECT_TRUE (build().listening);
    EXPECT_EQ (build().hearingKey, kobu::hearingKey (path.toStdString()));
    // The answer arrives as a message, so the test has to keep messages running while it waits and
    // cannot simply sleep.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return build().masterHearing.has_value(); }));
    EXPECT_FALSE (build().listening);
    EXPECT_TRUE (log.lines().contains ("master: player 5 heard")) << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (log.has ("notes, tonal, MONO (poly share 0.00)"));
    EXPECT_TRUE (log.has ("mcp: screen " + main->getMasterBar().chordScreen().describe()));
    EXPECT_EQ (main->lead().masterAnchor(), (int) Anchor::MonoLoop) << "a loop heard as one line";
    // The count to hold against the end of the test, where it must still be 1 after the second
    // choice.
    EXPECT_EQ (ear->runs.load(), 1);

    // Asked again without force while its hearing is held: nothing goes out.
    const int asked = generation();
    main->lead().listenToMaster (false);
    EXPECT_EQ (generation(), asked);
    EXPECT_TRUE (build().masterHearing.has_value());

    // Chosen again later, the stored hearing answers at once.
    main->lead().setMaster (kBass);
    // The mark is made after the release, so it holds only the lines of the second choice.
    LogMark again;
    main->lead().setMaster (kBass);
    EXPECT_TRUE (again.has ("master: player 5 heard before (cache)"));
    EXPECT_TRUE (build().masterHearing.has_value());
    EXPECT_FALSE (build().listening);
    // Leaves time for a run that should not happen, so the count below would show it.
    settle (100);
    EXPECT_EQ (ear->runs.load(), 1) << "the listener was not asked";
}

TEST_F (LeadTest, ASampleWithoutAFileKeyIsHeardAfreshEveryTime)
{
    // No answer may land between the asks: with a hearing held, an unforced ask would send nothing
    // out and the count would stand still.
    ear->hold = true;
    // The sample is handed over from memory under a path where no file was written, so there is
    // sound to hear but no file to make a key from.
    main->players().loadStrip (kBass, sounds.getChildFile ("gone.wav").getFullPathName(), false,
        kobu::test::toneSample (1.0, "gone.wav"));
    ASSERT_NE (main->players().sampleOf (kBass), nullptr);
    state (kBass).mode.store (kobu::ModeLoop);
    main->lead().setMaster (kBass);
    EXPECT_TRUE (build().hearingKey.empty());
    EXPECT_TRUE (build().listening);
    for (int i = 0; i < 2; ++i)
    {
        const int asked = generation();
        main->lead().listenToMaster (false);
        // Without a key neither a stored hearing nor one on its way can be recognised as the same,
        // so even an unforced ask goes out and raises the count by exactly one.
        EXPECT_EQ (generation(), asked + 1) << "asked anew";
    }
}

TEST_F (LeadTest, APartIsReadFromItsNotesAtTheRootItsNameStates)
{
    constexpr int p = 6;
    main->players().loadStrip (p, userTagged ("pluck.wav", 14, "F", "major"), false);
    state (p).mode.store (kobu::ModeOneShot);
    // The notes count from the sample's root: 0 is the root itself and 7 the fifth above it.
    main->players().setPlayerNotes (p, { kobu::Note { 0.0, 1.0, 0, 0.8f }, kobu::Note { 1.0, 1.0, 7, 0.8f } });
    main->lead().setMaster (p);
    ASSERT_TRUE (build().masterHearing.has_value());
    ASSERT_EQ (build().masterHearing->notes.size(), 2u);
    // Middle C is 60 and the stated F lies 5 above it, so the notes are heard at 60 + 5 + 0 = 65
    // and 60 + 5 + 7 = 72.
    EXPECT_EQ (build().masterHearing->notes[0].pitch, 65);
    EXPECT_EQ (build().masterHearing->notes[1].pitch, 72);
    EXPECT_TRUE (build().masterHearing->beats);
    // A part has no file of its own to be keyed by, so its key names the player.
    EXPECT_EQ (build().hearingKey, "notes:6");
    EXPECT_FALSE (build().listening);

    // A SYNTH has no root: its notes are read from middle C.
    main->lead().setMaster (p);
    // The mode changes while nobody leads, so the next choice reads the same notes anew, this time
    // as a SYNTH's.
    state (p).mode.store (kobu::ModeSynth);
    main->lead().setMaster (p);
    ASSERT_TRUE (build().masterHearing.has_value());
    EXPECT_EQ (build().masterHearing->notes[0].pitch, 60);
    // Counts the listeners made, not just the runs: reading notes must not even create one.
    EXPECT_EQ (ear->made.load(), 0) << "no listener for a part";
}

TEST_F (LeadTest, AnAnswerOfAnotherGenerationOrPlayerOrAfterReleaseLandsNothing)
{
    state (kBass).mode.store (kobu::ModeSynth);
    main->lead().setMaster (kBass);
    // A part is heard from its notes as soon as it is chosen. That hearing is removed, so one
    // found later could only have come from landHearing.
    build().masterHearing.reset();
    const auto now = (unsigned) generation();
    LogMark log;
    // An answer has to carry the current number, name the player that leads and find a master at
    // all. Each of the three calls breaks at least one of these rules.
    main->lead().landHearing (kBass, now - 1, kobu::harmony::Hearing {}, false);
    main->lead().landHearing (6, now, kobu::harmony::Hearing {}, false);
    EXPECT_FALSE (build().masterHearing.has_value());
    main->lead().setMaster (kBass);
    LogMark released;
    main->lead().landHearing (kBass, now, kobu::harmony::Hearing {}, false);
    EXPECT_FALSE (build().masterHearing.has_value());
    // This mark covers all that happened since the first dropped answer, so finding only the
    // release line proves that both answers were dropped silently.
    EXPECT_EQ (log.lines(), juce::StringArray { "master: player 5 no longer leads; the MCP stays" });
    EXPECT_TRUE (released.lines().isEmpty());
}

TEST_F (LeadTest, ALandedHearingLogsItselfAndTheMcpInTheFilesPitch)
{
    state (kBass).mode.store (kobu::ModeSynth);
    main->lead().setMaster (kBass);
    setPitch (kBass, 2.0f); // the master sounds two semitones above its file

    LogMark failed;
    // An empty answer is a failed listen. It still has to end the listening state, or the master
    // would go on being shown as waiting.
    main->lead().landHearing (kBass, (unsigned) generation(), std::nullopt, false);
    EXPECT_TRUE (failed.has ("master: player 5 not heard (no listener, or it failed)"));
    EXPECT_FALSE (build().masterHearing.has_value());
    EXPECT_FALSE (build().listening);

    // The MCP: Am for a bar, then F over A; a hearing without pitch leaves it standing.
    auto& mcp = main->projectBlocks().mcp.track;
    // Two spans of four beats each. The last number is the bass note: -1 for none, 9 for an A
    // under the F.
    mcp.beats = 8.0;
    mcp.spans = { { 0.0, 4.0, 9, "m", -1 }, { 4.0, 4.0, 5, "M", 9 } };
    LogMark log;
    main->lead().landHearing (kBass, (unsigned) generation(), kobu::harmony::Hearing {}, true);
    const auto lines = log.lines();
    EXPECT_TRUE (lines.contains ("master: player 5 heard (cache)")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("mcp: screen " + main->getMasterBar().chordScreen().describe()));
    EXPECT_TRUE (lines.contains ("master: 0 notes, not tonal, unknown (poly share 0.00)"));
    // The chords are moved down by the two semitones the master sounds above its file: A (9)
    // becomes G (7), F (5) becomes D# (3) and the bass A becomes G.
    EXPECT_TRUE (lines.contains ("master: track in the file's pitch (8.0 beats): 0.0+4.0:Gm 4.0+4.0:D#/G"));
}

TEST_F (LeadTest, TheLoopWindowSaysHowTheMasterPlaysItsFile)
{
    EXPECT_EQ (main->lead().masterPitch().semitones, 0) << "no master";
    const auto path = wav ("window loop.wav", 96000).getFullPathName(); // two seconds
    main->players().loadStrip (kBass, path, false);
    state (kBass).mode.store (kobu::ModeLoop);
    // Holds the listener, so that no hearing lands while the window is being measured.
    ear->hold = true;
    main->lead().setMaster (kBass);
    auto& s = state (kBass);
    // The end marker is put before the start on purpose; the window has to answer with the start
    // for both.
    s.markerS.value.store (0.25f);
    s.markerE.value.store (0.1f);
    s.pitchMode.store (false);
    s.poly.store (false);
    s.bpmManual.store (true);
    s.sampleBpm.value.store (120.0f);
    setPitch (kBass, 3.4f);
    main->getMasterBar().showKey (2, "minor"); // two above the written root
    auto w = main->lead().masterPitch();
    EXPECT_DOUBLE_EQ (w.startFraction, 0.25);
    EXPECT_DOUBLE_EQ (w.endFraction, 0.25) << "the end is never before the start";
    EXPECT_DOUBLE_EQ (w.bpm, 120.0);
    // 3.4 rounds to 3, and the key lies 2 above the written root, so 3 - 2 = 1 is what the strip
    // adds of its own.
    EXPECT_EQ (w.semitones, 1) << "the rounded pitch less the key offset";
    // Start and end are the same here, so the length would be 0 beats without the lower limit.
    EXPECT_DOUBLE_EQ (w.beats, 1.0) << "at least one beat";

    s.markerE.value.store (1.0f);
    // The window from 0.25 to 1.0 of two seconds lasts 1.5 s, and 120 bpm are two beats a second:
    // 3 beats.
    EXPECT_DOUBLE_EQ (main->lead().masterPitch().beats, 3.0) << "1.5 s at 120 bpm";
    // The length is stored in hundredths of a bar, so 200 is two bars of four beats and takes the
    // place of the 3 beats measured from the markers.
    s.loopLengthBarsX100.store (200);
    EXPECT_DOUBLE_EQ (main->lead().masterPitch().beats, 8.0) << "the loop length when set";
    // The sample's 120 bpm are still stored, but they count only while the tempo is marked as set
    // by hand.
    s.bpmManual.store (false);
    EXPECT_DOUBLE_EQ (main->lead().masterPitch().bpm, 0.0) << "no tempo of its own";

    // A part: its own part length and the project's tempo.
    s.mode.store (kobu::ModeSynth);
    // The loop length of 200 is still set, so 12 beats prove that a part is measured by its own
    // length: 3 bars of 4.
    s.seqLengthBarsX100.store (300);
    w = main->lead().masterPitch();
    EXPECT_DOUBLE_EQ (w.beats, 12.0);
    EXPECT_DOUBLE_EQ (w.bpm, rig.transport.tempo());
    EXPECT_EQ (w.semitones, 1);
}

// The tests call landRetune themselves, one call for one tick, and look at the build state between
// the calls. Their player is loaded but does not lead until a test chooses it.
class MasterTickTest : public LeadTest
{
protected:
    void SetUp() override
    {
        LeadTest::SetUp();
        // The master: a loaded LOOP on the Bass shelf.
        main->players().loadStrip (kBass, wav ("bass line.wav", 96000).getFullPathName(), false);
        state (kBass).mode.store (kobu::ModeLoop);
    }
    /** A key move of the master to pitch p, landing on the bar. */
    void scheduleMove (float p, int64_t bar)
    {
        auto& build = main->builder().buildState();
        // Sets what a key move leaves waiting for the tick, but not the strip's pitch. A test sets
        // that itself to decide whether the master already sounds where it was sent.
        build.masterPitchOverride = p;
        build.pendingRetuneBar = bar;
        build.keyPitchesSet = true;
    }
    void play()
    {
        // A bar of a whole number of samples, so the bar's first sample lies in it.
        rig.transport.prepare (48000.0);
        // At 48000 samples a second and 120 bpm a beat is 24000 samples and a bar of four beats
        // 96000.
        rig.transport.setTempo (120.0);
        rig.transport.setPlaying (true);
        rig.transport.takePendingTempo(); // the tempo and the start, as the next block takes them
    }
};

TEST_F (MasterTickTest, AMoveWhileStoppedLandsOnceTheMasterSoundsAtItsPitch)
{
    // The master's hearing is held: its line, logged from the listening
    // thread whenever the run ends, must not fall among the retune's.
    ear->hold = true;
    main->lead().setMaster (kBass);
    // Bar 3 must not hold the move back, because a stopped transport never reaches it; only the
    // pitch is compared.
    scheduleMove (2.0f, 3);
    setPitch (kBass, 0.0f);
    main->lead().landRetune();
    EXPECT_TRUE (main->builder().buildState().masterPitchOverride.has_value()) << "the master is not there yet";
    EXPECT_TRUE (main->builder().buildState().keyPitchesSet);

    // 0.0005 off the target, within the 0.001 the tick allows, so the move counts as landed.
    setPitch (kBass, 2.0005f);
    kobu::test::LogMark log;
    main->lead().landRetune();
    EXPECT_FALSE (main->builder().buildState().masterPitchOverride.has_value());
    EXPECT_FALSE (main->builder().buildState().keyPitchesSet);
    EXPECT_EQ (log.lines(), juce::StringArray { "master: the retune landed" })
        << "no bar while stopped: " << log.lines().joinIntoString ("\n");
}

TEST_F (MasterTickTest, AMoveWhilePlayingLandsFromItsBar)
{
    main->lead().setMaster (kBass);
    // The pitch is already the one the move asks for, so the bar alone can keep it waiting.
    setPitch (kBass, -1.0f);
    play();
    scheduleMove (-1.0f, 2);
    rig.transport.setPosition (rig.transport.sampleAtBar (1));
    main->lead().landRetune();
    EXPECT_TRUE (main->builder().buildState().masterPitchOverride.has_value()) << "bar 1 is before the move's bar";

    // The first sample of bar 2 has to be enough: the move lands from its bar on, not after it.
    rig.transport.setPosition (rig.transport.sampleAtBar (2));
    kobu::test::LogMark log;
    main->lead().landRetune();
    EXPECT_FALSE (main->builder().buildState().masterPitchOverride.has_value());
    EXPECT_TRUE (log.has ("master: the retune landed in bar 2"));
    EXPECT_EQ (main->builder().buildState().lastRetuneBar, 2);
}

TEST_F (MasterTickTest, WithoutAMasterAWaitingMoveEndsAndTheTurntableFlagGoes)
{
    // Bar 9 is far off and no strip could ever reach the pitch. Without a master the move must end
    // at the next tick, or its override would stay for good.
    scheduleMove (4.0f, 9);
    main->builder().buildState().turntableToStretch = true;
    main->lead().landRetune();
    EXPECT_FALSE (main->builder().buildState().masterPitchOverride.has_value());
    EXPECT_FALSE (main->builder().buildState().turntableToStretch);

    // A master on the turntable keeps the flag; off it, the flag goes.
    main->lead().setMaster (kBass);
    main->builder().buildState().turntableToStretch = true;
    // The turntable is on when pitchMode or poly is set, so one switch is enough here, while both
    // have to be off below.
    state (kBass).pitchMode.store (true);
    main->lead().landRetune();
    EXPECT_TRUE (main->builder().buildState().turntableToStretch);
    state (kBass).pitchMode.store (false);
    state (kBass).poly.store (false);
    main->lead().landRetune();
    EXPECT_FALSE (main->builder().buildState().turntableToStretch);
}

TEST_F (MasterTickTest, TheTickKeepsTheMastersSignature)
{
    main->lead().setMaster (kBass);
    state (kBass).markerS.value.store (0.25f);
    main->lead().landRetune();
    // A reference into the build state, so the checks after the later ticks read the current
    // signature without fetching it again.
    const auto& seen = main->builder().buildState().masterSeen;
    EXPECT_EQ (seen.player, kBass);
    EXPECT_FLOAT_EQ (seen.markerS, 0.25f);
    EXPECT_TRUE (seen.notes.empty()) << "a LOOP master is heard from its sound";

    state (kBass).mode.store (kobu::ModeOneShot);
    main->players().setPlayerNotes (kBass, { kobu::Note { 0.0, 1.0, 60, 0.8f } });
    main->lead().landRetune();
    // The signature is replaced as a whole once a change is noticed, so the mode and the notes
    // arrive in the same tick.
    EXPECT_EQ (main->builder().buildState().masterSeen.mode, (int) kobu::ModeOneShot);
    EXPECT_EQ (main->builder().buildState().masterSeen.notes.size(), 1u) << "a written line is heard from its notes";

    main->lead().setMaster (kBass); // released
    // No tick has run since the release: setMaster itself puts the signature back to its empty
    // state.
    EXPECT_EQ (main->builder().buildState().masterSeen.player, -1);
}

TEST_F (MasterTickTest, ANewSampleOnTheMasterIsHeardAgainAMarkerMoveOnlyRechooses)
{
    // With the listener held, the listening flag stays on for the whole test and each new ask can
    // be read from the count.
    ear->hold = true;
    main->lead().setMaster (kBass);
    main->lead().landRetune();
    // Taken after the first tick. That tick sees the master as new, but must not ask a second time
    // for an answer that is already on its way.
    const int asked = generation();
    EXPECT_TRUE (build().listening) << "the first tick finds the answer on its way";

    // The markers only decide which part of the sound is used, so what the running listen will
    // bring still holds.
    state (kBass).markerS.value.store (0.25f);
    main->lead().landRetune();
    EXPECT_EQ (generation(), asked);
    EXPECT_TRUE (build().listening);

    const auto other = wav ("other line.wav", 96000).getFullPathName();
    main->players().loadStrip (kBass, other, false);
    state (kBass).mode.store (kobu::ModeLoop);
    main->lead().landRetune();
    // Exactly one more: the new sample drops the listen still held for the old file and sends out
    // a single new one.
    EXPECT_EQ (generation(), asked + 1);
    EXPECT_EQ (build().hearingKey, kobu::hearingKey (other.toStdString()));
}

TEST_F (MasterTickTest, APartParkedForABarIsShownWhenItComes)
{
    const std::vector<kobu::Note> part { kobu::Note { 0.0, 1.0, 62, 0.8f } };
    play();
    rig.transport.setPosition (rig.transport.sampleAtBar (1));
    // 13 beats are given on purpose, which is no whole number of bars, so that showing the part
    // also has to round its length.
    main->bandHarmony().setStripNotesAtBar (kBass, part, 13.0, 2);
    main->lead().landRetune();
    EXPECT_TRUE (main->players().notesOf (kBass).empty()) << "bar 1: not yet";
    EXPECT_TRUE (main->builder().buildState().parkedParts[kBass].set);

    rig.transport.setPosition (rig.transport.sampleAtBar (2));
    main->lead().landRetune();
    ASSERT_EQ (main->players().notesOf (kBass).size(), 1u);
    EXPECT_EQ (main->players().notesOf (kBass)[0].pitch, 62);
    // 13 / 4 = 3.25 rounds to 3 bars, stored in hundredths as 300.
    EXPECT_EQ (state (kBass).seqLengthBarsX100.load(), 300) << "13 beats: three bars";
    EXPECT_FALSE (main->builder().buildState().parkedParts[kBass].set);

    // While stopped every parked part is shown at the next tick; a bar below 0 at once.
    rig.transport.setPlaying (false);
    // Bar 99 would keep the part parked while playing. Its 40 beats are ten bars and get cut to
    // eight.
    main->bandHarmony().setStripNotesAtBar (kBass, {}, 40.0, 99);
    main->lead().landRetune();
    EXPECT_TRUE (main->players().notesOf (kBass).empty());
    EXPECT_EQ (state (kBass).seqLengthBarsX100.load(), 800) << "at most eight bars";
    // A bar below 0 shows the part inside the call, so no tick is needed before the check.
    main->bandHarmony().setStripNotesAtBar (kBass, part, 0.0, -1);
    EXPECT_EQ (main->players().notesOf (kBass).size(), 1u);
    EXPECT_EQ (state (kBass).seqLengthBarsX100.load(), 800) << "no length: the part length stays";
}

TEST_F (MasterTickTest, ShowingAPartDropsTheOneParkedAndKeepsThePartLengthInWholeBars)
{
    const struct
    {
        // The beats are divided by four, rounded and kept within 1 to 8 bars: 1 gives 0.25, which
        // rounds to 0 and is raised to 1; 6 gives 1.5 and rounds up to 2; 30 gives 7.5 and rounds
        // up to 8; 40 gives 10 and is cut to 8.
        double beats;
        int x100;
    } cases[] = { { 1.0, 100 }, { 6.0, 200 }, { 13.0, 300 }, { 30.0, 800 }, { 40.0, 800 } };
    for (const auto& c : cases)
    {
        // Parks a part first. If showing another one left it parked, a later tick would put it
        // over the newer notes.
        main->bandHarmony().setStripNotesAtBar (kBass, { kobu::Note {} }, 4.0, 50);
        main->bandHarmony().applyStripNotes (kBass, {}, c.beats);
        EXPECT_EQ (state (kBass).seqLengthBarsX100.load(), c.x100) << c.beats;
        EXPECT_FALSE (main->builder().buildState().parkedParts[kBass].set);
    }
    main->bandHarmony().applyStripNotes (24, {}, 4.0); // no such player: nothing
}

// A change to a signature and the judgement it must get. Each case but the first alters one thing,
// so the result can be put down to that.
struct ChangeCase
{
    const char* what;
    std::function<void (kobu::ui::BuildState::MasterSignature&)> change;
    kobu::ui::building::MasterChange expected;
};

TEST (MasterChange, APlayerModeSampleOrPartIsHeardAgainTheRestJudgedAgain)
{
    using kobu::ui::building::MasterChange;
    using Sig = kobu::ui::BuildState::MasterSignature;
    // Only the address is used, as a sample other than none. It is static so that the lambda below
    // can take it without a capture.
    static const int sample = 0;
    // What alters the sound or the notes themselves asks for a new hearing. What alters only how
    // they are played, such as markers, tempo, pitch or key offset, has the hearing already held
    // judged again.
    const ChangeCase cases[] = {
        { "nothing", [] (Sig&) {}, MasterChange::None },
        { "player", [] (Sig& s) { s.player = 3; }, MasterChange::Hear },
        { "mode", [] (Sig& s) { s.mode = 1; }, MasterChange::Hear },
        { "sample", [] (Sig& s) { s.sample = &sample; }, MasterChange::Hear },
        { "a note's pitch", [] (Sig& s) { s.notes[0].pitch = 61; }, MasterChange::Hear },
        { "one note more", [] (Sig& s) { s.notes.push_back ({}); }, MasterChange::Hear },
        { "start marker", [] (Sig& s) { s.markerS = 0.1f; }, MasterChange::Judge },
        { "end marker", [] (Sig& s) { s.markerE = 0.9f; }, MasterChange::Judge },
        { "tempo", [] (Sig& s) { s.sampleBpm = 90.0f; }, MasterChange::Judge },
        { "pitch", [] (Sig& s) { s.pitchSemitones = 2.0f; }, MasterChange::Judge },
        { "length", [] (Sig& s) { s.loopLengthBarsX100 = 400; }, MasterChange::Judge },
        { "key offset", [] (Sig& s) { s.keyOffset = -3; }, MasterChange::Judge },
        { "turntable", [] (Sig& s) { s.turntable = true; }, MasterChange::Judge },
    };
    for (const auto& c : cases)
    {
        Sig before;
        before.player = 2;
        // One note has to be there already, because the pitch case edits notes[0].
        before.notes = { kobu::Note { 0.0, 1.0, 60, 0.8f } };
        // A copy made before the change, so the two signatures differ in nothing but what the case
        // alters.
        auto now = before;
        c.change (now);
        EXPECT_EQ (kobu::ui::building::masterChange (before, now), c.expected) << c.what;
    }
}
} // namespace
