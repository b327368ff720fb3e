#include "kobu/Transport.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64)
 #include <immintrin.h>
 #define KOBU_PAUSE() _mm_pause()
#else
 #define KOBU_PAUSE() ((void) 0)
#endif

namespace kobu
{
Transport::Transport() noexcept = default;

double Transport::spb (double rate, double bpm) noexcept { return rate * 60.0 / std::max (1.0, bpm); }

Transport::TempoSegment Transport::load (const Segment& s) noexcept
{
    return { s.start.load (std::memory_order_relaxed),
             s.beat.load (std::memory_order_relaxed),
             s.bpm.load (std::memory_order_relaxed) };
}

// Readers retry while the audio thread is rewriting the map (an odd
// sequence) or when it changed under them. Writes are a few stores long, so
// a retry is rare and short; the audio thread itself never sees an odd
// sequence because it is the only writer.
template <typename Fn>
auto Transport::readMap (Fn&& fn) const noexcept
{
    for (;;)
    {
        const auto before = mapSequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
        {
            KOBU_PAUSE();
            continue;
        }
        auto result = fn();
        std::atomic_thread_fence (std::memory_order_acquire);
        if (mapSequence.load (std::memory_order_relaxed) == before)
            return result;
    }
}

void Transport::beginWrite() noexcept
{
    mapSequence.store (mapSequence.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
}

void Transport::endWrite() noexcept
{
    mapSequence.store (mapSequence.load (std::memory_order_relaxed) + 1, std::memory_order_release);
}

void Transport::restartMap (int64_t start, double beat, double bpm) noexcept
{
    beginWrite();
    segments[0].start.store (start, std::memory_order_relaxed);
    segments[0].beat.store (beat, std::memory_order_relaxed);
    segments[0].bpm.store (bpm, std::memory_order_relaxed);
    segmentCount.store (1, std::memory_order_relaxed);
    endWrite();
}

void Transport::prepare (double rate) noexcept
{
    // Keep the tempo the user has: a device restart must not revert it.
    const double current = tempo();
    // While playing, the music keeps its place across the restart (a device
    // that came back, the clock taking over from one that failed, a new
    // block size): the beat at the position goes on, at the new rate, so
    // launches waiting for their bar and the song row stay in time. A start
    // still waiting to be taken rewinds as before.
    const auto starts = startCount.load (std::memory_order_acquire);
    const bool keepPlace = isPlaying() && starts == startsApplied;
    const int64_t pos = keepPlace ? position.load (std::memory_order_acquire) : 0;
    const double beat = keepPlace ? beatAt (pos) : 0.0;
    beginWrite();
    sampleRate.store (rate, std::memory_order_relaxed);
    endWrite();
    position.store (pos, std::memory_order_release);
    restartMap (pos, beat, current);
    startsApplied = starts;
}

void Transport::advance (int frames) noexcept
{
    if (isPlaying())
        position.fetch_add (frames, std::memory_order_acq_rel);
}

void Transport::takePendingTempo() noexcept
{
    const auto starts = startCount.load (std::memory_order_acquire);
    if (starts != startsApplied)
    {
        startsApplied = starts;
        position.store (0, std::memory_order_release);
        restartMap (0, 0.0, tempo());
    }

    const double t = pendingTempo.exchange (0.0, std::memory_order_acq_rel);
    if (! (t > 0.0))
        return;

    const int count = segmentCount.load (std::memory_order_relaxed);
    Segment& last = segments[count - 1];
    if (t == last.bpm.load (std::memory_order_relaxed))
        return;

    const int64_t pos = position.load (std::memory_order_acquire);
    if (pos == last.start.load (std::memory_order_relaxed))
    {
        beginWrite();
        last.bpm.store (t, std::memory_order_relaxed);
        endWrite();
        return;
    }

    const double beat = beatAt (pos);
    if (count >= kMaxSegments)
    {
        restartMap (pos, beat, t);
        return;
    }
    beginWrite();
    segments[count].start.store (pos, std::memory_order_relaxed);
    segments[count].beat.store (beat, std::memory_order_relaxed);
    segments[count].bpm.store (t, std::memory_order_relaxed);
    segmentCount.store (count + 1, std::memory_order_relaxed);
    endWrite();
}

void Transport::setTempo (double bpm) noexcept
{
    if (std::isnan (bpm))
        return;
    pendingTempo.store (std::clamp (bpm, kMinBpm, kMaxBpm), std::memory_order_release);
}

bool Transport::setPlaying (bool shouldPlay) noexcept
{
    const bool old = playing.exchange (shouldPlay ? 1 : 0, std::memory_order_acq_rel) != 0;
    if (shouldPlay && ! old)
    {
        position.store (0, std::memory_order_release);
        startCount.fetch_add (1, std::memory_order_acq_rel);
    }
    return old;
}

void Transport::setPosition (int64_t pos) noexcept { position.store (pos, std::memory_order_release); }

int32_t Transport::getSegmentCount() const noexcept
{
    return readMap ([this] { return segmentCount.load (std::memory_order_relaxed); });
}

Transport::TempoSegment Transport::getSegment (int index) const noexcept
{
    return readMap ([this, index] {
        const int count = segmentCount.load (std::memory_order_relaxed);
        return load (segments[std::clamp (index, 0, count - 1)]);
    });
}

double Transport::tempo() const noexcept
{
    return readMap ([this] {
        const int count = segmentCount.load (std::memory_order_relaxed);
        return segments[count - 1].bpm.load (std::memory_order_relaxed);
    });
}

double Transport::samplesPerBeat() const noexcept { return spb (getSampleRate(), tempo()); }

Transport::TempoSegment Transport::segmentAt (int64_t pos) const noexcept
{
    return readMap ([this, pos] {
        const int count = segmentCount.load (std::memory_order_relaxed);
        for (int i = count - 1; i >= 1; --i)
            if (pos >= segments[i].start.load (std::memory_order_relaxed))
                return load (segments[i]);
        return load (segments[0]);
    });
}

double Transport::beatAt (int64_t pos) const noexcept
{
    return readMap ([this, pos] {
        const int count = segmentCount.load (std::memory_order_relaxed);
        int i = count - 1;
        while (i >= 1 && pos < segments[i].start.load (std::memory_order_relaxed))
            --i;
        const auto s = load (segments[i]);
        return (double) (pos - s.start) / spb (sampleRate.load (std::memory_order_relaxed), s.bpm) + s.beat;
    });
}

int64_t Transport::barAt (int64_t pos) const noexcept
{
    // sampleAtBar rounds a bar line to the nearest sample, so the bar found
    // from the beat may be one off near a line: the line itself decides, and
    // barAt (sampleAtBar (n)) is n at every tempo.
    auto n = (int64_t) std::floor (beatAt (pos) * 0.25);
    if (sampleAtBar (n + 1) <= pos)
        ++n;
    else if (sampleAtBar (n) > pos)
        --n;
    return n;
}

int64_t Transport::nextBarAt (int64_t pos) const noexcept
{
    const auto n = barAt (pos);
    return sampleAtBar (n) < pos ? n + 1 : n;
}

int64_t Transport::sampleAtBeat (double b) const noexcept
{
    return readMap ([this, b] {
        const int count = segmentCount.load (std::memory_order_relaxed);
        int i = count - 1;
        while (i >= 1 && segments[i].beat.load (std::memory_order_relaxed) > b)
            --i;
        const auto s = load (segments[i]);
        return std::llround (spb (sampleRate.load (std::memory_order_relaxed), s.bpm) * (b - s.beat)) + s.start;
    });
}

int Transport::beatsInBlock (int64_t pos, int frames, BeatTick* out, int max) const noexcept
{
    if (out == nullptr || max <= 0 || frames <= 0)
        return 0;
    const auto seg = segmentAt (pos);
    const double perBeat = spb (getSampleRate(), seg.bpm);
    const double e = (double) (pos - seg.start) / perBeat + seg.beat;
    double g = std::ceil (e);
    int emitted = 0;
    while (emitted < max)
    {
        const int64_t t = seg.start + std::llround ((g - seg.beat) * perBeat);
        if (t >= pos + frames)
            break;
        if (t >= pos)
        {
            const auto beat = (int64_t) g;
            out[emitted++] = { (int32_t) (t - pos), beat, (int64_t) std::floor (g / 4.0), beat % 4 == 0 };
        }
        g += 1.0;
    }
    return emitted;
}

int64_t Transport::launchBar (int64_t pos) const noexcept
{
    const int64_t n = barAt (pos);
    if (! isPlaying())
        return n;
    const int64_t s = sampleAtBar (n + 1);
    return s - pos < (int64_t) (getSampleRate() * 0.2) ? n + 2 : n + 1;
}
} // namespace kobu
