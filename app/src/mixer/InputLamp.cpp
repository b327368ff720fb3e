#include "InputLamp.h"

#include "kobu/NearlyEqual.h"
#include "look/Icons.h"
#include "look/RowLayout.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
InputLamp::InputLamp()
{
    setRepaintsOnMouseActivity (true);
    setOpaque (false);
}

InputLamp::~InputLamp() = default;

void InputLamp::setLevel (float newLevel)
{
    if (kobu::nearlyEqual (newLevel, level))
        return;
    level = newLevel;
    repaint();
}

void InputLamp::setClip (bool isClipped, bool isHeld)
{
    if (isClipped == clipped && isHeld == clipHeld)
        return;
    clipped = isClipped;
    clipHeld = isHeld;
    setMouseCursor (clipped || clipHeld ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

juce::Rectangle<int> InputLamp::groove() const
{
    const int iw = std::max (0, getWidth() - 2), ih = std::max (0, getHeight() - 2);
    return { 6, (ih - 3) / 2 + 1, iw - 10, 3 };
}

void InputLamp::mouseUp (const juce::MouseEvent& e)
{
    if ((clipped || clipHeld) && ! e.mouseWasDraggedSinceMouseDown() && getLocalBounds().contains (e.getPosition())
        && onClick)
        onClick();
}

void InputLamp::paint (juce::Graphics& g) { paintLamp (g, isMouseOver()); }

void InputLamp::paintLamp (juce::Graphics& g, bool hovering)
{
    const auto inner = RowLayout::inner (getLocalBounds());
    if (clipped || clipHeld)
    {
        g.setColour ((hovering ? theme::lift (theme::red, 0.15f) : theme::red).withAlpha ((juce::uint8) 0x4C));
        g.fillRect (inner);
        theme::strokeRect (g, getLocalBounds(), theme::red);
        g.setColour (theme::textBright);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText ("CLIP", inner, juce::Justification::centred, false);
        return;
    }
    const auto slot = groove();
    if (slot.getWidth() <= 0)
        return;
    g.setColour (theme::well);
    g.fillRect (slot);
    const int filled = juce::roundToInt ((float) slot.getWidth() * level);
    if (filled > 0)
    {
        g.setColour (level > 0.95f ? theme::red : (level > 0.75f ? theme::yellow : theme::mint));
        g.fillRect (slot.withWidth (filled));
    }
}

InstrumentButton::InstrumentButton (juce::Colour c) : colour (c)
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

InstrumentButton::~InstrumentButton() = default;

void InstrumentButton::setNames (const juce::String& fullName, const juce::String& shortText)
{
    if (fullName == name && shortText == shortName)
        return;
    name = fullName;
    shortName = shortText;
    repaint();
}

int InstrumentButton::preferredWidth (const juce::String& text) const
{
    const int width = pixelWidth (nameFont(), text) + (compact ? 22 : 28)
                    + (dotRoom ? 8 : 0);
    return compact ? width : std::max (width, 56);
}

juce::String InstrumentButton::shownName() const
{
    const int available = framed ? getWidth() - 2 : getWidth();
    return shortName.isNotEmpty() && available < preferredWidth (name) ? shortName : name;
}

juce::Rectangle<int> InstrumentButton::textArea() const
{
    const auto area = framed ? RowLayout::inner (getLocalBounds()) : getLocalBounds();
    int room = std::max (0, area.getWidth() - (compact ? 10 : 14));
    room -= std::min (room, 9); // the chevron
    // The name may run up to a pixel before the chevron, and keeps the dot's
    // room only while the dot shows: a short name ("DR") that fits there is
    // never cut to a letter and an ellipsis as wide as itself.
    int width = std::max (0, room - 1);
    if (dotRoom && dotOn)
        width -= std::min (width, 8);
    return { area.getX() + (compact ? 5 : 7), area.getY(), width, area.getHeight() };
}

const juce::Font& InstrumentButton::nameFont() const
{
    return theme::font (compact ? compactFontHeight : 15.0f, juce::Font::bold);
}

juce::String InstrumentButton::fittedName() const
{
    return theme::fitText (nameFont(), shownName(), (float) textArea().getWidth());
}

juce::String InstrumentButton::getTooltip()
{
    const auto set = juce::SettableTooltipClient::getTooltip();
    if (set.isNotEmpty() || name.isEmpty())
        return set;
    // A name cut to fit shows whole where the pointer rests on it.
    return fittedName() != name ? name : juce::String();
}

void InstrumentButton::mouseDown (const juce::MouseEvent&) { pressed = true; }

void InstrumentButton::mouseUp (const juce::MouseEvent& e)
{
    const bool wasPressed = pressed;
    pressed = false;
    if (wasPressed && getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

void InstrumentButton::paint (juce::Graphics& g) { paintButton (g, isMouseOver()); }

void InstrumentButton::paintButton (juce::Graphics& g, bool hovering)
{
    const auto c = theme::adapt (colour);
    const bool active = lit || hovering;
    const auto bounds = getLocalBounds();
    if (framed)
    {
        if (active)
        {
            g.setColour (c);
            g.fillRect (bounds);
        }
        else
            theme::strokeRect (g, bounds, c);
    }
    else
    {
        g.setColour (active ? c : theme::surface);
        g.fillRect (bounds);
        if (! active)
            theme::strokeRect (g, bounds, c);
    }

    const auto area = framed ? RowLayout::inner (bounds) : bounds;
    int room = std::max (0, area.getWidth() - (compact ? 10 : 14));
    const int chevronRoom = std::min (room, 9);
    room -= chevronRoom;
    const int textX = area.getX() + (compact ? 5 : 7);
    const auto text = textArea();
    const auto ink = active ? theme::onAccent : c;
    const auto& font = nameFont();
    g.setColour (ink);
    g.setFont (font);
    // One line, cut at its end: a name wrapped into the button's height
    // showed only its middle ("ID 30" for ACID 303).
    const auto shown = fittedName();
    if (dotRoom)
    {
        const auto& laid = theme::layoutText (font, shown, text, juce::Justification::centredLeft);
        laid.draw (g);
        if (dotOn)
        {
            const float right = laid.getNumGlyphs() > 0 ? laid.getBoundingBox (0, -1, true).getRight() : (float) textX;
            g.fillEllipse (right + 4.0f, (float) (area.getY() + area.getHeight() / 2 - 2), 4.0f, 4.0f);
        }
    }
    else
        g.drawText (shown, text, juce::Justification::centredLeft, false);
    theme::chevron (g, { textX + room + chevronRoom / 2 - 4, area.getY() + area.getHeight() / 2 - 2, 9, 5 }, ink, true);
}
} // namespace kobu::ui
