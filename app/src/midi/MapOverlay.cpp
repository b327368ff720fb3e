/*
 * Draws the layer over the window and turns mouse and key input into callbacks, in one of two
 * states switched by setActive. While active, mouse handlers find the smallest registered widget
 * under the pointer, and painting shows every visible target, with the learnt and the hovered one
 * picked out. While inactive, a timer works out which bindings wait for pickup, rounds their
 * positions and asks for a repaint when that list differs from the last one. Painting works the
 * ghosts out afresh, so the stored list serves just to detect change. Widget rectangles are
 * computed at each use, so moved or hidden controls need no notice.
 */
#include "MapOverlay.h"

#include "common/KeyPresses.h"
#include "look/Fader.h"
#include "look/Knob.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
// Built with fromUTF8 because a juce::String made from a plain char pointer expects ASCII, and
// these bytes are beyond it.
const juce::String dot = juce::String::fromUTF8 ("\xc2\xb7");
const juce::String arrow = juce::String::fromUTF8 ("\xe2\x86\x92");

// Takes opacity as a fraction and rounds it to a byte: 0.34 gives 86.7, so 87.
juce::Colour alphaOf (juce::Colour c, double a) { return c.withAlpha ((juce::uint8) juce::roundToInt (255.0 * a)); }

// A t-pixel line whose outer edge follows the rectangle, as the frames and
// the banner are drawn.
void outlineRect (juce::Graphics& g, juce::Rectangle<int> r, float t)
{
    // The stroke is centred on the middle of the border pixels. For a rectangle 10 px wide at x =
    // 0, t = 1 spans 0 to 10 exactly, while t = 2 spans -0.5 to 10.5, half a pixel beyond each
    // side. An empty rectangle counts as one pixel wide or high.
    const float w = (float) std::max (r.getWidth() - 1, 0) + t;
    const float h = (float) std::max (r.getHeight() - 1, 0) + t;
    g.drawRect (juce::Rectangle<float> ((float) r.getX() + 0.5f - t / 2, (float) r.getY() + 0.5f - t / 2,
                                        std::max (w, 0.0f), std::max (h, 0.0f)),
                t);
}

// isShowing, with the top-level's part asked once per pass: for a window
// that part asks the window system whether it is minimised, which is far
// slower than walking a widget's parents.
class Showing
{
public:
    // Make a new one for each pass: the answer for the last top-level component is kept, so an
    // object that outlived its pass would miss a window being hidden or minimised in between. A
    // null component is not showing.
    bool operator() (const juce::Component* w)
    {
        const juce::Component* top = nullptr;
        for (auto* c = w; c != nullptr; c = c->getParentComponent())
        {
            if (! c->isVisible())
                return false;
            top = c;
        }
        if (top == nullptr)
            return false;
        // One remembered window is enough while neighbouring targets share it; targets that
        // alternate between windows still get right answers, just with more queries.
        if (top != lastTop)
        {
            lastTop = top;
            lastShowing = top->isShowing();
        }
        return lastShowing;
    }

private:
    const juce::Component* lastTop = nullptr;
    bool lastShowing = false;
};

} // namespace

// Registry and map are held by reference, so both must outlive the overlay. It starts inactive,
// letting clicks through, with the timer already running.
MapOverlay::MapOverlay (MapRegistry& r, MidiMap& m) : registry (r), map (m)
{
    setInterceptsMouseClicks (false, false);
    startTimer (kTimerMs);
}

MapOverlay::~MapOverlay() { stopTimer(); }

void MapOverlay::repaintAll()
{
    ++repaints;
    repaint();
}

void MapOverlay::setActive (bool on)
{
    // A repeated call must not clear a learn in progress or take the focus again.
    if (on == active)
        return;
    active = on;
    shownTarget.clear();
    hoverTarget.clear();
    // Children are excluded in both states, so while active the overlay itself receives the clicks
    // and the controls beneath get none.
    setInterceptsMouseClicks (active, false);
    // Has to come before grabKeyboardFocus, which does not give focus to a component that does not
    // want it.
    setWantsKeyboardFocus (active);
    if (active)
        grabKeyboardFocus();
    else
        startTimer (kTimerMs); // what was just mapped shows its ghost at once
    // Needed in both states, since the inactive overlay draws the ghosts.
    setVisible (true);
    repaintAll();
}

// Changes just what is shown; starting or cancelling the learn in the map is separate. The id is
// not checked against the registry.
void MapOverlay::setLearnTarget (const std::string& id)
{
    if (id == shownTarget)
        return;
    shownTarget = id;
    repaintAll();
}

const MapRegistry::Target* MapOverlay::targetAt (const juce::Component& source, juce::Point<int> position) const
{
    const auto* top = source.getTopLevelComponent();
    // Point and widgets are compared in the top-level component's coordinates, which takes in
    // every parent's offset and transform. Widgets in another window are skipped below, as their
    // coordinates would not compare.
    const auto point = top->getLocalPoint (&source, position);
    const MapRegistry::Target* best = nullptr;
    int bestArea = 0;
    Showing showing;
    for (const auto& t : registry.targets())
    {
        const auto* w = t.widget;
        if (w == nullptr || ! showing (w) || w->getTopLevelComponent() != top)
            continue;
        const auto area = top->getLocalArea (w, w->getLocalBounds());
        if (! area.contains (point))
            continue;
        const int size = area.getWidth() * area.getHeight();
        // The strict comparison keeps the earlier target on a tie. A 40 x 40 control (1600) inside
        // a 100 x 100 one (10000) wins whichever was registered first.
        if (best == nullptr || size < bestArea)
        {
            best = &t;
            bestArea = size;
        }
    }
    return best;
}

std::optional<juce::Rectangle<int>> MapOverlay::widgetBounds (const MapRegistry::Target& t) const
{
    Showing showing;
    return boundsOf (t, showing);
}

template <typename ShowingTest>
std::optional<juce::Rectangle<int>> MapOverlay::boundsOf (const MapRegistry::Target& t, ShowingTest& showing) const
{
    const auto* w = t.widget;
    if (w == nullptr || ! showing (w))
        return std::nullopt;
    // Converts through the shared parents, so the widget may be nested at any depth beside the
    // overlay.
    const auto r = getLocalArea (w, w->getLocalBounds());
    if (r.getWidth() <= 0 || r.getHeight() <= 0 || ! r.intersects (getLocalBounds()))
        return std::nullopt;
    return r;
}

std::vector<MapOverlay::Ghost> MapOverlay::currentGhosts() const
{
    // Walks the bindings, not the targets: a map has far fewer bindings than
    // the registry has targets, and only a target's first binding counts.
    const auto& all = registry.targets();
    std::vector<bool> seen (all.size());
    std::vector<Ghost> found;
    Showing showing;
    for (const auto& b : map.bindings)
    {
        const auto* t = registry.find (b.target);
        if (t == nullptr)
            continue;
        // The index is the distance from the start of the target list, which holds because find
        // returns a pointer into that same list.
        const auto i = (size_t) (t - all.data());
        if (seen[i])
            continue;
        // Marked before asking for a pickup value: a first binding that is already caught must
        // still stop a later binding of the same target from giving a ghost.
        seen[i] = true;
        float v = 0.0f;
        if (MidiMap::pickupValue (b, v))
            if (const auto r = boundsOf (*t, showing))
                found.push_back ({ i, v, *r });
    }
    // Bindings come in their own order, so sorting by registry position keeps reordered bindings
    // from looking like a change. Each target occurs once, so there are no ties.
    std::sort (found.begin(), found.end(), [] (const Ghost& a, const Ghost& b) { return a.target < b.target; });
    return found;
}

void MapOverlay::timerCallback()
{
    // The timer keeps running in the active state, so leaving the mode needs no rebuild of
    // anything but the interval.
    if (active)
        return;
    std::vector<std::pair<std::string, int>> now;
    // Rounding to steps of 1/200 hides controller jitter: 0.5 and 0.501 both give 100, while 0.52
    // gives 104 and so a repaint.
    for (const auto& g : currentGhosts())
        now.emplace_back (registry.targets()[g.target].id, juce::roundToInt (g.value * (float) kGhostSteps));
    // Ghosts come only from mapped controls: with none there is little to
    // look for, and the overlay wakes the program less.
    const int wanted = map.bindings.empty() && now.empty() ? kUnmappedTimerMs : kTimerMs;
    // Restarting a timer begins its countdown again, so it is done just when the interval differs.
    if (getTimerInterval() != wanted)
        startTimer (wanted);
    if (now == ghosts)
        return;
    ghosts = std::move (now);
    repaintAll();
}

juce::String MapOverlay::bannerText() const
{
    if (! shownTarget.empty())
    {
        const auto* t = registry.find (shownTarget);
        // An id the registry does not know is shown as it stands instead of its label.
        return "MOVE A KNOB OR PRESS A PAD  " + arrow + "  "
             + juce::String::fromUTF8 ((t != nullptr ? t->label : shownTarget).c_str());
    }
    return "MIDI MAP  " + dot + "  CLICK A CONTROL, THEN MOVE IT ON YOUR CONTROLLER  " + dot
         + "  RIGHT-CLICK TO UNMAP  " + dot + "  ESC TO EXIT";
}

const juce::Font& MapOverlay::bannerFont() const
{
    // At the type floor: the banner is the one place that says how the mode works.
    return theme::mono (theme::kFloorFontHeight, shownTarget.empty() ? juce::Font::plain : juce::Font::bold);
}

juce::Rectangle<int> MapOverlay::bannerBox() const
{
    const int w = getWidth();
    const int h = getHeight();
    const int m = std::min (h, 34);
    const int boxHeight = 26;
    // The box is centred in a strip 34 px high, less 8 px at the bottom. With h = 300 this gives y
    // = 266 and a lower edge at 292, 8 px above the window's.
    const int y = h - m + (std::max (m - 8, 0) - boxHeight) / 2;
    // The text gets 16 px on either side, but the box stays 12 px clear of both window edges: at
    // most 376 px in a width of 400. Longer text is cut with an ellipsis when drawn.
    const int b = std::min (juce::roundToInt (theme::textWidth (bannerFont(), bannerText())) + 32, w - 24);
    return { (w - b) / 2, y, b, boxHeight };
}

void MapOverlay::paint (juce::Graphics& g)
{
    if (active)
        paintActive (g);
    else
        paintGhosts (g);
}

void MapOverlay::paintActive (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x6b));

    Showing showing;
    // The labels go over every frame, so that no frame is drawn over one.
    std::vector<std::pair<juce::Rectangle<float>, juce::String>> labels;
    for (const auto& t : registry.targets())
    {
        const auto r = boundsOf (t, showing);
        if (! r)
            continue;
        const bool learning = t.id == shownTarget;
        const bool hovered = t.id == hoverTarget;
        const auto text = juce::String::fromUTF8 (map.describeTarget (t.id).c_str());
        // An empty description is what marks a target as unbound.
        const bool bound = text.isNotEmpty();
        const auto base = learning ? theme::lift (theme::blue, 0.4f) : theme::blue;

        // Learning outranks bound, and bound outranks hovered, so hovering changes the fill of
        // just those controls that are neither.
        g.setColour (alphaOf (base, learning ? 0.34 : bound ? 0.24 : hovered ? 0.2 : 0.11));
        g.fillRect (*r);
        g.setColour (alphaOf (base, learning ? 1.0 : bound ? 0.85 : 0.45));
        outlineRect (g, *r, learning ? 2.0f : 1.0f);

        if (bound && r->getWidth() >= 34 && r->getHeight() >= 13)
        {
            // Its message at the floor, as wide as it needs over a narrow
            // control; a label that would cover one drawn before it is left
            // out (the frame still shows the control is bound).
            const float width = theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), text) + 6.0f;
            constexpr float kLabelHeight = 18.0f;
            // Centred on the control and free to overhang it: over a 13 px high control the 18 px
            // label sticks out 2.5 px above and below.
            const juce::Rectangle<float> box ((float) r->getX() + (float) r->getWidth() / 2 - width / 2,
                                              (float) r->getY() + (float) r->getHeight() / 2 - kLabelHeight / 2, width,
                                              kLabelHeight);
            if (std::none_of (labels.begin(), labels.end(), [&] (const auto& other) { return other.first.intersects (box); }))
                labels.emplace_back (box, text);
        }
    }
    for (const auto& [box, text] : labels)
    {
        g.setColour (theme::surface);
        g.fillRect (box);
        g.setColour (theme::textBright);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText (text, box, juce::Justification::centred, true);
    }

    const auto box = bannerBox();
    g.setColour (theme::surface);
    g.fillRect (box);
    g.setColour (theme::blue);
    outlineRect (g, box, 1.0f);
    g.setColour (shownTarget.empty() ? theme::text : theme::textBright);
    g.setFont (bannerFont());
    g.drawText (bannerText(), box, juce::Justification::centred, true);
}

void MapOverlay::paintGhosts (juce::Graphics& g)
{
    g.setColour (theme::amber.withAlpha ((juce::uint8) 230));
    for (const auto& ghost : currentGhosts())
    {
        const float v = ghost.value;
        const auto& r = ghost.bounds;
        const auto* w = registry.targets()[ghost.target].widget;
        if (const auto* knob = dynamic_cast<const Knob*> (w))
        {
            // The dial is given in the knob's own coordinates, so it is converted before the dot
            // is placed. Subtracting 2.5 centres the 5 px dot on its point.
            const auto dial = getLocalArea (knob, knob->dialArea().dial);
            const float radius = 0.46f * dial.getWidth();
            const double theta = juce::MathConstants<double>::pi * (1.25 + 1.5 * v);
            g.fillEllipse ((float) (dial.getCentreX() + radius * std::cos (theta) - 2.5),
                           (float) (dial.getCentreY() + radius * std::sin (theta) - 2.5), 5.0f, 5.0f);
        }
        else if (dynamic_cast<const Fader*> (w) != nullptr)
        {
            // The 2 px line straddles the value, with 1 at the top: a fader at y = 100 and v = 1
            // gets a line from 99 to 101.
            g.fillRect (juce::Rectangle<float> ((float) r.getX(),
                                                (float) r.getY() + (float) r.getHeight() * (1.0f - v) - 1.0f,
                                                (float) r.getWidth(), 2.0f));
        }
        else
        {
            // Other widgets get an upright bar, read left to right: x = 20, width 100 and v = 0.5
            // put it from 69 to 71.
            g.fillRect (juce::Rectangle<float> ((float) r.getX() + (float) r.getWidth() * v - 1.0f,
                                                (float) r.getY(), 2.0f, (float) r.getHeight()));
        }
    }
}

bool MapOverlay::keyPressed (const juce::KeyPress& key)
{
    if (! active)
        return false;
    if (key.getKeyCode() == juce::KeyPress::escapeKey && withoutModifiers (key))
    {
        // Escape goes back one step at a time, so leaving from a learn takes two presses. It
        // counts as handled even when no exit callback is set.
        if (! shownTarget.empty())
            cancelLearn();
        else if (onExit)
            onExit();
        return true;
    }
    if ((key.getKeyCode() == juce::KeyPress::backspaceKey || key.getKeyCode() == juce::KeyPress::deleteKey)
        && withoutModifiers (key) && ! shownTarget.empty())
    {
        // Copied because the callback receives a reference and may call setLearnTarget, which
        // would change the string under it.
        const auto id = shownTarget;
        if (onUnmap)
            onUnmap (id);
        // The learn target stays as it was, so nothing else here would ask for the lost label to
        // be redrawn.
        repaintAll();
        return true;
    }
    return false;
}

void MapOverlay::cancelLearn()
{
    map.cancelLearn();
    setLearnTarget ({});
}

void MapOverlay::mouseMove (const juce::MouseEvent& e)
{
    if (! active)
        return;
    const auto* t = targetAt (*e.eventComponent, e.getPosition());
    const std::string id = t != nullptr ? t->id : std::string();
    // The mouse moves far more often than the target under it changes, so a repaint waits for a
    // new target.
    if (id == hoverTarget)
        return;
    hoverTarget = id;
    repaintAll();
}

void MapOverlay::mouseExit (const juce::MouseEvent&)
{
    if (hoverTarget.empty())
        return;
    hoverTarget.clear();
    repaintAll();
}

void MapOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (! active)
        return;
    const auto* t = targetAt (*e.eventComponent, e.getPosition());
    if (t == nullptr)
    {
        cancelLearn();
        return;
    }
    const auto id = t->id; // the callbacks may register targets again
    if (e.mods.isRightButtonDown() || e.mods.isAltDown())
    {
        if (onUnmap)
            onUnmap (id);
        repaintAll();
        return;
    }
    // No highlight is set here; it appears once setLearnTarget is called with the id.
    if (onPick)
        onPick (id);
}
} // namespace kobu::ui
