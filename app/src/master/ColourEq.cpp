/*
 * Edits a six-value EQ through two linked views, a response plot with four draggable handles and a
 * row of number fields below it. The values array is the shared state: handle gestures reach it
 * through setValue and field edits through fieldChanged, and both clamp, store, refresh the muted
 * fields, repaint and report through onChange. Handles are numbered 1 to 4, with 0 for none, and
 * small lookup functions map them to fields and values. Dragging, hovering the plot and hovering a
 * field feed one focus, which decides the lit fields, the ringed handle and the drawing order.
 */
#include "ColourEq.h"

#include "look/Icons.h"
#include "look/Theme.h"

#include <cmath>
#include <limits>

namespace kobu::ui
{
namespace
{
// Indexed by value number, so the order must agree with the groups table in groupOf.
constexpr const char* kCaptions[6] = { "HP", "LO", "LO GAIN", "HI", "HI GAIN", "LP" };
constexpr const char* kHandleNames[5] = { "", "HP", "LO", "HI", "LP" };

// Every word of the EQ is drawn at the type floor: the field row holds a
// caption over its number, and a handle's box holds its two letters.
constexpr float kTextHeight = theme::kFloorFontHeight;
constexpr int kFieldRow = 40;
// The decades' numbers stand in a row of their own under the plot, so the
// curve never runs through them.
constexpr int kLabelRow = 17;
// A handle box is 22 by 18 pixels. The half width equals the 11-pixel inset in xOf, so a handle at
// 20 Hz or 20 kHz just touches the component's side without being cut.
constexpr int kHandleHalfWidth = 11;
constexpr int kHandleHalfHeight = 9;

bool isGain (int i) noexcept { return i == ColourEq::LoGain || i == ColourEq::HiGain; }

/** A field's base width: its caption or its widest number, whichever is
    wider, with its rules and a little air on each side. */
int baseSize (int i)
{
    const int caption = pixelWidth (theme::mono (kTextHeight, juce::Font::bold), kCaptions[i]);
    const int number = pixelWidth (theme::mono (kTextHeight), isGain (i) ? "-12.0dB" : "9.9kHz");
    return std::max (caption, number) + 8;
}

/** The handle a field or value belongs to. */
int groupOf (int i) noexcept
{
    constexpr int groups[6] = { 1, 2, 2, 3, 3, 4 };
    return i >= 0 && i < 6 ? groups[i] : 0;
}

int frequencyOf (int handle) noexcept
{
    constexpr int values[5] = { -1, ColourEq::Hp, ColourEq::Lo, ColourEq::Hi, ColourEq::Lp };
    return handle >= 1 && handle <= 4 ? values[handle] : -1;
}

// Returns -1 for the HP and LP handles, which have no gain; the drag and wheel code test for that
// before they touch a gain.
int gainOf (int handle) noexcept
{
    return handle == 2 ? ColourEq::LoGain : handle == 3 ? ColourEq::HiGain : -1;
}
} // namespace

// The limits sit where rounding would change the number of digits: 999.5 reads 1.0kHz rather than
// 1000Hz, and 9950 reads 10kHz rather than 10.0kHz.
juce::String freqText (float f)
{
    if (f < 999.5f)
        return juce::String (juce::roundToInt (f)) + "Hz";
    if (f < 9950.0f)
        return juce::String (f / 1000.0f, 1) + "kHz";
    return juce::String (juce::roundToInt (f / 1000.0f)) + "kHz";
}

// Any k in the text multiplies by a thousand, so "2.5k" and "2.5 kHz" both give 2500. Text that
// starts with "off" gives the fallback, and text without a digit gives NaN, so that it can't pass
// for a frequency of zero.
float parseFreq (const juce::String& text, float fallback)
{
    const auto s = text.trim ().toLowerCase ();
    if (s.startsWith ("off"))
        return fallback;
    if (!s.containsAnyOf ("0123456789"))
        return std::numeric_limits<float>::quiet_NaN ();
    const float number = s.getFloatValue ();
    return s.containsChar ('k') ? number * 1000.0f : number;
}

ColourEq::ColourEq (juce::Colour c, const std::array<Range, 6>& r)
    : colour (c)
    , ranges (r)
{
    setOpaque (true);
    for (int i = 0; i < 6; ++i)
        values[(size_t)i] = ranges[(size_t)i].defaultValue;
    for (int i = 0; i < 6; ++i)
    {
        const auto& range = ranges[(size_t)i];
        auto f = std::make_unique<NumField> (
            range.minValue, range.maxValue, isGain (i) ? 0.1f : 1.0f / 32.0f, colour);
        f->logDrag = !isGain (i);
        f->defaultValue = range.defaultValue;
        f->hasDefault = true;
        // onChange is attached further down, so setting the default here can't call fieldChanged
        // on a half-built row.
        f->setValue (range.defaultValue, false);
        f->setCaption (1, kCaptions[i]);
        f->captionFontHeight = kTextHeight;
        f->captionValueSize = kTextHeight;
        f->textFromValue = [this, i] (float x) { return valueText (i, x); };
        if (!isGain (i))
        {
            // For LP, "off" means the top of the range and for HP the bottom, the same ends that
            // isHandleOn and valueText treat as off. The lambda copies the number because this
            // local is gone by the time text is typed.
            const float fallback = i == Lp ? range.maxValue : range.minValue;
            f->valueFromText = [fallback] (const juce::String& text) { return parseFreq (text, fallback); };
        }
        f->onChange = [this, i] (float x) { fieldChanged (i, x); };
        // The false leaves out events from a field's own children, so eventComponent is the field
        // itself, which fieldHovered relies on to find its index.
        f->addMouseListener (&fieldHover, false);
        addAndMakeVisible (*f);
        fields[(size_t)i] = std::move (f);
    }
    // Reads all six fields and values, so it can run only after the loop has filled them.
    updateFieldStates ();
}

// Detaches the shared listener while both it and the fields still exist, so the order in which the
// members are destroyed doesn't matter.
ColourEq::~ColourEq ()
{
    for (auto& f : fields)
        f->removeMouseListener (&fieldHover);
}

float ColourEq::clampValue (int i, float x) const noexcept
{
    const auto& range = ranges[(size_t)i];
    float c = x < range.minValue ? range.minValue : std::min (x, range.maxValue);
    // Snaps a gain closer to zero than 0.05 dB, so 0.04 becomes exactly 0. This matters because
    // isHandleOn compares gains for exact equality.
    if (isGain (i) && std::abs (c) < 0.05f)
        c = 0.0f;
    return c;
}

// An unchanged value returns early, without a repaint or a callback. The stored value and the
// field are updated before onChange runs, so a listener that reads back sees the new state.
void ColourEq::setValue (Value v, float x, bool notify)
{
    if (v < Hp || v > Lp || std::isnan (x))
        return;
    const float c = clampValue (v, x);
    if (c == values[(size_t)v])
        return;
    values[(size_t)v] = c;
    fields[(size_t)v]->setValue (c, false);
    updateFieldStates ();
    repaint ();
    if (notify && onChange)
        onChange (v, c);
}

// The counterpart of setValue for edits that begin in a field. The field already shows x, so it is
// written back only when clamping changed the number.
void ColourEq::fieldChanged (int i, float x)
{
    const float c = clampValue (i, x);
    values[(size_t)i] = c;
    if (c != x)
        fields[(size_t)i]->setValue (c, false);
    updateFieldStates ();
    repaint ();
    if (onChange)
        onChange ((Value)i, c);
}

// HP and LP are on once they leave the open end of their range. LO and HI depend on gain alone:
// moving their frequency at the default gain leaves them off.
bool ColourEq::isHandleOn (int handle) const noexcept
{
    switch (handle)
    {
    case 1:
        return values[Hp] > ranges[Hp].minValue;
    case 2:
        return values[LoGain] != ranges[LoGain].defaultValue;
    case 3:
        return values[HiGain] != ranges[HiGain].defaultValue;
    case 4:
        return values[Lp] < ranges[Lp].maxValue;
    default:
        return false;
    }
}

void ColourEq::updateFieldStates ()
{
    for (int i = 0; i < 6; ++i)
    {
        auto& f = *fields[(size_t)i];
        const bool muted = !isHandleOn (groupOf (i));
        if (f.muted != muted)
        {
            f.muted = muted;
            f.repaint ();
        }
    }
}

// A drag outranks the pointer over the plot, which outranks the pointer over a field, so the focus
// can't jump to another handle in the middle of a drag.
int ColourEq::focusedHandle () const noexcept
{
    return dragHandle != 0 ? dragHandle : hoverHandle != 0 ? hoverHandle : fieldHandle;
}

void ColourEq::updateFieldHighlights ()
{
    const int focus = focusedHandle ();
    for (int i = 0; i < 6; ++i)
    {
        auto& f = *fields[(size_t)i];
        const bool lit = focus != 0 && focus == groupOf (i);
        if (f.highlighted != lit)
        {
            f.highlighted = lit;
            f.repaint ();
        }
    }
}

// What remains above the label row and the field row: a height of 200 gives 200 - 39 - 17 = 144.
// It never goes below zero, however small the component.
float ColourEq::plotBottom () const noexcept
{
    return (float)std::max (getHeight () - (kFieldRow - 1) - kLabelRow, 0);
}

// Takes off eight pixels at the top and eight at the bottom; the top eight return as the offset in
// yOf.
float ColourEq::plotHeight () const noexcept { return std::max (plotBottom () - 16.0f, 0.0f); }

float ColourEq::plotWidth () const noexcept { return (float)std::max (getWidth () - 22, 0); }

// Logarithmic over the three decades from 20 Hz to 20 kHz. With a plot width of 300, 20 Hz lies at
// 11, 200 Hz at 111 and 20 kHz at 311. The floor of 1 Hz keeps the logarithm finite.
float ColourEq::xOf (float hz) const noexcept
{
    return 11.0f + plotWidth () * std::log (std::max (hz, 1.0f) / 20.0f) / std::log (1000.0f);
}

// The inverse of xOf. It doesn't clamp, so paint can also sample the margins, just below 20 Hz and
// just above 20 kHz. The minimum of 1 prevents a division by zero in a very narrow component.
float ColourEq::freqAt (float x) const noexcept
{
    return 20.0f * std::pow (1000.0f, (x - 11.0f) / std::max (1.0f, plotWidth ()));
}

// Maps +15 to -15 dB onto the plot height, with louder higher up. For a height of 128, 0 dB lies
// at 72, +15 at 8 and -15 at 136.
float ColourEq::yOf (float db) const noexcept
{
    const float p = plotHeight ();
    return (p / 2.0f + 8.0f) - (db / 15.0f) * p / 2.0f;
}

juce::Point<float> ColourEq::handlePos (int handle) const noexcept
{
    switch (handle)
    {
    case 1:
        return { xOf (values[Hp]), yOf (0.0f) };
    case 2:
        return { xOf (values[Lo]), yOf (values[LoGain]) };
    case 3:
        return { xOf (values[Hi]), yOf (values[HiGain]) };
    case 4:
        return { xOf (values[Lp]), yOf (0.0f) };
    default:
        return {};
    }
}

// Handles that are off come first, then those that are on, and the focused one last, on top. With
// HP on, HI and LP off and LO focused, the order is 4, 3, 1, 2.
std::array<int, 4> ColourEq::drawOrder () const
{
    const int focus = focusedHandle ();
    std::array<int, 4> order {};
    size_t n = 0;
    constexpr int byName[4] = { 1, 4, 2, 3 };
    for (const bool on : { false, true })
        for (const int h : byName)
            if (h != focus && isHandleOn (h) == on)
                order[n++] = h;
    if (focus != 0 && n < order.size ())
        order[n++] = focus;
    return order;
}

int ColourEq::handleAt (juce::Point<float> p) const
{
    if (getWidth () < 23 || plotHeight () <= 0.0f)
        return 0;
    const auto order = drawOrder ();
    // Walks the drawing order backwards, so where boxes overlap the one on top is picked.
    // Positions are rounded as in drawHandle, so the hit area matches the painted box.
    for (auto it = order.rbegin (); it != order.rend (); ++it)
    {
        if (*it == 0)
            continue;
        const auto pos = handlePos (*it);
        const float x = (float)juce::roundToInt (pos.x), y = (float)juce::roundToInt (pos.y);
        if (handleBox (x, y).toFloat ().contains (p))
            return *it;
    }
    // Outside the boxes, the nearest handle within 12 pixels still counts. A point 11 pixels above
    // a centre misses the box, which reaches 9, but is caught here. On equal distance the later,
    // upper handle wins.
    int best = 0;
    float bestDistance = 12.0f;
    for (const int h : order)
    {
        if (h == 0)
            continue;
        const float d = handlePos (h).getDistanceFrom (p);
        if (d <= bestDistance)
        {
            best = h;
            bestDistance = d;
        }
    }
    return best;
}

juce::String ColourEq::valueText (int i, float x) const
{
    if ((i == Hp && x <= ranges[Hp].minValue) || (i == Lp && x >= ranges[Lp].maxValue))
        return "OFF";
    if (!isGain (i))
        return freqText (x);
    // Rounds to a tenth before looking at the sign, so -0.04 prints as 0.0dB without a minus and 3
    // prints as +3.0dB.
    const float r = (float)juce::roundToInt (x * 10.0f) / 10.0f;
    if (r == 0.0f)
        return "0.0dB";
    return (r > 0.0f ? "+" : "") + juce::String (r, 1) + "dB";
}

void ColourEq::setHover (int handle)
{
    setMouseCursor (handle == 1 || handle == 4 ? juce::MouseCursor::LeftRightResizeCursor
            : handle == 2 || handle == 3       ? juce::MouseCursor::UpDownLeftRightResizeCursor
                                               : juce::MouseCursor::NormalCursor);
    if (handle == hoverHandle)
        return;
    hoverHandle = handle;
    updateFieldHighlights ();
    repaint ();
}

// Leaving a field clears the focus only if it still belongs to that field's handle. If the enter
// for HI arrives before the exit from LO, the late exit then leaves HI in place.
void ColourEq::fieldHovered (juce::Component* field, bool entering)
{
    int g = 0;
    for (int i = 0; i < 6; ++i)
        if (fields[(size_t)i].get () == field)
            g = groupOf (i);
    const int before = fieldHandle;
    if (entering)
        fieldHandle = g;
    else if (fieldHandle == g)
        fieldHandle = 0;
    if (fieldHandle != before)
    {
        updateFieldHighlights ();
        repaint ();
    }
}

void ColourEq::FieldHover::mouseEnter (const juce::MouseEvent& e)
{
    owner.fieldHovered (e.eventComponent, true);
}

void ColourEq::FieldHover::mouseExit (const juce::MouseEvent& e)
{
    owner.fieldHovered (e.eventComponent, false);
}

void ColourEq::mouseMove (const juce::MouseEvent& e) { setHover (handleAt (e.position)); }

void ColourEq::mouseExit (const juce::MouseEvent&)
{
    // A drag may run outside the component; its highlight and cursor stay until mouseUp sorts them
    // out.
    if (dragHandle != 0)
        return;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (hoverHandle != 0)
    {
        hoverHandle = 0;
        updateFieldHighlights ();
        repaint ();
    }
}

void ColourEq::mouseDown (const juce::MouseEvent& e)
{
    dragHandle = handleAt (e.position);
    if (dragHandle == 0)
        return;
    // Starts from the handle's own position and not the pointer's, so grabbing a box near its edge
    // doesn't make the value jump.
    dragPos = handlePos (dragHandle);
    lastMouse = e.position;
    updateFieldHighlights ();
    repaint ();
}

void ColourEq::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle == 0)
        return;
    const float k = e.mods.isShiftDown () ? 0.25f : 1.0f;
    const auto old = dragPos;
    // Adds up movements in fractions of a pixel, so slow drags aren't lost. With shift held, 8
    // pixels of mouse move the handle by 2. As lastMouse follows the real pointer, turning back
    // after overshooting an end takes effect at once.
    dragPos += (e.position - lastMouse) * k;
    lastMouse = e.position;

    const int fv = frequencyOf (dragHandle);
    const auto& fr = ranges[(size_t)fv];
    dragPos.x = juce::jlimit (xOf (fr.minValue), xOf (fr.maxValue), dragPos.x);
    // Comparing with the old position keeps a purely vertical drag from sending the frequency
    // again.
    if (dragPos.x != old.x)
        setValue ((Value)fv, freqAt (dragPos.x), true);

    const int gv = gainOf (dragHandle);
    if (gv < 0)
        return;
    const auto& gr = ranges[(size_t)gv];
    // The largest gain has the smallest y, so it is the lower limit here.
    dragPos.y = juce::jlimit (yOf (gr.maxValue), yOf (gr.minValue), dragPos.y);
    const float p = plotHeight ();
    // Undoes yOf: with a plot height of 128, y = 40 gives (72 - 40) / 64 * 15 = 7.5 dB. Results
    // within 0.25 dB of zero then snap to it, which makes the off position easy to hit.
    float g = ((p / 2.0f + 8.0f) - dragPos.y) / std::max (1.0f, p / 2.0f) * 15.0f;
    if (std::abs (g) < 0.25f)
        g = 0.0f;
    // At either end of its range the handle gives the end itself, not what
    // the pixels' rounding makes of it.
    if (dragPos.y >= yOf (gr.minValue))
        g = gr.minValue;
    else if (dragPos.y <= yOf (gr.maxValue))
        g = gr.maxValue;
    if (dragPos.y != old.y)
        setValue ((Value)gv, g, true);
}

void ColourEq::mouseUp (const juce::MouseEvent& e)
{
    // Cleared first, because focusedHandle prefers the dragged handle. setHover returns early when
    // the hovered handle hasn't changed, so the highlights and the repaint are requested again
    // below.
    dragHandle = 0;
    setHover (handleAt (e.position));
    updateFieldHighlights ();
    repaint ();
}

// Switches the handle off. For LO and HI just the gain is reset, and the chosen frequency stays.
void ColourEq::mouseDoubleClick (const juce::MouseEvent& e)
{
    switch (handleAt (e.position))
    {
    case 1:
        setValue (Hp, ranges[Hp].minValue, true);
        break;
    case 2:
        setValue (LoGain, ranges[LoGain].defaultValue, true);
        break;
    case 3:
        setValue (HiGain, ranges[HiGain].defaultValue, true);
        break;
    case 4:
        setValue (Lp, ranges[Lp].maxValue, true);
        break;
    default:
        break;
    }
}

void ColourEq::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int gv = gainOf (handleAt (e.position));
    if (gv < 0)
    {
        // Away from a gain handle the event goes to the base class, which passes it on to the
        // parent, so a surrounding view can still scroll.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    if (wheel.isInertial)
        return;
    const float d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    int n = 0;
    if (wheel.isSmooth)
    {
        // Smooth wheels send many small deltas, which are gathered into steps of 0.05. A total of
        // 0.12 gives two steps, or 1 dB, and leaves 0.02 in wheelRest for the next event.
        // Truncation towards zero does the same for negative totals.
        const float total = d + wheelRest;
        n = (int)(total / 0.05f);
        wheelRest = total - (float)n * 0.05f;
    }
    else
        n = d > 0.0f ? 1 : d < 0.0f ? -1 : 0;
    if (n != 0)
        setValue ((Value)gv, values[(size_t)gv] + 0.5f * (float)n, true);
}

void ColourEq::resized ()
{
    // The layout is rebuilt from nothing on each resize; without the clear, the fields would be
    // added again every time.
    layout.items.clear ();
    layout.nextRule = layout.edgeLeft = layout.edgeRight = layout.edgeBottom = false;
    layout.nextGap = 0;
    layout.nextNoRule = false;
    for (int i = 0; i < 6; ++i)
    {
        // Puts a rule before each new handle's fields, so a frequency and its gain stand together
        // as one group.
        if (i == Lo || i == Hi || i == Lp)
            layout.nextRule = true;
        layout.add (fields[(size_t)i].get (), baseSize (i), true);
    }
    layout.edgeTop = true;
    layout.layout ({ 0, getHeight () - kFieldRow, getWidth (), kFieldRow });
}

// Uses the same baseSize as resized, so the minimum follows the fonts and captions. With six bases
// of 50 it would be 1 + 6 * 51 = 307.
int ColourEq::minimumWidth ()
{
    int width = 1; // each field's rule and the last edge's
    for (int i = 0; i < 6; ++i)
        width += baseSize (i) + 1;
    return width;
}

// Used for both painting and hit testing, so the two can't drift apart. A centre of 100, 50 gives
// a box from 89, 41 to 111, 59.
juce::Rectangle<int> ColourEq::handleBox (int x, int y) noexcept
{
    return { x - kHandleHalfWidth, y - kHandleHalfHeight, 2 * kHandleHalfWidth, 2 * kHandleHalfHeight };
}

void ColourEq::drawHandle (juce::Graphics& g, int handle, juce::Colour c) const
{
    const auto pos = handlePos (handle);
    const int x = juce::roundToInt (pos.x), y = juce::roundToInt (pos.y);
    const auto box = handleBox (x, y);
    juce::Colour label = c;
    if (isHandleOn (handle))
    {
        g.setColour (c);
        g.fillRect (box);
        label = theme::onAccent;
    }
    else
    {
        // A handle that is off is filled with the surface colour first, so the curve doesn't show
        // through behind its letters.
        g.setColour (theme::surface);
        g.fillRect (box);
        theme::strokeRect (g, box, c);
    }
    g.setColour (label);
    g.setFont (theme::mono (kTextHeight, juce::Font::bold));
    g.drawText (kHandleNames[handle], box, juce::Justification::centred, false);
    if (handle == focusedHandle ())
        theme::strokeRect (g, box.expanded (2), theme::textBright);
}

void ColourEq::paint (juce::Graphics& g)
{
    const auto c = theme::adapt (colour);
    g.fillAll (theme::surface);
    layout.paintRules (g);
    const float q = plotWidth (), p = plotHeight ();
    if (q <= 1.0f || p <= 1.0f)
        return;
    const int w = getWidth ();
    const int b = (int)plotBottom ();
    constexpr float grid[3] = { 100.0f, 1000.0f, 10000.0f };
    {
        juce::Graphics::ScopedSaveState saved (g);
        // Gains between 15 and 40 dB, or down to -60, map outside the plot. The clip stops the
        // curve and its fill from running into the label row, and ends with this block, before the
        // labels are drawn.
        g.reduceClipRegion (0, 0, w, b);
        g.setColour (theme::line);
        for (const float f : grid)
            g.fillRect (juce::roundToInt (xOf (f)), 0, 1, b);
        const int z = juce::roundToInt (yOf (0.0f));
        g.setColour (theme::lineStrong);
        g.fillRect (0, z, w, 1);

        juce::Path curve, area;
        area.startNewSubPath (0.0f, (float)z + 0.5f);
        for (int x = 0; x <= w; ++x)
        {
            // Without a response function the curve is a flat line at 0 dB. Anything not finite is
            // drawn as -60, since a NaN or infinite coordinate would spoil the path.
            float gain = response ? response (values, freqAt ((float)x)) : 0.0f;
            if (!std::isfinite (gain) || gain < -60.0f)
                gain = -60.0f;
            else
                gain = std::min (gain, 40.0f);
            const float y = yOf (gain);
            if (x == 0)
                curve.startNewSubPath (0.0f, y);
            else
                curve.lineTo ((float)x, y);
            area.lineTo ((float)x, y);
        }
        // Returns to the middle of the zero line, where the path began, so the tint fills the
        // space between curve and zero line for boosts and cuts alike.
        area.lineTo ((float)w, (float)z + 0.5f);
        area.closeSubPath ();
        g.setColour (c.withAlpha ((juce::uint8)0x1F));
        g.fillPath (area);
        g.setColour (c);
        g.strokePath (
            curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
    constexpr const char* labels[3] = { "100", "1k", "10k" };
    const auto& font = theme::mono (kTextHeight);
    g.setColour (theme::text);
    g.setFont (font);
    for (int i = 0; i < 3; ++i)
    {
        const int x = juce::roundToInt (xOf (grid[i]));
        g.drawText (labels[i], x + 3, b, pixelWidth (font, labels[i]) + 2, kLabelRow,
            juce::Justification::centredLeft, false);
    }
    // Handles come last, over the curve, in the order that handleAt reads backwards.
    for (const int h : drawOrder ())
        if (h != 0)
            drawHandle (g, h, c);
}
} // namespace kobu::ui
