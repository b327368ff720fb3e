/*
 * Turns stretch settings into a working stretcher. Pitch gets the resampler, and every other
 * engine number, known or not, gets the spectral stretcher. The format derived from the same
 * settings follows the same choice, so comparing formats tells whether a stretcher already built
 * fits a new request. A new stretcher can then be primed with silence until it holds the input its
 * latency calls for.
 */
#include "kobu/IStretcher.h"

#include "kobu/ResampleStretcher.h"
#include "kobu/PhaseStretcher.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
const char* stretchEngineName (int engine) noexcept
{
    switch (engine)
    {
    case EngineSpectral:
        return "Spectral";
    case EnginePitch:
        return "Pitch";
    case EngineBungee:
        return "Bungee";
    case EngineRubberBand:
        return "RubberBand";
    default:
        return "?";
    }
}

double StretchSettings::speedRatio() const noexcept
{
    // A time ratio within 1e-9 of zero counts as 1, which keeps the division finite. For timeRatio
    // 2 and pitchFactor 1.5, Pitch gives 0.75 and the other engines 0.5.
    const double t = std::fabs (timeRatio) < 1e-9 ? 1.0 : timeRatio;
    return engine == EnginePitch ? pitchFactor / t : 1.0 / t;
}

bool StretchSettings::operator== (const StretchSettings& o) const noexcept
{
    return engine == o.engine && timeRatio == o.timeRatio && pitchFactor == o.pitchFactor
           && rateRatio == o.rateRatio && sigBlock == o.sigBlock && sigInterval == o.sigInterval
           && sigTonality == o.sigTonality && sigFormant == o.sigFormant && sigFormantComp == o.sigFormantComp
           && sigFormantBase == o.sigFormantBase && playerIndex == o.playerIndex && bungeeHop == o.bungeeHop
           && rbEngine == o.rbEngine && rbWindow == o.rbWindow && rbSmoothing == o.rbSmoothing
           && rbStereoTog == o.rbStereoTog && rbTransients == o.rbTransients && rbDetector == o.rbDetector
           && rbPhase == o.rbPhase && rbPitchQuality == o.rbPitchQuality && rbFormantOn == o.rbFormantOn
           && rbFormantScale == o.rbFormantScale && channels == o.channels;
}

StretchFormat makeStretchFormat (int sampleRate, const StretchSettings& s) noexcept
{
    StretchFormat f;
    f.sampleRate = sampleRate;
    f.engine = (s.engine == EngineSpectral || s.engine == EnginePitch) ? s.engine : EngineSpectral;
    // Every engine but Pitch is served by the spectral stretcher built with the
    // request's block and interval, so its format names them: a spare built
    // for a request matches that request again.
    f.block = f.engine == EngineSpectral ? s.sigBlock : -1;
    f.interval = f.engine == EngineSpectral ? s.sigInterval : -1;
    f.reserved = -1;
    f.channels = f.engine == EngineSpectral && s.channels == 1 ? 1 : 2;
    return f;
}

std::unique_ptr<IStretcher> makeStretcher (int sampleRate, const StretchSettings& s)
{
    if (s.engine == EnginePitch)
        return std::make_unique<ResampleStretcher> (sampleRate, s);
    auto spectral = s;
    spectral.engine = EngineSpectral;
    return std::make_unique<SpectralStretcher> (sampleRate, spectral);
}

// L and R are scratch space: their contents are overwritten with silence as it is pushed.
void primeStretcher (IStretcher& s, float* L, float* R, int frames) noexcept
{
    if (L == nullptr || R == nullptr || frames <= 0)
        return;
    s.prime (L, R, frames);
    for (int round = 0; round < 4096; ++round)
    {
        // Capped at the buffer length: a need of 10000 with 4096-frame buffers goes in as 4096,
        // 4096 and 1808, if each push is taken whole. A refused push or the round limit also ends
        // the loop.
        const int need = std::min (s.inputForOutput (s.latency()) - s.bufferedInput(), frames);
        if (need < 1)
            break;
        std::fill_n (L, need, 0.0f);
        std::fill_n (R, need, 0.0f);
        if (s.pushInput (L, R, need) < 1)
            break;
    }
}
} // namespace kobu
