// The targets MIDI controllers can be mapped to, registered by the window in
// one order over the widgets and controllers they drive, and the map overlay
// that shows them.

#include "edit/EditWindow.h"
#include "master/MasterBar.h"
#include "master/MasterFxBar.h"
#include "midi/MapOverlay.h"
#include "scenes/ScenesPanel.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

namespace
{
const std::string kSelectedGroup = "SELECTED CHANNEL";
const std::string kGridGroup = "SCENES GRID";

// Searching backwards from index 0 can only match at the very start, so this is a prefix test that
// never scans the rest of the text. An empty head matches everything.
bool startsWith (const std::string& text, const std::string& head) { return text.rfind (head, 0) == 0; }
} // namespace

// The order matters beyond the overlay: the rows must be registered before the selected-channel
// twins, because those are made by reading the row 0 targets back out of the registry. The bars,
// strips and scenes panel are used without a null check, so they must be built first. Many
// handlers capture this, so they must not be called once the window is gone.
void MainComponent::buildMapTargets ()
{
    auto& registry = midi().mapRegistry ();
    masterBar->registerMapTargets (registry);

    // Ids count rows from 0 and labels count from 1: row 0 gets "s0." and "SCREEN POSITION 1".
    for (int i = 0; i < kRows; ++i)
        strips[(size_t)i]->registerMapTargets (
            registry, "s" + std::to_string (i) + ".", "SCREEN POSITION " + std::to_string (i + 1));

    // A twin of every target of row 0 drives the same control on the selected row.
    std::vector<kobu::ui::MapRegistry::Target> rowZero;
    // Matches are copied out first, so that the adds below don't change the registry while its
    // target list is being walked.
    for (const auto& t : registry.targets ())
        if (startsWith (t.id, "s0."))
            rowZero.push_back (t);
    for (const auto& t : rowZero)
    {
        // The 3 is the length of "s0.", so an id "s0.x" leaves "x" and its twin becomes "sel.x".
        const auto suffix = t.id.substr (3);
        // The row id is put together on each call, not at registration, so the twin follows the
        // selection: with screenPosition 2 the suffix "x" resolves to "s2.x". This relies on the
        // other rows registering the same suffixes as row 0.
        const auto onSelected
            = [this, suffix] { return "s" + std::to_string (focus.screenPosition) + "." + suffix; };
        registry.add (
            "sel." + suffix, t.label, kSelectedGroup, t.kind,
            [this, onSelected] (float v) { midi().mapRegistry ().set (onSelected (), v); },
            [this, onSelected] { return midi().mapRegistry ().value (onSelected ()); }, nullptr);
    }

    // The number in the id and label is one above the screen position: "focus.3" selects position
    // 2.
    for (int n = 1; n <= kRows; ++n)
        registry.add (
            "focus." + std::to_string (n), "SELECT CHANNEL " + std::to_string (n), kSelectedGroup,
            kobu::ui::MapRegistry::Kind::Toggle,
            [this, n] (float v)
            {
                // A low value does nothing, since a row loses the selection only when another one
                // takes it.
                if (v >= 0.5f)
                    selectChannel (n - 1);
            },
            [this, n] { return focus.screenPosition == n - 1 ? 1.0f : 0.0f; }, nullptr);
    registry.add (
        "win.edit", "EDIT WINDOW", kSelectedGroup, kobu::ui::MapRegistry::Kind::Toggle,
        [this] (float v)
        {
            // The dock call only flips the window, so it is made just when the wanted state
            // differs from the present one. A value of 1 with editChannel already at 0 or above
            // changes nothing; a value of 0 then flips it.
            if ((v >= 0.5f) != (focus.editChannel >= 0))
                dock.toggleEditWindowForSelected ();
        },
        [this] { return focus.editChannel >= 0 ? 1.0f : 0.0f; }, nullptr);

    registerMixerTargets ();
    registerDjKeyTargets ();
    registerChordTargets ();

    // The player is passed as a function, so the pages can ask for the current selection instead
    // of being tied to the one at registration.
    dock.getEditWindow().getSynthPages ().registerMapTargets (registry, [this] { return midi().selectedPlayer (); });

    masterFxBar->registerMapTargets (registry);

    // Pads follow the same split: row 0, column 3 is "g.pad.0.3" with the label "PAD 1-4".
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            registry.addAction ("g.pad." + std::to_string (r) + "." + std::to_string (c),
                "PAD " + std::to_string (r + 1) + "-" + std::to_string (c + 1), kGridGroup,
                [this, r, c] { midi().pressPad (r, c); });
    // The first argument moves by rows and the second by columns, with negative values going up or
    // left.
    registry.addAction ("g.up", "GRID UP", kGridGroup, [this] { midi().movePadWindow (-1, 0); });
    registry.addAction ("g.down", "GRID DOWN", kGridGroup, [this] { midi().movePadWindow (1, 0); });
    registry.addAction ("g.left", "GRID LEFT", kGridGroup, [this] { midi().movePadWindow (0, -1); });
    registry.addAction ("g.right", "GRID RIGHT", kGridGroup, [this] { midi().movePadWindow (0, 1); });

    scenesPanel->registerMapTargets (registry);

    // Both directions count here: 0.5 or more holds shift and anything lower lets it go, so a
    // control has to send its low value too.
    registry.add (
        "mod.shift", "SHIFT", "MODIFIERS", kobu::ui::MapRegistry::Kind::Toggle,
        [this] (float v) { midi().setShiftHeld (v >= 0.5f); }, [this] { return midi().isShiftHeld () ? 1.0f : 0.0f; }, nullptr);
}

void MainComponent::buildMapOverlay ()
{
    mapOverlay = std::make_unique<kobu::ui::MapOverlay> (midi().mapRegistry (), rig.midiMap);
    mapOverlay->onPick = [this] (const std::string& id) { midi().beginMapLearn (id); };
    mapOverlay->onUnmap = [this] (const std::string& id)
    {
        // The map is saved straight after the removal, so the change does not wait for some later
        // save.
        rig.midiMap.unmap (id);
        rig.midiMap.save ();
    };
    mapOverlay->onExit = [this] { midi().setMapMode (false); };
    // The window only displays the overlay; the mapOverlay pointer owns it.
    addAndMakeVisible (*mapOverlay);
}

void MainComponent::registerMixerTargets()
{
    auto& registry = midi().mapRegistry();
    // They act on the players themselves, so they work with the mixer closed;
    // the mixer shows the values at its next refresh.
    for (int n = 1; n <= kPlayers; ++n)
    {
        // The handlers below capture the engine's own strip by reference, not a copy, so that
        // strip must stay at its address for as long as these targets can be called.
        auto& ps = rig.engine.strip (n - 1);
        const auto id = "p" + std::to_string (n) + ".";
        const auto label = "PLAYER " + std::to_string (n) + " ";
        // Pan runs from -1 to 1 while a control runs from 0 to 1. A control at 0.25 sets -0.5, and
        // reading back gives -0.5 * 0.5 + 0.5 = 0.25. The two formulas must stay inverse, or the
        // shown value would drift from the one sent.
        registry.add (
            id + "pan", label + "PAN", "MIXER", kobu::ui::MapRegistry::Kind::Continuous,
            [&ps] (float v) { ps.pan.value = 2.0f * v - 1.0f; }, [&ps] { return ps.pan.value.load() * 0.5f + 0.5f; },
            nullptr);
        registry.add (
            id + "mute", label + "MUTE", "MIXER", kobu::ui::MapRegistry::Kind::Toggle,
            [&ps] (float v) { ps.mute = v >= 0.5f; }, [&ps] { return ps.mute ? 1.0f : 0.0f; }, nullptr);
        registry.add (
            id + "solo", label + "SOLO", "MIXER", kobu::ui::MapRegistry::Kind::Toggle,
            [&ps] (float v) { ps.solo = v >= 0.5f; }, [&ps] { return ps.solo ? 1.0f : 0.0f; }, nullptr);
    }
}

void MainComponent::registerChordTargets()
{
    // Registering again (when the progression options change) replaces each
    // target in its place, so the map overlay keeps its order.
    auto& screen = masterBar->chordScreen();
    // The inner function copies this and delta, so it stays valid after this method returns. It
    // ignores the value it is given: every call makes one step.
    const auto step = [this] (int delta) {
        return [this, delta] (float) { songOptions().stepProgressionOption (delta); };
    };
    const auto option = [this] (int delta) { return [this, delta] (float) { songOptions().stepOption (delta); }; };
    using Kind = kobu::ui::MapRegistry::Kind;
    auto& registry = midi().mapRegistry();
    // Presses have no state to report, so the getter is left empty.
    registry.add ("t.mcpprev", "PREVIOUS PROGRESSION", "TRANSPORT", Kind::Press, step (-1), {}, &screen.hits[0]);
    registry.add ("t.mcpnext", "NEXT PROGRESSION", "TRANSPORT", Kind::Press, step (1), {}, &screen.hits[1]);
    registry.add ("t.optionprev", "PREVIOUS OPTION", "TRANSPORT", Kind::Press, option (-1), {}, &screen.hits[2]);
    registry.add ("t.optionnext", "NEXT OPTION", "TRANSPORT", Kind::Press, option (1), {}, &screen.hits[3]);
    // Older ids of the same two steps, so maps saved under them still work.
    registry.add ("chords.simpler", "PREVIOUS PROGRESSION (old)", "CHORDS", Kind::Press, step (-1), {}, nullptr);
    registry.add ("chords.complex", "NEXT PROGRESSION (old)", "CHORDS", Kind::Press, step (1), {}, nullptr);
}
