/*
 * Turns the owner's chord list, option state and sounding chord into a flat list of cells, and
 * turns releases on the arrows into step callbacks. setChords cuts the list to one cycle,
 * buildSpans folds equal neighbours, and layoutRows with layoutChords derives cells, page and hit
 * bounds from the spans and counts. A step changes no state here: the shown position moves when
 * the owner feeds it back through showProgression or showOptions. Spans, cells and tooltips are
 * derived, so code that sets a field directly must rebuild what depends on it.
 */
#include "ChordScreen.h"

#include "look/Icons.h"
#include "look/Theme.h"

#include "kobu/harmony/ChordTrack.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
// Neighbouring columns share one border pixel, so the next column starts at kArrow - 1.
constexpr int kArrow = 24;
// Must stay outside the CellKind values, as hovered holds either a kind or this number; the header
// starts hovered with the same value.
constexpr int kNoHover = -100;
constexpr int kCounter = 40;
// Where layoutChords starts its search, even if more spans would fit.
constexpr int kMostPerPage = 8;

bool startsWith (const juce::String& s, const char* prefix) { return s.startsWith (prefix); }

} // namespace

juce::String chordTriadText (const ChordEntry& chord)
{
    const auto& name = chord.name;
    // An accidental counts only in second place: "Bbm7" has the root "Bb", while the one-letter
    // name "b" is its own root.
    const int rootLength = name.length() >= 2 && (name[1] == '#' || name[1] == 'b') ? 2 : 1;
    const auto root = name.substring (0, rootLength);
    auto quality = name.substring (rootLength);
    // The bass goes before the tests, or "Csus/D" would keep four characters of "sus/D" and read
    // "Csus/".
    if (const int slash = quality.indexOfChar ('/'); slash >= 0)
        quality = quality.substring (0, slash);
    // The tests run in this order and are case-sensitive.
    if (startsWith (quality, "m7b5") || startsWith (quality, "dim"))
        return root + "dim";
    // Must come before the test for "m", or "Dbmaj7" would read "Dbm".
    if (startsWith (quality, "maj") || startsWith (quality, "M"))
        return root;
    if (startsWith (quality, "m"))
        return root + "m";
    // Four characters keep the digit and drop the rest: "sus4add9" gives "sus4".
    if (startsWith (quality, "sus"))
        return root + quality.substring (0, 4);
    if (startsWith (quality, "aug") || startsWith (quality, "+"))
        return root + "aug";
    if (startsWith (quality, "5"))
        return root + "5";
    // Sevenths, added notes and unknown qualities read as the bare root: "A7" gives "A", and
    // "N.C." gives "N" because ".C." matches no test. An empty name gives an empty text.
    return root;
}

juce::String chordBassText (const ChordEntry& chord)
{
    const int slash = chord.name.indexOfChar ('/');
    if (slash < 0)
        return chordTriadText (chord);
    // Everything after the first slash is kept as written, so "C/" stays "C/".
    return chordTriadText (chord) + "/" + chord.name.substring (slash + 1);
}

// The pointer stays valid because the hits are members of the screen they point to.
ChordScreen::Hit::Hit (ChordScreen& o, int32_t k) : owner (&o), kind (k) {}

ChordScreen::Hit::~Hit() = default;

void ChordScreen::Hit::mouseEnter (const juce::MouseEvent&)
{
    if (owner->hovered != kind)
    {
        owner->hovered = kind;
        owner->repaint();
    }
}

void ChordScreen::Hit::mouseExit (const juce::MouseEvent&)
{
    if (owner->hovered != kNoHover)
    {
        owner->hovered = kNoHover;
        owner->repaint();
    }
}

void ChordScreen::Hit::mouseUp (const juce::MouseEvent& e)
{
    // Both conditions are judged at the release: dragging off the arrow cancels the step, and an
    // arrow disabled since the press does nothing.
    if (! getLocalBounds().contains (e.getPosition()) || ! owner->isStepEnabled (kind))
        return;
    const int delta = kind == nextProgression || kind == nextOption ? 1 : -1;
    if (kind == prevProgression || kind == nextProgression)
    {
        // An unset callback is skipped; calling an empty std::function would throw.
        if (owner->onStepProgression)
            owner->onStepProgression (delta);
    }
    else if (owner->onStepOption)
        owner->onStepOption (delta);
}

bool ChordScreen::Hit::hitTest (int x, int y) { return insideFrame (x, y, getWidth(), getHeight()); }

// The hits stand in CellKind order, as layoutRows and updateCaption use the kind as the index into
// the array.
ChordScreen::ChordScreen()
    : hits { { { *this, prevProgression }, { *this, nextProgression }, { *this, prevOption }, { *this, nextOption } } }
    , highlightColour (theme::stripHues[0])
{
    setOpaque (false);
    for (auto& hit : hits)
        addAndMakeVisible (hit);
    updateCaption();
}

ChordScreen::~ChordScreen() = default;

void ChordScreen::resized() { layoutRows(); }

void ChordScreen::setChords (std::vector<ChordEntry> list)
{
    const int n = (int) list.size();
    chordCount = n;
    // The comparison reads the full list by reference, so the period must be found before the list
    // is cut and moved.
    const int cycle = kobu::harmony::shortestPeriod (n, [&list] (int j, int k) {
        const auto &a = list[(size_t) j], &b = list[(size_t) k];
        return a.name == b.name && kobu::harmony::sameChordBeats (a.beats, b.beats);
    });
    cycleLength = cycle;
    list.resize ((size_t) cycle);
    chords = std::move (list);
    // Spans index into chords and the layout reads the spans, so this order is fixed.
    buildSpans();
    layoutRows();
}

// C, C, Am, F at 4 beats each give the spans (0, 2, 8), (2, 1, 4) and (3, 1, 4) as first, count
// and beats. The last chord is not joined with the first, even when the names match.
void ChordScreen::buildSpans()
{
    spans.clear();
    for (size_t i = 0; i < chords.size(); ++i)
    {
        const double beats = chords[i].beats;
        // Names alone decide, so chords of different lengths can share a span.
        if (i > 0 && chords[i].name == chords[i - 1].name)
        {
            auto& span = spans.back();
            ++span.count;
            // Once one chord of the run has no length the sum stays 0, whatever follows;
            // layoutChords then gives the span the weight 1.
            span.beats = span.beats > 0.0 && beats > 0.0 ? span.beats + beats : 0.0;
        }
        else
            spans.push_back ({ (int32_t) i, 1, beats > 0.0 ? beats : 0.0 });
    }
}

int ChordScreen::spanHolding (int chordIndex) const
{
    if (chordIndex < 0)
        return -1;
    for (size_t s = 0; s < spans.size(); ++s)
        if (chordIndex >= spans[s].first && chordIndex < spans[s].first + spans[s].count)
            return (int) s;
    return -1;
}

void ChordScreen::setCurrentChord (int index)
{
    // A negative index means no chord and passes through unchanged; the test of cycleLength keeps
    // an empty screen from dividing by zero.
    if (index >= 0 && cycleLength > 0)
        index %= cycleLength;
    if (index == currentChord)
        return;
    const int oldSpan = spanHolding (currentChord);
    currentChord = index;
    const int span = spanHolding (index);
    // No span, or the first one, means page 0, so the display returns to the first page when
    // nothing sounds.
    const int newPage = span > 0 && perPage > 0 ? span / perPage : 0;
    if (newPage != page)
    {
        // layoutRows works out the page again from currentChord, which is why that is set first.
        layoutRows();
        repaint();
        return;
    }
    // A step between two chords of the same span needs no repaint.
    if (span != oldSpan)
        repaint();
}

void ChordScreen::showProgression (std::vector<ChordEntry> list, int index, int count, bool locked,
                                   const juce::String& loop, juce::Colour colour)
{
    setChords (std::move (list));
    if (index != progressionIndex || count != progressionCount)
    {
        // The arrows come and go when the count crosses one.
        const bool relayout = (count > 1) != (progressionCount > 1);
        // setChords above laid the rows out with the old count, so crossing one in either
        // direction needs a second layout.
        progressionIndex = index;
        progressionCount = count;
        updateCaption();
        if (relayout)
            layoutRows();
        repaint();
    }
    // The lock cell and, with the option row, the counter cell depend on this flag, hence the new
    // layout.
    if (locked != fromLoop)
    {
        fromLoop = locked;
        updateCaption();
        layoutRows();
        repaint();
    }
    loopName = loop;
    // Runs after loopName is set, since the tooltips quote it.
    updateCaption();
    if (colour != highlightColour)
    {
        highlightColour = colour;
        repaint();
    }
}

void ChordScreen::showOptions (int index, int count, const std::vector<bool>& ready, const juce::String& name)
{
    if (index != optionIndex || count != optionCount)
    {
        // The option row comes and goes when the shown count leaves or reaches 0.
        const bool relayout = (count > 0) != (optionCount > 0);
        optionIndex = index;
        optionCount = count;
        // Added options start as not ready. The resize must precede the loop below, which indexes
        // optionReady up to count.
        optionReady.resize ((size_t) count, false);
        updateCaption();
        if (relayout)
            layoutRows();
        repaint();
    }
    // A list shorter than count leaves the remaining flags as they were.
    for (int i = 0; i < count && i < (int) ready.size(); ++i)
    {
        if (ready[(size_t) i] != optionReady[(size_t) i])
        {
            optionReady[(size_t) i] = ready[(size_t) i];
            updateCaption();
            repaint();
        }
    }
    if (name != optionName)
    {
        optionName = name;
        updateCaption();
        repaint();
    }
}

void ChordScreen::showSounding (int chord, bool waiting, bool lit)
{
    setCurrentChord (chord);
    if (waiting != pending || lit != blinkOn)
    {
        pending = waiting;
        blinkOn = lit;
        repaint();
    }
}

void ChordScreen::layoutRows()
{
    // Everything is rebuilt from nothing: arrows that get no cell in this pass stay hidden and
    // take no clicks, also when the width is still 0.
    cells.clear();
    for (auto& hit : hits)
        hit.setVisible (false);
    const int w = getWidth(), h = getHeight();
    if (w < 1)
        return;
    const int h2 = std::max (0, h - 2);
    auto addArrow = [this] (CellKind kind, juce::Rectangle<int> r)
    {
        cells.push_back ({ kind, -1, 1, r });
        hits[(size_t) kind].setBounds (r);
        hits[(size_t) kind].setVisible (true);
    };

    int top = 0;
    // At a height of 40, h2 is 38 and q is 18: the option arrows cover rows 0 to 19 and the chord
    // row starts at 19, sharing one pixel row.
    if (optionCount > 0)
    {
        const int q = (h2 - 1) / 2;
        addArrow (prevOption, { 0, 0, kArrow, q + 2 });
        addArrow (nextOption, { w - kArrow, 0, kArrow, q + 2 });
        top = q + 1;
    }
    const int rowHeight = h - top;
    int left = 0, right = w;
    // Placed before top is moved for the strip below, so without an option row the arrows take the
    // full height.
    if (progressionCount > 1 && ! chords.empty())
    {
        addArrow (prevProgression, { 0, top, kArrow, rowHeight });
        addArrow (nextProgression, { w - kArrow, top, kArrow, rowHeight });
        left = kArrow - 1;
        right = w - (kArrow - 1);
    }
    if (optionCount <= 0)
    {
        if (fromLoop && ! chords.empty())
            cells.push_back ({ lock, -1, 1, { left + 5, h2 >= 30 ? 4 : 2, 7, 8 } });
        // Keeps a strip free above the chord cells; at a height of 40 they start at 13 and are 27
        // high.
        top = h2 >= 30 ? 13 : 11;
    }
    else if (! chords.empty() && (progressionCount > 1 || fromLoop))
    {
        // The counter ends where the chord area ended. Taking off kCounter - 1 leaves one shared
        // border column.
        cells.push_back ({ counter, -1, 1, { right - kCounter, top, kCounter, rowHeight } });
        right -= kCounter - 1;
    }

    const juce::Rectangle<int> area (left, top, right - left, h - top);
    if (chords.empty())
        cells.push_back ({ empty, -1, 1, area });
    else
        layoutChords (area);
}

int ChordScreen::spanMinWidth (size_t s) const
{
    const auto& c = chords[(size_t) spans[s].first];
    const auto triad = chordTriadText (c);
    auto readsAlike = [&] (size_t other)
    {
        const auto& o = chords[(size_t) spans[other].first];
        return o.name != c.name && chordTriadText (o) == triad;
    };
    // Neighbours count even when they fall on another page. "C" beside "Cmaj7" is ambiguous, as
    // both have the triad text "C".
    const bool ambiguous = (s > 0 && readsAlike (s - 1)) || (s + 1 < spans.size() && readsAlike (s + 1));
    auto measured = triad;
    if (ambiguous)
    {
        const auto bass = chordBassText (c);
        // "C/E" beside "C" is told apart by its bass text; "Cmaj7" has none, so its full name is
        // measured.
        measured = bass != triad ? bass : c.name;
    }
    // The 6 here and the 2 added in layoutChords make up the 8 that fitLabel takes off, so a cell
    // of this width has room for the measured text at height 11.
    return pixelWidth (theme::font (11.0f, juce::Font::bold), measured) + 6;
}

bool ChordScreen::fitsPerPage (int n, int areaWidth) const
{
    // Also keeps the loop below from stepping by 0 forever.
    if (n < 1)
        return false;
    for (size_t start = 0; start < spans.size(); start += (size_t) n)
    {
        int sum = 0;
        for (size_t s = start; s < std::min (spans.size(), start + (size_t) n); ++s)
            sum += spanMinWidth (s) + 1;
        // Each cell advances by its width + 1 and one pixel closes the row; layoutChords counts
        // with the same areaWidth - 1.
        if (sum > areaWidth - 1)
            return false;
    }
    return true;
}

void ChordScreen::layoutChords (juce::Rectangle<int> area)
{
    const int count = (int) spans.size();
    const int ax = area.getX(), ay = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    perPage = std::min (count, kMostPerPage);
    // Stops at one span per page, whether or not that one fits.
    while (perPage > 1 && ! fitsPerPage (perPage, aw))
        --perPage;
    // Evens out the pages: 10 spans at 8 per page need 2 pages, so each gets 5 instead of 8 and 2.
    if (perPage > 0 && perPage < count)
    {
        const int pages = (count + perPage - 1) / perPage;
        perPage = (count + pages - 1) / pages;
    }
    const int holding = currentChord >= 0 ? spanHolding (currentChord) : -1;
    page = holding > 0 && perPage > 0 ? holding / perPage : 0;

    const int first = page * perPage, end = std::min (first + perPage, count);
    std::vector<int> minimum;
    double total = 0.0;
    int sumMin = 0;
    for (int s = first; s < end; ++s)
    {
        minimum.push_back (spanMinWidth ((size_t) s));
        sumMin += minimum.back() + 1;
        // Spans without a length weigh 1, which also keeps total above 0 for the division below.
        total += spans[(size_t) s].beats > 0.0 ? spans[(size_t) s].beats : 1.0;
    }
    const int free = std::max (0, (aw - 1) - sumMin);
    int x = ax;
    for (int s = first; s < end; ++s)
    {
        const auto& span = spans[(size_t) s];
        const double weight = span.beats > 0.0 ? span.beats : 1.0;
        const int share = (int) std::floor ((double) free * weight / total);
        // Shares are rounded down, so the last cell takes what is left and ends exactly at the
        // area's right edge.
        const int width = s == end - 1 ? ax + aw - x - 2 : minimum[(size_t) (s - first)] + share;
        cells.push_back ({ chord, span.first, span.count, { x, ay, width + 2, ah } });
        // Bounds are width + 2 wide but x advances by width + 1, so neighbours overlap by one
        // border pixel.
        x += width + 1;
    }
}

bool ChordScreen::isStepEnabled (int kind) const
{
    // An option beyond the end of the list counts as ready; describe follows the same rule.
    auto ready = [this] (int i) { return i >= (int) optionReady.size() || optionReady[(size_t) i]; };
    switch (kind)
    {
        case prevProgression: return progressionCount >= 2 && ! chords.empty() && progressionIndex > 0;
        case nextProgression:
            return progressionCount >= 2 && ! chords.empty() && progressionIndex < progressionCount - 1;
        // Steps do not wrap around, and the option stepped to must be ready, not the current one.
        case prevOption: return optionCount >= 2 && optionIndex > 0 && ready (optionIndex - 1);
        case nextOption: return optionCount >= 2 && optionIndex < optionCount - 1 && ready (optionIndex + 1);
        default: return false;
    }
}

ChordScreen::Label ChordScreen::fitLabel (const Cell& cell) const
{
    // The cell must be a chord cell whose first is a valid index into chords; it is not checked
    // here.
    const auto& c = chords[(size_t) cell.first];
    const auto name = c.name, bass = chordBassText (c), triad = chordTriadText (c);
    const int room = cell.bounds.getWidth() - 8;
    // Text comes before size: the full name at 11 wins over the bass text at 13.
    for (const auto& text : { name, bass, triad })
        for (const float height : { 13.0f, 11.0f })
            if (pixelWidth (theme::font (height, juce::Font::bold), text) <= room)
                return { text, height, false };
    return { triad, 11.0f, true };
}

juce::String ChordScreen::areaName (const Cell& cell)
{
    switch (cell.kind)
    {
        case prevProgression: return "prev";
        case nextProgression: return "next";
        case prevOption: return "opt.prev";
        case nextOption: return "opt.next";
        case lock: return "lock";
        case chord:
            // The range is inclusive: first 3 with count 4 gives "chord3-6".
            return "chord" + juce::String (cell.first)
                 + (cell.count >= 2 ? "-" + juce::String (cell.first + cell.count - 1) : juce::String());
        case counter: return "count";
        case empty: return "none";
        default: return {};
    }
}

juce::String ChordScreen::describe() const
{
    const auto b = getBounds();
    juce::String line;
    line << "chords " << b.getX() << "," << b.getY() << " " << b.getWidth() << "x" << b.getHeight();
    line << " rows " << (optionCount > 0 ? 2 : 1);
    // The first match wins, so an empty screen says " empty" even when locked, and a locked one
    // never says " walk".
    line << (chords.empty() ? " empty" : fromLoop ? " locked" : progressionCount > 1 ? " walk" : " one");
    line << " choice " << progressionIndex + 1 << "/" << progressionCount;
    line << " cycle " << cycleLength << " of " << chordCount;
    if (optionCount > 0)
    {
        line << " option " << optionIndex + 1 << "/" << optionCount << " '" << optionName << "' ready ";
        for (int i = 0; i < optionCount; ++i)
            line << (i >= (int) optionReady.size() || optionReady[(size_t) i] ? "+" : ".");
    }
    line << " sounding " << currentChord << (pending ? " queued" : "");
    line << " page " << page << " |";
    for (const auto& cell : cells)
    {
        line << " " << areaName (cell);
        // The range test guards fitLabel, which indexes chords directly.
        if (cell.kind == chord && cell.first >= 0 && cell.first < (int) chords.size())
            line << "'" << fitLabel (cell).text << "'";
        line << " " << cell.bounds.getX() << "+" << cell.bounds.getWidth() - 2;
    }
    return line;
}

std::vector<int> ChordScreen::dividerXs() const
{
    // The same condition as for the arrows in layoutRows. At a width of 306 this gives 23 and 282,
    // the inner edge columns of the two arrows.
    if (progressionCount > 1 && ! chords.empty())
        return { kArrow - 1, getWidth() - kArrow };
    return {};
}

juce::String ChordScreen::counterText (int index, int count)
{
    return juce::String (index + 1) + " / " + juce::String (count);
}

juce::String ChordScreen::positionText (int index, int count)
{
    // Starts with a space so that it can be appended to a tooltip as it is.
    return " (" + juce::String (index + 1) + " of " + juce::String (count) + ")";
}

juce::String ChordScreen::optionTip (int step) const
{
    const auto optionNow = optionName.isNotEmpty() ? " Now: " + optionName + " leads." : juce::String();
    const int t = optionIndex + step;
    // Only a target inside both the count and the list can be reported as being built. At either
    // end the target is out of range and the general text appears, with the current position
    // rather than the target's.
    if (t >= 0 && t < optionCount && t < (int) optionReady.size() && ! optionReady[(size_t) t])
        return "Option " + juce::String (t + 1) + " is still being built. It opens when it is ready." + optionNow;
    return juce::String (step < 0 ? "Previous" : "Next") + " option" + positionText (optionIndex, optionCount)
         + ". The drums stay; the music around them changes." + optionNow;
}

void ChordScreen::updateCaption()
{
    const juce::String kind = fromLoop ? "chord loop" : "chord progression";
    const auto now = fromLoop && loopName.isNotEmpty() ? " Now: " + loopName + "." : juce::String();
    const auto position = positionText (progressionIndex, progressionCount);
    const juce::String follows = ". The band follows from the next bar.";
    hits[prevProgression].setTooltip ("Previous " + kind + position + follows + now);
    hits[nextProgression].setTooltip ("Next " + kind + position + follows + now);
    const auto named = loopName.isNotEmpty() ? ": " + loopName : juce::String();
    // Without a loop the empty string clears a tooltip left from an earlier one.
    setTooltip (fromLoop ? "Chords from the loop that leads" + named + ". The band follows them." : juce::String());
    hits[prevOption].setTooltip (optionTip (-1));
    hits[nextOption].setTooltip (optionTip (1));
}
} // namespace kobu::ui
