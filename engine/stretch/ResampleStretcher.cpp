/*
 * Changes pitch and speed by reading a ring of input at a fractional position that advances by
 * ratio input frames per output frame. Pushed frames land at writeCount, and pullOutput
 * interpolates around readPos, with a cubic at low ratios and a windowed sinc above kSincAbove.
 * Both positions are absolute frame numbers, masked to a slot on access, and both are lowered
 * together now and then so they stay small. pushInput does not check for unread frames, so the
 * caller should offer no more than inputWanted asks for.
 */
#include "kobu/ResampleStretcher.h"

#include "kobu/SincKernel.h"
#include "kobu/dsp/CubicInterpolate.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
ResampleStretcher::ResampleStretcher (int sampleRate, const StretchSettings& s)
    : IStretcher (makeStretchFormat (sampleRate, s), sampleRate), ringL ((size_t) kRingSize, 0.0f),
      ringR ((size_t) kRingSize, 0.0f)
{
    setSettings (s);
}

void ResampleStretcher::setSettings (const StretchSettings& s) noexcept
{
    const double t = std::fabs (s.timeRatio) < 1e-9 ? 1.0 : s.timeRatio;
    // Input frames per output frame. A time ratio near 0 counts as 1, and a NaN, which clamp lets
    // through, becomes 1 below.
    ratio = std::clamp (s.pitchFactor / t, 1.0 / 64.0, 64.0);
    if (! std::isfinite (ratio))
        ratio = 1.0;
    // Frames kept back on each side of the read position. The cubic reaches two frames ahead and
    // gets 3; at ratio 1.5 the sinc reaches 16.5, giving 17 + 1 = 18.
    halfWidth = ratio > kSincAbove ? (int64_t) std::ceil (sincHalfWidth (ratio)) + 1 : 3;
}

// The ring is not cleared: with both positions at 0 nothing counts as held, and new frames
// overwrite the old ones.
void ResampleStretcher::reset() noexcept
{
    writeCount = 0;
    readPos = 0.0;
}

int64_t ResampleStretcher::held() const noexcept
{
    const auto readFrame = std::max ((int64_t) std::floor (readPos), (int64_t) 0);
    return std::max (writeCount - readFrame, (int64_t) 0);
}

int32_t ResampleStretcher::inputWanted() const noexcept
{
    // Above a ratio of about 4 a read of 4096 outputs spans more input than
    // the ring holds; ask only for what fits beside the frames the read window
    // still needs, so unread input is never overwritten.
    const int64_t target
        = std::min ((int64_t) std::ceil (ratio * 4096.0) + halfWidth, kRingSize - 2 * halfWidth);
    const int64_t h = held();
    return h < target ? (int32_t) std::min<int64_t> (target - h, 4096) : 0;
}

int32_t ResampleStretcher::outputAvailable() const noexcept
{
    // The newest halfWidth frames only serve as the right side of a read. With 10 frames held at
    // ratio 1, 7 outputs are ready, and the last one, at position 6, reads up to frame 8.
    const int64_t a = held() - halfWidth;
    return a <= 0 ? 0 : (int32_t) ((double) a / ratio);
}

int32_t ResampleStretcher::outputForInput (int32_t n) const noexcept
{
    return n <= 0 ? 0 : (int32_t) ((double) n / ratio);
}

int32_t ResampleStretcher::inputForOutput (int32_t n) const noexcept
{
    return n <= 0 ? 0 : (int32_t) ((double) n * ratio);
}

int32_t ResampleStretcher::bufferedInput() const noexcept
{
    return (int32_t) std::min<int64_t> (held(), kRingSize);
}

int32_t ResampleStretcher::pushInput (const float* L, const float* R, int32_t n) noexcept
{
    if (L == nullptr || R == nullptr || n <= 0)
        return 0;
    const int32_t m = std::min (n, 4096);
    for (int32_t i = 0; i < m; ++i)
    {
        // The mask replaces a modulo and needs a ring size that is a power of two.
        const auto slot = (size_t) ((writeCount + i) & (kRingSize - 1));
        ringL[slot] = L[i];
        ringR[slot] = R[i];
    }
    writeCount += m;

    // 2^20 is a multiple of the ring size: every frame keeps its slot. The read
    // window must not reach below frame 0 afterwards (frames there read as the
    // first frame), so the read position keeps a margin of the widest window.
    if (writeCount >= kRebase && (int64_t) std::floor (readPos) >= kRebase + kRebaseMargin)
    {
        // Both positions drop by the same amount, so held() and the fraction of readPos are
        // unchanged.
        writeCount -= kRebase;
        readPos -= (double) kRebase;
    }
    return m;
}

float ResampleStretcher::frame (const std::vector<float>& ring, int64_t k) const noexcept
{
    return ring[k < 0 ? 0 : (size_t) (k & (kRingSize - 1))];
}

int32_t ResampleStretcher::pullOutput (float* L, float* R, int32_t n) noexcept
{
    if (L == nullptr || R == nullptr || n <= 0)
        return 0;
    const int32_t count = std::min (n, outputAvailable());
    const bool sinc = ratio > kSincAbove;
    const double w = sincHalfWidth (ratio);
    constexpr int64_t mask = kRingSize - 1;

    for (int32_t i = 0; i < count; ++i)
    {
        const double p = readPos;
        if (sinc)
        {
            const auto first = (int64_t) std::ceil (p - w);
            const auto last = (int64_t) std::floor (p + w);
            StereoSample s;
            // The fast read needs the window in one unbroken run of slots. Its base is the frame
            // number that slot 0 stands for: a window starting at frame kRingSize + 5 has base
            // kRingSize. Windows that wrap or begin before frame 0 take the ring read.
            if (first >= 0 && (first & mask) + (last - first) < kRingSize)
                s = sincReadStereo (ringL.data(), ringR.data(), first - (first & mask), p, ratio);
            else
                s = sincReadRing (ringL.data(), ringR.data(), kRingSize, p, ratio);
            L[i] = s.left;
            R[i] = s.right;
        }
        else
        {
            // floor rather than a cast, and f stays between 0 and 1 as the cubic expects between
            // its two middle points.
            const auto g = (int64_t) std::floor (p);
            const auto f = (float) (p - (double) g);
            L[i] = cubicInterpolate (frame (ringL, g - 1), frame (ringL, g), frame (ringL, g + 1),
                                     frame (ringL, g + 2), f);
            R[i] = cubicInterpolate (frame (ringR, g - 1), frame (ringR, g), frame (ringR, g + 1),
                                     frame (ringR, g + 2), f);
        }
        readPos += ratio;
    }
    return count;
}
} // namespace kobu
