#pragma once

#include "look/IconButton.h"
#include "look/Pill.h"
#include "look/RowLayout.h"
#include "master/ColourEq.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kobu::dsp
{
struct ColourEqControls;
}

namespace kobu::ui
{
/** The pop-over that edits one colour EQ of the master bus (the delay or
    the reverb return): a title row with FLAT and a close cross over a
    ColourEq. Every edit goes straight into the bound controls, which the
    audio thread reads; the panel holds no copy of its own between edits.
    Message thread only. */
class MasterEqPanel : public juce::Component
{
public:
    MasterEqPanel (juce::String title, juce::Colour colour, dsp::ColourEqControls& controls);
    ~MasterEqPanel () override;

    /** After every edit of a value. */
    std::function<void ()> onChange;
    /** FLAT was clicked. */
    std::function<void ()> onFlat;
    /** The close cross was clicked. */
    std::function<void ()> onClose;

    /** Shows the stored values (clamped to the panel's ranges). */
    void refresh ();
    /** The stored value behind an EQ value; 0 outside 0..5. */
    float controlValue (ColourEq::Value v) const noexcept;
    /** Where an EQ value lives in the controls, in their stored order. */
    static int bandSlot (ColourEq::Value v) noexcept;
    /** The range and default of each EQ value. */
    static const std::array<ColourEq::Range, 6>& ranges () noexcept;
    /** The panel's size over the bar: wide enough for every field's words,
        high enough for a plot of 85 px under its title row. */
    static juce::Point<int> preferredSize ();

    ColourEq& editor () noexcept { return *eq; }
    Pill& flat () noexcept { return *flatPill; }
    IconButton& close () noexcept { return *closeButton; }
    const juce::String& getTitle () const noexcept { return title; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized () override;

private:
    juce::String title;
    juce::Colour colour;
    dsp::ColourEqControls& controls;
    float sampleRate = 48000.0f;
    std::unique_ptr<ColourEq> eq;
    std::unique_ptr<Pill> flatPill;
    std::unique_ptr<IconButton> closeButton;
    RowLayout layout;

    JUCE_DECLARE_NON_COPYABLE (MasterEqPanel)
};
} // namespace kobu::ui
