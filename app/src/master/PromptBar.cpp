/*
 * Lays out and draws two JUCE components: a one-line text field with an optional note at its
 * right, and a button split into a main part and a settings zone. In the bar, changes to the text,
 * note or font run resized, which places the field and noteBounds, and then repaint; painting and
 * the note's tooltip only read that rectangle. The button stores no layout, so its areas, hit
 * test, tooltip and clicks each work from the current width and the same constants. Both hand the
 * user's actions on through callbacks that may be unset.
 */
#include "PromptBar.h"

#include "look/Icons.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kZone = 24, kZoneGap = 4;
constexpr int kFieldHeight = 26;
constexpr float kFieldFont = theme::kFloorFontHeight, kCompactFont = theme::kFloorFontHeight,
                kNoteFont = theme::kFloorFontHeight;
constexpr float kNoteShare = 0.55f;
constexpr int kDot = 6;

} // namespace

PromptBar::PromptBar()
{
    editor.setMultiLine (false);
    editor.setBorder (juce::BorderSize<int> (0, 10, 0, 8));
    editor.setJustification (juce::Justification::centredLeft);
    editor.setFont (theme::font (kFieldFont));
    editor.setTextToShowWhenEmpty (juce::String::fromUTF8 ("describe the track you want\xe2\x80\xa6"), theme::textDim);
    // The editor's own background and outlines are transparent, so the well and the focus frame
    // drawn by paintBar show through around the text.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour());
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour());
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour());
    editor.setColour (juce::TextEditor::textColourId, theme::textBright);
    editor.setColour (juce::TextEditor::highlightColourId, theme::accent.withAlpha ((juce::uint8) 0x66));
    editor.setColour (juce::CaretComponent::caretColourId, theme::accentSoft);
    editor.onReturnKey = [this]
    {
        if (onSubmit)
            onSubmit (editor.getText());
    };
    editor.onTextChange = [this]
    {
        const bool empty = editor.isEmpty();
        // Only a change between empty and not empty needs a new layout; further typing in a filled
        // field stops here.
        if (empty == wasEmpty)
            return;
        wasEmpty = empty;
        resized();
        repaint();
    };
    addAndMakeVisible (editor);
}

PromptBar::~PromptBar() = default;

void PromptBar::setCompact (bool shouldBeCompact)
{
    if (shouldBeCompact == compact)
        return;
    compact = shouldBeCompact;
    editor.setFont (theme::font (kCompactFont));
    // setFont alone applies to text added later; what is already in the field has to be changed
    // separately.
    editor.applyFontToAllText (theme::font (kCompactFont));
    resized();
    repaint();
}

void PromptBar::applyHint()
{
    if (hint.isEmpty())
        return;
    hintColour = theme::textDim;
    editor.setTextToShowWhenEmpty (hint, hintColour);
    editor.repaint();
}

void PromptBar::setNote (const juce::String& text, const juce::String& tooltip)
{
    // A new note drops the dot of the last one. The tooltip given here goes to the editor and
    // falls back to the note, while hovering the note itself shows its full text through
    // tooltipAt. An empty note clears both.
    note = text;
    noteDot = false;
    editor.setTooltip (note.isEmpty() ? juce::String() : (tooltip.isNotEmpty() ? tooltip : note));
    resized();
    // The field may just have become narrower, so its text goes back to its start, but never while
    // the user is typing, as that would move their caret.
    if (! hasTypingFocus())
        editor.setCaretPosition (0);
    repaint();
}

juce::String PromptBar::tooltipAt (juce::Point<int> p) const { return noteBounds.contains (p) ? note : juce::String(); }

juce::String PromptBar::getTooltip() { return tooltipAt (getMouseXYRelative()); }

void PromptBar::setText (const juce::String& text)
{
    // With false the editor sends no change message, so onTextChange does not run and its
    // bookkeeping is done here.
    editor.setText (text, false);
    wasEmpty = editor.isEmpty();
    resized();
    repaint();
}

juce::String PromptBar::text() const { return editor.getText(); }

bool PromptBar::hasTypingFocus() const { return editor.hasKeyboardFocus (true); }

void PromptBar::mouseMove (const juce::MouseEvent&) {}
void PromptBar::mouseExit (const juce::MouseEvent&) {}
void PromptBar::mouseUp (const juce::MouseEvent&) {}

// While the user types, key changes count as handled and do not travel on to parent components.
bool PromptBar::keyStateChanged (bool) { return hasTypingFocus(); }

// The frame's colour depends on the editor's focus, which can change without the bar itself being
// touched.
void PromptBar::focusOfChildComponentChanged (FocusChangeType) { repaint(); }

void PromptBar::timerCallback() { repaint(); }

void PromptBar::resized()
{
    // Without a note this stays empty, which paintNote and tooltipAt take as nothing to show.
    noteBounds = {};
    const int a = std::max (0, getWidth() - 4), ih = std::max (0, getHeight() - 4);
    int fieldWidth = a;
    if (note.isNotEmpty())
    {
        int want = pixelWidth (theme::font (kNoteFont), note) + (noteDot ? 36 : 24);
        // The note keeps its share even beside a long hint: a note cut down
        // to its dot said nothing. What does not fit ends in an ellipsis and
        // the whole text is the tooltip.
        want = std::min (want, (int) ((float) a * kNoteShare));
        // In a bar 404 wide, a is 400 and a long note is held to 220: the field gets 180, and the
        // note runs from 182 to 402, keeping the margin of 2.
        const int n = std::min (a, want);
        fieldWidth = a - n;
        noteBounds = { 2 + fieldWidth, 2, n, ih };
    }
    const int fieldHeight = std::min (ih, kFieldHeight);
    editor.setBounds (2, 2 + (ih - fieldHeight) / 2, fieldWidth, fieldHeight);
}

void PromptBar::paint (juce::Graphics& g) { paintBar (g, hasTypingFocus()); }

void PromptBar::paintBar (juce::Graphics& g, bool focused)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (theme::well);
    g.fillRect (1, 1, std::max (0, w - 2), std::max (0, h - 2));
    theme::strokeRect (g, getLocalBounds(), focused ? theme::accentSoft : theme::accent);
    if (focused)
    {
        g.setColour (theme::accentSoft);
        g.fillRect (1, 1, w - 2, 1);
        g.fillRect (1, 1, 1, h - 2);
        g.fillRect (w - 2, 1, 1, h - 2);
    }
    paintNote (g);
}

void PromptBar::paintNote (juce::Graphics& g)
{
    if (noteBounds.getWidth() < 1 || noteBounds.getHeight() == 0)
        return;
    const int nx = noteBounds.getX(), ny = noteBounds.getY(), nw = noteBounds.getWidth(), nh = noteBounds.getHeight();
    const auto dotColour = theme::adapt (noteColour);
    // Twelve pixels stay free at the right. With a dot, up to twelve more are taken at the left,
    // so a note 60 wide leaves its text 36.
    const int iw = nw >= 13 ? nw - 12 : 0;
    const int d = std::min (iw, 12);
    const auto area = noteDot ? juce::Rectangle<int> (nx + d, ny, iw - d, nh) : juce::Rectangle<int> (nx, ny, iw, nh);
    const auto& font = theme::font (kNoteFont);
    g.setColour (theme::text);
    g.setFont (font);
    g.drawText (note, area, juce::Justification::centredRight, true);
    if (noteDot)
    {
        // The text is right-aligned, so the dot is placed from the text's drawn width, capped at
        // the area when the note is shortened.
        const int x = area.getRight() - std::min (pixelWidth (font, note), area.getWidth()) - 12;
        g.setColour (dotColour);
        g.fillRect (x, ny + nh / 2 - kDot / 2, kDot, kDot);
    }
}

BuildButton::BuildButton()
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

BuildButton::~BuildButton() = default;

juce::Rectangle<int> BuildButton::settingsZone() const
{
    // At a width of 100 the zone covers 76 to 100 and createArea 0 to 72. Below 24 the zone takes
    // everything and createArea is empty.
    const int w = getWidth(), z = std::min (w, kZone);
    return { w - z, 0, z, getHeight() };
}

juce::Rectangle<int> BuildButton::createArea() const
{
    const int rest = getWidth() - settingsZone().getWidth();
    return { 0, 0, rest - std::min (rest, kZoneGap), getHeight() };
}

juce::String BuildButton::tooltipAt (int x) const { return x >= getWidth() - kZone ? settingsTooltip : tooltipText; }

juce::String BuildButton::getTooltip() { return tooltipAt (getMouseXYRelative().x); }

// A quick move can jump the gap between the halves without an exit event, so each move repaints to
// keep the highlight right.
void BuildButton::mouseMove (const juce::MouseEvent&) { repaint(); }

bool BuildButton::hitTest (int x, int y)
{
    // The gap belongs to neither half, so the mouse passes through it.
    const int w = getWidth();
    if (x >= w - (kZone + kZoneGap) && x < w - kZone)
        return false;
    return juce::Component::hitTest (x, y);
}

void BuildButton::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // JUCE sends the release to the component that was pressed, wherever the pointer is by then,
    // so letting go outside or in the gap cancels the click.
    if (! getLocalBounds().contains (p) || ! hitTest (p.x, p.y))
        return;
    // The release point picks the half. Being busy blocks only the main action; settings stay
    // reachable.
    if (p.x >= getWidth() - kZone)
    {
        if (onSettings)
            onSettings();
    }
    else if (onClick && ! busy)
        onClick();
}

void BuildButton::paint (juce::Graphics& g)
{
    const bool over = isMouseOver();
    paintButton (g, over, over && settingsZone().contains (getMouseXYRelative()));
}

void BuildButton::paintButton (juce::Graphics& g, bool hovering, bool overZone)
{
    const auto zone = settingsZone(), create = createArea();
    const auto alpha = (juce::uint8) (busy ? 0x99 : 0xFF);
    const auto resting = theme::accent.withAlpha (alpha);
    // Only the half under the pointer lights up. Busy dims the main part and the resting zone, but
    // a lit zone keeps its full colour.
    g.setColour (hovering && ! overZone ? theme::accentSoft.withAlpha (alpha) : resting);
    g.fillRect (create);
    g.setColour (settingsOpen || overZone ? theme::accentSoft : resting);
    g.fillRect (zone);
    g.setColour (theme::onAccent);
    g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
    g.drawText (busy ? busyText : juce::String ("CREATE"), create, juce::Justification::centred, true);
    if (drawIcon)
        drawIcon (g, zone.toFloat().reduced (iconInset), theme::onAccent);
    if (settingsMarked)
    {
        g.setColour (theme::onAccent);
        // A mark of 4 by 4 in the top right corner, one pixel in from both edges.
        g.fillRect (zone.getRight() - 5, 1, 4, 4);
    }
}
} // namespace kobu::ui
