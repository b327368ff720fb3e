/*
 * Looks parameters up by text id and converts their values to and from a 0..1 knob position, as
 * each row of kParams prescribes. Since ids index that table directly, the compile-time checks tie
 * every row to its id. A bad id gives 0 from the conversions, and a NaN is replaced before it can
 * reach a result.
 */
#include "kobu/synth/Params.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
float logPosition (float lo, float hi, float v) noexcept
{
    // The negated comparisons are true for NaN as well, so a NaN end or value returns 0 here.
    if (! (lo > 0.0f) || ! (hi > 0.0f) || lo == hi || ! (v > 0.0f))
        return 0.0f;
    // A reversed scale works too, since both logarithms change sign: 20000 to 20 with v 20 gives
    // 1.
    const double x = std::log ((double) v / lo) / std::log ((double) hi / lo);
    return (float) std::clamp (x, 0.0, 1.0);
}
} // namespace kobu

namespace kobu::synth
{
namespace
{
constexpr bool idsMatchRows()
{
    for (int i = 0; i < kParamCount; ++i)
        if (kParams[i].id != i)
            return false;
    return true;
}
static_assert (idsMatchRows(), "every parameter's id is its row");
static_assert (kParams[param::macro1].id == kFirstMacroParam);
static_assert (kParams[param::fxCdepth].id == kRoutableParams - 1);
} // namespace

int findParam (std::string_view textId) noexcept
{
    for (const auto& p : kParams)
        if (textId == p.textId)
            return p.id;
    return -1;
}

float clampParam (int id, float v) noexcept
{
    if (! isParamId (id))
        return 0.0f;
    const auto& p = kParams[id];
    // Infinities take the default too, not the nearer bound.
    if (! std::isfinite (v))
        v = p.def;
    v = std::clamp (v, p.min, p.max);
    if (p.curve == ParamCurve::Integer)
        v = std::round (v);
    return v;
}

float paramFromNorm (int id, float x) noexcept
{
    if (! isParamId (id))
        return 0.0f;
    const auto& p = kParams[id];
    x = std::isnan (x) ? 0.0f : std::clamp (x, 0.0f, 1.0f);
    double v = 0.0;
    switch (p.curve)
    {
        case ParamCurve::Exponential: v = p.min * std::pow ((double) p.max / p.min, (double) x); break;
        case ParamCurve::Squared: v = p.min + ((double) p.max - p.min) * x * x; break;
        case ParamCurve::Integer: v = std::round (p.min + ((double) p.max - p.min) * x); break;
        case ParamCurve::Linear: v = p.min + ((double) p.max - p.min) * x; break;
    }
    // pow can land a hair outside the range at the ends.
    return std::clamp ((float) v, p.min, p.max);
}

float paramToNorm (int id, float v) noexcept
{
    if (! isParamId (id))
        return 0.0f;
    const auto& p = kParams[id];
    // Brings v into range first, so the square root below never sees a negative number.
    v = clampParam (id, v);
    const double span = (double) p.max - p.min;
    if (span <= 0.0)
        return 0.0f;
    switch (p.curve)
    {
        case ParamCurve::Exponential: return logPosition (p.min, p.max, v);
        case ParamCurve::Squared: return (float) std::sqrt ((v - p.min) / span);
        case ParamCurve::Integer:
        case ParamCurve::Linear: break;
    }
    return (float) ((v - p.min) / span);
}
} // namespace kobu::synth
