/*
 * Turns widgets into setter and getter pairs over 0..1 and keeps them in a list, with a hash map
 * from id to list position. The typed adders build the pairs from lambdas that hold the widget by
 * reference, so range, items and lit state are read at each call, and they all end in one insert.
 * Writing looks the id up, shapes the value by the target's kind and passes it to the setter,
 * which moves or clicks the widget. Reading runs the getter and clamps what it returns.
 */
#include "MapRegistry.h"

#include "look/Fader.h"
#include "look/HFader.h"
#include "look/IconButton.h"
#include "look/Knob.h"
#include "look/NumField.h"
#include "look/Pill.h"
#include "look/SelectField.h"
#include "look/ViewChip.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
float unit (double x) { return (float) std::clamp (x, 0.0, 1.0); }

// The range is the widget's at the call: panels may change it later.
float linearPosition (float value, float lo, float hi)
{
    // A range without width would divide by zero, so it reads 0. A descending range still works:
    // 2.5 between 10 and 0 gives -7.5 / -10 = 0.75.
    return std::abs ((double) hi - lo) < 1e-9 ? 0.0f : unit (((double) value - lo) / ((double) hi - lo));
}

// The logarithm needs a minimum above zero, and a maximum above the minimum keeps the divisor
// log(max / min) above zero. Setter and getter both ask this at each call, so they switch scale
// together.
bool isLogarithmic (const NumField& f) { return f.logDrag && f.minValue > 0.0f && f.minValue < f.maxValue; }

// These overloads hide how each widget stores its lit state, so the templates below work for all
// three.
bool isLit (const Pill& p) { return p.isActive(); }
bool isLit (const IconButton& b) { return b.lit; }
bool isLit (const ViewChip& c) { return c.on; }

template <typename Widget>
std::function<float()> litGetter (Widget& w)
{
    return [&w] { return isLit (w) ? 1.0f : 0.0f; };
}

// A mapped toggle only ever clicks: the owner's click handler changes the
// state, so the controller and the mouse run the same code.
template <typename Widget>
std::function<void (float)> toggleSetter (Widget& w)
{
    return [&w] (float v) {
        // Clicking only on a difference keeps a repeated value from flipping the widget back.
        if ((v >= 0.5f) != isLit (w) && w.onClick)
            w.onClick();
    };
}

template <typename Widget>
std::function<void (float)> pressSetter (Widget& w)
{
    // The value is ignored here; the 0.5 threshold is applied in set, before this runs.
    return [&w] (float) {
        if (w.onClick)
            w.onClick();
    };
}
// Both faders run 0..1: the value passes as it is, notifying like a drag.
template <typename AnyFader>
std::function<void (float)> faderSetter (AnyFader& f)
{
    return [&f] (float v) { f.setValue (v, true); };
}

template <typename AnyFader>
std::function<float()> faderGetter (AnyFader& f)
{
    return [&f] { return f.value; };
}
} // namespace

void MapRegistry::add (const std::string& id, const std::string& label, const std::string& group, Kind kind,
                       std::function<void (float)> setter, std::function<float()> getter, juce::Component* widget)
{
    insert ({ id, label, group, kind, std::move (setter), std::move (getter), widget });
}

void MapRegistry::insert (Target target)
{
    // Overwriting in place leaves the stored positions of all other ids valid.
    if (const auto it = index.find (target.id); it != index.end())
    {
        list[it->second] = std::move (target);
        return;
    }
    // This must come before the push: the size is still the position the new target will get, and
    // its id has not been moved away yet.
    index.emplace (target.id, list.size());
    list.push_back (std::move (target));
}

void MapRegistry::addFader (const std::string& id, const std::string& label, const std::string& group, Fader& f)
{
    add (id, label, group, Kind::Continuous, faderSetter (f), faderGetter (f), &f);
}

void MapRegistry::addFader (const std::string& id, const std::string& label, const std::string& group, HFader& f)
{
    add (id, label, group, Kind::Continuous, faderSetter (f), faderGetter (f), &f);
}

void MapRegistry::addKnob (const std::string& id, const std::string& label, const std::string& group, Knob& k)
{
    add (
        id, label, group, Kind::Continuous,
        [&k] (float v) { k.setValue ((float) (k.minValue + ((double) k.maxValue - k.minValue) * v), true); },
        [&k] { return linearPosition (k.value, k.minValue, k.maxValue); }, &k);
}

void MapRegistry::addNum (const std::string& id, const std::string& label, const std::string& group, NumField& f)
{
    add (
        id, label, group, Kind::Continuous,
        [&f] (float v) {
            // Equal steps multiply by equal factors: from 20 to 20000, a third of the way gives 20
            // x 1000^(1/3) = 200.
            if (isLogarithmic (f))
                f.setValue ((float) (f.minValue * std::pow ((double) f.maxValue / f.minValue, (double) v)), true);
            else
                f.setValue ((float) (f.minValue + ((double) f.maxValue - f.minValue) * v), true);
        },
        [&f] {
            if (! isLogarithmic (f))
                return linearPosition (f.value, f.minValue, f.maxValue);
            // The inverse of the setter's power: 200 in 20..20000 gives log 10 / log 1000 = 1/3.
            // Raising the value to the minimum first keeps zero or negative numbers out of the
            // logarithm.
            return unit (std::log (std::max ((double) f.minValue, (double) f.value) / f.minValue)
                         / std::log ((double) f.maxValue / f.minValue));
        },
        &f);
}

void MapRegistry::addChoice (const std::string& id, const std::string& label, const std::string& group,
                             SelectField& f)
{
    add (
        id, label, group, Kind::Continuous,
        [&f] (float v) {
            const int n = f.items.size();
            if (n < 1)
                return;
            // Five items and 0.6 give 4 x 0.6 = 2.4, so index 2.
            const int i = (int) std::round ((double) (n - 1) * v);
            // A moving controller sends many values that land on the same item; only the first one
            // chooses it.
            if (i != f.selectedIndex)
                f.choose (i);
        },
        [&f] {
            const int n = f.items.size();
            // One item would divide by zero. A negative index, with several items, is clamped to
            // 0.
            return n <= 1 ? 0.0f : unit ((double) f.selectedIndex / (n - 1));
        },
        &f);
}

void MapRegistry::addToggle (const std::string& id, const std::string& label, const std::string& group, Pill& p)
{
    add (id, label, group, Kind::Toggle, toggleSetter (p), litGetter (p), &p);
}

void MapRegistry::addToggle (const std::string& id, const std::string& label, const std::string& group,
                             IconButton& b)
{
    add (id, label, group, Kind::Toggle, toggleSetter (b), litGetter (b), &b);
}

void MapRegistry::addToggle (const std::string& id, const std::string& label, const std::string& group, ViewChip& c)
{
    add (id, label, group, Kind::Toggle, toggleSetter (c), litGetter (c), &c);
}

void MapRegistry::addPress (const std::string& id, const std::string& label, const std::string& group, Pill& p)
{
    add (id, label, group, Kind::Press, pressSetter (p), litGetter (p), &p);
}

void MapRegistry::addPress (const std::string& id, const std::string& label, const std::string& group,
                            IconButton& b)
{
    add (id, label, group, Kind::Press, pressSetter (b), litGetter (b), &b);
}

void MapRegistry::addPress (const std::string& id, const std::string& label, const std::string& group, ViewChip& c)
{
    add (id, label, group, Kind::Press, pressSetter (c), litGetter (c), &c);
}

void MapRegistry::addAction (const std::string& id, const std::string& label, const std::string& group,
                             std::function<void()> action)
{
    add (
        id, label, group, Kind::Press,
        [action = std::move (action)] (float) {
            // The wrapper itself is never empty, so the setter check in set can't catch an empty
            // action; it is tested here.
            if (action)
                action();
        },
        {}, nullptr);
}

const MapRegistry::Target* MapRegistry::find (const std::string& id) const
{
    // The pointer leads into the vector, so adding a new id later may invalidate it; look it up
    // again rather than keep it.
    const auto it = index.find (id);
    return it != index.end() ? &list[it->second] : nullptr;
}

void MapRegistry::set (const std::string& id, float v) const
{
    const auto* t = find (id);
    if (t == nullptr || ! t->setter)
        return;
    switch (t->kind)
    {
        case Kind::Continuous:
            t->setter (unit (v));
            break;
        case Kind::Toggle:
            t->setter (v >= 0.5f ? 1.0f : 0.0f);
            break;
        case Kind::Press:
            // No earlier value is remembered: each call at 0.5 or above fires, and lower values do
            // nothing.
            if (v >= 0.5f)
                t->setter (1.0f);
            break;
    }
}

float MapRegistry::value (const std::string& id) const
{
    const auto* t = find (id);
    if (t == nullptr || ! t->getter)
        return 0.0f;
    const float v = t->getter();
    // Written so that a NaN from a getter fails the comparison and reads 0.
    return v > 0.0f ? std::min (v, 1.0f) : 0.0f;
}

bool MapRegistry::isSwitch (const std::string& id) const
{
    const auto* t = find (id);
    return t != nullptr && (t->kind == Kind::Toggle || t->kind == Kind::Press);
}
} // namespace kobu::ui
