/*
 * Lays out and paints a mixer channel strip and turns its own mouse gestures into callbacks.
 * Setters return early when nothing differs, pass the value on to the children and ask for a
 * repaint through changed(). resized() works out the geometry: fitRows() picks how many insert
 * slots the height allows, the column places the rows, and the rectangles it leaves behind are
 * shared by paint() and the mouse handlers. Fields the owner writes directly, such as slotRows or
 * closable, therefore take effect in the layout only after the next resized().
 */
#include "MixerStrip.h"

#include "look/Glyphs.h"
#include "look/Icons.h"
#include "look/LabelTables.h"
#include "look/Theme.h"
#include "mixer/ChannelTexts.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kBadgeWidth = 30;
constexpr int kStepperWidth = 34;
constexpr int kSoloWidth = 22;
constexpr int kLiveWidth = 44;
constexpr int kCloseWidth = 16;
constexpr int kLampWidth = 42;
constexpr int kVolumeCaptionHeight = 17;
// Every word of the strip reads at the type floor.
constexpr float kTextFont = theme::kFloorFontHeight;
constexpr float kInputFont = theme::kFloorFontHeight;
// The volume scale's labels, each in a box as high as its font: a tick
// nearer the last one drawn than that would run its label into it.
constexpr int kTickLabelWidth = 32, kTickLabelHeight = 16;
constexpr int kTickGap = kTickLabelHeight;

// Indexed by MixerStrip::Row, so the order has to follow the enum. The array size comes from
// kRowFaders: a new row without a label would leave a null pointer at the end.
const char* const kRowLabels[MixerStrip::kRowFaders] = { "HIGH", "MID", "LOW", "FILTER", "DLY", "REV", "DRV", "SC",
    "PAN" };

/** The effect colour of the send rows; the others take the strip colour. */
juce::Colour rowColour (int row, juce::Colour strip)
{
    switch (row)
    {
        case MixerStrip::Delay: return theme::fxDelay;
        case MixerStrip::Reverb: return theme::fxReverb;
        case MixerStrip::Drive: return theme::fxClipper;
        case MixerStrip::Sidechain: return theme::fxSidechain;
        default: return strip;
    }
}

// The rows that rest in the middle of their fader: Row values 0 to 3 and 8. The comparison leans
// on the enum order, so a send row inserted before Filter would be centred too.
bool centredRow (int row) { return row <= MixerStrip::Filter || row == MixerStrip::Pan; }

juce::Colour kindColour (int kind)
{
    switch (kind)
    {
        case ModeLoop: return theme::cyan;
        case ModeOneShot: return theme::olive;
        case ModeSlice: return theme::teal;
        case ModeSynth: return theme::amber;
        default: return theme::green;
    }
}
} // namespace

void drawEdges (juce::Graphics& g, juce::Rectangle<int> b, juce::Colour colour, bool rightEdge)
{
    g.setColour (theme::adapt (colour));
    g.fillRect (b.getX(), b.getY(), b.getWidth(), 1);
    g.fillRect (b.getX(), b.getY(), 1, b.getHeight());
    if (rightEdge)
        g.fillRect (b.getRight() - 1, b.getY(), 1, b.getHeight());
}

// The inserts and input controls are added hidden, which matches inputRows starting false;
// resized() and showInputRows() show them later.
MixerStrip::MixerStrip (juce::Colour c)
    : wave (c), pitch (-24.0f, 24.0f, 0.05f, theme::blue), volume (c), instrument (c), stepper (c, 0), stripColour (c)
{
    wave.mode = MiniWave::Peaks;
    wave.tone = 1;
    wave.setOpaque (true);
    wave.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (wave);

    for (int row = 0; row < kRowFaders; ++row)
    {
        auto& f = rowFaders[(size_t) row];
        f = std::make_unique<HFader> (kRowLabels[row], rowColour (row, c));
        f->setStyle (1);
        f->setFontHeight (kTextFont);
        f->setFramed (true);
        f->setTextColour (theme::text);
        if (centredRow (row))
        {
            f->setCentred (1);
            f->setValue (0.5f, false);
        }
        addAndMakeVisible (*f);
    }
    rowFaders[Pan]->valueText = panText;

    pitch.setCaption (2, "PITCH");
    pitch.captionFontHeight = pitch.editorFontHeight = kTextFont;
    pitch.textFromValue = pitchText;
    pitch.hasDefault = true;
    pitch.defaultValue = 0.0f;
    pitch.setValue (0.0f, false);
    addAndMakeVisible (pitch);

    for (auto& slot : inserts)
    {
        slot = std::make_unique<InsertSlot>();
        addChildComponent (*slot);
    }

    for (auto* pill : { &solo, &mute, &play })
    {
        pill->setStyle (Pill::styleTile);
        pill->setFontSize (kTextFont);
    }
    play.setGlyph (Pill::glyphPlayOutline);
    play.setSolidWhenActive (true);
    play.setTint (c);
    addAndMakeVisible (solo);
    addAndMakeVisible (mute);
    addAndMakeVisible (play);

    volume.captionFontHeight = kTextFont;
    volume.setCaption ("VOL", kVolumeCaptionHeight);
    addAndMakeVisible (volume);

    inputChoice.setFontHeight (kInputFont);
    inputChoice.onChange = [this] (int index)
    {
        updateInputText();
        if (onInputChosen)
            onInputChosen (index);
    };
    inputGain.setStyle (1);
    inputGain.setFontHeight (kTextFont);
    inputGain.setFramed (true);
    inputGain.setCentred (1);
    inputGain.setTextColour (theme::text);
    inputGain.setValue (0.5f, false);
    inputGain.valueText = inputGainText;
    // Maps the fader's 0..1 to decibels around the middle: 0.75 gives (0.75 - 0.5) * 48 = +12 dB,
    // 0 gives -24 and 1 gives +24. The clamp holds that range for values outside 0..1.
    inputGain.onChange = [this] (float v)
    {
        if (onInputGain)
            onInputGain ((juce::jlimit (0.0f, 1.0f, v) - 0.5f) * 48.0f);
    };
    // Writes value directly, which runs no onChange, then repaints and reports 0 dB itself, so the
    // owner gets a single call for the reset.
    inputGain.onDoubleClick = [this]
    {
        inputGain.value = 0.5f;
        inputGain.repaint();
        if (onInputGain)
            onInputGain (0.0f);
    };
    liveButton.setFontHeight (kTextFont);
    // Asks for the opposite of liveOn but leaves liveOn alone, as the owner writes it. Two clicks
    // before that write ask for the same state twice.
    liveButton.onClick = [this]
    {
        if (onLive)
            onLive (! liveOn);
    };
    lamp.onClick = [this]
    {
        if (onLampClick)
            onLampClick();
    };
    addChildComponent (inputChoice);
    addChildComponent (inputGain);
    addChildComponent (liveButton);
    addChildComponent (lamp);

    instrument.framed = true;
    instrument.compact = true;
    instrument.compactFontHeight = kTextFont;
    addAndMakeVisible (instrument);
    stepper.split = true;
    stepper.arrowWidth = 10;
    stepper.arrowHeight = 12;
    stepper.resized();
    addAndMakeVisible (stepper);
}

MixerStrip::~MixerStrip() = default;

// Counts the strip's own repaint requests; those that setters make on a child, such as
// wave.repaint(), are not included.
void MixerStrip::changed()
{
    ++repaints;
    repaint();
}

// Trades insert slots for fader height. The slot count drops to 4, then with input rows to 2, then
// to 0, stopping as soon as left() reaches kFaderMinimum. Height 500 with 6 slots and no inputs
// leaves 500 - 108 - 280 = 112, too little, so 4 slots give 148. Height 480 with inputs goes
// through 56 and 92 to 128 at 2 slots. When even 0 slots is not enough, faderHeight is returned as
// it is, possibly negative, with faderFits false.
MixerStrip::Budget MixerStrip::fitRows (int height, int wanted, bool withInputs)
{
    Budget b;
    b.waveHeight = height < 600 ? 36 : 52;
    // The two totals differ by 36, two input rows of 18 px; a slot costs the same 18, one more
    // than kRowHeight. They have to change together with the rows resized() adds.
    const int fixed = b.waveHeight + (withInputs ? 280 : 244);
    int slots = std::max (wanted, 0);
    auto left = [&] { return height - 18 * slots - fixed; };
    if (left() < kFaderMinimum)
        slots = std::min (slots, 4);
    if (left() < kFaderMinimum && withInputs)
        slots = std::min (slots, 2);
    if (left() < kFaderMinimum)
        slots = 0;
    b.slotsShown = slots;
    b.faderHeight = left();
    b.faderFits = b.faderHeight >= kFaderMinimum;
    return b;
}

// ---- state ----------------------------------------------------------------------------

void MixerStrip::setChannel (int n, const juce::String& newName, int newKind, const juce::String& newSubtitle)
{
    // Leaving the EXTRA look bypasses the comparison below: setExtra() keeps name, kind and
    // subtitle, so equal arguments could otherwise match and leave the instrument, stepper and
    // play hidden. resized() follows the clearing of extra and closable because the button and
    // input rows depend on them.
    if (extra)
    {
        extra = false;
        closable = false;
        instrument.setVisible (true);
        stepper.setVisible (true);
        play.setVisible (true);
        pitch.setColour (theme::blue);
        pitch.setLocked (false);
        liveButton.setTint (theme::mint);
        resized();
        changed();
    }
    else if (n == number && newName == name && newKind == kind && newSubtitle == subtitle)
        return;
    number = n;
    name = newName;
    kind = newKind;
    subtitle = newSubtitle;
    instrument.setNames (name, subtitle);
    const auto mode = kind == ModeSynth ? MiniWave::History : (kind == ModeKit ? MiniWave::Pads : MiniWave::Peaks);
    if (mode != wave.mode)
    {
        wave.mode = mode;
        wave.repaint();
    }
    changed();
}

void MixerStrip::setExtra (int n)
{
    if (extra && n == number)
        return;
    number = n;
    extra = true;
    instrument.setVisible (false);
    stepper.setVisible (false);
    play.setVisible (false);
    pitch.setColour (theme::textDim);
    pitch.setLocked (true);
    if (wave.mode != MiniWave::History)
    {
        wave.mode = MiniWave::History;
        wave.repaint();
    }
    wave.setLabel ({});
    liveButton.setTint (theme::liveInput);
    setColour (theme::liveInput);
    // Set before showInputRows(), whose layout then includes the close cell. If the input rows
    // were showing already, that call returns early, so resized() runs here as well to add the
    // cell and drop play from the button row.
    closable = true;
    showInputRows (true);
    resized();
    changed();
}

// The children hold their own copies of the colour, so each is rewritten and repainted where it
// differs. Send rows take their effect colour from rowColour() whatever c is.
void MixerStrip::setColour (juce::Colour c)
{
    if (c == stripColour)
        return;
    stripColour = c;
    auto recolour = [] (juce::Colour& member, juce::Colour to, juce::Component& child)
    {
        if (member != to)
        {
            member = to;
            child.repaint();
        }
    };
    recolour (wave.colour, c, wave);
    recolour (instrument.colour, c, instrument);
    recolour (stepper.colour, c, stepper);
    recolour (volume.colour, c, volume);
    play.setTint (c);
    for (int row = 0; row < kRowFaders; ++row)
        recolour (rowFaders[(size_t) row]->colour, rowColour (row, c), *rowFaders[(size_t) row]);
    changed();
}

// Shows or hides the four input controls along with their two rows. The layout has to run again
// since the rows cost 36 px and can push slots out: at height 500 with 6 wanted, the slots shown
// fall from 4 to 2.
void MixerStrip::showInputRows (bool show)
{
    if (show == inputRows)
        return;
    inputRows = show;
    for (juce::Component* c : { static_cast<juce::Component*> (&inputChoice), static_cast<juce::Component*> (&inputGain),
             static_cast<juce::Component*> (&liveButton), static_cast<juce::Component*> (&lamp) })
        c->setVisible (show);
    resized();
    changed();
}

void MixerStrip::setVolumeLabel (const juce::String& text)
{
    if (text == volumeLabel)
        return;
    volumeLabel = text;
    volume.setCaption (text.isEmpty() ? juce::String ("VOL") : text, kVolumeCaptionHeight);
}

void MixerStrip::setScaleTicks (const std::vector<Tick>& newTicks)
{
    // The sizes are compared first because this form of std::equal reads as many old ticks as the
    // new list holds. Positions must match exactly.
    const bool same = newTicks.size() == ticks.size()
                      && std::equal (newTicks.begin(), newTicks.end(), ticks.begin(),
                          [] (const Tick& a, const Tick& b) { return a.position == b.position && a.label == b.label; });
    if (same)
        return;
    ticks = newTicks;
    changed();
}

// Depends on the field's width, so it runs after the input row's layout as well as on a new
// choice. The name is cut at its first separator if it is wider than the field less 16 px; a name
// that fits or has no separator sets an empty shown text.
void MixerStrip::updateInputText()
{
    const int i = inputChoice.selectedIndex;
    // The owner fills items and inputNames separately, so the index is checked against both.
    if (i < 0 || i >= inputChoice.items.size() || i >= inputNames.size())
    {
        inputChoice.setShownText ({});
        return;
    }
    const auto full = inputNames[i];
    const int cut = full.indexOf (dotSeparator());
    const auto shortText = cut < 0 ? full : full.substring (0, cut);
    const bool fits = inputChoice.getWidth() - 16 >= pixelWidth (theme::mono (kInputFont, juce::Font::bold), full);
    inputChoice.setShownText (fits || shortText == full ? juce::String() : shortText);
}

// ---- layout -------------------------------------------------------------------------------

void MixerStrip::resized()
{
    fit = fitRows (getHeight(), slotRows, inputRows);
    column.items.clear();
    column.vertical = 1;
    column.nextRule = false;
    column.nextGap = 0;
    column.nextNoRule = false;

    column.add (nullptr, kTitleHeight);
    if (inputRows)
    {
        // Remembered because a nullptr row has no component to find it by; inputRow and gainRow
        // place their children in these two cells further down.
        inputRowIndex = (int) column.items.size();
        column.nextRule = true;
        column.add (nullptr, kRowHeight);
        column.add (nullptr, kRowHeight);
    }
    for (int row = 0; row < Pan; ++row)
    {
        column.nextRule = row == High || row == Delay;
        column.add (rowFaders[(size_t) row].get(), kRowHeight);
    }
    column.nextRule = true;
    column.add (&pitch, kRowHeight);
    for (int i = 0; i < kSlots; ++i)
    {
        const bool shown = i < fit.slotsShown;
        inserts[(size_t) i]->setVisible (shown);
        if (! shown)
            continue;
        column.nextRule = i == 0;
        column.add (inserts[(size_t) i].get(), kRowHeight);
    }
    column.nextRule = true;
    column.add (rowFaders[Pan].get(), kRowHeight);
    // The index moves with the rows above it: without inputs and with 6 slots it is 1 + 8 + 1 + 6
    // + 1 = 17, with inputs and 2 slots it is 15.
    buttonsRowIndex = (int) column.items.size();
    column.add (nullptr, kButtonsHeight);
    column.add (&wave, fit.waveHeight);
    column.add (&volume, 0, true);
    column.layout (getLocalBounds());

    buttonsRow.items.clear();
    if (extra)
        buttonsRow.add (&solo, 0, true).add (&mute, 0, true);
    else
        buttonsRow.add (&solo, kSoloWidth).add (&mute, kSoloWidth).add (&play, 0, true);
    buttonsRow.layout (column.cell (buttonsRowIndex));

    // Emptied first, so that a strip without input rows or a close cell keeps no old hit area.
    closeArea = {};
    if (inputRows)
    {
        inputRow.items.clear();
        inputRow.add (&inputChoice, 0, true).add (&liveButton, kLiveWidth);
        if (closable)
            inputRow.add (nullptr, kCloseWidth);
        inputRow.layout (column.cell (inputRowIndex));
        // Replaces the bounds the layout has just given the field with ones 2 px inside the cell.
        // It has to come before updateInputText(), which measures that width.
        inputChoice.setBounds (inputRow.cell (0).reduced (2));
        if (closable)
            closeArea = inputRow.cell (2).reduced (1);
        gainRow.items.clear();
        gainRow.add (&inputGain, 0, true).add (&lamp, kLampWidth);
        gainRow.layout (column.cell (inputRowIndex + 1));
        updateInputText();
    }

    const auto t = column.cell (0);
    badge = { t.getX() + 1, t.getY() + 1, kBadgeWidth, t.getHeight() - 2 };
    titleText = { t.getX() + 28, t.getY() + 1, std::max (t.getWidth() - 29, 0), t.getHeight() - 2 };
    // Splits the title into two lines with 1 px between them for the rule paint() draws. With
    // titleText 33 high, half and rest are both 16: the rule takes the pixel at offset 16 and
    // subtitleArea begins at 17.
    const int half = (titleText.getHeight() - 1) / 2;
    const int rest = std::max (titleText.getHeight() - half - 1, 0);
    instrument.setBounds (titleText.getX() - 1, titleText.getY() - 1, titleText.getWidth() + 2, std::max (half, 0) + 2);
    stepper.setBounds (titleText.getRight() - kStepperWidth, titleText.getY() + half, kStepperWidth + 1, rest + 2);
    subtitleArea = { titleText.getX(), titleText.getY() + half + 1,
        extra ? titleText.getWidth() : std::max (titleText.getWidth() - kStepperWidth, 0), rest };

    // Makes the first shown slot whose state is 0 the addable one and clears the flag on the other
    // shown slots. This runs with the layout, so a slot whose state changes needs another
    // resized().
    bool addableGiven = false;
    for (int i = 0; i < fit.slotsShown; ++i)
    {
        auto& slot = *inserts[(size_t) i];
        const bool first = ! addableGiven && slot.state == 0;
        addableGiven = addableGiven || first;
        slot.setAddable (first);
    }
}

// ---- painting ------------------------------------------------------------------------------

void MixerStrip::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    column.paintRules (g);
    buttonsRow.paintRules (g);
    if (inputRows)
    {
        inputRow.paintRules (g);
        gainRow.paintRules (g);
        if (closable && ! closeArea.isEmpty())
        {
            // Hover is asked for at paint time, so the cross changes colour only when the box is
            // repainted; mouseMove() asks for that.
            const bool over = closeArea.contains (getMouseXYRelative()) && isMouseOver();
            drawCross (g, closeArea.withSizeKeepingCentre (7, 7).toFloat(), over ? theme::textBright : theme::text);
        }
    }

    const auto c = theme::adapt (stripColour);
    if (selected)
    {
        g.setColour (c);
        g.fillRect (badge);
    }
    g.setColour (selected ? theme::onAccent : c);
    if (extra)
    {
        const auto text = "E" + juce::String (number);
        float size = kTextFont;
        for (const float s : { 16.0f, 15.0f })
            if (pixelWidth (theme::font (s, juce::Font::bold), text) <= badge.getWidth() - 2)
            {
                size = s;
                break;
            }
        g.setFont (theme::font (size, juce::Font::bold));
        g.drawText (text, badge, juce::Justification::centred, false);
    }
    else
    {
        g.setFont (theme::font (number < 10 ? 16.0f : 15.0f, juce::Font::bold));
        g.drawText (juce::String (number), badge, juce::Justification::centred, false);
    }

    g.setColour (theme::line);
    g.fillRect (badge.getRight(), badge.getY(), 1, badge.getHeight());
    g.fillRect (titleText.getX(), subtitleArea.getY() - 1, titleText.getWidth(), 1);

    // The range test on kind below also guards the index into modeLabel, so a kind outside
    // ModeLoop to ModeKit gets no caption.
    const auto labelArea = kindArea();
    if (extra)
    {
        g.setColour (c);
        g.setFont (theme::font (kTextFont, juce::Font::bold));
        g.drawText ("EXTRA " + juce::String (number), instrument.getBounds().reduced (6, 0),
            juce::Justification::centredLeft, true);
        theme::caption (g, "INPUT", labelArea, theme::textDim, juce::Justification::centredLeft, kTextFont);
    }
    else if (kind >= ModeLoop && kind <= ModeKit)
        theme::caption (g, modeLabel[kind], labelArea, kindColour (kind), juce::Justification::centredLeft, kTextFont);

    drawnTickYs.clear();
    if (! ticks.empty())
    {
        // Works out the fader's travel inside its bounds. For a fader 298 px high, ch is 296, top
        // 18, travel 296 - 18 - 10 = 268 and y0 lies 24 px below the fader's top. Position 1 lands
        // on y0 and position 0 268 px below it. The lower limit keeps travel at 1 when there is no
        // room.
        const auto f = volume.getBounds();
        const int ch = std::max (f.getHeight() - 2, 0);
        const int top = std::min (ch, 18);
        const int travel = std::max (ch - top - 10, 1);
        const int y0 = top + (ch - top - travel) / 2 + f.getY() + 1;
        const int xr = (std::max (f.getWidth() - 2, 0) - 21) / 2 + f.getX();
        g.setFont (theme::mono (kTextFont));
        for (const auto& tick : ticks)
        {
            const int y = y0 + travel - (int) std::nearbyint (travel * tick.position);
            // Compares with the last tick drawn, not the last in the list, so the list order
            // decides which ticks survive. With ticks every 5 px, those at 5, 10 and 15 are
            // skipped and the one at 20 is drawn.
            if (! drawnTickYs.empty() && std::abs (y - drawnTickYs.back()) <= kTickGap)
                continue;
            drawnTickYs.push_back (y);
            g.setColour (theme::line);
            g.fillRect (xr - 5, y, 4, 1);
            g.setColour (theme::textDim);
            g.drawText (tick.label,
                juce::Rectangle<int> (xr - 7 - kTickLabelWidth, y - kTickLabelHeight / 2, kTickLabelWidth, kTickLabelHeight),
                juce::Justification::centredRight, false);
        }
    }
}

// Drawn after the children, because their bounds reach the strip's border and would cover the
// lines.
void MixerStrip::paintOverChildren (juce::Graphics& g) { drawEdges (g, getLocalBounds(), stripColour, rightEdge); }

// ---- mouse -----------------------------------------------------------------------------------

void MixerStrip::mouseMove (const juce::MouseEvent& e)
{
    if (! closable || ! inputRows)
        return;
    setMouseCursor (closeArea.contains (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                          : juce::MouseCursor::NormalCursor);
    repaint (closeArea);
}

void MixerStrip::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const auto p = e.getPosition();
    if (closable && inputRows && closeArea.contains (p))
    {
        // onRemove may delete the strip, so it is posted and runs after this handler has returned.
        // The weak reference is null if the strip went away in the meantime, and then nothing is
        // called.
        juce::MessageManager::callAsync ([safe = juce::WeakReference<MixerStrip> (this)]
        {
            if (safe != nullptr && safe->onRemove)
                safe->onRemove();
        });
        return;
    }
    if (! column.cell (0).contains (p))
        return;
    // A double click arrives as two releases: the first, with count 1, reports onTitleClick and
    // the second onTitleDoubleClick. On an EXTRA strip the second reports nothing.
    if (e.getNumberOfClicks() < 2)
    {
        if (onTitleClick)
            onTitleClick();
    }
    else if (! extra && onTitleDoubleClick)
        onTitleDoubleClick();
}
} // namespace kobu::ui
