// How the chord screen looks: the panel and its rules, the caption or the
// option row, the arrows in their enabled, disabled and still-being-built
// forms, the chord cells with the sounding one marked, and the counters.

#include "ChordScreen.h"

#include "look/Icons.h"
#include "look/RowLayout.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
// Opacity of an arrow whose step is not enabled; paintArrow applies it to the whole chevron at
// once.
constexpr float kDisabled = 0.38f;
/** The caption, the counters and the option row at the type floor. */
const juce::Font& labelFont() { return theme::mono (theme::kFloorFontHeight, juce::Font::bold); }
} // namespace

// Paints from back to front: surface, rules, text row, cells, and last the outline of the sounding
// chord, so that no neighbouring cell can cover it. The surface starts at 1 and is two pixels
// smaller each way, which leaves a one-pixel border untouched here.
void ChordScreen::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight(), w2 = std::max (0, w - 2), h2 = std::max (0, h - 2);
    g.setColour (theme::surface);
    g.fillRect (1, 1, w2, h2);

    g.setColour (theme::lineStrong);
    // c is the first pixel row below the option row, or 1 when there are no options. With h2 = 60,
    // q is 29: the option row fills rows 1 to 29, its rule sits on row 30, and c becomes 31.
    int c = 1;
    if (optionCount > 0)
    {
        const int q = (h2 - 1) / 2;
        g.fillRect (1, q + 1, w2, 1);
        g.fillRect (23, 1, 1, q);
        g.fillRect (w - 24, 1, 1, q);
        c = q + 2;
    }
    // The same test decides in paintChordLabel whether the text keeps clear of these two rules, so
    // the two conditions must stay in step.
    if (progressionCount > 1 && ! chords.empty())
    {
        g.fillRect (23, c, 1, h2 - c + 1);
        g.fillRect (w - 24, c, 1, h2 - c + 1);
    }

    if (optionCount > 0)
        paintOptionRow (g);
    else
        paintChordLabel (g);

    for (const auto& cell : cells)
    {
        switch (cell.kind)
        {
            case prevProgression:
            case nextProgression:
            case prevOption:
            case nextOption: paintArrow (g, cell); break;
            case lock: drawLock (g, cell.bounds.toFloat(), theme::text); break;
            case chord: paintChordCell (g, cell); break;
            case counter: paintCounterCell (g, cell); break;
            case empty:
                g.setColour (theme::text);
                g.setFont (theme::font (theme::kFloorFontHeight, juce::Font::bold));
                g.drawText ("none yet", cell.bounds.reduced (1), juce::Justification::centred, true);
                break;
        }
    }

    // A second pass over the cells, since an outline drawn in the first would lie under cells
    // painted later. A cell spans a half-open range: first = 2 with count = 3 holds chords 2, 3
    // and 4, but not 5.
    if (! pending)
        for (const auto& cell : cells)
            if (cell.kind == chord && cell.first <= currentChord && currentChord < cell.first + cell.count)
                theme::strokeRect (g, cell.bounds, theme::adapt (highlightColour));
}

void ChordScreen::paintChordLabel (juce::Graphics& g)
{
    const int w2 = std::max (0, getWidth() - 2), h2 = std::max (0, getHeight() - 2);
    const bool arrows = progressionCount > 1 && ! chords.empty();
    // With arrows the text lies between the rules at 23 and w - 24, otherwise between the borders,
    // with four pixels of air on both sides. For a width of 200 with arrows, limit is 176 and r
    // runs from 28 to 172.
    const int gutter = arrows ? 24 : 1;
    const int limit = arrows ? w2 - 22 : w2 + 1;
    juce::Rectangle<int> r (gutter + 4, h2 >= 30 ? 4 : 2, std::max (0, limit - gutter - 8), 10);

    juce::String text = "CHORDS";
    // std::all_of is true for an empty range, so without the empty check a screen with no chords
    // would read ROOT instead of CHORDS.
    if (! chords.empty()
        && std::all_of (chords.begin(), chords.end(), [] (const ChordEntry& e) { return e.rootOnly; }))
        text = spans.size() > 1 ? "ROOTS" : "ROOT";
    if (fromLoop && ! chords.empty())
    {
        const int d = std::min (r.getWidth(), 11);
        r = r.withTrimmedLeft (d);
        // The space after the middle dot's second byte also ends the hex escape; without it the F
        // of FROM would be read as another hex digit.
        text += juce::String::fromUTF8 (" \xc2\xb7 FROM LOOP");
    }
    g.setColour (theme::textDim);
    g.setFont (labelFont());
    g.drawText (text, r, juce::Justification::centredLeft, true);
    // While pending, the counter follows blinkOn and so flashes; otherwise it stays visible.
    if (arrows && (! pending || blinkOn))
    {
        g.setColour (theme::textBright);
        g.drawText (counterText (progressionIndex, progressionCount), r, juce::Justification::centredRight, true);
    }
}

void ChordScreen::paintOptionRow (juce::Graphics& g)
{
    const int h2 = std::max (0, getHeight() - 2);
    // Must match q in paint, which places the rule under this row. Integer division truncates
    // towards zero, so h2 = 0 gives a height of 0 and not -1.
    const int q = (h2 - 1) / 2;
    const juce::Rectangle<int> r (28, 1, std::max (0, getWidth() - 56), q);
    const auto& small = labelFont();
    const auto& big = labelFont();
    g.setColour (theme::textDim);
    g.setFont (small);
    g.drawText ("OPTION", r, juce::Justification::centredLeft, true);

    const auto count = counterText (optionIndex, optionCount);
    // An index with no entry in optionReady counts as ready. The range tests come first so that
    // the vector is never read out of bounds.
    const bool ready = optionIndex >= (int) optionReady.size() || optionIndex < 0 || optionReady[(size_t) optionIndex];
    g.setColour (ready ? theme::textBright : theme::textDim);
    g.setFont (big);
    g.drawText (count, r, juce::Justification::centredRight, false);

    if (optionName.isNotEmpty())
    {
        // The name gets what is left between the word and the counter, less six pixels on either
        // side. With r 200 wide, a word of 40 and a counter of 30, the name starts at 74 and is
        // 118 wide, ending six pixels before the counter.
        const int o = pixelWidth (small, "OPTION");
        const int t = std::max (0, r.getWidth() - o - 6);
        const int k = pixelWidth (big, count);
        g.setColour (theme::text);
        g.setFont (labelFont());
        g.drawText (optionName, juce::Rectangle<int> (34 + o, 1, std::max (0, t - k - 6), q),
            juce::Justification::centredLeft, true);
    }
}

void ChordScreen::paintArrow (juce::Graphics& g, const Cell& cell)
{
    const auto b = cell.bounds;
    const int cx = b.getX() + 1 + (b.getWidth() - 2) / 2, cy = b.getY() + 1 + (b.getHeight() - 2) / 2;
    if ((cell.kind == prevOption || cell.kind == nextOption) && optionCount >= 2)
    {
        // t is the option the arrow would lead to. Past either end, or without a readiness entry,
        // the code falls through to the ordinary arrow.
        const int t = optionIndex + (cell.kind == prevOption ? -1 : 1);
        if (t >= 0 && t < optionCount && t < (int) optionReady.size() && ! optionReady[(size_t) t])
        {
            // Still being built: three dots instead of the arrow.
            g.setColour (theme::text);
            // The dots cover cx - 5 to cx + 4, the same ten pixels as the chevron's box.
            for (const int dx : { -5, -1, 3 })
                g.fillRect (cx + dx, cy - 1, 2, 2);
            return;
        }
    }
    const juce::Rectangle<float> box ((float) (cx - 5), (float) (cy - 6), 10.0f, 12.0f);
    const bool right = cell.kind == nextProgression || cell.kind == nextOption;
    if (! isStepEnabled (cell.kind))
    {
        // The layer fades the finished chevron as a whole; it has to be closed before the early
        // return.
        g.beginTransparencyLayer (kDisabled);
        drawChevron (g, box, theme::text, right);
        g.endTransparencyLayer();
        return;
    }
    if (hovered == cell.kind)
    {
        g.setColour (theme::panel);
        g.fillRect (RowLayout::inner (b));
        drawChevron (g, box, theme::textBright, right);
    }
    else
        drawChevron (g, box, theme::text, right);
}

void ChordScreen::paintChordCell (juce::Graphics& g, const Cell& cell)
{
    if (cell.first < 0 || cell.first >= (int) chords.size())
        return;
    const auto b = cell.bounds;
    // The same test as for the outline in paint, so fill, bright text and outline go together.
    const bool current = ! pending && cell.first <= currentChord && currentChord < cell.first + cell.count;
    if (current)
    {
        g.setColour (theme::panel);
        g.fillRect (RowLayout::inner (b));
    }
    const auto dividers = dividerXs();
    if (b.getX() > 0 && std::find (dividers.begin(), dividers.end(), b.getX()) == dividers.end())
    {
        g.setColour (theme::lineStrong);
        g.fillRect (b.getX(), b.getY() + 1, 1, std::max (0, b.getHeight() - 2));
    }
    // fitLabel settles text, font height and whether an ellipsis is allowed, so all three must be
    // used together.
    const auto label = fitLabel (cell);
    g.setColour (current ? theme::textBright : theme::text);
    g.setFont (theme::font (label.height, juce::Font::bold));
    g.drawText (label.text,
        juce::Rectangle<int> (
            b.getX() + 4, b.getY() + 1, std::max (0, b.getWidth() - 8), std::max (0, b.getHeight() - 2)),
        juce::Justification::centred, label.ellipsis);
}

void ChordScreen::paintCounterCell (juce::Graphics& g, const Cell& cell)
{
    const auto b = cell.bounds;
    const int inner = std::max (0, b.getWidth() - 2), y = b.getY() + 1, height = std::max (0, b.getHeight() - 2);
    g.setColour (theme::lineStrong);
    g.fillRect (b.getX(), b.getY() + 1, 1, b.getHeight() - 2);

    const auto& font = theme::mono (11.0f, juce::Font::bold);
    const bool shown = progressionCount >= 2 && ! chords.empty() && (! pending || blinkOn);
    const auto text =
        shown ? juce::String (progressionIndex + 1) + "/" + juce::String (progressionCount) : juce::String();
    // An empty text counts as zero wide, which lets the lock below be centred alone.
    const int textWidth = text.isEmpty() ? 0 : pixelWidth (font, text);
    int start = b.getX() + (inner - textWidth) / 2 + 1;
    if (fromLoop && ! chords.empty())
    {
        // The lock is seven pixels wide, plus a gap of four when text follows. With the cell at x
        // = 100, inner = 40 and a text of 20, l is 11, the lock lands at 105 and the text at 116.
        const int l = textWidth < 1 ? 7 : 11;
        const int lockX = b.getX() + (inner - textWidth - l) / 2 + 1;
        drawLock (g, juce::Rectangle<int> (lockX, y + height / 2 - 4, 7, 8).toFloat(), theme::text);
        start = lockX + l;
    }
    g.setColour (theme::textBright);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<int> (start, y, textWidth + 1, height), juce::Justification::centredLeft, false);
}
} // namespace kobu::ui
