#pragma once

#include "kobu/Relaxed.h"
#include "kobu/SessionData.h"
#include "kobu/SmoothedValue.h"

#include <cstdint>

namespace kobu
{
/** Insert effect kinds; 0 is an empty slot. */
enum FxKind : int32_t
{
    FxNone = 0, FxComp = 1, FxEq8 = 2, FxFlanger = 3, FxPhaser = 4, FxCrusher = 5, FxDoubler = 6, FxTune = 7
};

/** True for every kind but 0: a slot of kind 0 holds no effect. */
inline bool isFxKind (int kind) noexcept { return kind != FxNone; }
} // namespace kobu

namespace kobu::fx
{
/** A channel's insert chain settings: six units and the order they run in.
    The message thread writes kind, bypass, parameters and order; the audio
    thread reads them. */
struct Rack
{
    static constexpr int kSlots = 6;
    static constexpr uint32_t kIdentityOrder = 0543210; // field i (3 bits) names the unit at position i

    struct Unit
    {
        Relaxed<int32_t> kind { FxNone };
        Relaxed<bool> bypass { false };
        SmoothedValue params[8];
    };

    Unit units[kSlots];
    Relaxed<uint32_t> order { kIdentityOrder };
    int32_t first[kSlots] = { 0, 0, 0, 0, 0, 0 };
    int32_t second[kSlots] = { -1, -1, -1, -1, -1, -1 };

    /** Takes six stored slots in chain order: the order becomes the identity
        and slot i lands at position i. The stores are ordered so the audio
        thread never runs a unit of one kind with another kind's settings. */
    void loadSlots (const std::array<SessionData::Player::InsertSlot, kSlots>& slots) noexcept;

    /** The unit at chain position p. */
    int unitAt (int p) const noexcept { return (int) ((order.load() >> (3 * p)) & 7u); }
};
} // namespace kobu::fx
