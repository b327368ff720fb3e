/*
 * Shows and edits one colour EQ whose six values are stored in the bound controls. An edit runs
 * from the editor's onChange through bandSlot and slotOf into the matching stored field, then out
 * through the owner's onChange; refresh goes the other way, from the fields into the editor,
 * without reporting. The editor and the controls order the six values differently, so both
 * directions pass through bandSlot. The controls are held by reference and must outlive the panel.
 */
#include "MasterEqPanel.h"

#include "look/Icons.h"
#include "look/Theme.h"
#include "master/MasterValues.h"

#include "kobu/MasterState.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
// Gives null for a slot outside 0..5, so the −1 that bandSlot returns for an unknown value ends
// here and callers need only test the pointer.
SmoothedValue* slotOf (dsp::ColourEqControls& c, int slot) noexcept
{
    SmoothedValue* fields[6] = { &c.hpHz, &c.lpHz, &c.bell1Hz, &c.bell1Db, &c.bell2Hz, &c.bell2Db };
    return slot >= 0 && slot < 6 ? fields[slot] : nullptr;
}
} // namespace

// The rows follow the editor's order, not the stored one: row 1 is LO and row 5 is LP.
const std::array<ColourEq::Range, 6>& MasterEqPanel::ranges () noexcept
{
    // HP and LP at their ends and bells at 0 dB: the flat EQ.
    static const std::array<ColourEq::Range, 6> table { {
        { 20.0f, 2000.0f, 20.0f },
        { 80.0f, 2000.0f, 400.0f },
        { -12.0f, 12.0f, 0.0f },
        { 1000.0f, 12000.0f, 3000.0f },
        { -12.0f, 12.0f, 0.0f },
        { 500.0f, 20000.0f, 20000.0f },
    } };
    return table;
}

juce::Point<int> MasterEqPanel::preferredSize ()
{
    return { std::max (320, ColourEq::minimumWidth ()), 176 };
}

int MasterEqPanel::bandSlot (ColourEq::Value v) noexcept
{
    // LP is value 5 in the editor but slot 1 in the controls; LO is value 1 but slot 2.
    constexpr int slots[6] = { 0, 2, 3, 4, 5, 1 };
    return v >= 0 && v < 6 ? slots[(int)v] : -1;
}

MasterEqPanel::MasterEqPanel (juce::String t, juce::Colour c, dsp::ColourEqControls& bound)
    : title (std::move (t))
    , colour (c)
    , controls (bound)
{
    setOpaque (true);
    eq = std::make_unique<ColourEq> (colour, ranges ());
    eq->response = [this] (const std::array<float, 6>& v, float hz)
    {
        const dsp::ColourEqSettings s { v[ColourEq::Hp], v[ColourEq::Lp], v[ColourEq::Lo],
            v[ColourEq::LoGain], v[ColourEq::Hi], v[ColourEq::HiGain] };
        const dsp::ColourEqResponse r (s, sampleRate);
        // The floor of 1e-9 stops the curve at −180 dB and keeps the logarithm finite where the
        // magnitude is 0.
        return 20.0f * std::log10 (std::max (r.magnitudeAt (hz), 1.0e-9f));
    };
    eq->onChange = [this] (ColourEq::Value v, float x)
    {
        // The value is stored before the owner hears of it, because the owner's handler may call
        // refresh, which reads the controls again.
        if (auto* field = slotOf (controls, bandSlot (v)))
            field->value.store (x);
        if (onChange)
            onChange ();
    };
    flatPill = std::make_unique<Pill> ("FLAT", colour);
    flatPill->setStyle (Pill::styleTileText);
    flatPill->setFontSize (theme::kFloorFontHeight);
    flatPill->onClick = [this]
    {
        if (onFlat)
            onFlat ();
    };
    closeButton = std::make_unique<IconButton> ("", 9.0f, theme::text);
    closeButton->captionLayout = true;
    closeButton->setIconPainter (drawCross, 4.0f);
    closeButton->setTooltip ("Close the EQ (Esc)");
    closeButton->onClick = [this]
    {
        if (onClose)
            onClose ();
    };
    addAndMakeVisible (*eq);
    addAndMakeVisible (*flatPill);
    addAndMakeVisible (*closeButton);
    refresh ();
}

MasterEqPanel::~MasterEqPanel () = default;

float MasterEqPanel::controlValue (ColourEq::Value v) const noexcept
{
    const auto* field = slotOf (controls, bandSlot (v));
    return field != nullptr ? field->value.load () : 0.0f;
}

void MasterEqPanel::refresh ()
{
    // Passing false keeps this silent: a stored value outside the range is shown clamped but not
    // written back.
    for (int i = 0; i < 6; ++i)
        eq->setValue ((ColourEq::Value)i, controlValue ((ColourEq::Value)i), false);
}

void MasterEqPanel::resized ()
{
    layout.items.clear ();
    layout.nextRule = layout.edgeTop = layout.edgeLeft = layout.edgeRight = false;
    layout.add (nullptr, master::pillWidth (title + " EQ"), true);
    layout.add (flatPill.get (), master::pillWidth ("FLAT"));
    layout.add (closeButton.get (), 17);
    layout.edgeBottom = true;
    layout.layout ({ 0, 0, getWidth (), 19 });
    eq->setBounds (0, 19, getWidth (), getHeight () - 19);
}

void MasterEqPanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    layout.paintRules (g);
    const auto cell = layout.cell (0);
    const juce::Rectangle<int> area (cell.getX () + 5, cell.getY () + 1, std::max (cell.getWidth () - 6, 0),
        cell.getHeight () < 3 ? 0 : cell.getHeight () - 2);
    g.setColour (theme::adapt (colour));
    g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
    g.drawText (title + " EQ", area, juce::Justification::centredLeft, true);
}

void MasterEqPanel::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children because the editor reaches the panel's left, right and bottom edges
    // and would cover the outline.
    theme::strokeRect (g, getLocalBounds (), theme::adapt (colour));
}
} // namespace kobu::ui
