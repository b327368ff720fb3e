#include "kobu/library/MapPositions.h"

#include <algorithm>
#include <numeric>

namespace kobu::library
{
namespace
{
/** The rank of each value among the values, ties taking their average rank,
    scaled by 1 / (count - 1); 0.5 for a single value. */
std::vector<float> scaledRanks (const std::vector<float>& values)
{
    const size_t n = values.size();
    std::vector<float> ranks (n, 0.5f);
    if (n < 2)
        return ranks;
    std::vector<size_t> order (n);
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return values[a] < values[b]; });
    const double scale = 1.0 / (double) (n - 1);
    for (size_t i = 0; i < n;)
    {
        size_t j = i + 1;
        while (j < n && ! (values[order[i]] < values[order[j]]))
            ++j;
        const double average = ((double) i + (double) (j - 1)) / 2.0;
        for (size_t k = i; k < j; ++k)
            ranks[order[k]] = (float) (average * scale);
        i = j;
    }
    return ranks;
}
} // namespace

std::vector<MapPosition> mapPositions (const std::vector<MapTraits>& traits)
{
    std::vector<MapPosition> out (traits.size());
    std::vector<size_t> placed;
    std::vector<float> brightness, drive;
    for (size_t i = 0; i < traits.size(); ++i)
    {
        out[i].confidence = traits[i].confidence;
        // A NaN fails both tests, so only real measurements are placed.
        if (traits[i].brightness >= 0.0f && traits[i].drive >= 0.0f)
        {
            placed.push_back (i);
            brightness.push_back (traits[i].brightness);
            drive.push_back (traits[i].drive);
        }
    }
    const auto x = scaledRanks (brightness);
    const auto y = scaledRanks (drive);
    for (size_t k = 0; k < placed.size(); ++k)
    {
        out[placed[k]].x = x[k];
        out[placed[k]].y = y[k];
    }
    return out;
}
} // namespace kobu::library
