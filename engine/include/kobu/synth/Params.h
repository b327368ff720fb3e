#pragma once

#include <cstdint>
#include <string_view>

namespace kobu
{
/** Where v lies between lo and hi on a logarithmic scale, 0..1: ln(v/lo) /
    ln(hi/lo), clamped. 0 when lo or hi is not above 0, when lo equals hi, or
    when v is not a positive number. Any thread. */
float logPosition (float lo, float hi, float v) noexcept;
} // namespace kobu

namespace kobu::synth
{
/** How a 0..1 knob position x maps onto a parameter's range. */
enum class ParamCurve : uint8_t
{
    Linear = 0,      ///< min + (max - min) x
    Exponential = 1, ///< min (max / min)^x
    Squared = 2,     ///< min + (max - min) x^2
    Integer = 3      ///< min + (max - min) x, rounded: a choice or a whole number
};

/** One row of the synth's parameter table. */
struct ParamSpec
{
    int16_t id;         ///< equal to the row index
    const char* textId; ///< the name in preset text and MIDI-map targets
    float min, max, def;
    ParamCurve curve;
    const char* group;
};

constexpr int kParamCount = 78;
constexpr int kRoutableParams = 70; ///< ids 0..69 can be driven by a macro
constexpr int kFirstMacroParam = 70; ///< macro m (1..8) is parameter 69 + m
constexpr int kMacros = 8;
constexpr int kRoutesPerMacro = 4;

/** Parameter ids by name, in table order. */
namespace param
{
enum Id : int
{
    o1Shape, o1Bank, o1Pos, o1Pw, o1Oct, o1Semi, o1Fine, o1Level, o1Unison, o1Detune, o1Spread, o1Reset,
    o2Shape, o2Bank, o2Pos, o2Pw, o2Oct, o2Semi, o2Fine, o2Level, o2Unison, o2Detune, o2Spread, o2Reset,
    subLevel, subOct, subShape,
    noiseLevel, noiseColor,
    fltType, fltSlope, fltCutoff, fltReso, fltDrive, fltKey, fltEnv, fltVel,
    ampAtt, ampDec, ampSus, ampRel,
    e2Att, e2Dec, e2Sus, e2Rel, e2Wt,
    peAmt, peDec,
    l1Shape, l1Rate, l1Cut, l1Pitch, l1Wt,
    l2Shape, l2Sync, l2Rate, l2Div, l2Cut, l2Pitch, l2Wt, l2Amp,
    vGlide, vLegato, vAccent, vSlide, vLevel, vVel,
    fxChorus, fxCrate, fxCdepth,
    macro1, macro2, macro3, macro4, macro5, macro6, macro7, macro8
};
} // namespace param

// Shorter spellings keep the table readable.
namespace detail
{
constexpr ParamCurve Lin = ParamCurve::Linear;
constexpr ParamCurve Exp = ParamCurve::Exponential;
constexpr ParamCurve Sq = ParamCurve::Squared;
constexpr ParamCurve Int = ParamCurve::Integer;
} // namespace detail

/** The 78 synth parameters. Times are ms, frequencies Hz, pitches semitones
    or cents. */
inline constexpr ParamSpec kParams[kParamCount] = {
    { 0, "o1.shape", 0, 4, 0, detail::Int, "OSC1" },
    { 1, "o1.bank", 0, 5, 0, detail::Int, "OSC1" },
    { 2, "o1.pos", 0, 1, 0, detail::Lin, "OSC1" },
    { 3, "o1.pw", 0.05f, 0.95f, 0.5f, detail::Lin, "OSC1" },
    { 4, "o1.oct", -3, 3, 0, detail::Int, "OSC1" },
    { 5, "o1.semi", -12, 12, 0, detail::Int, "OSC1" },
    { 6, "o1.fine", -100, 100, 0, detail::Lin, "OSC1" },
    { 7, "o1.level", 0, 1, 0.8f, detail::Lin, "OSC1" },
    { 8, "o1.unison", 1, 7, 1, detail::Int, "OSC1" },
    { 9, "o1.detune", 0, 1, 0.25f, detail::Lin, "OSC1" },
    { 10, "o1.spread", 0, 1, 0.5f, detail::Lin, "OSC1" },
    { 11, "o1.reset", 0, 1, 0, detail::Int, "OSC1" },
    { 12, "o2.shape", 0, 4, 0, detail::Int, "OSC2" },
    { 13, "o2.bank", 0, 5, 0, detail::Int, "OSC2" },
    { 14, "o2.pos", 0, 1, 0, detail::Lin, "OSC2" },
    { 15, "o2.pw", 0.05f, 0.95f, 0.5f, detail::Lin, "OSC2" },
    { 16, "o2.oct", -3, 3, 0, detail::Int, "OSC2" },
    { 17, "o2.semi", -12, 12, 0, detail::Int, "OSC2" },
    { 18, "o2.fine", -100, 100, 0, detail::Lin, "OSC2" },
    { 19, "o2.level", 0, 1, 0, detail::Lin, "OSC2" },
    { 20, "o2.unison", 1, 7, 1, detail::Int, "OSC2" },
    { 21, "o2.detune", 0, 1, 0.25f, detail::Lin, "OSC2" },
    { 22, "o2.spread", 0, 1, 0.5f, detail::Lin, "OSC2" },
    { 23, "o2.reset", 0, 1, 0, detail::Int, "OSC2" },
    { 24, "sub.level", 0, 1, 0, detail::Lin, "SUB" },
    { 25, "sub.oct", 1, 2, 1, detail::Int, "SUB" },
    { 26, "sub.shape", 0, 1, 0, detail::Int, "SUB" },
    { 27, "noise.level", 0, 1, 0, detail::Lin, "NOISE" },
    { 28, "noise.color", 0, 1, 0, detail::Lin, "NOISE" },
    { 29, "flt.type", 0, 2, 0, detail::Int, "FILTER" },
    { 30, "flt.slope", 0, 1, 1, detail::Int, "FILTER" },
    { 31, "flt.cutoff", 20, 20000, 20000, detail::Exp, "FILTER" },
    { 32, "flt.reso", 0, 1, 0.1f, detail::Lin, "FILTER" },
    { 33, "flt.drive", 0, 1, 0, detail::Lin, "FILTER" },
    { 34, "flt.key", 0, 1, 0, detail::Lin, "FILTER" },
    { 35, "flt.env", -1, 1, 0, detail::Lin, "FILTER" },
    { 36, "flt.vel", 0, 1, 0, detail::Lin, "FILTER" },
    { 37, "amp.att", 0.3f, 10000, 1, detail::Exp, "ENV1" },
    { 38, "amp.dec", 1, 10000, 300, detail::Exp, "ENV1" },
    { 39, "amp.sus", 0, 1, 1, detail::Lin, "ENV1" },
    { 40, "amp.rel", 1, 10000, 30, detail::Exp, "ENV1" },
    { 41, "e2.att", 0.3f, 10000, 1, detail::Exp, "ENV2" },
    { 42, "e2.dec", 1, 10000, 400, detail::Exp, "ENV2" },
    { 43, "e2.sus", 0, 1, 0, detail::Lin, "ENV2" },
    { 44, "e2.rel", 1, 10000, 100, detail::Exp, "ENV2" },
    { 45, "e2.wt", -1, 1, 0, detail::Lin, "ENV2" },
    { 46, "pe.amt", -48, 48, 0, detail::Lin, "PITCH" },
    { 47, "pe.dec", 1, 5000, 50, detail::Exp, "PITCH" },
    { 48, "l1.shape", 0, 4, 0, detail::Int, "LFO1" },
    { 49, "l1.rate", 0.05f, 50, 4, detail::Exp, "LFO1" },
    { 50, "l1.cut", -1, 1, 0, detail::Lin, "LFO1" },
    { 51, "l1.pitch", -12, 12, 0, detail::Lin, "LFO1" },
    { 52, "l1.wt", -1, 1, 0, detail::Lin, "LFO1" },
    { 53, "l2.shape", 0, 4, 0, detail::Int, "LFO2" },
    { 54, "l2.sync", 0, 1, 1, detail::Int, "LFO2" },
    { 55, "l2.rate", 0.05f, 50, 2, detail::Exp, "LFO2" },
    { 56, "l2.div", 0, 12, 5, detail::Int, "LFO2" },
    { 57, "l2.cut", -1, 1, 0, detail::Lin, "LFO2" },
    { 58, "l2.pitch", -12, 12, 0, detail::Lin, "LFO2" },
    { 59, "l2.wt", -1, 1, 0, detail::Lin, "LFO2" },
    { 60, "l2.amp", 0, 1, 0, detail::Lin, "LFO2" },
    { 61, "v.glide", 0, 2000, 0, detail::Sq, "VOICE" },
    { 62, "v.legato", 0, 1, 0, detail::Int, "VOICE" },
    { 63, "v.accent", 0, 1, 0.5f, detail::Lin, "VOICE" },
    { 64, "v.slide", 0, 500, 0, detail::Sq, "VOICE" },
    { 65, "v.level", 0, 1, 0.8f, detail::Lin, "VOICE" },
    { 66, "v.vel", 0, 1, 0.5f, detail::Lin, "VOICE" },
    { 67, "fx.chorus", 0, 1, 0, detail::Lin, "FX" },
    { 68, "fx.crate", 0.05f, 5, 0.6f, detail::Exp, "FX" },
    { 69, "fx.cdepth", 0, 1, 0.5f, detail::Lin, "FX" },
    { 70, "macro1", 0, 1, 0, detail::Lin, "MACRO" },
    { 71, "macro2", 0, 1, 0, detail::Lin, "MACRO" },
    { 72, "macro3", 0, 1, 0, detail::Lin, "MACRO" },
    { 73, "macro4", 0, 1, 0, detail::Lin, "MACRO" },
    { 74, "macro5", 0, 1, 0, detail::Lin, "MACRO" },
    { 75, "macro6", 0, 1, 0, detail::Lin, "MACRO" },
    { 76, "macro7", 0, 1, 0, detail::Lin, "MACRO" },
    { 77, "macro8", 0, 1, 0, detail::Lin, "MACRO" },
};

/** True for 0..77. */
constexpr bool isParamId (int id) noexcept { return id >= 0 && id < kParamCount; }

/** True for a parameter a macro route may drive (0..69). */
constexpr bool isRoutable (int id) noexcept { return id >= 0 && id < kRoutableParams; }

/** True for Integer parameters, whose values live in the patch's choices. */
constexpr bool isIntegerParam (int id) noexcept
{
    return isParamId (id) && kParams[id].curve == ParamCurve::Integer;
}

/** The id whose text id is exactly `textId`, or -1. Any thread. */
int findParam (std::string_view textId) noexcept;

/** v limited to the parameter's range; the default when v is NaN or infinite;
    rounded (halves away from zero) for Integer parameters. 0 for an id
    outside 0..77. Any thread. */
float clampParam (int id, float v) noexcept;

/** The value at knob position x (clamped to 0..1; NaN reads as 0) through the
    parameter's curve. Any thread. */
float paramFromNorm (int id, float x) noexcept;

/** The knob position 0..1 of value v (clamped first, as clampParam does);
    the inverse of paramFromNorm. Any thread. */
float paramToNorm (int id, float v) noexcept;
} // namespace kobu::synth
