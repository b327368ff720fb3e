#pragma once

#include "kobu/IStretcher.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kobu::test
{
/** A stretcher of a given latency that follows its settings' speed: output
    frame k (after `latencyFrames` silent ones) is input frame floor(k x
    speedRatio()). It takes input only while less than 1024 output frames
    wait, so a player's input runs just ahead of its output as it would with
    a spectral stretcher. Reports the format it is given. */
class RatioStretcher final : public IStretcher
{
public:
    explicit RatioStretcher (StretchFormat f, int latencyFrames = 0)
        : IStretcher (f, f.sampleRate)
        , lat (latencyFrames)
        , l ((size_t) kSize)
        , r ((size_t) kSize)
    {
        reset();
    }

    void reset() noexcept override
    {
        written = 0;
        produced = 0;
        silent = lat;
    }
    void prime (float*, float*, int) noexcept override { }
    void setSettings (const StretchSettings& s) noexcept override { speed = std::max (1e-6, s.speedRatio()); }
    int32_t inputWanted() const noexcept override
    {
        return std::clamp ((int32_t) std::ceil (1024.0 * speed) + 1, 1, 4096);
    }
    int32_t outputAvailable() const noexcept override
    {
        const double n = std::floor ((double) written / speed) - (double) produced;
        return silent + (int32_t) std::clamp (n, 0.0, 1e6);
    }
    int32_t inputLatency() const noexcept override { return 0; }
    int32_t outputLatency() const noexcept override { return lat; }
    int32_t outputForInput (int32_t n) const noexcept override { return (int32_t) std::floor (n / speed); }
    int32_t inputForOutput (int32_t n) const noexcept override { return (int32_t) std::ceil (n * speed); }
    double inputPerOutput() const noexcept override { return speed; }
    int32_t bufferedInput() const noexcept override { return 0; }
    int32_t pushInput (const float* L, const float* R, int32_t n) noexcept override
    {
        if (L == nullptr || R == nullptr || n <= 0 || outputAvailable() >= 1024)
            return 0;
        n = std::min (n, 4096);
        for (int32_t i = 0; i < n; ++i, ++written)
        {
            l[(size_t) (written % kSize)] = L[i];
            r[(size_t) (written % kSize)] = R[i];
        }
        return n;
    }
    int32_t pullOutput (float* L, float* R, int32_t n) noexcept override
    {
        n = std::min (n, outputAvailable());
        for (int32_t i = 0; i < n; ++i)
        {
            if (silent > 0)
            {
                --silent;
                L[i] = R[i] = 0.0f;
                continue;
            }
            const auto at = (int64_t) std::floor ((double) produced++ * speed);
            L[i] = l[(size_t) (at % kSize)];
            R[i] = r[(size_t) (at % kSize)];
        }
        return std::max (0, n);
    }

private:
    static constexpr int64_t kSize = 1 << 16;
    int32_t lat;
    double speed = 1.0;
    std::vector<float> l, r;
    int64_t written = 0, produced = 0;
    int32_t silent = 0;
};
} // namespace kobu::test
