#include "kobu/synth/Preset.h"

#include "TextWords.h"
#include "kobu/Utf8.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace kobu::synth
{
static_assert (std::is_trivially_copyable_v<Preset>, "presets are copied as plain values");

namespace
{
using text::isBlank;
using text::trimmed;

/** Blanks as spaces and without other control characters, trimmed, cut to N - 1 bytes on a character
    boundary, and trimmed again: a NUL or line break inside, or a cut that
    lands after a blank, would otherwise not survive the preset text, and the
    preset would not read back as itself. */
template <size_t N>
void copyText (char (&dest)[N], std::string_view text) noexcept
{
    // One byte past the budget shows utf8Prefix whether the cut splits a character.
    char shown[N + 1];
    size_t count = 0;
    for (const char c : trimmed (text))
        if (count < sizeof shown && isBlank (c))
            shown[count++] = ' ';
        else if (count < sizeof shown && (unsigned char) c >= 0x20 && c != 0x7f)
            shown[count++] = c;
    std::memset (dest, 0, N);
    const auto kept = trimmed (utf8Prefix (trimmed ({ shown, count }), N - 1));
    std::memcpy (dest, kept.data(), kept.size());
}

template <size_t N>
std::string_view textOf (const char (&src)[N]) noexcept
{
    return { src, strnlen (src, N - 1) };
}
} // namespace

void MacroSlot::setLabel (std::string_view text) noexcept { copyText (label, text); }

std::string_view MacroSlot::labelText() const noexcept { return textOf (label); }

Preset::Preset() noexcept
{
    for (int id = 0; id < kParamCount; ++id)
        params[id] = kParams[id].def;
    copyText (name, "INIT");
}

void Preset::setName (std::string_view text) noexcept { copyText (name, text); }

void Preset::setCategory (std::string_view text) noexcept { copyText (category, text); }

std::string_view Preset::nameText() const noexcept { return textOf (name); }

std::string_view Preset::categoryText() const noexcept { return textOf (category); }

Preset makeInitPreset() noexcept { return Preset(); }

bool samePreset (const Preset& a, const Preset& b) noexcept
{
    if (a.nameText() != b.nameText() || a.categoryText() != b.categoryText() || a.poly != b.poly)
        return false;
    for (int id = 0; id < kParamCount; ++id)
        if (! (a.params[id] == b.params[id]))
            return false;
    for (int m = 0; m < kMacros; ++m)
    {
        const auto& x = a.macros[m];
        const auto& y = b.macros[m];
        if (x.labelText() != y.labelText())
            return false;
        for (int r = 0; r < kRoutesPerMacro; ++r)
        {
            const auto& p = x.routes[r];
            const auto& q = y.routes[r];
            // Anything outside 0..69 is stored as no target at all.
            const int t = isRoutable (p.target) ? p.target : -1;
            const int u = isRoutable (q.target) ? q.target : -1;
            if (t != u)
                return false;
            if (t >= 0 && (! (p.lo == q.lo) || ! (p.hi == q.hi) || p.exp != q.exp))
                return false;
        }
    }
    return true;
}

float mapRoute (const MacroRoute& route, float v) noexcept
{
    const double lo = route.lo, hi = route.hi;
    const double x = v;
    const double mapped = (route.exp && lo > 0.0 && hi > 0.0) ? lo * std::pow (hi / lo, x) : lo + (hi - lo) * x;
    return clampParam (route.target, (float) mapped);
}

std::optional<MacroTarget> findMacroTarget (const MacroSlots& macros, int id) noexcept
{
    if (! isRoutable (id))
        return std::nullopt;
    std::optional<MacroTarget> found;
    for (int m = 0; m < kMacros; ++m)
        for (int r = 0; r < kRoutesPerMacro; ++r)
            if (macros[m].routes[r].target == id)
                found = MacroTarget { m, r };
    return found;
}
} // namespace kobu::synth
