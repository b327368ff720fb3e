#pragma once

#include "kobu/PlayerState.h"
#include "kobu/StripCommand.h"

#include <cstdint>

namespace kobu
{
class Transport;

/** The eight-pad engine of KIT strips. Silent until kits can be loaded. */
class KitEngine
{
public:
    void prepare (double) noexcept {}
    bool isSounding() const noexcept { return false; }
    void releaseAll() noexcept {}
    void adoptKits (PlayerState&) noexcept {}
    void updatePadMask (PlayerState&, bool, int, int) noexcept {}

    /** Renders n frames into the main pair (and the key and aux pairs when
        given); silence today. */
    void render (PlayerState&, Transport&, double, const InstrumentEvent*, int, float* left, float* right,
                 float* keyL, float* keyR, int n, float* auxL, float* auxR, const float*) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = right[i] = 0.0f;
            if (keyL != nullptr)
                keyL[i] = keyR[i] = 0.0f;
            if (auxL != nullptr)
                auxL[i] = auxR[i] = 0.0f;
        }
        auxSounded = false;
        kickSounded = false;
    }

    /** The pad mask in effect at a frame of the block (bit per pad). */
    uint8_t padMaskAt (int) const noexcept { return 0xFF; }

    bool auxSounded = false;
    bool kickSounded = false;
};
} // namespace kobu
