// The main component's side of MIDI: the routing tables read at start and
// the inputs they name opened, the map overlay and the map file, events from
// the map's ring applied to their targets, and the lights of mapped scene
// pads sent back to the controller.

#include "shell/MainComponent.h"

#include <cstdio>

void MainComponent::loadRouting()
{
    // The audio input table keeps its defaults until its file reader exists.
    inputRouting.onChange = [this] { refreshInputBadges(); };
    midiRouting.load();
    midiRouter = &rig.midiRouter;
    midiRouter->setMatrix (&midiRouting);
    juce::StringArray names;
    for (const auto& name : midiRouting.devices)
        names.add (juce::String::fromUTF8 (name.c_str()));
    // What did not open is only in the router's status text.
    if (! names.isEmpty())
        midiRouter->openInputs (names);
    midiRouting.onChange = [this] { refreshInputBadges(); };
}

void MainComponent::buildMapOverlay()
{
    mapOverlay = std::make_unique<kobu::ui::MapOverlay> (registry, midiMap);
    mapOverlay->onPick = [this] (const std::string& id) { beginMapLearn (id); };
    mapOverlay->onUnmap = [this] (const std::string& id) {
        midiMap.unmap (id);
        midiMap.save();
    };
    mapOverlay->onExit = [this] { setMapMode (false); };
    addAndMakeVisible (*mapOverlay);
}

void MainComponent::loadMidiMap()
{
    midiMap.setSwitchTest ([this] (const std::string& id) { return registry.isSwitch (id); });
    midiMap.load();
    midiRouter->setMap (&midiMap);
}

void MainComponent::setMapMode (bool on)
{
    if (mapOverlay == nullptr)
        return;
    mapOverlay->setActive (on);
    if (on)
    {
        mapOverlay->toFront (true);
        return;
    }
    midiMap.cancelLearn();
    mapOverlay->setLearnTarget ({});
    midiMap.save();
}

void MainComponent::beginMapLearn (const std::string& target)
{
    midiMap.startLearn (target);
    if (mapOverlay != nullptr)
        mapOverlay->setLearnTarget (target);
}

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
