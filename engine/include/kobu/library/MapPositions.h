#pragma once

#include <vector>

namespace kobu::library
{
/** What places one sample on the samples map: its measured brightness and
    drive, each 0..1 or -1 when it has no value, and how sure the brightness is. */
struct MapTraits
{
    float brightness = -1.0f;
    float drive = -1.0f;
    float confidence = 0.0f;
};

/** Where a sample sits on the map: x and y 0..1, or both -1 when it is not placed. */
struct MapPosition
{
    float x = -1.0f;
    float y = -1.0f;
    float confidence = 0.0f;
};

/** One position per sample, in the same order. Only samples with both traits
    0 or more are placed: x and y are the ranks of their brightness and drive
    among those samples (equal values share their average rank) over
    (count - 1), or 0.5 for a lone sample, so the map spreads evenly however
    the values bunch. The others get -1, -1. The confidence is copied. Pure. */
std::vector<MapPosition> mapPositions (const std::vector<MapTraits>& traits);
} // namespace kobu::library
