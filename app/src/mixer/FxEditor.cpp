/*
 * Builds, lays out and runs the pop-over that edits one insert effect in a channel's rack. rebuild
 * reads the slot's kind, turns its parameter specs into face controls, loads their values,
 * attaches handlers that write to the slot, and then sizes the editor. After that the rack is the
 * shared state: handlers store into it at once, and the timer reads it back into the knobs,
 * choices, meters and key row. The params and controls lists run in parallel, so one index serves
 * both lists and the slot's parameters. onClose may delete the editor, so no member is touched
 * after it is called.
 */
#include "mixer/FxEditor.h"

#include "common/KeyPresses.h"
#include "look/Icons.h"
#include "look/Knob.h"
#include "look/SelectField.h"
#include "look/Theme.h"

#include "kobu/Engine.h"
#include "kobu/fx/Rack.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
// About 24 ticks a second, at which the editor polls the rack.
constexpr int kTimerMs = 41;
constexpr int kColumns = 4;
// Four of these make 304 px, which with the 18 px added in rebuild gives exactly kWidth, 322.
constexpr int kColumnWidth = 76;
constexpr int kRowHeight = 70;
constexpr int kTuneMeterHeight = 64;
constexpr int kGrHeight = 26;
// Index of the parameter holding the switched-off keys as a 12-bit mask, stored as a float. It
// comes right after the seven that shownCount lets through, so it never gets a control of its own.
constexpr int kNotesOffParam = 7;
/** The line under TUNE's key row that holds its hint or latency. */
constexpr int kHintHeight = 18;
constexpr int kKeyRowHeight = 30;
/** Every word the editor draws is at the type floor. */
constexpr float kText = theme::kFloorFontHeight;

const juce::Font& plainText() { return theme::mono (kText); }
const juce::Font& boldText() { return theme::mono (kText, juce::Font::bold); }

/** The parameters the editor shows: TUNE's NOTES OFF lives in the key row. */
int shownCount (int kind)
{
    const int count = fxParamSpecs (kind).count;
    return kind == FxTune ? juce::jmin (count, 7) : count;
}

/** A parameter holding a whole number, rounded into lo..hi; lo for a value
    that is not a number. */
int wholeIn (float value, int lo, int hi)
{
    // Tested first because clamping does not remove a NaN, and rounding one to an integer has no
    // defined result.
    if (! std::isfinite (value))
        return lo;
    return (int) std::lround (juce::jlimit ((float) lo, (float) hi, value));
}

// Twelve bits, one per pitch class, so 0 to 4095; a float holds all of these exactly.
int roundedMask (float value) { return wholeIn (value, 0, 4095); }
} // namespace

// ---- tuner -------------------------------------------------------------------------------------

TuneMeter::TuneMeter() { setOpaque (true); }
TuneMeter::~TuneMeter() = default;

juce::String TuneMeter::pitchName (int pitchClass)
{
    static const char* const kNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The second modulo brings negative remainders back into the table: -1 gives (-1 + 12) % 12 =
    // 11, "B".
    return kNames[((pitchClass % 12) + 12) % 12];
}

// Integer division changes the octave at C: 59 gives 59 / 12 - 1 = 3, so B3, and 60 starts octave
// 4. This holds for notes from 0 up; refreshTuning treats negative ones as no pitch and does not
// pass them here.
juce::String TuneMeter::noteText (int note) { return pitchName (note % 12) + juce::String (note / 12 - 1); }

juce::Colour TuneMeter::needleColour (float c)
{
    const float a = std::abs (c);
    // Both limits are inclusive on the calmer side: exactly 5 cents is still mint and exactly 25
    // is still bright.
    return a <= 5.0f ? theme::mint : a > 25.0f ? theme::amber : theme::textBright;
}

// Every width and height is floored at zero, so a tiny component gives empty areas rather than
// negative ones. At 320 px wide the note takes 8..72, the gap 6, and the scale 78..312, which
// leaves 8 px at the right.
TuneMeter::Areas TuneMeter::areasFor (int w, int h)
{
    Areas a;
    const int lw = juce::jmin (juce::jmax (w - 16, 0), 64);
    a.note = { 8, 4, lw, juce::jmax (h - 8, 0) };
    const int rem = juce::jmax (w - 16, 0) - lw;
    const int gap = juce::jmin (rem, 6);
    const int sx = 8 + lw + gap;
    const int sw = rem - gap;
    // The offset on a line over the scale, the scale's ends and the target
    // on a line under it, each a line of the floor's type: the needle and
    // the ticks stay between them.
    const int line = (int) std::ceil (kText) + 2;
    a.offset = { sx, 4, juce::jmin (sw, 56), line };
    // Never above the offset line's bottom, so the scale's height cannot go negative when the
    // meter is too low for all three lines.
    const int under = juce::jmax (h - 4 - line, a.offset.getBottom());
    a.scale = { sx, a.offset.getBottom(), sw, under - a.offset.getBottom() };
    // Each end label takes at most a third of the scale, which leaves the target at least the
    // middle third.
    const int end = juce::jmin (sw / 3, pixelWidth (plainText(), "+50") + 2);
    a.low = { sx, under, end, line };
    a.high = { sx + sw - end, under, end, line };
    a.target = { sx + end, under, juce::jmax (sw - 2 * end, 0), line };
    return a;
}

void TuneMeter::paint (juce::Graphics& g)
{
    const auto a = areasFor (getWidth(), getHeight());
    g.fillAll (theme::well);

    g.setFont (theme::font (26.0f, juce::Font::bold));
    g.setColour (noPitch ? theme::textDim : theme::textBright);
    g.drawText (noPitch ? juce::String::fromUTF8 ("\xe2\x80\x93") : note, a.note, juce::Justification::centredLeft, false);

    const int sx = a.scale.getX();
    const int sw = a.scale.getWidth();
    const int cy = a.scale.getCentreY();
    g.setColour (theme::line);
    g.fillRect (sx, cy, sw, 1);
    for (int t = -50; t <= 50; t += 10)
    {
        // Maps -50..+50 to the first and last pixel of the scale, hence sw - 1. With sx 78 and sw
        // 234, t = 0 lands on floor(116.5 + 78) = 194. The needle below uses the same mapping, so
        // it lines up with the ticks.
        const int x = (int) std::floor ((float) (t + 50) / 100.0f * (float) (sw - 1) + (float) sx);
        const int len = t == 0 ? 14 : 6;
        g.setColour (t == 0 ? theme::text : theme::line);
        g.fillRect (x, cy - len / 2, 1, len);
    }
    g.setFont (plainText());
    g.setColour (theme::textDim);
    g.drawText ("-50", a.low, juce::Justification::centredLeft, false);
    g.drawText ("+50", a.high, juce::Justification::centredRight, false);

    if (! noPitch)
    {
        const auto c = needleColour (cents);
        g.setColour (c);
        // Only the needle is clamped; the text shows the real offset. At 63 cents the needle rests
        // on the right end while the read-out says +63.
        const float clamped = juce::jlimit (-50.0f, 50.0f, cents);
        // Two pixels wide and starting one to the left, so at 0 cents its right pixel covers the
        // centre tick.
        g.fillRect ((int) std::floor ((float) (sw - 1) * (clamped + 50.0f) / 100.0f + (float) sx) - 1, a.scale.getY() + 2, 2,
                    juce::jmax (a.scale.getHeight() - 4, 0));
        g.setFont (boldText());
        g.drawText ((cents >= 0.0f ? "+" : "") + juce::String ((int) std::lround (cents)) + juce::String::fromUTF8 ("\xc2\xa2"),
                    a.offset, juce::Justification::centredLeft, false);
    }
    g.setFont (plainText());
    g.setColour (theme::text);
    g.drawText (juce::String::fromUTF8 ("\xe2\x86\x92 ") + (noPitch ? juce::String() : target), a.target,
                juce::Justification::centred, false);
}

// ---- face --------------------------------------------------------------------------------------

FxFace::FxFace (juce::Colour c) : colour (c) { addChildComponent (tuneMeter); }
FxFace::~FxFace() = default;

int FxFace::stepsOf (const Param& p)
{
    // Rounding absorbs float error in the division. The result picks the control: 0 a knob, 1 a
    // toggle, 2 or more a choice with one item more than there are steps.
    return p.step > 0.0f ? (int) std::lround ((p.maxValue - p.minValue) / p.step) : 0;
}

juce::String FxFace::valueText (float v, const juce::String& unit)
{
    // Percent parameters are held as fractions, so 0.7 reads "70%".
    if (unit == "%")
        return juce::String ((int) std::lround (v * 100.0f)) + "%";
    // The decimal is decided on the unrounded value, so 9.97 still takes one and reads "10.0".
    return juce::String (v, std::abs (v) < 10.0f ? 1 : 0) + unit;
}

// Destroys the old controls, so a control pointer fetched earlier is dangling afterwards. The new
// ones are bare: choices have no items and nothing is connected until rebuild fills them in.
void FxFace::setParams (std::vector<Param> newParams, int newMeter)
{
    for (auto& c : controls)
        removeChildComponent (c.get());
    controls.clear();
    params = std::move (newParams);
    meter = newMeter;
    tuneMeter.setVisible (meter == meterTuning);

    for (const auto& p : params)
    {
        const int steps = stepsOf (p);
        std::unique_ptr<juce::Component> control;
        if (steps == 1)
        {
            auto pill = std::make_unique<Pill> (p.name, colour);
            pill->setStyle (Pill::styleTile);
            pill->setFontSize (kText);
            // Starts from the default; rebuild then replaces this with the slot's own value.
            pill->setActive (p.defaultValue >= p.maxValue);
            control = std::move (pill);
        }
        else if (steps >= 2)
        {
            auto field = std::make_unique<SelectField> (colour);
            field->setFontHeight (kText);
            control = std::move (field);
        }
        else
        {
            auto knob = std::make_unique<Knob> (p.name, p.minValue, p.maxValue, p.defaultValue, colour);
            // Only a range with zero strictly inside counts: -12..12 is bipolar, -24..0 is not.
            knob->setBipolar (p.minValue < 0.0f && p.maxValue > 0.0f);
            knob->setLabelBelow (false);
            knob->captionHeight = kText;
            // Copied so that the read-out owns its unit and does not refer into params, which the
            // next setParams replaces.
            const auto unit = p.unit;
            knob->textFromValue = [unit] (float v) { return valueText (v, unit); };
            control = std::move (knob);
        }
        addAndMakeVisible (*control);
        controls.push_back (std::move (control));
    }
    resized();
    repaint();
}

int FxFace::widestText (size_t i) const
{
    // An index without a control measures as 0, so it never widens a column.
    if (i >= params.size() || i >= controls.size())
        return 0;
    const auto& p = params[i];
    int widest = 0;
    if (auto* field = dynamic_cast<const SelectField*> (controls[i].get()))
    {
        for (const auto& item : field->items)
            widest = juce::jmax (widest, pixelWidth (plainText(), item));
    }
    else if (dynamic_cast<const Pill*> (controls[i].get()) != nullptr)
    {
        widest = pixelWidth (boldText(), p.name);
    }
    else
    {
        // The caption, and the read-out at the ends, the default and where
        // a value below 10 takes a decimal ("-9.9dB" is wider than "-60dB").
        widest = pixelWidth (boldText(), p.name);
        for (const float v : { p.minValue, p.maxValue, p.defaultValue, -9.9f, 9.9f })
            if (v >= p.minValue && v <= p.maxValue)
                widest = juce::jmax (widest, pixelWidth (plainText(), valueText (v, p.unit)));
    }
    return widest;
}

int FxFace::columnWidth (int column) const
{
    int width = kColumnWidth;
    // Walks down one column of the grid: column 1 holds controls 1, 5, 9 and so on.
    for (size_t i = (size_t) column; i < controls.size(); i += kColumns)
    {
        // A knob is 4 px narrower than its column, a choice or toggle 12;
        // a field's text keeps 4 px either side.
        const bool stepped = stepsOf (params[i]) >= 1;
        // The allowances match the insets in resized. A 64 px text needs 84 px as a choice or
        // toggle and so widens the column, but 70 px as a knob, which fits the standard 76.
        width = juce::jmax (width, widestText (i) + (stepped ? 12 + 8 : 4 + 2));
    }
    return width;
}

int FxFace::gridWidth() const
{
    int width = 0;
    for (int c = 0; c < kColumns; ++c)
        width += columnWidth (c);
    return width;
}

// Places the meter strip on top and the grid below it. The column widths depend on the choices'
// items, so this must run again once those are set; rebuild does that.
void FxFace::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    int top = 0;
    // Cleared first, so the gain-reduction meter's area stays empty for the other kinds.
    grArea = {};
    if (meter == meterTuning)
    {
        tuneMeter.setBounds (0, 0, w, juce::jmin (h, kTuneMeterHeight));
        top = juce::jmin (h, kTuneMeterHeight);
    }
    else if (meter == meterGainReduction)
    {
        grArea = { 0, 0, w, juce::jmin (h, kGrHeight) };
        top = juce::jmin (h, kGrHeight);
    }
    if (meter != meterNone && top < h)
        ++top;

    // Each column measured once, the grid centred.
    int columnW[kColumns] {}, columnX[kColumns] {};
    int gridW = 0;
    for (int c = 0; c < kColumns; ++c)
    {
        columnX[c] = gridW;
        columnW[c] = columnWidth (c);
        gridW += columnW[c];
    }
    // On a 320 px face with four standard columns this is (320 - 304) / 2 = 8.
    const int x0 = (w - gridW) / 2;
    for (size_t i = 0; i < controls.size(); ++i)
    {
        // Filled row by row: control 5 goes to column 1 of row 1.
        const int column = (int) i % kColumns;
        const int row = (int) i / kColumns;
        const int x = x0 + columnX[column];
        const int cw = columnW[column];
        const int y = top + kRowHeight * row;
        if (stepsOf (params[i]) >= 1)
            controls[i]->setBounds (x + 6, y + 29, cw - 12, 24);
        else
            controls[i]->setBounds (x + 2, y + 8, cw - 4, 66);
    }
}

void FxFace::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (theme::surface);
    g.setColour (theme::line);
    if (meter == meterGainReduction)
        g.fillRect (0, kGrHeight, w, 1);
    else if (meter == meterTuning)
        g.fillRect (0, kTuneMeterHeight, w, 1);
    if (meter != meterGainReduction || grArea.isEmpty())
        return;

    const int x = grArea.getX();
    const int y = grArea.getY();
    const int mw = grArea.getWidth();
    const int mh = grArea.getHeight();
    const int captionWidth = juce::jmin (mw - 16, pixelWidth (boldText(), "GR") + 6);
    theme::caption (g, "GR", { x + 8, y + 4, captionWidth, mh - 8 }, theme::textDim, juce::Justification::centredLeft, kText);
    const int rest = juce::jmax (mw - 16 - captionWidth, 0);
    // Room for a full-scale reading is reserved whatever the value, so the bar keeps its length as
    // the number changes.
    const int valueWidth = juce::jmin (rest, pixelWidth (boldText(), "-24.0dB") + 4);
    const juce::Rectangle<int> bar (x + 8 + captionWidth, y + 7, rest - valueWidth, mh - 14);
    g.setColour (theme::well);
    g.fillRect (bar);
    // The reduction grows leftwards from the bar's right end; 24 dB fills it.
    const int n = (int) std::lround ((float) bar.getWidth() * juce::jlimit (0.0f, 1.0f, -grDb / 24.0f));
    g.setColour (theme::adapt (theme::fxCompressor));
    g.fillRect (bar.getRight() - n, bar.getY(), n, bar.getHeight());
    g.setColour (theme::textBright);
    g.setFont (boldText());
    g.drawText (juce::String (grDb, 1) + "dB", juce::Rectangle<int> (bar.getRight(), y + 4, valueWidth, mh - 8),
                juce::Justification::centredRight, false);
}

// ---- key row -----------------------------------------------------------------------------------

FxEditor::NotesRow::NotesRow() = default;
FxEditor::NotesRow::~NotesRow() = default;

juce::Range<int> FxEditor::NotesRow::keySpan (int i) const
{
    const int w = juce::jmax (getWidth() - 12, 0);
    // Multiplying before dividing spreads the leftover pixels, and neighbours share an edge, so
    // there are no gaps. In a 320 px row w is 308: key 0 spans 6..31, key 1 spans 31..57 and the
    // last ends at 314.
    return { 6 + w * i / 12, 6 + w * (i + 1) / 12 };
}

void FxEditor::NotesRow::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const auto p = e.getPosition();
    if (p.y < 0 || p.y >= juce::jmax (getHeight(), 0))
        return;
    for (int i = 0; i < 12; ++i)
        if (keySpan (i).contains (p.x))
        {
            // Keys outside the scale take no clicks.
            if ((scaleMask >> i) & 1u)
                if (onToggle)
                    onToggle (i);
            return;
        }
}

void FxEditor::NotesRow::paint (juce::Graphics& g)
{
    g.setFont (boldText());
    const int boxHeight = juce::jmax (juce::jmax (getHeight(), 0) - 6, 0);
    for (int i = 0; i < 12; ++i)
    {
        const auto span = keySpan (i);
        const juce::Rectangle<int> box (span.getStart() + 2, 3, juce::jmax (span.getLength() - 4, 0), boxHeight);
        const auto name = TuneMeter::pitchName (i);
        // Tested before the off mask: a key outside the scale looks the same whether or not it is
        // also switched off.
        if (((scaleMask >> i) & 1u) == 0)
        {
            g.setColour (theme::textDim.withAlpha ((juce::uint8) 0x73));
        }
        else if ((offMask >> i) & 1)
        {
            theme::strokeRect (g, box, theme::textDim);
            g.setColour (theme::textDim);
        }
        else
        {
            g.setColour (colour);
            g.fillRect (box);
            g.setColour (theme::onAccent);
        }
        g.drawText (name, box, juce::Justification::centred, false);
    }
}

// ---- editor ------------------------------------------------------------------------------------

FxEditor::FxEditor (Engine& e, int channel, int position, juce::Colour c, const juce::String& t)
    : engine (e), strip (juce::jlimit (0, Engine::kStrips + Engine::kExtraChannels - 1, channel)),
      slot (juce::jlimit (0, fx::Rack::kSlots - 1, position)), colour (c), title (t), face (c), removeButton ("REMOVE", theme::red)
{
    // Needed for Escape to reach keyPressed.
    setWantsKeyboardFocus (true);
    addAndMakeVisible (face);
    removeButton.setStyle (Pill::styleTileText);
    removeButton.setFontSize (kText);
    removeButton.onClick = [this] { removeEffect(); };
    addAndMakeVisible (removeButton);
    // An empty scale until the first timer tick runs refreshTuning: every key is dimmed and takes
    // no click.
    notesRow.scaleMask = 0;
    notesRow.offMask = 4095;
    notesRow.colour = juce::Colour (0);
    notesRow.onToggle = [this] (int p)
    {
        auto& value = slotState().params[kNotesOffParam].value;
        // A set bit means the key is off, and the exclusive-or flips just that one. Clicking D (p
        // = 2) takes mask 0 to 4, and a second click takes it back. The row itself is redrawn when
        // the next tick sees the new mask.
        value = (float) (roundedMask (value.load()) ^ (1 << p));
    };
    addChildComponent (notesRow);
    // Runs once the children are in place, and before the timer starts, since timerCallback relies
    // on the kind and controls set here.
    rebuild();
    startTimer (kTimerMs);
}

// Stops the ticks before the members that timerCallback uses are destroyed.
FxEditor::~FxEditor() { stopTimer(); }

fx::Rack& FxEditor::rack() const { return engine.channel (strip).fx; }

fx::Slot& FxEditor::slotState() const
{
    auto& r = rack();
    // The chain position is translated to a unit on each call. A reference kept across a reorder
    // would go on naming the old unit, so handlers call this anew for every edit.
    return r.slots[r.unitAt (slot)];
}

// Items are listed in step order from the minimum, because an item's index is what choiceIndex
// returns and what rebuild's handler turns back into a value. KEY, SCALE and VOICE are recognised
// by label and have fixed lists.
juce::StringArray FxEditor::choiceItems (const FxFace::Param& p)
{
    juce::StringArray items;
    if (p.name == "KEY")
    {
        for (int i = 0; i < 12; ++i)
            items.add (TuneMeter::pitchName (i));
    }
    else if (p.name == "SCALE")
    {
        // Thirteen scales, 0 to 12, the same range to which refreshTuning limits the parameter.
        for (int i = 0; i <= 12; ++i)
            items.add (juce::String (tuneScaleName (i)).toUpperCase());
    }
    else if (p.name == "VOICE")
    {
        items = { "HIGH", "MID", "LOW" };
    }
    else if (p.step > 0.0f)
    {
        const int steps = FxFace::stepsOf (p);
        // Inclusive, so both ends of the range get an item: a minimum of 4 with a step of 4 gives
        // 4, 8, 12 and so on.
        for (int j = 0; j <= steps; ++j)
            items.add (juce::String ((int) std::lround ((float) j * p.step + p.minValue)) + " " + p.unit.toUpperCase());
    }
    return items;
}

int FxEditor::choiceIndex (float v, const FxFace::Param& p)
{
    if (p.step <= 0.0f || ! std::isfinite (v))
        return 0;
    // The inverse of k * step + minimum in rebuild's handler: with a range of 1..4 and a step of
    // 1, the value 3 selects item 2. Clamping keeps an out-of-range value on the first or last
    // item.
    return (int) std::lround ((juce::jlimit (p.minValue, p.maxValue, v) - p.minValue) / p.step);
}

void FxEditor::rebuild()
{
    auto& s = slotState();
    // Remembered so that timerCallback can tell when another effect has taken this position.
    kind = s.kind.load();
    const auto specs = fxParamSpecs (kind);
    const int count = shownCount (kind);
    std::vector<FxFace::Param> params;
    for (int i = 0; i < count; ++i)
    {
        const auto& spec = specs.specs[i];
        params.push_back ({ spec.label, spec.min, spec.max, spec.def, spec.unit, spec.skewed, spec.step });
    }
    const int meter = kind == FxComp ? FxFace::meterGainReduction : kind == FxTune ? FxFace::meterTuning : FxFace::meterNone;
    face.setParams (params, meter);

    for (int i = 0; i < count; ++i)
    {
        const auto& p = face.params[(size_t) i];
        // Fetched after setParams, which has just replaced all the controls.
        auto* control = face.controls[(size_t) i].get();
        // Written through the chain position at the time of the edit, so an
        // effect dragged elsewhere is never written in its old place.
        auto valueOf = [this, i]() -> Relaxed<float>& { return slotState().params[i].value; };
        const float v = s.params[i].value.load();
        if (auto* knob = dynamic_cast<Knob*> (control))
        {
            // A value that is not a number shows as the default. It is set before onChange is
            // attached, so filling the knob cannot write to the slot through that handler.
            knob->setValue (juce::jlimit (p.minValue, p.maxValue, std::isfinite (v) ? v : p.defaultValue), false);
            knob->onChange = [valueOf] (float x) { valueOf() = x; };
        }
        else if (auto* field = dynamic_cast<SelectField*> (control))
        {
            field->setItems (choiceItems (p));
            field->setSelectedIndex (choiceIndex (v, p));
            const float step = p.step;
            const float lo = p.minValue;
            field->onChange = [field, valueOf, step, lo] (int k)
            {
                // The handler lives in the field it points to, so the raw pointer is valid
                // whenever it runs.
                field->repaint();
                valueOf() = (float) k * step + lo;
            };
        }
        else if (auto* pill = dynamic_cast<Pill*> (control))
        {
            // On only at the maximum; the click handler stores just the two ends of the range.
            pill->setActive (v >= p.maxValue);
            const float lo = p.minValue;
            const float hi = p.maxValue;
            pill->onClick = [pill, valueOf, lo, hi]
            {
                pill->setActive (! pill->isActive());
                valueOf() = pill->isActive() ? hi : lo;
            };
        }
    }
    notesRow.setVisible (kind == FxTune);

    // As wide as the face's columns need to show every word whole: the
    // columns were measured before the choices had their items.
    const int rows = (count + kColumns - 1) / kColumns;
    const int keys = kind == FxTune ? kKeyRowHeight + kHintHeight : 0;
    // The extra pixel is the dividing line under the meter.
    const int meterHeight = kind == FxComp ? kGrHeight + 1 : kind == FxTune ? kTuneMeterHeight + 1 : 0;
    // The 18 px are the 1 px border and 8 px margin on each side. Of the 62 px, 50 go to the title
    // bar and the REMOVE strip, and 12 are slack in the face. TUNE with seven controls comes to
    // 140 + 62 + 48 + 65 = 315.
    setSize (juce::jmax (kWidth, face.gridWidth() + 18), rows * kRowHeight + 62 + keys + meterHeight);
    // setSize calls resized only when the size really changes, yet a new kind can need another
    // layout at the same size. The face is laid out again because its choices have their items
    // only now.
    resized();
    face.resized();
    repaint();
}

void FxEditor::removeEffect()
{
    // The slot is emptied first, so onChange already finds it without the effect. onClose comes
    // last because the owner may delete the editor in it.
    rack().setKind (slot, FxNone);
    if (onChange)
        onChange();
    if (onClose)
        onClose();
}

juce::String FxEditor::titleText() const
{
    const auto label = strip < Engine::kStrips ? juce::String (strip + 1) : "E" + juce::String (strip - 23);
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    return label + dot + title + dot + fxKindName (kind);
}

juce::String FxEditor::hintText() const
{
    // Comes before the latency: an instance that passes its input dry says so even if the rack
    // reports a delay.
    if (waitingForInstance)
        return juce::String::fromUTF8 ("ONLY 4 TUNES RUN AT ONCE \xc2\xb7 THIS ONE IS DRY");
    // 480 samples at 48000 Hz read "+10.0 ms LATENCY".
    if (latencySamples > 0)
        return "+" + juce::String ((double) latencySamples * 1000.0 / engine.getSampleRate(), 1) + " ms LATENCY";
    return juce::String::fromUTF8 ("NOTES \xc2\xb7 TUNES TO THE LIT KEYS");
}

juce::Rectangle<int> FxEditor::titleArea() const
{
    // Ends 66 px from the right edge, 6 px short of the ON/OFF box.
    return { 8, 0, juce::jmax (juce::jmax (getWidth() - 8, 0) - 66, 0), juce::jmin (getHeight(), kTitleHeight) };
}

juce::Rectangle<int> FxEditor::onOffArea() const { return { getWidth() - 60, 2, 36, 18 }; }

juce::Rectangle<int> FxEditor::hintArea() const
{
    if (kind != FxTune)
        return {};
    // Taken from the key row's bounds, so it is right only after resized has placed the row.
    const auto row = notesRow.getBounds();
    return { row.getX() + 8, row.getBottom(), juce::jmax (row.getWidth() - 8, 0), kHintHeight };
}

void FxEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    removeButton.setBounds (w - 67, h - 24, 62, 20);
    int faceHeight = h - 24 - 26;
    if (kind == FxTune)
    {
        notesRow.setBounds (1, h - 27 - kHintHeight - kKeyRowHeight, w - 2, kKeyRowHeight);
        // The face then ends exactly where the key row begins, at h - 75.
        faceHeight -= kHintHeight + kKeyRowHeight;
    }
    face.setBounds (1, kTitleHeight + 1, w - 2, juce::jmax (faceHeight, 0));
}

void FxEditor::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto accent = theme::adapt (colour);
    g.fillAll (theme::surface);
    g.setColour (theme::panel);
    g.fillRect (0, 0, w, juce::jmin (h, kTitleHeight));

    g.setColour (accent);
    g.setFont (boldText());
    g.drawText (titleText(), titleArea(), juce::Justification::centredLeft, true);

    const auto onOff = onOffArea();
    // Read once, so that the box and its word agree even if the flag changes during painting.
    const bool bypassed = slotState().bypass.load();
    if (! bypassed)
    {
        g.setColour (theme::mint);
        g.fillRect (onOff);
        g.setColour (theme::onAccent);
    }
    else
    {
        theme::strokeRect (g, onOff, theme::textDim);
        g.setColour (theme::text);
    }
    g.drawText (bypassed ? "OFF" : "ON", onOff, juce::Justification::centred, false);

    g.setColour (theme::line);
    g.fillRect (w - 22, 0, 1, kTitleHeight);
    drawCross (g, { (float) w - 15.5f, 6.5f, 9.0f, 9.0f }, theme::text);
    g.setColour (theme::text);
    g.fillRect (0, kTitleHeight, w, 1);

    if (kind == FxTune)
    {
        g.setColour (theme::text);
        g.setFont (plainText());
        g.drawText (hintText(), hintArea(), juce::Justification::centredLeft, false);
    }
    // The border goes last, over the title panel's edges. The children stay at least 1 px inside
    // the bounds and so do not cover it.
    g.setColour (accent);
    g.drawRect (getLocalBounds(), 1);
}

bool FxEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && withoutModifiers (key))
    {
        if (onClose)
            onClose();
        return true;
    }
    // Unhandled keys are passed on to the parent component.
    return false;
}

void FxEditor::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const int w = getWidth();
    const auto p = e.getPosition();
    // The title bar's 22 rows; clicks below it do nothing here.
    if (p.y < 0 || p.y > 21)
        return;
    if (p.x >= w - 22 && p.x < w)
    {
        if (onClose)
            onClose();
    }
    else if (p.x >= w - 62 && p.x < w - 22)
    {
        auto& bypass = slotState().bypass;
        bypass = ! bypass.load();
        if (onChange)
            onChange();
        repaint();
    }
}

void FxEditor::timerCallback()
{
    auto& s = slotState();
    const int now = s.kind.load();
    if (now == FxNone)
    {
        // Removed elsewhere: the owner deletes the editor.
        if (onClose)
            onClose();
        // The editor may be gone by now, so nothing after this point may run.
        return;
    }
    // Must come before the loop below, which would otherwise read the new effect's values through
    // the old effect's parameters.
    if (now != kind)
        rebuild();

    for (size_t i = 0; i < face.controls.size(); ++i)
    {
        const auto& p = face.params[i];
        const float v = s.params[i].value.load();
        auto* control = face.controls[i].get();
        if (auto* knob = dynamic_cast<Knob*> (control))
        {
            // Never under the user's drag.
            if (! knob->isMouseButtonDown() && std::isfinite (v))
                knob->setValue (v, false);
        }
        else if (auto* field = dynamic_cast<SelectField*> (control))
        {
            field->setSelectedIndex (choiceIndex (v, p));
        }
    }

    if (kind == FxComp)
    {
        // Capped at zero, so a positive reading shows as no reduction.
        const float gr = juce::jmin (rack().meter[slot].load(), 0.0f);
        if (gr != face.grDb)
        {
            face.grDb = gr;
            face.repaint();
        }
    }
    else if (kind == FxTune)
    {
        refreshTuning();
    }
    // Covers the ON/OFF box on every tick, so a bypass changed elsewhere shows without being
    // tracked.
    repaint (getWidth() - 62, 0, 40, kTitleHeight);
}

void FxEditor::refreshTuning()
{
    auto& s = slotState();
    auto& r = rack();
    // Parameters 0 and 1 are the key and the scale; the limits match the lists in choiceItems.
    const int key = wholeIn (s.params[0].value.load(), 0, 11);
    const int scale = wholeIn (s.params[1].value.load(), 0, 12);
    const int off = roundedMask (s.params[kNotesOffParam].value.load());
    const auto mask = (juce::uint16) tuneScaleMask (key, scale);
    const auto tint = theme::adapt (colour);
    // Repaints only on a difference. The tint is compared too, because theme::adapt is asked again
    // on each tick.
    if (mask != notesRow.scaleMask || off != notesRow.offMask || tint != notesRow.colour)
    {
        notesRow.scaleMask = mask;
        notesRow.offMask = off;
        notesRow.colour = tint;
        notesRow.repaint();
    }

    const int latency = r.latency.load();
    const bool waiting = r.noInstance[slot].load();
    if (latency != latencySamples || waiting != waitingForInstance)
    {
        latencySamples = latency;
        waitingForInstance = waiting;
        // The hint line is drawn by the editor itself, not by a child, so the editor has to be
        // repainted.
        repaint();
    }

    const int note = r.note[slot].load();
    const float reported = r.meter[slot].load();
    // Zero stands in for a NaN, which compares unequal even to itself and would cause a repaint on
    // every tick.
    const float cents = std::isfinite (reported) ? reported : 0.0f;
    auto& meter = face.tuneMeter;
    if (note >= 0)
    {
        const auto text = TuneMeter::noteText (note);
        // noPitch is checked as well, so the same note coming back after a silence is drawn again.
        if (meter.noPitch || text != meter.note || cents != meter.cents || text != meter.target)
        {
            meter.note = meter.target = text;
            meter.cents = cents;
            meter.noPitch = false;
            meter.repaint();
        }
    }
    else if (! meter.noPitch)
    {
        // The last note and cents are kept but not drawn while this flag is set.
        meter.noPitch = true;
        meter.repaint();
    }
}
} // namespace kobu::ui
