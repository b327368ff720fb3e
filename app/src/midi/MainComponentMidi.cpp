// The main component's side of MIDI mapping: events from the map's ring
// applied to their targets, and the lights of mapped scene pads sent back to
// the controller.

#include "shell/MainComponent.h"

#include <cstdio>

void MainComponent::applyMapEvent (const kobu::ui::MidiMap::Event& event)
{
    midiMap.process (event, [this] (const std::string& id) { return registry.value (id); }, mapActions);
    for (const auto& action : mapActions)
        registry.set (action.target, action.value);
}

void MainComponent::refreshPadLights()
{
    if (midiRouter == nullptr || ! midiRouter->isOutputOpen())
        return;
    for (const auto& b : midiMap.bindings)
    {
        int row = -1, col = -1;
        char rest = 0;
        if (b.type != kobu::ui::MidiMap::Type::note
            || std::sscanf (b.target.c_str(), "g.pad.%d.%d%c", &row, &col, &rest) != 2 || row < 0 || row > 7
            || col < 0 || col > 7)
            continue;
        int light = 0;
        if (row == launch.armedRow && col == launch.armedCol)
            light = (slowTicks / 12) % 2 == 0 ? 127 : 0; // an armed pad blinks
        else if (row == launch.playingRow && col == launch.playingCol)
            light = 127;
        else if (const auto* cell = sceneGrid.cell (row, col); cell != nullptr && cell->used)
            light = 40;
        const auto shown = padLights.try_emplace (b.target, -1).first;
        if (shown->second == light)
            continue;
        shown->second = light;
        midiRouter->sendNote (b.channel > 0 ? b.channel : 1, b.number, light);
    }
}
