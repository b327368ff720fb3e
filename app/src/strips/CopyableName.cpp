#include "CopyableName.h"

#include "look/Glyphs.h"
#include "look/Theme.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kFlashMs = 1800;

} // namespace

CopyableName::Popup::Popup (const juce::String& text, juce::Colour colour) : copyPill ("COPY", theme::blue)
{
    editor.setMultiLine (false);
    editor.setReadOnly (true);
    editor.setFont (theme::mono (11.0f));
    editor.setColour (juce::TextEditor::backgroundColourId, theme::well);
    editor.setColour (juce::TextEditor::outlineColourId, theme::lineStrong);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, theme::lineStrong);
    editor.setColour (juce::TextEditor::textColourId, theme::textBright);
    editor.setColour (juce::TextEditor::highlightColourId, colour.withAlpha ((juce::uint8) 0x59));
    editor.setText (text, false);
    copyPill.onClick = [this] { copy(); };
    addAndMakeVisible (editor);
    addAndMakeVisible (copyPill);
    const int w = (int) std::ceil (theme::textWidth (theme::mono (11.0f), text)) + 100;
    setSize (juce::jlimit (230, 560, w), 32);
}

CopyableName::Popup::~Popup() = default;

void CopyableName::Popup::copy()
{
    juce::SystemClipboard::copyTextToClipboard (editor.getText());
    copyPill.setText ("COPIED");
    copyPill.setActive (true);
}

void CopyableName::Popup::resized()
{
    auto inner = getLocalBounds().reduced (6);
    copyPill.setBounds (inner.removeFromRight (juce::jmin (inner.getWidth(), 56)));
    inner.removeFromRight (juce::jmin (6, inner.getWidth()));
    editor.setBounds (inner);
}

void CopyableName::Popup::paint (juce::Graphics& g) { g.fillAll (theme::surface); }

void CopyableName::Popup::visibilityChanged() { takeInput(); }
void CopyableName::Popup::parentHierarchyChanged() { takeInput(); }

void CopyableName::Popup::takeInput()
{
    if (!isShowing() || editor.hasKeyboardFocus (false))
        return;
    editor.grabKeyboardFocus();
    editor.selectAll();
}

CopyableName::CopyableName() = default;

CopyableName::~CopyableName()
{
    if (popupBox != nullptr)
        popupBox->dismiss();
}

void CopyableName::setName (const juce::String& newName, bool isMissing)
{
    if (newName == name && isMissing == missing && flashText.isEmpty())
        return;
    name = newName;
    missing = isMissing;
    flashText.clear();
    ++flashCount;
    setTooltip (canCopy() ? name : juce::String());
    setMouseCursor (canCopy() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void CopyableName::flash (const juce::String& message)
{
    flashText = message;
    const int count = ++flashCount;
    repaint();
    flashEnds.after (kFlashMs, [this, count] { flashEnded (count); });
}

void CopyableName::flashEnded (int count)
{
    if (count != flashCount)
        return;
    flashText.clear();
    repaint();
}

juce::String CopyableName::shownText() const { return flashText.isNotEmpty() ? flashText : displayName(); }

juce::String CopyableName::displayName() const
{
    if (missing)
        return name;
    if (name.isEmpty())
        return dashMark();
    const int dot = name.lastIndexOfChar ('.');
    auto shown = dot > 0 ? name.substring (0, dot) : name;
    if (shown.length() > 10)
        shown = shown.substring (0, 10) + juce::String::fromUTF8 ("\xe2\x80\xa6");
    return shown;
}

int CopyableName::textWidth() const
{
    const int w = (int) std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight), shownText())) + 8;
    return juce::jmin (w, getWidth());
}

void CopyableName::openPopup()
{
    if (!canCopy())
        return;
    auto content = std::make_unique<Popup> (name, theme::adapt (colour));
    popupBox = &juce::CallOutBox::launchAsynchronously (std::move (content), getScreenBounds(), nullptr);
}

void CopyableName::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    popupWasOpen = popupBox != nullptr;
}

void CopyableName::mouseUp (const juce::MouseEvent& e)
{
    const bool open = pressed && !popupWasOpen && getLocalBounds().contains (e.getPosition());
    pressed = popupWasOpen = false;
    if (open)
        openPopup();
}

bool CopyableName::hitTest (int x, int y)
{
    if (pillLook)
        return x >= 0 && x < textWidth() && y >= 0 && y < getHeight();
    return juce::Component::hitTest (x, y);
}

void CopyableName::paint (juce::Graphics& g)
{
    const bool flashing = flashText.isNotEmpty();
    const bool hovered = !flashing && canCopy() && isMouseOver();
    const auto text = shownText();
    const auto& f = theme::mono (theme::kFloorFontHeight);
    const int textW = (int) std::ceil (theme::textWidth (f, text));
    const auto underline = theme::adapt (colour).withAlpha ((juce::uint8) 0xa6);
    if (pillLook)
    {
        const juce::Rectangle<int> box (0, 0, textWidth(), getHeight());
        if (flashing || missing)
            g.setColour (theme::surface);
        else
            g.setColour (theme::shade.withAlpha ((juce::uint8) std::lround ((hovered ? 0.85 : 0.72) * 255)));
        g.fillRect (box);
        theme::strokeRect (g, box, hovered ? theme::lineStrong : theme::line);
        g.setColour (flashing ? theme::mint : missing ? theme::red : hovered ? theme::textBright : theme::text);
        g.setFont (f);
        g.drawText (text, juce::Rectangle<int> (4, 0, box.getWidth() - 8, getHeight()),
            juce::Justification::centredLeft, true);
        if (hovered)
        {
            g.setColour (underline);
            g.fillRect (4, getHeight() - 3, juce::jmin (textW, box.getWidth() - 8), 1);
        }
        return;
    }
    if (flashing)
        g.setColour (theme::mint);
    else if (missing)
        g.setColour (theme::red);
    else if (name.isEmpty())
        g.setColour (theme::textDim);
    else
        g.setColour (hovered ? theme::textBright : theme::text);
    g.setFont (f);
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
    if (hovered)
    {
        g.setColour (underline);
        g.fillRect (0, getHeight() - 3, juce::jmin (textW, getWidth()), 1);
    }
}
} // namespace kobu::ui
