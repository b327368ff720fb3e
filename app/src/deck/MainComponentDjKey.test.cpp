// The DJ key's map targets on the main component: one LINK, MASTER and KEY
// per player, and what writing them changes on a strip whose deck holds a
// track and on one whose deck is empty.

#include "shell/MainComponentTesting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using kobu::ui::MapRegistry;

const juce::String kDot = juce::String::fromUTF8 (" \xc2\xb7 ");
// The minus sign that KEY lines use for negative shifts. It is not the ASCII hyphen, so expected
// texts must be built with it.
const juce::String kMinus = juce::String::fromUTF8 ("\xe2\x88\x92");

class DjKeyTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp () override
    {
        MainComponentFixture::SetUp ();
        // The same rate as the silent files that loadTrack makes.
        rig.deviceRate.store (8000.0);
    }

    MapRegistry& registry () { return main->midi ().mapRegistry (); }
    float pitch (int strip) { return rig.engine.strip (strip).pitchSemitones.value.load (); }
    // Writes the engine's value directly, past LINK, the log and the key cells, so a test can
    // start from any pitch.
    void setPitch (int strip, float p) { rig.engine.strip (strip).pitchSemitones.value.store (p); }

    /** A silent 90-second file on the screen position, handed to its deck. */
    void loadTrack (int slot)
    {
        // One path per slot, since pass results are stored by path and two slots must not share a
        // key.
        const std::string path = "/music/long" + std::to_string (slot) + ".wav";
        const auto frames = (size_t)(90.0 * 8000.0);
        auto sample = std::make_shared<const kobu::SampleData> (
            "s", path, std::vector<float> (frames, 0.0f), std::vector<float> (frames, 0.0f), 8000.0f);
        main->players().loadStrip (slot, juce::String (path), false, sample);
        // Loading alone leaves the deck empty; syncDecks hands the file over. Without deckTrack,
        // setKeyByHand and pitchMovedByHand return at once and links are skipped.
        main->decks().syncDecks ();
        ASSERT_NE (main->decks().trackSlotOf (slot).deckTrack, nullptr);
    }
};

TEST_F (DjKeyTest, EveryPlayerHasLinkMasterAndKeyAfterTheMixerTargets)
{
    std::vector<const MapRegistry::Target*> key;
    for (const auto& t : registry ().targets ())
        if (t.group == "DJ KEY")
            key.push_back (&t);
    // Three targets for each of 24 players.
    ASSERT_EQ (key.size (), 72u);
    EXPECT_EQ (key.front ()->id, "p1.keylink");
    EXPECT_EQ (key.back ()->id, "p24.keyshift");

    struct Row
    {
        size_t index;
        const char* id;
        const char* label;
        MapRegistry::Kind kind;
    };
    // A target's index is three times the player's number less one, plus 0 for LINK, 1 for MASTER
    // or 2 for KEY. MASTER of player 24 is 3 * 23 + 1 = 70.
    const Row rows[] = {
        { 0, "p1.keylink", "PLAYER 1 KEY LINK", MapRegistry::Kind::Toggle },
        { 1, "p1.keymaster", "PLAYER 1 KEY MASTER", MapRegistry::Kind::Toggle },
        { 2, "p1.keyshift", "PLAYER 1 KEY", MapRegistry::Kind::Continuous },
        { 3, "p2.keylink", "PLAYER 2 KEY LINK", MapRegistry::Kind::Toggle },
        { 70, "p24.keymaster", "PLAYER 24 KEY MASTER", MapRegistry::Kind::Toggle },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (key[r.index]->id, r.id);
        EXPECT_EQ (key[r.index]->label, r.label) << r.id;
        EXPECT_EQ (key[r.index]->kind, r.kind) << r.id;
        EXPECT_EQ (key[r.index]->widget, nullptr) << r.id;
    }

    // In the main window's order: after the mixer, before the chord arrows.
    const auto& t = registry ().targets ();
    // The position of a target in registration order; an unknown id gives the size of the list.
    const auto at = [&] (const std::string& id)
    { return std::find_if (t.begin (), t.end (), [&] (const auto& x) { return x.id == id; }) - t.begin (); };
    EXPECT_LT (at ("p24.solo"), at ("p1.keylink"));
    EXPECT_LT (at ("p24.keyshift"), at ("t.mcpprev"));
}

TEST_F (DjKeyTest, TheKeyTargetSetsWholeSemitonesOnADeckWithATrack)
{
    loadTrack (0);
    // An untouched pitch of 0 sits in the middle: (0 + 6) / 12.
    EXPECT_FLOAT_EQ (registry ().value ("p1.keyshift"), 0.5f);

    struct Case
    {
        float written;
        float pitch;
        juce::String text;
    };
    const Case cases[] = {
        { 0.0f, -6.0f, kMinus + "6" }, { 1.0f, 6.0f, "+6" },
        { 0.54f, 0.0f, "0" }, // 6.48 + 0.5 truncates to 6, minus 6
        { 0.62f, 1.0f, "+1" }, // 7.44 + 0.5 truncates to 7
        { 2.0f, 6.0f, "+6" }, // clamped to the top
    };
    for (const auto& c : cases)
    {
        // Starting from +3, which no case writes, makes each write a real change. A value equal to
        // the rounded pitch would be ignored and leave no log line.
        setPitch (0, 3.0f);
        kobu::test::LogMark mark;
        registry ().set ("p1.keyshift", c.written);
        EXPECT_FLOAT_EQ (pitch (0), c.pitch) << c.written;
        EXPECT_TRUE (mark.has ("key: strip 1" + kDot + "KEY by hand " + c.text))
            << mark.lines ().joinIntoString ("|");
    }

    // Read back: the pitch rounded and clamped to -6..6 over 0..1.
    setPitch (0, -2.4f);
    // -2.4 rounds to -2, and -2 + 6 is 4 of 12 steps.
    EXPECT_FLOAT_EQ (registry ().value ("p1.keyshift"), 4.0f / 12.0f);
    setPitch (0, 9.0f);
    EXPECT_FLOAT_EQ (registry ().value ("p1.keyshift"), 1.0f);

    // The same whole semitone as the pitch rounded changes nothing.
    setPitch (0, 2.2f);
    // 8 of 12 steps means +2, which 2.2 already rounds to, so the fine 0.2 must survive.
    registry ().set ("p1.keyshift", 8.0f / 12.0f);
    EXPECT_FLOAT_EQ (pitch (0), 2.2f);
}

TEST_F (DjKeyTest, KeyByHandTurnsLinkOffAndAnEmptyDeckIgnoresIt)
{
    loadTrack (0);
    // The track's key is not known yet, so LINK is switched on without moving the pitch.
    registry ().set ("p1.keylink", 1.0f);
    EXPECT_TRUE (main->players().keyLinkOf (0));
    EXPECT_FLOAT_EQ (registry ().value ("p1.keylink"), 1.0f);
    kobu::test::LogMark mark;
    main->decks().setKeyByHand (0, -3);
    EXPECT_FLOAT_EQ (pitch (0), -3.0f);
    EXPECT_FALSE (main->players().keyLinkOf (0));
    EXPECT_TRUE (mark.has ("key: strip 1" + kDot + "KEY by hand " + kMinus + "3" + kDot + "LINK off"));

    // Player 2's deck is empty.
    setPitch (1, 1.5f);
    // 0.0 would mean -6 on a loaded deck. Here setKeyByHand returns before it stores or logs
    // anything.
    registry ().set ("p2.keyshift", 0.0f);
    EXPECT_FLOAT_EQ (pitch (1), 1.5f);
    EXPECT_FALSE (mark.has ("key: strip 2"));
}

TEST_F (DjKeyTest, LinkOffKeepsTheFinePartAndIsRefusedOnTheMaster)
{
    loadTrack (0);
    // No key is known, so the link waits and the pitch set next stays at 2.3 until LINK goes off.
    main->decks().setKeyLink (0, true);
    setPitch (0, 2.3f);
    kobu::test::LogMark mark;
    main->decks().setKeyLink (0, false);
    EXPECT_NEAR (pitch (0), 0.3f, 1e-5f);
    EXPECT_TRUE (mark.has ("key: strip 1" + kDot + "LINK off"));

    main->decks().setKeyMaster (0, true);
    EXPECT_TRUE (main->players().keyMasterOf (0));
    kobu::test::LogMark refused;
    registry ().set ("p1.keylink", 1.0f);
    EXPECT_FALSE (main->players().keyLinkOf (0));
    // The refusal comes before the log line is built, so nothing with LINK in it may appear.
    EXPECT_FALSE (refused.has ("LINK"));
}

TEST_F (DjKeyTest, EachRowsKeyCellReachesTheStripOfItsSlotOnTheScreenShown)
{
    // On the second screen slot 2 is strip 10, as each screen shows eight strips. The callbacks
    // were set once, so this also shows that the slot is resolved when a control is used.
    main->setScreen (1);
    auto& controls = main->stripRow (2).controlRow ();
    ASSERT_TRUE (controls.onLinkToggled);
    ASSERT_TRUE (controls.onMasterKeyToggled);
    ASSERT_TRUE (controls.onKeyPicked);
    controls.onLinkToggled (2, true);
    EXPECT_TRUE (main->players().keyLinkOf (10)) << "slot 2 of screen B is strip 11";
    EXPECT_FALSE (main->players().keyLinkOf (2));
    // LINK was just switched on for this strip; marking it MASTER ends that link.
    controls.onMasterKeyToggled (2, true);
    EXPECT_TRUE (main->players().keyMasterOf (10));

    main->setScreen (0);
    loadTrack (5);
    main->stripRow (5).controlRow ().onKeyPicked (5, -2);
    EXPECT_FLOAT_EQ (pitch (5), -2.0f);
    EXPECT_TRUE (main->players().keyMasterOf (10)) << "the other screen's strip keeps its MASTER";
}

TEST_F (DjKeyTest, OneMasterAtATime)
{
    // Strip 5 is linked first, so that making it MASTER has a link to end.
    main->decks().setKeyLink (4, true);
    registry ().set ("p2.keymaster", 1.0f);
    EXPECT_TRUE (main->players().keyMasterOf (1));
    kobu::test::LogMark mark;
    registry ().set ("p5.keymaster", 1.0f);
    EXPECT_TRUE (main->players().keyMasterOf (4));
    EXPECT_FALSE (main->players().keyLinkOf (4)); // a MASTER is never linked
    EXPECT_FALSE (main->players().keyMasterOf (1));
    EXPECT_FLOAT_EQ (registry ().value ("p2.keymaster"), 0.0f);
    // The log line goes on with the AUTO state; the check matches its beginning.
    EXPECT_TRUE (mark.has ("key: strip 5" + kDot + "MASTER on" + kDot + "strip 2 unmarked"));

    registry ().set ("p5.keymaster", 0.0f);
    EXPECT_FALSE (main->players().keyMasterOf (4));
    EXPECT_TRUE (mark.has ("key: strip 5" + kDot + "MASTER off"));
}
} // namespace

namespace
{
// Gives tracks a key through the pass's results and sets the bar's key directly. Neither helper
// resolves the links, so a test calls resolveKeyLinks, or a method that does, before it looks at a
// pitch.
class DjKeyLinkTest : public DjKeyTest
{
protected:
    /** The track pass found this key for the track on the slot. */
    void keyTrack (int slot, int tonic, bool minor)
    {
        kobu::ui::TrackPass::Result r;
        r.path = main->decks().trackSlotOf (slot).path;
        // Without an outcome flag playerKey would pass over this result and look for a stored
        // analysis.
        r.analysed = true;
        r.isTrack = true;
        r.keyTonic = tonic;
        r.keyMinor = minor;
        main->passes().trackResults ()[r.path] = r;
    }
    /** The master bar's key: 0 minor, 1 major, 2 dorian. */
    void barKey (int root, const juce::String& scale) { main->getMasterBar ().showKey (root, scale); }
};

TEST_F (DjKeyLinkTest, ALinkedStripMovesItsWholePartToTheBarsKey)
{
    loadTrack (0);
    keyTrack (0, 0, false); // C major
    // C major and A minor are relatives, so the shift between them is 0.
    barKey (9, "minor");
    main->decks().setKeyLink (0, true);
    EXPECT_FLOAT_EQ (pitch (0), 0.0f) << "C major under A minor keeps its PITCH";

    setPitch (0, 0.3f);
    kobu::test::LogMark mark;
    // From C major to D minor the shift is 5, which joins the fine 0.3 to 5.3.
    barKey (2, "minor");
    main->decks().resolveKeyLinks ();
    EXPECT_NEAR (pitch (0), 5.3f, 1e-5f) << "the fine part stays";
    EXPECT_TRUE (mark.has ("key: strip 1" + kDot + "LINK C to Dm +5" + kDot + "PITCH +5.30"))
        << mark.lines ().joinIntoString ("|");

    // Quiet while nothing changes.
    kobu::test::LogMark quiet;
    // The pitch already rounds to +5 and the song's key was logged before, so a second call has
    // nothing to say.
    main->decks().resolveKeyLinks ();
    EXPECT_FALSE (quiet.has ("key: "));

    // The key cell shows it.
    const auto cell = main->stripRow (0).controlRow ().keyState;
    EXPECT_EQ (cell.key, 0);
    EXPECT_FALSE (cell.minor);
    EXPECT_EQ (cell.shift, 5);
    EXPECT_TRUE (cell.linked);
}

TEST_F (DjKeyLinkTest, ALinkWaitsForTheKeyAndLogsTheSongsKeyOnce)
{
    loadTrack (0);
    barKey (2, "minor");
    kobu::test::LogMark mark;
    main->decks().setKeyLink (0, true);
    EXPECT_TRUE (mark.has ("key: strip 1" + kDot + "LINK on" + kDot + "waits for the key"));
    EXPECT_FLOAT_EQ (pitch (0), 0.0f);
    EXPECT_EQ (main->decks().playerKey (0).pending, true);

    keyTrack (0, 0, true); // C minor to D minor: +2
    main->decks().resolveKeyLinks ();
    EXPECT_FLOAT_EQ (pitch (0), 2.0f);
    EXPECT_TRUE (mark.has ("key: strip 1" + kDot + "the song's key Cm"));
    main->decks().resolveKeyLinks ();
    // The first and the last place of the text are the same, so it was logged once in the two
    // calls.
    EXPECT_EQ (mark.lines ().joinIntoString ("\n").indexOf ("the song's key"),
        mark.lines ().joinIntoString ("\n").lastIndexOf ("the song's key"));
}

TEST_F (DjKeyLinkTest, ATrackWithoutAKeyIsNeverLinked)
{
    loadTrack (0);
    // A tonic of -1 in a finished result means that no key was found, which is a different answer
    // from pending.
    keyTrack (0, -1, false);
    const auto k = main->decks().playerKey (0);
    EXPECT_TRUE (k.noKey);
    EXPECT_FALSE (k.pending);
    barKey (2, "minor");
    setPitch (0, 1.0f);
    main->decks().setKeyLink (0, true);
    // The link is on, but without a key no shift is worked out and the pitch stays.
    EXPECT_FLOAT_EQ (pitch (0), 1.0f);
    EXPECT_TRUE (main->stripRow (0).controlRow ().keyState.noKey);
}

TEST_F (DjKeyLinkTest, PitchByHandAwayFromTheLinkTurnsLinkOff)
{
    loadTrack (0);
    keyTrack (0, 0, false);
    barKey (2, "minor");
    main->decks().setKeyLink (0, true);
    ASSERT_FLOAT_EQ (pitch (0), 5.0f);

    // A fine move that still rounds to the link keeps it.
    setPitch (0, 5.4f);
    main->decks().pitchMovedByHand (0);
    EXPECT_TRUE (main->players().keyLinkOf (0));

    kobu::test::LogMark mark;
    // The pitch has to change before the callback, which reads it from the engine and compares it
    // with the linked +5.
    setPitch (0, 3.0f);
    main->stripRow (0).controlRow ().onPitchByHand (0);
    EXPECT_FALSE (main->players().keyLinkOf (0));
    EXPECT_TRUE (mark.has ("key: strip 1" + kDot + "PITCH by hand +3.00 crossed the linked +5" + kDot + "LINK off"));
    main->decks().resolveKeyLinks ();
    EXPECT_FLOAT_EQ (pitch (0), 3.0f) << "unlinked, the pitch stays where the hand put it";
}

TEST_F (DjKeyLinkTest, AutoMovesTheBarsKeyToWhatTheMasterSounds)
{
    loadTrack (1);
    keyTrack (1, 4, true); // E minor
    setPitch (1, 2.0f);
    struct Case
    {
        const char* barScale;
        const char* expectedScale;
    };
    // E minor moved by +2 sounds F# minor. A dorian bar counts as minor and keeps its scale name;
    // a major bar has to become minor.
    const Case cases[] = { { "dorian", "dorian" }, { "major", "minor" } };
    for (const auto& c : cases)
    {
        // Each case starts without a MASTER and with AUTO off, so that the bar's key set below is
        // not moved until MASTER is switched on.
        main->decks().setKeyMaster (1, false);
        main->getMasterBar ().setKeyAuto (false);
        barKey (0, c.barScale);
        kobu::test::LogMark mark;
        main->decks().setKeyMaster (1, true);
        EXPECT_TRUE (main->getMasterBar ().keyAutoOn ()) << "making a MASTER switches AUTO on";
        EXPECT_EQ (main->getMasterBar ().key (), 6) << c.barScale;
        EXPECT_EQ (main->getMasterBar ().scaleName (), c.expectedScale);
        EXPECT_TRUE (mark.has ("key: strip 2" + kDot + "MASTER on" + kDot + "AUTO on"));
        EXPECT_TRUE (mark.has ("key: AUTO" + kDot + "strip 2 leads (Em +2)" + kDot + "the bar's key F#m "
                               + c.expectedScale))
            << mark.lines ().joinIntoString ("|");
    }
    EXPECT_EQ (main->getMasterBar ().keyAuto.track, 2);

    kobu::test::LogMark off;
    main->getMasterBar ().setKeyAuto (false);
    main->decks().keyAutoChanged (false);
    EXPECT_TRUE (off.has ("key: AUTO off" + kDot + "strip 2 is MASTER"));
    // Away from the MASTER's F#, so a move by resolveKeyLinks would show.
    barKey (0, "minor");
    main->decks().resolveKeyLinks ();
    EXPECT_EQ (main->getMasterBar ().key (), 0) << "AUTO off leaves the bar's key alone";
}

TEST_F (DjKeyLinkTest, TheEditWindowsControlsReachTheDjKeyAndAutoIsWired)
{
    auto& controls = main->editDock().getEditWindow ().controlRow ();
    ASSERT_TRUE (controls.onLinkToggled);
    ASSERT_TRUE (controls.onPitchByHand);
    // The edit window passes a slot like the rows do; on the first screen slot 3 is strip 3.
    controls.onLinkToggled (3, true);
    EXPECT_TRUE (main->players().keyLinkOf (3));
    ASSERT_TRUE (main->getMasterBar ().onKeyAuto);
    kobu::test::LogMark mark;
    // Calls the bar's callback directly and checks the line keyAutoChanged writes when no strip is
    // MASTER.
    main->getMasterBar ().onKeyAuto (true);
    EXPECT_TRUE (mark.has ("key: AUTO on" + kDot + "no MASTER"));
}
} // namespace
