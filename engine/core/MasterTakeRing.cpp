/*
 * Passes stereo frames from one writer to one reader through a ring of atomic indices. Each side
 * publishes its own index with release and loads the other's with acquire, so frames are copied
 * before they count as written or free. A requested stop is confirmed by the next write, and the
 * reader then drains the rest with a fade-out.
 */
#include "kobu/MasterTakeRing.h"

#include <algorithm>

namespace kobu
{
void MasterTakeRing::write (const float* left, const float* right, int count) noexcept
{
    const int32_t s = state.load (std::memory_order_acquire);
    if (s == StopRequested)
    {
        state.store (Stopped, std::memory_order_release);
        return;
    }
    if (s != Recording || count <= 0)
        return;
    const int64_t w = writeIndex.load (std::memory_order_relaxed);
    const int64_t used = w - readIndex.load (std::memory_order_acquire);
    // A block goes in whole or not at all, so a full ring loses the new frames and never
    // overwrites unread ones.
    if (left == nullptr || right == nullptr || kCapacity - used < count)
    {
        dropped.fetch_add (count, std::memory_order_acq_rel);
        return;
    }
    for (int i = 0; i < count; ++i)
        frames[(size_t) ((w + i) & kMask)] = { left[i], right[i] };
    writeIndex.store (w + count, std::memory_order_release);
    written.fetch_add (count, std::memory_order_acq_rel);
}

int MasterTakeReader::read (MasterTakeRing& ring, float* left, float* right, int maxFrames, bool& finished) noexcept
{
    // The state first: frames appended before a confirmed stop are then all
    // visible in the write index read after it.
    const int32_t s = ring.state.load (std::memory_order_acquire);
    const int64_t a = ring.available();
    const int64_t fade = std::max (1, fadeFrames);
    // Until the stop, the newest fade frames are held back, since they may yet need the fade-out.
    int64_t take = s == MasterTakeRing::Stopped ? a : (a > fade ? a - fade : 0);
    take = std::min<int64_t> (take, std::max (0, maxFrames));

    const int64_t r = ring.readIndex.load (std::memory_order_relaxed);
    for (int64_t j = 0; j < take; ++j)
    {
        const auto& f = ring.frames[(size_t) ((r + j) & MasterTakeRing::kMask)];
        double g = framesRead + j < fade ? (double) (framesRead + j) / (double) fade : 1.0;
        // The gain reaches 0 on the last frame: with a fade of 4 the last four gains are 0.75,
        // 0.5, 0.25 and 0.
        if (s == MasterTakeRing::Stopped && fade >= a - j)
            g *= (double) (a - j - 1) / (double) fade;
        left[j] = (float) (f.left * g);
        right[j] = (float) (f.right * g);
    }
    ring.readIndex.store (r + take, std::memory_order_release);
    framesRead += take;
    finished = s == MasterTakeRing::Stopped && take == a;
    return (int) take;
}
} // namespace kobu
