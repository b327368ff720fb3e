#pragma once

#include "kobu/IStretcher.h"

#include <algorithm>
#include <vector>

namespace kobu::test
{
/** A stretcher that hands its input straight back with no latency: output
    frame k is input frame k, so a test can read sample positions off a
    player's output. It reports the format it is given (the Pitch engine's by
    default), so it can stand in for a spare of any engine. */
class PassThroughStretcher final : public IStretcher
{
public:
    explicit PassThroughStretcher (StretchFormat f = pitchFormat())
        : IStretcher (f, f.sampleRate)
        , l (16384)
        , r (16384)
    {
    }

    static StretchFormat pitchFormat()
    {
        StretchFormat f;
        f.sampleRate = 48000;
        f.engine = EnginePitch;
        return f;
    }

    void reset() noexcept override { count = head = 0; }
    void prime (float*, float*, int) noexcept override { }
    void setSettings (const StretchSettings&) noexcept override { }
    int32_t inputWanted() const noexcept override { return std::min (4096, 16384 - count); }
    int32_t outputAvailable() const noexcept override { return count; }
    int32_t inputLatency() const noexcept override { return 0; }
    int32_t outputLatency() const noexcept override { return 0; }
    int32_t outputForInput (int32_t n) const noexcept override { return std::max (0, n); }
    int32_t inputForOutput (int32_t n) const noexcept override { return std::max (0, n); }
    double inputPerOutput() const noexcept override { return 1.0; }
    int32_t bufferedInput() const noexcept override { return count; }
    int32_t pushInput (const float* L, const float* R, int32_t n) noexcept override
    {
        n = std::min (n, 16384 - count);
        for (int32_t i = 0; i < n; ++i, ++count)
        {
            l[(size_t) ((head + count) % 16384)] = L[i];
            r[(size_t) ((head + count) % 16384)] = R[i];
        }
        return n;
    }
    int32_t pullOutput (float* L, float* R, int32_t n) noexcept override
    {
        n = std::min (n, count);
        for (int32_t i = 0; i < n; ++i)
        {
            L[i] = l[(size_t) head];
            R[i] = r[(size_t) head];
            head = (head + 1) % 16384;
            --count;
        }
        return n;
    }

private:
    std::vector<float> l, r;
    int32_t count = 0, head = 0;
};
} // namespace kobu::test
