/*
 * Separates a whole sample segment by segment and publishes the stems in chunks as they become
 * complete. The constructor lays out a 44.1 kHz timeline with a segment of S frames starting at
 * each multiple of C, and chunks of C frames that become final once every segment touching them
 * has run. Each step() picks at most one segment, prepares its input, calls the runner, adds the
 * weighted result to the running sums and publishes what is ready. For samples at another rate,
 * finished audio is resampled back before it is published.
 */
#include "kobu/SeparationJob.h"

#include "kobu/SampleData.h"
#include "kobu/dsp/ResampleSpan.h"

#include <algorithm>
#include <cmath>

namespace kobu::stems
{
namespace
{
constexpr int32_t S = SeparationJob::kSegment;
constexpr int32_t C = SeparationJob::kStride;
constexpr int32_t H = SeparationJob::kHalf;
constexpr int kKeptSources[3] = { 0, 1, 3 }; // drums, bass, vocals; "other" is dropped

// Ramps from 1/H up to 1 and back down to 1/H, never 0 within a segment, so a covered frame has a
// weight to divide by.
float weightAt (int32_t i) noexcept { return i < H ? (float) (i + 1) / (float) H : (float) (S - i) / (float) H; }

void addChunksOf (std::vector<int32_t>& list, int64_t from, int64_t to) noexcept
{
    // The range excludes its end: 0 to C gives chunk 0 alone, 0 to C + 1 gives 0 and 1. An empty
    // range adds nothing.
    for (int64_t c = from / C; from < to && c <= (to - 1) / C; ++c)
        list.push_back ((int32_t) c);
}
} // namespace

SeparationJob::SeparationJob (std::shared_ptr<StemSet> s)
    : set (std::move (s))
{
    const SampleData* sample = set->sample.get();
    rate = sample != nullptr && sample->sampleRate > 0.0f ? (double) sample->sampleRate : 44100.0;
    native = std::abs (rate - 44100.0) <= 1e-6;
    const int32_t frames = set->frames;

    plan.loop = set->loop;
    plan.frames44 = native ? frames : std::max (0, (int32_t) std::floor ((double) frames * 44100.0 / rate));
    const int32_t f44 = plan.frames44;
    // Rounds up, so a last partial stride gets its own segment: C frames need one, C + 1 need two.
    plan.segmentCount = (int32_t) (((int64_t) f44 + C - 1) / C);
    const int32_t n = plan.segmentCount;
    plan.segmentChunks.assign ((size_t) n, {});
    plan.chunkCover.assign ((size_t) n, 0);
    for (int32_t k = 0; k < n; ++k)
    {
        auto& list = plan.segmentChunks[(size_t) k];
        const int64_t p = (int64_t) k * C;
        if (! plan.loop)
            addChunksOf (list, p, p + std::min<int64_t> (f44 - p, S));
        else if (f44 > S)
        {
            // The part past the end continues at frame 0. With f44 = 10, S = 8 and p = 6, frames
            // 6..9 are followed by 0..3.
            const int64_t end = std::min<int64_t> (f44, p + S);
            addChunksOf (list, p, end);
            addChunksOf (list, 0, std::min<int64_t> (f44, S - (end - p)));
        }
        else
            addChunksOf (list, 0, f44);
        // A wrapped segment can meet the same chunk at both ends; listed once, it counts once in
        // chunkCover.
        std::sort (list.begin(), list.end());
        list.erase (std::unique (list.begin(), list.end()), list.end());
        for (const int32_t c : list)
            ++plan.chunkCover[(size_t) c];
    }

    // The sample's mono mix, at its own rate.
    if (sample != nullptr && frames > 0)
    {
        const bool mono = sample->right.size() != sample->left.size();
        const float* L = sample->left.data();
        const float* R = mono ? L : sample->right.data();
        // One mean and deviation for the whole sample: prepare() normalises each segment with them
        // and finishSegment() undoes it.
        double sum = 0.0;
        for (int32_t i = 0; i < frames; ++i)
            sum += 0.5 * ((double) L[i] + (double) R[i]);
        mean = sum / frames;
        double sq = 0.0;
        for (int32_t i = 0; i < frames; ++i)
        {
            const double d = 0.5 * ((double) L[i] + (double) R[i]) - mean;
            sq += d * d;
        }
        deviation = frames >= 2 ? std::sqrt (sq / (frames - 1)) : 0.0;
    }

    set->computeMixPeaks();

    if (native)
        for (int j = 0; j < 6; ++j)
        {
            // At 44.1 kHz the sums grow directly in the stem buffers, so a chunk holds partial
            // values until it is marked ready.
            acc[j] = set->stems[j / 2][j % 2].get();
            std::fill (acc[j], acc[j] + frames, 0.0f);
        }
    else
    {
        resampled.assign ((size_t) 6 * (size_t) f44, 0.0f);
        for (int j = 0; j < 6; ++j)
            acc[j] = resampled.data() + (size_t) j * (size_t) f44;
    }
    weights.assign ((size_t) f44, 0.0f);
    segmentDone.assign ((size_t) n, 0);
    chunkDone.assign ((size_t) n, 0);
    published.assign ((size_t) set->chunkCount, 0);
    remaining = plan.chunkCover;

    // Normalising divides by the deviation, so a constant or empty sample leaves here with silent
    // stems and everything marked done. The input and output buffers stay empty, as step() then
    // returns before using them.
    if (deviation < 1e-12 || f44 == 0)
    {
        for (int j = 0; j < 6; ++j)
            std::fill (set->stems[j / 2][j % 2].get(),
                set->stems[j / 2][j % 2].get() + std::max (frames, 1), 0.0f);
        std::fill (segmentDone.begin(), segmentDone.end(), (uint8_t) 1);
        std::fill (chunkDone.begin(), chunkDone.end(), (uint8_t) 1);
        segmentsDone = n;
        for (int i = 0; i < set->chunkCount; ++i)
            publishChunk (i);
        return;
    }
    input.assign ((size_t) 2 * S, 0.0f);
    output.assign ((size_t) 8 * S, 0.0f);
}

bool SeparationJob::isDone() const noexcept
{
    return segmentsDone == plan.segmentCount
        && std::all_of (published.begin(), published.end(), [] (uint8_t p) { return p != 0; });
}

int SeparationJob::pick (const int32_t hints44[kHintCount]) const noexcept
{
    const int n = plan.segmentCount;
    if (n == 0)
        return -1;
    const int last = n - 1;
    for (int h = 0; h < kHintCount; ++h)
    {
        if (hints44[h] < 0)
            continue;
        const int c = std::min (std::max (hints44[h] / C, 0), last);
        // The segment before the hinted one may reach into the same chunk, so it goes first. With
        // n = 5 and c = 0 that is 4 in a loop, and 0 otherwise.
        const int before = plan.loop ? (c + n - 1) % n : std::max (c - 1, 0);
        if (segmentDone[(size_t) before] == 0)
            return before;
        if (segmentDone[(size_t) c] == 0)
            return c;
    }
    // Nothing is left near the hints, so search all segments from one before the first hint. If
    // that hint is in segment 0 of 5 in a loop, the order is 4, 0, 1, 2, 3.
    int s = std::min (std::max (hints44[0], 0) / C, last) - 1;
    s = plan.loop ? (n + s) % n : std::max (s, 0);
    for (int i = 0; i < n; ++i)
    {
        const int k = (s + i) % n;
        if (segmentDone[(size_t) k] == 0)
            return k;
    }
    return -1;
}

void SeparationJob::readChannel (int c, int64_t from, int64_t to, float* out) const noexcept
{
    const SampleData& s = *set->sample;
    const float* src = (c == 1 && s.right.size() == s.left.size()) ? s.right.data() : s.left.data();
    if (native)
        std::copy (src + from, src + to, out);
    else
        resampleSpan (src, (size_t) set->frames, rate, 44100.0, (size_t) from, (size_t) to, out, plan.loop);
}

void SeparationJob::prepare (int k) noexcept
{
    const int64_t f44 = plan.frames44;
    int64_t x = (int64_t) k * C;
    for (int c = 0; c < 2; ++c)
    {
        float* dst = input.data() + (size_t) c * S;
        if (plan.loop)
        {
            // A loop shorter than S is repeated: with f44 = 3, S = 8 and pos = 0 the runs are 3, 3
            // and 2.
            int64_t filled = 0, pos = x % f44;
            while (filled < S)
            {
                const int64_t run = std::min<int64_t> (S - filled, f44 - pos);
                readChannel (c, pos, pos + run, dst + filled);
                filled += run;
                pos = 0;
            }
        }
        else
        {
            // Centres what is left of the sample and fills the lead with earlier audio. With S =
            // 8, f44 = 10 and x = 6, four frames remain, start is 4, and frame 6 lands at index 2,
            // the offset e that accumulate() reads from.
            const int64_t start = x - (S - std::min<int64_t> (f44 - x, S)) / 2;
            std::fill (dst, dst + S, 0.0f);
            const int64_t a = std::max<int64_t> (start, 0), b = std::min<int64_t> (f44, start + S);
            if (a < b)
                readChannel (c, a, b, dst + (a - start));
        }
    }
    const auto m = (float) mean, d = (float) deviation;
    for (float& v : input)
        v = (v - m) / d;
}

void SeparationJob::accumulate (int k) noexcept
{
    const int64_t f44 = plan.frames44;
    const auto add = [this] (int64_t d, int32_t i, int32_t src)
    {
        const float w = weightAt (i);
        weights[(size_t) d] += w;
        for (int j = 0; j < 3; ++j)
            for (int ch = 0; ch < 2; ++ch)
                acc[j * 2 + ch][d]
                    += w * output[((size_t) kKeptSources[j] * 2 + (size_t) ch) * S + (size_t) src];
    };
    if (plan.loop)
    {
        int64_t d = ((int64_t) k * C) % f44;
        for (int32_t i = 0; i < S; ++i)
        {
            add (d, i, i);
            if (++d >= f44)
                d = 0;
        }
    }
    else
    {
        const auto n = (int32_t) std::min<int64_t> (f44 - (int64_t) k * C, S);
        const int32_t e = (S - n) / 2;
        for (int32_t i = 0; i < n; ++i)
            add ((int64_t) k * C + i, i, e + i);
    }
}

void SeparationJob::finishSegment (int k) noexcept
{
    segmentDone[(size_t) k] = 1;
    ++segmentsDone;
    for (const int32_t c : plan.segmentChunks[(size_t) k])
    {
        // Waits for the last segment that touches the chunk. The scaling below works in place, so
        // it must happen just once, after all sums are in.
        if (--remaining[(size_t) c] != 0)
            continue;
        const int64_t end = std::min<int64_t> (plan.frames44, ((int64_t) c + 1) * C);
        for (int64_t d = (int64_t) c * C; d < end; ++d)
        {
            const float w = weights[(size_t) d];
            for (float* a : acc)
                a[d] = (float) ((double) (a[d] / w) * deviation + mean);
        }
        chunkDone[(size_t) c] = 1;
    }
}

bool SeparationJob::step (const SegmentRunner& runner)
{
    if (isDone())
        return true;
    int32_t hints44[kHintCount];
    for (int h = 0; h < kHintCount; ++h)
    {
        const int32_t v = set->hints[h];
        hints44[h] = v < 0 ? -1 : (native ? v : (int32_t) ((double) v * 44100.0 / rate));
    }
    const int k = pick (hints44);
    if (k >= 0)
    {
        prepare (k);
        // On failure nothing has been added or marked, so the segment stays open for a later call.
        if (! runner (k, input.data(), output.data()))
            return false;
        accumulate (k);
        finishSegment (k);
    }
    publish();
    return true;
}

bool SeparationJob::chunksDone (int from, int to) const noexcept
{
    for (int c = from; c <= to; ++c)
        if (chunkDone[(size_t) c] == 0)
            return false;
    return true;
}

bool SeparationJob::spanDone (int64_t first, int64_t last) const noexcept
{
    const int64_t f44 = plan.frames44;
    const int lastChunk = plan.segmentCount - 1;
    if (! plan.loop)
    {
        first = std::max<int64_t> (first, 0);
        last = std::min<int64_t> (last, f44 - 1);
        return first > last || chunksDone ((int) (first / C), (int) (last / C));
    }
    if (last - first + 1 >= f44)
        return chunksDone (0, lastChunk);
    const auto wrap = [f44] (int64_t v) { return ((v % f44) + f44) % f44; };
    // With f44 = 10, a span of -2 to 3 becomes a = 8 and b = 3; a above b means it crosses the
    // loop point and needs the chunks at both ends. The wrap adds f44 because % keeps a negative
    // sign.
    const int64_t a = wrap (first), b = wrap (last);
    if (a <= b)
        return chunksDone ((int) (a / C), (int) (b / C));
    return chunksDone ((int) (a / C), lastChunk) && chunksDone (0, (int) (b / C));
}

void SeparationJob::publishChunk (int i) noexcept
{
    published[(size_t) i] = 1;
    // Peaks come before the ready mark, so a chunk is not announced without them.
    set->computeChunkPeaks (i);
    set->markChunkReady (i);
}

void SeparationJob::publish() noexcept
{
    const double r = rate / 44100.0;
    // Resampling reads neighbours of each frame, so those must be final too: about 16.8 frames
    // either side at 48 kHz, 33.7 at 22.05 kHz.
    const double margin = 16.0 / (std::min (r, 1.0) * 0.95);
    for (int i = 0; i < set->chunkCount; ++i)
    {
        if (published[(size_t) i] != 0)
            continue;
        const int64_t a = (int64_t) i * set->chunkFrames;
        const int64_t b = std::min<int64_t> (set->frames, a + set->chunkFrames);
        if (native)
        {
            if (chunkDone[(size_t) i] != 0)
                publishChunk (i);
            continue;
        }
        const auto first = (int64_t) std::floor ((double) a / r - margin) - 1;
        const auto last = (int64_t) std::ceil ((double) (b - 1) / r + margin) + 1;
        if (! spanDone (first, last))
            continue;
        for (int j = 0; j < 6; ++j)
            resampleSpan (acc[j], (size_t) plan.frames44, 44100.0, rate, (size_t) a, (size_t) b,
                set->stems[j / 2][j % 2].get() + a, plan.loop);
        publishChunk (i);
    }
}
} // namespace kobu::stems
