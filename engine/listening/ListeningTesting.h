#pragma once

// Test seams of sample listening: a note model that hears the keys it is told
// to, a pitch model that fails, and short test signals.

#include "kobu/SampleData.h"
#include "kobu/listening/CrepeModel.h"
#include "kobu/listening/NoteModel.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::test
{
/** Hears each of its MIDI keys from frame `from` to frame `to` (the end of
    the signal when to is negative), with an onset at `from`; nothing else. */
class KeysModel final : public harmony::NoteModel
{
public:
    struct Held
    {
        int key = 60;
        int from = 2;
        int to = -1;
    };

    explicit KeysModel (std::vector<Held> heldIn = {}) : held (std::move (heldIn)) {}

    bool run (const float*, std::size_t count, harmony::Posteriorgram& out, const std::atomic<bool>& cancel) override
    {
        ++runs;
        if (during)
            during();
        if (cancel.load() || fail)
            return false;
        const int frames = harmony::noteModelFrames (count);
        out.frameCount = frames;
        out.noteActivations.assign (std::size_t (frames) * harmony::kNoteKeys, 0.0f);
        out.onsetActivations.assign (std::size_t (frames) * harmony::kNoteKeys, 0.0f);
        out.contourActivations.assign (std::size_t (frames) * harmony::kNoteContourBins, 0.0f);
        for (const auto& h : held)
        {
            const auto k = std::size_t (h.key - 21);
            const int to = h.to < 0 ? frames : std::min (h.to, frames);
            for (int f = h.from; f < to; ++f)
                out.noteActivations[std::size_t (f) * harmony::kNoteKeys + k] = 0.9f;
            if (h.from < frames)
                out.onsetActivations[std::size_t (h.from) * harmony::kNoteKeys + k] = 0.9f;
        }
        return true;
    }

    std::vector<Held> held;
    bool fail = false;
    std::function<void()> during;
    int runs = 0;
};

/** A pitch model whose every run fails. */
class FailingCrepeModel final : public harmony::CrepeModel
{
public:
    bool run (const float*, int, float*, const std::atomic<bool>&) override { return false; }
};

/** seconds of a sine at hz (amplitude 0.4) at the rate, clicks every
    clickEvery seconds when above 0. */
inline SampleData toneAt (double hz, double seconds, float rate = 22050.0f, double clickEvery = 0.0)
{
    std::vector<float> s (std::size_t (seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.4f * float (std::sin (2.0 * 3.14159265358979 * hz * double (i) / rate));
    if (clickEvery > 0.0)
        for (double t = 0.0; t < seconds; t += clickEvery)
            for (std::size_t i = std::size_t (t * rate), e = std::min (s.size(), i + 64); i < e; ++i)
                s[i] = 0.95f;
    return SampleData ("tone", "tone.wav", s, s, rate);
}
} // namespace kobu::test
