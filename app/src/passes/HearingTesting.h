#pragma once

// Test seams of the listeners: a note model that hears middle C in whatever
// it is given, can be held back until released, and counts its runs.

#include "kobu/SampleData.h"
#include "kobu/listening/NoteModel.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace kobu::test
{
struct FakeEar
{
    std::atomic<int> made { 0 }; ///< models made
    std::atomic<int> runs { 0 }; ///< runs begun
    std::atomic<bool> hold { false }; ///< while set, a run waits (until released or cancelled)
    std::atomic<bool> refuse { false }; ///< no model can be made
    std::atomic<int> slowMs { 0 }; ///< each run takes this long (cancellable)
    std::atomic<int> running { 0 }; ///< runs under way now, over every model of this ear
    std::atomic<int> mostAtOnce { 0 }; ///< the most runs ever under way together
};

class FakeNoteModel : public kobu::harmony::NoteModel
{
public:
    explicit FakeNoteModel (std::shared_ptr<FakeEar> earIn)
        : ear (std::move (earIn))
    {
    }

    bool run (const float*, std::size_t count, kobu::harmony::Posteriorgram& out,
        const std::atomic<bool>& cancel) override
    {
        ++ear->runs;
        const int now = ++ear->running;
        for (int most = ear->mostAtOnce.load (); now > most && !ear->mostAtOnce.compare_exchange_weak (most, now);)
        {
        }
        const auto began = juce::Time::getMillisecondCounter ();
        while ((ear->hold || juce::Time::getMillisecondCounter () - began < (juce::uint32)ear->slowMs.load ())
               && !cancel)
            juce::Thread::sleep (1);
        --ear->running;
        if (cancel)
            return false;
        const int frames = kobu::harmony::noteModelFrames (count);
        out.frameCount = frames;
        out.noteActivations.assign ((size_t)frames * kobu::harmony::kNoteKeys, 0.0f);
        out.onsetActivations.assign ((size_t)frames * kobu::harmony::kNoteKeys, 0.0f);
        out.contourActivations.assign ((size_t)frames * kobu::harmony::kNoteContourBins, 0.0f);
        constexpr size_t middleC = 60 - 21;
        for (int f = 0; f < frames; ++f)
            out.noteActivations[(size_t)f * kobu::harmony::kNoteKeys + middleC] = 0.9f;
        if (frames > 0)
            out.onsetActivations[middleC] = 0.9f;
        return true;
    }

private:
    std::shared_ptr<FakeEar> ear;
};

/** A model maker over the ear: null while it refuses. */
inline auto fakeModelMaker (std::shared_ptr<FakeEar> ear)
{
    return [ear] (int) -> std::unique_ptr<kobu::harmony::NoteModel>
    {
        if (ear->refuse)
            return nullptr;
        ++ear->made;
        return std::make_unique<FakeNoteModel> (ear);
    };
}

/** seconds of a quiet 440 Hz tone at 22050 Hz. */
inline std::shared_ptr<const kobu::SampleData> toneSample (double seconds, std::string path = "tone.wav")
{
    const auto frames = (size_t)(seconds * 22050.0);
    std::vector<float> samples (frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i]
            = 0.3f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double)i / 22050.0);
    return std::make_shared<const kobu::SampleData> ("tone", std::move (path), samples, samples, 22050.0f);
}
} // namespace kobu::test
