// The computer keyboard's notes and the auditions without a window: a rig
// that renders nothing with its MIDI router, a MIDI controller over an empty
// grid, a scripted mouse and a port that records the octave shown.

#include "scenes/KeysController.h"

#include "common/UiTestKit.h"

#include "kobu/AudioHost.h"
#include "kobu/ui/MidiRouter.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using kobu::StripCommand;
using kobu::ui::KeysController;

namespace
{
// Runs the controller against real command queues: keys go through the rig's router to player 3,
// auditions go straight to the player named in the call, and the tests read both back with
// commands().
class KeysControllerTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        kobu::ui::MidiController::Port midiPort;
        midiPort.showMapMode = [] (bool) { return false; };
        midiPort.showLearnTarget = [] (const std::string&) {};
        midiPort.showPadWindow = [] (kobu::ui::PadWindow) {};
        midi = std::make_unique<kobu::ui::MidiController> (rig, grid, focus, std::move (midiPort));
        midi->setMidiRouterForTests (&rig.midiRouter);
        rig.midiRouter.setKeyboardPlayer (kPlayer);
        // Counts the questions as well as answering them, so a test can prove that an idle tick
        // asks nothing.
        host.mouseButtonDown = [this] {
            ++buttonAsks;
            return mouseDown;
        };
        KeysController::Port port;
        port.showOctave = [this] (int octave) { shown.push_back (octave); };
        keys = std::make_unique<KeysController> (rig, *midi, host, std::move (port));
    }

    void TearDown() override
    {
        // The controller keeps a reference to the MIDI controller, so it is destroyed first.
        keys.reset();
        midi.reset();
        UiTest::TearDown();
    }

    /** The (kind, pitch) of every command waiting in the player's queue, taken. */
    std::vector<std::pair<int, int>> commands (int player)
    {
        // Reading empties the queue, so each call reports what was posted since the one before.
        // Tests also call it just to discard commands they don't check.
        std::vector<std::pair<int, int>> taken;
        StripCommand c;
        while (rig.engine.strip (player).commands.tryPop (c))
            taken.push_back ({ (int) c.kind, (int) c.pitch });
        return taken;
    }

    static constexpr int kPlayer = 3;
    static constexpr std::pair<int, int> on (int pitch) { return { StripCommand::NoteOn, pitch }; }
    static constexpr std::pair<int, int> off (int pitch) { return { StripCommand::NoteOff, pitch }; }

    kobu::AudioHost rig;
    kobu::SceneGrid grid;
    kobu::ui::Focus focus;
    kobu::ui::Host host;
    bool mouseDown = false;
    int buttonAsks = 0; ///< each one a round trip to the X server
    std::vector<int> shown;
    std::unique_ptr<kobu::ui::MidiController> midi;
    std::unique_ptr<KeysController> keys;
};
} // namespace

TEST_F (KeysControllerTest, AKeyHeldAcrossAnOctaveChangeReleasesTheNoteItStarted)
{
    keys->setOctave (-1);
    // At octave -1 the offset is 12 * -1 = -12, and that is the pitch expected again in the
    // note-off after the octave has gone back to 0.
    keys->pianoKeyDown ('A', 12 * keys->keyboardOctave(), 0.8f);
    keys->pianoKeyDown ('A', 12 * keys->keyboardOctave(), 0.8f); // the system's repeat
    keys->setOctave (keys->keyboardOctave() + 1);
    keys->pianoKeyDown ('S', 2 + 12 * keys->keyboardOctave(), 0.8f);
    EXPECT_EQ (shown, (std::vector<int> { -1, 0 })) << "each octave is shown";

    // Only A comes up: it ends the note an octave below, not one in today's octave.
    EXPECT_TRUE (keys->releaseKeysUp ([] (int code) { return code == 'S'; }));
    EXPECT_EQ (commands (kPlayer), (std::vector<std::pair<int, int>> { on (-12), on (2), off (-12) }));
    EXPECT_TRUE (keys->anyPianoKeyHeld()) << "S still sounds";
    EXPECT_FALSE (keys->releaseKeysUp ([] (int code) { return code == 'S'; })) << "nothing more came up";

    // 7 lies above the range and is clamped to 1.
    keys->setOctave (7);
    EXPECT_EQ (keys->keyboardOctave(), 1);
    EXPECT_EQ (shown.back(), 1) << "the clamped octave is the one shown";
}

TEST_F (KeysControllerTest, ReleasingAllEndsEveryKeyAndEveryAudition)
{
    keys->pianoKeyDown ('A', 0, 0.8f);
    keys->pianoKeyDown ('J', 11, 0.8f);
    ASSERT_TRUE (keys->auditionNoteOn (0, 5, 4, 0.8f));
    ASSERT_TRUE (keys->auditionNoteOn (KeysController::kAuditionSlots - 1, 6, 7, 0.8f));
    // The note-ons are thrown away here, so the expectations below see note-offs alone.
    commands (kPlayer);
    commands (5);
    commands (6);

    keys->releaseAllKeys();
    EXPECT_FALSE (keys->anyPianoKeyHeld());
    EXPECT_EQ (commands (kPlayer), (std::vector<std::pair<int, int>> { off (0), off (11) }));

    // A full queue holds player 6's release back; the tick hands it over once
    // there is room, a mouse button held or not.
    StripCommand filler;
    // Pushes until the queue refuses, whatever its capacity is.
    while (rig.engine.strip (6).commands.tryPush (filler)) {}
    keys->releaseAuditionNotes();
    EXPECT_EQ (keys->auditionSlot (0).player, -1);
    EXPECT_EQ (commands (5), (std::vector<std::pair<int, int>> { off (4) }));
    // A reference into the controller's own array, so the later checks see what tick() changes
    // without fetching the slot again.
    const auto& editSlot = keys->auditionSlot (KeysController::kAuditionSlots - 1);
    EXPECT_TRUE (editSlot.releasePending);
    // With the button down a sounding audition would be kept, so a release that goes out now can
    // only come from the pending flag.
    mouseDown = true;
    keys->tick();
    EXPECT_EQ (editSlot.player, 6) << "still no room";
    StripCommand taken;
    // Taking one command out makes room for the single note-off that waits.
    ASSERT_TRUE (rig.engine.strip (6).commands.tryPop (taken));
    keys->tick();
    EXPECT_EQ (editSlot.player, -1);
    EXPECT_FALSE (editSlot.releasePending);
}

TEST_F (KeysControllerTest, AnAuditionLastsWhileAButtonIsHeld)
{
    keys->tick();
    EXPECT_EQ (buttonAsks, 0) << "with no audition the tick asks the server nothing";
    mouseDown = true;
    ASSERT_TRUE (keys->auditionNoteOn (2, 5, 7, 0.8f));
    // Starting 9 in the slot that holds 7 first posts the note-off of 7, which gives the order on
    // 7, off 7, on 9 checked below.
    ASSERT_TRUE (keys->auditionNoteOn (2, 5, 9, 0.8f)) << "the slot's note is replaced";
    keys->tick();
    EXPECT_EQ (commands (5), (std::vector<std::pair<int, int>> { on (7), off (7), on (9) }));
    mouseDown = false;
    keys->tick();
    // The slot is already empty by this second tick, so it neither posts nor asks. The two
    // questions counted come from the tick with the button down and the first one with it up.
    keys->tick();
    EXPECT_EQ (commands (5), (std::vector<std::pair<int, int>> { off (9) })) << "released once";
    EXPECT_EQ (buttonAsks, 2) << "asked only while the note sounded";

    // Slots run 0 to 8, so the slot count itself is the first index out of range; the same goes
    // for the player count below.
    EXPECT_FALSE (keys->auditionNoteOn (KeysController::kAuditionSlots, 5, 0, 0.8f));
    EXPECT_FALSE (keys->auditionNoteOn (0, KeysController::kPlayers, 0, 0.8f));
}

TEST_F (KeysControllerTest, AKeyUpForAKeyNeverSeenDoesNothing)
{
    // A and Q are valid codes that hold no note, while -1, 128 and 1000 fall outside the 128
    // entries. Both kinds must be ignored.
    for (const int key : { (int) 'A', (int) 'Q', -1, 128, 1000 })
        keys->pianoKeyUp (key);
    keys->auditionNoteOff (4);
    keys->auditionNoteOff (-1);
    // Every key is reported up, yet the answer is false because no key was sounding.
    EXPECT_FALSE (keys->releaseKeysUp ([] (int) { return false; }));
    EXPECT_TRUE (commands (kPlayer).empty());
    EXPECT_FALSE (keys->anyPianoKeyHeld());

    // Without a router the keys play nothing and remember nothing.
    midi->setMidiRouterForTests (nullptr);
    keys->pianoKeyDown ('A', 0, 0.8f);
    EXPECT_FALSE (keys->anyPianoKeyHeld());
    midi->setMidiRouterForTests (&rig.midiRouter);
    // The key went down while there was no router and was not recorded, so its release sends
    // nothing even though the router is back.
    keys->pianoKeyUp ('A');
    EXPECT_TRUE (commands (kPlayer).empty());
}
