/*
 * Runs a guide over the window: it dims everything but the current step's target and places a card
 * with the text and pills near it. Moves between steps pass through goToStep(), which runs the old
 * step's onLeave, then the new step's onEnter, and only then measures the target and the card. The
 * NEXT pill goes through next(), which runs onNext and may hold; the keys go through walkOn(),
 * which does neither. While the guide is active a timer releases holds, carries on finished steps,
 * regains the focus and follows moving targets. Steps must be set before start() has any effect.
 */
#include "settings/GuideOverlay.h"

#include "look/Icons.h"
#include "look/Theme.h"

#include "kobu/Diagnostics.h"

namespace kobu::ui
{
namespace
{
constexpr float kText = theme::kFloorFontHeight; ///< every text of the card
// Kept both between the card and the window's edge and between the card and its target.
constexpr int kMargin = 12;
constexpr int kLinePitch = 19;
constexpr int kCardWidth = 440, kHeader = 20, kButtons = 30, kPillWidth = 80, kNextWidth = 90, kCounterWidth = 64;
} // namespace

GuideOverlay::GuideOverlay()
    : backPill ("BACK", theme::textDim), nextPill ("NEXT", theme::textDim), skipPill ("SKIP", theme::textDim)
{
    for (auto* p : { &backPill, &nextPill, &skipPill })
    {
        p->setFontHeight (kText);
        addAndMakeVisible (*p);
    }
    nextPill.setActive (true);
    skipPill.onClick = [this] { close(); };
    backPill.onClick = [this] { back(); };
    nextPill.onClick = [this] { next(); };
    // Until start() the overlay lets clicks through to what lies beneath and takes no keys.
    takeInput (false);
}

GuideOverlay::~GuideOverlay() { stopTimer(); }

// The second argument covers the child components, so the pills stop and start taking clicks
// together with the overlay.
void GuideOverlay::takeInput (bool on)
{
    setInterceptsMouseClicks (on, on);
    setWantsKeyboardFocus (on);
}

void GuideOverlay::raise()
{
    // Comes to the front without asking for the focus, which is requested at the end, once the
    // window itself has been brought forward.
    toFront (false);
    // The keys reach a component only inside the window that has the
    // system's focus: at start-up that may still be another one.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        if (auto* peer = top->getPeer(); peer != nullptr && ! peer->isFocused())
            top->toFront (true);
    grabKeyboardFocus();
}

void GuideOverlay::setSteps (std::vector<GuideStep>&& newSteps)
{
    steps = std::move (newSteps);
    // A shorter list can leave the index past its end; -1 means no step. An index that still fits
    // is kept and now refers to the new list.
    if (current >= (int) steps.size())
        current = -1;
}

void GuideOverlay::start()
{
    if (steps.empty())
        return;
    // Starting an active guide skips this setup and just goes back to the first step, running the
    // current step's onLeave if that is another one.
    if (! active)
    {
        takeInput (true);
        active = true;
        // With no current step, goToStep (0) counts as a change and runs the first step's onEnter.
        current = -1;
        setVisible (true);
        raise();
        startTimer (100);
    }
    goToStep (0);
}

void GuideOverlay::goToStep (int index)
{
    if (steps.empty())
        return;
    index = juce::jlimit (0, (int) steps.size() - 1, index);
    holding = false;
    carryArmed = false;
    // Kept because current is overwritten before the later tests. Going to the step already shown
    // runs neither onLeave nor onEnter, but still lays out the card again.
    const int previous = current;
    if (validStep() && index != current && steps[(size_t) current].onLeave)
        steps[(size_t) current].onLeave();
    current = index;
    const bool last = index + 1 >= (int) steps.size();
    backPill.setVisible (index > 0);
    skipPill.setVisible (! last);
    const auto& label = steps[(size_t) index].nextLabel;
    nextPill.setText (label.isNotEmpty() ? label : juce::String (last ? "DONE" : "NEXT"));
    // After the label, so a step may choose its own NEXT text on entering.
    if (index != previous)
        kobu::diagLog ("guide: step " + counterText());
    if (index != previous && steps[(size_t) index].onEnter)
        steps[(size_t) index].onEnter();
    // A window the step opened on entering counts as seen open, even if it is
    // closed again before the timer has looked.
    if (const auto& carryOn = steps[(size_t) index].carryOnWhen)
        carryArmed = ! carryOn();
    // Measured after onEnter, which may have just shown the thing the step points at. layoutCard()
    // reads both this area and the visibility of the pills, so it follows them.
    targetArea = currentTarget();
    layoutCard();
    raise();
    repaint();
}

void GuideOverlay::next()
{
    if (! active || ! validStep() || holding)
        return;
    // Called through a copy, so the function stays alive even if it replaces the list of steps
    // while it runs.
    if (auto onNext = steps[(size_t) current].onNext)
        onNext();
    // onNext may have closed the guide or changed the steps, so the state is tested again before
    // it is used.
    if (! active || ! validStep())
        return;
    if (auto hold = steps[(size_t) current].holdAfterNext; hold && hold())
    {
        holding = true; // the timer moves on once the step lets go
        return;
    }
    moveOn();
}

// Moves on without onNext or holdAfterNext. While a step is holding it does nothing, so a key
// cannot skip the wait.
void GuideOverlay::walkOn()
{
    if (active && validStep() && ! holding)
        moveOn();
}

void GuideOverlay::moveOn()
{
    holding = false;
    if (current + 1 < (int) steps.size())
        goToStep (current + 1);
    else
        close();
}

// Still works while a step is holding, because goToStep() drops the hold. On the first step it
// does nothing.
void GuideOverlay::back()
{
    if (current > 0)
        goToStep (current - 1);
}

void GuideOverlay::close()
{
    if (! active)
        return;
    // Runs while current still names the step, so the step can undo what it opened on entry.
    if (validStep())
        if (auto onLeave = steps[(size_t) current].onLeave)
            onLeave();
    // Logged before current is reset; afterwards the counter of a seven-step guide would read "0 /
    // 7".
    kobu::diagLog ("guide: closed at step " + counterText());
    active = false;
    holding = false;
    current = -1;
    stopTimer();
    takeInput (false);
    setVisible (false);
    // Called last, when the overlay is hidden and inactive, so the listener sees a guide that has
    // fully ended.
    if (onClose)
        onClose();
}

// Asks the step afresh on each call and clips the answer to the overlay. An empty result stands
// for no target: no target, a hidden one, or one wholly outside.
juce::Rectangle<int> GuideOverlay::currentTarget() const
{
    if (! validStep() || ! steps[(size_t) current].target)
        return {};
    const auto r = steps[(size_t) current].target();
    if (r.getWidth() > 0 && r.getHeight() > 0)
        return r.getIntersection (getLocalBounds());
    return {};
}

// Serves both to count the lines in layoutCard() and to draw them in paint(). Both must pass the
// same width, or the text would wrap differently from the height reserved for it.
juce::TextLayout GuideOverlay::bodyLayout (int width) const
{
    juce::TextLayout layout;
    if (! validStep() || width <= 0)
        return layout;
    const auto& font = theme::mono (kText);
    juce::AttributedString text;
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    // The spacing is what the font's height lacks to the pitch, so lines sit 19 apart, as the
    // card's height assumes.
    text.setLineSpacing ((float) kLinePitch - font.getHeight());
    text.append (steps[(size_t) current].body, font, theme::textDim);
    layout.createLayout (text, (float) width);
    return layout;
}

void GuideOverlay::layoutCard()
{
    if (! active || ! validStep())
        return;
    const int W = getWidth(), H = getHeight();
    const int cw = std::min (kCardWidth, W - 2 * kMargin);
    // 32 is the card's side inset of 16, twice. At least one line is reserved even for an empty
    // text.
    const int lines = std::max (1, bodyLayout (cw - 32).getNumLines());
    const int bh = kLinePitch * lines;
    // The fixed parts add up to 98, so a body of four lines gives 4 * 19 + 98 = 174. They mirror
    // the insets and removals further down; a change to one needs the same change in the other.
    const int ch = bh + 14 + kHeader + 8 + 12 + kButtons + 14;
    // In a window too small for the card the left and top margins win, and the card runs over the
    // far edge.
    const auto clampX = [&] (int v) { return v < kMargin ? kMargin : std::min (v, std::max (kMargin, W - cw - kMargin)); };
    const auto clampY = [&] (int v) { return v < kMargin ? kMargin : std::min (v, std::max (kMargin, H - ch - kMargin)); };
    // The centre is also the fallback for a step whose target is missing.
    int x = W / 2 - cw / 2, y = H / 2 - ch / 2;
    const auto t = targetArea;
    const bool hasTarget = t.getWidth() > 0 && t.getHeight() > 0;
    switch (steps[(size_t) current].placement)
    {
        case GuideStep::Centre:
            break;
        case GuideStep::BottomLeft:
            x = kMargin;
            y = std::max (kMargin, H - ch - kMargin);
            break;
        case GuideStep::LeftOfTarget:
            if (hasTarget)
                x = clampX (t.getX() - cw - kMargin), y = clampY (t.getY());
            break;
        default:
            if (! hasTarget)
                break;
            // Tries below the target, then above, then to its right, and otherwise settles at the
            // bottom edge, where it may cover the target. With a height of 800, a card of 174 and
            // a target ending at 60, 60 + 12 + 174 = 246 fits within 788, so the card goes below
            // at y = 72.
            if (t.getBottom() + kMargin + ch <= H - kMargin)
                x = clampX (t.getX()), y = t.getBottom() + kMargin;
            else if (t.getY() - kMargin - ch >= kMargin)
                x = clampX (t.getX()), y = t.getY() - kMargin - ch;
            else if (t.getRight() + kMargin + cw <= W - kMargin)
                x = t.getRight() + kMargin, y = clampY (t.getY());
            else
                x = clampX (t.getX()), y = std::max (kMargin, H - ch - kMargin);
            break;
    }
    cardArea = { x, y, cw, ch };

    auto inner = cardArea.reduced (16, 14);
    auto header = inner.removeFromTop (kHeader);
    counterArea = header.removeFromRight (kCounterWidth);
    titleArea = header;
    inner.removeFromTop (8);
    bodyArea = inner.removeFromTop (bh);
    inner.removeFromTop (12);
    auto row = inner.removeFromTop (kButtons);
    if (skipPill.isVisible())
        skipPill.setBounds (row.removeFromRight (kPillWidth));
    // A card at the bottom left sits under a window its step opened in the
    // middle: the counter goes down to the buttons, which stay in view.
    if (steps[(size_t) current].placement == GuideStep::BottomLeft)
    {
        // The row has already lost the SKIP pill, so the counter lands 10 pixels to the left of
        // it.
        counterArea = row.withTrimmedRight (10).removeFromRight (kCounterWidth);
        // The title takes over the space the counter left in the header: 408 instead of 344 in a
        // card 440 wide.
        titleArea.setRight (cardArea.getRight() - 16);
    }
    if (backPill.isVisible())
    {
        backPill.setBounds (row.removeFromLeft (kPillWidth));
        row.removeFromLeft (6);
    }
    nextPill.setBounds (row.removeFromLeft (kNextWidth));
}

juce::String GuideOverlay::counterText() const
{
    return juce::String (current + 1) + " / " + juce::String ((int) steps.size());
}

void GuideOverlay::paint (juce::Graphics& g)
{
    if (! active || ! validStep())
        return;
    const auto t = targetArea;
    const bool hasTarget = t.getWidth() > 0 && t.getHeight() > 0;
    {
        // Limits the cut-out to the dimming. Without the restore, a card that overlaps its target
        // would be missing that part.
        juce::Graphics::ScopedSaveState saved (g);
        if (hasTarget)
            g.excludeClipRegion (t);
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 107));
    }
    if (hasTarget)
    {
        g.setColour (theme::text);
        theme::outline (g, { t.getX() - 1.0f, t.getY() - 1.0f, t.getWidth() + 2.0f, t.getHeight() + 2.0f }, 0.0f, 2.0f);
    }
    fillBox (g, cardArea, theme::well, 0.0f);
    g.setColour (theme::line);
    theme::outline (g, { cardArea.getX() + 0.5f, cardArea.getY() + 0.5f, cardArea.getWidth() - 1.0f,
                         cardArea.getHeight() - 1.0f }, 0.0f, 1.0f);
    g.setColour (theme::text);
    g.setFont (theme::mono (kText, juce::Font::bold));
    g.drawText (steps[(size_t) current].title, titleArea, juce::Justification::centredLeft, true);
    g.setColour (theme::textDim);
    g.setFont (theme::mono (kText));
    g.drawText (counterText(), counterArea, juce::Justification::centredRight, false);
    bodyLayout (bodyArea.getWidth()).draw (g, bodyArea.toFloat());
}

void GuideOverlay::resized()
{
    // The target is clipped to the overlay's bounds, so it is measured again before the card is
    // placed by it.
    targetArea = currentTarget();
    layoutCard();
}

// Returns whether the key was one of the guide's own, which lets a caller pass on the rest.
bool GuideOverlay::walkKey (const juce::KeyPress& key)
{
    if (! active)
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
        close();
    else if (code == juce::KeyPress::returnKey || code == juce::KeyPress::rightKey)
        walkOn();
    else if (code == juce::KeyPress::leftKey)
        back();
    else
        return false;
    return true;
}

bool GuideOverlay::keyPressed (const juce::KeyPress& key)
{
    if (! active)
        return false;
    // The first card tells the musician to press it: the window's own
    // shortcut opens the settings while the guide shows.
    if (key == juce::KeyPress (',', juce::ModifierKeys::commandModifier, 0))
        return false;
    walkKey (key);
    // Every other key is used: nothing reaches the window while the guide has the focus.
    return true;
}

void GuideOverlay::mouseDown (const juce::MouseEvent&)
{
    // A click beside the pills neither moves nor closes the guide; it only brings the keys back to
    // it.
    if (active)
        grabKeyboardFocus();
}

void GuideOverlay::timerCallback()
{
    if (holding && validStep())
    {
        // Asked again on each tick. A step without the function counts as released, so a hold
        // cannot last forever if the steps were replaced meanwhile.
        const auto& hold = steps[(size_t) current].holdAfterNext;
        if (! hold || ! hold())
        {
            moveOn();
            return;
        }
    }
    if (! holding && validStep())
        if (const auto& carryOn = steps[(size_t) current].carryOnWhen)
        {
            const bool done = carryOn();
            // The condition must have been false once before it counts. For a step that waits for
            // a window to close, the open window arms it and closing it moves on; a window that
            // never opened leaves the card where it is.
            if (done && carryArmed)
            {
                moveOn();
                return;
            }
            carryArmed = carryArmed || ! done;
        }
    // Something else may have hidden the overlay while the guide runs; it is shown again here.
    if (! isVisible())
    {
        setVisible (true);
        raise();
    }
    // The guide has the keys while it shows: a window that gets the system's
    // focus only after the guide asked (at start-up, after the settings
    // window closed) hands them to its content.
    else if (isShowing() && ! hasKeyboardFocus (true) && ! isCurrentlyBlockedByAnotherModalComponent())
        if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
            grabKeyboardFocus();
    // Nothing tells the overlay when a target moves or disappears, so it is compared on each tick,
    // and the card is laid out again only when the area has changed.
    const auto t = currentTarget();
    if (t != targetArea)
    {
        targetArea = t;
        layoutCard();
        repaint();
    }
}
} // namespace kobu::ui
