/*
 * Holds the live sound as atomics that the audio thread can read while they are written, and
 * copies it to and from a Preset. Continuous parameters are read from values and Integer ones from
 * choices, both indexed by id. Setting a parameter writes its target only; a jump needs a snap
 * request that the audio thread adopts. A macro route overrides the stored value of its target, so
 * reads and knob moves look for a driving macro first.
 */
#include "kobu/synth/Patch.h"

#include "kobu/Utf8.h"

#include <algorithm>
#include <cmath>

namespace kobu::synth
{
// The audio thread reads these while the message thread writes them; none of
// them may fall back to a lock.
static_assert (std::atomic<uint64_t>::is_always_lock_free);
static_assert (std::atomic<int32_t>::is_always_lock_free);
static_assert (std::atomic<int16_t>::is_always_lock_free);
static_assert (std::atomic<float>::is_always_lock_free);
static_assert (std::atomic<bool>::is_always_lock_free);

namespace
{
// Puts byte k at bit 8k, so "AB" becomes 0x4241. Unused bytes stay 0, which is where unpackWord
// stops.
uint64_t packWord (std::string_view bytes) noexcept
{
    uint64_t w = 0;
    for (size_t k = 0; k < bytes.size() && k < 8; ++k)
        w |= (uint64_t) (uint8_t) bytes[k] << (8 * k);
    return w;
}

void unpackWord (uint64_t w, std::string& out)
{
    for (int k = 0; k < 8; ++k)
    {
        const auto c = (char) ((w >> (8 * k)) & 0xff);
        if (c == 0)
            break;
        out.push_back (c);
    }
}

std::string unpack (const std::atomic<uint64_t>& word)
{
    std::string s;
    unpackWord (word.load (std::memory_order_relaxed), s);
    return s;
}
} // namespace

Patch::Patch() noexcept
{
    for (int id = 0; id < kParamCount; ++id)
    {
        values[id] = SmoothedValue (kParams[id].def);
        choices[id] = (int32_t) std::round (kParams[id].def);
    }
    setNameText ("INIT");
}

void Patch::setNameText (std::string_view name) noexcept
{
    const auto kept = utf8Prefix (name, 16);
    nameWords[0].store (packWord (kept.substr (0, std::min<size_t> (kept.size(), 8))), std::memory_order_relaxed);
    // The 0 clears the rest of a longer earlier name: storing "BASS" must not leave old bytes 9 to
    // 16 behind.
    nameWords[1].store (kept.size() > 8 ? packWord (kept.substr (8)) : 0, std::memory_order_relaxed);
}

std::string Patch::nameText() const
{
    std::string name;
    unpackWord (nameWords[0].load (std::memory_order_relaxed), name);
    // A character split between the two words is whole again once the bytes are joined.
    unpackWord (nameWords[1].load (std::memory_order_relaxed), name);
    return name;
}

void Patch::setCategoryText (std::string_view category) noexcept
{
    categoryWord.store (packWord (utf8Prefix (category, 8)), std::memory_order_relaxed);
}

std::string Patch::categoryText() const { return unpack (categoryWord); }

void Patch::setLabelText (int macro, std::string_view label) noexcept
{
    if (macro >= 0 && macro < kMacros)
        labelWords[macro].store (packWord (utf8Prefix (label, 8)), std::memory_order_relaxed);
}

std::string Patch::labelText (int macro) const
{
    return (macro >= 0 && macro < kMacros) ? unpack (labelWords[macro]) : std::string();
}

bool Patch::adoptSnapOnAudioThread() noexcept
{
    // A count, not a flag: several requests before one audio block lead to a single snap.
    const uint32_t requested = snapRequests.load (std::memory_order_acquire);
    if (requested == snapsAdopted)
        return false;
    snapsAdopted = requested;
    for (auto& v : values)
        v.snap();
    return true;
}

void setParamTarget (Patch& patch, int id, float v) noexcept
{
    if (! isParamId (id))
        return;
    const float c = clampParam (id, v);
    // clampParam has already rounded Integer values, so the cast loses nothing.
    if (isIntegerParam (id))
        patch.choices[id] = (int32_t) c;
    else
        patch.values[id].value = c;
}

MacroSlots macroSlots (const Patch& patch)
{
    MacroSlots slots {};
    for (int m = 0; m < kMacros; ++m)
    {
        slots[m].setLabel (patch.labelText (m));
        for (int r = 0; r < kRoutesPerMacro; ++r)
            slots[m].routes[r] = patch.routes[m][r].load();
    }
    return slots;
}

float paramValue (const Patch& patch, int id)
{
    if (! isParamId (id))
        return 0.0f;
    // A driven parameter is worked out from its macro; its own stored value is ignored meanwhile.
    if (const auto driver = findMacroTarget (macroSlots (patch), id))
    {
        const auto route = patch.routes[driver->macro][driver->route].load();
        const float v = patch.values[kFirstMacroParam + driver->macro].value;
        return mapRoute (route, v);
    }
    return isIntegerParam (id) ? (float) patch.choices[id] : (float) patch.values[id].value;
}

// Sets the parameter, or the macro that drives it, and returns that macro's index, or -1 when no
// macro drives the id. For a driven id it inverts mapRoute: on an exponential route from 100 to
// 10000, 1000 gives ln 10 / ln 100 = 0.5.
int setParamFromUi (Patch& patch, int id, float v)
{
    const auto driver = findMacroTarget (macroSlots (patch), id);
    if (! driver)
    {
        setParamTarget (patch, id, v);
        return -1;
    }
    const auto route = patch.routes[driver->macro][driver->route].load();
    const double lo = route.lo, hi = route.hi;
    // Both inversions would divide by zero here, and no macro position could change the result
    // anyway.
    if (lo == hi)
        return driver->macro;
    // min and max are needed because a route may run backwards, with lo above hi.
    const double c = std::clamp ((double) clampParam (id, v), std::min (lo, hi), std::max (lo, hi));
    const double p = (route.exp && lo > 0.0 && hi > 0.0) ? std::log (c / lo) / std::log (hi / lo)
                                                         : (c - lo) / (hi - lo);
    setParamTarget (patch, kFirstMacroParam + driver->macro, (float) std::clamp (p, 0.0, 1.0));
    return driver->macro;
}

void applyPresetToPatch (Patch& patch, const Preset& preset, bool snap) noexcept
{
    // The banks go first so that a shape change never plays a moment of the
    // old bank's frames.
    for (const int id : { (int) param::o1Bank, (int) param::o2Bank })
        patch.choices[id] = (int32_t) clampParam (id, preset.params[id]);

    for (int id = 0; id < kParamCount; ++id)
        setParamTarget (patch, id, preset.params[id]);

    for (int m = 0; m < kMacros; ++m)
    {
        const auto& slot = preset.macros[m];
        patch.setLabelText (m, slot.labelText());
        for (int r = 0; r < kRoutesPerMacro; ++r)
        {
            MacroRoute route = slot.routes[r];
            // A Preset may hold a target that cannot be routed; the patch stores it as -1.
            if (isRoutable (route.target))
            {
                route.lo = clampParam (route.target, route.lo);
                route.hi = clampParam (route.target, route.hi);
            }
            else
                route.target = -1;
            patch.routes[m][r].store (route);
        }
    }

    patch.setNameText (preset.nameText());
    patch.setCategoryText (preset.categoryText());

    // Comes last, so that a snap does not land on the old targets.
    if (snap)
        patch.requestSnap();
}

Preset presetFromPatch (const Patch& patch, bool poly)
{
    Preset p = makeInitPreset();
    // Saves a driven parameter's own value, not the one its macro produces; the macro and its
    // routes are saved beside it.
    for (int id = 0; id < kParamCount; ++id)
        p.params[id] = isIntegerParam (id) ? (float) patch.choices[id] : (float) patch.values[id].value;
    p.macros = macroSlots (patch);
    p.setName (patch.nameText());
    p.setCategory (patch.categoryText());
    p.poly = poly;
    return p;
}
} // namespace kobu::synth
