// The samples panel's layout, painting, keys, clicks on its painted regions
// and what is dropped on it.

#include "SamplesPanelParts.h"

#include "browser/SampleRows.h"
#include "common/DragPayloads.h"
#include "look/Glyphs.h"
#include "look/Icons.h"
#include "look/Pill.h"
#include "look/Stepper.h"
#include "look/Theme.h"
#include "look/ViewChip.h"
#include "players/StripLoading.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
using namespace samplespanel;

namespace
{
/** Takes at most n pixels from the top of what is left. */
juce::Rectangle<int> take (juce::Rectangle<int>& area, int n)
{
    // Both outputs matter: the strip is returned and area shrinks in place, so the order of calls
    // is the order from top to bottom. Once area is used up, further calls give strips of zero
    // height, never negative ones, which lets a very short panel go through the whole layout.
    return area.removeFromTop (std::min (n, area.getHeight ()));
}

// Leaves the one pixel on which paint later draws a rule at the bottom edge of the strip above.
// Dropping a gap would put that rule on top of the next strip's first row.
void gap (juce::Rectangle<int>& area) { take (area, 1); }

// Leaves the graphics colour set to the line colour, so text drawn after a rule has to set its own
// colour again.
void rule (juce::Graphics& g, int y, int width)
{
    g.setColour (theme::line);
    g.fillRect (0, y, width, 1);
}

/** The chip rows' label column: "INSTR", "GENRE", "STYLE" at the floor. */
int chipLabelWidth ()
{
    // Shared by layoutChips and paint so the two stay in step: paint's label box runs from 6 px to
    // 4 px plus this width, which is where layoutChips starts the first pill.
    const auto& f = theme::mono (kTextFont, juce::Font::bold);
    return std::max ({ pixelWidth (f, "INSTR"), pixelWidth (f, "GENRE"), pixelWidth (f, "STYLE") }) + 8;
}

juce::String tempoText (double bpm)
{
    // A tempo within 0.05 of a whole number is shown without decimals: 119.97 gives "120", while
    // 120.4 keeps one decimal and gives "120.4".
    const double whole = std::round (bpm);
    return std::abs (bpm - whole) <= 0.05 ? juce::String ((int)whole) : juce::String (bpm, 1);
}
} // namespace

// ---- layout -------------------------------------------------------------------------------

void SamplesPanel::resized ()
{
    // The last pixel column is kept out of the layout because paintOverChildren draws the panel's
    // right border there.
    const int W = std::max (0, getWidth () - 1);
    auto area = juce::Rectangle<int> (0, 0, W, getHeight ());

    // Every control is as wide as its word at the floor and 22 px high.
    headerArea = take (area, kHeaderHeight);
    const int controlY = (kLineHeight - kControlHeight) / 2;
    {
        const int titleW = pixelWidth (theme::mono (kTextFont, juce::Font::bold), "SAMPLES");
        // The right end of the header has 24 px set aside for the close cross. paintOverChildren
        // draws it there and mouseDown tests the same strip, so the 24 has to change in all three
        // places together.
        const int switchX = std::min (W, 8 + titleW + 12);
        const int halfW = std::max (pillWidth (listSwitch->leftLabel), pillWidth (listSwitch->rightLabel));
        // Both halves get the width of the longer word, so the switch does not look lopsided. In a
        // narrow panel it shrinks, down to nothing, before it can reach the cross.
        const int switchW = std::max (0, std::min (2 * halfW, W - 24 - switchX));
        listSwitch->setBounds (switchX, headerArea.getY () + 3, switchW, kControlHeight);
        // The pill is set from the right and gets only what the switch has left over, which may be
        // zero width.
        const int packW = std::max (0, std::min (pillWidth (addPackPill->getText ()), W - 24 - 4 - switchX - switchW));
        addPackPill->setBounds (W - 24 - 4 - packW, headerArea.getY () + 3, packW, kControlHeight);
    }
    gap (area);
    nowArea = take (area, kLineHeight);
    {
        // The static_cast has no check, so the SHUFFLE pill must really be a MarkPill. Its left
        // edge also ends the NOW row's text in paint.
        const int w = std::max (0, std::min (static_cast<MarkPill&> (filterPill ("SHUFFLE")).fitWidth (), W - 4));
        filterPill ("SHUFFLE").setBounds (nowArea.getRight () - 4 - w, nowArea.getY () + controlY, w, kControlHeight);
    }
    gap (area);
    // The filter pills in their groups (kind, mode, tempo, roles, IN KEY),
    // one after another with a divider between groups, as many lines as the
    // width needs: two at the window's default size, more in a narrower one.
    dividers.clear ();
    {
        struct Item
        {
            const char* name;
            int group;
        };
        // Order here is the order on screen, and a change of group number is what produces a
        // divider, so members of a group must stay next to each other. The names are lookup keys
        // for filterPill, apart from BPM, which is a painted label with a stepper beside it.
        static constexpr Item items[] = { { "LOOPS", 0 }, { "1-SHOT", 0 }, { "HEART", 0 }, { "MINOR", 1 },
            { "MAJOR", 1 }, { "ANY", 1 }, { "BPM", 2 }, { "DRUMS", 3 }, { "BASS", 3 }, { "CHORDS", 3 },
            { "MELODY", 3 }, { "VOCALS", 3 }, { "FX", 3 }, { "IN KEY", 4 } };
        // As wide as its widest text, "BPM ±10", then the stepper.
        const int bpmLabelW = pixelWidth (theme::mono (kTextFont, juce::Font::bold),
                                  juce::String::fromUTF8 ("BPM \xc2\xb1" "10"))
            + 2;
        const auto widthOf = [this, bpmLabelW] (const juce::String& n)
        {
            // The 4 px gap and 33 px stepper here must match the bounds given to toleranceStepper
            // below, otherwise the next control overlaps it or stands off.
            if (n == "BPM")
                return bpmLabelW + 4 + 33;
            const auto* mark = dynamic_cast<const MarkPill*> (&filterPill (n));
            return mark != nullptr ? mark->fitWidth () : pillWidth (n);
        };
        // Leaves 4 px free on each side, and never falls below the starting x of 4, however narrow
        // the panel is.
        const int limit = 4 + std::max (0, W - 8);
        const int top = area.getY ();
        int x = 4, line = 0, lastGroup = -1;
        for (const auto& item : items)
        {
            const juce::String n (item.name);
            const int w = widthOf (n);
            const bool divider = lastGroup >= 0 && item.group != lastGroup;
            // A control that does not fit starts the next line, without a divider.
            if (x > 4 && x + (divider ? 7 : 0) + w > limit)
            {
                ++line;
                x = 4;
            }
            else if (divider)
            {
                const int y = top + line * kLineHeight + controlY;
                dividers.push_back ({ x + 3 - 4, y + 3, 1, kControlHeight - 6 });
                x += 7;
            }
            lastGroup = item.group;
            const int y = top + line * kLineHeight + controlY;
            // Only the bounds are cut. x still moves on by the full width below, so after a cut
            // control the next one sees that the line is full and wraps.
            const int shown = std::max (0, std::min (w, limit - x));
            if (n == "BPM")
            {
                bpmLabelArea = { x, y, std::min (bpmLabelW, shown), kControlHeight };
                const int sx = x + bpmLabelW + 4;
                toleranceStepper->setBounds (sx, y + (kControlHeight - 18) / 2, std::max (0, std::min (33, limit - sx)), 18);
            }
            else
                filterPill (n).setBounds (x, y, shown, kControlHeight);
            x += w + 2;
        }
        // The height is known only after the loop, which is why the loop places controls from a
        // saved top and the strip is taken here. line counts from zero: a last line of 1 means two
        // lines.
        filterArea = take (area, (line + 1) * kLineHeight);
    }
    gap (area);
    sortArea = take (area, kLineHeight);
    {
        const auto& f = theme::mono (kTextFont, juce::Font::bold);
        int x = 8 + pixelWidth (theme::mono (kTextFont), "SORT") + 8;
        for (int k = 0; k < 5; ++k)
        {
            // The name and the sort mark after it.
            const int w
                = std::max (0, std::min (W - x, pixelWidth (f, juce::String::fromUTF8 (kSortNames[k])) + 12));
            // The same rectangles are painted in paint and tested in mouseMove and mouseDown. The
            // 12 px added to the name hold the sort chevron, which paint draws 3 px after the text
            // and 6 px wide.
            sortTabs[(size_t)k] = { x, sortArea.getY (), w, sortArea.getHeight () };
            x += w + 4;
        }
        const int clearW = std::min (pillWidth ("CLEAR"), W);
        filterPill ("CLEAR").setBounds (std::max (0, W - 4 - clearW), sortArea.getY () + controlY, clearW, kControlHeight);
    }
    gap (area);
    bodyArea = area;
    // Taken after bodyArea was copied, so the drop zone painted over bodyArea covers the status
    // strip too, while the lists and cards below are laid out above it.
    statusArea = status.isNotEmpty () ? area.removeFromBottom (std::min (kStatusHeight, area.getHeight ()))
                                      : juce::Rectangle<int> ();

    // Everything that belongs to one of the views is hidden first, and the branch chosen below
    // shows its own parts again. A new view component has to be hidden here too, or it stays on
    // screen after a change of view.
    for (auto& c : matchCards)
        c->setVisible (false);
    for (auto& family : chipPills)
        for (auto& p : family)
            p->setVisible (false);
    for (auto& p : overflowPills)
        p->setVisible (false);
    sampleList.setVisible (false);
    folderList.setVisible (false);
    playersView.setVisible (false);
    map.setVisible (false);
    mapModeSwitch->setVisible (false);
    groupSwitch->setVisible (false);
    // Cleared for the mouse as much as for painting: mouseDown, mouseMove and getTooltip test
    // these rectangles without asking which view is up. An empty rectangle contains no point, so a
    // region of the previous view stops answering.
    browseArea = chipsLine = chipArea = mapRow = foldersLine = listHeader = emptyArea = playersHeading = playersArea
        = {};

    // Kind 3 is the hearted view; paint names 1 LOOPS and 2 1-SHOTS. The hearted view goes on to
    // its own layout even with no entries, since saved players can still be listed there.
    const bool heartView = quick.kind == 3;
    // With nothing hearted the hearted view has nothing to map.
    const bool nothingHearted = heartView && rows.empty ();
    // Follows from the branch below, which passes over the map when nothing is hearted even if
    // mapView is set: the switch would have no visible effect.
    listSwitch->setEnabled (!nothingHearted);
    listSwitch->setAlpha (nothingHearted ? 0.38f : 1.0f);
    if (entries.empty () && !heartView)
        emptyArea = area;
    else if (mapView && !nothingHearted)
    {
        mapRow = take (area, kLineHeight);
        const int limit = 4 + std::max (0, W - 8);
        // At least as wide as the shape's 120 px and the grouping's 160, each half
        // holding its word at the floor.
        const auto switchWidth = [] (const TwoWaySwitch& s, int least)
        {
            // Twice the longer word plus 12 px of padding per half, but no less than the given
            // minimum. With a longest word of 50 px the shape switch gets 2 * 62 = 124 rather than
            // 120.
            const auto& f = theme::mono (kTextFont, juce::Font::bold);
            return std::max (least, 2 * (std::max (pixelWidth (f, s.leftLabel), pixelWidth (f, s.rightLabel)) + 12));
        };
        const int shapeW = std::max (0, std::min (switchWidth (*mapModeSwitch, 120), W - 8));
        mapModeSwitch->setBounds (4, mapRow.getY () + controlY, shapeW, kControlHeight);
        // The gap shrinks from 8 px to nothing when space runs out. With W at 200 and a shape
        // switch of 120, limit is 196, this switch starts at 132, and it gets 64 px instead of its
        // 160.
        const int groupX = std::min (limit, 4 + shapeW + std::min (8, std::max (0, limit - 4 - shapeW)));
        groupSwitch->setBounds (groupX, mapRow.getY () + controlY,
            std::max (0, std::min (switchWidth (*groupSwitch, 160), limit - groupX)), kControlHeight);
        mapModeSwitch->setVisible (true);
        groupSwitch->setVisible (true);
        // The strip left free under the map is where paint writes the legend, starting from
        // map.getBottom ().
        map.setBounds (area.withTrimmedBottom (std::min (kMapLegendHeight, area.getHeight ())));
        map.setVisible (true);
    }
    else if (!listMode ())
        layoutCards (area);
    else if (!heartView)
    {
        chipsLine = take (area, kCaptionHeight);
        gap (area);
        if (chipsShown)
        {
            // One line for each chip family, which layoutChips and the labels in paint both step
            // through by kLineHeight.
            chipArea = take (area, 3 * kLineHeight);
            layoutChips (chipArea);
            gap (area);
        }
        foldersLine = take (area, kCaptionHeight);
        // A panel under 700 px high gives the folders 90 px instead of 144, so that more is left
        // for the sample list, which takes the remainder.
        folderList.setBounds (take (area, getHeight () < 700 ? 90 : 144));
        folderList.setVisible (true);
        gap (area);
        listHeader = take (area, kCaptionHeight);
        if (rows.empty ())
            emptyArea = area;
        else
        {
            sampleList.setBounds (area);
            sampleList.setVisible (true);
        }
    }
    else
    {
        // Measured before the caption is taken, so the two captions subtracted below are the one
        // over the samples and the one over the players.
        const int H = area.getHeight ();
        listHeader = take (area, kCaptionHeight);
        const bool other = otherFilterThanKind ();
        int block = kCaptionHeight;
        // With hearted samples present the players get at most 45 percent of the height, so 270 px
        // of 600; beyond that they scroll. With none, they may use all but the two captions.
        if (!other && !savedPlayers.empty ())
            block += std::min ((FavoriteRow::kHeight + 1) * (int)savedPlayers.size (),
                rows.empty () ? H - 2 * kCaptionHeight : H * 45 / 100);
        // block can come out negative in a tiny panel and is raised to zero. The heading is then
        // cut from the top of this part, so when block is just the caption, playersArea is empty
        // and the player list stays hidden.
        auto players = area.removeFromBottom (std::min (std::max (0, block), area.getHeight ()));
        playersHeading = take (players, kCaptionHeight);
        playersArea = players;
        if (rows.empty ())
            emptyArea = area;
        else
        {
            sampleList.setBounds (area);
            sampleList.setVisible (true);
        }
        if (!other && !playersArea.isEmpty ())
        {
            playersView.setBounds (playersArea);
            playersView.setVisible (true);
        }
        // Has to come after playersView has its bounds, because the row width is worked out from
        // the view's size.
        layoutPlayers ();
    }
}

// Tells whether something beyond the kind narrows the samples. Saved players are listed only while
// this is false: resized hides their view by it, and paint uses it to dim the heading and add the
// explanation.
bool SamplesPanel::otherFilterThanKind () const
{
    return quick.mode != 0 || quick.bpmTolerance != 0
        || std::any_of (quick.roles.begin (), quick.roles.end (), [] (bool on) { return on; }) || quick.inKey
        || chipFilterOn () || folder.isNotEmpty ();
}

void SamplesPanel::layoutCards (juce::Rectangle<int> area)
{
    const int A = area.getHeight ();
    // Six cards share the height that is left after 24 px, within the two bounds. A height of 500
    // gives 476 / 6 = 79, cut to 72; a height of 360 gives 56, unless kLeastHeight is larger.
    const int c = std::clamp ((A - 24) / 6, MatchCard::kLeastHeight, 72);
    // Taken before the cards, so when the height runs short it is the last cards that shrink to
    // nothing while the BROWSE ALL line stays reachable.
    browseArea = area.removeFromBottom (std::min (kBrowseHeight, A));
    // The pixel for the rule that paint draws just above browseArea.
    if (area.getHeight () > 0)
        area.removeFromBottom (1);
    for (auto& card : matchCards)
    {
        card->setBounds (take (area, c));
        card->setVisible (true);
        gap (area);
    }
    refreshCards ();
}

void SamplesPanel::layoutChips (juce::Rectangle<int> area)
{
    const auto& f = theme::mono (kTextFont, juce::Font::bold);
    const int controlY = (kLineHeight - kControlHeight) / 2;
    // The family order must be that of the labels in paint: INSTR, GENRE, STYLE.
    for (int family = 0; family < 3; ++family)
    {
        auto line = juce::Rectangle<int> (
            area.getX (), area.getY () + kLineHeight * family, area.getWidth (), kLineHeight);
        line.removeFromLeft (4 + chipLabelWidth ());
        auto& pills = chipPills[(size_t)family];
        auto& hidden = hiddenChips[(size_t)family];
        // The indexes point into this family's pills and are rebuilt on every layout, so a change
        // in the pills calls for a new layout before the overflow menu is opened.
        hidden.clear ();
        // Each pill counts 17 px, which is the 14 px of padding and 3 px of gap used when the
        // pills are placed below.
        int need = 0;
        for (auto& p : pills)
            need += pixelWidth (f, p->getText ()) + 17;
        const int overflowW = pillWidth ("+99");
        // Room for the overflow pill is given up only when the whole family does not fit. It is
        // reserved as wide as "+99" whatever the count, because the count is not known until the
        // pills have been placed.
        const int limit = need > line.getWidth () ? line.getRight () - overflowW - 4 : line.getRight ();
        int x = line.getX ();
        for (size_t i = 0; i < pills.size (); ++i)
        {
            const int w = pixelWidth (f, pills[i]->getText ()) + 14;
            // Once one pill is hidden, all after it are hidden too, even a short one that would
            // still fit. This keeps the visible pills an unbroken start of the family and the menu
            // its continuation.
            if (x + w > limit || (!hidden.empty ()))
            {
                hidden.push_back ((int)i);
                continue;
            }
            pills[i]->setBounds (x, line.getY () + controlY, w, kControlHeight);
            pills[i]->setVisible (true);
            x += w + 3;
        }
        if (!hidden.empty ())
        {
            auto& o = *overflowPills[(size_t)family];
            const auto text = "+" + juce::String ((int)hidden.size ());
            o.setText (text);
            o.setName (text);
            const int w = std::min (overflowW, line.getWidth ());
            o.setBounds (line.getRight () - w, line.getY () + controlY, w, kControlHeight);
            // The hidden list is read at the moment of the click, not captured here, so the menu
            // shows the latest layout and each chip's current state.
            o.onClick = [this, family]
            {
                juce::PopupMenu menu;
                for (int i : hiddenChips[(size_t)family])
                {
                    const auto& p = *chipPills[(size_t)family][(size_t)i];
                    // The entry captures the chip's component ID by value. The menu is
                    // asynchronous, and its choice then does not depend on the pill object p still
                    // being there.
                    menu.addItem (p.getText (), true, p.isActive (),
                        [this, family, word = p.getComponentID ()] { toggleChip (family, word); });
                }
                menu.showMenuAsync (
                    juce::PopupMenu::Options ().withTargetComponent (overflowPills[(size_t)family].get ()));
            };
            o.setVisible (true);
        }
    }
}

void SamplesPanel::layoutPlayers ()
{
    const int n = (int)favoriteRows.size ();
    int w = playersView.getWidth ();
    // The same step of row plus 1 px that resized uses for the block height, so a player list that
    // was not capped there fits without scrolling.
    const int step = FavoriteRow::kHeight + 1;
    if (n * FavoriteRow::kHeight > playersView.getHeight ())
        w -= playersView.getScrollBarThickness ();
    w = std::max (0, w);
    playersContent.setSize (w, n * step);
    for (int i = 0; i < n; ++i)
        favoriteRows[(size_t)i]->setBounds (0, step * i, w, FavoriteRow::kHeight);
}

// ---- painting ------------------------------------------------------------------------------

void SamplesPanel::paintEmpty (
    juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& hint) const
{
    // The title over a hint of up to two lines, all at the floor or above.
    const int y = area.getY () + (area.getHeight () - 62) / 2;
    g.setColour (theme::text);
    g.setFont (theme::font (17.0f));
    g.drawText (title, area.getX () + 12, y, std::max (0, area.getWidth () - 24), 22,
        juce::Justification::centred, true);
    g.setColour (theme::textDim);
    g.setFont (theme::font (kTextFont));
    // The title's 24 px and the hint's 38 px make up the 62 px that y was centred with, so
    // changing either height means changing that sum.
    g.drawFittedText (hint, area.getX () + 12, y + 24, std::max (0, area.getWidth () - 24), 38,
        juce::Justification::centredTop, 2, 1.0f);
}

void SamplesPanel::paint (juce::Graphics& g)
{
    const int W = std::max (0, getWidth () - 1);
    const int fullW = getWidth ();
    g.fillAll (theme::surface);
    const bool any = !entries.empty ();

    g.setColour (theme::text);
    g.setFont (theme::mono (kTextFont, juce::Font::bold));
    g.drawText ("SAMPLES", headerArea.getX () + 8, headerArea.getY (), listSwitch->getX () - 8, headerArea.getHeight (),
        juce::Justification::centredLeft, false);
    rule (g, headerArea.getBottom (), fullW);

    // NOW row: the pieces one after another, each as wide as its text.
    {
        int x = nowArea.getX () + 8;
        // Never left of x, so the widths worked out from it cannot turn negative when SHUFFLE is
        // pushed far to the left.
        const int end = std::max (x, filterPill ("SHUFFLE").getX () - 8);
        const auto piece = [&] (const juce::String& text, const juce::Font& f, juce::Colour c, int after)
        {
            // Each piece is cut at end and x stops there as well, so in a narrow row the later
            // pieces get zero width instead of running under the SHUFFLE pill.
            const int w = std::max (0, std::min (pixelWidth (f, text), end - x));
            g.setFont (f);
            g.setColour (c);
            g.drawText (
                text, x, nowArea.getY (), w, nowArea.getHeight (), juce::Justification::centredLeft, false);
            x = std::min (end, x + w + after);
        };
        piece ("NOW", theme::mono (kTextFont, juce::Font::bold), theme::textDim, 7);
        piece (tempoText (now.bpm), theme::mono (16.0f, juce::Font::bold), theme::textBright, 3);
        piece ("BPM", theme::mono (kTextFont), theme::text, 9);
        piece (nowKeyName (now.rootPc, now.mode), theme::font (16.0f), theme::textBright, 9);
        // Needs at least one entry: an empty library shows the ordinary label, not the amber
        // request. At 9 percent the request appears, at 10 the label is back.
        const bool unmeasured = any && measuredPercent < 10;
        g.setFont (theme::font (kTextFont));
        g.setColour (unmeasured ? theme::amber : theme::text);
        // ANALYZE and the passes have been over every row the library
        // holds: what is left is to give the samples a tempo and a key by
        // hand, in the tag table.
        g.drawText (unmeasured ? juce::String ("add BPM and KEY in Settings > SAMPLES") : nowLabel,
            x, nowArea.getY (), std::max (0, end - x), nowArea.getHeight (), juce::Justification::centredLeft,
            true);
        rule (g, nowArea.getBottom (), fullW);
    }

    // Filter block.
    g.setColour (theme::textDim);
    for (const auto& d : dividers)
        g.fillRect (d);
    {
        const int t = quick.bpmTolerance;
        g.setFont (theme::mono (kTextFont, t > 0 ? juce::Font::bold : juce::Font::plain));
        g.setColour (!any ? theme::textDim : t == 0 ? theme::text : theme::adapt (theme::blue));
        // Right-justified so the text stays against the stepper as its length changes; the label
        // box was sized for "BPM ±10".
        g.drawText (
            t == 0 ? juce::String ("BPM ANY") : juce::String::fromUTF8 ("BPM \xc2\xb1") + juce::String (t),
            bpmLabelArea, juce::Justification::centredRight, false);
    }
    rule (g, filterArea.getBottom (), fullW);

    // Sort row.
    g.setFont (theme::mono (kTextFont));
    g.setColour (theme::textDim);
    g.drawText ("SORT", sortArea.getX () + 8, sortArea.getY (), std::max (0, sortTabs[0].getX () - 8),
        sortArea.getHeight (), juce::Justification::centredLeft, false);
    {
        const auto& f = theme::mono (kTextFont, juce::Font::bold);
        g.setFont (f);
        for (int k = 0; k < 5; ++k)
        {
            const auto name = juce::String::fromUTF8 (kSortNames[k]);
            const auto colour = !any ? theme::textDim
                : k == sortMode      ? theme::adapt (theme::blue)
                                     : theme::text;
            const auto& tab = sortTabs[(size_t)k];
            g.setColour (colour);
            g.drawText (name, tab, juce::Justification::centredLeft, false);
            if (k == sortMode)
            {
                // Tabs 0 and 4 point down in their natural order and the others point up; the
                // comparison below flips this when the order is reversed. Tab 2 in natural order
                // gives false == true, so up, and reversed gives false == false, so down.
                const bool firstDown = k == 0 || k == 4;
                const bool down = firstDown == sortNatural;
                theme::chevron (
                    g, { tab.getX () + pixelWidth (f, name) + 3, tab.getCentreY () - 2, 6, 4 }, colour, down);
            }
        }
        // The card and map views count the whole library, because shownCount is used only for the
        // filtered list.
        const int shown = listMode () ? shownCount : (int)entries.size ();
        // The count between the last tab and CLEAR; the number alone where
        // a narrow panel has no room for the word.
        const auto& countFont = theme::mono (kTextFont);
        g.setFont (countFont);
        g.setColour (theme::text);
        const int boxX = sortTabs[4].getRight () + 6;
        const int boxW = std::max (0, filterPill ("CLEAR").getX () - 8 - boxX);
        auto count = juce::String (shown) + " shown";
        if (pixelWidth (countFont, count) > boxW)
            count = juce::String (shown);
        g.drawText (count, boxX, sortArea.getY (), boxW, sortArea.getHeight (), juce::Justification::centredRight,
            true);
        rule (g, sortArea.getBottom (), fullW);
    }

    const bool heartView = quick.kind == 3;
    // The branches follow those of resized, and the map is recognised by its visibility rather
    // than by mapView. With nothing hearted mapView may be set while the list is laid out. A
    // change of view therefore needs a resized before the repaint, or this paints into the old
    // rectangles.
    if (!any && !heartView)
        paintEmpty (g, emptyArea, "No samples yet.",
            "Add a folder of samples - they show up here, matched to your track.");
    else if (map.isVisible ())
    {
        // The legend tells how many entries have a place on the map, so that samples absent from
        // it are accounted for.
        const auto placed
            = std::count_if (entries.begin (), entries.end (), [] (const Entry& e) { return e.placed; });
        g.setFont (theme::mono (kTextFont));
        g.setColour (theme::textDim);
        g.drawFittedText ("near means alike by " + juce::String (byGenre ? "genre" : "family")
                + ", brightness and drive - nothing else" + dotSeparator () + juce::String ((int)placed) + " of "
                + juce::String ((int)entries.size ()) + " measured",
            map.getX () + 8, map.getBottom (), std::max (0, map.getWidth () - 16), kMapLegendHeight,
            juce::Justification::centredLeft, 2, 1.0f);
    }
    else if (!listMode ())
    {
        // Hover is worked out afresh at each paint instead of being stored, which is why mouseMove
        // repaints browseArea. isMouseOver (true) also accepts the pointer over a child component.
        const bool over = browseArea.contains (getMouseXYRelative ()) && isMouseOver (true);
        const auto& f = theme::mono (kTextFont);
        g.setFont (f);
        const auto colour = over ? theme::textBright : theme::text;
        g.setColour (colour);
        const auto text = "BROWSE ALL " + juce::String ((int)entries.size ());
        g.drawText (text, browseArea.getX () + 9, browseArea.getY (),
            std::max (0, browseArea.getWidth () - 9), browseArea.getHeight (),
            juce::Justification::centredLeft, false);
        const int cx = browseArea.getX () + 9 + pixelWidth (f, text) + 3;
        drawChevron (g,
            juce::Rectangle<float> (
                (float)cx, (float)browseArea.getY (), 10.0f, (float)browseArea.getHeight ())
                .withSizeKeepingCentre (4.0f, 7.0f),
            colour, true);
        rule (g, browseArea.getY () - 1, fullW);
        for (const auto& c : matchCards)
            if (c->isVisible ())
                rule (g, c->getBottom (), fullW);
    }
    else if (!heartView)
    {
        const auto r = chipsLine;
        if (chipsShown)
            theme::chevron (g, { r.getX () + 8, r.getCentreY () - 2, 7, 4 }, theme::text, true);
        else
            drawChevron (g,
                juce::Rectangle<float> (
                    (float)(r.getX () + 8), (float)r.getY (), 10.0f, (float)r.getHeight ())
                    .withSizeKeepingCentre (4.0f, 7.0f),
                theme::text, true);
        g.setFont (theme::mono (kTextFont));
        g.setColour (theme::text);
        g.drawText ("INSTRUMENT" + dotSeparator () + "GENRE" + dotSeparator () + "STYLE", r.getX () + 21,
            r.getY (), std::max (0, r.getWidth () - 21), r.getHeight (), juce::Justification::centredLeft,
            true);
        rule (g, r.getBottom (), fullW);
        if (chipsShown)
        {
            g.setFont (theme::mono (kTextFont, juce::Font::bold));
            g.setColour (theme::textDim);
            const char* labels[] = { "INSTR", "GENRE", "STYLE" };
            for (int k = 0; k < 3; ++k)
                g.drawText (labels[k], chipArea.getX () + 6, chipArea.getY () + kLineHeight * k, chipLabelWidth () - 2,
                    kLineHeight, juce::Justification::centredLeft, false);
            rule (g, chipArea.getBottom (), fullW);
        }
        g.setFont (theme::mono (kTextFont, juce::Font::bold));
        g.setColour (theme::textDim);
        g.drawText ("FOLDERS", foldersLine.getX () + 8, foldersLine.getY (),
            std::max (0, foldersLine.getWidth () - 8), foldersLine.getHeight (),
            juce::Justification::centredLeft, false);
        rule (g, folderList.getBottom (), fullW);
        juce::String header
            = folder.isEmpty () ? juce::String ("ALL FOLDERS") : loading::fileNameOf (folder).toUpperCase ();
        header << dotSeparator ()
               << (quick.kind == 1          ? "LOOPS"
                          : quick.kind == 2 ? "1-SHOTS"
                                            : "ALL")
               << dotSeparator () << shownCount;
        g.setFont (theme::mono (kTextFont, juce::Font::bold));
        g.setColour (theme::text);
        // Stops short of the two column titles, which are placed from the right edge. With W at
        // 300 the header runs from 8 to 184, BPM from 210 to 240 and KEY from 240 to 270.
        g.drawText (header, listHeader.getX () + 8, listHeader.getY (), std::max (0, W - 124),
            listHeader.getHeight (), juce::Justification::centredLeft, true);
        g.setColour (theme::textDim);
        g.drawText ("KEY", fullW - 31 - 30, listHeader.getY (), 30, listHeader.getHeight (),
            juce::Justification::centredRight, false);
        g.drawText ("BPM", fullW - 61 - 30, listHeader.getY (), 30, listHeader.getHeight (),
            juce::Justification::centredRight, false);
        if (rows.empty ())
            paintEmpty (g, emptyArea, "Nothing fits these filters.", "CLEAR shows the suggestions again.");
    }
    else
    {
        g.setFont (theme::mono (kTextFont, juce::Font::bold));
        g.setColour (theme::text);
        g.drawText ("SAMPLES" + dotSeparator () + juce::String (shownCount), listHeader.getX () + 8,
            listHeader.getY (), std::max (0, W - 8), listHeader.getHeight (),
            juce::Justification::centredLeft, true);
        const bool other = otherFilterThanKind ();
        rule (g, playersHeading.getY () - 1, fullW);
        // Counts all saved players, even while another filter hides their list; the words added
        // below say why the list is not there.
        auto heading = "PLAYERS" + dotSeparator () + juce::String ((int)savedPlayers.size ());
        if (other)
            heading << " - shown with no other filter";
        g.setColour (other ? theme::textDim : theme::text);
        g.drawText (heading, playersHeading.getX () + 8, playersHeading.getY (),
            std::max (0, playersHeading.getWidth () - 8), playersHeading.getHeight (),
            juce::Justification::centredLeft, true);
        if (rows.empty ())
            paintEmpty (g, emptyArea, "No hearted samples yet.",
                juce::String::fromUTF8 ("Press \xe2\x99\xa5 on a card or a row to keep a sample here."));
        if (savedPlayers.empty () && !other && !playersArea.isEmpty ())
        {
            g.setFont (theme::font (kTextFont));
            g.setColour (theme::textDim);
            g.drawText ("Drag a player's number here, or use its gear menu.", playersArea.getX () + 8,
                playersArea.getY (), std::max (0, playersArea.getWidth () - 16), 22,
                juce::Justification::centredLeft, true);
        }
    }

    if (!statusArea.isEmpty ())
    {
        g.setColour (theme::surfaceRaised);
        g.fillRect (statusArea);
        g.setColour (theme::line);
        g.fillRect (statusArea.getX (), statusArea.getY (), statusArea.getWidth (), 1);
        g.setColour (warning ? theme::amber : theme::textBright);
        g.setFont (theme::mono (kTextFont));
        g.drawText (status, statusArea.getX () + 8, statusArea.getY (),
            std::max (0, statusArea.getWidth () - 16), std::max (0, statusArea.getHeight () - 6),
            juce::Justification::centredLeft, true);
        // A negative progress means there is no bar to show. Values above 1 are cut so that the
        // fill stays inside its track: at 0.25 a 200 px track is filled for 50 px.
        if (progress >= 0.0f)
        {
            const float w = (float)std::max (0, statusArea.getWidth () - 16);
            const juce::Rectangle<float> bar (
                (float)statusArea.getX () + 8.0f, (float)statusArea.getBottom () - 8.0f - 4.0f, w, 4.0f);
            g.setColour (theme::well);
            g.fillRoundedRectangle (bar, 2.0f);
            g.setColour (theme::blue);
            g.fillRoundedRectangle (bar.withWidth (std::min (progress, 1.0f) * w), 2.0f);
        }
    }
}

// Drawn after the children so that the border, the cross and the drop zone stay visible above
// lists, cards and the map.
void SamplesPanel::paintOverChildren (juce::Graphics& g)
{
    const int w = getWidth ();
    g.setColour (theme::line);
    g.fillRect (w - 1, 0, 1, getHeight ());
    const int closeX = std::max (0, w - 1 - 24);
    g.fillRect (closeX, 0, 1, headerArea.getHeight ());
    drawCross (g,
        juce::Rectangle<float> (
            (float)closeX + 7.5f, (float)(headerArea.getHeight () - 9) / 2.0f, 9.0f, 9.0f),
        theme::text);
    // The index counts from zero and -1 means no player is over the panel, so player 0 is
    // announced as "SAVE PLAYER 1".
    if (dragOverPlayer >= 0)
        drawDropZone (g, bodyArea, theme::adapt (theme::blue),
            "SAVE PLAYER " + juce::String (dragOverPlayer + 1) + " AS A FAVORITE",
            "sound, knobs, FX and notes");
}

// Covers the painted regions, which are no components of their own. The empty string for other
// places means no tooltip.
juce::String SamplesPanel::getTooltip ()
{
    const auto p = getMouseXYRelative ();
    if (nowArea.contains (p))
        return nowTooltip;
    if (browseArea.contains (p))
        return "Every sample, with no filter";
    if (bpmLabelArea.contains (p))
        return "Only samples this close to NOW's tempo (half and double time count)";
    return {};
}

// ---- input -------------------------------------------------------------------------------------

void SamplesPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition ();
    bool hand = chipsLine.contains (p) || browseArea.contains (p);
    // The tabs answer clicks only when there are entries, the same condition as in mouseDown, so
    // the hand does not promise a click that does nothing.
    if (!entries.empty ())
        for (const auto& tab : sortTabs)
            hand = hand || tab.contains (p);
    const auto cursor = hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
    if (getMouseCursor () != cursor)
        setMouseCursor (cursor);
    if (!browseArea.isEmpty ())
        repaint (browseArea);
}

void SamplesPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition ();
    const int W = std::max (0, getWidth () - 1);
    // Tested first and left at once: no member of the panel is used after onClose has run.
    if (headerArea.contains (p) && p.x >= W - 24)
    {
        if (onClose)
            onClose ();
        return;
    }
    if (!entries.empty ())
        for (int k = 0; k < 5; ++k)
            if (sortTabs[(size_t)k].contains (p))
            {
                pickSort (k);
                return;
            }
    if (browseArea.contains (p))
    {
        browseAll ();
        return;
    }
    if (chipsLine.contains (p))
        toggleChips ();
}

// Returning false passes the key on to the parent component. The map view takes no keys here, the
// list works on anchorRow, and the cards work on selectedCard.
bool SamplesPanel::keyPressed (const juce::KeyPress& key)
{
    if (mapView)
        return false;
    const int code = key.getKeyCode ();
    const bool alt = key.getModifiers ().isAltDown ();
    // The typed character is compared in both cases, and the key code as well, so the key still
    // counts when a held modifier changes or removes the character.
    const auto letter = [&key] (char c)
    {
        const auto ch = key.getTextCharacter ();
        return ch == (juce::juce_wchar)c
            || ch == (juce::juce_wchar)juce::CharacterFunctions::toUpperCase ((juce::juce_wchar)c)
            || key.getKeyCode () == (int)juce::CharacterFunctions::toUpperCase ((juce::juce_wchar)c);
    };
    if (listMode () || entries.empty ())
    {
        if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        {
            // With no anchor yet, either arrow goes to the first row. At the ends the selection
            // stays put, and with no rows the range is 0 to 0, so selectRow is still called with
            // 0.
            const int to = anchorRow < 0 ? 0 : anchorRow + (code == juce::KeyPress::upKey ? -1 : 1);
            selectRow (std::clamp (to, 0, std::max (0, (int)rows.size () - 1)));
            return true;
        }
        if (code == juce::KeyPress::spaceKey && anchorRow >= 0)
        {
            auditionRow (anchorRow, alt);
            return true;
        }
        // A row is a position in rows, which in turn holds an index into entries, hence the two
        // lookups. The upper bound is tested because anchorRow is kept apart from rows and
        // indexing past the end would be undefined.
        if (letter ('h') && anchorRow >= 0 && anchorRow < (int)rows.size ())
        {
            toggleHeart (entries[(size_t)rows[(size_t)anchorRow]].path);
            return true;
        }
        // Ends list handling here, so left, right and L never reach a card that is still selected
        // behind the list.
        return false;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        // The first arrow press selects card 0 whichever direction it is; after that the selection
        // stops at 0 and 5 without wrapping round.
        selectCard (selectedCard < 0
                ? 0
                : std::clamp (selectedCard + (code == juce::KeyPress::upKey ? -1 : 1), 0, 5));
        return true;
    }
    // The keys below act on the selected card and index by it, so they must not run with -1.
    if (selectedCard < 0)
        return false;
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        stepCard (selectedCard, code == juce::KeyPress::leftKey ? -1 : 1);
        return true;
    }
    if (code == juce::KeyPress::spaceKey)
    {
        playCard (selectedCard);
        return true;
    }
    if (letter ('h'))
    {
        heartCard (selectedCard);
        return true;
    }
    if (letter ('l'))
    {
        lockCard (selectedCard);
        return true;
    }
    return false;
}

bool SamplesPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One folder among the dragged items is enough to accept the drag; filesDropped then skips the
    // plain files and calls onAddFolder once for each folder.
    for (const auto& f : files)
        if (juce::File (f).isDirectory ())
            return true;
    return false;
}

void SamplesPanel::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& f : files)
        if (juce::File (f).isDirectory () && onAddFolder)
            onAddFolder (juce::File (f));
}

bool SamplesPanel::isInterestedInDragSource (const SourceDetails& details)
{
    // draggedPlayer gives a negative number for anything that is not a player, and the same test
    // is used while dragging and on dropping.
    return DragPayloads::draggedPlayer (details.description) >= 0;
}

void SamplesPanel::itemDragEnter (const SourceDetails& details) { itemDragMove (details); }

void SamplesPanel::itemDragMove (const SourceDetails& details)
{
    const int player = DragPayloads::draggedPlayer (details.description);
    // Moves arrive continually during a drag, so repainting is limited to a change of player. On
    // entering, dragOverPlayer is -1, so a player passes this test and lights the drop mark.
    if (player == dragOverPlayer)
        return;
    dragOverPlayer = player;
    setMarkDropLit (player >= 0);
    repaint ();
}

void SamplesPanel::itemDragExit (const SourceDetails&)
{
    dragOverPlayer = -1;
    setMarkDropLit (false);
    repaint ();
}

void SamplesPanel::itemDropped (const SourceDetails& details)
{
    // Clears the highlight before the save runs. It also resets dragOverPlayer to -1, which is why
    // the player is read again from the payload below.
    itemDragExit (details);
    const int player = DragPayloads::draggedPlayer (details.description);
    if (player >= 0 && onSavePlayer)
    {
        onSavePlayer (player);
        // Switches to the hearted view, where the saved players are listed, so the result of the
        // drop can be seen. It is skipped when no onSavePlayer is set, since nothing was saved
        // then.
        showHearted (true);
    }
}
} // namespace kobu::ui
