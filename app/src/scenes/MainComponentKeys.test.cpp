// The computer keyboard on the main component: piano keys with their octave
// (none on a KIT), Z and X, the space bar alone and with number keys, R, the
// Ctrl keys, and letting go of keys as the system reports them up.

#include "shell/MainComponentTesting.h"
#include "common/DragPayloads.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Drives the component through the two calls a window makes, keyPressed and keyStateChanged, while
// a set of codes stands in for the system's key state. Played notes are read back from the
// player's command queue.
class KeyboardTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp () override
    {
        MainComponentFixture::SetUp ();
        // keyStateChanged asks this instead of the real keyboard, so a test controls exactly which
        // keys count as held.
        uiHost.keyDown = [this] (int code) { return down.count (code) != 0; };
        main->setScreenPosition (0);
    }

    /** A key going down as the window reports it, held until up (). */
    bool press (int code, int mods = 0)
    {
        // Entered before the call, so the key already counts as down. Pressing again without up ()
        // in between acts as a key repeat.
        down.insert (code);
        return main->keyPressed (juce::KeyPress (code, juce::ModifierKeys (mods), 0));
    }
    bool up (int code)
    {
        // The code leaves the set before keyStateChanged runs, since that method finds releases by
        // asking which keys are still down. The lower-case form goes too, because R is looked up
        // in both cases.
        down.erase (code);
        down.erase (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar)code));
        return main->keyStateChanged (false);
    }

    /** The pitches of the note-ons waiting in the player's command queue. */
    std::vector<int> noteOns (int player)
    {
        std::vector<int> pitches;
        kobu::StripCommand c;
        // Reading empties the queue and drops other kinds of command, so each call reports just
        // the note-ons posted since the last one.
        while (rig.engine.strip (player).commands.tryPop (c))
            if (c.kind == kobu::StripCommand::NoteOn)
                pitches.push_back ((int)c.pitch);
        return pitches;
    }

    std::set<int> down;
};
} // namespace

TEST_F (KeyboardTest, PianoKeysPlayTheSelectedPlayerInTheOctave)
{
    EXPECT_EQ (kobu::ui::KeysController::keyToSemitone ('A'), 0);
    EXPECT_EQ (kobu::ui::KeysController::keyToSemitone ('a'), 0);
    // The last character of the key string, so its position, 16, is the highest semitone a key can
    // give.
    EXPECT_EQ (kobu::ui::KeysController::keyToSemitone (';'), 16);
    EXPECT_EQ (kobu::ui::KeysController::keyToSemitone ('T'), 6);
    EXPECT_EQ (kobu::ui::KeysController::keyToSemitone ('Q'), 127);
    EXPECT_EQ (kobu::ui::KeysController::keyToSemitone ('1'), 127);

    struct Case
    {
        int octave, key, note;
    };
    // Semitone plus twelve per octave: 0 - 36 = -36, 16 + 12 = 28, 1 + 0 = 1 and 15 - 12 = 3. The
    // first two are the lowest and highest notes the keys reach.
    for (const Case c :
        { Case { -3, 'A', -36 }, Case { 1, ';', 28 }, Case { 0, 'W', 1 }, Case { -1, 'P', 3 } })
    {
        main->keys().setOctave (c.octave);
        EXPECT_TRUE (press (c.key));
        EXPECT_EQ (noteOns (0), std::vector<int> { c.note }) << c.octave << " " << (char)c.key;
        // The queue was emptied by the check above, so a note found after this press could come
        // only from the repeat.
        EXPECT_TRUE (press (c.key)) << "a repeat";
        EXPECT_TRUE (noteOns (0).empty ()) << "plays no second note";
        EXPECT_TRUE (up (c.key));
        EXPECT_FALSE (main->keys().anyPianoKeyHeld ());
    }

    // A KIT player takes pads: the octave never moves them.
    rig.engine.strip (0).mode = kobu::ModeKit;
    // The lowest octave makes a mistake plain: with it applied, A and D would give -36 and -32
    // instead of 0 and 4.
    main->keys().setOctave (-3);
    press ('A');
    press ('D');
    up ('A');
    up ('D');
    EXPECT_EQ (noteOns (0), (std::vector<int> { 0, 4 })) << "pads 1 and 5";
}

TEST_F (KeyboardTest, ZAndXMoveTheOctaveWithinItsRange)
{
    struct Case
    {
        int from, key, to;
    };
    // Two cases push against the ends, -3 and 1, and stay there; the other two move one step.
    for (const Case c :
        { Case { 0, 'Z', -1 }, Case { -3, 'Z', -3 }, Case { 1, 'X', 1 }, Case { -1, 'X', 0 } })
    {
        main->keys().setOctave (c.from);
        EXPECT_TRUE (press (c.key)) << "handled, also when nothing changed";
        EXPECT_EQ (main->keys().keyboardOctave (), c.to);
        EXPECT_EQ (main->getMasterBar ().octaveShown (), c.to);
    }
    // A direct call is limited as well, not just the steps made by Z and X.
    main->keys().setOctave (7);
    EXPECT_EQ (main->keys().keyboardOctave (), 1);
}

TEST_F (KeyboardTest, TheSpaceBarAloneRunsTheTransport)
{
    kobu::test::LogMark mark;
    EXPECT_TRUE (press (juce::KeyPress::spaceKey));
    EXPECT_TRUE (rig.transport.isPlaying ());
    EXPECT_FALSE (mark.has ("stopped by the space bar")) << "a start writes no line";
    // The key was not let go, so this press must not stop the transport that the first one
    // started.
    EXPECT_TRUE (press (juce::KeyPress::spaceKey)) << "a repeat";
    EXPECT_TRUE (rig.transport.isPlaying ());
    up (juce::KeyPress::spaceKey);
    EXPECT_TRUE (press (juce::KeyPress::spaceKey));
    EXPECT_FALSE (rig.transport.isPlaying ());
    EXPECT_TRUE (mark.has ("transport: stopped by the space bar"));
}

TEST_F (KeyboardTest, SpaceWithNumberKeysStartsAndStopsThosePlayers)
{
    // Bank B: the second and fifth players are 10 and 13.
    main->getMasterBar ().setScreen (1);
    // Index 9 is key 2 on the second screen: 1 * 8 + 1. A clip state other than 0 counts as
    // playing.
    rig.engine.strip (9).clipState = 2; // plays
    rig.transport.setPlaying (true);
    press ('2');
    press ('5');
    press (juce::KeyPress::spaceKey);
    EXPECT_TRUE (rig.transport.isPlaying ()) << "the transport keeps running";
    EXPECT_EQ (rig.engine.strip (9).launchRequest.load (), 2) << "the one that plays stops";
    EXPECT_EQ (rig.engine.strip (12).launchRequest.load (), 1) << "the one that does not starts";
    // Index 10 belongs to key 3, which is not held, so it must get no request.
    EXPECT_EQ (rig.engine.strip (10).launchRequest.load (), 0);
    // The space bar goes up between the two numbers on purpose: the group must still count as used
    // when its last number is let go.
    up ('2');
    up (juce::KeyPress::spaceKey);
    up ('5');
    EXPECT_EQ (main->selectedRow (), 0) << "keys an action used select nothing";
    EXPECT_FALSE (main->keys().anyStripKeyHeld ());

    // Stopped: only players that do not play get a start request.
    rig.transport.setPlaying (false);
    // Clears the 2 left by the first half, so the 0 checked below shows that no new request was
    // made. The clip state is still 2, so this player already counts as playing.
    rig.engine.strip (9).launchRequest = 0;
    press ('2');
    press (juce::KeyPress::spaceKey);
    EXPECT_TRUE (rig.transport.isPlaying ());
    EXPECT_EQ (rig.engine.strip (9).launchRequest.load (), 0);
}

TEST_F (KeyboardTest, ANumberKeyAloneSelectsItsPositionWhenLetGo)
{
    // Key 3 is the first of the group, so index 2 is the expected selection even though 6 joins it
    // later.
    press ('3');
    EXPECT_EQ (main->selectedRow (), 0) << "not while held";
    press ('6');
    up ('6');
    EXPECT_EQ (main->selectedRow (), 0) << "another is still down";
    up ('3');
    EXPECT_EQ (main->selectedRow (), 2) << "the first one pressed";
    // 9 is neither a position nor a piano key, so the press is reported as not handled.
    EXPECT_FALSE (press ('9')) << "only 1 to 8 pick";
    EXPECT_FALSE (press ('3', juce::ModifierKeys::shiftModifier)) << "with a modifier it is no pick";
}

TEST_F (KeyboardTest, RTogglesATakeOncePerPress)
{
    // Position 4 on the first screen is row 4, which the log counts from one as player 5.
    main->setScreenPosition (4);
    kobu::test::LogMark mark;
    EXPECT_TRUE (press ('R'));
    EXPECT_EQ (main->players().takeRow (), 4);
    EXPECT_TRUE (mark.has ("record: R on player 5"));
    EXPECT_TRUE (press ('R')) << "held";
    EXPECT_EQ (main->players().takeRow (), 4) << "a held R toggles nothing";
    // Letting go clears the held flag; without this the next press would count as a repeat and the
    // take would go on.
    up ('R');
    EXPECT_TRUE (press ('R'));
    EXPECT_EQ (main->players().takeRow (), -1);
    // R is no piano key either, so with Ctrl held it passes through every branch and comes back
    // unhandled.
    EXPECT_FALSE (press ('R', juce::ModifierKeys::ctrlModifier)) << "Ctrl+R is not handled";
}

TEST_F (KeyboardTest, CtrlKeysSwitchScreensAndPlayNothing)
{
    // Opened first to show that choosing a screen also closes the mixer.
    main->openMixer ();
    EXPECT_TRUE (press ('3', juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (main->mixerOpen ());
    EXPECT_EQ (main->shownScreen (), 2);
    EXPECT_TRUE (press ('1', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (main->shownScreen (), 0);

    // W has no Ctrl shortcut, so it reaches the piano branch, which takes the press but sends no
    // note.
    EXPECT_TRUE (press ('W', juce::ModifierKeys::ctrlModifier)) << "a piano key with Ctrl";
    EXPECT_TRUE (noteOns (0).empty ());
    EXPECT_FALSE (main->keys().anyPianoKeyHeld ());
    EXPECT_FALSE (press ('Q')) << "no key of the keyboard";
    EXPECT_FALSE (press (juce::KeyPress::F5Key));
}

namespace
{
using Details = juce::DragAndDropTarget::SourceDetails;
using kobu::ui::DropOn;
using kobu::ui::DragPayloads;
using kobu::ui::ScenesPanel;

TEST_F (KeyboardTest, APlayerOrTempoDragOpensTheScenesPanelForItsLengthUnlessSomethingLandsThere)
{
    auto& panel = *main->getScenesPanel ();
    // The rest depends on a hidden panel, since opening and closing go through a toggle; hence the
    // test stops here if it is visible.
    ASSERT_FALSE (panel.isVisible ());
    const Details player (DragPayloads::makePlayerPayload (3, juce::Colours::red), nullptr, {});
    main->dragOperationStarted (player);
    EXPECT_TRUE (panel.isVisible ()) << "opened for the drag";
    EXPECT_TRUE (panel.dropHintsShown ());
    main->dragOperationEnded (player);
    EXPECT_FALSE (panel.isVisible ()) << "nothing was dropped: it closes again";
    EXPECT_FALSE (panel.dropHintsShown ());

    // A tempo dropped on a cell keeps the panel open.
    const Details tempo (DragPayloads::makeBpmPayload (120.0), nullptr, {});
    main->dragOperationStarted (tempo);
    // Stands for the drop itself and has to come between start and end: the start clears the drop
    // mark, and the end reads it.
    panel.onDropBpm (120.0, DropOn::OneCell, 0, { { 0, 0 } });
    main->dragOperationEnded (tempo);
    EXPECT_TRUE (panel.isVisible ());

    // Open before the drag: it stays; other drags change nothing.
    main->dragOperationStarted (player);
    main->dragOperationEnded (player);
    EXPECT_TRUE (panel.isVisible ());
    // Hides the panel again, so that the drags below would show if they opened it.
    main->toggleScenesPanel ();
    const Details text (juce::var ("fx:2"), nullptr, {});
    main->dragOperationStarted (text);
    EXPECT_FALSE (panel.isVisible ());
    EXPECT_FALSE (panel.dropHintsShown ());
    main->dragOperationStarted (Details (DragPayloads::makeBpmPayload (0.0), nullptr, {}));
    EXPECT_FALSE (panel.isVisible ()) << "a tempo of 0 is no tempo";
}
} // namespace
