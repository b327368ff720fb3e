/*
 * Tracks the pitch of a mono signal frame by frame, in two stages. The first compares each frame
 * with delayed copies of itself, finds the lags where the two nearly agree, and lets a hundred
 * thresholds vote with their prior weights for the pitch bins of those lags. The second runs a
 * Viterbi search over the votes, so that the path chosen moves smoothly and changes voicing
 * rarely. The stages share the observation table and the voiced mass per frame, which must be
 * complete before the search starts. Unvoiced frames keep 0 in both outputs.
 */
#include "kobu/listening/Pyin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace kobu::harmony
{
namespace
{
// The tracker takes no sample rate: all lags and times assume 16000 samples a second, so a caller
// must resample first.
constexpr double kRate = 16000.0;
constexpr int kThresholds = 100;
constexpr int kMoves = 2 * kPyinMaxMove + 1;
// Keeps the logarithms finite. A bin without votes costs about −27.6 instead of minus infinity, so
// a path may still cross it.
constexpr double kFloor = 1e-12;
static_assert (kPyinFrame % 4 == 0, "the difference sums take four samples at a time");
/** Weight of the global trough when no trough is below a threshold. */
constexpr double kFallbackWeight = 0.01;

/** Log probabilities of a move of d = −25 .. +25 bins: a triangle summing to 1. */
const std::array<double, kMoves>& moveCosts()
{
    static const std::array<double, kMoves> costs = []
    {
        std::array<double, kMoves> c {};
        const double total = (kPyinMaxMove + 1) * (kPyinMaxMove + 1); // 676
        // The weight falls from 26/676 for no move to 1/676 for 25 bins and doesn't reach zero, so
        // each logarithm is finite.
        for (int d = -kPyinMaxMove; d <= kPyinMaxMove; ++d)
            c[static_cast<std::size_t> (d + kPyinMaxMove)]
                = std::log ((kPyinMaxMove + 1 - std::abs (d)) / total);
        return c;
    }();
    return costs;
}

/** The lag's bin, or −1 when the pitch lies outside the bins (or is not a number). */
int binOfLag (double lag, double fmin, int bins)
{
    // Adding 0.5 before floor rounds to the nearest bin. With fmin 27.5, lag 80 is 200 Hz, at
    // position 171.75, and lands in bin 172.
    const double b = std::floor (kPyinBinsPerOctave * std::log2 (kRate / lag / fmin) + 0.5);
    // The range is tested while the value is still a double, because converting one that doesn't
    // fit an int is undefined.
    return std::isfinite (b) && b >= 0.0 && b < bins ? static_cast<int> (b) : -1;
}
} // namespace

const std::vector<double>& pyinThresholdPrior()
{
    static const std::vector<double> prior = []
    {
        std::vector<double> p (kThresholds);
        double sum = 0.0;
        for (int i = 0; i < kThresholds; ++i)
        {
            const double x = (i + 0.5) / kThresholds;
            // The shape x(1 − x)^17 peaks near x = 0.056, so low, strict thresholds carry most of
            // the weight.
            p[static_cast<std::size_t> (i)] = x * std::pow (1.0 - x, 17.0);
            sum += p[static_cast<std::size_t> (i)];
        }
        // With the weights summing to 1, the voiced mass of a frame can be read as a probability.
        for (auto& v : p)
            v /= sum;
        return p;
    }();
    return prior;
}

PitchTrack trackPitchPyin (const std::vector<float>& samples, double fmin, const std::atomic<bool>* cancel)
{
    PitchTrack track;
    // The timing is set before any early return, so an empty track carries it too.
    track.secondsPerFrame = kPyinHop / kRate;
    track.firstFrameSeconds = kPyinFrame * 0.5 / kRate;
    if (!std::isfinite (fmin) || fmin <= 0.0)
        return track;

    // Lag 1 normalises to 1 or stays at 1 whatever the signal, so lag 2 is the first that can be a
    // trough.
    const int tauMin = std::max (2, static_cast<int> (std::floor (kRate / kPyinHighestHz)));
    // The cap bounds the lag buffers for a very low fmin: 10 Hz would ask for lag 1600 and gets
    // the frame length less one. Taking the minimum in double also keeps the conversion in range.
    const int tauMax = static_cast<int> (std::min<double> (kPyinFrame - 1, std::ceil (kRate / fmin)));
    const double binsExact = std::ceil (kPyinBinsPerOctave * std::log2 (kPyinHighestHz / fmin)) + 1.0;
    const int bins = binsExact > 0.0 ? static_cast<int> (binsExact) : 0;

    const std::size_t n = samples.size();
    // The last frame reads its own samples and as many again shifted by tauMax. This length keeps
    // those reads inside the signal, and the check below keeps the unsigned subtraction from
    // wrapping.
    const std::size_t need = static_cast<std::size_t> (tauMax) + kPyinFrame;
    if (n < need)
        return track;
    const std::size_t frames = (n - need) / kPyinHop + 1;
    // Sized before the test on bins, so an fmin too high for any bin still gives frames, all
    // unvoiced.
    track.hz.assign (frames, 0.0f);
    track.confidence.assign (frames, 0.0f);
    if (bins < 1)
        return track;

    // The signal in double, damaged samples read as silence.
    std::vector<double> x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::isfinite (samples[i]) ? static_cast<double> (samples[i]) : 0.0;

    const auto& prior = pyinThresholdPrior();
    const auto B = static_cast<std::size_t> (bins);
    std::vector<double> observation (frames * B, 0.0);
    std::vector<double> voicedMass (frames, 0.0);
    std::vector<double> d (static_cast<std::size_t> (tauMax) + 1), dPrime (d.size());
    std::vector<int> troughs, troughBins;
    troughs.reserve (d.size());
    troughBins.reserve (d.size());

    // Asked once per frame in both stages. It drops the partial result but leaves the timing
    // fields. Relaxed order is enough, as the flag guards no other data.
    const auto cancelled = [cancel, &track]
    {
        if (cancel == nullptr || !cancel->load (std::memory_order_relaxed))
            return false;
        track.hz.clear();
        track.confidence.clear();
        return true;
    };

    for (std::size_t t = 0; t < frames; ++t)
    {
        if (cancelled())
            return track;
        const double* const frame = x.data() + t * kPyinHop;
        for (int tau = 1; tau <= tauMax; ++tau)
        {
            // Four running sums, so the additions need not wait on each other.
            double sum[4] = {};
            const double* const later = frame + tau;
            for (int j = 0; j < kPyinFrame; j += 4)
                for (int q = 0; q < 4; ++q)
                {
                    const double diff = frame[j + q] - later[j + q];
                    sum[q] += diff * diff;
                }
            d[static_cast<std::size_t> (tau)] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        }

        dPrime[0] = 1.0;
        double running = 0.0;
        for (int tau = 1; tau <= tauMax; ++tau)
        {
            const auto k = static_cast<std::size_t> (tau);
            running += d[k];
            // Divides the difference by its mean over the lags so far: differences 4 and 2 at lags
            // 1 and 2 give 2 · 2 / 6 = 0.67. In silence the sum is 0 and the value 1, so no trough
            // arises.
            dPrime[k] = running == 0.0 ? 1.0 : tau * d[k] / running;
        }

        troughs.clear();
        troughBins.clear();
        std::size_t global = 0;
        // Stops one short of tauMax because the trough test reads the next lag.
        for (int tau = tauMin; tau < tauMax; ++tau)
        {
            const auto k = static_cast<std::size_t> (tau);
            // Strict on the left and loose on the right, so a flat-bottomed trough counts once, at
            // its shortest lag.
            if (!(dPrime[k] < dPrime[k - 1] && dPrime[k] <= dPrime[k + 1]))
                continue;
            // global is an index into troughs, not a lag, so it must be set before the push_back
            // below. On a tie the shorter lag stays.
            if (troughs.empty() || dPrime[k] < dPrime[static_cast<std::size_t> (troughs[global])])
                global = troughs.size();
            // Every threshold that picks this trough refines it the same way.
            const double a = dPrime[k - 1], m = dPrime[k], c = dPrime[k + 1];
            const double den = a - 2.0 * m + c;
            // The vertex of the parabola through the three points. Values 0.5, 0.1, 0.3 give 0.5 ·
            // 0.2 / 0.6 = 0.17, a shift towards the lower neighbour; it stays within half a lag.
            const double offset = den == 0.0 ? 0.0 : 0.5 * (a - c) / den;
            troughs.push_back (tau);
            troughBins.push_back (binOfLag (tau + offset, fmin, bins));
        }
        if (troughs.empty())
            continue;

        double* const row = observation.data() + t * B;
        for (int i = 0; i < kThresholds; ++i)
        {
            const double threshold = (i + 1) / static_cast<double> (kThresholds);
            std::size_t chosen = global;
            double weight = kFallbackWeight * prior[static_cast<std::size_t> (i)];
            // Takes the shortest lag below the threshold, not the deepest, which favours the
            // period over its multiples. With troughs of 0.3 and then 0.1, threshold 0.4 picks the
            // first, 0.2 the second, and 0.05 falls back to the second at a hundredth of the
            // weight.
            for (std::size_t r = 0; r < troughs.size(); ++r)
                if (dPrime[static_cast<std::size_t> (troughs[r])] < threshold)
                {
                    chosen = r;
                    weight = prior[static_cast<std::size_t> (i)];
                    break;
                }
            const int bin = troughBins[chosen];
            // Votes for a pitch outside the bins are dropped, and the missing mass counts as
            // unvoiced below.
            if (bin >= 0)
            {
                row[bin] += weight;
                voicedMass[t] += weight;
            }
        }
    }

    // Viterbi over 2B states: 0 .. B − 1 voiced bins, B .. 2B − 1 unvoiced.
    const std::size_t states = 2 * B;
    const auto& moves = moveCosts();
    const double stay = std::log (0.99), change = std::log (0.01);
    std::vector<double> previous (states, -std::log (static_cast<double> (states))), current (states);
    std::vector<int32_t> back (frames * states);

    for (std::size_t t = 0; t < frames; ++t)
    {
        if (cancelled())
            return track;
        const double* const row = observation.data() + t * B;
        int32_t* const pointers = back.data() + t * states;
        // The mass not voiced is spread evenly over the unvoiced states. These still carry a bin,
        // so the limit on moves also holds across an unvoiced gap.
        const double unvoicedEmission = std::log ((1.0 - std::min (voicedMass[t], 1.0)) / bins + kFloor);
        for (int b = 0; b < bins; ++b)
        {
            const int first = std::max (0, b - kPyinMaxMove), last = std::min (bins - 1, b + kPyinMaxMove);
            double bestVoiced = 0.0, bestUnvoiced = 0.0;
            int32_t fromVoiced = -1, fromUnvoiced = -1;
            for (int j = first; j <= last; ++j)
            {
                const double move = moves[static_cast<std::size_t> (j - b + kPyinMaxMove)];
                const auto v = static_cast<int32_t> (j), u = static_cast<int32_t> (bins + j);
                const double voiced = previous[static_cast<std::size_t> (v)];
                const double unvoiced = previous[static_cast<std::size_t> (u)];
                // Same voicing first, then the other, each replacing only when strictly better.
                const double candidates[4] = { voiced + move + stay, unvoiced + move + change,
                    unvoiced + move + stay, voiced + move + change };
                if (fromVoiced < 0 || candidates[0] > bestVoiced)
                    bestVoiced = candidates[0], fromVoiced = v;
                if (candidates[1] > bestVoiced)
                    bestVoiced = candidates[1], fromVoiced = u;
                if (fromUnvoiced < 0 || candidates[2] > bestUnvoiced)
                    bestUnvoiced = candidates[2], fromUnvoiced = u;
                if (candidates[3] > bestUnvoiced)
                    bestUnvoiced = candidates[3], fromUnvoiced = v;
            }
            const auto k = static_cast<std::size_t> (b);
            current[k] = bestVoiced + std::log (row[k] + kFloor);
            pointers[k] = fromVoiced;
            current[B + k] = bestUnvoiced + unvoicedEmission;
            pointers[B + k] = fromUnvoiced;
        }
        // After the swap previous holds the frame just scored, so when the loop ends it holds the
        // final scores.
        std::swap (previous, current);
    }

    std::size_t state = 0;
    for (std::size_t s = 1; s < states; ++s)
        if (previous[s] > previous[state])
            state = s;
    // Walks back from the best final state. Row t of back names the state in frame t − 1, so the
    // outputs of t are written before state is replaced.
    for (std::size_t t = frames; t-- > 0;)
    {
        if (state < B)
        {
            track.hz[t] = static_cast<float> (
                fmin * std::pow (2.0, static_cast<double> (state) / kPyinBinsPerOctave));
            // Rounding in the sum of weights can pass 1 by a hair, hence the limit.
            track.confidence[t] = static_cast<float> (std::min (voicedMass[t], 1.0));
        }
        state = static_cast<std::size_t> (back[t * states + state]);
    }
    return track;
}
} // namespace kobu::harmony
