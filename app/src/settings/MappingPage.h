#pragma once

#include "look/IconButton.h"
#include "look/NumField.h"
#include "look/Pill.h"
#include "look/SelectField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kobu::ui
{
class MapRegistry;
struct MidiMap;

/** One ready-made map target on the MAPPING tab: its label over the
    controller message bound to it ("—" when none, "MOVE IT…" while the map
    learns it). A left click asks for a learn, a right or Alt click for an
    unmap; the page does the work. Message thread only. */
class MapChip : public juce::Component
{
public:
    MapChip (std::string id, juce::String label, juce::Colour colour);

    /** A left click released inside the chip, with its target id. */
    std::function<void (const std::string&)> onClick;
    /** A right or Alt click released inside the chip, with its target id. */
    std::function<void (const std::string&)> onUnmap;

    /** The binding text (empty when unbound) and whether the map learns this
        chip's target; repaints only when either changed. */
    void setState (const juce::String& newText, bool isLearning);

    const std::string& targetId () const noexcept { return id; }
    const juce::String& getLabel () const noexcept { return label; }
    const juce::String& getText () const noexcept { return text; }
    juce::Colour getColour () const noexcept { return colour; }
    bool isLearning () const noexcept { return learning; }

    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint (); }
    void mouseExit (const juce::MouseEvent&) override { repaint (); }
    void paint (juce::Graphics& g) override;

private:
    std::string id;
    juce::String label;
    juce::String text;
    juce::Colour colour;
    bool learning = false;
};

/** The MAPPING tab: the whole MIDI map of the main window, to bind and edit
    without entering MIDI MAP mode. A header (MIDI MAP, CLEAR ALL, PICKUP or
    JUMP, the mapping count), the SMART CHANNEL chips, the SCENES PAD GRID
    size with its window moves, SHIFT and one chip per pad, the list EVERY
    MAPPING and the editors of the selected mapping.

    It works on the main window's own registry and map and saves the map
    file after every change it makes. A chip only starts a learn: the main
    window completes it from the controller, and the page notices on its
    125 ms poll (the binding count or the learn target changed). Message
    thread only. */
class MappingPage : public juce::Component, private juce::Timer
{
public:
    /** One line of EVERY MAPPING: a target's first binding. */
    struct Row
    {
        int binding = -1; ///< index into the map's bindings
        juce::String group, label, description;
        /** "20-100% INV"; empty for the whole range, not inverted. */
        juce::String range;
        /** The binding looks like an endless encoder read as absolute. */
        bool encoderHint = false;
    };

    static constexpr int kRowHeight = 22;

    /** The registry and the map must outlive the page. Chips for the
        selected-channel controls are made for the "sel." targets registered
        by now. */
    MappingPage (MapRegistry& registry, MidiMap& map);
    ~MappingPage () override;

    /** The MIDI MAP button was pressed. */
    std::function<void ()> onMidiMap;
    /** The pad grid's rows or columns changed (already stored and saved). */
    std::function<void ()> onPadGridChanged;
    /** The height the page needs for all it shows changed. */
    std::function<void (int)> onHeightChanged;

    /** Everything shown again from the map: grid size, takeover, every
        chip's state and the list. */
    void refresh ();
    /** The list EVERY MAPPING from the registry's order and the map. */
    void rebuildRows ();
    /** The editors show the selected mapping, or hide without one. */
    void showSelected ();
    /** Places the six editors in the editor row. */
    void layoutEditors ();

    /** "2 MAPPINGS", "NOTHING MAPPED YET", with "  ·  NO CONTROLLER OPEN"
        after it while no controller is open. */
    juce::String countText () const;
    /** The count line warns: no controller is open. */
    bool countWarns () const;
    /** Row i names its group: the row before it has another. */
    bool showsGroup (size_t i) const;
    int contentHeight () const noexcept { return reportedHeight; }

    IconButton midiMapButton { "MIDI MAP", theme::kFloorFontHeight, theme::blue };
    Pill clearAll { "CLEAR ALL", theme::red };
    Pill pickup { "PICKUP", theme::blue }, jump { "JUMP", theme::blue };
    SelectField rows { theme::blue }, columns { theme::blue };
    std::vector<std::unique_ptr<MapChip>> channelChips;  ///< "focus.1" … "focus.8"
    std::vector<std::unique_ptr<MapChip>> selectedChips; ///< one per "sel." target
    std::vector<std::unique_ptr<MapChip>> otherChips;    ///< the window moves and SHIFT
    std::vector<std::unique_ptr<MapChip>> padChips;      ///< rebuilt with the grid size
    /** Index into the map's bindings of the mapping being edited; -1 none. */
    int selected = -1;
    NumField minField { 0.0f, 100.0f, 0.5f, theme::blue }, maxField { 0.0f, 100.0f, 0.5f, theme::blue };
    Pill invert { "INVERT", theme::blue };
    SelectField encoding { theme::blue }, press { theme::blue };
    Pill unmapButton { "UNMAP", theme::red };
    std::vector<Row> mappingRows;

    /** Where the list and the editor row sit, after resized. */
    juce::Rectangle<int> listArea () const noexcept { return list; }
    juce::Rectangle<int> editorArea () const noexcept { return editorRow; }
    juce::Rectangle<int> separatorArea (int i) const noexcept { return separators[(size_t) i]; }

    void mouseDown (const juce::MouseEvent& e) override;
    void visibilityChanged () override;
    void resized () override;
    void paint (juce::Graphics& g) override;

private:
    void timerCallback () override;
    MapChip& addChip (const std::string& id, const juce::String& label, juce::Colour colour);
    std::unique_ptr<MapChip> makeChip (const std::string& id, const juce::String& label, juce::Colour colour);
    void buildPads ();
    void setPadGrid (int padRows, int padCols);
    void chipClicked (const std::string& id);
    void chipUnmapped (const std::string& id);
    /** selected indexes a binding of the map. */
    bool hasSelection () const;
    /** After an edit of the selected binding: save, then the list again. */
    void editedSelected (bool rebuild);
    std::string currentLearn () const;

    MapRegistry& registry;
    MidiMap& map;
    juce::Rectangle<int> title, count, instruction, channelHeading, channelHint, selectHeading, gridHeading,
        gridHint, gridLabel, moveLabel, listHeading, list, selectedHeading, editorRow;
    std::array<juce::Rectangle<int>, 3> separators;
    size_t seenCount = 0;
    std::string seenLearn;
    int reportedHeight = 0;
};

/** Holds the MAPPING page in the settings window: a vertical scroller that
    sizes the page to the visible width and to its content height (at least
    the visible height). Owns the page. */
class MappingScroller : public juce::Component
{
public:
    /** Takes the page over. */
    explicit MappingScroller (std::unique_ptr<MappingPage> page);

    MappingPage& page () noexcept { return *mappingPage; }
    juce::Viewport& viewport () noexcept { return view; }

    void resized () override;
    /** The tab shows the scroller, not the page: showing it refreshes the
        page, which the main window may have changed meanwhile. */
    void visibilityChanged () override;

private:
    void sizePage ();

    juce::Viewport view;
    MappingPage* mappingPage;
    int contentHeight = 900;
};
} // namespace kobu::ui
