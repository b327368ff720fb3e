// The track decks: the shared overview of a whole stereo track at 48 kHz,
// built afresh each time (10 and 60 minutes; a build over about 100 ms for
// 10 minutes would have to move to a worker), and the deck upkeep of the
// fifth tick (syncDecks with its track faces, and the stem faces) with 24
// decks holding tracks on their grids, with the edit window closed and open
// on a track. Reported per call.

#include "edit/EditWindow.h"
#include "shell/MainComponent.h"

#include "BenchSupport.h"

#include "deck/DeckPeaks.h"
#include "kobu/AudioHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
std::shared_ptr<const kobu::SampleData> stereoTrack (double seconds, const std::string& path)
{
    const auto frames = (size_t) (seconds * 48000.0);
    std::vector<float> l (frames), r (frames);
    for (size_t i = 0; i < frames; ++i)
    {
        l[i] = 0.4f * (float) std::sin (0.013 * (double) i);
        r[i] = 0.3f * (float) std::sin (0.021 * (double) i);
    }
    return std::make_shared<const kobu::SampleData> ("t", path, std::move (l), std::move (r), 48000.0f);
}

void overview (benchmark::State& state)
{
    const auto track = stereoTrack (60.0 * (double) state.range (0), "/t.wav");
    for (auto _ : state)
    {
        auto peaks = kobu::ui::deck::peaksFor (track); // released at once, so each call builds
        benchmark::DoNotOptimize (peaks->values.data());
    }
    state.SetLabel (std::to_string (state.range (0)) + " min");
}
BENCHMARK (overview)->Arg (10)->Arg (60)->Unit (benchmark::kMillisecond)->Iterations (3);

void deckUpkeep (benchmark::State& state)
{
    kobu::bench::guiServices();
    kobu::bench::Folder folder;
    kobu::AudioHost host;
    MainComponent main (host);
    host.stretchWorker.start (48000);
    for (int screen = 0; screen < 3; ++screen)
    {
        main.setScreen (screen);
        for (int slot = 0; slot < MainComponent::kRows; ++slot)
        {
            const std::string path = "/songs/song" + std::to_string (screen * 8 + slot) + ".wav";
            kobu::ui::TrackPass::Result r;
            r.path = path;
            r.isTrack = true;
            r.hasBpm = true;
            r.bpm = 120.0 + slot;
            main.passes().trackResults()[path] = r;
            main.players().loadStrip (slot, juce::String (path), false, stereoTrack (10.0, path));
        }
    }
    main.setScreen (0);
    main.decks().syncDecks();
    int loaded = 0;
    host.prepareForDevice (48000.0, kobu::bench::AudioThread::kBlock, 0, 0, "bench");
    {
        kobu::bench::AudioThread audio (host);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (loaded < MainComponent::kPlayers && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            loaded = 0;
            for (int p = 0; p < MainComponent::kPlayers; ++p)
                loaded += host.engine.strip (p).deck.hasTrack.load() ? 1 : 0;
        }
        // With the edit window open on a row its track face follows the deck too.
        const bool windowOpen = state.range (0) != 0;
        if (windowOpen)
            main.editDock().openEditWindow (0);
        for (int i = 0; i < 10; ++i)
            main.decks().syncDecks(); // CUE points brought back and settled

        for (auto _ : state)
        {
            main.decks().syncDecks();
            main.decks().refreshStemFace();
            if (windowOpen)
                main.editDock().getEditWindow().tick();
        }
        audio.report (state);
        state.SetLabel (windowOpen ? "edit window on a track" : "edit window closed");
    }
    state.counters["decks"] = loaded;
    host.stretchWorker.stop();
}
BENCHMARK (deckUpkeep)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
