#pragma once

// MIDI beside the window: the routing tables read at start and the inputs
// they name opened, the registry of map targets with the map file, map mode
// and learning, events from the map's ring applied to their targets, the
// keyboard input following the selected channel, and the MIDI pad window
// over the scenes grid with the lights of mapped pads sent back to the
// controller. The window registers the targets; what the map overlay and the
// scenes panel show and the cells' launches are reached through its Port.

#include "common/Focus.h"
#include "midi/MapRegistry.h"
#include "midi/PadWindow.h"

#include "kobu/Rig.h"
#include "kobu/SceneGrid.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ui
{
class MidiController
{
public:
    struct Port
    {
        /** The map overlay shown over everything (true) or left: false while
            there is no overlay yet, and nothing shows. */
        std::function<bool (bool on)> showMapMode;
        /** The target the overlay names as learning, empty for none, and
            the bindings drawn again. */
        std::function<void (const std::string& target)> showLearnTarget;
        /** The pads' window framed on the scenes grid; an empty one frames none. */
        std::function<void (PadWindow window)> showPadWindow;
        /** Map mode left: the window takes the keys back while it shows. */
        std::function<void()> keysBack;
        /** A pad pressed on an empty cell snaps the moment into it, on a used one launches it. */
        std::function<void (int row, int col)> snapToCell;
        std::function<void (int row, int col, SceneScope scope)> launchCell;
        /** The cell armed to land and the one playing, (-1, -1) for none. */
        std::function<std::pair<int, int>()> armedCell;
        std::function<std::pair<int, int>()> playingCell;
        /** After a change of the input or of the MIDI routing. */
        std::function<void()> inputRoutingChanged;
        std::function<void()> midiRoutingChanged;
    };

    MidiController (Rig& rig, const SceneGrid& grid, const Focus& focus, Port port);

    /** Reads both routing tables, hands the router its matrix and opens the
        MIDI inputs the table names; what did not open is only in the
        router's status text. A construction step of the window. */
    void loadRouting();
    /** Reads "midi-map.json" and hands the router the map. */
    void loadMidiMap();

    /** The targets MIDI controllers can be mapped to. */
    MapRegistry& mapRegistry() noexcept { return registry; }
    /** Runs one MIDI-map event through the map and applies what it sets. */
    void applyMapEvent (const MidiMap::Event& event);
    /** Applies every event the router queued, oldest first. */
    void drainMapEvents();
    /** Shows (true) or leaves MIDI map mode; leaving cancels a pending learn
        and saves "midi-map.json". */
    void setMapMode (bool on);
    /** Starts learning the target: the next control moved is bound to it. */
    void beginMapLearn (const std::string& target);

    /** Gives the computer keys and the keyboard MIDI input the selected
        channel's player, and logs it. */
    void routeKeysToSelected();
    /** The player the selected channel shows, or null above player 24. */
    PlayerState* selectedPlayer();
    /** The router the keys and the pad lights go through; null in tests that hand in none. */
    MidiRouter* router() const noexcept { return midiRouter; }
    /** Tests hand in another router, or none. */
    void setMidiRouterForTests (MidiRouter* router) noexcept { midiRouter = router; }

    /** The pad grid's press of pad (r, c) of the window. */
    void pressPad (int r, int c);
    /** Moves the MIDI pad window over the scenes grid, kept inside it. */
    void movePadWindow (int rows, int cols);
    /** Keeps the pad window inside the grid (the scenes panel frames it while
        a binding drives a pad); without a pad binding the frame is cleared. */
    void clampPadWindow();
    /** The slow tick's step: the blink counted, then the pad lights. */
    void tickLeds();
    /** Sends the pad lights of the bound grid pads that changed. */
    void updatePadLeds();
    int padRowOffset() const noexcept { return padRow; }
    int padColOffset() const noexcept { return padCol; }
    /** SHIFT, held on the controller, launches a cell's players only. */
    void setShiftHeld (bool held) noexcept { shiftHeld = held; }
    bool isShiftHeld() const noexcept { return shiftHeld; }
    /** The pads' last sent light, at row x 8 + column. */
    const std::array<uint8_t, 64>& padLeds() const noexcept { return padLed; }
    int ledBlinkCount() const noexcept { return ledBlink; }

private:
    static constexpr int kRows = Focus::kRows;
    static constexpr int kPlayers = Engine::kStrips;

    Rig& rig;
    Engine& engine;
    InputRouting& inputRouting;
    MidiRouting& midiRouting;
    MidiMap& midiMap;
    const SceneGrid& sceneGrid;
    const Focus& focus;
    Port port;
    MidiRouter* midiRouter = nullptr;
    MapRegistry registry;
    std::vector<MidiMap::Action> mapActions;
    bool shiftHeld = false;
    int padRow = 0, padCol = 0;
    std::array<uint8_t, 64> padLed {};
    int ledBlink = 0;
};
} // namespace kobu::ui
