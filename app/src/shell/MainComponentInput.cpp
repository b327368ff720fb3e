// MainComponent: what a press or a key anywhere in the window does, the EDIT
// drawer tab and the side tabs, the strip rows' input badges, the key script
// and map hooks a developer drives the window with from the environment, and
// the computer keyboard as a piano and a remote: seventeen letter keys play
// the selected player, Z and X move their octave, the number keys pick
// players of the screen and act on them with the space bar, R takes on the
// selected strip, and a few Ctrl keys reach the project; player and tempo
// drags open the scenes panel.

#include "browser/SamplesPanel.h"
#include "browser/SamplesTab.h"
#include "browser/TracksPanel.h"
#include "common/DragPayloads.h"
#include "common/KeyScript.h"
#include "create/CreatePanel.h"
#include "edit/EditWindow.h"
#include "look/DrawerTab.h"
#include "master/MasterBar.h"
#include "master/MasterFxBar.h"
#include "midi/MapOverlay.h"
#include "mixer/FxEditor.h"
#include "render/SharePanel.h"
#include "scenes/ScenesPanel.h"
#include "shell/Heartbeat.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "common/Environment.h"
#include "mixer/InputChoices.h"

#include "kobu/Diagnostics.h"

namespace
{
// Null on either side counts as outside, so a press with no component under it lies outside the
// create drawer and in no strip row.
bool isOrContains (const juce::Component* outer, const juce::Component* c)
{
    return outer != nullptr && c != nullptr && (c == outer || outer->isParentOf (c));
}
} // namespace

// ---- construction steps ------------------------------------------------------------

void MainComponent::buildSideTabs()
{
    drawerTab = std::make_unique<kobu::ui::DrawerTab>();
    drawerTab->setDirection (false);
    drawerTab->setEdge (true);
    // With the mixer open over an open edit window a click only shuts the mixer, so the edit
    // window comes into view instead of closing with it. With the edit window closed (editChannel
    // below 0) the same click goes on and opens it.
    drawerTab->onClick = [this] {
        if (mixerOpen())
        {
            closeMixer();
            if (focus.editChannel >= 0)
                return;
        }
        dock.toggleEditWindowForSelected();
    };
    addAndMakeVisible (*drawerTab);

    buildSamples();
    samplesTab = std::make_unique<kobu::ui::SamplesTab>();
    samplesTab->onClick = [this] { toggleSamples(); };
    addAndMakeVisible (*samplesTab);

    sharePanel = std::make_unique<kobu::ui::SharePanel>();
    addChildComponent (*sharePanel);
    buildShare();
    addChildComponent (eqScrim);
}

// The master bar must exist by now, as it is used without a check, while a null scenes or create
// panel is passed over. JUCE asks a component's key listeners before the component's own
// keyPressed, so a Tab in the prompt reaches handleWindowKey before the editor can take it.
void MainComponent::attachWindowInput()
{
    windowInput.onMouseDown = [this] (juce::Component* clicked) { onWindowMouseDown (clicked); };
    windowInput.onKey = [this] (const juce::KeyPress& key) { return handleWindowKey (key); };
    addMouseListener (&windowInput, true);
    // The window's keys work wherever the focus is, the prompt field included.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             this, dock.window(), &masterBar->promptBar.editor, scenesPanel.get(), createPanel.get() })
        if (c != nullptr)
            c->addKeyListener (&windowInput);
}

// ---- presses and keys --------------------------------------------------------------

void MainComponent::onWindowMouseDown (juce::Component* clicked)
{
    if (createPanel != nullptr && createPanel->isVisible() && ! isOrContains (createPanel.get(), clicked))
    {
        // The buttons that open the drawer close it themselves.
        if (clicked == nullptr || ! masterBar->isBuildOrSnapshot (clicked))
            toggleCreatePanel();
    }

    for (int row = 0; row < kRows; ++row)
        if (isOrContains (strips[(size_t) row].get(), clicked))
        {
            selectChannel (row);
            break;
        }

    // Keyboard shortcuts work again as soon as the user clicks away from the prompt.
    if (! masterBar->promptHasKeyboard() || masterBar->isInPrompt (clicked))
        return;
    // Reached only while the prompt holds the keyboard and the press fell outside it, so focus in
    // other places is left alone. The keys go to the pressed scenes panel, else to an edit window
    // showing view 1, else to the main component, where keyPressed plays them.
    if (scenesPanel != nullptr && scenesPanel->isVisible() && isOrContains (scenesPanel.get(), clicked))
        scenesPanel->grabKeyboardFocus();
    else if (focus.editChannel >= 0 && dock.getEditWindow().isVisible() && dock.getEditWindow().view() == 1)
        dock.getEditWindow().grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

// True means the key is used up; false lets it go on to the focused component, which is how
// letters and numbers get to keyPressed. Two keys are looked at: Escape with no modifier, and Tab
// with exactly one of Shift, Ctrl or Alt, so Ctrl+Alt+Tab matches nothing.
bool MainComponent::handleWindowKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.isKeyCode (juce::KeyPress::escapeKey) && ! mods.isAnyModifierKeyDown())
    {
        // The first open one, from the topmost down.
        if (masterFxBar->openEqPanel() >= 0)
        {
            masterFxBar->openEq (-1);
            return true;
        }
        if (masterFxBar->openMoreDevice() >= 0)
        {
            masterFxBar->openMore (-1);
            return true;
        }
        if (fxEditor != nullptr)
        {
            closeFxEditor();
            return true;
        }
        if (mixerOpen())
        {
            closeMixer();
            return true;
        }
        if (samplesPanel->isVisible())
        {
            // The first Escape clears the filters, the next one shuts the view.
            if (samplesPanel->listMode())
                samplesPanel->clearFilters();
            else
                shutSamples();
            return true;
        }
        if (tracksPanel->isVisible())
        {
            shutTracksView();
            return true;
        }
        return false;
    }
    if (! key.isKeyCode (juce::KeyPress::tabKey))
        return false;
    if (mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        toggleScenesPanel();
        return true;
    }
    if (mods.isCtrlDown() && ! mods.isShiftDown() && ! mods.isAltDown())
    {
        if (mixerOpen())
            closeMixer();
        // Closed, then the roll, then the sample page, then closed again.
        if (focus.editChannel >= 0 && dock.getEditWindow().view() != 1)
            dock.closeEditWindow();
        else if (focus.editChannel >= 0)
            dock.getEditWindow().setView (0);
        else
        {
            // setView comes after the opening, so that the roll shows whatever view the window was
            // last left in.
            dock.openEditWindow (juce::jlimit (0, kRows - 1, focus.screenPosition));
            dock.getEditWindow().setView (1);
        }
        return true;
    }
    if (mods.isAltDown() && ! mods.isShiftDown() && ! mods.isCtrlDown())
    {
        auto& row = *strips[(size_t) juce::jlimit (0, kRows - 1, focus.screenPosition)];
        row.showRoll (! row.isRollShown());
        return true;
    }
    return false;
}

// ---- badges -------------------------------------------------------------------------------

void MainComponent::refreshInputBadges()
{
    ++badgeRefreshes;
    for (int row = 0; row < kRows; ++row)
        if (strips[(size_t) row] != nullptr)
        {
            // Rows are places on the screen, not players: with the second screen shown, row 2
            // stands for player index 8 + 2 = 10. The badges are made from the routing as it is
            // now, so a later change of it shows at the next call.
            const int s = focus.playerOfColumn (row);
            strips[(size_t) row]->setInputBadges (kobu::ui::audioBadge (rig.inputRouting, s), kobu::ui::midiBadge (rig.midiRouting, s));
        }
}

// ---- start-up hooks of the second block ---------------------------------------------------

void MainComponent::runKeyScript (const juce::String& script)
{
    // Works on a copy of the bound callbacks. Only when neither window nor main is bound are the
    // window's own handlers filled in; a set that binds either one is run as it is.
    auto scriptKeys = asks.bound().keys;
    if (! scriptKeys.window && ! scriptKeys.main)
    {
        scriptKeys.window = [this] (const juce::KeyPress& k) { return handleWindowKey (k); };
        scriptKeys.main = [this] (const juce::KeyPress& k) { return keyPressed (k); };
        scriptKeys.scenesVisible = [this] { return scenesPanel != nullptr && scenesPanel->isVisible(); };
        scriptKeys.scenes = [this] (const juce::KeyPress& k) { return scenesPanel->keyPressed (k); };
        scriptKeys.scenesKeysUp = [this] { scenesPanel->keyStateChanged (false); };
        // keyPressed takes a press with its held flag set for an auto-repeat and ignores it. A
        // script has to be able to drop the flag, or its second R or space would do nothing.
        scriptKeys.clearRecordKey = [this] { keys().heldKeys().recordKeyHeld = false; };
        scriptKeys.clearSpace = [this] { keys().heldKeys().spaceHeld = false; };
        scriptKeys.releaseScreenKeys = [this] {
            keys().heldKeys().screenKeys.fill (false);
            keys().heldKeys().heldKey = -1;
        };
    }
    keyScript = kobu::ui::KeyScript::create (std::move (scriptKeys), host.after, this);
    keyScript->run (script);
}

void MainComponent::runLateHooks()
{
    // The hooks that run later, from the message loop or a timer, may find the window gone; the
    // safe pointer is null then and they do nothing.
    const auto safe = juce::Component::SafePointer<MainComponent> (this);

    const auto click = kobu::ui::environmentText ("KOBU_MAP_CLICK");
    // Two fractions of the overlay's size: "0.5,0.25" on an overlay of 1420 by 900 presses at
    // (710, 225). Text without a comma is passed over.
    if (click.containsChar (','))
    {
        const float fx = click.upToFirstOccurrenceOf (",", false, false).trim().getFloatValue();
        const float fy = click.fromFirstOccurrenceOf (",", false, false).trim().getFloatValue();
        juce::MessageManager::callAsync ([safe, fx, fy] {
            if (safe == nullptr || safe->mapOverlay == nullptr)
                return;
            safe->midi().setMapMode (true);
            auto& overlay = *safe->mapOverlay;
            const juce::Point<float> at (fx * (float) overlay.getWidth(), fy * (float) overlay.getHeight());
            const auto now = juce::Time::getCurrentTime();
            overlay.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                                 juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f,
                                                 0.0f, &overlay, &overlay, now, at, now, 1, false));
        });
    }

    if (kobu::ui::environmentText ("KOBU_MAP_MODE").startsWithChar ('1'))
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->midi().setMapMode (true);
        });

    const auto script = kobu::ui::environmentText ("KOBU_SHORTCUT");
    if (script.isNotEmpty())
    {
        // Unset or non-numeric text reads as 0, and a delay not above 0 runs the script at once.
        const int delay = kobu::ui::environmentText ("KOBU_SHORTCUT_DELAY").getIntValue();
        if (delay > 0)
            host.after (delay, [safe, script] {
                if (safe != nullptr)
                    safe->runKeyScript (script);
            });
        else
            runKeyScript (script);
    }
}

// ---- the computer keyboard ----------------------------------------------------------

namespace
{
constexpr int kLowestNote = -36;
constexpr int kHighestNote = 36;
constexpr float kKeyVelocity = 0.8f;

/** Letter keys count in upper case, whatever the system reports. */
int keyCodeOf (const juce::KeyPress& key)
{
    // 'q' is 113: 113 - 97 + 65 = 81, which is 'Q'. Space, digits and special keys pass unchanged.
    const int code = key.getKeyCode ();
    return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}

// '1' gives 0 and '8' gives 7, the strip row's index; '0', '9' and other keys give -1.
int numberKeyIndex (int code) { return code >= '1' && code <= '8' ? code - '1' : -1; }
} // namespace

// The order of the tests matters: space comes first and ignores modifiers, and Z, X and R are
// taken before the piano lookup. True marks the key as used, false leaves an unknown key to
// others. What is pressed here is let go in keyStateChanged.
bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (heartbeat != nullptr)
        heartbeat->keySeen();
    const int code = keyCodeOf (key);
    const auto mods = key.getModifiers ();
    const bool ctrl = mods.isCtrlDown ();
    auto& held = keys().heldKeys ();
    const bool numbersHeld = keys().anyStripKeyHeld ();

    if (code == juce::KeyPress::spaceKey)
    {
        if (held.spaceHeld)
            return true; // no repeat
        held.spaceHeld = true;
        if (!numbersHeld)
        {
            if (rig.transport.isPlaying ())
                kobu::diagLog ("transport: stopped by the space bar");
            rig.transport.setPlaying (!rig.transport.isPlaying ());
            return true;
        }
        // Marks the held numbers as used for a chord; their release then does not select a player.
        held.latch = true;
        // Taken before the transport is started, since it decides what the held players do. From a
        // stop, those not playing are launched and the rest are left as they are. While running
        // each is flipped: with 1 and 3 held and only 1 playing, row 0 gets request 2 and row 2
        // gets request 1.
        const bool wasRunning = rig.transport.isPlaying ();
        if (!wasRunning)
            rig.transport.setPlaying (true);
        for (int k = 0; k < kRows; ++k)
        {
            const int p = focus.playerOfColumn (k);
            if (!held.screenKeys[(size_t)k] || p >= kPlayers)
                continue;
            auto& player = rig.engine.strip (p);
            const bool plays = player.clipState.load () != 0;
            if (!wasRunning && !plays)
                player.launchRequest.store (1);
            else if (wasRunning)
                player.launchRequest.store (plays ? 2 : 1);
        }
        return true;
    }

    if (!ctrl && (code == 'Z' || code == 'X'))
    {
        keys().setOctave (keys().keyboardOctave () + (code == 'Z' ? -1 : 1));
        return true;
    }

    if (code == 'R' && !mods.isAnyModifierKeyDown ())
    {
        // Without the flag the auto-repeat of a held R would switch the take on and off over and
        // over.
        if (!held.recordKeyHeld)
        {
            held.recordKeyHeld = true;
            const int row = juce::jlimit (0, kRows - 1, focus.screenPosition);
            kobu::diagLog ("record: R on player " + juce::String (focus.playerOfColumn (row) + 1));
            players().toggleStripTake (row);
        }
        return true;
    }

    if (ctrl)
    {
        if (code >= '1' && code <= '3')
        {
            closeMixer ();
            masterBar->setScreen (code - '1');
            return true;
        }
        if (code == 'N')
        {
            project().newProject ();
            return true;
        }
        if (code == 'S')
        {
            project().saveProject ({});
            return true;
        }
        if (code == 'A')
        {
            // The edit window's roll takes the keys when it shows the
            // selected row; otherwise the row's own roll selects its notes.
            if (focus.editChannel == focus.screenPosition && dock.getEditWindow().isVisible () && dock.getEditWindow().view () == 1)
                dock.getEditWindow().grabKeyboardFocus ();
            else if (auto* roll = strips[(size_t)focus.screenPosition]->pianoRoll ();
                     roll != nullptr && strips[(size_t)focus.screenPosition]->isRollShown () && roll->isShowing ())
            {
                roll->selectAll ();
                roll->grabKeyboardFocus ();
            }
            return true;
        }
    }

    if (const int k = numberKeyIndex (code); k >= 0 && !mods.isAnyModifierKeyDown ())
    {
        // Only the first key of a group is remembered, as the one a release may select. With 3
        // then 5 held, heldKey stays 2 while screenKeys has 2 and 4 set. Selecting waits for the
        // release, because a space may still turn the keys into a chord.
        if (!numbersHeld)
            held.heldKey = k;
        held.screenKeys[(size_t)k] = true;
        return true;
    }

    const int semitone = kobu::ui::KeysController::keyToSemitone (code);
    if (semitone == kobu::ui::KeysController::kNoKey)
        return false;
    if (ctrl)
        return true; // a piano key with Ctrl plays nothing
    // A KIT player takes pads: the octave would move them off the kit.
    const int player = focus.playerOfColumn (focus.screenPosition);
    const bool kit = player < kPlayers && rig.engine.strip (player).mode.load () == kobu::ModeKit;
    // Semitone 4 with the octave at 2 gives 4 + 24 = 28; on a KIT player it stays 4. A note past
    // either limit is silent, yet the key still counts as used.
    const int note = semitone + (kit ? 0 : 12 * keys().keyboardOctave ());
    if (note >= kLowestNote && note <= kHighestNote)
        keys().pianoKeyDown (code, note, kKeyVelocity);
    return true;
}

// JUCE says only that some key changed, not which, so each held flag is compared with the real
// keyboard through host.keyDown. This is the counterpart of keyPressed: repeat guards are lifted,
// a group of number keys is ended and piano notes are released.
bool MainComponent::keyStateChanged (bool isKeyDown)
{
    if (isKeyDown)
        return false; // keyPressed has it
    const auto down = [this] (int code) { return host.keyDown (code); };

    auto& held = keys().heldKeys ();
    if (!down (juce::KeyPress::spaceKey))
        held.spaceHeld = false;
    if (!down ('R') && !down ('r'))
        held.recordKeyHeld = false;

    if (keys().anyStripKeyHeld ())
    {
        bool anyDown = false;
        for (int code = '1'; code <= '8'; ++code)
            anyDown = anyDown || down (code);
        if (!anyDown)
        {
            // Both are copied before the reset below, which wipes them; the selection then runs
            // with no key marked as held. A lone 4 pressed and let go gives first = 3 and selects
            // position 3, while 4 with the space bar had set latch and selects nothing.
            const bool used = held.latch;
            const int first = held.heldKey;
            held.screenKeys.fill (false);
            held.heldKey = -1;
            held.latch = held.spaceHeld = held.recordKeyHeld = false;
            if (!used && first >= 0)
                setScreenPosition (first);
        }
    }

    return keys().releaseKeysUp (down);
}

// ---- player and tempo drags ------------------------------------------------------------

namespace
{
bool dragsPlayerOrTempo (const juce::var& description)
{
    return kobu::ui::DragPayloads::draggedPlayer (description) >= 0
           || kobu::ui::DragPayloads::draggedBpm (description) > 0.0;
}
} // namespace

void MainComponent::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details)
{
    if (scenesPanel == nullptr || ! dragsPlayerOrTempo (details.description))
        return;
    scenesPanel->setExternalDrag (true);
    droppedOnPanel = false;
    if (! scenesPanel->isVisible())
    {
        // Set only when the panel was hidden, so a panel the user already had open stays open
        // after the drag.
        panelOpenedForDrag = true;
        toggleScenesPanel();
    }
}

void MainComponent::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details)
{
    if (scenesPanel == nullptr || ! dragsPlayerOrTempo (details.description))
        return;
    scenesPanel->setExternalDrag (false);
    // Shut again only if this drag opened it and nothing was dropped on it. The visibility test
    // matters because the call is a toggle: had the user closed the panel during the drag, it
    // would open it again.
    if (panelOpenedForDrag && ! droppedOnPanel && scenesPanel->isVisible())
        toggleScenesPanel();
    panelOpenedForDrag = false;
}
