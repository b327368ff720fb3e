/*
 * Stereo reverb that outputs only the wet sound. Each input sample passes a pre-delay and a chain
 * of short diffusing delays, then enters sixteen long feedback lines whose damped outputs are both
 * tapped for the result and mixed back in. prepare must come first, as it sizes the lines for the
 * longest settings; configure then turns settings into lengths and gains, and process runs per
 * sample. All delay lines share one write counter. Changed lengths are crossfaded and changed
 * gains ramped, so settings may move while sound is playing.
 */
#include "kobu/dsp/MasterReverb.h"

#include "kobu/dsp/CubicInterpolate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kobu
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
// The silence counters stop here, so they cannot overflow however long the silence lasts.
constexpr int64_t kSilentCap = int64_t (1) << 40;
constexpr float kQuiet = 0.000001f;

constexpr double kStartPhases[MasterReverb::kLines] = {
    0.435782373, 4.02859211, 2.26452208, 3.15256381, 1.82053304, 0.406654716, 1.22189808, 2.27081227,
    5.42634726,  5.67839956, 0.102154285, 4.53701735, 6.25301838, 3.22212744, 5.33248568, 2.00506473,
};

// Per diffuser stage: which read feeds each input of the 4-point mixer, and
// with which sign. Every stage differs, so the four paths never stay apart.
constexpr int kOrder[4][4] = { { 1, 3, 0, 2 }, { 2, 0, 3, 1 }, { 3, 2, 1, 0 }, { 1, 0, 3, 2 } };
constexpr float kSign[4][4] = { { 1, -1, 1, 1 }, { -1, 1, 1, -1 }, { 1, 1, -1, 1 }, { 1, -1, -1, 1 } };

// The line-length generator: a 32-bit linear congruential sequence with a
// fixed seed, so every instance gets the same room.
struct Generator
{
    uint32_t x = 1799596529u;
    // Keeps the upper 24 bits, which a float holds exactly, so the result runs from 0 to just
    // under 1.
    float next() noexcept
    {
        x = x * 1664525u + 1013904223u;
        return (float) (x >> 8) / 16777216.0f;
    }
};

// Raised-cosine weight of the new value: 0 when left equals length, 0.5 halfway, nearing 1 as left
// runs out.
float fadeShape (int left, int length) noexcept
{
    return (float) (0.5 - 0.5 * std::cos ((1.0 - (double) left / (double) length) * kPi));
}

void normalise (double& c, double& s) noexcept
{
    const double len = std::sqrt (c * c + s * s);
    if (len > 0.0)
        c /= len, s /= len;
}
} // namespace

// Rounds up to a power of two so that a mask can wrap the index: a bound of 12010 gives 16384
// samples and mask 16383. The 32-bit counter can then overflow without a jump in position.
void MasterReverb::Line::size (int bound)
{
    uint32_t length = 1;
    while (length < (uint32_t) bound)
        length <<= 1;
    data.assign (length, 0.0f);
    mask = length - 1;
}

void MasterReverb::prepare (double rate)
{
    sampleRate = (float) rate;
    const double ms = rate / 1000.0;

    // The order of the draws below defines the room: moving or adding a call to next() changes the
    // values drawn after it.
    Generator gen;
    for (int i = 0; i < kLines; ++i)
    {
        // One line per sixteenth of the range, shifted by at most 0.3 of a step, so the lengths
        // spread on a log scale between 0.4 and 1.65 without clustering.
        const float u = std::clamp (((gen.next() - 0.5f) * 0.6f + (float) i + 0.5f) / 16.0f, 0.0f, 1.0f);
        ratios[(size_t) i] = 0.4f * std::pow (4.125f, u);
    }
    // Line m of a stage falls in the m-th quarter of the stage's longest delay, kept a tenth of a
    // quarter off both edges, so no two lines of a stage share a ratio.
    for (auto& channel : diffuserRatio)
        for (auto& stage : channel)
            for (int m = 0; m < 4; ++m)
                stage[m] = (0.8f * gen.next() + (float) m + 0.1f) / 4.0f;
    for (int j = 0; j < kLines; ++j)
    {
        // Wobble speeds between 0.1 and 0.9 Hz, stored as the cosine and sine of one sample's
        // turn.
        const float u = std::clamp ((gen.next() + (float) j) / 16.0f, 0.0f, 1.0f);
        const double hz = 0.1 * std::pow (9.0, (double) u);
        const double w = 2.0 * kPi * hz / rate;
        rotCos[(size_t) j] = std::cos (w);
        rotSin[(size_t) j] = std::sin (w);
    }
    modDepth = (float) (0.3 * ms);

    // These bounds mirror the largest values configure can produce: 250 ms of pre-delay, 50/15 ms
    // doubling per stage, and 75 ms times 1.65 plus the wobble. Widening a range there needs
    // longer lines here, or reads would wrap onto newer sound.
    for (auto& p : pre)
        p.size ((int) std::ceil (250.0 * ms) + 10);
    for (auto& channel : diffusers)
        for (int s = 0; s < kStages; ++s)
            for (auto& line : channel[s])
                line.size ((int) std::ceil ((double) (1 << s) * 50.0 / 15.0 * ms) + 10);
    for (auto& line : tank)
        line.size ((int) std::ceil ((5.0 * 15.0 * 1.65 + 0.3) * ms) + 12);

    colour.prepare (rate);
    crossfadeLength = std::max (1, (int) (0.04 * rate));
    // Makes the next configure adopt its settings at once instead of fading from old ones.
    initialised = false;
    reset();
}

void MasterReverb::reset() noexcept
{
    for (auto& p : pre)
        std::fill (p.data.begin(), p.data.end(), 0.0f);
    for (auto& channel : diffusers)
        for (auto& stage : channel)
            for (auto& line : stage)
                std::fill (line.data.begin(), line.data.end(), 0.0f);
    for (auto& line : tank)
        std::fill (line.data.begin(), line.data.end(), 0.0f);
    dampState.fill (0.0f);
    for (int i = 0; i < kLines; ++i)
    {
        modCos[(size_t) i] = std::cos (kStartPhases[i]);
        modSin[(size_t) i] = std::sin (kStartPhases[i]);
    }
    counter = 0;
    preDelayFadeLeft = sizeFadeLeft = 0;
    previousPreDelay = preDelay;
    previousLineLength = lineLength;
    std::memcpy (previousDiffuserLength, diffuserLength, sizeof (diffuserLength));
    silentInput = silentTank = int64_t (1) << 30;
    colour.reset();
}

void MasterReverb::configure (const Settings& s) noexcept
{
    const bool first = ! initialised;
    const float ms = sampleRate / 1000.0f;

    const float z = std::clamp (s.size, 0.0f, 1.0f);
    Lengths newLines;
    for (int i = 0; i < kLines; ++i)
        newLines[(size_t) i] = std::max (8, (int) std::lroundf (std::pow (5.0f, z) * 15.0f * ratios[(size_t) i] * ms));
    DiffuserLengths newDiffusers;
    const float diffuserMs = 8.0f * std::pow (6.25f, z) / 15.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int st = 0; st < kStages; ++st)
            for (int m = 0; m < 4; ++m)
                newDiffusers[ch][st][m] = std::max (
                    1, (int) std::lroundf ((float) (1 << st) * diffuserMs * diffuserRatio[ch][st][m] * ms));

    // The diffusers already delay the sound; the pre-delay line makes up the
    // rest, so what is heard matches the knob.
    int shortest = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        int path = 0;
        // Each stage mixes its four lines, so the earliest sound takes the shortest line of every
        // stage.
        for (const auto& stage : newDiffusers[ch])
            path += *std::min_element (stage, stage + 4);
        shortest = ch == 0 ? path : std::min (shortest, path);
    }
    // A knob setting shorter than the diffusers' own delay gives 0, not a negative length.
    const int p = std::max (0, (int) std::lroundf (ms * std::clamp (s.preDelayMs, 0.0f, 250.0f)) - shortest);

    bool lengthsChanged = false;
    if (first)
    {
        lineLength = previousLineLength = newLines;
        std::memcpy (diffuserLength, newDiffusers, sizeof (diffuserLength));
        std::memcpy (previousDiffuserLength, newDiffusers, sizeof (diffuserLength));
        preDelay = previousPreDelay = p;
        initialised = true;
        lengthsChanged = true;
    }
    else if (sizeFadeLeft == 0
             && (newLines != lineLength || std::memcmp (newDiffusers, diffuserLength, sizeof (diffuserLength)) != 0))
    {
        // Only two sets of lengths are kept, so a change arriving during a fade is passed over; a
        // later call compares again and picks it up once the fade has ended.
        previousLineLength = lineLength;
        std::memcpy (previousDiffuserLength, diffuserLength, sizeof (diffuserLength));
        lineLength = newLines;
        std::memcpy (diffuserLength, newDiffusers, sizeof (diffuserLength));
        sizeFadeLeft = crossfadeLength;
        lengthsChanged = true;
    }
    if (preDelayFadeLeft == 0 && p != preDelay)
    {
        previousPreDelay = preDelay;
        preDelayFadeLeft = crossfadeLength;
        preDelay = p;
    }

    const float decayMs = std::max (1.0f, s.decayMs);
    const float dampHz = std::clamp (s.dampHz, 1000.0f, 20000.0f);
    if (lengthsChanged || decayMs != cachedDecayMs || dampHz != cachedDampHz)
    {
        cachedDecayMs = decayMs;
        cachedDampHz = dampHz;
        const double rate = sampleRate;
        for (size_t i = 0; i < (size_t) kLines; ++i)
        {
            // Gain per pass that makes the loop fall 60 dB in decayMs: a 50 ms line with a 2000 ms
            // decay gets 10^-0.075, about 0.84.
            const double g = std::pow (10.0, -3.0 * lineLength[i] / ((double) decayMs * (double) ms));
            // Highs fall three times as fast unless damping is off.
            const double h = dampHz < 20000.0f ? g * g * g : g;
            // With damping on, h / g is g squared, so the corner scales by the square root of g
            // and longer lines are damped lower; with it off the factor is 1.
            const double corner = std::min (0.45 * rate, (double) dampHz) * std::pow (h / std::max (1e-9, g), 0.25);
            const double a = 1.0 - std::exp (-2.0 * kPi * corner / rate);
            lowTarget[i] = (float) g;
            highTarget[i] = (float) h;
            coefTarget[i] = (float) a;
            if (first)
            {
                lowGain[i] = lowTarget[i];
                highGain[i] = highTarget[i];
                dampCoef[i] = coefTarget[i];
            }
            // Starts from the present value, so a change during a ramp bends it without a step.
            lowStep[i] = (lowTarget[i] - lowGain[i]) / 256.0f;
            highStep[i] = (highTarget[i] - highGain[i]) / 256.0f;
            coefStep[i] = (coefTarget[i] - dampCoef[i]) / 256.0f;
        }
        coefRampLeft = first ? 0 : 256;
    }

    const float w = std::clamp (s.width, 0.0f, 1.0f);
    if (first)
    {
        width = widthTarget = w;
        widthRampLeft = 0;
    }
    else if (w != widthTarget)
    {
        widthTarget = w;
        widthStep = (w - width) / 256.0f;
        widthRampLeft = 256;
    }

    colour.configure (s.colour);
    // Turning the pairs sample by sample lets rounding alter their length; bringing it back to 1
    // keeps the wobble depth constant.
    for (int i = 0; i < kLines; ++i)
        normalise (modCos[(size_t) i], modSin[(size_t) i]);

    int64_t longestPath = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        int64_t path = 0;
        for (int st = 0; st < kStages; ++st)
        {
            int longest = 0;
            for (int m = 0; m < 4; ++m)
                longest = std::max ({ longest, diffuserLength[ch][st][m], previousDiffuserLength[ch][st][m] });
            path += longest;
        }
        longestPath = std::max (longestPath, path);
    }
    idleInputBound = longestPath + std::max (preDelay, previousPreDelay) + 4;
    int longestLine = 0;
    for (int i = 0; i < kLines; ++i)
        longestLine = std::max ({ longestLine, lineLength[(size_t) i], previousLineLength[(size_t) i] });
    // Reaches back past the longest read, wobble included; a tank written quietly for this long
    // returns only quiet samples.
    idleTankBound = longestLine + (int64_t) std::ceil (modDepth) + 4;
}

void MasterReverb::readTank (const Lengths& lengths, const double* wobble, float* out) noexcept
{
    // Step by step over all the lines, so no line's read waits on another's
    // and each step's arithmetic can run several lines at once.
    uint32_t at[kLines];
    float t[kLines];
    for (size_t k = 0; k < (size_t) kLines; ++k)
    {
        // At least 4, so that the newest of the four points read is already written; this sample's
        // own tank write comes later in process.
        const double d = std::max (4.0, lengths[k] + wobble[k]);
        const auto whole = (uint32_t) (int32_t) d;
        t[k] = (float) (d - (double) whole);
        at[k] = counter - whole;
    }
    float a[kLines], b[kLines], c[kLines], d[kLines];
    for (size_t k = 0; k < (size_t) kLines; ++k)
    {
        auto& line = tank[k];
        a[k] = line.at (at[k] + 1);
        b[k] = line.at (at[k]);
        c[k] = line.at (at[k] - 1);
        d[k] = line.at (at[k] - 2);
    }
    for (size_t k = 0; k < (size_t) kLines; ++k)
        out[k] = cubicInterpolate (a[k], b[k], c[k], d[k], t[k]);
}

void MasterReverb::process (float a, float b, float& outLeft, float& outRight) noexcept
{
    // 1. Pre-delay.
    float x[2] = { a, b };
    for (int ch = 0; ch < 2; ++ch)
    {
        // Written before reading, so a pre-delay of 0 returns the current sample.
        pre[ch].at (counter) = x[ch];
        const float now = pre[ch].at (counter - (uint32_t) preDelay);
        if (preDelayFadeLeft > 0)
        {
            const float old = pre[ch].at (counter - (uint32_t) previousPreDelay);
            x[ch] = old + (now - old) * fadeShape (preDelayFadeLeft, crossfadeLength);
        }
        else
            x[ch] = now;
    }
    if (preDelayFadeLeft > 0)
        --preDelayFadeLeft;

    // 2..3. Diffusion, four stages of four lines per channel.
    const bool sizeFading = sizeFadeLeft > 0;
    const float c = sizeFading ? fadeShape (sizeFadeLeft, crossfadeLength) : 1.0f;
    float e[8];
    for (int ch = 0; ch < 2; ++ch)
    {
        float q[4];
        q[0] = q[1] = q[2] = q[3] = 0.5f * x[ch];
        for (int st = 0; st < kStages; ++st)
        {
            float r[4];
            for (int m = 0; m < 4; ++m)
            {
                auto& line = diffusers[ch][st][m];
                // Read before this sample is written, which is why configure keeps these lengths
                // at 1 or more: 0 would fetch the oldest slot instead.
                r[m] = line.at (counter - (uint32_t) diffuserLength[ch][st][m]);
                if (sizeFading)
                {
                    const float old = line.at (counter - (uint32_t) previousDiffuserLength[ch][st][m]);
                    r[m] = old + (r[m] - old) * c;
                }
                line.at (counter) = q[m];
            }
            const float b0 = kSign[st][0] * r[kOrder[st][0]], b1 = kSign[st][1] * r[kOrder[st][1]];
            const float b2 = kSign[st][2] * r[kOrder[st][2]], b3 = kSign[st][3] * r[kOrder[st][3]];
            // An orthogonal mix: it keeps the total energy of the four signals, so 1, 0, 0, 0
            // becomes four halves.
            q[0] = 0.5f * (b0 + b1 + b2 + b3);
            q[1] = 0.5f * (b0 - b1 + b2 - b3);
            q[2] = 0.5f * (b0 + b1 - b2 - b3);
            q[3] = 0.5f * (b0 - b1 - b2 + b3);
        }
        for (int k = 0; k < 4; ++k)
            e[ch * 4 + k] = q[k];
    }

    // 4. Tank reads, modulated and damped.
    double wobble[kLines];
    for (size_t k = 0; k < (size_t) kLines; ++k)
    {
        // Kept aside because the sine update still needs the old cosine.
        const double mc = modCos[k] * rotCos[k] - modSin[k] * rotSin[k];
        modSin[k] = modSin[k] * rotCos[k] + modCos[k] * rotSin[k];
        modCos[k] = mc;
        wobble[k] = modSin[k] * (double) modDepth;
    }
    float v[kLines];
    readTank (lineLength, wobble, v);
    if (sizeFading)
    {
        float old[kLines];
        readTank (previousLineLength, wobble, old);
        for (size_t k = 0; k < (size_t) kLines; ++k)
            v[k] = old[k] + (v[k] - old[k]) * c;
    }
    float y[kLines];
    for (size_t k = 0; k < (size_t) kLines; ++k)
    {
        dampState[k] += (v[k] - dampState[k]) * dampCoef[k];
        // Lows pass into dampState almost unchanged and get lowGain; highs barely reach it and get
        // highGain.
        y[k] = highGain[k] * v[k] + (lowGain[k] - highGain[k]) * dampState[k];
    }

    // 5. Fades and ramps advance.
    if (sizeFadeLeft > 0)
        --sizeFadeLeft;
    if (coefRampLeft > 0)
    {
        if (--coefRampLeft == 0)
        {
            // Lands exactly on the targets, shedding the rounding built up over the ramp's
            // additions.
            lowGain = lowTarget;
            highGain = highTarget;
            dampCoef = coefTarget;
        }
        else
            for (size_t k = 0; k < (size_t) kLines; ++k)
            {
                lowGain[k] += lowStep[k];
                highGain[k] += highStep[k];
                dampCoef[k] += coefStep[k];
            }
    }

    // 6. Output taps.
    const float oL = y[0] - y[1] + y[2] - y[3] + y[8] - y[9] + y[10] - y[11];
    const float oR = y[4] - y[5] + y[6] - y[7] + y[12] - y[13] + y[14] - y[15];

    // 7. Feedback through a Householder reflection, rotated by two lines,
    // with the diffused input entering every line.
    float sum = 0.0f;
    for (float v : y)
        sum += v;
    // Twice the sum over sixteen lines: with this factor the reflection neither adds nor removes
    // energy, so the decay is left to the line gains.
    const float t = sum / 8.0f;
    float written = 0.0f;
    for (int j = 0; j < kLines; ++j)
    {
        const int k = (j + 2) % kLines;
        const float in = k < 8 ? e[k] : -e[k - 8];
        const float v = y[j] - t + 0.5f * in;
        tank[k].at (counter) = v;
        written = std::max (written, std::abs (v));
    }

    // 8..10. Wet pair, width, colour.
    float l = 0.35f * oL + 0.2f * (e[0] + 0.15f * e[4]);
    float r = 0.35f * oR + 0.2f * (e[4] + 0.15f * e[0]);
    if (widthRampLeft > 0)
        width = --widthRampLeft == 0 ? widthTarget : width + widthStep;
    const float mid = 0.5f * (l + r);
    const float side = 0.5f * (l - r) * width;
    l = mid + side;
    r = mid - side;
    colour.process (l, r);

    // 11. Silence counters.
    if (std::max (std::abs (a), std::abs (b)) > kQuiet)
        silentInput = 0;
    else if (silentInput < kSilentCap)
        ++silentInput;
    // Judged by what enters the tank, feedback included, so a tail still ringing keeps the count
    // at 0.
    if (written > kQuiet)
        silentTank = 0;
    else if (silentTank < kSilentCap)
        ++silentTank;
    // Last, since the delay lines above are addressed relative to this sample's counter.
    ++counter;

    outLeft = l;
    outRight = r;
}
} // namespace kobu
