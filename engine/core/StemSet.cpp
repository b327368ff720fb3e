/*
 * Holds the separated stems of one sample, with a ready flag for each chunk and stored minimum and
 * maximum values for drawing. All arrays are allocated at construction and keep their size, so a
 * writer can fill them while readers look on. For each chunk the writer stores the stems, calls
 * computeChunkPeaks and then markChunkReady; readers check rangeReady before they touch stem data.
 * Until a range is ready, readPeaks shows the whole mix in its place.
 */
#include "kobu/StemSet.h"

#include "kobu/SampleData.h"

#include <algorithm>
#include <cmath>

namespace kobu::stems
{
namespace
{
int32_t chunkFramesAt (double rate) noexcept
{
    if (std::abs (rate - 44100.0) <= 1e-6)
        return kChunkFrames44;
    // A chunk lasts the same time at any rate, rounded up to a whole frame: 22050 Hz gives
    // 128992.5, so 128993.
    return (int32_t) std::ceil (rate / 44100.0 * (double) kChunkFrames44);
}
} // namespace

StemSet::StemSet (std::shared_ptr<const SampleData> s, bool loopIn)
    : sample (std::move (s))
    , loop (loopIn)
{
    double rate = 44100.0;
    if (sample != nullptr)
    {
        // The smaller of the stated frame count and the left channel's length, so reading left
        // below frames stays within its data.
        frames = std::max (0,
            (int32_t) std::min<std::size_t> ((std::size_t) std::max (0, sample->frames), sample->left.size()));
        if (sample->sampleRate > 0.0f)
            rate = sample->sampleRate;
    }
    chunkFrames = std::max (1, chunkFramesAt (rate));
    // Rounded up, so a short last chunk counts: 600000 frames in chunks of 257985 make 3.
    chunkCount = frames == 0 ? 0 : (int32_t) (((int64_t) frames + chunkFrames - 1) / chunkFrames);
    const auto n = (std::size_t) std::max (frames, 1);
    for (auto& pair : stems)
        for (auto& channel : pair)
            channel = std::make_unique<float[]> (n);
    chunkReady = std::make_unique<std::atomic<uint8_t>[]> ((std::size_t) std::max (chunkCount, 1));
    for (int i = 0; i < std::max (chunkCount, 1); ++i)
        chunkReady[(std::size_t) i].store (0, std::memory_order_relaxed);
    peakBlocks = (int32_t) (((int64_t) frames + kPeakBlockFrames - 1) / kPeakBlockFrames);
    // For each of 16 selections, a minimum and a maximum per block. The array starts zeroed, so a
    // block not computed yet reads as 0.
    peaks = std::make_unique<float[]> ((std::size_t) 16 * (std::size_t) std::max (peakBlocks, 1) * 2);
}

StemSet::~StemSet() = default;

bool StemSet::isComplete() const noexcept
{
    return readyChunks.load (std::memory_order_acquire) >= chunkCount;
}

bool StemSet::rangeReady (int from, int to) const noexcept
{
    const int a = std::max (from, 0);
    const int b = std::min (to, frames);
    if (a >= b)
        return true;
    // The end is exclusive, hence b - 1: a range ending at 515970, where chunk 2 starts, needs
    // only chunk 1 as its last.
    for (int c = chunkOf (a), last = chunkOf (b - 1); c <= last; ++c)
        if (chunkReady[(std::size_t) c].load (std::memory_order_acquire) == 0)
            return false;
    return true;
}

void StemSet::markChunkReady (int chunk) noexcept
{
    if (chunk < 0 || chunk >= chunkCount)
        return;
    // The release store pairs with the acquire load in rangeReady: whoever sees the flag also sees
    // the stems and peaks written before it. Mark each chunk once, as the counter goes up on every
    // call.
    chunkReady[(std::size_t) chunk].store (1, std::memory_order_release);
    readyChunks.fetch_add (1, std::memory_order_acq_rel);
}

const float* StemSet::sampleChannel (int c) const noexcept
{
    if (sample == nullptr)
        return nullptr;
    return c == 0 ? sample->left.data() : sample->right.data();
}

float StemSet::mixSample (int selection, int frame) const noexcept
{
    if (frame < 0 || frame >= frames)
        return 0.0f;
    const StemGains g = stemGains (selection);
    const auto f = (std::size_t) frame;
    float v = 0.0f;
    // A gain of zero skips the read, so selection 0, whose stem gains are all zero, never touches
    // stems that may still be in the making.
    if (g.mix != 0.0f)
    {
        const float l = sample->left[f];
        // Where the right channel is shorter, the left one stands in for it.
        const float r = f < sample->right.size() ? sample->right[f] : l;
        v += g.mix * (l + r);
    }
    const float gains[3] = { g.drums, g.bass, g.vocals };
    for (int s = 0; s < 3; ++s)
        if (gains[s] != 0.0f)
            v += gains[s] * (stems[s][0][f] + stems[s][1][f]);
    return v * 0.5f;
}

void StemSet::computeBlockPeaks (int block, int fromSelection, int toSelection) noexcept
{
    if (block < 0 || block >= peakBlocks)
        return;
    const int a = block * kPeakBlockFrames;
    const int b = std::min (frames, a + kPeakBlockFrames);
    for (int sel = std::max (fromSelection, 0); sel < std::min (toSelection, 16); ++sel)
    {
        float lo = 0.0f, hi = 0.0f;
        for (int p = a; p < b; ++p)
        {
            const float v = mixSample (sel, p);
            // Starting from the first frame rather than from 0 keeps a block of values all above
            // zero from getting a minimum of 0.
            if (p == a)
                lo = hi = v;
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }
        const auto at = ((std::size_t) sel * (std::size_t) peakBlocks + (std::size_t) block) * 2;
        peaks[at] = lo;
        peaks[at + 1] = hi;
    }
}

void StemSet::computeMixPeaks() noexcept
{
    if (mixPeaksDone.load (std::memory_order_acquire))
        return;
    for (int b = 0; b < peakBlocks; ++b)
        computeBlockPeaks (b, 0, 1);
    mixPeaksDone.store (true, std::memory_order_release);
}

void StemSet::computeChunkPeaks (int chunk) noexcept
{
    if (chunk < 0 || chunk >= chunkCount)
        return;
    const int64_t end = std::min<int64_t> (frames, ((int64_t) chunk + 1) * chunkFrames);
    for (int block = (int) ((int64_t) chunk * chunkFrames / kPeakBlockFrames);
         (int64_t) block * kPeakBlockFrames < end; ++block)
    {
        const int a = block * kPeakBlockFrames;
        const int b = std::min (frames, a + kPeakBlockFrames);
        bool ready = true;
        // A block across a border is computed with whichever of its chunks comes last. The chunk
        // being handled is not checked, because its flag is set only after its peaks are stored.
        for (int c = chunkOf (a); c <= chunkOf (b - 1); ++c)
            if (c != chunk && chunkReady[(std::size_t) c].load (std::memory_order_acquire) == 0)
                ready = false;
        if (ready)
            computeBlockPeaks (block, 1, 16);
    }
}

int StemSet::readPeaks (int selection, int from, int to, int columns, float* outMin, float* outMax,
    uint8_t* outReady) const noexcept
{
    if (columns < 1 || outMin == nullptr || outMax == nullptr)
        return 0;
    // All four bits set sounds the same as none, the whole mix, so 15 shares the peaks of
    // selection 0 and needs no stems.
    int sel = selection & 15;
    if (sel == 15)
        sel = 0;
    const int a = std::max (from, 0);
    const int b = std::min (to, frames);
    const double w = a < b ? (double) (b - a) / (double) columns : 0.0;
    const bool mixDone = mixPeaksDone.load (std::memory_order_acquire);
    int readyCount = 0;

    for (int i = 0; i < columns; ++i)
    {
        int c0 = a, c1 = a;
        if (a < b)
        {
            c0 = a + (int) std::floor ((double) i * w);
            // Gives each column at least one frame when there are more columns than frames: 3
            // frames over 6 columns have w = 0.5, and columns 0 and 1 both show frame 0.
            c1 = std::max (c0 + 1, std::min (a + (int) std::floor ((double) (i + 1) * w), b));
            c0 = std::min (c0, b);
            c1 = std::min (c1, b);
        }
        const bool empty = c0 >= c1;
        const bool ready = sel == 0 || (! empty && rangeReady (c0, c1));
        const int s = ready ? sel : 0;
        float lo = 0.0f, hi = 0.0f;
        bool any = false;
        const auto take = [&] (float l, float h)
        {
            lo = any ? std::min (lo, l) : l;
            hi = any ? std::max (hi, h) : h;
            any = true;
        };
        // A selection other than 0 gets here only if its range is ready, so its whole blocks have
        // stored peaks. The mix has them once computeMixPeaks is done; before that, every frame is
        // computed.
        const bool useBlocks = s != 0 || mixDone;
        int p = c0;
        while (p < c1)
        {
            if (useBlocks && p % kPeakBlockFrames == 0 && p + kPeakBlockFrames <= c1)
            {
                const auto at
                    = ((std::size_t) s * (std::size_t) peakBlocks + (std::size_t) (p / kPeakBlockFrames)) * 2;
                take (peaks[at], peaks[at + 1]);
                p += kPeakBlockFrames;
                continue;
            }
            const float v = mixSample (s, p);
            take (v, v);
            ++p;
        }
        outMin[i] = lo;
        outMax[i] = hi;
        if (outReady != nullptr)
            outReady[i] = ready ? 1 : 0;
        readyCount += ready ? 1 : 0;
    }
    return readyCount;
}
} // namespace kobu::stems
