/*
 * Finds seven scale notes to play over a chord, as semitones above its root, and reads single
 * degrees out of such a scale. chordScale tries mode rows in an order of preference and takes the
 * first that contains the chord's tones; in a key where no row does, it builds the scale degree by
 * degree. chordDegreeOffset takes a finished scale and lets the chord's own third, fifth and
 * seventh override it.
 */
#include "kobu/harmony/ChordTrack.h"

#include "kobu/harmony/PitchClass.h"

#include <algorithm>

namespace kobu::harmony
{
namespace
{
// row indexes the table unchecked, so callers must test its range first.
std::array<bool, 12> rowPitchClasses (int32_t tonic, int row)
{
    std::array<bool, 12> marked {};
    for (const int32_t step : kChordScaleModes[(size_t) row])
        marked[(size_t) wrapPitchClass ((int64_t) tonic + step)] = true;
    return marked;
}

bool contains (const std::vector<int32_t>& values, int32_t v)
{
    return std::find (values.begin(), values.end(), v) != values.end();
}

// A row that fails leaves out untouched, so trying the next one needs no reset.
bool firstFittingRow (std::initializer_list<int> rows, int32_t tonic, int32_t root,
                      const std::vector<int32_t>& tones, std::array<int32_t, 7>& out)
{
    for (const int row : rows)
        if (modeScaleOverChord (tonic, row, root, tones, out))
            return true;
    return false;
}

// No row holds the chord: one degree at a time, a chord tone first, then a
// note of the key, then the highest candidate left.
std::array<int32_t, 7> scaleByDegrees (int32_t root, const std::vector<int32_t>& tones, const std::array<bool, 12>& keyPcs)
{
    static const std::vector<int32_t> groups[7] = { { 0 }, { 1, 2 }, { 3, 4 }, { 5, 6 }, { 6, 7, 8 }, { 8, 9 }, { 10, 11 } };
    std::array<int32_t, 7> out {};
    int32_t previous = -1;
    for (size_t d = 0; d < 7; ++d)
    {
        std::vector<int32_t> candidates;
        // Neighbouring groups share 6 and 8, and this test keeps the scale strictly rising. The
        // last entry of a group is above anything the group before can give, so candidates is
        // never empty.
        for (const int32_t c : groups[d])
            if (c > previous)
                candidates.push_back (c);
        int32_t choice = candidates.back();
        const auto tone = std::find_if (candidates.begin(), candidates.end(), [&] (int32_t c) { return contains (tones, c); });
        const auto inKey = std::find_if (candidates.begin(), candidates.end(),
                                         [&] (int32_t c) { return keyPcs[(size_t) wrapPitchClass ((int64_t) root + c)]; });
        // B major in C major: 1 is C, in the key; 4 is a chord tone; 5 is E; 7 is a chord tone; 8
        // and 10 are G and A. That gives 0 1 4 5 7 8 10.
        if (tone != candidates.end())
            choice = *tone;
        else if (inKey != candidates.end())
            choice = *inKey;
        out[d] = choice;
        previous = choice;
    }
    return out;
}
} // namespace

bool modeScaleOverChord (int32_t tonic, int row, int32_t root, const std::vector<int32_t>& tones,
                         std::array<int32_t, 7>& out)
{
    const auto marked = rowPitchClasses (tonic, row);
    for (const int32_t tone : tones)
        if (! marked[(size_t) wrapPitchClass ((int64_t) root + tone)])
            return false;
    const auto& steps = kChordScaleModes[(size_t) row];
    for (size_t i = 0; i < 7; ++i)
        out[i] = wrapPitchClass ((int64_t) steps[i] + tonic - root);
    // The row starts at the tonic, not at the chord root. C Ionian over A gives 3 5 7 8 10 0 2
    // before sorting, and 0 2 3 5 7 8 10 after.
    std::sort (out.begin(), out.end());
    return true;
}

std::array<int32_t, 7> chordScale (int32_t root, std::string_view quality, const Key& key, int row)
{
    const auto tones = chordToneIntervals (quality);
    const int32_t r = wrapPitchClass (root);
    std::array<int32_t, 7> out {};
    if (key.tonic < 0)
    {
        // Without a key the chord root serves as tonic and the requested row is ignored.
        if (firstFittingRow ({ 0, 4, 1, 5, 2, 3, 7, 8, 6 }, r, r, tones, out))
            return out;
        return kChordScaleModes[0];
    }
    const int32_t k = wrapPitchClass (key.tonic);
    // The cast turns a negative row into a huge number, so one comparison rejects both ends.
    if ((unsigned) row < kChordScaleModes.size())
    {
        if (modeScaleOverChord (k, row, r, tones, out))
            return out;
        // Row 2 has a second chance in row 8 on the same tonic before the general order below
        // takes over.
        if (row == 2 && modeScaleOverChord (k, 8, r, tones, out))
            return out;
    }
    const bool fits = key.isMinor() ? firstFittingRow ({ 5, 1, 2, 7, 0, 4, 3, 8, 6 }, k, r, tones, out)
                                    : firstFittingRow ({ 0, 4, 3, 5, 1, 2, 7, 8, 6 }, k, r, tones, out);
    if (fits)
        return out;
    return scaleByDegrees (r, tones, rowPitchClasses (k, keyScaleRow (key)));
}

int32_t chordDegreeOffset (int degree, std::string_view quality, const std::array<int32_t, 7>& scale)
{
    const auto tones = chordToneIntervals (quality);
    // The order of options decides when a chord holds several of them: for degree 3 a major third
    // wins over a minor one, and 5 or 2 stands in for a suspended third.
    const auto firstTone = [&] (std::initializer_list<int32_t> options, int32_t otherwise) {
        for (const int32_t o : options)
            if (contains (tones, o))
                return o;
        return otherwise;
    };
    switch (degree)
    {
        case 1: return 0;
        case 2: return scale[1];
        case 3: return firstTone ({ 4, 3, 5, 2 }, scale[2]);
        case 4: return scale[3];
        case 5: return firstTone ({ 7, 6, 8 }, scale[4]);
        case 6: return scale[5];
        case 7: return firstTone ({ 10, 11 }, scale[6]);
        default: return 0;
    }
}
} // namespace kobu::harmony
