#include "kobu/MasterState.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
void MasterFx::prepare (double sampleRate, int)
{
    rate = sampleRate;
    const auto length = (size_t) std::max (1, delayFrames + kStageLookahead);
    lineL.assign (length, 0.0f);
    lineR.assign (length, 0.0f);
    linePos = 0;
}

void MasterFx::follow (MasterState& master, int n, double) noexcept
{
    master.delayReturn.retarget (n);
    master.reverbReturn.retarget (n);

    SmoothedValue* followed[] = { &master.scThresholdDb, &master.scRatio, &master.scAttackMs, &master.scReleaseMs,
                                  &master.compThresholdDb, &master.compRatio, &master.compAttackMs,
                                  &master.compReleaseMs, &master.compMakeupDb, &master.compMix };
    for (auto* v : followed)
        v->retarget (n);

    dsp::Dynamics::Settings duck;
    duck.on = master.sidechainOn;
    duck.thresholdDb = master.scThresholdDb.follower;
    duck.ratio = master.scRatio.follower;
    duck.attackMs = master.scAttackMs.follower;
    duck.releaseMs = master.scReleaseMs.follower;
    duck.makeupDb = 0.0f;
    duck.mix = 1.0f;
    ducker.configure (duck, rate);

    dsp::Dynamics::Settings comp;
    comp.on = master.compOn;
    comp.thresholdDb = master.compThresholdDb.follower;
    comp.ratio = master.compRatio.follower;
    comp.attackMs = master.compAttackMs.follower;
    comp.releaseMs = master.compReleaseMs.follower;
    comp.makeupDb = master.compMakeupDb.follower;
    comp.mix = master.compMix.follower;
    compressor.configure (comp, rate);
}

void MasterFx::process (MasterState&, const float*, const float*, const float*, const float*, float*, float*,
                        int) noexcept
{
}

void MasterFx::outputStage (MasterState& master, float* outL, float* outR, const float* monitorL,
                            const float* monitorR, int n, float* takeL, float* takeR) noexcept
{
    auto& volume = master.masterVolume;
    volume.retarget (n);
    const int length = (int) lineL.size();
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float g = volume.next();
        float l = outL[i] * g;
        float r = outR[i] * g;
        if (takeL != nullptr && takeR != nullptr)
        {
            takeL[i] = std::clamp (l, -1.0f, 1.0f);
            takeR[i] = std::clamp (r, -1.0f, 1.0f);
        }
        if (length > 0)
        {
            // The monitor pair (click, audition) waits as long as the stage
            // would delay the master, so both reach the speakers together.
            const float ml = lineL[(size_t) linePos];
            const float mr = lineR[(size_t) linePos];
            lineL[(size_t) linePos] = monitorL != nullptr ? monitorL[i] : 0.0f;
            lineR[(size_t) linePos] = monitorR != nullptr ? (monitorR[i]) : 0.0f;
            linePos = linePos + 1 == length ? 0 : linePos + 1;
            l += ml;
            r += mr;
        }
        if (finalClamp)
        {
            l = std::clamp (l, -1.0f, 1.0f);
            r = std::clamp (r, -1.0f, 1.0f);
        }
        outL[i] = l;
        outR[i] = r;
        peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
    }
    master.outPeak = std::max (0.92f * master.outPeak.load(), peak);
}
} // namespace kobu
