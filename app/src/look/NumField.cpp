#include "NumField.h"

#include "look/ControlValue.h"
#include "look/Icons.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kobu::ui
{
namespace
{
constexpr int kClickDelayMs = 420;
constexpr float kGreyed = 0.38f;
constexpr float kFineDrag = 0.25f;
constexpr float kCaptionHeight = 10.0f;

int captionInset (int innerHeight) { return innerHeight >= 30 ? 3 : 1; }

// The caption row above the number: 10 pixels, or the caption font's height.
int captionRow (float fontHeight) { return std::max ((int) kCaptionHeight, (int) std::ceil (fontHeight)); }
} // namespace

NumField::NumField (float lo, float hi, float step, juce::Colour c)
    : minValue (lo)
    , maxValue (hi)
    , stepPerPixel (step)
    , colour (c)
    , value (lo)
    , textColour (theme::textBright)
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setBorder (juce::BorderSize<int> (0));
    editor.setJustification (juce::Justification::centred);
    editor.setColour (juce::TextEditor::backgroundColourId, theme::well);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, theme::adapt (colour).withAlpha ((juce::uint8) 0x59));
    editor.onReturnKey = [this] { endEdit (true); };
    editor.onEscapeKey = [this] { endEdit (false); };
    editor.onFocusLost = [this] { endEdit (true); };
    addChildComponent (editor);
}

NumField::~NumField() = default;

void NumField::setValue (float v, bool notify)
{
    if (! storeClamped (value, v, minValue, maxValue))
        return;
    if (notify && onChange)
        onChange (value);
    repaint();
}

void NumField::setCaption (int style, const juce::String& text)
{
    if (style == captionStyle && text == caption)
        return;
    captionStyle = style;
    caption = text;
    resized();
    repaint();
}

void NumField::setColour (juce::Colour c)
{
    colour = c;
    editor.setColour (juce::TextEditor::highlightColourId, theme::adapt (colour).withAlpha ((juce::uint8) 0x59));
    repaint();
}

void NumField::setLocked (bool shouldBeLocked)
{
    if (shouldBeLocked == locked)
        return;
    locked = shouldBeLocked;
    if (locked)
        endEdit (false);
    setMouseCursor (locked ? juce::MouseCursor::NormalCursor
                           : (verticalDrag ? juce::MouseCursor::UpDownResizeCursor
                                           : juce::MouseCursor::LeftRightResizeCursor));
    repaint();
}

juce::String NumField::editText (float v)
{
    auto text = juce::String (v, 2);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

juce::String NumField::numberText() const { return textFromValue ? textFromValue (value) : juce::String (value, 1); }

void NumField::beginEdit()
{
    if (editor.isVisible())
        return;
    const float size = editorFontHeight > 0.0f ? editorFontHeight
                       : captionStyle == 1     ? std::min (16.0f, captionValueSize)
                                               : (captionStyle == 2 ? 9.0f : std::min (14.0f, fontSize));
    editor.setFont (theme::mono (size));
    editor.setColour (juce::TextEditor::textColourId, theme::adapt (textColour));
    editor.setColour (juce::CaretComponent::caretColourId, theme::adapt (colour));
    editor.setText (editText (value), false);
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
    repaint();
}

void NumField::endEdit (bool commit)
{
    if (! editor.isVisible())
        return;
    const auto text = editor.getText();
    // Hiding the editor takes its focus, which calls back here: it is hidden
    // by then, so that call does nothing.
    editor.setVisible (false);
    if (commit && text.trim().isNotEmpty())
    {
        const float typed = valueFromText ? valueFromText (text) : (float) text.getDoubleValue();
        if (! std::isnan (typed))
            setValue (typed, true);
    }
    repaint();
}

void NumField::mouseDown (const juce::MouseEvent&) { dragStartValue = value; }

void NumField::mouseDrag (const juce::MouseEvent& e)
{
    if (locked)
        return;
    const int pixels = verticalDrag ? -e.getDistanceFromDragStartY() : e.getDistanceFromDragStartX();
    const float amount = (float) pixels * stepPerPixel * (e.mods.isShiftDown() ? kFineDrag : 1.0f);
    if (logDrag)
        setValue (std::max (dragStartValue, std::numeric_limits<float>::min()) * std::exp2 (amount), true);
    else
        setValue (dragStartValue + amount, true);
}

void NumField::mouseUp (const juce::MouseEvent& e)
{
    // The release that ends a double-click opens nothing: the double-click
    // has acted already.
    if (locked || e.mouseWasDraggedSinceMouseDown() || e.getNumberOfClicks() > 1)
        return;
    if (! getLocalBounds().contains (e.getPosition()))
        return;
    const int token = ++clickToken;
    delays.after (kClickDelayMs, [this, token] {
        if (clickToken == token)
            beginEdit();
    });
}

void NumField::mouseDoubleClick (const juce::MouseEvent&)
{
    ++clickToken;
    if (locked)
        return;
    if (onDoubleClick)
        onDoubleClick();
    else if (hasDefault)
        setValue (defaultValue, true);
}

bool NumField::hitTest (int x, int y)
{
    if (captionStyle == 0)
        return juce::Component::hitTest (x, y);
    return insideFrame (x, y, getWidth(), getHeight());
}

bool NumField::keyStateChanged (bool) { return editor.isVisible(); }

void NumField::resized()
{
    const int w = getWidth(), h = getHeight();
    const int iw = std::max (0, w - 2), ih = std::max (0, h - 2);
    if (captionStyle == 1)
    {
        const int k = captionInset (ih);
        const int row = captionRow (captionFontHeight) + 1;
        editor.setBounds (3, k + row, std::max (1, iw - 4), std::max (1, ih - 2 * k - row));
    }
    else if (captionStyle == 2)
        editor.setBounds (1 + iw / 2, 1, iw - iw / 2, ih);
    else
        editor.setBounds (3, 2, std::max (0, w - 6), std::max (0, h - 4));
}

void NumField::paint (juce::Graphics& g) { paintField (g, isMouseOverOrDragging()); }

void NumField::paintField (juce::Graphics& g, bool pointerOver)
{
    const auto bounds = getLocalBounds();
    const bool editing = editor.isVisible();
    const bool hasTint = tint.getAlpha() != 0;
    const auto t = numberText();

    if (captionStyle == 0)
    {
        const bool greyed = muted || locked;
        if (greyed)
            g.beginTransparencyLayer (kGreyed);
        g.fillAll (theme::well);
        const bool hover = editing || highlighted || pointerOver;
        juce::Colour edge;
        float thickness = 1.0f;
        if (hasTint)
        {
            const auto c = theme::adapt (tint);
            g.setColour (c.withAlpha ((juce::uint8) 0x1A));
            g.fillRect (bounds);
            edge = hover ? theme::lift (c, 0.35f) : c;
            thickness = 1.8f;
        }
        else
            edge = hover ? theme::adapt (colour) : theme::line;
        g.setColour (edge);
        g.drawRect (bounds.toFloat(), thickness);
        if (! editing)
        {
            g.setColour (theme::adapt (textColour));
            g.setFont (theme::mono (fontSize));
            g.drawText (t, bounds, juce::Justification::centred, true);
        }
        if (greyed)
            g.endTransparencyLayer();
        return;
    }

    const int w = getWidth(), h = getHeight();
    const int iw = std::max (0, w - 2), ih = std::max (0, h - 2);
    const juce::Rectangle<int> inner (1, 1, iw, ih);
    const bool hover = editing || highlighted || (! locked && pointerOver);
    const bool side = captionStyle == 2;
    if (side)
    {
        g.setColour (theme::well);
        g.fillRect (inner);
    }
    if (hasTint)
    {
        const auto c = theme::adapt (tint);
        theme::strokeRect (g, bounds, hover ? theme::lift (c, 0.35f) : c);
    }
    const auto numberColour = locked ? (side ? theme::text : theme::textDim)
                                     : (muted ? theme::text : theme::adapt (textColour));
    const auto captionColour = hover ? theme::textBright : (side ? theme::text : theme::textDim);

    if (! side)
    {
        const int k = captionInset (ih);
        const int row = captionRow (captionFontHeight);
        theme::caption (g, caption, { 1, k + 1, iw, row }, captionColour, juce::Justification::centred,
            captionFontHeight);
        if (! editing)
        {
            g.setColour (numberColour);
            g.setFont (theme::mono (captionValueSize));
            g.drawText (t, juce::Rectangle<int> (1, k + row + 1, iw, std::max (0, ih - 2 * k - row - 1)),
                juce::Justification::centred, true);
        }
        return;
    }

    const auto& font = theme::mono (captionFontHeight, juce::Font::bold);
    const juce::Rectangle<int> area (5, 1, std::max (0, iw - 8), ih);
    g.setFont (font);
    if (pixelWidth (font, caption) + 4 + pixelWidth (font, t) <= area.getWidth())
    {
        g.setColour (captionColour);
        g.drawText (caption, area, juce::Justification::centredLeft, true);
    }
    if (! editing)
    {
        g.setColour (numberColour);
        g.drawText (t, area, juce::Justification::centredRight, true);
    }
}
} // namespace kobu::ui
