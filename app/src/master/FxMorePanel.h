#pragma once

#include "look/IconButton.h"
#include "look/RowLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kobu::ui
{
/** The pop-over holding the extra knobs of one master effects device. The
    knobs stay owned by the device and keep the behaviour it gave them; the
    panel only parents and arranges them under its title row. Message thread
    only. */
class FxMorePanel : public juce::Component
{
public:
    FxMorePanel (juce::String title, juce::Colour colour);
    ~FxMorePanel () override;

    /** The close cross was pressed. */
    std::function<void ()> onClose;
    /** One knob's slot width; the bar sets it at every layout. */
    float knobWidth = 44.0f;

    /** Takes over the knobs to show (not their ownership): the previous ones
        still parented here are removed, the new ones become visible children. */
    void setControls (std::vector<juce::Component*> list);
    const std::vector<juce::Component*>& getControls () const noexcept { return controls; }
    const juce::String& getTitle () const noexcept { return title; }
    IconButton& close () noexcept { return closeButton; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized () override;

private:
    juce::String title;
    juce::Colour colour;
    IconButton closeButton;
    std::vector<juce::Component*> controls;
    RowLayout header;

    JUCE_DECLARE_NON_COPYABLE (FxMorePanel)
};
} // namespace kobu::ui
