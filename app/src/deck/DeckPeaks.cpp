/*
 * Reduces a track's samples to one normalised peak per chunk and answers time spans from those,
 * and caches peaks per screen column from a caller's source. peaksFor shares one overview per
 * sample through a registry that owns nothing, so overviews live as long as their holders.
 * ColumnPeaks works apart from it: get sizes the cache for the asked width and length, and
 * fillBlock asks the source on the first touch of a block.
 */
#include "deck/DeckPeaks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kobu::ui::deck
{
namespace
{
// Both pointers are weak, so the registry keeps neither a track nor its overview in memory.
struct Entry
{
    std::weak_ptr<const SampleData> sample;
    std::weak_ptr<Peaks> peaks;
};

std::shared_ptr<Peaks> buildPeaks (const SampleData& s)
{
    auto p = std::make_shared<Peaks>();
    p->sampleRate = s.sampleRate > 0.0f ? (double) s.sampleRate : 48000.0;
    p->frames = s.frames;
    // Both channels when they match, else the left alone (a track decoded to
    // one channel leaves the right empty).
    const auto frames = std::min ((size_t) std::max (s.frames, 0), s.left.size());
    const bool both = s.right.size() == s.left.size();
    // Rounds up so a partial last chunk counts: 65 frames give (65 + 63) / 64 = 2 chunks.
    const size_t chunks = (frames + Peaks::kChunk - 1) / Peaks::kChunk;
    p->values.assign (chunks, 0.0f);
    float loudest = 0.0f;
    for (size_t k = 0; k < chunks; ++k)
    {
        const size_t end = std::min (k * Peaks::kChunk + Peaks::kChunk, frames);
        float m = 0.0f;
        for (size_t i = k * Peaks::kChunk; i < end; ++i)
        {
            m = std::max (m, std::abs (s.left[i]));
            if (both)
                m = std::max (m, std::abs (s.right[i]));
        }
        p->values[k] = m;
        loudest = std::max (loudest, m);
    }
    // A silent track skips this, which avoids a division by zero and leaves the gain at 1.
    if (loudest > 0.0f)
    {
        for (auto& v : p->values)
            v /= loudest;
        p->gain = 1.0f / loudest;
    }
    return p;
}
} // namespace

float Peaks::maxIn (double t0, double t1) const noexcept
{
    const auto n = (int64_t) values.size();
    // Written as a negated comparison so that NaN also ends here; the test on t0 below does the
    // same.
    if (n == 0 || ! (t1 > 0.0))
        return 0.0f;
    const double length = sampleRate > 0.0 ? (double) frames / sampleRate : 0.0;
    if (! (t0 < length))
        return 0.0f;
    const double chunk = (double) kChunk / sampleRate;
    const auto clampIndex = [] (double x, int64_t lo, int64_t hi) {
        // Comparing as doubles before the cast keeps huge values and NaN away from an undefined
        // conversion to an integer.
        if (! (x > (double) lo))
            return lo;
        return x < (double) hi ? (int64_t) x : hi;
    };
    const int64_t first = clampIndex (std::floor (t0 / chunk), 0, n - 1);
    // At least one chunk is read, even for a span of no length: with chunks of one second, 3.5 to
    // 3.5 reads chunk 3, and 0 to 1.5 reads chunks 0 and 1.
    const int64_t end = clampIndex (std::ceil (t1 / chunk), first + 1, n);
    float m = 0.0f;
    for (int64_t i = first; i < end; ++i)
        m = std::max (m, values[(size_t) i]);
    return m;
}

std::shared_ptr<Peaks> peaksFor (const std::shared_ptr<const SampleData>& sample)
{
    if (sample == nullptr || sample->frames <= 0)
        return nullptr;
    static std::map<const SampleData*, Entry> registry;
    // Dead entries go before the lookup: the keys are bare addresses, and a new sample may sit
    // where a freed one was.
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.sample.expired() ? registry.erase (it) : std::next (it);

    const auto found = registry.find (sample.get());
    if (found != registry.end())
        if (auto peaks = found->second.peaks.lock())
            if (found->second.sample.lock() == sample)
                return peaks;

    auto peaks = buildPeaks (*sample);
    registry[sample.get()] = Entry { sample, peaks };
    return peaks;
}

// --- the column cache --------------------------------------------------------------------

bool ColumnPeaks::get (int column, double newColumnFrames, int newFrames, float& value)
{
    value = 0.0f;
    if (! source || ! (newColumnFrames > 0.0) || newFrames < 1 || column < 0)
        return false;
    if (std::abs (newColumnFrames - columnFrames) > 1e-9 || newFrames != frames)
    {
        reset();
        columnFrames = newColumnFrames;
        frames = newFrames;
        const double n = std::ceil ((double) frames / columnFrames);
        const auto count = (size_t) std::min (n, (double) std::numeric_limits<int32_t>::max());
        values.assign (count, 0.0f);
        ready.assign (count, 0);
        blockDone.assign ((count + kBlock - 1) / kBlock, 0);
    }
    if ((size_t) column >= values.size())
        return false;
    // A block is asked for once, so a column that came back provisional stays so until the cache
    // is cleared.
    if (blockDone[(size_t) column / kBlock] == 0)
        fillBlock (column / kBlock * kBlock);
    value = values[(size_t) column];
    return ready[(size_t) column] != 0;
}

void ColumnPeaks::fillBlock (int first)
{
    const int count = (int) std::min<size_t> (values.size() - (size_t) first, (size_t) kBlock);
    const auto toFrame = [] (double x) {
        return x >= (double) std::numeric_limits<int32_t>::min() && x <= (double) std::numeric_limits<int32_t>::max()
            ? (int32_t) x
            : std::numeric_limits<int32_t>::min();
    };
    const int32_t startFrame = toFrame (std::floor (first * columnFrames));
    const int32_t endFrame = toFrame (std::min (std::floor ((first + count) * columnFrames), (double) frames));
    std::vector<float> minima ((size_t) count, 0.0f), maxima ((size_t) count, 0.0f);
    std::vector<unsigned char> flags ((size_t) count, 0);
    // Columns much narrower than a frame can leave a block without a whole frame: 256 columns of
    // 0.001 frames span 0 to 0. The source is then not called and the columns stay at 0 and not
    // ready.
    if (startFrame < endFrame)
        source (startFrame, endFrame, count, minima.data(), maxima.data(), flags.data());
    for (int i = 0; i < count; ++i)
    {
        values[(size_t) (first + i)] = std::max (std::abs (maxima[(size_t) i]), std::abs (minima[(size_t) i]));
        ready[(size_t) (first + i)] = flags[(size_t) i];
    }
    blockDone[(size_t) first / kBlock] = 1;
}

// Keeps the source and the key. With frames at 0 no valid request matches, so the next get sizes
// the cache again.
void ColumnPeaks::reset()
{
    values.clear();
    ready.clear();
    blockDone.clear();
    frames = 0;
    columnFrames = 0.0;
}

void ColumnPeaks::setSource (PeakSource&& s, uint64_t k)
{
    if (! s)
    {
        reset();
        source = nullptr;
        return;
    }
    // Under the same key the new function replaces the old one but the cached columns stay, so a
    // caller whose peaks change must pass a new key.
    if (k != key || ! source)
        reset();
    source = std::move (s);
    key = k;
}
} // namespace kobu::ui::deck
