#include "SynthMacroFace.h"

#include "look/Icons.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include "kobu/PlayerState.h"
#include "kobu/synth/Patch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kobu::ui
{
namespace
{
using Rect = juce::Rectangle<int>;

constexpr int kTabs = 4;

juce::String macroWord (int macro) { return "MACRO " + juce::String (macro + 1); }

juce::String rectText (Rect r)
{
    return juce::String (r.getX ()) + "," + juce::String (r.getY ()) + " " + juce::String (r.getWidth ())
        + "x" + juce::String (r.getHeight ());
}

/** The macro knobs' words outside page mode: the type floor, on a strip a
    pixel taller. */
constexpr float kWordHeight = theme::kFloorFontHeight;
constexpr int kWordStrip = (int)kWordHeight + 2;
constexpr int kLargestRing = 56;

/** Page mode: the macro knobs at least 50 wide with rings of at least 40,
    the tabs 20 high, 4 apart, each as wide as the widest title at the
    floor with a margin of 4 either side. */
constexpr int kPageKnobWidth = 50, kPageRing = 40, kTabHeight = 20, kTabStep = 24;

int tabWidth ()
{
    static const int width = []
    {
        const auto& font = theme::mono (kWordHeight, juce::Font::bold);
        int widest = 0;
        for (const auto& page : kSynthPages)
            widest = std::max (widest, pixelWidth (font, page.title));
        return widest + 8;
    }();
    return width;
}

/** The ring a knob draws in the first non-empty rectangle with its word
    under it; 0 for none. */
int ringOf (const std::array<Rect, synth::kMacros>& rects)
{
    for (const auto& r : rects)
        if (!r.isEmpty ())
            return std::max (std::min ({ r.getWidth (), r.getHeight () - kWordStrip, kLargestRing }), 0);
    return 0;
}

/** Whether every knob in use is as wide as the widest word. */
bool holdsWords (const std::array<Rect, synth::kMacros>& rects, const std::array<bool, synth::kMacros>& used,
    int widestWord)
{
    for (size_t i = 0; i < rects.size (); ++i)
        if (used[i] && rects[i].getWidth () < widestWord)
            return false;
    return true;
}

std::array<Rect, synth::kMacros> blockLayout (int w, int h, int inset)
{
    std::array<Rect, synth::kMacros> out {};
    const int slotW = w / 4 < 76 ? w / 4 - 4 : 72;
    const int d = h - inset;
    const int rowH = std::min ((d - 6) / 2, 72);
    const int y0 = (d - (2 * rowH + 6)) / 2 + (h < 44 ? 2 : 4);
    const int y1 = y0 + rowH + 6;
    for (int c = 0; c < 4; ++c)
    {
        const int centre = (2 * c + 1) * w / 8;
        out[(size_t)c] = { centre - slotW / 2, y0, slotW, rowH };
        out[(size_t)(c + 4)] = { centre - slotW / 2, y1, slotW, rowH };
    }
    return out;
}

std::array<Rect, synth::kMacros> rowLayout (
    int w, int h, int inset, const std::array<bool, synth::kMacros>& inUse, int widestWord)
{
    std::array<Rect, synth::kMacros> out {};
    const int n = (int)std::count (inUse.begin (), inUse.end (), true);
    if (n == 0)
        return out;
    const int a = w - inset;
    int gap = 8;
    int slot = (a - 8 * (n - 1)) / n;
    if (slot <= 55)
    {
        gap = 4;
        slot = (a - 4 * (n - 1)) / n;
    }
    const int width = std::min (slot, std::max (kLargestRing, widestWord));
    const int height = std::min (h - inset, 72);
    const int edge = h < 44 ? 2 : 4;
    const int y = edge + (h - inset - height) / 2;
    int x = edge + (a - n * width - (n - 1) * gap) / 2;
    for (size_t i = 0; i < out.size (); ++i)
        if (inUse[i])
        {
            out[i] = { x, y, width, height };
            x += width + gap;
        }
    return out;
}
} // namespace

SynthMacroFace::SynthMacroFace (juce::Colour c)
    : colour (c)
    , pages (std::make_unique<SynthPages> (SynthPages::Look::Face))
{
    macroPage.fill (-2);
    for (int i = 0; i < synth::kMacros; ++i)
    {
        auto k = std::make_unique<WordKnob> (macroWord (i), 0.0f, 1.0f, 0.0f, colour);
        k->setLarge (true);
        k->setLabelBelow (true);
        k->largeCaptionHeight = kWordHeight;
        k->textFromValue = [] (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + "%"; };
        k->onChange = [this, i] (float v) { editMacro (i, v); };
        addChildComponent (*k);
        knobs[(size_t)i] = std::move (k);
    }
    pages->onChange = [this]
    {
        refresh ();
        if (onChange)
            onChange ();
    };
    addChildComponent (*pages);
}

SynthMacroFace::~SynthMacroFace () = default;

void SynthMacroFace::bind (PlayerState* p)
{
    player = p;
    inUse.fill (false);
    macroPage.fill (-2);
    pages->bind (p, colour);
    refresh ();
    resized ();
    repaint ();
}

void SynthMacroFace::refresh ()
{
    if (player == nullptr)
        return;
    const auto macros = synth::macroSlots (player->synth);
    const auto pageOf = macroPages (macros);
    bool relayout = false;
    for (int i = 0; i < synth::kMacros; ++i)
    {
        const auto& m = macros[(size_t)i];
        auto& k = *knobs[(size_t)i];
        bool used = !m.labelText ().empty ();
        for (const auto& r : m.routes)
            used = used || (r.target >= 0 && r.target < synth::kRoutableParams);
        if (used != inUse[(size_t)i])
        {
            inUse[(size_t)i] = used;
            relayout = true;
        }

        const auto label = m.labelText ();
        const auto word
            = label.empty () ? macroWord (i) : juce::String::fromUTF8 (label.data (), (int)label.size ());
        if (word != k.word)
            k.word = word;
        if (word != k.label)
        {
            k.label = word;
            k.repaint ();
        }

        if (pageOf[(size_t)i] != macroPage[(size_t)i])
        {
            macroPage[(size_t)i] = pageOf[(size_t)i];
            const auto c = pageOf[(size_t)i] >= 0 ? accentColour (pageOf[(size_t)i]) : colour;
            if (c != k.colour)
            {
                k.colour = c;
                k.repaint ();
            }
        }

        // A knob the musician holds keeps what the mouse gives it.
        if (!k.isMouseButtonDown ())
        {
            const float v
                = juce::jlimit (0.0f, 1.0f, player->synth.values[synth::kFirstMacroParam + i].value.load ());
            if (!juce::approximatelyEqual (v, k.value))
            {
                k.setValue (v, false);
                k.repaint ();
            }
        }
    }
    if (relayout)
    {
        resized ();
        repaint ();
    }
    if (pages->isVisible ())
        pages->syncFromPatch ();
}

void SynthMacroFace::editMacro (int macro, float position)
{
    if (player == nullptr)
        return;
    synth::setParamTarget (player->synth, synth::kFirstMacroParam + macro, position);
    if (onChange)
        onChange ();
}

void SynthMacroFace::setPageAllowed (bool allowed)
{
    if (allowed == pageAllowed)
        return;
    pageAllowed = allowed;
    resized ();
    repaint ();
}

void SynthMacroFace::selectPage (int page)
{
    const int p = juce::jlimit (0, kTabs - 1, page);
    pages->showPage (p);
    if (p == selectedPage)
        return;
    selectedPage = p;
    repaint ();
}

bool SynthMacroFace::selectPageByName (const juce::String& title)
{
    int index = -1;
    if (!SynthPages::pageIndexOf (title, index))
        return false;
    selectPage (index);
    return true;
}

void SynthMacroFace::registerMapTargets (
    MapRegistry& registry, const std::string& prefix, const std::string& group)
{
    for (int i = 0; i < synth::kMacros; ++i)
        registry.addKnob (prefix + "macro" + std::to_string (i + 1), "MACRO " + std::to_string (i + 1), group,
            *knobs[(size_t)i]);
}

// ---- layout ----------------------------------------------------------------------------

SynthMacroFace::Geometry SynthMacroFace::layoutFor (
    int w, int h, bool pageWanted, const std::array<bool, synth::kMacros>& used, int widestWord)
{
    Geometry g;
    g.pad = h < 44 ? 2 : 4;
    // Page mode only where every word of it reads whole at the type floor:
    // the macros' words under their rings, the tabs' titles and the page's
    // columns; in a narrower face the macro knobs alone hold their words.
    const int rowH = std::min ((h - 14) / 2, 72);
    const int knobW = std::max (kPageKnobWidth, widestWord);
    const int blockW = 4 * knobW + 12, tabX = blockW + 21, pageX = tabX + tabWidth () + 8;
    if (pageWanted && rowH - kWordStrip >= kPageRing && w - pageX - 4 >= facePageWidth ())
    {
        g.pageShown = true;
        g.block = true;
        const int both = 2 * rowH + 6;
        const int top = (h - both - 8) / 2 + 4;
        const int y1 = top + rowH + 6;
        for (int k = 0; k < 4; ++k)
        {
            g.knobs[(size_t)k] = { 4 + (knobW + 4) * k, top, knobW, rowH };
            g.knobs[(size_t)(k + 4)] = { 4 + (knobW + 4) * k, y1, knobW, rowH };
            g.tabs[(size_t)k] = { tabX, top + kTabStep * k, tabWidth (), kTabHeight };
        }
        g.macroArea = { 4, top, blockW, both };
        g.divider = { blockW + 12, top, 1, both };
        g.page = { pageX, top, w - pageX - 4, both };
        g.rows = { Rect (4, top, blockW, rowH), Rect (4, y1, blockW, rowH) };
        return g;
    }

    const int inset = h < 44 ? 4 : 8;
    if (w <= inset || h <= inset)
        return g;
    const auto block = blockLayout (w, h, inset);
    const auto row = rowLayout (w, h, inset, used, widestWord);
    // Each word whole under its knob first, then the larger rings; where
    // neither layout holds every word, the row keeps the first macros in use,
    // as many as hold the widest word, and leaves the rest to the edit
    // window's pages, where the controls they drive move them.
    const bool blockHolds = holdsWords (block, used, widestWord), rowHolds = holdsWords (row, used, widestWord);
    if (h < 74 || w < 9)
        g.block = false;
    else if (blockHolds != rowHolds)
        g.block = blockHolds;
    else
        g.block = blockHolds && ringOf (block) + 2 >= ringOf (row);
    g.knobs = g.block ? block : row;
    if (!g.block && !rowHolds)
    {
        auto shown = used;
        for (int i = synth::kMacros - 1; i >= 0 && !holdsWords (g.knobs, shown, widestWord); --i)
            if (shown[(size_t)i] && std::count (shown.begin (), shown.end (), true) > 1)
            {
                shown[(size_t)i] = false;
                g.knobs = rowLayout (w, h, inset, shown, widestWord);
            }
    }
    return g;
}

SynthMacroFace::Geometry SynthMacroFace::geometry () const
{
    return layoutFor (getWidth (), getHeight (), pageWanted (), inUse, widestWord ());
}

int SynthMacroFace::widestWord () const
{
    const auto& font = theme::mono (kWordHeight, juce::Font::bold);
    int widest = 0;
    for (size_t i = 0; i < knobs.size (); ++i)
        if (inUse[i])
            widest = std::max (widest, pixelWidth (font, knobs[i]->label));
    return widest;
}

void SynthMacroFace::resized ()
{
    const auto g = geometry ();
    for (size_t i = 0; i < knobs.size (); ++i)
    {
        knobs[i]->setBounds (g.knobs[i]);
        knobs[i]->setVisible (inUse[i] && !g.knobs[i].isEmpty ());
    }
    const bool wasShown = pages->isVisible ();
    pages->setBounds (g.page);
    if (g.pageShown)
        pages->setFaceSlots (facePageSlots (g.page, g.rows[0], g.rows[1], g.knobs[0].getWidth ()));
    pages->setVisible (g.pageShown);
    if (g.pageShown && !wasShown)
        pages->syncFromPatch ();
}

juce::String SynthMacroFace::describeLayout () const
{
    const auto g = geometry ();
    juce::String out = g.pageShown ? "block 2x4" : (g.block ? "2x4" : "row");
    out << " face " << getWidth () << "x" << getHeight () << " pad " << g.pad << " words ";

    int big = 0, small = 0, unlabelled = 0;
    juce::String rings;
    for (size_t i = 0; i < knobs.size (); ++i)
    {
        const auto& k = *knobs[i];
        const bool shown = inUse[i] && !g.knobs[i].isEmpty ();
        // The ring as the knob draws it at the rectangle it is given.
        const auto area = k.dialArea ();
        if (shown)
        {
            if (!area.hasLabel)
                ++unlabelled;
            else if (area.bigLabel)
                ++big;
            else
                ++small;
        }
        rings << " " << (int)(i + 1) << ":" << (int)area.dial.getWidth () << "@"
              << (g.knobs[i].getX () + (int)area.dial.getX ()) << ","
              << (g.knobs[i].getY () + (int)area.dial.getY ());
        if (!shown)
            rings << "(empty)";
        rings << ":"
              << (macroPage[i] < 0 ? juce::String ("player")
                                   : juce::String (kSynthPages[(size_t)macroPage[i]].title));
    }
    if (unlabelled > 0)
        out << "none on " << unlabelled;
    else if (big + small == 0)
        out << "-";
    else if (small == 0)
        out << "10pt";
    else if (big == 0)
        out << "8pt";
    else
        out << "mixed";
    out << " rings" << rings;

    if (g.pageShown)
        out << " | block " << rectText (g.macroArea) << " | cut " << rectText (g.divider) << " | tabs "
            << rectText (g.tabs[0]) << " x" << kTabs << " on " << kSynthPages[(size_t)selectedPage].title
            << " | page " << rectText (g.page) << " || card " << pages->describeLayout ();
    else
        out << (pageAllowed ? " | no page: the face is too small for both" : " | no page: EDIT open");
    return out;
}

// ---- the tabs and painting --------------------------------------------------------------

int SynthMacroFace::tabAt (juce::Point<int> p) const
{
    const auto g = geometry ();
    if (!g.pageShown)
        return -1;
    for (int k = 0; k < kTabs; ++k)
        if (g.tabs[(size_t)k].contains (p))
            return k;
    return -1;
}

void SynthMacroFace::mouseMove (const juce::MouseEvent& e)
{
    const int tab = tabAt (e.getPosition ());
    if (tab == hoveredTab)
        return;
    hoveredTab = tab;
    setMouseCursor (tab >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint ();
}

void SynthMacroFace::mouseExit (const juce::MouseEvent&)
{
    hoveredTab = -1;
    repaint ();
}

void SynthMacroFace::mouseUp (const juce::MouseEvent& e)
{
    const int tab = tabAt (e.getPosition ());
    if (tab >= 0 && !e.mouseWasDraggedSinceMouseDown ())
        selectPage (tab);
}

void SynthMacroFace::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    const auto geo = geometry ();
    if (geo.pageShown)
    {
        g.setColour (theme::line);
        g.fillRect (geo.divider);
        g.setFont (theme::mono (kWordHeight, juce::Font::bold));
        for (int k = 0; k < kTabs; ++k)
        {
            const auto r = geo.tabs[(size_t)k];
            const auto accent = accentColour (k);
            if (k == selectedPage)
            {
                g.setColour (accent.withAlpha ((juce::uint8)0x4c));
                g.fillRect (r);
                g.setColour (accent.withAlpha ((juce::uint8)0xbf));
                g.drawRect (r, 1);
                g.setColour (theme::textBright);
            }
            else
            {
                g.setColour (k == hoveredTab ? theme::panelHover : theme::panel);
                g.fillRect (r);
                g.setColour (accent.withAlpha ((juce::uint8)0x8c));
                g.drawRect (r, 1);
                g.setColour (accent);
            }
            g.drawText (kSynthPages[(size_t)k].title, r, juce::Justification::centred, false);
        }
    }
    if (player != nullptr && std::none_of (inUse.begin (), inUse.end (), [] (bool b) { return b; }))
    {
        g.setColour (theme::text);
        g.setFont (theme::font (theme::kFloorFontHeight));
        const auto area = geo.pageShown ? geo.macroArea : getLocalBounds ().reduced (8);
        g.drawFittedText (
            juce::String::fromUTF8 ("no macros in this patch \xe2\x80\x94 EDIT \xe2\x96\xb8 SYNTH"), area,
            juce::Justification::centred, 2, 1.0f);
    }
}
} // namespace kobu::ui
