/*
 * Draws and runs a deck's loop, jump, launch, cue, edit and stem controls, either as one row that
 * sheds items when narrow or as a three-row panel. Clicks and mapped MIDI input run the same
 * handlers, which check whether the action is allowed and pass it to the owner through onAct. The
 * handlers don't store the new setting themselves; the owner brings it back through setSettings,
 * setTrack and setCues. Separately, tick reads the player's status and showStatus turns it into
 * lamps, the launch ring and the clock. Both layouts rebuild row1 and row2, which paint then uses
 * for the rules.
 */
#include "deck/DeckControls.h"

#include "deck/DeckLengths.h"
#include "midi/MapRegistry.h"

#include "kobu/PlayerState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kobu::ui
{
namespace
{
// Each as wide as its words in the type floor's font and a few pixels.
constexpr std::array<int, DeckControls::kRowItems> kRowBase { 46, 46, 24, 40, 24, 24, 40, 24, 100, 58, 44,
    216 };

// Each visible item costs its width plus one pixel for a line, and one more pixel closes the row.
// With all twelve base widths that is 686 + 12 + 1 = 699; without the stem item it is 470 + 11 + 1
// = 482. Zero widths cost nothing.
int needed (const std::array<int, DeckControls::kRowItems>& w)
{
    int n = 1;
    for (const int x : w)
        if (x > 0)
            n += x + 1;
    return n;
}

bool roughlyEqual (float a, float b) noexcept
{
    const float diff = std::abs (a - b);
    // The relative test alone would be too strict next to zero, so differences up to FLT_MIN also
    // count as equal.
    return diff <= FLT_MIN || diff <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
}

void setCursorFor (juce::Component& c, bool clickable)
{
    c.setMouseCursor (clickable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}
} // namespace

// Gives the width of each item for a row of this size, with 0 meaning hidden. Space is won in a
// fixed order, measuring again before each step, so an item is given up only if the earlier cuts
// were not enough. The launch, loop, bars and cue items are never dropped, so the result can still
// be wider than the row.
std::array<int, DeckControls::kRowItems> DeckControls::rowWidths (int width, bool withStems)
{
    auto w = kRowBase;
    if (!withStems)
        w[ItemStem] = 0;
    if (needed (w) > width)
        w[ItemStretch] = 0;
    // The stem item shrinks from 216 to 50 before anything else is hidden, which wins 166 pixels.
    // The check for a positive width keeps an unavailable stem item from coming back.
    if (needed (w) > width && w[ItemStem] > 0)
        w[ItemStem] = 50;
    if (needed (w) > width)
        w[ItemClock] = 0;
    // The jump buttons and their length go together, since none is of use without the others.
    if (needed (w) > width)
        w[ItemJumpBack] = w[ItemJump] = w[ItemJumpForward] = 0;
    if (needed (w) > width)
        w[ItemHalf] = w[ItemDouble] = 0;
    return w;
}

// Splits the panel into boxes that overlap by one pixel wherever they touch, so neighbours share a
// border. An area that is too low or has no width gives all-empty boxes, which layoutPanel takes
// as the sign to hide everything.
DeckControls::PanelBoxes DeckControls::panelBoxes (juce::Rectangle<int> a)
{
    const int x = a.getX (), y = a.getY (), w = a.getWidth (), h = a.getHeight ();
    if (h < kPanelHeight || w <= 0)
        return {};
    // Three rows sharing their border lines.
    constexpr int r = kRowHeight, step = kRowHeight - 1;
    PanelBoxes b;
    b.row1 = { x, y, w, r };
    // Row 2 ends at x + w - 61 and the cue box starts at x + w - 62, so one column belongs to
    // both.
    b.row2 = { x, y + step, w - 61, r };
    b.cue = { x + w - 62, y + step, 62, r };
    // The owner box appears from a width of 249, where the clock still gets 102 pixels. Below that
    // the clock takes the full width and owner stays empty.
    const bool ownerFits = w - 147 >= 102;
    b.clock = { x, y + 2 * step, ownerFits ? w - 147 : w, r };
    if (ownerFits)
        b.owner = { x + w - 148, y + 2 * step, 148, r };
    return b;
}

DeckControls::DeckControls (Layout l, juce::Colour c)
    : layout (l)
    , colour (c)
    , quant (c)
    , loop ("LOOP", theme::mint)
    , halve (juce::String (juce::CharPointer_UTF8 ("\xc2\xbd")), c)
    , twice (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) + "2", c)
    , jumpBack ({}, c)
    , jumpForward ({}, c)
    , stretch ("TS", c)
    , edit ("EDIT", theme::blue)
    , bars (theme::text)
    , jump (theme::text)
    , stems (c, StemPicker::row)
{
    loop.setStyle (Pill::styleTile);
    loop.setSolidWhenActive (true);
    for (auto* p : { &halve, &twice, &jumpBack, &jumpForward, &stretch, &edit })
        p->setStyle (Pill::styleTileText);
    jumpBack.setGlyph (Pill::glyphDoubleChevronLeft);
    jumpForward.setGlyph (Pill::glyphDoubleChevronRight);
    stretch.setCaption ("STRETCH");
    stretch.setClickable (false);
    for (auto* p : { &loop, &halve, &twice, &jumpBack, &jumpForward, &stretch, &edit })
        p->setFontSize (theme::kFloorFontHeight);
    stretch.setCaptionFontHeight (theme::kFloorFontHeight);
    for (auto* f : { &bars, &jump })
        f->captionFontHeight = theme::kFloorFontHeight;

    bars.setItems (deck::loopLengthLabels ());
    bars.setCaption ("BARS");
    bars.setTooltip ("LOOP's length, in bars");
    // The starting choices are made before onChange is assigned further down, so they cannot reach
    // the owner as commands.
    bars.setSelectedIndex (3);
    bars.doubleClickIndex = 3;
    bars.scrubbable = true;
    jump.setItems (deck::jumpLengthLabels ());
    jump.setCaption ("JUMP");
    jump.setTooltip ("JUMP's length, in bars");
    jump.setSelectedIndex (5);
    jump.doubleClickIndex = 5;
    jump.scrubbable = true;

    quant.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    cue.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    cue.setTooltip ("CUE - stopped: hold to hear it, release to come back; playing: back to the cue");

    // The handlers test the conditions themselves, although refresh also turns the buttons off,
    // because trigger calls them directly and bypasses the clickable state.
    quant.onChange = [this] (deck::Launch v)
    {
        if (gridUsable ())
            send (deck::Quant, (int)v);
    };
    loop.onClick = [this]
    {
        if (gridUsable ())
            send (deck::Loop, 0);
    };
    halve.onClick = [this]
    {
        if (gridUsable () && loopIndex > 0)
            send (deck::LoopHalf, 0);
    };
    twice.onClick = [this]
    {
        if (gridUsable () && loopIndex < 7)
            send (deck::LoopDouble, 0);
    };
    jumpBack.onClick = [this]
    {
        if (gridUsable ())
            send (deck::JumpBack, 0);
    };
    jumpForward.onClick = [this]
    {
        if (gridUsable ())
            send (deck::JumpForward, 0);
    };
    edit.onClick = [this]
    {
        if (!reading)
            send (deck::Edit, 0);
    };
    // Unlike the buttons above, the two lengths can be changed without a usable grid.
    bars.onChange = [this] (int i) { send (deck::LoopLength, i); };
    jump.onChange = [this] (int i) { send (deck::JumpLength, i); };
    cue.onPress = [this] { cuePressed (); };
    // Sends 1 when the pointer is let go over the play control, as told by releaseOverPlay, and 0
    // otherwise or when that callback is not set.
    cue.onRelease
        = [this] (juce::Point<int> p) { cueReleased (releaseOverPlay && releaseOverPlay (p) ? 1 : 0); };
    stems.onChange = [this] (int mask)
    {
        if (onStem)
            onStem (mask);
    };

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &quant, &loop, &halve, &bars, &twice, &jumpBack, &jump, &jumpForward, &clockView, &cue })
        addAndMakeVisible (child);
    // These three start hidden; the layout methods and setStemState's call to resized decide when
    // they show.
    addChildComponent (stretch);
    addChildComponent (edit);
    addChildComponent (stems);
    refresh ();
}

DeckControls::~DeckControls ()
{
    // The child controls are destroyed after this body, so the owner's callbacks are cleared first
    // and nothing can call out during teardown.
    onAct = nullptr;
    onStem = nullptr;
}

void DeckControls::send (deck::Act a, int value)
{
    if (onAct)
        onAct (a, value);
}

void DeckControls::cuePressed ()
{
    // A second press without a release, for instance from the mouse and a MIDI pad together, first
    // ends the running one, so two CueDown commands never follow each other without a CueUp.
    if (cueHeld)
        send (deck::CueUp, 0);
    cueHeld = true;
    if (sample != nullptr && !reading)
        send (deck::CueDown, 0);
}

// Ends a press once; a release with no press before it is ignored. The value goes on to the owner
// with CueUp.
void DeckControls::cueReleased (int value)
{
    if (!cueHeld)
        return;
    send (deck::CueUp, value);
    cueHeld = false;
}

void DeckControls::setTrack (
    std::shared_ptr<const SampleData> s, double bpm, double first, bool known, bool isReading)
{
    sample = std::move (s);
    tempo = bpm;
    firstBeat = first;
    gridKnown = known;
    reading = isReading;
    refresh ();
}

void DeckControls::setSettings (deck::Launch newLaunch, int newLoopIndex, int newJumpIndex)
{
    // Indexes outside the lists are pulled to the nearest end, so 9 becomes 7 for the loop and 6
    // for the jump. Clamping comes before the comparison, so a repeated out-of-range value counts
    // as unchanged.
    newLoopIndex = std::clamp (newLoopIndex, 0, 7);
    newJumpIndex = std::clamp (newJumpIndex, 0, 6);
    if (newLaunch == launch && newLoopIndex == loopIndex && newJumpIndex == jumpIndex)
        return;
    launch = newLaunch;
    loopIndex = newLoopIndex;
    jumpIndex = newJumpIndex;
    ++shownChanges;
    if (quant.launch != launch)
    {
        // Shown directly: the chip's onChange would send it back.
        quant.launch = launch;
        quant.setTooltip (LaunchChip::tooltipFor (launch));
        quant.repaint ();
    }
    if (bars.selectedIndex != loopIndex)
        bars.setSelectedIndex (loopIndex);
    if (jump.selectedIndex != jumpIndex)
        jump.setSelectedIndex (jumpIndex);
    // The half and double buttons depend on loopIndex, so their clickable state must be worked out
    // after it is stored.
    refresh ();
    repaint ();
}

void DeckControls::setCues (const deck::Cues& newCues)
{
    if (newCues == cues)
        return;
    cues = newCues;
    repaint ();
}

void DeckControls::setStemState (const StemState& s)
{
    const bool wasAvailable = stems.getState ().available;
    stems.setState (s);
    // Only availability affects the row's widths, so other stem changes don't need a new layout.
    if (stems.getState ().available != wasAvailable)
        resized ();
}

void DeckControls::setEditLit (bool lit)
{
    edit.setStyle (lit ? Pill::styleTile : Pill::styleTileText);
    edit.setActive (lit);
}

// Brings each control's clickable state in line with the track, the grid and the loop index. It
// has to run after any of these change. Halving stops at index 0 and doubling at index 7.
void DeckControls::refresh ()
{
    const bool usable = gridUsable ();
    if (quant.clickable != usable)
    {
        quant.clickable = usable;
        setCursorFor (quant, usable);
        quant.repaint ();
    }
    loop.setClickable (usable);
    jumpBack.setClickable (usable);
    jumpForward.setClickable (usable);
    halve.setClickable (usable && loopIndex > 0);
    twice.setClickable (usable && loopIndex < 7);
    edit.setClickable (!reading);
    const bool cueClickable = sample != nullptr && !reading;
    if (cue.clickable != cueClickable)
    {
        cue.clickable = cueClickable;
        setCursorFor (cue, cueClickable);
        cue.repaint ();
    }
}

// Runs an action as if its control had been used, with the same checks. The value matters only for
// LoopLength, JumpLength and CueUp.
void DeckControls::trigger (deck::Act a, int value)
{
    switch (a)
    {
    case deck::Quant:
        quant.step ();
        break;
    case deck::LoopLength:
        bars.onChange (value);
        break;
    case deck::JumpLength:
        jump.onChange (value);
        break;
    case deck::Loop:
        loop.onClick ();
        break;
    case deck::LoopHalf:
        halve.onClick ();
        break;
    case deck::LoopDouble:
        twice.onClick ();
        break;
    case deck::JumpBack:
        jumpBack.onClick ();
        break;
    case deck::JumpForward:
        jumpForward.onClick ();
        break;
    case deck::Edit:
        edit.onClick ();
        break;
    case deck::CueDown:
        cuePressed ();
        break;
    case deck::CueUp:
        cueReleased (value);
        break;
    }
}

// ---- Lamps -------------------------------------------------------------------

void DeckControls::tick (bool blink)
{
    if (player == nullptr)
        return;
    showStatus (player->readDeckStatus (), blink);
}

void DeckControls::showStatus (const DeckStatus& s, bool blink)
{
    const bool active = gridUsable () && s.loaded;
    const int w = s.waiting;

    // A loop ahead of the playhead blinks; one accepted and waiting to engage
    // shows lit and armed; a playing loop (its exit pending too) and one set
    // at a stopped deck's start point show lit.
    loop.setActive (active
        && ((s.loopOn && w != DeckStatus::WaitLoopAhead) || w == DeckStatus::WaitStoppedLoop
            || w == DeckStatus::WaitLoopArmed));
    loop.setArmed (active && ((w == DeckStatus::WaitLoopAhead && blink) || w == DeckStatus::WaitLoopArmed));

    const bool jumpWaits = active && w == DeckStatus::WaitBarsJump && s.waitingBar != DeckStatus::kNoBar;
    // The jump's direction comes from comparing bars: at bar 16 waiting on bar 8 the back button
    // is armed, at bar 8 waiting on bar 16 the forward one. An unknown or equal bar counts as
    // back.
    const bool back = jumpWaits && (s.bar == DeckStatus::kNoBar || s.bar >= s.waitingBar);
    jumpBack.setArmed (back);
    jumpForward.setArmed (jumpWaits && !back);

    // The QUANT ring: how far the wait for the landing has come.
    double p = -1.0;
    if (active && w != DeckStatus::WaitNothing && w != DeckStatus::WaitStoppedLoop && beatNow)
    {
        if (w == DeckStatus::WaitLoopArmed || w == DeckStatus::WaitLoopExit)
        {
            const double length = s.loopEndBar - s.loopStartBar;
            if (std::isfinite (s.beat) && std::isfinite (length) && length > 0.0)
            {
                // Position within the loop as a fraction, counted in bars of four beats. For a
                // loop from bar 4 to 6, beat 22 is bar 5.5, which gives (5.5 - 4) / 2 = 0.75.
                // Subtracting the floor keeps it from 0 up to 1 outside the loop too.
                const double x = (s.beat / 4.0 - s.loopStartBar) / length;
                p = x - std::floor (x);
            }
        }
        else if (launch == deck::Bar)
        {
            const double x = beatNow () / 4.0;
            p = x - std::floor (x);
        }
        else if (launch == deck::Sixteenth)
        {
            const double x = beatNow () * 4.0;
            p = x - std::floor (x);
        }
    }
    // NaN would pass the test for below zero, so it is caught separately and also shows no ring.
    const float ring = p < 0.0 || !std::isfinite (p) ? -1.0f : (float)std::min (p, 1.0);
    if (!roughlyEqual (ring, quant.progress))
    {
        quant.progress = ring;
        ++ringChanges;
        quant.repaint ();
    }

    if (s.loaded)
    {
        // Lamp values: 0 playing, 1 stopped on the cue, 2 stopped elsewhere, 3 cue held. Only 2
        // depends on the blink phase, which is why a blink change below repaints for that value
        // alone.
        int lamp = 0;
        if (s.cueHeld)
            lamp = 3;
        else if (!s.playing)
        {
            // Compares in beats when both are known and falls back to seconds, with a small
            // tolerance for rounding.
            const bool onCue = std::isfinite (s.startBeat) && std::isfinite (s.cueBeat)
                ? std::abs (s.startBeat - s.cueBeat) < 1e-6
                : std::abs (s.timeSec - s.cueSec) < 1e-4;
            lamp = onCue ? 1 : 2;
        }
        const bool mark = s.cueLoopBars > 0.0;
        if (lamp != cue.lamp || mark != cue.loopMark)
        {
            cue.lamp = lamp;
            cue.loopMark = mark;
            cue.repaint ();
        }
    }
    if (blink != cue.blink)
    {
        cue.blink = blink;
        if (cue.lamp == 2)
            cue.repaint ();
    }

    // The clock's position is in bars, so beat 10 becomes 2.5. The huge negative number stands for
    // no usable grid.
    const double position
        = gridUsable () ? (std::isfinite (s.beat) ? s.beat / 4.0 : (double)s.startBar) : -1e9;
    double left = -1.0;
    if (sample != nullptr && s.loaded)
    {
        const double length = sample->sampleRate > 0.0f ? (double)sample->frames / sample->sampleRate : 0.0;
        // Time left is scaled by the playing speed. With 120 seconds of audio left in a 120 BPM
        // track played at 150, r is 1.25 and 96 seconds remain. Without a known tempo the speed
        // counts as 1, and the 1e-6 floor prevents division by zero.
        const double r = gridKnown && tempo > 0.0 && tempoNow ? tempoNow () / tempo : 1.0;
        left = std::max (0.0, length - s.timeSec) / std::max (r, 1e-6);
    }
    clockView.setTimes (position, left);
}

// ---- MIDI map ----------------------------------------------------------------

void DeckControls::registerMapTargets (
    MapRegistry& registry, const std::string& prefix, const std::string& group)
{
    registry.add (
        prefix + "quant", "DECK QUANT", group, MapRegistry::Kind::Press,
        [this] (float) { trigger (deck::Quant, 0); }, {}, &quant);
    registry.addPress (prefix + "deckloop", "DECK LOOP", group, loop);
    registry.addPress (prefix + "loophalf", "DECK LOOP 1/2", group, halve);
    registry.addPress (prefix + "looptwice", "DECK LOOP x2", group, twice);
    registry.addChoice (prefix + "looplen", "DECK LOOP BARS", group, bars);
    registry.addPress (prefix + "jumpback", "DECK JUMP BACK", group, jumpBack);
    registry.addPress (prefix + "jumpfwd", "DECK JUMP FORWARD", group, jumpForward);
    registry.addChoice (prefix + "jumplen", "DECK JUMP BARS", group, jump);
    // The cue needs both the press and the release, so it is mapped as a toggle: 0.5 and above
    // presses, anything lower releases. The callbacks capture this and must not run after the
    // object is gone.
    registry.add (
        prefix + "cue", "DECK CUE", group, MapRegistry::Kind::Toggle,
        [this] (float v) { trigger (v >= 0.5f ? deck::CueDown : deck::CueUp, 0); },
        [this] { return cueHeld ? 1.0f : 0.0f; }, &cue);
}

// ---- Layout and paint --------------------------------------------------------

void DeckControls::resized ()
{
    if (layout == Row)
        layoutRow ();
    else
        layoutPanel ();
}

void DeckControls::layoutRow ()
{
    const auto w = rowWidths (getWidth (), showStems && stems.getState ().available);
    // The width tells which form fits: the full 216 shows the stems in a row, the reduced 50 a
    // menu button.
    const int stemLayout = w[ItemStem] == 216 ? StemPicker::row : StemPicker::menuButton;
    if (stems.getLayout () != stemLayout)
    {
        stems.setLayout (stemLayout);
        stems.repaint ();
    }
    row1.items.clear ();
    row1.edgeTop = true;
    row1.edgeLeft = row1.edgeBottom = row1.edgeRight = false;
    row2.items.clear ();
    const auto place = [&] (juce::Component& c, RowItem item, bool rule, bool grow)
    {
        c.setVisible (w[(size_t)item] > 0);
        if (w[(size_t)item] <= 0)
            return;
        // A rule is asked for only when something is already in the row, so the first item never
        // gets one in front of it.
        row1.nextRule = rule && !row1.items.empty ();
        row1.add (&c, w[(size_t)item], grow);
    };
    if (cueFirst)
        place (cue, ItemCue, false, false);
    place (quant, ItemQuant, cueFirst, true);
    place (loop, ItemLoop, true, true);
    place (halve, ItemHalf, false, false);
    place (bars, ItemBars, false, true);
    place (twice, ItemDouble, false, false);
    place (stems, ItemStem, true, false);
    place (jumpBack, ItemJumpBack, true, false);
    place (jump, ItemJump, false, true);
    place (jumpForward, ItemJumpForward, false, false);
    place (clockView, ItemClock, true, true);
    place (stretch, ItemStretch, true, false);
    if (!cueFirst)
        place (cue, ItemCue, true, false);
    edit.setVisible (false);
    row1.layout (getLocalBounds ());
}

void DeckControls::layoutPanel ()
{
    boxes = panelBoxes (getLocalBounds ());
    const bool shown = !boxes.row1.isEmpty ();
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &quant, &loop, &halve, &bars, &twice, &jumpBack, &jump, &jumpForward, &clockView, &edit, &cue })
        c->setVisible (shown);
    stretch.setVisible (false);
    stems.setVisible (false);
    // The lists are emptied before the early return, so a panel that became too small keeps no old
    // items for paint.
    row1.items.clear ();
    row2.items.clear ();
    if (!shown)
        return;
    row1.edgeTop = row1.edgeLeft = row1.edgeBottom = row1.edgeRight = true;
    row1.add (&quant, 46, true);
    row1.nextRule = true;
    row1.add (&loop, 46, true).add (&halve, 24).add (&bars, 40, true).add (&twice, 24);
    row1.layout (boxes.row1);
    row2.edgeTop = row2.edgeLeft = row2.edgeBottom = row2.edgeRight = true;
    row2.add (&jumpBack, 24).add (&jump, 40, true).add (&jumpForward, 24);
    row2.nextRule = true;
    row2.add (&edit, 60, true);
    row2.layout (boxes.row2);
    cue.setBounds (boxes.cue);
    clockView.setBounds (boxes.clock);
}

void DeckControls::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    row1.paintRules (g);
    if (layout != Panel)
        return;
    row2.paintRules (g);
    // Clock and cue are placed outside the rows, so their borders are drawn here. No child is
    // placed in the owner box by this layout; it only gets its outline.
    for (const auto& b : { boxes.clock, boxes.cue, boxes.owner })
        if (!b.isEmpty ())
            theme::strokeRect (g, b, theme::lineStrong);
}
} // namespace kobu::ui
