#include "kobu/analysis/AuditionPlayer.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
float gainOf (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
} // namespace

bool AuditionPlayer::push (Request request)
{
    collectGarbage ();
    return requests.push (std::move (request));
}

bool AuditionPlayer::play (std::shared_ptr<const SampleData> sample, float gainDb, bool)
{
    if (sample == nullptr)
        return false;
    return push ({ std::move (sample), gainOf (gainDb), 1.0 });
}

bool AuditionPlayer::playMoved (std::shared_ptr<const SampleData> sample, float gainDb, int semitones)
{
    if (sample == nullptr)
        return false;
    const int st = std::clamp (semitones, -12, 12);
    return push ({ std::move (sample), gainOf (gainDb), std::pow (2.0, st / 12.0) });
}

void AuditionPlayer::stop () { push ({}); }

void AuditionPlayer::collectGarbage ()
{
    std::shared_ptr<const SampleData> gone;
    while (retired.pop (gone))
        gone.reset ();
}

bool AuditionPlayer::isIdle () noexcept { return current == nullptr && requests.peek () == nullptr; }

bool AuditionPlayer::retire () noexcept
{
    if (current == nullptr)
        return true;
    // Handed back whole: the last owner must not be this thread.
    if (!retired.push (std::move (current)))
        return false;
    current = nullptr;
    return true;
}

bool AuditionPlayer::render (Transport&, float* left, float* right, int frames) noexcept
{
    // A request replaces what plays once the old sample could be handed back.
    while (requests.peek () != nullptr)
    {
        if (!retire ())
            break;
        Request r;
        requests.pop (r);
        current = std::move (r.sample);
        readPos = 0.0;
        gain = r.gain;
        speed = current != nullptr ? r.rate * (double)current->sampleRate / deviceRate : 1.0;
    }
    if (current == nullptr || current->frames <= 0 || current->right.empty ())
    {
        retire ();
        published.store (-1.0f, std::memory_order_relaxed);
        return false;
    }
    const auto& s = *current;
    const int last = (int)std::min ({ (size_t)s.frames, s.left.size (), s.right.size () }) - 1;
    int i = 0;
    for (; i < frames; ++i)
    {
        const int at = (int)readPos;
        if (at > last)
            break;
        const float frac = (float)(readPos - at);
        const int next = std::min (at + 1, last);
        left[i] += gain * (s.left[(size_t)at] + frac * (s.left[(size_t)next] - s.left[(size_t)at]));
        right[i] += gain * (s.right[(size_t)at] + frac * (s.right[(size_t)next] - s.right[(size_t)at]));
        readPos += speed;
    }
    if (i < frames && retire ())
        published.store (-1.0f, std::memory_order_relaxed);
    else
        published.store ((float)(readPos / std::max (1.0f, s.sampleRate)), std::memory_order_relaxed);
    return true;
}
} // namespace kobu
