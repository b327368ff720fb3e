#include "BandFollowing.h"

#include "common/SharedRoutines.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kobu
{
namespace
{
using Onset = std::pair<long long, long long>;

/** The distinct onsets of the notes that start before the length, sorted. */
std::vector<Onset> onsetsOf (const std::vector<Note>& notes, double length)
{
    std::vector<Onset> out;
    out.reserve (notes.size());
    for (const auto& n : notes)
        if (n.start < length - 1e-9)
            out.emplace_back (std::llround (n.start * 1e6), std::llround (n.length * 1e6));
    std::sort (out.begin(), out.end());
    out.erase (std::unique (out.begin(), out.end()), out.end());
    return out;
}
} // namespace

bool sameRhythm (const std::vector<Note>& now, const std::vector<Note>& before, double length, int& onsets)
{
    const auto a = onsetsOf (now, length), b = onsetsOf (before, length);
    onsets = (int) a.size();
    return a == b;
}

KeyFollow followKeyShift (const float pitch[24], const bool moves[24], int held, int oldTonic, int newTonic,
                          const int base[24])
{
    KeyFollow out;
    int shift = (int) (((long long) newTonic - oldTonic) % 12);
    if (shift >= 7)
        shift -= 12;
    if (shift < -6)
        shift += 12;
    out.shift = shift;
    out.tonic = (newTonic % 12 + 12) % 12;
    for (int j = 0; j < 24; ++j)
    {
        if (j == held)
            out.pitch[(size_t) j] = 0.0f;
        else if (! moves[j])
            out.pitch[(size_t) j] = pitch[j];
        else
            out.pitch[(size_t) j] = foldShift (pitch[j], shift, base[j]);
    }
    return out;
}
} // namespace kobu
