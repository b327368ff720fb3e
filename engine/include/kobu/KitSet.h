#pragma once

#include "kobu/SampleData.h"

#include <array>
#include <memory>

namespace kobu
{
/** The eight pad samples of a kit, in pad order: kick, snare, clap, closed
    hat, open hat, perc, tom, cymbal. An empty pointer is an empty pad. Made
    on the message thread and shared read-only through shared pointers to
    const; never changed after it is handed over. */
struct KitSet
{
    std::array<std::shared_ptr<const SampleData>, 8> pads;
};
} // namespace kobu
