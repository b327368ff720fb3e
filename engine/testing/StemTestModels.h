#pragma once

// Stand-in stem models for the stem tests.

#include "kobu/listening/StemModel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace kobu::test
{
/** Echoes its spectrum input into source 0's spectral branch; every other
    output is 0. Records the cancel flag of every run (the worker passes the
    set's own flag), and can hold each run until opened. */
class EchoStemModel : public stems::StemModel
{
public:
    struct Shared
    {
        std::mutex m;
        std::vector<const std::atomic<bool>*> runs;
        std::atomic<bool> open { true };
        std::atomic<int> started { 0 };
        std::atomic<int> finished { 0 };
        int holdMs = 0; ///< each run lasts at least this long, whatever the cancel flag says

        std::size_t runCount()
        {
            std::lock_guard<std::mutex> g (m);
            return runs.size();
        }
    };

    explicit EchoStemModel (Shared& s)
        : shared (s)
    {
    }

    bool run (const stems::StemModelInput& in, stems::StemModelOutput& out,
        const std::atomic<bool>& cancel) override
    {
        if (cancel.load())
            return false;
        ++shared.started;
        {
            std::lock_guard<std::mutex> g (shared.m);
            shared.runs.push_back (&cancel);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (shared.holdMs);
        while ((! shared.open.load() && ! cancel.load()) || std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        constexpr std::size_t planes = (std::size_t) 4 * stems::kStemSpectrumBins * stems::kStemSpectrumFrames;
        constexpr std::size_t wave = (std::size_t) 2 * stems::kStemSegmentFrames;
        std::copy (in.spectrum, in.spectrum + planes, out.spectrum);
        std::fill (out.spectrum + planes, out.spectrum + 4 * planes, 0.0f);
        std::fill (out.waveform, out.waveform + 4 * wave, 0.0f);
        ++shared.finished;
        return ! cancel.load();
    }

    const char* kind() const noexcept override { return "echo"; }

private:
    Shared& shared;
};
} // namespace kobu::test
