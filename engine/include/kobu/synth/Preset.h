#pragma once

#include "kobu/synth/Params.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kobu::synth
{
/** One route of a macro: the target's value runs from lo at macro position 0
    to hi at position 1 (lo may be above hi). */
struct MacroRoute
{
    int16_t target = -1; ///< a parameter id 0..69, or -1 for none
    float lo = 0.0f;
    float hi = 1.0f;
    bool exp = false; ///< exponential mapping when lo and hi are both above 0
};

/** One macro as handed between patch, preset and interface. Its value is not
    here: it is parameter macro1..macro8. */
struct MacroSlot
{
    char label[9] = {}; ///< up to 8 bytes, zero-terminated
    MacroRoute routes[kRoutesPerMacro];

    /** Trims white space at both ends and keeps the first 8 bytes (never half
        a UTF-8 character, no blank left at the end). */
    void setLabel (std::string_view text) noexcept;
    std::string_view labelText() const noexcept;
};

using MacroSlots = std::array<MacroSlot, kMacros>;

/** A synth sound as stored: a plain value, copied freely. Written to and read
    from preset text; applied to a strip and captured from one. A new preset
    is the INIT sound: every parameter at its default, no labels, no routes,
    poly off, named "INIT". */
struct Preset
{
    Preset() noexcept;

    char name[17] = {};    ///< up to 16 bytes, zero-terminated
    char category[9] = {}; ///< up to 8 bytes, zero-terminated
    bool poly = false;
    float params[kParamCount] = {}; ///< by id; Integer parameters hold whole numbers
    MacroSlots macros {};

    /** Trims white space at both ends, then keeps the first 16 bytes (never
        half a UTF-8 character, no blank left at the end). */
    void setName (std::string_view text) noexcept;
    /** The same for the category, 8 bytes; case is kept. */
    void setCategory (std::string_view text) noexcept;

    std::string_view nameText() const noexcept;
    std::string_view categoryText() const noexcept;
};

/** The INIT preset (the same as a new Preset). */
Preset makeInitPreset() noexcept;

/** True when names, categories (exact), poly flags, all 78 parameters (as
    floats: a NaN never equals) and every macro's label and routes are equal;
    a route without a target equals any other route without a target. */
bool samePreset (const Preset& a, const Preset& b) noexcept;

/** The value a route gives its target at macro value v: lo (hi/lo)^v when the
    route is exponential and lo and hi are both above 0, otherwise
    lo + (hi - lo) v; then clamped to the target's range. Any thread. */
float mapRoute (const MacroRoute& route, float v) noexcept;

/** Where a parameter is driven from. */
struct MacroTarget
{
    int macro = 0; ///< 0..7
    int route = 0; ///< 0..3
};

/** The last route (scanning macros 1..8, routes 1..4) whose target is id; none
    for ids of 70 and above. */
std::optional<MacroTarget> findMacroTarget (const MacroSlots& macros, int id) noexcept;

inline bool isMacroDriven (const MacroSlots& macros, int id) noexcept
{
    return findMacroTarget (macros, id).has_value();
}
} // namespace kobu::synth
