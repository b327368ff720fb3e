// Kit engine throughput: frames per second with all 24 voices (three per
// pad) sounding, pitched up an octave so every voice reads through the sinc
// kernel, with drive on half the pads and the aux and key pairs in use.
#include "kobu/KitEngine.h"
#include "kobu/Transport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kSampleFrames = 480000;

void kitFrames (benchmark::State& state)
{
    kobu::PlayerState ps;
    ps.mode = kobu::ModeKit;
    ps.pitchSemitones.value = 12.0f; // step 2
    kobu::Transport transport;
    transport.prepare (kRate);
    kobu::KitEngine kit;
    kit.prepare (kRate);

    kobu::KitSet set;
    for (int p = 0; p < 8; ++p)
    {
        std::vector<float> l (kSampleFrames), r (kSampleFrames);
        for (int i = 0; i < kSampleFrames; ++i)
        {
            l[(size_t) i] = 0.4f * (float) std::sin (0.01 * (p + 1) * i);
            r[(size_t) i] = 0.4f * (float) std::cos (0.013 * (p + 1) * i);
        }
        set.pads[(size_t) p] = std::make_shared<const kobu::SampleData> ("pad", "pad.wav", std::move (l), std::move (r),
                                                                         (float) kRate);
        ps.kit.padDrive[p].value = p % 2 == 0 ? 0.6f : 0.0f;
        ps.kit.padDrive[p].snap();
    }
    ps.kit.kitRing.push (std::make_shared<const kobu::KitSet> (set));
    kit.adoptKits (ps);

    std::vector<float> l (kBlock), r (kBlock), al (kBlock), ar (kBlock), kl (kBlock), kr (kBlock);
    // Three sounding voices on every pad, spread through the sample; they are
    // placed directly because the engine itself keeps only one per pad at
    // full level.
    const auto place = [&] {
        for (int p = 0; p < 8; ++p)
            for (int v = 0; v < 3; ++v)
            {
                auto& voice = kit.voices[p][v];
                voice = kobu::KitEngine::Voice {};
                voice.sample = set.pads[(size_t) p];
                voice.step = 2.0;
                voice.position = 1000.0 + 20000.0 * v;
                voice.toMain = kobu::KitEngine::routingClass (p) == 2 ? 1 : 0;
            }
    };
    place();
    int64_t frames = 0;
    for (auto _ : state)
    {
        if (kit.voices[0][2].sample == nullptr || kit.voices[0][2].position > kSampleFrames - 20000)
            place();
        kit.render (ps, transport, kRate, nullptr, 0, l.data(), r.data(), kl.data(), kr.data(), kBlock, al.data(),
                    ar.data(), nullptr);
        benchmark::DoNotOptimize (l.data());
        frames += kBlock;
    }
    state.SetItemsProcessed (frames);
    state.counters["voices"] = 24;
}
BENCHMARK (kitFrames);
} // namespace
