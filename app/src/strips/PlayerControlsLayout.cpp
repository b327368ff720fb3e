// Where the player control row places its controls: the strip row's header
// items and control line, the edit window's panel, and the captions.

#include "PlayerControls.h"

#include "look/Theme.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
// The header's pills draw their names in the bold mono font at the type floor.
int pillTextWidth (const juce::String& text)
{
    // Rounds up, so a name that measures 41.2 gets 42 and loses no part of its last letter.
    // Callers add 12 for the pill around the text.
    return (int) std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), text));
}

// The panel's caption row over its fields: a line of the type floor.
constexpr int kPanelCaptionHeight = (int) theme::kFloorFontHeight + 1;

// The BPM field and the STRETCH pill, wide enough for "124.0" and "STRETCH" at the floor.
int bpmFieldWidth (int level) { return level == 0 ? 50 : 46; }
// Used by the header row. The control line writes its own 56 for the pill, so both places need the
// same edit when the word must take more room.
constexpr int kStretchWidth = 56;

// The control line's pills and fields (a pill's text is at most half its
// inner height), and its knobs' width.
constexpr int kLineItem = 32, kKnobWidth = 26;

// No player counts as neither synth nor kit, so an empty row still gets its tempo field and
// STRETCH pill.
bool isSynthOrKit (const PlayerState* p)
{
    return p != nullptr && (p->mode.load() == ModeSynth || p->mode.load() == ModeKit);
}

// Takes a w x h item off the right end of the area, centred in its height
// (and across the area when the area is narrower), then the gap.
void takeRight (juce::Rectangle<int>& area, juce::Component& c, int w, int h, int gap)
{
    // A too narrow area lets the item overhang equally on both sides: 36 wide in an area at x 100
    // and 20 wide starts at 92 and ends at 128.
    const int x = area.getWidth() >= w ? area.getRight() - w : area.getX() - (w - area.getWidth()) / 2;
    c.setBounds (x, area.getCentreY() - h / 2, w, h);
    // The gap goes too, as far as there is room. At width 0 the area keeps its height, so later
    // items are still centred on the right line.
    area.removeFromRight (juce::jmin (area.getWidth(), w + gap));
}

// The mirror of takeRight: the same overhang rule, with the area's left edge moving inwards.
void takeLeft (juce::Rectangle<int>& area, juce::Component& c, int w, int h, int gap)
{
    const int x = area.getWidth() >= w ? area.getX() : area.getX() - (w - area.getWidth()) / 2;
    c.setBounds (x, area.getCentreY() - h / 2, w, h);
    area.removeFromLeft (juce::jmin (area.getWidth(), w + gap));
}

// Knobs take up to w of the full height.
void knobRight (juce::Rectangle<int>& area, juce::Component& c, int w, int gap)
{
    // Unlike the pills, a knob shrinks to the room that is left and never overhangs. In an area of
    // width 0 it gets empty bounds.
    c.setBounds (area.removeFromRight (juce::jmin (w, area.getWidth())));
    area.removeFromRight (juce::jmin (area.getWidth(), gap));
}

void knobLeft (juce::Rectangle<int>& area, juce::Component& c, int w, int gap)
{
    c.setBounds (area.removeFromLeft (juce::jmin (w, area.getWidth())));
    area.removeFromLeft (juce::jmin (area.getWidth(), gap));
}
} // namespace

// The widths of what placeSteppers and placeInRow put in the header at this level, in the same
// order and without the gaps between them. A higher level is a narrower row that gives up more. A
// change to what placeInRow shows must be made here and in rowSlotNames as well.
std::vector<int> PlayerControls::rowSlotWidths (int level) const
{
    // Must stay the first entry, as placeSteppers takes its width from the front of this list.
    std::vector<int> widths { level == 0 ? 53 : 45 };
    const int field = bpmFieldWidth (level);
    // A track folds nothing away: the level changes just the stepper's width and, if shown, the
    // BPM field's.
    if (trackMode)
    {
        widths.push_back (pillTextWidth (modeName (ModeLoop, true)) + 12);
        if (trackExtraWidth > 0)
            widths.push_back (trackExtraWidth);
        if (showTrackBpm)
            widths.push_back (field);
        if (pitchBlockShown)
            widths.push_back (PitchBlock::rowWidth (pitchBlockType));
        return widths;
    }
    // Level 1 shows the same items as level 0 and saves 12 on a loop, 8 from the stepper and 4
    // from the BPM field. From level 2 one select replaces the row of mode pills.
    if (level < 2)
        for (int m = 0; m <= ModeKit; ++m)
            widths.push_back (pillTextWidth (modeName (m, false)) + 12);
    else
        widths.push_back (modeSelect->fitWidth());
    if (!isSynthOrKit (player))
    {
        // STRETCH goes first, at level 3, where layoutRow may take it onto the control line. The
        // BPM field goes at level 4.
        if (level < 4)
            widths.push_back (field);
        if (level < 3)
            widths.push_back (kStretchWidth);
    }
    return widths;
}

// Runs through the same conditions as rowSlotWidths, so that name i belongs to width i. A loop at
// level 3 gives steppers, select and BPM beside 45, the select's fitted width and 46.
juce::StringArray PlayerControls::rowSlotNames (int level) const
{
    juce::StringArray names { "steppers" };
    if (trackMode)
    {
        names.add ("TRACK");
        if (trackExtraWidth > 0)
            names.add ("STEM");
        if (showTrackBpm)
            names.add ("BPM");
        if (pitchBlockShown)
            names.add ("KEY");
        return names;
    }
    if (level < 2)
        for (int m = 0; m <= ModeKit; ++m)
            names.add (modeName (m, false));
    else
        names.add ("select");
    if (!isSynthOrKit (player))
    {
        if (level < 4)
            names.add ("BPM");
        if (level < 3)
            names.add ("STRETCH");
    }
    return names;
}

void PlayerControls::placeSteppers (RowLayout& layout, int level)
{
    crateStepper->setVisible (true);
    layout.add (crateStepper.get(), rowSlotWidths (level).front(), false);
}

// An empty rectangle is how paintCaptions knows to draw nothing, so this also removes captions
// left by an earlier layout.
void PlayerControls::clearLayoutAreas()
{
    bpmCaption = pitchCaption = stretchCaption = {};
    titleArea = separatorLine = pitchBlockArea = {};
}

// Adds the header's items from left to right and sets the visibility of each one it may place, so
// moving between levels or in and out of track mode leaves no stale control. Call it before
// layoutRow, which reads rowLevel and may set the STRETCH caption that clearLayoutAreas empties
// here.
void PlayerControls::placeInRow (RowLayout& layout, int level)
{
    rowLevel = level;
    const int field = bpmFieldWidth (level);
    // The flag is raised before the first item of each group: the mode, the track's extra control,
    // then the tempo.
    layout.nextRule = true;
    if (trackMode)
    {
        // A track uses the loop pill alone, sized for the longer form of its name, so the other
        // modes' pills and the select must go.
        for (auto* c : { oneShotPill.get(), slicePill.get(), synthPill.get(), kitPill.get() })
            c->setVisible (false);
        modeSelect->setVisible (false);
        stretchPill->setVisible (false);
        loopPill->setVisible (true);
        layout.add (loopPill.get(), pillTextWidth (modeName (ModeLoop, true)) + 12, true);
        if (trackExtra != nullptr && trackExtraWidth > 0)
        {
            layout.nextRule = true;
            layout.add (trackExtra, trackExtraWidth, false);
        }
        bpmField->setVisible (showTrackBpm);
        if (showTrackBpm)
        {
            layout.nextRule = true;
            layout.add (bpmField.get(), field, true);
        }
        pitchBlock->setVisible (pitchBlockShown);
        if (pitchBlockShown)
        {
            pitchBlock->setType (pitchBlockType);
            // With a BPM field on show the pitch block joins its group. Without one it starts a
            // group of its own.
            if (!showTrackBpm)
                layout.nextRule = true;
            layout.add (pitchBlock.get(), PitchBlock::rowWidth (pitchBlockType), false);
        }
        clearLayoutAreas();
        return;
    }
    // May still be showing from a layout in track mode.
    pitchBlock->setVisible (false);
    for (int m = 0; m <= ModeKit; ++m)
    {
        auto& pill = modePill (m);
        // Set at each level, not just when hiding, so the pills come back when the row widens from
        // level 2 to 1.
        pill.setVisible (level < 2);
        if (level < 2)
            layout.add (&pill, pillTextWidth (modeName (m, false)) + 12, true);
    }
    modeSelect->setVisible (level >= 2);
    if (level >= 2)
        layout.add (modeSelect.get(), modeSelect->fitWidth(), true);
    // Level 4, the narrowest, keeps the kind whole and gives up the tempo field.
    const bool withBpm = !isSynthOrKit (player) && level < 4;
    bpmField->setVisible (withBpm);
    if (withBpm)
    {
        layout.nextRule = true;
        layout.add (bpmField.get(), field, true);
    }
    // Below level 3 the pill sits in the header beside the BPM field and carries its own name.
    if (level < 3)
    {
        stretchPill->setStyle (Pill::styleTileText);
        stretchPill->setCaption ("STRETCH");
        stretchPill->setVisible (withBpm);
        if (withBpm)
            layout.add (stretchPill.get(), kStretchWidth, true);
    }
    else
    {
        stretchPill->setStyle (Pill::styleBox);
        // On the control line the name stands above the pill, drawn by paintCaptions, so the pill
        // itself carries none.
        stretchPill->setCaption ({});
        // With a tempo field, at level 3, the visibility is left as it was. For levels 3 and 4
        // layoutRow has the last word and may show the pill again.
        if (!withBpm)
            stretchPill->setVisible (false);
    }
    clearLayoutAreas();
}

// Lays out the control line by cutting items off both ends of the caller's area. Everything is
// first shown or hidden together, then each branch hides what its mode or the room rules out. Only
// the compact form returns a rectangle, the room left over for the caller; the others return an
// empty one.
juce::Rectangle<int> PlayerControls::layoutRow (juce::Rectangle<int>& area, bool show, bool compact)
{
    // The line has no place for this knob; layoutPanel is where it gets its bounds.
    xfadeKnob->setVisible (false);
    // A control added to the line belongs in this list too, or it would stay on screen when the
    // line is hidden.
    for (juce::Component* c : { (juce::Component*) keysPill.get(), (juce::Component*) sustainPill.get(),
             (juce::Component*) barsSelect.get(), (juce::Component*) gatePill.get(),
             (juce::Component*) releaseKnob.get(), (juce::Component*) polyPill.get(),
             (juce::Component*) fadeInKnob.get(), (juce::Component*) fadeOutKnob.get(),
             (juce::Component*) takeSourcePill.get(), (juce::Component*) takeModePill.get(),
             (juce::Component*) countInPill.get(), (juce::Component*) recordButton.get(),
             (juce::Component*) sliceTypeSelect.get(), (juce::Component*) sliceGridSelect.get(),
             (juce::Component*) cutsKnob.get() })
        c->setVisible (show);

    // With no player the line is laid out as for a loop, as layoutPanel does.
    const int m = player != nullptr ? (int) player->mode.load() : (int) ModeLoop;
    const bool synthOrKit = m == ModeSynth || m == ModeKit;
    bool stretchUnder = false;
    // Below level 3 the header owns the STRETCH pill, and touching its visibility here would undo
    // what placeInRow set.
    if (rowLevel >= 3)
    {
        // A track has no stretch choice: its row shows no STRETCH pill.
        stretchUnder = show && !compact && !synthOrKit && !trackMode;
        stretchPill->setVisible (stretchUnder);
    }

    if (!show)
    {
        bpmCaption = pitchCaption = {};
        if (neon)
            stretchCaption = {};
        return {};
    }

    // Pills and fields kLineItem high, knobs the line's height: their
    // names at the type floor.
    takeRight (area, *recordButton, 24, 24, 4);
    takeRight (area, *barsSelect, 36, kLineItem, 4);
    takeRight (area, *countInPill, 38, kLineItem, 4);
    takeRight (area, *takeSourcePill, 44, kLineItem, 4);
    takeRight (area, *takeModePill, 38, kLineItem, 4);
    area.removeFromRight (juce::jmin (area.getWidth(), 4));

    // Leaves the take group and STRETCH alone. The two flags only spare a pill from being hidden;
    // they do not show one.
    auto hideSettings = [this] (bool keepPoly, bool keepKeys)
    {
        for (juce::Component* c : { (juce::Component*) gatePill.get(), (juce::Component*) releaseKnob.get(),
                 (juce::Component*) sustainPill.get(), (juce::Component*) fadeInKnob.get(),
                 (juce::Component*) fadeOutKnob.get(), (juce::Component*) sliceTypeSelect.get(),
                 (juce::Component*) sliceGridSelect.get(), (juce::Component*) cutsKnob.get() })
            c->setVisible (false);
        if (!keepPoly)
            polyPill->setVisible (false);
        if (!keepKeys)
            keysPill->setVisible (false);
    };

    if (compact)
    {
        hideSettings (false, true);
        // The call above spared KEYS whatever the mode, so it is settled here: a loop alone keeps
        // it.
        keysPill->setVisible (m == ModeLoop);
        if (m == ModeLoop)
            takeLeft (area, *keysPill, 36, kLineItem, 4);
        bpmCaption = pitchCaption = stretchCaption = {};
        // What lies between KEYS and the take group is the caller's to fill.
        return area;
    }

    if (synthOrKit)
    {
        // A synth keeps just its poly pill, and a kit none of the settings.
        hideSettings (m == ModeSynth, false);
        if (m == ModeSynth)
            takeRight (area, *polyPill, 36, kLineItem, 4);
    }
    else
    {
        // What the line has room for, in the order a musician reaches for it:
        // the kind's own control, GATE, MONO, STRETCH when the header gave it
        // up, the slices' grid or cuts, REL, then the fades. What is left out
        // stays on the edit window's panel, which holds every control of the strip.
        const bool transients = player != nullptr && player->sliceType.load() == 2;
        // Taken after the take group was cut off, so it counts only the room the settings can
        // really have.
        int budget = area.getWidth();
        // Claims the width, gap included, or claims nothing. The calls share one budget, so their
        // order is the order of importance: moving one changes what a narrow line drops.
        const auto fits = [&budget] (bool wanted, int width)
        {
            if (!wanted || budget < width)
                return false;
            budget -= width;
            return true;
        };
        const bool keys = fits (m == ModeLoop && !trackMode, 36 + 4);
        const bool sustain = fits (m == ModeOneShot, 56 + 4);
        const bool sliceType = fits (m == ModeSlice, 48 + 4);
        const bool gate = fits (true, 36 + 4);
        // GATE, poly, REL and the fades form a chain: when one has no room, those after it are
        // dropped too, even if they would fit. STRETCH, cuts and grid only hang off it. A slice
        // line of 180 with a grid goes to 128, 88, then 48: the grid needs 50 and is left out, but
        // REL still takes 30.
        const bool poly = fits (gate, 36 + 4);
        const bool stretch = fits (poly && stretchUnder, 56 + 4);
        const bool cuts = fits (poly && sliceType && transients, kKnobWidth);
        const bool grid = fits (poly && sliceType && !transients, 46 + 4);
        const bool release = fits (poly, kKnobWidth + 4);
        // Matches the two knobRight calls below: 26 + 2 and 26 + 6 make 60. The claims must equal
        // what the placing code cuts off, or items would meet an area that is too narrow.
        const bool fades = fits (release, 2 * kKnobWidth + 8);

        // Placing runs from the edges inwards, not in order of importance. The right side takes
        // the fades, poly, REL, GATE and sustain; the left takes STRETCH, KEYS, then the slice
        // controls.
        fadeInKnob->setVisible (fades);
        fadeOutKnob->setVisible (fades);
        if (fades)
        {
            knobRight (area, *fadeOutKnob, kKnobWidth, 2);
            knobRight (area, *fadeInKnob, kKnobWidth, 6);
        }
        polyPill->setVisible (poly);
        if (poly)
            takeRight (area, *polyPill, 36, kLineItem, 4);
        releaseKnob->setVisible (release);
        if (release)
            knobRight (area, *releaseKnob, kKnobWidth, 4);
        gatePill->setVisible (gate);
        if (gate)
            takeRight (area, *gatePill, 36, kLineItem, 4);
        sustainPill->setVisible (sustain);
        if (sustain)
            takeRight (area, *sustainPill, 56, kLineItem, 4);

        // Only when the pill belongs to this line; otherwise the header has already placed it.
        if (stretchUnder)
            stretchPill->setVisible (stretch);
        if (stretch)
        {
            // STRETCH over its pill, both at the floor.
            const int blockTop = area.getY() + (area.getHeight() - 34) / 2;
            const int x = area.getX();
            stretchPill->setStyle (Pill::styleTileText);
            stretchPill->setBounds (x, blockTop + 16, 56, 18);
            stretchCaption = { x, blockTop, 56, 16 };
            area.removeFromLeft (juce::jmin (area.getWidth(), 56 + 4));
        }
        else if (stretchUnder)
            stretchCaption = {};

        keysPill->setVisible (keys);
        if (keys)
            takeLeft (area, *keysPill, 36, kLineItem, 4);
        // Hidden after the take group was placed, so its 40 stay empty and the take pills stand
        // where they do on other strips.
        if (trackMode)
            barsSelect->setVisible (false);

        sliceTypeSelect->setVisible (sliceType);
        cutsKnob->setVisible (cuts);
        sliceGridSelect->setVisible (grid);
        if (sliceType)
            takeLeft (area, *sliceTypeSelect, 48, kLineItem, 4);
        if (cuts)
            knobLeft (area, *cutsKnob, kKnobWidth, 0);
        if (grid)
            takeLeft (area, *sliceGridSelect, 46, kLineItem, 4);
    }
    titleArea = separatorLine = pitchBlockArea = {};
    return {};
}

// Lays the edit window's panel out from top to bottom, with y as the cursor that rowOf and skip
// share. Each row asks rowOf for its height before skip moves on, so the order of the blocks is
// their order on screen.
void PlayerControls::layoutPanel (juce::Rectangle<int> area, int rowHeight)
{
    const int x = area.getX(), w = area.getWidth();
    int y = area.getY();
    const int bottom = area.getBottom();
    // With 10 left, a row of 24 gets 10. Once y reaches the bottom, later rows get height 0 and do
    // not spill out of the panel.
    auto rowOf = [&] (int height) { return juce::jmax (0, juce::jmin (height, bottom - y)); };
    auto skip = [&] (int gap) { y = juce::jmin (bottom, y + gap); };

    const int m = player != nullptr ? (int) player->mode.load() : (int) ModeLoop;
    const bool synthOrKit = m == ModeSynth || m == ModeKit;

    crateStepper->setVisible (true);
    pitchField->setVisible (true);
    for (int i = 0; i <= ModeKit; ++i)
        modePill (i).setVisible (true);
    polyPill->setVisible (m != ModeKit);
    for (juce::Component* c : { (juce::Component*) takeModePill.get(), (juce::Component*) takeSourcePill.get(),
             (juce::Component*) countInPill.get(), (juce::Component*) recordButton.get() })
        c->setVisible (true);
    barsSelect->setVisible (!trackMode);
    // The panel shows the mode pills at any width, so the select that replaces them in a narrow
    // row is not needed.
    modeSelect->setVisible (false);
    for (juce::Component* c : { (juce::Component*) bpmField.get(), (juce::Component*) stretchPill.get(),
             (juce::Component*) gatePill.get(), (juce::Component*) releaseKnob.get(),
             (juce::Component*) fadeInKnob.get(), (juce::Component*) fadeOutKnob.get() })
        c->setVisible (!synthOrKit);
    keysPill->setVisible (m == ModeLoop && !trackMode);
    sustainPill->setVisible (m == ModeOneShot);
    xfadeKnob->setVisible (m == ModeOneShot);

    // The panel is read from a seat, not at a glance like the row: every word
    // at the type floor.
    for (Pill* p : { loopPill.get(), oneShotPill.get(), slicePill.get(), synthPill.get(), kitPill.get(),
             stretchPill.get(), sustainPill.get(), keysPill.get(), gatePill.get(), polyPill.get(),
             takeSourcePill.get(), takeModePill.get(), countInPill.get() })
        p->setFontHeight (theme::kFloorFontHeight);
    for (SelectField* f : { barsSelect.get(), sliceTypeSelect.get(), sliceGridSelect.get() })
        f->setFontHeight (theme::kFloorFontHeight);
    for (NumField* f : { bpmField.get(), pitchField.get() })
        f->fontSize = theme::kFloorFontHeight;
    for (Knob* k : { releaseKnob.get(), fadeInKnob.get(), fadeOutKnob.get(), xfadeKnob.get(), cutsKnob.get() })
        k->captionHeight = theme::kFloorFontHeight;

    // Title row: the crate stepper at the right.
    int rh = rowOf (rowHeight);
    crateStepper->setBounds (x + w - 45, y + (rh - 26) / 2, 45, 26);
    // The title stops short of the stepper: a long name is cut with an
    // ellipsis, never drawn under its arrows.
    titleArea = { x + 19, y, juce::jmax (0, w - 19 - 45 - 4), rh };
    skip (rh + 4);

    // Captions over three columns of fields.
    const int third = (w - 8) / 3;
    const int capH = rowOf (kPanelCaptionHeight);
    // Synth and kit hide the BPM field and STRETCH, so their captions must be empty too. PITCH
    // keeps the middle column in each mode.
    bpmCaption = synthOrKit ? juce::Rectangle<int>() : juce::Rectangle<int> (x, y, third, capH);
    pitchCaption = { x + third + 4, y, third, capH };
    stretchCaption = synthOrKit ? juce::Rectangle<int>() : juce::Rectangle<int> (x + 2 * (third + 4), y, third, capH);
    skip (capH);
    rh = rowOf (rowHeight);
    bpmField->setBounds (x, y, third, rh);
    pitchField->setBounds (x + third + 4, y, third, rh);
    stretchPill->setBounds (x + 2 * (third + 4), y, third, rh);
    skip (rh + 4);

    // A track keeps the title and the row of fields above; the pitch block takes all the height
    // below them. This must hide the controls switched on earlier, since the return skips the code
    // that would place them.
    if (trackMode)
    {
        for (juce::Component* c : { (juce::Component*) loopPill.get(), (juce::Component*) oneShotPill.get(),
                 (juce::Component*) slicePill.get(), (juce::Component*) synthPill.get(),
                 (juce::Component*) kitPill.get(), (juce::Component*) keysPill.get(),
                 (juce::Component*) sustainPill.get(), (juce::Component*) gatePill.get(),
                 (juce::Component*) polyPill.get(), (juce::Component*) releaseKnob.get(),
                 (juce::Component*) fadeInKnob.get(), (juce::Component*) fadeOutKnob.get(),
                 (juce::Component*) xfadeKnob.get(), (juce::Component*) cutsKnob.get(),
                 (juce::Component*) takeModePill.get(), (juce::Component*) takeSourcePill.get(),
                 (juce::Component*) countInPill.get(), (juce::Component*) barsSelect.get(),
                 (juce::Component*) recordButton.get(), (juce::Component*) sliceTypeSelect.get(),
                 (juce::Component*) sliceGridSelect.get() })
            c->setVisible (false);
        pitchBlockArea = { x, y + 2, w, juce::jmax (0, bottom - y - 2) };
        // The panel uses this type whatever pitchBlockType the header row was given.
        pitchBlock->setType (3);
        pitchBlock->setBounds (pitchBlockArea);
        pitchBlock->setVisible (true);
        separatorLine = {};
        return;
    }
    pitchBlock->setVisible (false);
    pitchBlockArea = {};

    // Mode pills, then the separator.
    rh = rowOf (rowHeight);
    // Four gaps of 4 between five pills: w 300 gives 56 each, 60 apart. The take row reuses this
    // width, so its controls line up under the pills.
    const int fifth = (w - 16) / 5;
    for (int i = 0; i <= ModeKit; ++i)
        modePill (i).setBounds (x + i * (fifth + 4), y, fifth, rh);
    skip (rh + 8);
    separatorLine = { x, y, w, 1 };
    skip (6);

    // Settings row.
    rh = rowOf (rowHeight);
    const bool transients = player != nullptr && player->sliceType.load() == 2;
    // Decides between three columns and four in the settings row: only a slice with a grid has
    // four controls to place.
    const bool gridShown = m == ModeSlice && !transients;
    sliceTypeSelect->setVisible (m == ModeSlice);
    sliceGridSelect->setVisible (gridShown);
    cutsKnob->setVisible (m == ModeSlice && transients);
    if (m == ModeSynth)
        polyPill->setBounds (x, y, third, rh);
    else if (m != ModeKit)
    {
        if (!gridShown)
        {
            // The first column holds the mode's own control. Synth and kit are ruled out above, so
            // the last case is a slice cut at transients. The casts give the three branches one
            // common pointer type.
            juce::Component* first = m == ModeLoop      ? (juce::Component*) keysPill.get()
                                     : m == ModeOneShot ? (juce::Component*) sustainPill.get()
                                                        : (juce::Component*) sliceTypeSelect.get();
            first->setBounds (x, y, third, rh);
            gatePill->setBounds (x + third + 4, y, third, rh);
            polyPill->setBounds (x + 2 * (third + 4), y, third, rh);
        }
        else
        {
            const int quarter = (w - 12) / 4;
            sliceTypeSelect->setBounds (x, y, quarter, rh);
            sliceGridSelect->setBounds (x + quarter + 4, y, quarter, rh);
            gatePill->setBounds (x + 2 * (quarter + 4), y, quarter, rh);
            polyPill->setBounds (x + 3 * (quarter + 4), y, quarter, rh);
        }
    }
    // Skipped even for a kit, which has nothing in this row, so the rows below keep their place
    // when the mode changes.
    skip (rh + 4);

    // Knob row: the captions at the floor take a line of it, so the dials
    // get what the take row below leaves, within 10 to 20 over a row.
    rh = rowOf (juce::jlimit (rowHeight + 10, rowHeight + 20, bottom - y - 4 - rowHeight));
    const int quarter = (w - 12) / 4;
    releaseKnob->setBounds (x, y, quarter, rh);
    fadeInKnob->setBounds (x + quarter + 4, y, quarter, rh);
    fadeOutKnob->setBounds (x + 2 * (quarter + 4), y, quarter, rh);
    // The fourth column is shared: cuts shows only for a slice and the crossfade knob only for a
    // one-shot, so they never meet there. The visibility read here was set with the settings row.
    if (cutsKnob->isVisible())
        cutsKnob->setBounds (x + 3 * (quarter + 4), y, quarter, rh);
    if (m == ModeOneShot)
        xfadeKnob->setBounds (x + 3 * (quarter + 4), y, quarter, rh);
    skip (rh + 4);

    // Take row.
    rh = rowOf (rowHeight);
    takeModePill->setBounds (x, y, fifth, rh);
    takeSourcePill->setBounds (x + (fifth + 4), y, fifth, rh);
    countInPill->setBounds (x + 2 * (fifth + 4), y, fifth, rh);
    barsSelect->setBounds (x + 3 * (fifth + 4), y, fifth, rh);
    // The button stays 20 square in the middle of its column, whatever the column's width or the
    // row's height.
    recordButton->setBounds (juce::Rectangle<int> (x + 4 * (fifth + 4), y, fifth, rh).withSizeKeepingCentre (20, 20));
}

// Draws from the rectangles the last layout left, and an empty one means that its control is
// hidden or carries its own name.
void PlayerControls::paintCaptions (juce::Graphics& g) const
{
    const auto centred = juce::Justification::centred;
    // The strip row's captions read at the type floor in its own caption
    // look; the edit window's panel (the plain look) draws its own.
    const auto draw = [&] (const juce::String& text, juce::Rectangle<int> area, juce::Colour c)
    {
        if (neon)
        {
            theme::caption (g, text, area, c, centred, theme::kFloorFontHeight);
            return;
        }
        const auto& f = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
        g.setColour (c);
        g.setFont (f);
        // The text has already been fitted to the width, so drawText's own ellipsis is turned off.
        g.drawText (theme::fitText (f, text, (float) area.getWidth()), area, centred, false);
    };
    if (!bpmCaption.isEmpty())
        draw ("BPM", bpmCaption, theme::adapt (bpmCaptionColour));
    if (!pitchCaption.isEmpty())
        draw ("PITCH", pitchCaption, theme::adapt (pitchCaptionColour));
    // The strip row's STRETCH uses the theme's dim text colour; the panel's uses the theme's blue
    // at 65 percent of its alpha. BPM and PITCH have colours of their own in both looks.
    if (!stretchCaption.isEmpty())
        draw ("STRETCH", stretchCaption,
            neon ? theme::textDim : theme::adapt (theme::blue.withMultipliedAlpha (0.65f)));
}
} // namespace kobu::ui
