/*
 * Holds the effect catalogue, the scale arithmetic for the tuner and the edits to a rack's slots.
 * Kind numbers select a name, a parameter table and a mix index, and setKind() loads a slot's
 * defaults from that table. The processing order is one word with a 3-bit slot number per
 * position, so moveSlot() reorders the rack by repacking the word and leaves the slots where they
 * are.
 */
#include "kobu/fx/Rack.h"

#include <array>
#include <cmath>

namespace kobu
{
namespace
{
using fx::ParamSpec;

constexpr ParamSpec kComp[] = {
    { "THRESH", -60, 0, -18, "dB", false, 0 },    { "RATIO", 1, 20, 4, ":1", true, 0 },
    { "ATTACK", 0.1f, 100, 10, "ms", true, 0 },   { "RELEASE", 5, 2000, 150, "ms", true, 0 },
    { "MAKEUP", 0, 24, 0, "dB", false, 0 },       { "MIX", 0, 1, 1, "%", false, 0 },
};

constexpr ParamSpec kEq8[] = {
    { "60", -15, 15, 0, "dB", false, 0 },  { "150", -15, 15, 0, "dB", false, 0 },
    { "400", -15, 15, 0, "dB", false, 0 }, { "1K", -15, 15, 0, "dB", false, 0 },
    { "2.5K", -15, 15, 0, "dB", false, 0 }, { "5K", -15, 15, 0, "dB", false, 0 },
    { "10K", -15, 15, 0, "dB", false, 0 }, { "16K", -15, 15, 0, "dB", false, 0 },
};

constexpr ParamSpec kFlanger[] = {
    { "RATE", 0.05f, 5, 0.25f, "Hz", true, 0 },        { "DEPTH", 0, 1, 0.7f, "%", false, 0 },
    { "FEEDBACK", -0.95f, 0.95f, 0.5f, "%", false, 0 }, { "MIX", 0, 1, 0.5f, "%", false, 0 },
    { "DELAY", 0.5f, 10, 1.5f, "ms", true, 0 },
};

constexpr ParamSpec kPhaser[] = {
    { "RATE", 0.05f, 5, 0.4f, "Hz", true, 0 },
    { "DEPTH", 0, 1, 0.7f, "%", false, 0 },
    { "FEEDBACK", -0.9f, 0.9f, 0.4f, "%", false, 0 },
    { "MIX", 0, 1, 0.5f, "%", false, 0 },
};

constexpr ParamSpec kCrusher[] = {
    { "BITS", 1, 16, 8, "bit", false, 1 },
    { "DOWNSAMPLE", 1, 32, 1, "x", true, 0 },
    { "MIX", 0, 1, 1, "%", false, 0 },
};

constexpr ParamSpec kDoubler[] = {
    { "WIDTH", 0, 1, 0.8f, "%", false, 0 },
    { "DETUNE", 0, 30, 8, "ct", false, 0 },
    { "DELAY", 5, 40, 15, "ms", false, 0 },
    { "MIX", 0, 1, 0.5f, "%", false, 0 },
};

constexpr ParamSpec kTune[] = {
    { "KEY", 0, 11, 0, "key", false, 1 },    { "SCALE", 0, 12, 0, "", false, 1 },
    { "SPEED", 0, 400, 20, "ms", false, 0 }, { "AMOUNT", 0, 1, 1, "%", false, 0 },
    { "VOICE", 0, 2, 1, "", false, 1 },      { "HUMANIZE", 0, 1, 0, "%", false, 0 },
    { "VIBRATO", 0, 1, 0, "%", false, 0 },   { "NOTES OFF", 0, 4095, 0, "", false, 1 },
};

// Taking the array by reference lets the compiler supply the count, so a table and its length
// cannot drift apart.
template <size_t N>
constexpr fx::ParamSpecs table (const ParamSpec (&t)[N]) noexcept
{
    return { t, (int) N };
}
} // namespace

const char* fxKindName (int kind) noexcept
{
    static constexpr const char* kNames[] = { "", "COMP", "EQ8", "FLANGER", "PHASER", "CRUSHER", "DOUBLER", "TUNE" };
    return kind >= 1 && kind <= 7 ? kNames[kind] : "";
}

namespace
{
struct TuneScale
{
    const char* name;
    // Shorter scales need the -1, because the elements after it are zero-filled and tell a reader
    // nothing about the length.
    std::array<int8_t, 12> intervals; ///< ascending, -1 after the last
};

constexpr TuneScale kTuneScales[] = {
    { "chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    { "major", { 0, 2, 4, 5, 7, 9, 11, -1 } },
    { "minor", { 0, 2, 3, 5, 7, 8, 10, -1 } },
    { "harmonic minor", { 0, 2, 3, 5, 7, 8, 11, -1 } },
    { "melodic minor", { 0, 2, 3, 5, 7, 9, 11, -1 } },
    { "dorian", { 0, 2, 3, 5, 7, 9, 10, -1 } },
    { "phrygian", { 0, 1, 3, 5, 7, 8, 10, -1 } },
    { "lydian", { 0, 2, 4, 6, 7, 9, 11, -1 } },
    { "mixolydian", { 0, 2, 4, 5, 7, 9, 10, -1 } },
    { "locrian", { 0, 1, 3, 5, 6, 8, 10, -1 } },
    { "major pentatonic", { 0, 2, 4, 7, 9, -1 } },
    { "minor pentatonic", { 0, 3, 5, 7, 10, -1 } },
    { "blues", { 0, 3, 5, 6, 7, 10, -1 } },
};
constexpr int kTuneScaleCount = (int) (sizeof (kTuneScales) / sizeof (kTuneScales[0]));
} // namespace

const char* tuneScaleName (int scale) noexcept
{
    return scale >= 0 && scale < kTuneScaleCount ? kTuneScales[scale].name : "";
}

// Returns one bit per pitch class, bit 0 being class 0. A scale outside the list allows all
// twelve.
uint32_t tuneScaleMask (int root, int scale) noexcept
{
    if (scale < 0 || scale >= kTuneScaleCount)
        return 4095u;
    uint32_t mask = 0;
    for (const int8_t interval : kTuneScales[scale].intervals)
    {
        if (interval < 0)
            break;
        // The double modulo brings negative roots into 0..11: root -3 with interval 0 gives -3,
        // then 9.
        mask |= 1u << (((root + interval) % 12 + 12) % 12);
    }
    return mask;
}

int snapToScale (double pitch, uint32_t mask, int hold, double tolerance) noexcept
{
    mask &= 4095u;
    if (mask == 0 || ! std::isfinite (pitch))
        return -1;
    const auto allowed = [mask] (long note) { return ((mask >> (((note % 12) + 12) % 12)) & 1u) != 0; };
    const long n = std::lround (pitch);
    long best = -1;
    double bestDistance = 1e9;
    // Six semitones either way reach every pitch class, so a mask that is not empty always yields
    // a note. The strict comparison lets the lower note win a tie.
    for (long c = n - 6; c <= n + 6; ++c)
        if (allowed (c) && std::abs (pitch - (double) c) < bestDistance)
        {
            best = c;
            bestDistance = std::abs (pitch - (double) c);
        }
    if (hold >= 0 && hold != best && allowed (hold) && std::abs (pitch - hold) <= bestDistance + tolerance)
        return hold;
    return (int) best;
}

fx::ParamSpecs fxParamSpecs (int kind) noexcept
{
    switch (kind)
    {
        case FxComp: return table (kComp);
        case FxEq8: return table (kEq8);
        case FxFlanger: return table (kFlanger);
        case FxPhaser: return table (kPhaser);
        case FxCrusher: return table (kCrusher);
        case FxDoubler: return table (kDoubler);
        case FxTune: return table (kTune);
        default: return {};
    }
}

// These indices must follow the position of MIX in the tables above. EQ8 and TUNE have no such
// knob and give -1.
int fxMixIndex (int kind) noexcept
{
    switch (kind)
    {
        case FxComp: return 5;
        case FxFlanger: return 3;
        case FxPhaser: return 3;
        case FxCrusher: return 2;
        case FxDoubler: return 3;
        default: return -1;
    }
}
} // namespace kobu

namespace kobu::fx
{
void Rack::setKind (int position, int kind) noexcept
{
    if (position < 0 || position >= kSlots)
        return;
    // position is a place in the processing order, and unitAt() turns it into the slot that sits
    // there.
    auto& slot = slots[unitAt (position)];
    const auto specs = fxParamSpecs (kind);
    // Values beyond the kind's own parameters are zeroed so nothing of the previous kind remains.
    // A kind without a table has count 0 and clears all eight.
    for (int i = 0; i < 8; ++i)
        slot.params[i].value = i < specs.count ? specs.specs[i].def : 0.0f;
    slot.bypass = false;
    // The kind is published last, once the values and the bypass flag that belong to it are
    // written.
    slot.publishKind (kind);
}

void Rack::moveSlot (int from, int to) noexcept
{
    if (from < 0 || from >= kSlots || to < 0 || to >= kSlots || from == to)
        return;
    // Works on a local copy and stores the result once, so a reader of order never meets a
    // half-moved permutation.
    const uint32_t word = order.load();
    uint32_t field[kSlots];
    for (int p = 0; p < kSlots; ++p)
        field[p] = (word >> (3 * p)) & 7u;
    const uint32_t moving = field[from];
    // The positions between the two ends close up by one towards the gap. Moving 0 to 5 turns 0 1
    // 2 3 4 5 into 1 2 3 4 5 0.
    if (from < to)
        for (int p = from; p < to; ++p)
            field[p] = field[p + 1];
    else
        for (int p = from; p > to; --p)
            field[p] = field[p - 1];
    field[to] = moving;
    uint32_t packed = 0;
    for (int p = 0; p < kSlots; ++p)
        packed |= field[p] << (3 * p);
    order = packed;
}

// Accepts a word only if its six fields are a permutation of the slots. Six values below six
// without a repeat must use each one once, so no check for a missing slot is needed.
bool isValidOrder (uint32_t order) noexcept
{
    if ((order >> (3 * Rack::kSlots)) != 0)
        return false;
    unsigned seen = 0;
    for (int p = 0; p < Rack::kSlots; ++p)
    {
        const uint32_t u = (order >> (3 * p)) & 7u;
        if (u >= (uint32_t) Rack::kSlots || (seen & (1u << u)) != 0)
            return false;
        seen |= 1u << u;
    }
    return true;
}
} // namespace kobu::fx
