/*
 * Draws a track's musical key with its shift and turns presses on the key, LINK and MASTER into
 * callbacks. State flows one way: setKeyState copies the given state into the block and the key
 * cell, then rebuilds the item list, tooltips and pill looks from it. A press leaves that state
 * alone and calls the owner's callback, so the owner must answer with setKeyState for the change
 * to show. setType picks the layout that resized and paint read, and resized lets neighbours
 * overlap by one pixel where paint draws its rules.
 */
#include "PitchBlock.h"

#include "common/TrackFunctions.h"
#include "look/Icons.h"
#include "look/Theme.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
juce::String keyText (int key, bool minor) { return harmony::keyLabel (key < 0 ? -1 : key % 12, minor); }

juce::String shiftedKeyText (const KeyState& s, int shift)
{
    // The % operator keeps the sign of its left side, so 12 is added before the second one: key 2
    // shifted by -6 gives -4, then 8. A key below 0 stays unknown whatever the shift.
    return s.key < 0 ? keyText (-1, s.minor) : keyText (((s.key + shift) % 12 + 12) % 12, s.minor);
}

juce::String keyTooltip (const KeyState& s)
{
    // Tested before the key number, so a search that found nothing does not read as one still
    // running when the key is -1.
    if (s.noKey)
        return "KEY: none found in this song";
    if (s.key < 0)
        return "KEY: reading the song";
    const auto label = keyText (s.key, s.minor);
    if (s.linked)
        return "KEY: " + label + ", played in the master key - move it to unlink";
    return "KEY: " + label + " - drag or press to play it in another key";
}

juce::String linkTooltip (const KeyState& s)
{
    // The order decides which reason wins: a track that is both master and linked is told about
    // MASTER.
    if (s.noKey)
        return "No key was found in this song - nothing to shift";
    if (s.master)
        return "MASTER leads the key, so it cannot follow it";
    if (s.linked)
        return "LINK: shifted to the master key - press to play it in its own key";
    return "LINK: shift this track to the master key";
}

juce::String masterTooltip (const KeyState& s)
{
    if (!s.master)
        return "MASTER: this track leads the key (the bar's AUTO follows it)";
    return s.autoOn ? "MASTER: this track's key is the master key"
                    : "MASTER - leads the key when the bar's AUTO is on";
}
} // namespace

PitchBlock::KeyCell::KeyCell() : SelectField (theme::blue)
{
    setCaption ("KEY");
    setShownText (" ");
    scrubbable = true;
    // Item 6 is shift 0, the track's own key.
    doubleClickIndex = 6;
}

void PitchBlock::KeyCell::paint (juce::Graphics& g)
{
    SelectField::paint (g);
    const int b = juce::jmax (0, getHeight() - 2), e = juce::jmax (0, getWidth() - 2);
    // At the type floor the key takes the lower half, under its caption.
    const bool atFloor = captionFontHeight > kCaptionFontHeight;
    const int top = atFloor ? 1 + b / 2 : b < 30 ? 12 : 14;
    // A cell 25 high gives b = 23: the band starts at row 12 and is 10 high, or 12 high at the
    // floor, where the odd pixel goes to the band.
    const int h = atFloor ? b - b / 2 : b < 30 ? juce::jmax (0, b + 4 - 17) : juce::jmax (0, b - 17);
    const juce::Rectangle<int> band (1, top, e, h);
    if (state.key < 0)
    {
        g.setColour (theme::text);
        g.setFont (theme::mono (atFloor ? theme::kFloorFontHeight : 13.0f));
        g.drawText (keyText (-1, state.minor), band, juce::Justification::centred, false);
        return;
    }
    const auto own = keyText (state.key, state.minor);
    const auto shown = shiftedKeyText (state, state.shift);
    const auto num = shiftText (state.shift);
    const auto& ownFont = theme::mono (atFloor ? theme::kFloorFontHeight : 11.0f);
    const auto& shownFont = theme::mono (atFloor ? theme::kFloorFontHeight : 13.0f);
    const auto& numFont = theme::mono (atFloor ? theme::kFloorFontHeight : 9.0f, juce::Font::bold);
    const float ownW = theme::textWidth (ownFont, own), shownW = theme::textWidth (shownFont, shown),
                numW = theme::textWidth (numFont, num);
    // The song's own key goes first where the cell has room for it.
    const float need = ownW + 10.0f + (state.shift != 0 ? numW + 2.0f : 0.0f) + shownW;
    // Outside the floor type the own key is shown at any width; at the floor it is dropped when
    // the whole run is wider than the band.
    const bool withOwn = showOwnKey && state.shift != 0 && (! atFloor || need <= (float) e);
    // Centres the parts that will be drawn, then adds the band's offset of 1. With e = 72, both
    // keys 14 wide and a number 12 wide, the run is 24 + 14 + 14 = 52, so x starts at 36 - 26 + 1
    // = 11.
    float x = e / 2.0f - ((withOwn ? ownW + 10.0f : 0.0f) + (state.shift != 0 ? numW + 2.0f : 0.0f) + shownW) / 2.0f
              + 1.0f;
    const float mid = top + h / 2.0f;
    auto at = [&] (float left, float width) { return juce::Rectangle<float> (left, (float) top, width, (float) h); };
    if (withOwn)
    {
        g.setColour (theme::text);
        g.setFont (ownFont);
        g.drawText (own, at (x, ownW + 1.0f), juce::Justification::centredLeft, false);
        juce::Path chevron;
        chevron.startNewSubPath (x + ownW + 3.0f, mid - 3.5f);
        chevron.lineTo (x + ownW + 7.0f, mid);
        chevron.lineTo (x + ownW + 3.0f, mid + 3.5f);
        g.setColour (theme::textDim);
        g.strokePath (chevron, juce::PathStrokeType (1.5f));
        x += ownW + 10.0f;
    }
    g.setColour (state.linked ? theme::blue : theme::textBright);
    g.setFont (shownFont);
    g.drawText (shown, at (x, shownW + 1.0f), juce::Justification::centredLeft, false);
    if (state.shift != 0)
    {
        x += shownW + 2.0f;
        // Five or more semitones either way turn the number amber, even when the key is linked.
        g.setColour (std::abs (state.shift) >= 5 ? theme::amber : state.linked ? theme::blue : theme::textBright);
        g.setFont (numFont);
        g.drawText (num, at (x, numW + 1.0f).translated (0.0f, 1.0f), juce::Justification::centredLeft, false);
    }
}

juce::String PitchBlock::shiftText (int shift)
{
    if (shift < 0)
        return juce::String::fromUTF8 ("\xe2\x88\x92") + juce::String (-shift);
    return shift == 0 ? juce::String ("0") : "+" + juce::String (shift);
}

PitchBlock::PitchBlock ()
    : linkPill ("LINK", theme::blue), masterPill ("MASTER", theme::textBright)
{
    keyCell.onChange = [this] (int i)
    {
        // Items run from shift -6 to 6, so item 3 reports -3 and item 6 reports 0.
        if (onKeyPicked)
            onKeyPicked (i - 6);
    };
    for (auto* pill : { &linkPill, &masterPill })
    {
        pill->setStyle (Pill::styleTile);
        pill->setFontSize (9.0f);
    }
    linkPill.onClick = [this]
    {
        if (onLinkToggled)
            onLinkToggled (!state.linked);
    };
    masterPill.onClick = [this]
    {
        if (onMasterKeyToggled)
            onMasterKeyToggled (!state.master);
    };
    addAndMakeVisible (keyCell);
    addAndMakeVisible (linkPill);
    addAndMakeVisible (masterPill);
    // Fills the list, tooltips and pills from the default state, so they agree with it before the
    // owner's first call.
    setKeyState (state);
}

PitchBlock::~PitchBlock () = default;

void PitchBlock::setKeyState (const KeyState& s)
{
    state = s;
    keyCell.state = s;
    juce::StringArray items;
    for (int i = -6; i <= 6; ++i)
        items.add (shiftedKeyText (s, i) + "   " + shiftText (i) + (i == 0 ? "   its own key" : ""));
    keyCell.setItems (items);
    keyCell.setTooltip (keyTooltip (s));
    linkPill.setTooltip (linkTooltip (s));
    masterPill.setTooltip (masterTooltip (s));
    // Shift 2 selects item 8; a shift beyond six either way has no item, so nothing is selected.
    keyCell.setSelectedIndex (std::abs (s.shift) < 7 ? s.shift + 6 : -1);
    // Without a key there is nothing to shift, so the cell takes no clicks until one is known.
    keyCell.setInterceptsMouseClicks (s.key >= 0, s.key >= 0);
    linkPill.setActive (s.linked);
    linkPill.setClickable (!s.master && !s.noKey);
    masterPill.setActive (s.master);
    masterPill.setFadedActive (s.master && !s.autoOn);
    keyCell.repaint ();
    repaint ();
}

void PitchBlock::setType (int t)
{
    if (t == type)
        return;
    type = t;
    // The edit window's row reads at the type floor.
    keyCell.captionFontHeight = t == 3 ? theme::kFloorFontHeight : SelectField::kCaptionFontHeight;
    for (auto* pill : { &linkPill, &masterPill })
        pill->setFontSize (t == 3 ? theme::kFloorFontHeight : 9.0f);
    const bool own = t == 0 || t == 3;
    if (own != keyCell.showOwnKey)
    {
        keyCell.showOwnKey = own;
        keyCell.repaint();
    }
    linkPill.setVisible (t != 2);
    masterPill.setVisible (t != 2);
    // Called directly because a new type moves the children even when the block keeps its size,
    // and JUCE calls resized for a change of size.
    resized ();
    repaint ();
}

void PitchBlock::setMasterColour (juce::Colour c)
{
    if (c != masterPill.getTint ())
        masterPill.setTint (c);
}

int PitchBlock::rowWidth (int t) noexcept
{
    switch (t)
    {
    case 0: return 109;
    case 1: return 81;
    case 2: return 44;
    case 3: return 146;
    default: return 0;
    }
}

void PitchBlock::resized ()
{
    const int h = getHeight ();
    const int c = (type == 1 || type == 2) ? 45 : 73;
    // One pixel wider than c, where the stacked pills start, so the cell and the pills share that
    // column.
    keyCell.setBounds (0, 0, c + 1, h);
    if (type == 2)
        return;
    if (type == 3)
    {
        // As wide as LINK and MASTER in the floor's type; the key takes the rest.
        const auto& f = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
        const auto wide = [&f] (const char* word) { return pixelWidth (f, word) + 6; };
        // The 2 makes up for the two shared columns: a block 146 wide with words taking 36 and 51
        // leaves k = 61. A block too narrow for the words gets a cell of width 0.
        const int lw = wide ("LINK"), mw = wide ("MASTER"), k = juce::jmax (0, getWidth() - lw - mw + 2);
        keyCell.setBounds (0, 0, k, h);
        linkPill.setBounds (k - 1, 0, lw, h);
        masterPill.setBounds (k + lw - 2, 0, mw, h);
        return;
    }
    // With h = 25, e is 12: LINK covers rows 0 to 12 and MASTER rows 12 to 24, sharing row 12.
    const int e = (h - 1) / 2;
    linkPill.setBounds (c, 0, 38, e + 1);
    masterPill.setBounds (c, e, 38, h - e);
}

void PitchBlock::paint (juce::Graphics& g)
{
    if (type == 2)
        return;
    g.setColour (theme::lineStrong);
    // The rules lie on the pixels the children share. JUCE paints children after their parent, so
    // a child that fills its edge covers them.
    g.fillRect (keyCell.getRight () - 1, 0, 1, getHeight ());
    if (type == 3)
        g.fillRect (linkPill.getRight () - 1, 0, 1, getHeight ());
    else
        g.fillRect (linkPill.getX (), linkPill.getBottom () - 1, linkPill.getWidth (), 1);
}
} // namespace kobu::ui
