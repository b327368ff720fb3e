#include "MappingPage.h"

#include "shell/Theme.h"

#include "kobu/ui/MidiMap.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
constexpr int kMaxPads = 8;

juce::StringArray padCounts ()
{
    juce::StringArray counts;
    for (int i = 1; i <= kMaxPads; ++i)
        counts.add (juce::String (i));
    return counts;
}
} // namespace

MappingPage::MappingPage (MapRegistry& r, MidiMap& m)
    : registry (r)
    , map (m)
{
    midiMapButton.captionLayout = true; // the framed look
    midiMapButton.onClick = [this]
    {
        if (onMidiMap)
            onMidiMap ();
    };
    addAndMakeVisible (midiMapButton);

    for (auto* field : { &rows, &columns })
    {
        field->setItems (padCounts ());
        addAndMakeVisible (*field);
    }
    rows.onChange = [this] (int i) { setPadGrid (i + 1, map.padCols); };
    columns.onChange = [this] (int i) { setPadGrid (map.padRows, i + 1); };
    refresh ();
}

MappingPage::~MappingPage () = default;

void MappingPage::setPadGrid (int padRows, int padCols)
{
    padRows = std::clamp (padRows, 1, kMaxPads);
    padCols = std::clamp (padCols, 1, kMaxPads);
    if (padRows == map.padRows && padCols == map.padCols)
        return;
    map.padRows = padRows;
    map.padCols = padCols;
    map.save ();
    if (onPadGridChanged)
        onPadGridChanged ();
}

void MappingPage::refresh ()
{
    rows.setSelectedIndex (std::clamp ((int)map.padRows, 1, kMaxPads) - 1);
    columns.setSelectedIndex (std::clamp ((int)map.padCols, 1, kMaxPads) - 1);
    repaint ();
}

void MappingPage::visibilityChanged ()
{
    // The map may have changed in the main window since the page last showed.
    if (isVisible ())
        refresh ();
}

void MappingPage::resized ()
{
    auto area = getLocalBounds ().reduced (16, 14);
    auto header = area.removeFromTop (30);
    midiMapButton.setBounds (header.removeFromLeft (110));
    header.removeFromLeft (12);
    headerText = header;
    area.removeFromTop (18);
    gridHeading = area.removeFromTop (18);
    area.removeFromTop (6);
    auto line = area.removeFromTop (26);
    rowsLabel = line.removeFromLeft (56);
    rows.setBounds (line.removeFromLeft (64));
    line.removeFromLeft (16);
    columnsLabel = line.removeFromLeft (72);
    columns.setBounds (line.removeFromLeft (64));
}

void MappingPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    g.setFont (theme::mono (10.0f));
    g.setColour (theme::textDim);
    g.drawText ("MIDI MAP: click a control in the main window, then move a knob or pad on your controller.",
        headerText, juce::Justification::centredLeft, true);
    g.setColour (theme::textBright);
    g.setFont (theme::mono (11.0f, juce::Font::bold));
    g.drawText ("SCENES PAD GRID", gridHeading, juce::Justification::centredLeft, true);
    g.setColour (theme::text);
    g.setFont (theme::mono (10.0f));
    g.drawText ("ROWS", rowsLabel, juce::Justification::centredLeft, true);
    g.drawText ("COLUMNS", columnsLabel, juce::Justification::centredLeft, true);
}
} // namespace kobu::ui
