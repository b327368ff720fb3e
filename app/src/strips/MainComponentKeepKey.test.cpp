// The master's key moves: MASTER KEEP KEY seating a loop in the project's
// scale, the master taking the key with the band moving by the same shift,
// a move the engine's full ring refused scheduled again by the master tick,
// a DJ key PITCH moved while a move is on its way, the key-pitch line's kind
// and the tip under a control.

#include "passes/HearingTesting.h"
#include "shell/MainComponentTesting.h"

#include "kobu/harmony/ChordTrack.h"
#include "kobu/library/KeyRelations.h"

#include <gtest/gtest.h>

namespace
{
using kobu::test::LogMark;

constexpr int kMaster = 6; // player 7, the Melodies shelf
constexpr int kBand = 4;   // player 5, the Bass shelf

// The tests share one rhythm: a call on the lead schedules a move, block() renders audio so the
// engine carries it out, and landRetune() then closes it on the master's side. Pitches are checked
// after the block, because a scheduled move has not reached the strips before it.
class KeepKeyTest : public kobu::test::MainComponentFixture
{
protected:
    kobu::ui::BuildState& build() { return main->builder().buildState(); }
    kobu::PlayerState& state (int p) { return rig.engine.strip (p); }
    float pitch (int p) { return state (p).pitchSemitones.value.load(); }
    void block()
    {
        // Prepares the device and renders a single block of 512 frames with no input; the sound is
        // thrown away, only the scheduled moves matter.
        rig.prepareForDevice (48000.0, 512, 0, 0, "test");
        std::vector<float> l (512), r (512);
        rig.render (nullptr, 0, l.data(), r.data(), 512, nullptr, nullptr);
    }
    /** A keys loop as the master (not heard: the test says what is known of it). */
    juce::String loopMaster (const juce::String& name, const char* root, const char* scale)
    {
        kobu::library::SampleTags row;
        row.path = wav (name, 96000).getFullPathName().toStdString();
        row.instrument.value = 14;
        row.kind.value = 0;
        // A null root leaves both tags unset, which makes a master whose key is not known from its
        // row.
        if (root != nullptr)
        {
            row.root.value = root;
            row.scale.value = scale;
        }
        main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });
        main->players().loadStrip (kMaster, juce::String (row.path), false, kobu::test::toneSample (2.0, row.path));
        state (kMaster).mode.store (kobu::ModeLoop);
        state (kMaster).pitchSemitones.value.store (0.0f); // not seated by the load
        // Naming the slot as master comes last, once the strip is loaded, in loop mode and at
        // pitch 0.
        main->projectBlocks().master.slot = kMaster;
        return juce::String (row.path);
    }
    /** A silent 90-second file on the strip, played as a TRACK by its deck. */
    void track (int slot)
    {
        // The low rate keeps a long file small: 90 s are 720,000 frames per channel, and the
        // sample has the same rate as the device.
        rig.deviceRate.store (8000.0);
        const std::string path = "/music/long" + std::to_string (slot) + ".wav";
        const auto frames = (size_t) (90.0 * 8000.0);
        auto sample = std::make_shared<const kobu::SampleData> (
            "s", path, std::vector<float> (frames, 0.0f), std::vector<float> (frames, 0.0f), 8000.0f);
        main->players().loadStrip (slot, juce::String (path), false, sample);
        // The deck is what makes the strip a TRACK, so it must exist before a test relies on that;
        // the assertion below stops the helper if it does not.
        main->decks().syncDecks();
        ASSERT_NE (main->decks().trackSlotOf (slot).deckTrack, nullptr);
        state (slot).pitchSemitones.value.store (0.0f);
    }
    // One strip that has to follow a key move and two that must not, so a shift applied to
    // everything would be noticed.
    void band()
    {
        state (kBand).mode.store (kobu::ModeSynth);
        state (0).mode.store (kobu::ModeSynth); // a drum shelf never moves
        state (5).mode.store (kobu::ModeKit);   // nor does a KIT
    }
};

TEST_F (KeepKeyTest, KeepKeySeatsANamedLoopInTheProjectsScaleAndNothingElseMoves)
{
    main->getCreateSettings().keepKey = true;
    main->getMasterBar().showKey (9, "minor");
    loopMaster ("keys C minor.wav", "C", "minor");
    band();
    state (kMaster).pitchMode.store (true); // on the turntable
    state (kMaster).poly.store (true);
    // Snapshot of the pitches before the move; the block is later checked against it strip by
    // strip.
    std::array<float, 24> before {};
    for (int p = 0; p < 24; ++p)
        before[(size_t) p] = pitch (p);

    const auto scale = kobu::library::scaleOf (9, "minor");
    // The expected shift comes from the library's own rule instead of a fixed number. If it were 0
    // the test could not tell a move from no move, hence the assertion after it.
    const int v = kobu::library::rowKeyMove (main->bandHarmony().stripTags (kMaster), nullptr, *scale);
    ASSERT_NE (v, 0) << "the fixture moves the master";
    LogMark log;
    main->lead().keepMasterKey();
    EXPECT_TRUE (log.has ("master: KEEP KEY -- the master (C minor, its name's) moves " + juce::String (v >= 0 ? "+" : "")
        + juce::String (v) + " st into A minor, KEY and the band stay"))
        << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (log.has ("key pitch: strip 7 ")) << "the master's move is logged";
    EXPECT_TRUE (log.has ("MASTER KEEP KEY, on bar 0"));
    // Only the intent is recorded at this point; the turntable mode itself is off once the block
    // has run.
    EXPECT_TRUE (build().turntableToStretch);
    EXPECT_FALSE (state (kMaster).poly.load()) << "poly off: the loop does not follow its roll";
    EXPECT_EQ (main->getMasterBar().key(), 9) << "the KEY stays";

    block();
    // Covers all 24 strips: the master alone takes the new pitch and every other one must equal
    // its snapshot.
    for (int p = 0; p < 24; ++p)
        EXPECT_FLOAT_EQ (pitch (p), p == kMaster ? (float) v : before[(size_t) p]) << p;
    EXPECT_FALSE (state (kMaster).pitchMode.load()) << "time-stretch from the bar";
    LogMark landed;
    // Called after the block, since the retune counts as landed only once the engine has applied
    // it.
    main->lead().landRetune();
    EXPECT_TRUE (landed.lines().contains ("master: the retune landed"));
}

TEST_F (KeepKeyTest, AMasterWithoutAKeyInItsNameTakesTheKeyAndTheBandMoves)
{
    main->getCreateSettings().keepKey = true;
    main->getMasterBar().showKey (0, "major");
    // No root and no scale, so KEEP KEY has nothing to seat the loop by and the key must come from
    // hearing.
    loopMaster ("keys loop.wav", nullptr, nullptr);
    band();
    // Stands in for listening to the sample: these chords lead to D minor, so the KEY goes from 0
    // to 2 and the band by +2.
    build().fakeHearings = kobu::harmony::parseFakeHearing ("Am.F|Dm.G|Em.C");
    // A TRACK beside the band, to show that the shift passes it by.
    track (7);

    LogMark log;
    main->lead().keepMasterKey();
    EXPECT_TRUE (log.has ("master: KEEP KEY, but no key in its name -- never moved by a guess: plays at its own "
                          "pitch, KEY D minor (heard, a guess), the band +2 st at once"))
        << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (log.has ("key pitch: strip 5 (Bass, SYNTH) MASTER strip 7 takes the key, on bar 0"));
    EXPECT_EQ (main->getMasterBar().key(), 2);
    EXPECT_EQ (main->getMasterBar().scaleName(), "minor");
    block();
    EXPECT_FLOAT_EQ (pitch (kBand), 2.0f);
    EXPECT_FLOAT_EQ (pitch (0), 0.0f) << "drums stay";
    EXPECT_FLOAT_EQ (pitch (5), 0.0f) << "a KIT stays";
    EXPECT_FLOAT_EQ (pitch (7), 0.0f) << "a TRACK keeps its own key";
    EXPECT_FLOAT_EQ (pitch (kMaster), 0.0f);
}

// No tags and no planted hearing, so neither source offers a key and the call has to leave
// everything as it was.
TEST_F (KeepKeyTest, AMasterWithNoKeyToFindIsNotMoved)
{
    main->getMasterBar().showKey (0, "major");
    loopMaster ("keys loop.wav", nullptr, nullptr);
    band();
    // Not zero, so that a wrongful reset would be seen as well as a wrongful shift.
    state (kBand).pitchSemitones.value.store (1.0f);
    LogMark log;
    main->lead().keepMasterKey();
    EXPECT_FALSE (log.has ("master: "));
    EXPECT_FALSE (build().masterPitchOverride.has_value());
    block();
    EXPECT_FLOAT_EQ (pitch (kBand), 1.0f);
}

TEST_F (KeepKeyTest, AMoveTheFullRingRefusedIsScheduledAgainByTheMasterTick)
{
    main->getMasterBar().showKey (0, "major");
    loopMaster ("keys loop.wav", nullptr, nullptr);
    band();
    build().fakeHearings = kobu::harmony::parseFakeHearing ("Dm.G");
    state (kMaster).pitchSemitones.value.store (3.0f); // the move takes it to 0
    // The filler entries carry the pitches the strips already have, 0 everywhere and 3 on the
    // master, so rendering them changes nothing.
    float same[24] {};
    same[kMaster] = 3.0f;
    // Schedules until the engine refuses, which leaves the ring full whatever its size.
    while (rig.engine.scheduleTranspose (0, same))
    {
    }
    main->lead().keepMasterKey();
    // The refusal is remembered instead of lost; this flag is what the next landRetune acts on.
    EXPECT_TRUE (build().refusedMove.transpose);
    // Rendering empties the ring and so makes room for the second try.
    block(); // the ring's own entries, none of the move
    EXPECT_FLOAT_EQ (pitch (kBand), 0.0f);

    // The first call only hands the move to the engine. It takes another block to apply it and a
    // second landRetune to report it landed and clear the override.
    main->lead().landRetune(); // schedules the move again
    EXPECT_FALSE (build().refusedMove.transpose);
    EXPECT_TRUE (build().masterPitchOverride.has_value()) << "not landed before the engine has it";
    block();
    EXPECT_FLOAT_EQ (pitch (kBand), 2.0f);
    LogMark landed;
    main->lead().landRetune();
    EXPECT_TRUE (landed.has ("master: the retune landed"));
    EXPECT_FALSE (build().masterPitchOverride.has_value());
}

TEST_F (KeepKeyTest, ADjKeyPitchMovedWhileAMoveIsPendingIsPartOfTheMove)
{
    main->getMasterBar().showKey (0, "major");
    loopMaster ("keys loop.wav", nullptr, nullptr);
    band();
    build().fakeHearings = kobu::harmony::parseFakeHearing ("Dm.G");
    main->lead().keepMasterKey();
    // Falls between the scheduling of the +2 move and the block that applies it. Had the move kept
    // the pitch from when it was scheduled, the block would overwrite the 7 with 2.
    main->decks().setDeckPitch (kBand, 7.0f);
    block();
    EXPECT_FLOAT_EQ (pitch (kBand), 7.0f) << "the landing move does not put the old PITCH back";
}

TEST_F (KeepKeyTest, TheKeyPitchLineNamesTheShelfAndTheKind)
{
    state (kBand).mode.store (kobu::ModeOneShot);
    struct Case
    {
        int shelf;
        const char* line;
    };
    // The kind comes from the strip's state and the family from the shelf passed in; 8 and -1 both
    // lie outside the named shelves and read as no family.
    const Case cases[] = {
        { 4, "key pitch: strip 5 (Bass, 1-SHOT) why \xc2\xb7 PITCH 0.00 -> 1.00" },
        { 8, "key pitch: strip 5 (no family, 1-SHOT) why" },
        { -1, "key pitch: strip 5 (no family, 1-SHOT) why" },
    };
    for (const auto& c : cases)
    {
        LogMark log;
        main->players().logKeyPitch ("why", kBand, 0.0f, 1.0f, c.shelf);
        EXPECT_TRUE (log.has (juce::String::fromUTF8 (c.line))) << c.shelf;
    }
    track (7);
    LogMark named;
    // Strip 8 is named Bass because shelf 4 is passed, and TRACK because of its deck, although its
    // mode was never set here.
    main->players().logKeyPitch ("why", 7, 0.0f, 1.0f, 4);
    EXPECT_TRUE (named.has ("key pitch: strip 8 (Bass, TRACK) why"));
    LogMark tiny;
    // A change of 0.00005 semitones counts as no change, so no line is written.
    main->players().logKeyPitch ("why", kBand, 0.0f, 0.00005f, 4);
    EXPECT_FALSE (tiny.has ("key pitch: "));
}

TEST_F (KeepKeyTest, ATipShowsUnderTheControlAndGoesAfterTwoAndAHalfSeconds)
{
    std::vector<std::pair<int, std::function<void()>>> later;
    // Keeps the delayed calls in a list instead of waiting for them, so the test can check the
    // delay and fire them when it likes.
    uiHost.after = [&] (int ms, std::function<void()> call) { later.emplace_back (ms, std::move (call)); };
    main->setBounds (0, 0, 1400, 900);
    // The positions below are compared in screen coordinates, so the component has to be on the
    // desktop.
    showOnDesktop();
    juce::TextButton control ("X");
    main->addAndMakeVisible (control);
    control.setBounds (100, 120, 60, 20);

    // Looks the tip window up among the component's children and gives null while there is none.
    const auto tipWindow = [&]() -> juce::TooltipWindow* {
        for (auto* child : main->getChildren())
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (child))
                return tip;
        return nullptr;
    };
    LogMark log;
    main->showTipUnder (control, "PITCH unavailable");
    EXPECT_TRUE (log.has ("tip: PITCH unavailable"));
    auto* tip = tipWindow();
    ASSERT_NE (tip, nullptr);
    EXPECT_TRUE (tip->isVisible());
    const auto under = control.getScreenBounds();
    const auto shown = tip->getScreenBounds();
    EXPECT_GE (shown.getY(), under.getBottom()) << "below the control";
    // Leaves a few pixels of play, since the tip needs to be close to the control but not at an
    // exact spot.
    EXPECT_LE (shown.getY(), under.getBottom() + 12);
    EXPECT_GE (shown.getX(), under.getX()) << "from its left edge";
    EXPECT_LE (shown.getX(), under.getX() + 30);
    ASSERT_EQ (later.size(), 1u);
    EXPECT_EQ (later[0].first, 2500);

    // A second tip inside the time is hidden by the first call's timer too.
    main->showTipUnder (control, "again");
    ASSERT_EQ (later.size(), 2u);
    // Fires only the first tip's timer, while the second tip is the one showing.
    later[0].second();
    EXPECT_FALSE (tip->isVisible());
    // The control is local to this test, so it is taken out of the longer-lived component before
    // it goes.
    main->removeChildComponent (&control);
}
} // namespace
