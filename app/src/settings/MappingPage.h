#pragma once

#include "master/IconButton.h"
#include "master/SelectField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
class MapRegistry;
struct MidiMap;

/** The MAPPING tab, in its least form: the MIDI MAP button, which hands
    over to MIDI MAP mode in the main window, and the size of the scenes pad
    grid (rows and columns, 1 to 8). It works on the main window's own
    registry and map, and saves the map file after every change it makes;
    the owner keeps the pad window inside the scene grid through
    onPadGridChanged. Message thread only. */
class MappingPage : public juce::Component
{
public:
    /** The registry and the map must outlive the page. */
    MappingPage (MapRegistry& registry, MidiMap& map);
    ~MappingPage () override;

    /** The MIDI MAP button was pressed. */
    std::function<void ()> onMidiMap;
    /** The pad grid's rows or columns changed (already stored and saved). */
    std::function<void ()> onPadGridChanged;

    /** The rows and columns fields show the map's pad grid, without notifying. */
    void refresh ();

    IconButton midiMapButton { "MIDI MAP", 11.0f, theme::blue };
    SelectField rows { theme::blue }, columns { theme::blue };

    void visibilityChanged () override;
    void resized () override;
    void paint (juce::Graphics& g) override;

private:
    void setPadGrid (int padRows, int padCols);

    MapRegistry& registry;
    MidiMap& map;
    juce::Rectangle<int> headerText, gridHeading, rowsLabel, columnsLabel;
};
} // namespace kobu::ui
