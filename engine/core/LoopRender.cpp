/*
 * Renders a region of a sample through a stretcher into a finished loop that can be repeated
 * without a click. The region is fed round and round; output from the latency and the first pass
 * is thrown away, the second pass becomes the loop, and the start of the third is kept as a
 * continuation. That continuation is then blended into the loop's first frames where the two match
 * best. The render returns null when the request is unfit, has gone stale or is told to stop, or
 * when the stretcher stalls.
 */
#include "kobu/LoopRender.h"

#include "kobu/SampleData.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kobu
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
// The most frames moved in one push or pull, and also the longest continuation kept for the seam
// search.
constexpr int kChunk = 4096;
constexpr int kSeamWindow = 480;
constexpr int kSeamStep = 16;
constexpr int kCheckEvery = 16;
/** Passes in a row that move no frame in or out before a render gives up: a
    stretcher that takes nothing and gives nothing would otherwise spin its
    thread for ever. */
constexpr int kMaxIdlePasses = 10000;
} // namespace

bool LoopRenderKey::sameKey (const LoopRenderKey& o) const noexcept
{
    // Working on copies lets the player index be blanked on both sides, so players with equal
    // settings can match.
    auto a = settings;
    auto b = o.settings;
    a.playerIndex = b.playerIndex = -1;
    return sampleId == o.sampleId && regionStart == o.regionStart && regionEnd == o.regionEnd
        && deviceRate == o.deviceRate && a == b && fadeInMs == o.fadeInMs && fadeOutMs == o.fadeOutMs
        && loopFadePoint == o.loopFadePoint && loopFadeLength == o.loopFadeLength;
}

double LoopRenderKey::outputLength() const noexcept
{
    const double speed = settings.speedRatio();
    const double len = (double) regionEnd - (double) regionStart;
    // Written as a negated comparison so that a NaN speed is refused too.
    if (! (speed > 1e-9) || len <= 1.0)
        return 0.0;
    return len / speed;
}

bool LoopRenderKey::renderable() const noexcept
{
    // The limits apply to the stretched length, not the region: 480 frames at half speed give 960
    // and pass. At 48000 Hz the upper limit is 2160000 frames.
    const double out = outputLength();
    return out > 0.0 && out >= 960.0 && out <= (double) deviceRate * 45.0;
}

float loopCorrelation (const float* aL, const float* aR, const float* bL, const float* bR, int n) noexcept
{
    double c = 0.0, ea = 0.0, eb = 0.0;
    for (int i = 0; i < n; ++i)
    {
        c += (double) aL[i] * bL[i] + (double) aR[i] * bR[i];
        ea += (double) aL[i] * aL[i] + (double) aR[i] * aR[i];
        eb += (double) bL[i] * bL[i] + (double) bR[i] * bR[i];
    }
    // Silence on either side counts as a full match, which also avoids dividing by zero.
    if (! (ea > 0.0) || ! (eb > 0.0))
        return 1.0f;
    return (float) (c / std::sqrt (ea * eb));
}

// Both arrays need n + 1 entries, because the curves include both end points; below 1, only entry
// 0 is written.
void crossfadeCurves (float c, int n, float* fadeIn, float* fadeOut) noexcept
{
    if (n < 1)
    {
        fadeIn[0] = 1.0f;
        fadeOut[0] = 0.0f;
        return;
    }
    const double k = 2.0 * std::clamp ((double) c, -0.5, 1.0);
    for (int i = 0; i <= n; ++i)
    {
        const double x = 0.5 - 0.5 * std::cos (kPi * (double) i / (double) n);
        const double y = 1.0 - x;
        // g is the level of the mix of two equally loud signals with correlation c, and dividing
        // by it keeps the loudness even. At the midpoint x and y are 0.5: c = 1 gives g = 1 and
        // gains of 0.5, c = 0 gives g = 0.707 and gains of 0.707. The floor of 0.5 keeps either
        // gain from more than doubling.
        const double g = std::max (0.5, std::sqrt (std::max (0.0, x * x + y * y + k * x * y)));
        fadeIn[i] = (float) (x / g);
        fadeOut[i] = (float) (y / g);
    }
}

int32_t crossfadeFrames (uint32_t rate) noexcept
{
    return std::max<int32_t> (1, (int32_t) std::lround ((double) rate * 0.01));
}

RenderedLoopPtr renderLoop (const LoopRenderRequest& q, std::shared_ptr<const SampleData> s,
    const Relaxed<int32_t>* generation, int32_t gen, const std::atomic<bool>* running)
{
    if (s == nullptr || s.get() != q.sampleId || q.settings.engine == EnginePitch || q.deviceRate == 0
        || ! q.renderable())
        return nullptr;

    const auto started = std::chrono::steady_clock::now();
    auto st = makeStretcher ((int) q.deviceRate, q.settings);
    if (st == nullptr)
        return nullptr;
    st->setSettings (q.settings);
    std::vector<float> inL (kChunk), inR (kChunk), outL (kChunk), outR (kChunk);
    primeStretcher (*st, inL.data(), inR.data(), kChunk);
    st->setSettings (q.settings);

    auto loop = std::make_unique<RenderedLoop>();
    loop->key = q;
    // Shares ownership of the sample, so the raw sampleId in the key keeps pointing at a live
    // object.
    loop->sample = s;
    loop->outputLength = q.outputLength();
    const auto n = (int64_t) std::ceil (loop->outputLength);
    loop->left.assign ((size_t) n, 0.0f);
    loop->right.assign ((size_t) n, 0.0f);
    const int64_t lat = std::max (0, st->latency());
    const int head = (int) std::min<int64_t> (n, kChunk);
    std::vector<float> contL ((size_t) head), contR ((size_t) head);
    // With a latency of 1000 and n = 24000 this is 1000 + 24000 + 24000 + 4096 = 53096 frames.
    const int64_t total = lat + n + n + head;
    int64_t collected = 0;

    const float Rs = s->sampleRate;
    const auto fadeIn = (int64_t) (Rs * q.fadeInMs / 1000.0f);
    const auto fadeOut = (int64_t) (Rs * q.fadeOutMs / 1000.0f);
    // The fade-out ends at the loop fade point when one is set, otherwise at the region's end.
    const int64_t fadeEnd = q.loopFadePoint >= 0 ? q.loopFadePoint : q.regionEnd;
    const int64_t m = q.loopFadeLength;
    int64_t pos = q.regionStart;

    int idle = 0;
    for (int64_t pass = 1; collected < total; ++pass)
    {
        if (pass % kCheckEvery == 0
            && ((generation != nullptr && generation->load() != gen)
                || (running != nullptr && ! running->load())))
            return nullptr;

        // At least one frame is offered even when the stretcher asks for none.
        const int want = std::clamp (st->inputWanted(), 1, kChunk);
        const int k = (int) std::min<int64_t> (want, std::max<int64_t> (q.regionEnd - pos, 0));
        int taken = 0;
        if (k >= 1)
        {
            for (int i = 0; i < k; ++i)
            {
                const int64_t at = pos + i;
                // A region may reach beyond the sample; those frames are fed as silence.
                const bool inside = at >= 0 && at < s->frames;
                float gain = 1.0f;
                const int64_t j = at - q.regionStart;
                // The ramp is squared, so halfway through the fade the gain is 0.25.
                if (j >= 0 && j < fadeIn)
                    gain *= (float) ((double) j / (double) fadeIn * ((double) j / (double) fadeIn));
                if (q.loopFadePoint >= 0 && m > 0)
                {
                    // d counts down to the fade point, where the cosine brings the gain to 0.
                    const int64_t d = q.loopFadePoint - at;
                    if (d >= 0 && d < m)
                        gain *= (float) (0.5 - 0.5 * std::cos (kPi * (double) d / (double) m));
                }
                const int64_t e = fadeEnd - at;
                if (e >= 0 && e < fadeOut)
                    gain *= (float) ((double) e / (double) fadeOut * ((double) e / (double) fadeOut));
                inL[(size_t) i] = inside ? s->left[(size_t) at] * gain : 0.0f;
                inR[(size_t) i] = inside ? s->right[(size_t) at] * gain : 0.0f;
            }
            // The stretcher may take fewer than k frames. Only those move pos on, and the rest are
            // read and faded again on the next pass.
            taken = std::max (0, st->pushInput (inL.data(), inR.data(), k));
            pos += taken;
        }
        if (pos >= q.regionEnd)
            pos = q.regionStart;

        const int pulled = std::max (
            0, st->pullOutput (outL.data(), outR.data(), std::min (st->outputAvailable(), kChunk)));
        for (int i = 0; i < pulled; ++i)
        {
            const int64_t o = collected + i;
            if (o < lat + n)
                continue; // the latency and the first pass
            const int64_t j = o - lat - n;
            if (j < n)
            {
                loop->left[(size_t) j] = outL[(size_t) i];
                loop->right[(size_t) j] = outR[(size_t) i];
            }
            else if (j - n < head)
            {
                contL[(size_t) (j - n)] = outL[(size_t) i];
                contR[(size_t) (j - n)] = outR[(size_t) i];
            }
        }
        collected += pulled;
        idle = (taken > 0 || pulled > 0) ? 0 : idle + 1;
        if (idle >= kMaxIdlePasses)
            return nullptr;
    }

    // The seam: the continuation replaces the loop's first frames and is
    // crossfaded back into them where the two correlate best.
    loop->startCorrelation
        = loopCorrelation (loop->left.data(), loop->right.data(), contL.data(), contR.data(), head);
    const int w = std::min (head, kSeamWindow);
    // Lies below the lowest possible correlation of -1, so offset 0 is accepted first.
    float best = -2.0f;
    int bestOffset = 0;
    for (int offset = 0; offset + w <= head; offset += kSeamStep)
    {
        const float c = loopCorrelation (loop->left.data() + offset, loop->right.data() + offset,
            contL.data() + offset, contR.data() + offset, w);
        if (c > best)
        {
            best = c;
            bestOffset = offset;
        }
    }
    loop->seamOffset = bestOffset;
    loop->seamCorrelation = best;
    std::vector<float> in ((size_t) w + 1), out ((size_t) w + 1);
    crossfadeCurves (best, w, in.data(), out.data());
    // Ahead of the seam the continuation stands alone: it follows on from the loop's last frame,
    // so the wrap to frame 0 is continuous.
    for (int i = 0; i < bestOffset; ++i)
    {
        loop->left[(size_t) i] = contL[(size_t) i];
        loop->right[(size_t) i] = contR[(size_t) i];
    }
    for (int i = bestOffset; i < bestOffset + w; ++i)
    {
        const auto t = (size_t) (i - bestOffset);
        loop->left[(size_t) i] = out[t] * contL[(size_t) i] + in[t] * loop->left[(size_t) i];
        loop->right[(size_t) i] = out[t] * contR[(size_t) i] + in[t] * loop->right[(size_t) i];
    }

    loop->renderSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return loop;
}
} // namespace kobu
