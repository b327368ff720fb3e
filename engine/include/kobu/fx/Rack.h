#pragma once

#include "kobu/Relaxed.h"
#include "kobu/SessionData.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kobu
{
/** Insert effect kinds; 0 is an empty slot. The names are what the project
    file stores and the effect editor shows. */
enum FxKind : int32_t
{
    FxNone = 0, FxComp = 1, FxEq8 = 2, FxFlanger = 3, FxPhaser = 4, FxCrusher = 5, FxDoubler = 6, FxTune = 7
};

/** True for every kind but 0: a slot of kind 0 holds no effect. */
inline bool isFxKind (int kind) noexcept { return kind != FxNone; }

/** "COMP", "EQ8", "FLANGER", "PHASER", "CRUSHER", "DOUBLER", "TUNE" for kinds
    1..7; "" for anything else. Pure, any thread. */
const char* fxKindName (int kind) noexcept;
} // namespace kobu

namespace kobu::fx
{
/** One knob of an effect kind. "%" values are fractions 0..1. */
struct ParamSpec
{
    const char* label;
    float min, max, def;
    const char* unit;
    bool skewed; ///< for the editor's knob law only; no processing reads it
    float step;  ///< 1 for whole-number parameters, 0 for continuous ones
};

/** A kind's parameter table and its length. */
struct ParamSpecs
{
    const ParamSpec* specs = nullptr;
    int count = 0;
};

} // namespace kobu::fx

namespace kobu
{
/** The parameter table of kinds 1..7 (6, 8, 5, 4, 3, 4 and 8 knobs); no table
    and a count of 0 for anything else. Pure, any thread. */
fx::ParamSpecs fxParamSpecs (int kind) noexcept;

/** The index of the kind's MIX parameter, or -1 when it has none. */
int fxMixIndex (int kind) noexcept;

/** TUNE's thirteen scales, 0..12: "chromatic", "major", "minor", "harmonic
    minor", "melodic minor", "dorian", "phrygian", "lydian", "mixolydian",
    "locrian", "major pentatonic", "minor pentatonic", "blues"; "" for any
    other index. Pure, any thread. */
const char* tuneScaleName (int scale) noexcept;

/** The pitch classes (bit k = pitch class k, 0 = C) of the scale 0..12 on
    the root; all twelve (4095) for any other scale. Pure, any thread. */
uint32_t tuneScaleMask (int root, int scale) noexcept;

/** The note TUNE steers a pitch (a fractional MIDI number) to: the nearest
    note within six semitones whose pitch class is in the mask (bit k = pitch
    class k; of two equally near, the lower), unless the held note (-1 for
    none) is allowed and no more than the tolerance farther away than that
    one. -1 when the mask allows nothing. Pure, any thread. */
int snapToScale (double pitch, uint32_t mask, int hold, double tolerance) noexcept;
} // namespace kobu

namespace kobu::fx
{
/** One effect parameter. `value` is written by the message thread (the
    editor, the project loader); `smoothed` only by the audio thread, which
    moves it toward `value` once per block. */
struct SlotParam
{
    Relaxed<float> value { 0.0f };
    Relaxed<float> smoothed { 0.0f };
};

/** One insert slot: a kind, a bypass switch and eight parameters, of which
    the kind uses the first `fxParamSpecs (kind).count`. */
struct Slot
{
    Relaxed<int32_t> kind { FxNone };
    Relaxed<bool> bypass { false };
    SlotParam params[8];

    /** Message thread: stores the kind after everything written before it. */
    void publishKind (int32_t k) noexcept
    {
        std::atomic_thread_fence (std::memory_order_release);
        kind = k;
    }

    /** Audio thread: the kind, with every write made before it visible. */
    int32_t acquireKind() const noexcept
    {
        const int32_t k = kind.load();
        std::atomic_thread_fence (std::memory_order_acquire);
        return k;
    }
};

/** A channel's insert chain settings: six slots, the order they run in, and
    what the audio thread reports back.

    The message thread writes kinds, bypass, parameter values and the order
    word; the audio thread reads them once per block and writes `smoothed`,
    `meter`, `note` and `latency`. Every shared field is one atomic word, so
    nothing is ever torn and no one waits. A kind is published after its
    parameters (release) and read before them (acquire), so the audio thread
    never starts a kind with another kind's settings:

        rack.setKind (2, FxComp);              // message thread
        rack.slots[2].params[0].value = -24.0f; // THRESH, reaches the sound
                                                // through block smoothing */
struct Rack
{
    static constexpr int kSlots = 6;
    static constexpr uint32_t kIdentityOrder = 0543210; // field i (3 bits) names the slot at position i

    Slot slots[kSlots];
    Relaxed<uint32_t> order { kIdentityOrder };
    Relaxed<float> meter[kSlots];                    ///< by position: COMP gain reduction (dB, <= 0), TUNE cents
    Relaxed<int32_t> note[kSlots] = { -1, -1, -1, -1, -1, -1 }; ///< by position: TUNE's target note or -1
    Relaxed<int32_t> latency { 0 };                  ///< samples of latency of the audible TUNE effects
    /** By position: a TUNE effect that found all four of the engine's TUNE
        instances taken, so it passes its input unprocessed for now. */
    Relaxed<bool> noInstance[kSlots] = {};

    /** Message thread. Empties the slot at `position` (0..5, else ignored) and
        gives it `kind` (0..7) with that kind's default parameters, the unused
        ones 0, and bypass off. Kind 0 empties the slot. */
    void setKind (int position, int kind) noexcept;

    /** Message thread. Moves the slot at display position `from` to `to` (both
        0..5 and different, else ignored); the slots between shift by one
        toward `from`. The slot keeps its settings and its audio state. */
    void moveSlot (int from, int to) noexcept;

    /** Takes six stored slots in chain order: the order becomes the identity
        and slot i lands at position i. The stores are ordered so the audio
        thread never runs a slot of one kind with another kind's settings. */
    void loadSlots (const std::array<SessionData::Player::InsertSlot, kSlots>& from) noexcept;

    /** The slot at chain position p (0..5). */
    int unitAt (int p) const noexcept { return (int) ((order.load() >> (3 * p)) & 7u); }
};

/** True when `order` maps the six positions onto the six slots one to one. */
bool isValidOrder (uint32_t order) noexcept;
} // namespace kobu::fx
