// The song options' decoded samples: stepping back and forth through five
// built loop options, each with a loop of its own on strip 5, the time of one
// step (a request, its decode on the option pool and the arming) and the
// bytes the options' samples hold after each step, which stay bounded by the
// neighbours of the option that plays.

#include "shell/MainComponent.h"

#include "BenchSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;
using kobu::bench::QuietRig;

/** A mono WAV of seconds at 48 kHz. */
std::string writeLoop (const juce::File& folder, int index, double seconds)
{
    const auto file = folder.getChildFile ("loop" + juce::String (index) + ".wav");
    juce::WavAudioFormat format;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    const int frames = (int) (seconds * 48000.0);
    juce::AudioBuffer<float> buffer (1, frames);
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, 0.3f * (float) std::sin (0.01 * (i + index)));
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file.getFullPathName().toStdString();
}

size_t heldBytes (const MainComponent& main)
{
    size_t bytes = 0;
    for (const auto& [path, sample] : main.songOptions().optionSamplesForTests())
        if (sample != nullptr)
            bytes += (sample->left.size() + sample->right.size()) * sizeof (float);
    return bytes;
}

void stepThroughFiveLoopOptions (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    MainComponent main (rig);
    auto plan = kobu::ui::AiProducer::Sheet();
    for (int i = 0; i < 5; ++i)
    {
        kobu::ui::AiProducer::LeadOption offer;
        offer.anchor = kobu::library::Anchor::MainMelody;
        offer.slot = 4;
        plan.options.push_back (offer);
    }
    plan.fromModel = true;
    main.builder().landPlan (plan);
    main.builder().getProducer().running = true; // the writer refuses: nothing builds on its own
    main.songOptions().recordCreateAsOption();
    auto& slots = main.projectBlocks().options.slots;
    if (slots.size() != 6)
    {
        state.SkipWithError ("the options were not recorded");
        return;
    }
    for (int n = 1; n <= 5; ++n)
    {
        auto session = std::make_shared<kobu::SessionData> (*slots[0].session);
        session->players[4].samplePath = writeLoop (folder.folder, n, (double) state.range (0));
        session->players[4].mode = kobu::ModeLoop;
        auto& slot = slots[(size_t) n];
        slot.state = kobu::SessionData::OptionSlot::Ready;
        slot.name = "CHORD LOOP";
        slot.leader = 4;
        slot.session = std::move (session);
    }

    rig.prepareForDevice (48000.0, 512, 0, 0, "bench");
    std::vector<float> left (512), right (512);
    int at = 0, direction = 1;
    size_t most = 0;
    for (auto _ : state)
    {
        if (at + direction < 0 || at + direction > 5)
            direction = -direction;
        at += direction;
        main.songOptions().requestOption (at);
        rig.render (nullptr, 0, left.data(), right.data(), 512, nullptr, nullptr); // takes the last launch
        // The decode lands through the message loop; the retry then arms.
        for (int i = 0; i < 400 && main.projectBlocks().options.current != at; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            if (main.songOptions().requestedOption() == at)
                main.songOptions().requestOption (at);
        }
        most = std::max (most, heldBytes (main));
    }
    main.builder().getProducer().running = false;
    state.counters["most_bytes_held"] = (double) most;
    state.counters["bytes_of_one_loop"] = (double) state.range (0) * 48000.0 * 2 * sizeof (float);
}
BENCHMARK (stepThroughFiveLoopOptions)->Arg (2)->Arg (8)->Unit (benchmark::kMillisecond);
} // namespace
