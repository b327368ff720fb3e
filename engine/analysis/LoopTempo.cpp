#include "kobu/analysis/LoopTempo.h"

#include "kobu/listening/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kobu::groove
{
namespace
{
constexpr double kHarmonySlack = 0.08;
// A bar is compared with the next only where two bars fit in the envelope.
constexpr double kBarHeard = 0.5;
// A bar cut short keeps at least this share of its length, and its beats
// repeat at least this well (shortLoopScore).
constexpr double kCutBar = 0.9, kCutBarScore = 0.6;
// An onset within this share of a step of the grid is on it.
constexpr double kOnGrid = 0.2;
// A length within this share of a whole number of bars is whole bars.
constexpr double kWholeBars = 0.015;
// The strongest onsets: peaks at this share of the strongest or more.
constexpr float kStrongOnset = 0.5f;
// An onset is kick-like where the low band holds this share of its frames'
// sound and brings this share of its flux (the high bins' flux outweighs it
// even in a kick).
constexpr float kKickLike = 0.35f, kKickRise = 0.04f;
// A relative that wins by this much is sure enough to keep.
constexpr double kClearWin = 0.5;
// A drum loop cut short of its bars lacks at most this share of their
// length, its free estimate lies within it (or a hair above the whole-bar
// tempo), and three in four of its onsets keep to its sixteenths.
constexpr double kCutBars = 0.04, kCutSlack = 0.01, kSteadyGrid = 0.75;

struct Candidate
{
    int32_t bars = 0;
    double bpm = 0.0;
};

// The tempos at which the part is a whole number of bars, slowest first.
std::vector<Candidate> wholeBarTempos (double seconds)
{
    std::vector<Candidate> out;
    for (int32_t bars = 1; bars <= 64; ++bars)
    {
        const double bpm = 240.0 * bars / seconds;
        if (bpm >= 50.0 && bpm <= 200.0)
            out.push_back ({ bars, bpm });
    }
    return out;
}

double valueAtLag (const std::vector<double>& a, double lag) noexcept
{
    if (! std::isfinite (lag))
        return 0.0;
    const double i = std::floor (lag);
    if (i < 0.0 || i + 1.0 >= static_cast<double> (a.size()))
        return 0.0;
    const auto k = static_cast<std::size_t> (i);
    const double f = lag - i;
    return (1.0 - f) * a[k] + f * a[k + 1];
}

// Mean-removed products at one lag, divided by their count.
double lagProduct (const std::vector<float>& x, double mean, std::size_t lag) noexcept
{
    double sum = 0.0;
    for (std::size_t j = 0; j + lag < x.size(); ++j)
        sum += (x[j + lag] - mean) * (x[j] - mean);
    return sum / static_cast<double> (x.size() - lag);
}

double meanOf (const std::vector<float>& x) noexcept
{
    double sum = 0.0;
    for (const float v : x)
        sum += v;
    return sum / static_cast<double> (x.size());
}

// How well a loop too short to compare two bars repeats at a beat of
// `beatLag` frames: the beat, and the half beat by what it stands above the
// quarter beat, for a sound that only changes slowly (a held voice) repeats at
// every short lag without any beat.
double shortLoopScore (const std::vector<double>& a, double beatLag) noexcept
{
    const double half = valueAtLag (a, 0.5 * beatLag) - std::max (0.0, valueAtLag (a, 0.25 * beatLag));
    return std::max (0.0, valueAtLag (a, beatLag)) + std::max (0.0, half);
}

bool settleFromName (const std::vector<Candidate>& candidates, double name, Groove& g)
{
    const Candidate* best = nullptr;
    for (const auto& c : candidates)
        if (std::abs (c.bpm / name - 1.0) <= 0.01
            && (best == nullptr || std::abs (c.bpm - name) < std::abs (best->bpm - name)))
            best = &c;
    if (best == nullptr)
        return false;
    g.bpm = best->bpm;
    g.bpmConfidence = 1.0;
    g.bpmFrom = "length+name";
    return true;
}

bool settleFromLength (const std::vector<Candidate>& candidates, const OnsetEnvelope& env, Groove& g)
{
    if (candidates.empty())
        return false;
    const auto a = envelopeAutocorrelation (env.flux, env.hopSeconds, 4.8);

    struct Scored
    {
        const Candidate* c = nullptr;
        double score = -1.0;
    } best, second;
    // A loop of one bar has no second bar to compare its first with: where
    // no whole-bar tempo has two bars in the envelope, the beats and their
    // halves show the tempo instead.
    const bool barHeard = 4.0 * 60.0 / candidates.back().bpm / env.hopSeconds
                          <= kBarHeard * static_cast<double> (env.flux.size());
    for (const auto& c : candidates)
    {
        const bool powerOfTwo = (c.bars & (c.bars - 1)) == 0;
        const double weight = powerOfTwo ? 1.0 : 0.85;
        const double octaves = std::log2 (c.bpm / 120.0);
        const double prior = 0.9 + 0.1 * std::exp (-0.5 * octaves * octaves);
        const double beatLag = 60.0 / c.bpm / env.hopSeconds;
        const double heard = barHeard ? 2.0 * std::max (0.0, valueAtLag (a, 4.0 * beatLag))
                                            + std::max (0.0, valueAtLag (a, beatLag))
                                      : shortLoopScore (a, beatLag);
        const double score = heard * weight * prior;
        if (score > best.score)
        {
            second = best;
            best = { &c, score };
        }
        else if (score > second.score)
            second = { &c, score };
    }
    if (best.c == nullptr || ! (best.score > 0.3))
        return false;

    bool octavePair = false;
    if (second.c != nullptr && second.c->bpm > 0.0)
    {
        const double j = second.c->bpm;
        octavePair = std::abs (j / (2.0 * best.c->bpm) - 1.0) <= 0.02
                     || std::abs (j / (0.5 * best.c->bpm) - 1.0) <= 0.02;
    }
    g.bpm = best.c->bpm;
    const double margin = (best.score - std::max (0.0, second.score)) / best.score;
    g.bpmConfidence = octavePair && second.score > 0.85 * best.score ? 0.6 : std::clamp (0.7 + 0.3 * margin, 0.0, 1.0);
    g.bpmFrom = "length";
    return true;
}

// A loop of one bar whose tail was cut a little short, as packs trim their
// loops: the bar it was cut from is at most a tenth longer than the loop, at
// the tempo whose beats and their halves the envelope repeats best among
// those bars' tempos (only tempos whose bar is too long to be heard twice).
bool settleFromCutBar (double seconds, const OnsetEnvelope& env, Groove& g)
{
    if (! (seconds > 0.0) || ! (env.hopSeconds > 0.0))
        return false;
    const auto a = envelopeAutocorrelation (env.flux, env.hopSeconds, 4.8);
    double bestBpm = 0.0, bestScore = -1.0;
    for (double share = kCutBar; share <= 1.0; share += 0.002)
    {
        const double bpm = 240.0 * share / seconds;
        if (bpm < 50.0 || bpm > 200.0 || 240.0 / bpm <= kBarHeard * static_cast<double> (env.flux.size()) * env.hopSeconds)
            continue;
        const double beatLag = 60.0 / bpm / env.hopSeconds;
        const double score = shortLoopScore (a, beatLag);
        if (score > bestScore)
        {
            bestScore = score;
            bestBpm = bpm;
        }
    }
    if (! (bestScore > kCutBarScore))
        return false;
    g.bpm = bestBpm;
    g.bpmConfidence = 0.6;
    g.bpmFrom = "length";
    return true;
}
} // namespace

void settleLoopTempo (const OnsetEnvelope& envelope, double seconds, std::optional<double> nameBpm,
                      Groove& groove)
{
    const bool named = nameBpm.has_value() && std::isfinite (*nameBpm) && *nameBpm > 0.0;
    const auto candidates = wholeBarTempos (seconds);
    if (named && settleFromName (candidates, *nameBpm, groove))
        return;
    if (settleFromLength (candidates, envelope, groove))
        return;

    const auto estimate = estimateTempo (envelope.flux, envelope.hopSeconds);
    if (estimate.bpm > 0.0 && estimate.confidence > 0.0)
    {
        groove.bpm = estimate.bpm;
        groove.bpmConfidence = estimate.confidence;
        groove.bpmFrom = "audio";
        return;
    }
    if (settleFromCutBar (seconds, envelope, groove))
        return;
    if (named)
    {
        groove.bpm = *nameBpm;
        groove.bpmConfidence = 0.4;
        groove.bpmFrom = "name";
    }
}

namespace
{
struct FamilyRange
{
    double low = 0.0, high = 0.0;
};

FamilyRange rangeOf (LoopFamily family) noexcept
{
    return family == LoopFamily::drums ? FamilyRange { 70.0, 180.0 } : FamilyRange { 60.0, 180.0 };
}

// How the strongest onsets are spaced: all of them, and those that are not
// kick-like (a snare's backbeat, where the loop has one).
struct StrongGaps
{
    double all = 0.0, backbeat = 0.0;
    double kicks = 0.0; ///< the middle gap between kick-like onsets (low-band peaks at a quarter of the strongest)
    std::vector<double> onsets; ///< seconds of every onset (peaks at a quarter of the strongest) after the first
};

StrongGaps strongOnsetGaps (const OnsetEnvelope& env)
{
    // A kick's frames are mostly low sound and its onset brings new low
    // sound; a snare's over a ringing kick brings none.
    const auto kickLike = [&env] (const OnsetPeak& p)
    {
        const auto at = static_cast<std::size_t> (p.frame);
        float low = 0.0f;
        for (auto i = at; i < std::min<std::size_t> (at + 4u, env.lowShare.size()); ++i)
            low = std::max (low, env.lowShare[i]);
        return low >= kKickLike && at < env.flux.size() && at < env.lowFlux.size() && env.flux[at] > 0.0f
               && env.lowFlux[at] >= kKickRise * env.flux[at];
    };
    const auto seconds = [&env] (const OnsetPeak& p) { return static_cast<double> (p.frame) * env.hopSeconds; };
    std::vector<double> all, high, kicks;
    for (const auto& p : pickOnsetPeaks (env.flux, env.hopSeconds, kStrongOnset, 0.05))
    {
        all.push_back (seconds (p));
        if (! kickLike (p))
            high.push_back (seconds (p));
    }
    StrongGaps out;
    out.all = middleGap (all);
    out.backbeat = middleGap (high);
    const auto every = pickOnsetPeaks (env.flux, env.hopSeconds, 0.25f, 0.05);
    for (std::size_t i = 1; i < every.size(); ++i)
        out.onsets.push_back (seconds (every[i]) - seconds (every[0]));
    // Two kicks never come within 0.1 s of each other: a kick's body is no second kick.
    for (const auto& p : pickOnsetPeaks (env.lowFlux, env.hopSeconds, 0.25f, 0.1))
        if (kickLike (p))
            kicks.push_back (seconds (p));
    out.kicks = middleGap (kicks);
    return out;
}

// The share of the onsets on the sixteenths of `bpm` through the first; 1
// with none. `meanOff` (may be null) gets how far they lie from the
// sixteenths, in steps on average (0 with none).
double onSixteenths (const std::vector<double>& onsets, double bpm, double* meanOff = nullptr)
{
    if (meanOff != nullptr)
        *meanOff = 0.0;
    if (onsets.empty())
        return 1.0;
    const double step = 15.0 / bpm;
    int on = 0;
    double off = 0.0;
    for (const double t : onsets)
    {
        const double d = std::abs (t / step - std::round (t / step));
        on += d <= kOnGrid ? 1 : 0;
        off += d;
    }
    if (meanOff != nullptr)
        *meanOff = off / static_cast<double> (onsets.size());
    return static_cast<double> (on) / static_cast<double> (onsets.size());
}

// How well a tempo suits the loop, 0 at best and lower the worse.
double familyScore (double bpm, double measured, double seconds, const StrongGaps& gaps, LoopFamily family)
{
    const double bars = seconds * bpm / 240.0, whole = std::round (bars);
    const auto wholeBars = static_cast<int64_t> (whole);
    const bool powerOfTwo = wholeBars >= 1 && (wholeBars & (wholeBars - 1)) == 0;
    double score = powerOfTwo ? 0.0 : -0.5;
    const auto beats = [bpm] (double gap) { return gap * bpm / 60.0; };
    if (family == LoopFamily::drums)
    {
        // The snare on two and four, else the strongest hits a beat or two
        // apart (a kick on every beat, or kick and snare together on the
        // backbeat); and kicks no closer than a beat, as a kick on every
        // eighth is the double's kick on every beat.
        if (gaps.backbeat > 0.0)
            score -= std::abs (std::log2 (beats (gaps.backbeat) / 2.0));
        else if (gaps.all > 0.0)
            score -= std::max (0.0, std::log2 (beats (gaps.all) / 2.0)) + std::max (0.0, -std::log2 (beats (gaps.all)));
        if (gaps.kicks > 0.0)
            score -= std::max (0.0, -std::log2 (beats (gaps.kicks)));
    }
    else if (gaps.all > 0.0)
    {
        // The strongest hits come an eighth to a beat apart; a pitched
        // loop's chords may also be held a bar each.
        const double b = beats (gaps.all);
        double off = b < 0.5 ? std::log2 (0.5 / b) : b > 1.0 ? std::log2 (b) : 0.0;
        if (family == LoopFamily::pitched)
            off = std::min (off, std::abs (std::log2 (b / 4.0)));
        score -= off;
    }
    // Hits between the sixteenths of a slow reading that the double's
    // sixteenths hold are its thirty-seconds: no loop is written so. Nor do
    // the onsets leave the grid of the tempo measured for one of its
    // relatives (three halves of a tempo put its sixteenths between them).
    const double here = onSixteenths (gaps.onsets, bpm);
    if (2.0 * bpm <= 200.0)
        score -= 2.0 * std::max (0.0, onSixteenths (gaps.onsets, 2.0 * bpm) - here);
    score -= 2.0 * std::max (0.0, onSixteenths (gaps.onsets, measured) - here);
    const auto range = rangeOf (family);
    if (bpm < range.low || bpm > range.high)
        score -= 1.0;
    return score - 0.5 * std::abs (std::log2 (bpm / 120.0));
}

// A break trimmed a hair short of its bars repeats too little for its
// periodicity to give a whole-bar tempo, only a free estimate. Where the
// estimate, its half or its double lies at most kCutBars under a whole-bar
// tempo, the loop may be those bars cut short, at the tempo from there up to
// the whole-bar tempo whose sixteenths hold the most of its onsets (the
// nearest to them among equals), three in four at least; of those bars the
// family's choice is its tempo.
void settleCutBars (const StrongGaps& gaps, LoopFamily family, Groove& g)
{
    double best = 0.0, bestScore = -1e300;
    for (const auto& c : wholeBarTempos (g.seconds))
        for (const double ratio : { 1.0, 2.0, 0.5 })
        {
            const double estimate = ratio * g.bpm;
            if (estimate > c.bpm * (1.0 + kCutSlack) || estimate < c.bpm * (1.0 - kCutBars))
                continue;
            double tempo = 0.0, most = kSteadyGrid - 1e-9, nearest = 1e300;
            for (double bpm = c.bpm; bpm >= c.bpm * (1.0 - kCutBars); bpm -= 0.001 * c.bpm)
            {
                double off = 0.0;
                const double share = onSixteenths (gaps.onsets, bpm, &off);
                if (share > most || (share == most && off < nearest))
                {
                    most = share;
                    nearest = off;
                    tempo = bpm;
                }
            }
            if (! (tempo > 0.0))
                continue;
            const double score = familyScore (tempo, tempo, g.seconds, gaps, family);
            if (score > bestScore)
            {
                bestScore = score;
                best = tempo;
            }
        }
    if (best > 0.0)
    {
        g.bpm = best;
        g.bpmFrom = "length";
    }
}
} // namespace

double middleGap (const std::vector<double>& times)
{
    if (times.size() < 3)
        return 0.0;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back (times[i] - times[i - 1]);
    const auto middle = gaps.begin() + static_cast<std::ptrdiff_t> (gaps.size() / 2);
    std::nth_element (gaps.begin(), middle, gaps.end());
    return *middle;
}

void chooseTempoOfFamily (const OnsetEnvelope& envelope, LoopFamily family, Groove& groove)
{
    if (family == LoopFamily::unknown || ! (groove.bpm > 0.0) || ! std::isfinite (groove.bpm)
        || ! (groove.seconds > 0.0))
        return;
    if (groove.bpmFrom != "length" && ! (family == LoopFamily::drums && groove.bpmFrom == "audio"))
        return;
    const auto gaps = strongOnsetGaps (envelope);
    if (groove.bpmFrom == "audio")
        settleCutBars (gaps, family, groove);
    if (groove.bpmFrom != "length")
        return;
    const double measured = groove.bpm;
    double best = measured, bestScore = familyScore (measured, measured, groove.seconds, gaps, family), runnerUp = -1e300;
    for (const double ratio : { 0.5, 2.0, 2.0 / 3.0, 1.5 })
    {
        const double bpm = measured * ratio;
        const double bars = groove.seconds * bpm / 240.0, whole = std::round (bars);
        if (bpm < 50.0 || bpm > 200.0 || whole < 1.0 || std::abs (bars - whole) > kWholeBars * whole)
            continue;
        // The whole-bar tempo itself, not the measured one times the ratio.
        const double exact = 240.0 * whole / groove.seconds;
        const double score = familyScore (exact, measured, groove.seconds, gaps, family);
        if (score > bestScore)
        {
            runnerUp = bestScore;
            best = exact;
            bestScore = score;
        }
        else
            runnerUp = std::max (runnerUp, score);
    }
    if (best != measured)
    {
        groove.bpm = best;
        groove.bpmFrom = "length";
    }
    if (bestScore - runnerUp >= kClearWin)
        groove.bpmConfidence = std::max (groove.bpmConfidence, 0.7);
}

bool settleTempoByHarmony (double spacing, bool held, Groove& groove)
{
    if (! (spacing > 0.0) || ! std::isfinite (spacing))
        return false;
    const bool fromLength = groove.bpmFrom.rfind ("length", 0) == 0;
    // Chords changing on the bars of the tempo the onsets gave bear it out.
    if (fromLength && std::abs (240.0 / spacing / groove.bpm - 1.0) <= kHarmonySlack)
    {
        groove.bpmConfidence = std::max (groove.bpmConfidence, 0.7);
        return true;
    }
    // The onsets of chords that ring into each other are only their
    // flicker: a held progression changes chord each bar, and that says its
    // tempo better than they do. A tempo from the name stays.
    if (groove.bpmFrom == "length+name" || (fromLength && ! held))
        return false;
    const auto candidates = wholeBarTempos (groove.seconds);
    const auto range = rangeOf (LoopFamily::pitched);
    for (const double barsPerChord : { 1.0, 0.5, 2.0 })
    {
        // The spacing is heard a frame or two either way: the nearest
        // whole-bar tempo within 8 % of it.
        const double wanted = 240.0 * barsPerChord / spacing;
        const Candidate* nearest = nullptr;
        for (const auto& c : candidates)
            if (std::abs (c.bpm / wanted - 1.0) <= kHarmonySlack && (! held || (c.bpm >= range.low && c.bpm <= range.high))
                && (nearest == nullptr || std::abs (c.bpm - wanted) < std::abs (nearest->bpm - wanted)))
                nearest = &c;
        if (nearest != nullptr)
        {
            groove.bpm = nearest->bpm;
            groove.bpmConfidence = 0.7;
            groove.bpmFrom = "length";
            if (groove.bars > 0)
                groove.bars = nearest->bars;
            return true;
        }
    }
    return false;
}

double spectralFlatness (const std::vector<float>& mono, double sampleRate, const std::atomic<bool>* cancel)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0.0;
    // About 93 ms a frame: 4096 samples at 44.1 kHz, the nearest power of two elsewhere.
    const double exponent = std::round (std::log2 (std::max (1.0, 0.093 * sampleRate)));
    const std::size_t size = std::size_t (1) << static_cast<std::size_t> (std::clamp (exponent, 8.0, 15.0));
    if (mono.size() < size)
        return 0.0;
    const auto lowBin = static_cast<std::size_t> (std::ceil (200.0 * static_cast<double> (size) / sampleRate));
    const auto highBin = std::min (size / 2, static_cast<std::size_t> (8000.0 * static_cast<double> (size) / sampleRate));
    if (lowBin < 1 || highBin <= lowBin)
        return 0.0;
    std::vector<float> window (size), re (size), im (size);
    for (std::size_t i = 0; i < size; ++i)
        window[i] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * static_cast<double> (i)
                                                             / static_cast<double> (size)));
    struct Frame
    {
        double energy = 0.0, flatness = 0.0;
    };
    std::vector<Frame> frames;
    for (std::size_t from = 0; from + size <= mono.size(); from += size / 2)
    {
        if (cancel != nullptr && cancel->load())
            return 0.0;
        for (std::size_t i = 0; i < size; ++i)
        {
            const float v = mono[from + i];
            re[i] = std::isfinite (v) ? v * window[i] : 0.0f;
            im[i] = 0.0f;
        }
        fftInPlace (re, im);
        double logSum = 0.0, sum = 0.0;
        for (std::size_t k = lowBin; k <= highBin; ++k)
        {
            const double power = static_cast<double> (re[k]) * re[k] + static_cast<double> (im[k]) * im[k];
            logSum += std::log (power + 1e-20);
            sum += power;
        }
        const auto bins = static_cast<double> (highBin - lowBin + 1);
        frames.push_back ({ sum, sum > 0.0 ? std::exp (logSum / bins) / (sum / bins) : 0.0 });
    }
    double loudest = 0.0;
    for (const auto& f : frames)
        loudest = std::max (loudest, f.energy);
    double total = 0.0;
    int sounding = 0;
    for (const auto& f : frames)
        if (loudest > 0.0 && f.energy > 1e-3 * loudest)
        {
            total += f.flatness;
            ++sounding;
        }
    return sounding > 0 ? total / sounding : 0.0;
}

LoopFamily familyBySound (const std::vector<float>& mono, double sampleRate, const std::atomic<bool>* cancel)
{
    return spectralFlatness (mono, sampleRate, cancel) >= kDrumFlatness ? LoopFamily::drums : LoopFamily::unknown;
}

double onsetsOnGrid (const std::vector<float>& mono, double sampleRate, double bpm,
                     const std::atomic<bool>* cancel)
{
    if (! (bpm > 0.0) || ! std::isfinite (bpm) || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0.0;
    const OnsetSettings settings;
    const auto env = onsetEnvelope (mono, sampleRate, settings, cancel);
    return peaksOnGrid (pickOnsetPeaks (env.flux, env.hopSeconds, 0.25f, 0.05), env.hopSeconds, bpm);
}

double peaksOnGrid (const std::vector<OnsetPeak>& peaks, double hopSeconds, double bpm)
{
    if (peaks.size() < 2 || ! (bpm > 0.0) || ! std::isfinite (bpm) || ! (hopSeconds > 0.0) || ! std::isfinite (hopSeconds))
        return 0.0;
    double best = 0.0;
    for (const double perBeat : { 4.0, 8.0 })
    {
        const double step = 60.0 / bpm / perBeat;
        int on = 0;
        for (std::size_t i = 1; i < peaks.size(); ++i)
        {
            const double x = static_cast<double> (peaks[i].frame - peaks[0].frame) * hopSeconds / step;
            on += std::abs (x - std::round (x)) <= kOnGrid ? 1 : 0;
        }
        best = std::max (best, static_cast<double> (on) / static_cast<double> (peaks.size() - 1));
    }
    return best;
}

std::vector<double> envelopeAutocorrelation (const std::vector<float>& x, double hopSeconds,
                                             double maxLagSeconds)
{
    const auto n = static_cast<int64_t> (x.size());
    // Compared in double before any cast, so a hop of 0 or a NaN cannot
    // produce a lag beyond the vector.
    const double wanted = std::ceil (maxLagSeconds / hopSeconds) + 2.0;
    const int64_t maxLag = wanted < static_cast<double> (n - 1) ? static_cast<int64_t> (wanted) : n - 1;
    std::vector<double> a (static_cast<std::size_t> (std::max<int64_t> (maxLag + 1, 1)), 0.0);
    if (n < 4 || maxLag < 0)
        return a;

    const double mean = meanOf (x);
    for (int64_t k = 0; k <= maxLag; ++k)
        a[static_cast<std::size_t> (k)] = lagProduct (x, mean, static_cast<std::size_t> (k));
    const double zero = a[0];
    for (auto& v : a)
        v = std::isfinite (zero) && zero > 0.0 ? v / zero : 0.0;
    return a;
}

TempoEstimate estimateTempo (const std::vector<float>& x, double hopSeconds)
{
    if (! std::isfinite (hopSeconds) || hopSeconds <= 0.0)
        return {};
    const double n = static_cast<double> (x.size());
    const double minLagD = std::floor (0.3157894736842105 / hopSeconds);
    const double maxLagD = std::ceil (1.0 / hopSeconds);
    if (n < 2.0 * maxLagD || minLagD < 2.0)
        return {};
    const auto minLag = static_cast<std::size_t> (minLagD);
    const auto maxLag = static_cast<std::size_t> (maxLagD);

    const double mean = meanOf (x);
    double variance = 0.0;
    for (const float v : x)
        variance += (v - mean) * (v - mean);
    variance /= n;
    if (! std::isfinite (variance) || variance <= 0.0)
        return {};

    std::vector<double> r (maxLag + 2, 0.0);
    for (std::size_t k = minLag - 1; k <= maxLag + 1; ++k)
        r[k] = lagProduct (x, mean, k);

    std::size_t bestLag = minLag;
    double bestScore = -1e300;
    for (std::size_t k = minLag; k <= maxLag; ++k)
    {
        const double octaves = std::log2 (60.0 / (static_cast<double> (k) * hopSeconds) / 120.0);
        const double score = (0.8 + 0.2 * std::exp (-0.5 * octaves * octaves)) * r[k] / variance;
        if (score > bestScore)
        {
            bestScore = score;
            bestLag = k;
        }
    }

    const double a = r[bestLag - 1], b = r[bestLag], c = r[bestLag + 1];
    const double h = a - 2.0 * b + c;
    const double delta = std::clamp (std::abs (h) > 1e-12 ? 0.5 * (a - c) / h : 0.0, -0.5, 0.5);

    std::vector<double> span (r.begin() + static_cast<std::ptrdiff_t> (minLag),
                              r.begin() + static_cast<std::ptrdiff_t> (maxLag + 1));
    const auto middle = span.begin() + static_cast<std::ptrdiff_t> (span.size() / 2);
    std::nth_element (span.begin(), middle, span.end());
    const double m = *middle;

    TempoEstimate t;
    t.bpm = 60.0 / ((static_cast<double> (bestLag) + delta) * hopSeconds);
    t.confidence = std::clamp ((b - m) / (variance - m + 1e-12), 0.0, 1.0);
    return t;
}
} // namespace kobu::groove
