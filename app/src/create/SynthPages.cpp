/*
 * Shows and edits a synth patch on four pages of two sections, each section described by a
 * constant table row of three choice places and four knobs. The constructor builds the widgets
 * once; changing the page then places, shows and hides them. State flows from the bound player's
 * patch through syncFromPatch() into the widgets and into the slot fields that painting reads.
 * User edits flow back through the edit functions, which write the patch and then call onChange.
 * The Full look computes its own grid with tabs, while the Face look takes fifteen rectangles from
 * its owner. Map targets write to the selected player's patch directly, past the widgets.
 */
#include "SynthPages.h"

#include "create/SynthWords.h"
#include "kobu/PlayerState.h"
#include "kobu/synth/Patch.h"
#include "look/Icons.h"
#include "look/Pill.h"
#include "look/SelectField.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
namespace p = synth::param;

// Holds the place of an absent control, so that the controls after it keep their index and with it
// their column.
constexpr SynthControl hole () { return {}; }

// A choice has no alternate and no switch parameter; a kShapeWords choice reaches its second
// parameter as param + 1 instead.
constexpr SynthControl choice (const char* label, int16_t param, uint8_t style = 0)
{
    return { label, param, style, kNoSynthParam, kNoSynthParam, 0 };
}

// alt is a second parameter the knob can stand for, switchParam the one whose value decides
// between them, and kind picks the rule for that in syncKnob().
constexpr SynthControl knob (const char* label, int16_t param, int16_t alt = kNoSynthParam,
    int16_t switchParam = kNoSynthParam, uint8_t kind = 0)
{
    return { label, param, 0, alt, switchParam, kind };
}

// How a choice is shown: a field of words, an on/off pill, or a field whose words each cover a
// parameter and the one after it.
constexpr uint8_t kSelect = 0, kToggle = 1, kShapeWords = 2;
// The rules syncKnob() follows for a knob's parameter and dimming. Kind 0 is a plain knob that
// keeps its own parameter.
constexpr uint8_t kOscMorph = 1, kLfoRate = 2, kLfoMorph = 3;
// In a section's controls, indices 0 to 2 are choices and 3 to 6 are knobs, so a knob's column is
// its index less kChoices.
constexpr int kChoices = 3, kControls = 7;
constexpr float kDimmed = 0.38f;

// Full look grid: the section titles' column is as wide as "ENVELOPE" at
// the type floor.
constexpr int kSlotWidth = 72, kSlotStep = 80, kFirstChoiceX = 88, kFirstKnobX = 336, kMargin = 8;
/** Captions, section titles, badges and the POLY note: the type floor on a
    strip a pixel taller, as the knobs' words. */
constexpr int kCaptionStrip = 16;
constexpr int kFullChoiceHeight = 24, kFaceChoiceHeight = 20;
/** The face look's columns: choices and knobs 4 apart, the knobs 8 further
    on; a knob column grows to the Full look's width where there is room. */
constexpr int kFaceGap = 4, kFaceKnobsGap = 8;
constexpr int kBadgeWidth = 20;

// In the default rounding mode a tie goes to the even number: 2.5 gives 2 and 3.5 gives 4.
int roundToInt (float v) { return (int)std::nearbyint (v); }

bool isControlFor (const SynthControl& c, bool isChoice, int param)
{
    // A hole is turned away first, so that its unset fields are never compared with a parameter.
    if (c.isHole ())
        return false;
    // A shape choice answers for two neighbouring parameters, a knob for its own and its
    // alternate. The switch parameter doesn't count: it belongs to another control.
    if (isChoice)
        return c.param == param || (c.style == kShapeWords && c.param + 1 == param);
    return c.param == param || c.alt == param;
}

/** The knob's ring as laid out, in the knob's parent's coordinates. */
juce::Rectangle<int> ringOf (const Knob& k)
{
    return k.dialArea ().dial.toNearestInt ().translated (k.getX (), k.getY ());
}

// Measured in the font that paint() uses for captions, so that the widths derived from it fit the
// drawn words.
int widthAtTheFloor (const juce::String& word)
{
    return pixelWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), word);
}
} // namespace

// clang-format off
const std::array<SynthPage, 4> kSynthPages { {
    { "OSC", {
        { "OSC 1", { choice ("SHAPE", p::o1Shape, kShapeWords), choice ("OCT", p::o1Oct), choice ("UNISON", p::o1Unison),
                     knob ("MORPH", p::o1Pos, p::o1Pw, p::o1Shape, kOscMorph), knob ("DETUNE", p::o1Detune),
                     knob ("LEVEL", p::o1Level), knob ("SUB", p::subLevel) } },
        { "OSC 2", { choice ("SHAPE", p::o2Shape, kShapeWords), choice ("OCT", p::o2Oct), choice ("UNISON", p::o2Unison),
                     knob ("MORPH", p::o2Pos, p::o2Pw, p::o2Shape, kOscMorph), knob ("DETUNE", p::o2Detune),
                     knob ("LEVEL", p::o2Level), knob ("CHORUS", p::fxChorus) } },
    } },
    { "FILTER", {
        { "FILTER", { choice ("TYPE", p::fltType), choice ("SLOPE", p::fltSlope), hole(),
                      knob ("CUTOFF", p::fltCutoff), knob ("RESO", p::fltReso), knob ("SWEEP", p::fltEnv),
                      knob ("DRIVE", p::fltDrive) } },
        { "TONE", { hole(), hole(), hole(), knob ("KEY", p::fltKey), knob ("VELOCITY", p::fltVel),
                    knob ("NOISE", p::noiseLevel), knob ("COLOR", p::noiseColor) } },
    } },
    { "AMP", {
        { "ENVELOPE", { hole(), hole(), hole(), knob ("ATTACK", p::ampAtt), knob ("DECAY", p::ampDec),
                        knob ("SUSTAIN", p::ampSus), knob ("RELEASE", p::ampRel) } },
        { "NOTE", { choice ("LEGATO", p::vLegato, kToggle), choice ("RETRIG", p::o1Reset, kToggle), hole(),
                    knob ("DIVE", p::peAmt), knob ("DIVE LEN", p::peDec), knob ("GLIDE", p::vGlide),
                    knob ("ACCENT", p::vAccent) } },
    } },
    { "MOD", {
        { "LFO 1", { choice ("SHAPE", p::l1Shape), hole(), hole(), knob ("RATE", p::l1Rate), knob ("WOBBLE", p::l1Cut),
                     knob ("VIBRATO", p::l1Pitch), knob ("MORPH", p::l1Wt, kNoSynthParam, kNoSynthParam, kLfoMorph) } },
        { "LFO 2", { choice ("SHAPE", p::l2Shape), choice ("SYNC", p::l2Sync, kToggle), hole(),
                     knob ("RATE", p::l2Rate, p::l2Div, p::l2Sync, kLfoRate), knob ("WOBBLE", p::l2Cut),
                     knob ("TREMOLO", p::l2Amp), knob ("MORPH", p::l2Wt, kNoSynthParam, kNoSynthParam, kLfoMorph) } },
    } },
} };
// clang-format on

juce::Colour accentColour (int page)
{
    // The numbers follow the order of kSynthPages, so reordering the pages there means reordering
    // the cases here. Any other number gets the plain text colour.
    switch (page)
    {
    case 0:
        return theme::cyan;
    case 1:
        return theme::green;
    case 2:
        return theme::olive;
    case 3:
        return theme::pink;
    default:
        return theme::text;
    }
}

// The first control that answers for the parameter decides. Alternates count too: p::l2Div is
// found through the LFO 2 RATE knob and gives page 3. A parameter with no control gives -1.
int synthPageOf (int param)
{
    for (int pg = 0; pg < (int)kSynthPages.size (); ++pg)
        for (const auto& section : kSynthPages[(size_t)pg].sections)
            for (int i = 0; i < kControls; ++i)
                if (isControlFor (section.controls[i], i < kChoices, param))
                    return pg;
    return -1;
}

// Gives each macro the page that holds all its routable targets, or -1 when it has none, when they
// lie on several pages, or when one has no control on a page.
std::array<int, synth::kMacros> macroPages (const synth::MacroSlots& macros)
{
    std::array<int, synth::kMacros> out {};
    for (int m = 0; m < synth::kMacros; ++m)
    {
        // -2 has to differ from -1, or a macro whose first target has just been found would look
        // like one that is already mixed.
        int page = -2; // no target yet
        for (const auto& route : macros[(size_t)m].routes)
        {
            if (!synth::isRoutable (route.target))
                continue;
            const int pg = synthPageOf (route.target);
            // Targets p::fltCutoff and p::fltReso take page from -2 to 1 and keep it there; a
            // further p::l1Rate, on page 3, turns it into -1.
            page = (pg < 0 || (page != -2 && page != pg)) ? -1 : pg;
            // No later target can lead back from -1, so the remaining routes needn't be looked at.
            if (page == -1)
                break;
        }
        out[(size_t)m] = page == -2 ? -1 : page;
    }
    return out;
}

namespace
{
int faceChoiceWidth ()
{
    // Every word a choice shows or is captioned with, and a pixel of
    // margin either side inside the frame.
    static const int width = []
    {
        // Runs at the first call and is kept for the life of the program, so a font changed later
        // would not alter the width.
        int widest = 0;
        for (const auto& page : kSynthPages)
            for (const auto& section : page.sections)
                for (int i = 0; i < kChoices; ++i)
                {
                    const auto& c = section.controls[i];
                    if (c.isHole ())
                        continue;
                    auto words = c.style == kShapeWords ? synth::shapeWords () : synth::choiceWords (c.param);
                    words.add (c.label);
                    // The section title counts because captionOf() can put it in the place of the
                    // SHAPE caption.
                    words.add (section.title);
                    for (const auto& w : words)
                        widest = std::max (widest, widthAtTheFloor (w));
                }
        return widest + 4;
    }();
    return width;
}

int faceKnobWidth ()
{
    // The widest knob caption, also measured once. It is the least width a knob column may have in
    // the face look.
    static const int width = []
    {
        int widest = 0;
        for (const auto& page : kSynthPages)
            for (const auto& section : page.sections)
                for (int i = kChoices; i < kControls; ++i)
                    widest = std::max (widest, widthAtTheFloor (section.controls[i].label));
        return widest;
    }();
    return width;
}
} // namespace

int facePageWidth ()
{
    // Three choices with two gaps, the wider gap, then four knobs with three gaps. With choices 60
    // wide and knobs 56 wide that is 180 + 8 + 8 + 224 + 12 = 432.
    return 3 * faceChoiceWidth () + 2 * kFaceGap + kFaceKnobsGap + 4 * faceKnobWidth () + 3 * kFaceGap;
}

std::array<juce::Rectangle<int>, 15> facePageSlots (
    juce::Rectangle<int> page, juce::Rectangle<int> topRow, juce::Rectangle<int> bottomRow, int macroWidth)
{
    // Slot 0 is the page, 1 to 6 are the choices and 7 to 14 the knobs, top row first in both.
    // layoutFace() reads them with the same index sums, so the two must change together.
    std::array<juce::Rectangle<int>, 15> slots {};
    slots[0] = page;
    const int px = page.getX (), pw = page.getWidth ();
    // Too narrow a page keeps slots 1 to 14 empty, and layoutFace() hides a control whose slot is
    // empty.
    if (pw < facePageWidth ())
        return slots;
    const int cw = faceChoiceWidth ();
    const int knobsX = px + 3 * cw + 2 * kFaceGap + kFaceKnobsGap;
    // The knobs share what the choices leave, up to a cap. With the widths 60 and 56, a page 432
    // wide gives (432 - 196 - 12) / 4 = 56, and one 500 wide gives 73, capped to 72. The check
    // above keeps the share from falling below faceKnobWidth().
    const int k = std::min ((px + pw - knobsX - 3 * kFaceGap) / 4, std::max (kSlotWidth, faceKnobWidth ()));
    for (int s = 0; s < 2; ++s)
    {
        const auto row = s == 0 ? topRow : bottomRow;
        const int y = row.getY (), h = row.getHeight ();
        for (int c = 0; c < 3; ++c)
            slots[(size_t)(1 + 3 * s + c)] = { px + c * (cw + kFaceGap), y, cw, h };

        // The macro knobs' ring and word, centred in the row: the page's
        // rings end on the same line.
        const int r = std::max (std::min ({ h - kCaptionStrip, macroWidth, 56 }), 0);
        // The bottom of the centred macro knob, measured from the row's top. A row 80 high with
        // macroWidth 60 has r = 56, so b = 4 + 56 + 16 = 76.
        const int b = (h - r - kCaptionStrip) / 2 + r + kCaptionStrip;
        // The ring shrinks to a narrow column, but the slot still ends at b. With b = 76, a column
        // 72 wide puts the slot at 4 with height 72, and one 50 wide puts it at 10 with height 66.
        const int q = std::max (std::min ({ b - kCaptionStrip, k, 56 }), 0);
        for (int j = 0; j < 4; ++j)
            slots[(size_t)(7 + 4 * s + j)]
                = { knobsX + j * (k + kFaceGap), y + b - q - kCaptionStrip, k, q + kCaptionStrip };
    }
    return slots;
}

juce::Component* SynthPages::ChoiceSlot::widget () const noexcept
{
    // build() gives each slot either a select or a toggle, so callers use the result without
    // testing it for null.
    if (select != nullptr)
        return select.get ();
    return toggle.get ();
}

SynthPages::SynthPages (Look l)
    : look (l)
    , colour (theme::accent)
{
    // With -1 everywhere macroColour() falls back on the player's colour until a patch has been
    // read.
    macroPage.fill (-1);
    build ();
    // Has to follow build(): it lays out and fills the slots made there.
    showPage (0);
}

SynthPages::~SynthPages () = default;

void SynthPages::build ()
{
    const float fontHeight = theme::kFloorFontHeight;
    // In the face look the tabs stay null, which is why showPage() and tab() have to cope with
    // missing ones.
    if (look == Look::Full)
        for (int pg = 0; pg < 4; ++pg)
        {
            auto& t = tabs[(size_t)pg];
            t = std::make_unique<Pill> (kSynthPages[(size_t)pg].title, accentColour (pg));
            t->setFilled (true);
            t->setFontHeight (theme::kFloorFontHeight);
            t->onClick = [this, pg] { showPage (pg); };
            addAndMakeVisible (*t);
        }

    // The lambdas below find their slot by index: both lists are built here
    // once and never grow afterwards.
    for (int pg = 0; pg < 4; ++pg)
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < kControls; ++i)
            {
                // A reference into the constant table, so the pointer stored in the slot stays
                // valid however the slot itself is moved.
                const auto& c = kSynthPages[(size_t)pg].sections[s].controls[i];
                // Holes get no slot, so a position in the lists says nothing about the control's
                // index. The slot carries page, section and index for that.
                if (c.isHole ())
                    continue;
                const auto accent = accentColour (pg);
                if (i < kChoices)
                {
                    ChoiceSlot slot;
                    slot.page = pg, slot.section = s, slot.index = i, slot.control = &c;
                    // Taken before the push_back, this is the index the slot is about to get. A
                    // pointer to the local slot would dangle once it is moved into the list.
                    const auto n = choices.size ();
                    if (c.style == kToggle)
                    {
                        slot.toggle = std::make_unique<Pill> (c.label, accent);
                        slot.toggle->setFontHeight (fontHeight);
                        slot.toggle->onClick = [this, n] { toggleChoice (choices[n]); };
                    }
                    else
                    {
                        slot.select = std::make_unique<SelectField> (accent);
                        auto& f = *slot.select;
                        f.setFontHeight (fontHeight);
                        f.setTooltip (c.label);
                        f.scrubbable = true;
                        f.minIndex = 0;
                        f.maxIndex = -1;
                        if (c.style == kShapeWords)
                        {
                            f.setItems (synth::shapeWords ());
                            f.doubleClickIndex = 0;
                        }
                        else
                        {
                            const auto& row = synth::kParams[c.param];
                            f.setItems (synth::choiceWords (c.param));
                            // Items count from 0 while the parameter counts from its minimum: with
                            // a range from -2 and a default of 0, the default is item 2.
                            f.doubleClickIndex = roundToInt (row.def - row.min);
                        }
                        f.onChange = [this, n] (int index) { editChoice (choices[n], index); };
                    }
                    // Added without being made visible; the layout decides what shows, by page and
                    // by room.
                    addChildComponent (*slot.widget ());
                    choices.push_back (std::move (slot));
                }
                else
                {
                    KnobSlot slot;
                    // param starts as the control's own parameter and may later change to the
                    // alternate in syncKnob().
                    slot.page = pg, slot.section = s, slot.index = i, slot.control = &c, slot.param = c.param;
                    // The knob itself runs from 0 to 1. paramToNorm() and paramFromNorm()
                    // translate at its edges, so one knob can serve parameters with different
                    // ranges.
                    slot.knob = std::make_unique<WordKnob> (c.label, 0.0f, 1.0f,
                        synth::paramToNorm (c.param, synth::kParams[c.param].def), accent);
                    auto& k = *slot.knob;
                    k.setLarge (true);
                    k.setLabelBelow (true);
                    k.largeCaptionHeight = theme::kFloorFontHeight;
                    const auto n = knobs.size ();
                    k.textFromValue = [this, n] (float x)
                    {
                        // The parameter is looked up at each call, so the text follows the knob
                        // when it changes to its alternate.
                        const int id = knobs[n].param;
                        return synth::valueText (id, synth::paramFromNorm (id, x));
                    };
                    k.onChange = [this, n] (float x) { editKnob (knobs[n], x); };
                    addChildComponent (k);
                    knobs.push_back (std::move (slot));
                }
            }
}

Pill* SynthPages::tab (int page) const noexcept
{
    // Null for a page outside 0 to 3, and for any page in the face look.
    return juce::isPositiveAndBelow (page, 4) ? tabs[(size_t)page].get () : nullptr;
}

const SynthPages::KnobSlot* SynthPages::knobAt (int page, int section, int index) const noexcept
{
    // Returns null for a hole or an index that belongs to a choice. The pointer lasts as long as
    // this object, because the lists stay as build() made them.
    for (const auto& k : knobs)
        if (k.page == page && k.section == section && k.index == index)
            return &k;
    return nullptr;
}

const SynthPages::ChoiceSlot* SynthPages::choiceAt (int page, int section, int index) const noexcept
{
    for (const auto& c : choices)
        if (c.page == page && c.section == section && c.index == index)
            return &c;
    return nullptr;
}

void SynthPages::bind (PlayerState* newPlayer, juce::Colour newColour)
{
    // A plain pointer without ownership: the player must outlive the binding or be replaced by
    // another bind(). With null, the widgets keep what they last showed and edits write nothing.
    player = newPlayer;
    colour = newColour;
    syncFromPatch ();
    repaint ();
}

void SynthPages::showPage (int page)
{
    // An out-of-range page goes to the nearest one, so currentPage can index the table and the
    // tabs unchecked.
    currentPage = std::clamp (page, 0, 3);
    for (int k = 0; k < 4; ++k)
        if (tabs[(size_t)k] != nullptr)
            tabs[(size_t)k]->setActive (k == currentPage);
    resized ();
    // Slots of the other pages aren't kept up to date, so the page now shown has to be read from
    // the patch here.
    syncFromPatch ();
    repaint ();
}

bool SynthPages::pageIndexOf (const juce::String& title, int& index)
{
    // Ignores upper and lower case. Without a match, index keeps the value it came with.
    for (int pg = 0; pg < (int)kSynthPages.size (); ++pg)
        if (title.equalsIgnoreCase (kSynthPages[(size_t)pg].title))
        {
            index = pg;
            return true;
        }
    return false;
}

void SynthPages::setFaceSlots (const std::array<juce::Rectangle<int>, 15>& slots)
{
    // All slots share the coordinates of slot 0, whose corner layoutFace() takes as this
    // component's origin.
    faceSlots = slots;
    resized ();
}

// --- reading the patch -----------------------------------------------------------

void SynthPages::syncFromPatch ()
{
    if (player == nullptr)
        return;
    const auto macros = synth::macroSlots (player->synth);
    // Each change is compared with what was last shown, so that calling this often on an unchanged
    // patch asks for no repaint here.
    if (const auto pages = macroPages (macros); pages != macroPage)
    {
        macroPage = pages;
        repaint ();
    }
    for (auto& k : knobs)
        if (k.page == currentPage)
            syncKnob (k, macros);
    for (auto& c : choices)
        if (c.page == currentPage)
            syncChoice (c, macros);
    if (const bool poly = player->poly; poly != polyShown)
    {
        polyShown = poly;
        repaint ();
    }
}

// Settles first which parameter the knob stands for, since the default, the macro badge and the
// value below all depend on it.
void SynthPages::syncKnob (KnobSlot& slot, const synth::MacroSlots& macros)
{
    const auto& patch = player->synth;
    const auto& c = *slot.control;
    const float s = c.switchParam != kNoSynthParam ? synth::paramValue (patch, c.switchParam) : 0.0f;
    int16_t param = c.param;
    bool active = true;
    switch (c.kind)
    {
    case kOscMorph:
    {
        // Shape 1 hands the knob to its alternate, shape 4 leaves it on its own parameter. With
        // any other shape the knob is dimmed but still takes edits.
        const int shape = roundToInt (s);
        if (shape == 1)
            param = c.alt;
        active = shape == 4 || shape == 1;
        break;
    }
    case kLfoRate:
        // With the switch on, the knob edits the alternate: for LFO 2, RATE then stands for
        // p::l2Div instead of p::l2Rate.
        if (s >= 0.5f)
            param = c.alt;
        break;
    case kLfoMorph:
        // This knob has no switch parameter. It counts as active while either oscillator has shape
        // 4, so both are read here.
        active = roundToInt (synth::paramValue (patch, p::o1Shape)) == 4
            || roundToInt (synth::paramValue (patch, p::o2Shape)) == 4;
        break;
    default:
        break;
    }

    auto& k = *slot.knob;
    if (param != slot.param)
    {
        // The parameter has to change before the repaint, because the knob's text is made from it.
        // The same position can mean another value now.
        slot.param = param;
        k.defaultValue = synth::paramToNorm (param, synth::kParams[param].def);
        k.repaint ();
    }
    if (active != slot.active)
    {
        slot.active = active;
        k.setAlpha (active ? 1.0f : kDimmed);
        repaint ();
    }
    // Looks up the parameter in use, not the one in the table, so the badge comes and goes as the
    // knob changes to its alternate.
    const auto driver = synth::findMacroTarget (macros, param);
    if (const int m = driver ? driver->macro : -1; m != slot.macro)
    {
        slot.macro = m;
        repaint ();
    }
    // While the mouse holds the knob the drag owns the position, and writing the patch's value
    // back would pull against the hand.
    if (!k.isMouseButtonDown ())
        k.setValue (synth::paramToNorm (param, synth::paramValue (patch, param)), false);
}

void SynthPages::syncChoice (ChoiceSlot& slot, const synth::MacroSlots& macros)
{
    const auto& patch = player->synth;
    const auto& c = *slot.control;
    const bool shapeWords = c.style == kShapeWords;
    // One shape word sets two parameters, so a macro on either one locks the choice. If both are
    // driven, the badge names the macro of the first.
    auto driver = synth::findMacroTarget (macros, c.param);
    if (!driver && shapeWords)
        driver = synth::findMacroTarget (macros, c.param + 1);
    const bool locked = driver.has_value ();
    if (const int m = driver ? driver->macro : -1; m != slot.macro)
    {
        slot.macro = m;
        repaint ();
    }
    auto* w = slot.widget ();
    if (locked != slot.locked)
    {
        slot.locked = locked;
        w->setAlpha (locked ? kDimmed : 1.0f);
        // A macro-driven choice refuses the mouse, unlike a macro-driven knob, which stays
        // editable through editKnob().
        w->setInterceptsMouseClicks (!locked, !locked);
        // This component paints the caption, so changing the widget's alpha would leave the
        // caption as it was.
        repaint (slot.caption);
    }

    const float v = synth::paramValue (patch, c.param);
    if (slot.toggle != nullptr)
        slot.toggle->setActive (v >= 0.5f);
    else
        slot.select->setSelectedIndex (shapeWords ? synth::shapeWordIndex (patch, c.param)
                                                  : roundToInt (v - synth::kParams[c.param].min));
}

// --- edits -------------------------------------------------------------------------

void SynthPages::editChoice (ChoiceSlot& slot, int index)
{
    if (player == nullptr)
        return;
    const auto macros = synth::macroSlots (player->synth);
    // A change can still arrive through the widget's callback, so the lock is tested again here.
    // Nothing is written and onChange stays silent.
    if (slot.locked)
    {
        syncChoice (slot, macros); // the field shows the patch again
        return;
    }
    const auto& c = *slot.control;
    // A shape word goes through its own setter because it covers two parameters. Other fields undo
    // the shift of the item index: item 3 with a minimum of -2 writes 1.
    if (c.style == kShapeWords)
        synth::setShapeWord (player->synth, c.param, index);
    else
        synth::setParamFromUi (player->synth, c.param, (float)index + synth::kParams[c.param].min);
    // The macro slots are fetched afresh, since those above were read before the write.
    syncChoice (slot, synth::macroSlots (player->synth));
    if (onChange)
        onChange ();
}

void SynthPages::toggleChoice (ChoiceSlot& slot)
{
    if (player == nullptr || slot.locked)
        return;
    const int param = slot.control->param;
    // Flips around the same 0.5 at which syncChoice() lights the pill.
    synth::setParamFromUi (
        player->synth, param, synth::paramValue (player->synth, param) >= 0.5f ? 0.0f : 1.0f);
    syncChoice (slot, synth::macroSlots (player->synth));
    if (onChange)
        onChange ();
}

void SynthPages::editKnob (KnobSlot& slot, float position)
{
    if (player == nullptr)
        return;
    // Writes to slot.param, which may be the alternate. The returned macro number goes into the
    // slot at once, so the badge needn't wait for the next sync.
    const int m
        = synth::setParamFromUi (player->synth, slot.param, synth::paramFromNorm (slot.param, position));
    if (m != slot.macro)
    {
        slot.macro = m;
        repaint ();
    }
    if (onChange)
        onChange ();
}

// --- layout --------------------------------------------------------------------------

void SynthPages::resized ()
{
    if (look == Look::Full)
        layoutFull ();
    else
        layoutFace ();
}

int SynthPages::ringLineOf (int section, int fallback) const
{
    // Reads the bounds of a knob already placed, so the layouts must set the knobs before asking.
    // All four rings of a section are taken to end where the first one does.
    for (const auto& k : knobs)
        if (k.page == currentPage && k.section == section)
            return ringOf (*k.knob).getBottom ();
    return fallback;
}

void SynthPages::placeChoices (int section, int ringLine, int height,
    const juce::Rectangle<int>* slots, juce::Point<int> origin)
{
    const int right = getWidth () - kMargin;
    for (auto& c : choices)
    {
        auto* w = c.widget ();
        // Hides the choices of other pages whatever their section, so the call for either row
        // clears them all.
        if (c.page != currentPage)
        {
            w->setVisible (false);
            continue;
        }
        if (c.section != section)
            continue;
        const auto slot = slots[c.index] - origin;
        const int width = look == Look::Full ? kSlotWidth : slot.getWidth ();
        // The choice stands on the ring line unless that would lift it above its slot: with the
        // line at 90, a height of 24 and a slot from 34 it starts at 66.
        w->setBounds (slot.getX (), std::max (slot.getY (), ringLine - height), width, height);
        // The Full look drops a column that would cross the right margin; the face look drops one
        // that was given no slot.
        w->setVisible (look == Look::Full ? slot.getRight () <= right : !slot.isEmpty ());
        // A toggle carries its label inside, so its caption stays empty and paint() passes over
        // it.
        c.caption = c.select != nullptr
            ? juce::Rectangle<int> (w->getX (), ringLine, width, kCaptionStrip)
            : juce::Rectangle<int> ();
    }
}

void SynthPages::layoutFull ()
{
    const int W = getWidth (), H = getHeight ();
    const int tabH = std::max (0, std::min (H - 12, 20));
    // room is the width still free, so late tabs shrink, down to nothing, and don't run past the
    // margin. At W = 300 the first three are 72 wide and the last gets 56, ending at 292.
    int room = std::max (0, W - 16), x = kMargin;
    for (auto& t : tabs)
    {
        const int w = std::min (room, 72);
        t->setBounds (x, 6, w, tabH);
        room -= w, x += w;
        const int gap = std::min (4, room);
        room -= gap, x += gap;
    }

    const int rest = H - 12 - tabH;
    const int gap = std::min (rest, 8);
    // Two equal rows with 6 between them. For H = 200: tabH 20, rest 168, gap 8 and R = 77, with
    // rows starting at 34 and 117 and the second ending at 194.
    const int R = std::max ((rest - gap - 6) / 2, 0);
    const int rowY[2] = { tabH + gap + 6, tabH + gap + 6 + R + 6 };
    const int right = W - kMargin;
    const bool bigLabel = R >= 53;

    for (auto& k : knobs)
    {
        const juce::Rectangle<int> slot (
            kFirstKnobX + kSlotStep * (k.index - kChoices), rowY[k.section], kSlotWidth, R);
        k.knob->setBounds (slot);
        // Columns vanish whole from the right. The last knob ends at 336 + 240 + 72 = 648, so it
        // needs a width of at least 656.
        k.knob->setVisible (k.page == currentPage && slot.getRight () <= right);
    }
    for (int s = 0; s < 2; ++s)
    {
        // The knobs are in place by now, as ringLineOf() requires. The fallback, half way down the
        // row, is for a section without knobs.
        const int ring = ringLineOf (s, rowY[s] + R / 2);
        juce::Rectangle<int> slots[kChoices];
        for (int i = 0; i < kChoices; ++i)
            slots[i] = { kFirstChoiceX + kSlotStep * i, rowY[s], kSlotWidth, R };
        placeChoices (s, ring, kFullChoiceHeight, slots, {});
        sections[(size_t)s] = { { kMargin, ring, kFirstChoiceX - kMargin - 4, kCaptionStrip }, ring, bigLabel };
    }
}

void SynthPages::layoutFace ()
{
    // The slots come in the owner's coordinates. Subtracting slot 0's corner turns them into this
    // component's own.
    const auto origin = faceSlots[0].getPosition ();
    for (auto& k : knobs)
    {
        // Section 1, index 5 reads slot 7 + 4 + 5 - 3 = 13, the third knob of the bottom row.
        const auto slot = faceSlots[(size_t)(7 + 4 * k.section + k.index - kChoices)] - origin;
        k.knob->setBounds (slot);
        k.knob->setVisible (k.page == currentPage && !slot.isEmpty ());
    }
    for (int s = 0; s < 2; ++s)
    {
        const auto first = faceSlots[(size_t)(7 + 4 * s)] - origin;
        const int ring = ringLineOf (s, first.getY () + first.getHeight () / 2);
        const bool bigLabel = std::min ({ first.getWidth (), first.getHeight () - kCaptionStrip, 56 }) >= 40;
        placeChoices (s, ring, kFaceChoiceHeight, &faceSlots[(size_t)(1 + 3 * s)], origin);
        // No title area here: in this look the section's name appears as a caption, if at all.
        sections[(size_t)s] = { {}, ring, bigLabel };
    }
}

// --- painting --------------------------------------------------------------------------

bool SynthPages::isShown (const juce::Component& c) const { return c.isVisible (); }

juce::String SynthPages::captionOf (const ChoiceSlot& slot) const
{
    // The face look has no title column, so the SHAPE choice carries its section's title, such as
    // "OSC 1", and tells the two rows apart.
    if (look == Look::Face && slot.index == 0 && juce::String (slot.control->label) == "SHAPE")
        return kSynthPages[(size_t)slot.page].sections[slot.section].title;
    return slot.control->label;
}

juce::Colour SynthPages::macroColour (int macro) const
{
    // -1 stands both for a number that is no macro and for a macro without a single page; either
    // way the player's colour is used.
    const int page = juce::isPositiveAndBelow (macro, synth::kMacros) ? macroPage[(size_t)macro] : -1;
    return page >= 0 ? accentColour (page) : theme::adapt (colour);
}

void SynthPages::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);

    if (look == Look::Full)
    {
        g.setColour (theme::text);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        for (int s = 0; s < 2; ++s)
            g.drawText (kSynthPages[(size_t)currentPage].sections[s].title, sections[(size_t)s].title,
                juce::Justification::centredLeft, true);
    }

    for (const auto& c : choices)
    {
        if (c.page != currentPage || !isShown (*c.widget ()) || c.caption.isEmpty ())
            continue;
        // Repeats the dimming of a locked widget, whose alpha doesn't reach text painted by its
        // parent.
        g.setColour (c.locked ? theme::text.withMultipliedAlpha (kDimmed) : theme::text);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText (captionOf (c), c.caption, juce::Justification::centred, true);
    }

    if (polyShown)
    {
        g.setColour (theme::amber);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        // Only the OSC page has UNISON choices, one in each row, and each gets its own note if
        // polyNoteArea() finds room.
        for (const auto& c : choices)
            if (c.page == currentPage && isShown (*c.widget ()) && juce::String (c.control->label) == "UNISON")
                if (const auto area = polyNoteArea (c); !area.isEmpty ())
                    g.drawText ("POLY: max " + juce::String (4), area, juce::Justification::centred, true);
    }
}

bool SynthPages::isBadged (const ChoiceSlot& c) const
{
    // Shared by painting and polyNoteArea(), so the note makes way for just those badges that are
    // drawn.
    return c.page == currentPage && c.locked && c.macro >= 0 && isShown (*c.widget ());
}

juce::Rectangle<int> SynthPages::knobBadgeArea (const KnobSlot& k) const
{
    const auto ring = ringOf (*k.knob);
    // Starts 4 above the ring, but not above the component, where it would be cut off.
    return { k.knob->getRight () - kBadgeWidth, std::max (ring.getY () - 4, 0), kBadgeWidth, kCaptionStrip };
}

juce::Rectangle<int> SynthPages::choiceBadgeArea (const ChoiceSlot& c) const
{
    const auto b = c.widget ()->getBounds ();
    // The Full look's choices are wide enough to hold the badge inside the frame, at the right
    // end.
    if (look == Look::Full)
        return { b.getRight () - kBadgeWidth - 2, b.getY () + 1, kBadgeWidth, b.getHeight () - 2 };
    // The face look's choices hold their words and no more: the badge stands
    // over the choice's right end, in the row's room above the choices.
    return { b.getRight () - kBadgeWidth, b.getY () - kCaptionStrip - 1, kBadgeWidth, kCaptionStrip };
}

juce::Rectangle<int> SynthPages::polyNoteArea (const ChoiceSlot& unison) const
{
    // The note is wider than its choice: it spreads over the empty row above
    // the choices, in the face look over UNISON and the choice before it,
    // a line higher where a badge stands there.
    const auto b = unison.widget ()->getBounds ();
    const bool full = look == Look::Full;
    // In the Full look 80 + 36 = 116, centred on the choice. In the face look, with choices 60
    // wide, 124, ending at the right edge of UNISON.
    const int width = full ? kSlotStep + kSlotWidth / 2 : 2 * b.getWidth () + kFaceGap;
    juce::Rectangle<int> area (full ? b.getCentreX () - width / 2 : b.getRight () - width,
        b.getY () - kCaptionStrip - 1, width, kCaptionStrip);
    if (!full)
        for (const auto& c : choices)
            if (c.section == unison.section && isBadged (c) && choiceBadgeArea (c).intersects (area))
            {
                area.translate (0, -kCaptionStrip - 1);
                break;
            }
    // Where the row has no room for it the note is left out.
    const int top = full ? 0 : faceSlots[(size_t)(1 + 3 * unison.section)].getY () - faceSlots[0].getY ();
    return area.getY () >= top ? area : juce::Rectangle<int> ();
}

void SynthPages::paintOverChildren (juce::Graphics& g)
{
    // The badges at the type floor, in boxes that hold "M8", a knob's at
    // the top right of its ring and never above the pages.
    g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
    // Macros count from 0 inside and from 1 on screen, so macro 0 reads "M1".
    const auto badge = [] (int m) { return "M" + juce::String (m + 1); };
    for (const auto& k : knobs)
    {
        if (k.page != currentPage || k.macro < 0 || !isShown (*k.knob))
            continue;
        auto c = macroColour (k.macro);
        // The badge fades along with a knob that has no effect at the moment.
        g.setColour (k.active ? c : c.withMultipliedAlpha (kDimmed));
        g.drawText (badge (k.macro), knobBadgeArea (k), juce::Justification::centredRight, false);
    }
    for (const auto& c : choices)
        if (isBadged (c))
        {
            g.setColour (macroColour (c.macro));
            g.drawText (badge (c.macro), choiceBadgeArea (c), juce::Justification::centredRight, false);
        }
}

juce::String SynthPages::describeLayout () const
{
    // Describes the current page in one line of text, from the bounds and states now in force. A
    // knob 77 high whose ring is 56 wide and starts at 34 adds ":h77:d56@34" after its word, then
    // ":M1" if macro 0 drives it.
    juce::String out = "page " + juce::String (kSynthPages[(size_t)currentPage].title);
    for (int s = 0; s < 2; ++s)
    {
        out << " | row " << (s + 1) << " ringBottom " << sections[(size_t)s].ringBottom;
        for (const auto& k : knobs)
        {
            if (k.page != currentPage || k.section != s)
                continue;
            const auto ring = ringOf (*k.knob);
            out << " " << k.knob->word << ":h" << k.knob->getHeight () << ":d" << ring.getWidth () << "@"
                << ring.getY ();
            if (k.macro >= 0)
                out << ":M" << (k.macro + 1);
            if (!k.active)
                out << ":grey";
            if (!isShown (*k.knob))
                out << ":hidden";
        }
        for (const auto& c : choices)
        {
            if (c.page != currentPage || c.section != s)
                continue;
            const auto* w = c.widget ();
            out << " [" << captionOf (c) << ":" << w->getWidth () << "x" << w->getHeight () << ":bottom"
                << w->getBottom ();
            if (c.locked)
                out << ":grey";
            out << "]";
        }
    }
    return out;
}

// --- map targets -----------------------------------------------------------------------

void SynthPages::registerMapTargets (MapRegistry& registry, std::function<PlayerState*()> selectedPlayer)
{
    // The callbacks hold selectedPlayer by value and call it each time, so a mapping follows the
    // selection; with no player they write nothing and read 0. They leave the widgets alone, which
    // catch up at the next syncFromPatch(). The widget pointers handed over belong to this object
    // and are good only while it lives.
    const std::string group = "SELECTED CHANNEL \xc2\xb7 SYNTH"; // a middle dot in UTF-8
    const auto labelOf = [] (int page, int section, const char* control, const juce::String& suffix)
    {
        const auto& pg = kSynthPages[(size_t)page];
        return (juce::String (pg.title) + " " + pg.sections[section].title + " " + control + suffix)
            .toStdString ();
    };

    // Every routable parameter gets a target, with or without a control here. One without keeps
    // the label from its table row and a null widget.
    for (int id = 0; id < synth::kRoutableParams; ++id)
    {
        const auto& row = synth::kParams[id];
        std::string label
            = juce::String (juce::String (row.group) + " " + synth::paramWord (id)).toStdString ();
        juce::Component* widget = nullptr;
        for (const auto& k : knobs)
        {
            const auto& c = *k.control;
            // An alternate shares the knob's label, so its own word is added to keep the two
            // targets apart. There is no break: a later match replaces an earlier one.
            if (c.param == id || c.alt == id)
            {
                label = labelOf (k.page, k.section, c.label,
                    c.param == id ? juce::String () : " " + synth::paramWord (id));
                widget = k.knob.get ();
            }
        }
        for (const auto& ch : choices)
        {
            const auto& c = *ch.control;
            // The second parameter of a shape choice has no widget of its own. It borrows the
            // choice's and is told apart by "BANK".
            if (c.param == id || (c.style == kShapeWords && c.param + 1 == id))
            {
                label = labelOf (ch.page, ch.section, c.label, c.param == id ? juce::String () : " BANK");
                widget = ch.widget ();
            }
        }
        // Only an integer parameter running exactly from 0 to 1 is a toggle; any other is
        // registered as continuous, stepped ones included.
        const bool toggle = row.curve == synth::ParamCurve::Integer && row.min == 0.0f && row.max == 1.0f;
        registry.add (
            "sel.syn." + std::string (row.textId), label, group,
            toggle ? MapRegistry::Kind::Toggle : MapRegistry::Kind::Continuous,
            [selectedPlayer, id] (float x)
            {
                if (auto* pl = selectedPlayer ())
                    synth::setParamFromUi (pl->synth, id, synth::paramFromNorm (id, x));
            },
            [selectedPlayer, id]
            {
                auto* pl = selectedPlayer ();
                return pl != nullptr ? synth::paramToNorm (id, synth::paramValue (pl->synth, id)) : 0.0f;
            },
            widget);
    }

    // Adds one more target per shape choice that runs through its words as the field does, setting
    // both parameters together.
    for (const auto& ch : choices)
    {
        const auto& c = *ch.control;
        if (c.style != kShapeWords)
            continue;
        const int shape = c.param;
        registry.add (
            "sel.syn." + std::string (synth::kParams[shape].textId) + ".all",
            labelOf (ch.page, ch.section, "SHAPE", " + TABLES"), group, MapRegistry::Kind::Continuous,
            [selectedPlayer, shape] (float x)
            {
                auto* pl = selectedPlayer ();
                if (pl == nullptr)
                    return;
                const auto macros = synth::macroSlots (pl->synth);
                // The same rule as the lock in syncChoice(): a macro on either parameter blocks
                // the whole word.
                if (synth::isMacroDriven (macros, shape) || synth::isMacroDriven (macros, shape + 1))
                    return;
                // Spreads 0 to 1 over the indices 0 to 9 and clamps anything outside. A value of
                // 0.5 gives 4.5, which rounds to 4 in the default mode and reads back as 4 / 9,
                // about 0.44.
                synth::setShapeWord (pl->synth, shape, std::clamp (roundToInt (x * 9.0f), 0, 9));
            },
            [selectedPlayer, shape]
            {
                auto* pl = selectedPlayer ();
                return pl != nullptr ? (float)synth::shapeWordIndex (pl->synth, shape) / 9.0f : 0.0f;
            },
            ch.widget ());
    }
}
} // namespace kobu::ui
