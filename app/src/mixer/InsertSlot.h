#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::fx
{
struct Rack;
}

namespace kobu::ui
{
/** One position of a channel's insert chain: an empty place (with a plus
    sign on the first one, and "ADD FX" under the mouse) or an effect with
    its on/off lamp in the left 13 px and its name. The slot owns no effect
    state: its owner copies the rack's state in and acts on the callbacks.
    Message thread only. */
class InsertSlot : public juce::Component
{
public:
    /** The left pixels of a filled slot that toggle its effect. */
    static constexpr int kLampWidth = 13;
    /** A drag starts when the pointer is more than this far from the press. */
    static constexpr int kDragDistance = 4;

    InsertSlot();
    ~InsertSlot() override;

    std::function<void()> onEmptyClick;
    std::function<void()> onOpen;
    std::function<void()> onToggle;
    std::function<void (const juce::MouseEvent&)> onDragStart;
    /** 0 empty, 1 effect on, 2 effect bypassed. */
    int state = 0;
    juce::String effectName;
    /** The first empty slot of the strip: its plus sign always shows. */
    bool addable = false;
    /** The effect editor of this slot is open. */
    bool editing = false;
    /** The source of an effect drag in progress: veiled. */
    bool dragging = false;
    bool dragStarted = false;
    bool pressed = false;
    /** -1 none; 0 an insertion line at the top; 1 at the bottom. */
    int dropMark = -1;

    /** Stores the state and the name; repaints when either changed. */
    void setEffect (int newState, const juce::String& name);
    void setAddable (bool shouldBeAddable);
    void setEditing (bool isEditing);
    void setDragging (bool isDragging);
    void setDropMark (int mark);

    /** Draws the slot as it looks with the pointer over it or not. */
    void paintSlot (juce::Graphics& g, bool hovering);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE (InsertSlot)
};

namespace fxui
{
    /** The effect menu of a chain position: on an empty position the seven
        effects; on a filled one TURN ON or BYPASS, REPLACE WITH (the seven,
        the current one ticked), a separator and REMOVE. Every action changes
        the rack at once, then calls done (when set). */
    juce::PopupMenu buildMenu (kobu::fx::Rack& rack, int slot, std::function<void()> done);

    /** Shows buildMenu asynchronously at the target's screen area and
        returns before the user chooses. */
    void showMenu (kobu::fx::Rack& rack, int slot, juce::Component& target, std::function<void()> done);
} // namespace fxui
} // namespace kobu::ui
