#include "kobu/dsp/MasterDelay.h"

#include "kobu/dsp/CubicInterpolate.h"
#include "kobu/dsp/LogCosh.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kSilentCap = int64_t (1) << 40;

struct Wobbling
{
    double hz, depthSeconds;
};
// Two slow drifts and a faster flutter, at rates that never line up.
constexpr Wobbling kWobbles[3] = { { 0.53, 0.0009 }, { 0.79, 0.0006 }, { 6.1, 0.00015 } };
constexpr double kWobbleReachSeconds = 0.0009 + 0.0006 + 0.00015;

// The nonlinear part of the drive curve, integrated: 0 within +-1.
float driveAntiderivative (float x) noexcept
{
    const float a = std::abs (x);
    if (a <= 1.0f)
        return 0.0f;
    const float e = a - 1.0f;
    return dsp::logCosh (e) - 0.5f * e * e;
}
} // namespace

void MasterDelay::prepare (double rate)
{
    sampleRate = (float) rate;
    maxDelay = 8.0 * rate;
    const auto bound = (uint64_t) std::ceil ((8.0 + kWobbleReachSeconds) * rate) + 16;
    uint64_t length = 1;
    while (length < bound)
        length <<= 1;
    lineL.assign ((size_t) length, 0.0f);
    lineR.assign ((size_t) length, 0.0f);
    mask = (uint32_t) (length - 1);

    crossfadeLength = std::max (1, (int) (0.05 * rate));
    glideCoef = 1.0 - std::exp (-1.0 / (0.12 * rate));
    for (int k = 0; k < 3; ++k)
    {
        const double w = 2.0 * kPi * kWobbles[k].hz / rate;
        wobbles[k].rc = std::cos (w);
        wobbles[k].rs = std::sin (w);
        wobbles[k].depth = kWobbles[k].depthSeconds * rate;
    }
    colour.prepare (rate);
    reset();
}

void MasterDelay::reset() noexcept
{
    std::fill (lineL.begin(), lineL.end(), 0.0f);
    std::fill (lineR.begin(), lineR.end(), 0.0f);
    writeIndex = 0;
    initialised = false;
    syncPending = false;
    crossfadeLeft = 0;
    olderShare = 0.0;
    ping = pingTarget;
    for (auto& w : wobbles)
        w.c = 1.0, w.s = 0.0;
    silent = int64_t (1) << 30;
    colour.reset();
    drive[0] = drive[1] = {};
}

void MasterDelay::configure (const Settings& s) noexcept
{
    colour.configure (s.colour);
    const float g = colour.maxGain();
    const float fb = std::clamp (s.feedback, 0.0f, 0.95f) / std::max (g, 1.0f);
    const float driveGain = std::pow (10.0f, std::clamp (s.drive, 0.0f, 1.0f) * 24.0f / 20.0f);
    pingTarget = s.pingPong ? 1.0f : 0.0f;
    wow = std::clamp (s.wow, 0.0f, 1.0f);
    for (auto& w : wobbles)
    {
        const double len = std::sqrt (w.c * w.c + w.s * w.s);
        if (len > 0.0)
            w.c /= len, w.s /= len;
    }

    const double d = std::clamp (std::max (0.0, (double) s.timeMs) / 1000.0 * (double) sampleRate, 4.0, maxDelay);
    if (! initialised)
    {
        current = target = previous = older = d;
        lastSync = s.sync;
        feedbackRamp.settle (fb);
        driveRamp.settle (driveGain);
        ping = pingTarget;
        initialised = true;
    }
    feedbackRamp.head (fb);
    driveRamp.head (driveGain);
    target = d;

    syncPending = syncPending || s.sync != lastSync;
    lastSync = s.sync;
    const bool jump = std::abs (d - current) > std::max (1.0, 0.02 * current);
    const bool clean = jump && (s.sync || syncPending);
    glideAllowed = ! clean;
    if (clean)
    {
        // Heard now, even while an earlier change still fades in: waiting for
        // that fade to end would leave a turn unheard for up to 50 ms.
        if (crossfadeLeft > 0)
            foldRunningCrossfade();
        else
        {
            previous = current;
            olderShare = 0.0;
        }
        crossfadeLeft = crossfadeLength;
        current = d;
        syncPending = false;
    }
    else if (! jump)
        syncPending = false;

    double reach = 0.0;
    for (const auto& w : wobbles)
        reach += w.depth;
    idleBound = (int64_t) std::ceil (reach + std::max ({ current, d, previous, olderShare > 0.0 ? older : 0.0 })) + 4;
}

double MasterDelay::fadeWeight (int left) const noexcept
{
    return 0.5 - 0.5 * std::cos ((1.0 - (double) left / crossfadeLength) * kPi);
}

void MasterDelay::foldRunningCrossfade() noexcept
{
    struct Head
    {
        double at, share;
    };
    const double w = fadeWeight (crossfadeLeft);
    Head heads[3] = { { current, w }, { previous, (1.0 - w) * (1.0 - olderShare) }, { older, (1.0 - w) * olderShare } };
    std::sort (std::begin (heads), std::end (heads), [] (const Head& a, const Head& b) { return a.share > b.share; });
    const double kept = heads[0].share + heads[1].share;
    previous = heads[0].at;
    older = heads[1].at;
    olderShare = kept > 0.0 ? heads[1].share / kept : 0.0;
}

float MasterDelay::readAt (const std::vector<float>& line, double samplesBack) const noexcept
{
    const double p = std::max (4.0, samplesBack);
    const auto i = (uint32_t) p;
    const auto f = (float) (p - (double) i);
    const uint32_t n = (writeIndex - i) & mask;
    return cubicInterpolate (line[(n + 1) & mask], line[n], line[(n - 1) & mask], line[(n - 2) & mask], f);
}

void MasterDelay::process (float inL, float inR, float& outL, float& outR) noexcept
{
    if (crossfadeLeft == 0 && glideAllowed && current != target)
    {
        current += std::clamp ((target - current) * glideCoef, -0.5, 0.5);
        if (std::abs (target - current) < 0.0001)
            current = target;
    }

    double m = 0.0;
    if (wow > 0.0f)
    {
        for (auto& w : wobbles)
        {
            const double c = w.c * w.rc - w.s * w.rs;
            w.s = w.s * w.rc + w.c * w.rs;
            w.c = c;
            m += w.s * w.depth;
        }
        m *= (double) wow;
    }

    float wetL = readAt (lineL, current + m);
    float wetR = readAt (lineR, current + m);
    if (const int r = crossfadeLeft; r > 0)
    {
        float oldL = readAt (lineL, previous + m);
        float oldR = readAt (lineR, previous + m);
        if (olderShare > 0.0)
        {
            const auto s = (float) olderShare;
            oldL += (readAt (lineL, older + m) - oldL) * s;
            oldR += (readAt (lineR, older + m) - oldR) * s;
        }
        const auto w = (float) fadeWeight (r);
        wetL = oldL + (wetL - oldL) * w;
        wetR = oldR + (wetR - oldR) * w;
        if ((crossfadeLeft = r - 1) == 0)
        {
            previous = current;
            olderShare = 0.0;
        }
    }

    colour.process (wetL, wetR);

    ping = ping < pingTarget ? std::min (pingTarget, ping + 1.0f / 480.0f) : std::max (pingTarget, ping - 1.0f / 480.0f);
    const float fb = feedbackRamp.next();

    float wL = inL + fb * wetL;
    float wR = inR + fb * wetR;
    if (ping > 0.0f)
    {
        // The mono sum enters on the left only and each side feeds the other.
        const float pL = 0.5f * (inL + inR) + fb * wetR;
        const float pR = fb * wetL;
        if (ping >= 1.0f)
            wL = pL, wR = pR;
        else
            wL += ping * (pL - wL), wR += ping * (pR - wR);
    }

    const float g = driveRamp.next();
    const float sL = driveSample (drive[0], g * wL) / g;
    const float sR = driveSample (drive[1], g * wR) / g;
    lineL[writeIndex] = sL;
    lineR[writeIndex] = sR;
    writeIndex = (writeIndex + 1) & mask;

    if (std::max (std::abs (sL), std::abs (sR)) > 0.000001f)
        silent = 0;
    else if (silent < kSilentCap)
        ++silent;

    outL = wetL;
    outR = wetR;
}

float MasterDelay::driveSample (DriveState& state, float x) noexcept
{
    const float h = driveAntiderivative (x);
    const float xp = state.x, hp = state.h;
    state.x = x;
    state.h = h;
    if (std::abs (x) <= 1.0f && std::abs (xp) <= 1.0f)
        return x;
    float y;
    const float d = x - xp;
    if (std::abs (d) >= 0.01f)
        y = x + (h - hp) / d;
    else
    {
        // Too close for the difference quotient: the curve at the midpoint.
        const float q = 0.5f * (x + xp);
        const float e = std::abs (q) - 1.0f;
        y = e <= 0.0f ? x : x + (q < 0.0f ? -1.0f : 1.0f) * (dsp::tanhFromTable (e) - e);
    }
    return std::clamp (y, -2.0f, 2.0f);
}
} // namespace kobu
