#pragma once

#include "kobu/fx/Rack.h"

namespace kobu::fx
{
/** The processing state of one channel's insert chain. No effect units exist
    yet, so a chain never processes: process() reports false and no tail. */
class RackProcessor
{
public:
    void prepare (double, int) noexcept {}
    void reset() noexcept {}

    /** Runs the chain in place; false when no slot holds an effect. */
    bool process (const Rack&, float*, float*, int) noexcept
    {
        freshTail = false;
        tailLength = 0;
        return false;
    }

    bool freshTail = false;
    int tailLength = 0;
};
} // namespace kobu::fx
