#include "SelectField.h"

#include "look/Glyphs.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kClickDelayMs = 420;
constexpr int kPixelsPerItem = 9;
constexpr float kWheelStep = 0.05f;
} // namespace

SelectField::SelectField (juce::Colour c) : colour (c)
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SelectField::~SelectField() = default;

void SelectField::setItems (const juce::StringArray& newItems)
{
    if (newItems == items)
        return;
    items = newItems;
    repaint();
}

void SelectField::setSelectedIndex (int index)
{
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    repaint();
}

void SelectField::choose (int index)
{
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    repaint();
    if (onChange)
        onChange (index);
}

void SelectField::setShownText (const juce::String& text)
{
    if (text == shownText)
        return;
    shownText = text;
    repaint();
}

void SelectField::setFontHeight (float height)
{
    if (juce::approximatelyEqual (height, fontSize))
        return;
    fontSize = height;
    repaint();
}

void SelectField::setCaption (const juce::String& text)
{
    const bool changed = ! hasCaption || text != caption;
    hasCaption = true;
    caption = text;
    if (changed)
        repaint();
}

juce::String SelectField::currentText() const
{
    if (shownText.isNotEmpty())
        return shownText;
    if (selectedIndex >= 0 && selectedIndex < items.size())
        return items[selectedIndex];
    return dashMark();
}

int SelectField::lowerIndex() const
{
    const int last = std::max (0, items.size() - 1);
    return minIndex >= 0 ? std::min (last, minIndex) : 0;
}

int SelectField::upperIndex() const
{
    const int last = std::max (0, items.size() - 1);
    return maxIndex < 0 ? last : std::max (lowerIndex(), std::min (last, maxIndex));
}

int SelectField::fitWidth() const
{
    constexpr int kChrome = 28; // padding and the menu chevron around the text
    const auto& f = theme::font (chipFontHeight, juce::Font::bold);
    int widest = 0;
    for (const auto& item : items)
        widest = std::max (widest, (int) std::ceil (theme::textWidth (f, item)));
    return widest + kChrome;
}

int SelectField::clampToReach (int index) const { return juce::jlimit (lowerIndex(), upperIndex(), index); }

juce::PopupMenu SelectField::buildList()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == selectedIndex);
    return menu;
}

void SelectField::openList()
{
    auto menu = buildList();
    listOpen = true;
    repaint();
    juce::WeakReference<SelectField> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
        [self] (int result)
        {
            if (auto* field = self.get())
                field->listClosed (result);
        });
}

void SelectField::listClosed (int result)
{
    listOpen = false;
    repaint();
    if (result <= 0)
        return;
    if (result - 1 != selectedIndex)
    {
        selectedIndex = result - 1;
        repaint();
    }
    if (onChange)
        onChange (result - 1);
}

void SelectField::mouseDown (const juce::MouseEvent&)
{
    openAtPress = listOpen;
    dragStartIndex = clampToReach (selectedIndex);
    armed = true;
}

void SelectField::mouseUp (const juce::MouseEvent& e)
{
    const bool wasArmed = armed, wasOpen = openAtPress;
    armed = openAtPress = false;
    // The release that ends a double-click opens nothing either.
    if (! wasArmed || wasOpen || e.mouseWasDraggedSinceMouseDown() || e.getNumberOfClicks() > 1
        || ! getLocalBounds().contains (e.getPosition()))
        return;
    if (doubleClickIndex < 0)
    {
        openList();
        return;
    }
    const int token = ++clickToken;
    delays.after (kClickDelayMs, [this, token] {
        if (clickToken == token)
            openList();
    });
}

void SelectField::mouseDoubleClick (const juce::MouseEvent&)
{
    ++clickToken;
    if (doubleClickIndex >= 0 && doubleClickIndex < items.size())
        choose (doubleClickIndex);
}

void SelectField::mouseDrag (const juce::MouseEvent& e)
{
    if (! scrubbable)
        return;
    choose (clampToReach (dragStartIndex - e.getDistanceFromDragStartY() / kPixelsPerItem));
}

void SelectField::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! scrubbable || listOpen)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    if (wheel.isInertial)
        return;
    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    int steps = 0;
    if (wheel.isSmooth)
    {
        const float total = delta + wheelRemainder;
        steps = (int) (total / kWheelStep);
        wheelRemainder = total - (float) steps * kWheelStep;
    }
    else
        steps = delta > 0.0f ? 1 : (delta < 0.0f ? -1 : 0);
    if (steps == 0)
        return;
    choose (clampToReach (clampToReach (selectedIndex) + steps));
}

void SelectField::paint (juce::Graphics& g) { paintField (g, isMouseOver()); }

void SelectField::paintField (juce::Graphics& g, bool pointerOver)
{
    const auto bounds = getLocalBounds();
    const int iw = std::max (0, getWidth() - 2), ih = std::max (0, getHeight() - 2);
    const auto tint = theme::adapt (colour);
    const auto text = currentText();

    if (! hasCaption)
    {
        if (overlay)
            g.fillAll (theme::shade.withAlpha ((juce::uint8) (pointerOver ? 0xC4 : 0x8C)));
        else
            g.fillAll (theme::well);
        const auto edge = listOpen ? tint : (pointerOver ? tint.withAlpha ((juce::uint8) 0x8C) : theme::line);
        theme::strokeRect (g, bounds, edge);
        g.setColour (overlay && ! pointerOver ? theme::text : theme::textBright);
        g.setFont (theme::mono (fontSize > 0.0f ? fontSize : (overlay ? 9.0f : 10.0f)));
        g.drawText (text, bounds, juce::Justification::centred, true);
        return;
    }

    const bool hover = listOpen || pointerOver;
    if (caption.isNotEmpty())
    {
        if (listOpen)
            theme::strokeRect (g, bounds, theme::text);
        if (captionFontHeight > kCaptionFontHeight)
        {
            // The caption over the value, each in the inner box's half.
            const int top = ih / 2;
            theme::caption (g, caption, { 1, 1, iw, top }, hover ? theme::textBright : theme::textDim,
                juce::Justification::centred, captionFontHeight);
            g.setColour (theme::textBright);
            g.setFont (theme::mono (fontSize > 0.0f ? fontSize : captionFontHeight));
            g.drawText (text, juce::Rectangle<int> (1, 1 + top, iw, ih - top), juce::Justification::centred, true);
            return;
        }
        const int k = ih < 30 ? 1 : 3;
        theme::caption (g, caption, { 1, k + 1, iw, 10 }, hover ? theme::textBright : theme::textDim,
            juce::Justification::centred);
        g.setColour (theme::textBright);
        g.setFont (theme::mono (fontSize > 0.0f ? fontSize : 13.0f));
        g.drawText (text, juce::Rectangle<int> (1, k + 11, iw, std::max (0, ih + (ih < 30 ? 4 : 0) - 17)),
            juce::Justification::centred, true);
        return;
    }

    g.setColour (hover ? theme::lift (tint, 0.15f) : tint);
    g.fillRect (bounds);
    const int room = std::max (0, iw - 14), chevronRoom = std::min (room, 9), t = room - chevronRoom;
    g.setColour (theme::onAccent);
    g.setFont (theme::font (chipFontHeight, juce::Font::bold));
    g.drawText (text, juce::Rectangle<int> (8, 1, t >= 6 ? t - 5 : 0, ih), juce::Justification::centredLeft, true);
    theme::chevron (g, { t + chevronRoom / 2 + 4, ih / 2 - 1, 9, 5 }, theme::onAccent, true);
}
} // namespace kobu::ui
