// The band's harmony over the players without a window: a rig that renders
// nothing, the players' records, the project's blocks and a library in the
// test's folder.

#include "players/BandHarmony.h"

#include "common/UiTestKit.h"

#include "kobu/AudioHost.h"

#include <gtest/gtest.h>

namespace
{
// The band keeps references to the engine, players, blocks, build state, library and pending list,
// so the fixture owns all of them and declares the band last: members are destroyed in reverse
// order, and the band goes before what it refers to. Its port records instead of showing:
// pitchLines gets the reason of each logged pitch move, shown the player of each showNotes call.
class BandHarmonyTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the library's paths are built from the test's
        // folder.
        UiTest::SetUp();
        library = std::make_unique<kobu::ui::TagLibrary> (folder.getChildFile ("data").getFullPathName().toStdString(),
                                                          folder.getFullPathName().toStdString());
        kobu::ui::BandHarmony::Port port;
        // Tonic 0 with "major" puts the master bar in C major for every test.
        port.key = [] { return 0; };
        port.scaleName = [] { return std::string ("major"); };
        port.logKeyPitch = [this] (const juce::String& reason, int, float, float, int) { pitchLines.add (reason); };
        port.showNotes = [this] (int player) { shown.push_back (player); };
        band = std::make_unique<kobu::ui::BandHarmony> (host.engine, players, blocks, build, *library, pending,
                                                        std::move (port));
    }

    void TearDown() override
    {
        // The band is dropped before the base tears down, so it does not outlive anything the base
        // takes away.
        band.reset();
        UiTest::TearDown();
    }

    kobu::AudioHost host;
    kobu::ui::Players players;
    kobu::ui::ProjectBlocks blocks;
    kobu::ui::BuildState build;
    std::unique_ptr<kobu::ui::TagLibrary> library;
    std::vector<kobu::Engine::PendingPattern> pending;
    juce::StringArray pitchLines;
    std::vector<int> shown;
    std::unique_ptr<kobu::ui::BandHarmony> band;
};

TEST_F (BandHarmonyTest, WhoFollowsTheMastersProgression)
{
    struct Case
    {
        const char* path;
        kobu::PlayMode mode;
        int family;
        bool loopFollowsRoll;
        bool follows;
    };
    // The user's tags: a lead with a root, one without, a kick with one.
    const auto tagged = [this] (const char* path, int instrument, const char* root) {
        kobu::library::SampleTags row;
        row.path = path;
        row.instrument = { instrument, 1.0f, kobu::library::TagSource::user };
        if (root != nullptr)
            row.root = { std::string (root), 1.0f, kobu::library::TagSource::user };
        library->put (std::vector<kobu::library::SampleTags> { row });
    };
    tagged ("/lib/lead c.wav", 14, "C");
    tagged ("/lib/lead.wav", 14, nullptr);
    tagged ("/lib/kick c.wav", 0, "C");
    const Case cases[] = {
        { "", kobu::ModeSynth, 5, false, true },                 // a SYNTH on a pitched shelf
        { "", kobu::ModeSynth, 1, false, false },                // a SYNTH on a drum shelf
        { "/lib/lead c.wav", kobu::ModeOneShot, 5, false, true }, // a pitched 1-SHOT with a root
        { "/lib/lead.wav", kobu::ModeOneShot, 5, false, false },  // no stated root
        { "/lib/kick c.wav", kobu::ModeOneShot, 5, false, false }, // drums
        { "/lib/lead c.wav", kobu::ModeLoop, 5, false, false },   // a LOOP that plays its audio
        { "/lib/lead c.wav", kobu::ModeLoop, 5, true, true },     // a LOOP that follows its roll
        { "/lib/lead c.wav", kobu::ModeSlice, 5, true, false },   // SLICE plays chops
        { "/lib/lead c.wav", kobu::ModeKit, 5, false, false },
    };
    // The case's index is also its player, 0 to 8, so tags cached for one case's player are not
    // met by the next. Each case is asked twice, over the live strip and over a stored record with
    // the same four values, which holds the two forms of the rule together.
    int player = 0;
    for (const auto& c : cases)
    {
        auto& state = host.engine.strip (player);
        state.mode.store (c.mode);
        state.loopFollowsRoll.store (c.loopFollowsRoll);
        players[(size_t) player].path = c.path;
        players[(size_t) player].stripFamily = c.family;
        EXPECT_EQ (band->isFollower (player), c.follows) << "case " << player;

        kobu::SessionData::Player record;
        record.samplePath = c.path;
        record.mode = c.mode;
        record.family = c.family;
        record.loopFollowsRoll = c.loopFollowsRoll;
        EXPECT_EQ (band->isFollowerRecord (player, record), c.follows) << "stored case " << player;
        ++player;
    }
    // Player 0 holds the first case, a SYNTH that followed a moment ago, so only its becoming the
    // master can turn the answer to false. This has to come after the loop, which expects that
    // player to follow.
    blocks.master.slot = 0;
    EXPECT_FALSE (band->isFollower (0)) << "the master leads";
    // 24 is one past the last player, 23.
    EXPECT_FALSE (band->isFollower (24));
    EXPECT_EQ (band->stripShelf (24), -1);
}

TEST_F (BandHarmonyTest, APartForALaterBarWaitsAndOneForNowShowsAtOnce)
{
    // The last note ends at beat 5, so the two bars expected below can come only from the length
    // of 8 beats handed over: 8 / 4 = 2 bars, stored times 100 as 200.
    const std::vector<kobu::Note> notes { { 0.0, 1.0, 60, 0.8f }, { 4.0, 1.0, 62, 0.8f } };
    band->setStripNotesAtBar (3, notes, 8.0, 12);
    EXPECT_TRUE (build.parkedParts[3].set);
    EXPECT_EQ (build.parkedParts[3].bar, 12);
    EXPECT_TRUE (players[3].notes.empty()) << "not before its bar";
    EXPECT_TRUE (shown.empty());

    // A bar below 0 shows the part at once and must also clear what was parked for bar 12, or that
    // older part would still be waiting to replace this one.
    band->setStripNotesAtBar (3, notes, 8.0, -1);
    EXPECT_FALSE (build.parkedParts[3].set) << "the parked part is dropped";
    EXPECT_EQ (players[3].notes.size(), 2u);
    EXPECT_EQ (host.engine.strip (3).seqLengthBarsX100.load(), 200) << "two whole bars";
    EXPECT_EQ (shown, std::vector<int> { 3 });
}

TEST_F (BandHarmonyTest, APartTheFullRingRefusesWaitsAndIsReplacedByANewerOne)
{
    auto& ring = host.engine.strip (2).partRing;
    // Filled until it reports full, so the test does not depend on the ring's capacity. The
    // fillers are patterns without notes.
    while (! ring.full())
        ring.push (std::make_shared<kobu::Pattern>());
    band->pushStripPattern (2, { { 0.0, 1.0, 60, 0.8f } }, 4.0);
    band->pushStripPattern (2, { { 0.0, 1.0, 64, 0.8f } }, 4.0);
    // An ASSERT, because the lines after it index the first entry and its first note.
    ASSERT_EQ (pending.size(), 1u) << "a newer part replaces the one still waiting";
    ASSERT_EQ (pending[0].pattern->notes.size(), 1u);
    EXPECT_EQ (pending[0].pattern->notes[0].pitch, 64);

    // Emptying the ring makes room for the retry and takes out the fillers, so the next pattern
    // popped can only be the retried part, pitch 64.
    for (kobu::PatternPtr p; ring.pop (p);)
    {
    }
    host.engine.retryPending (pending);
    EXPECT_TRUE (pending.empty());
    kobu::PatternPtr landed;
    ASSERT_TRUE (ring.pop (landed));
    EXPECT_EQ (landed->notes[0].pitch, 64);
}

TEST_F (BandHarmonyTest, APitchMoveIsLoggedAndSet)
{
    band->setStripPitch ("test move", 5, 3.0f, 4);
    EXPECT_FLOAT_EQ (host.engine.strip (5).pitchSemitones.value.load(), 3.0f);
    EXPECT_EQ (pitchLines, juce::StringArray ("test move"));
    // A player outside 0..23 is ignored before the log, so the count stays at the one line of the
    // move above.
    band->setStripPitch ("outside", 24, 1.0f, 4);
    EXPECT_EQ (pitchLines.size(), 1);
}

// Steps past a tritone wrap the other way: 0 to 7 is 7 - 12 = -5, and 11 to 0 is -11 + 12 = 1. A
// tritone itself keeps its direction, so 0 to 6 gives 6 and 6 to 0 gives -6.
TEST (KeyOffset, TheShortestStepFromTheReferenceRootToTheMasterRoot)
{
    struct Case
    {
        int from, to, step;
    };
    for (const auto& c : { Case { 11, 0, 1 }, Case { 0, 6, 6 }, Case { 0, 7, -5 }, Case { 0, 0, 0 }, Case { 6, 0, -6 },
                           Case { 7, 0, 5 }, Case { 0, 11, -1 }, Case { 5, 5, 0 }, Case { 1, 8, -5 } })
        EXPECT_EQ (kobu::ui::keyOffset (c.from, c.to), c.step) << c.from << " -> " << c.to;
}
} // namespace
