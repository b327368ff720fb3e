#include "players/SceneLoader.h"

#include "kobu/SampleLoader.h"

namespace kobu::ui
{
SceneLoader::SceneLoader (Sink s) : sink (std::move (s)) {}

SceneLoader::~SceneLoader() { stop(); }

void SceneLoader::load (std::vector<std::string> paths, double rate)
{
    {
        std::lock_guard<std::mutex> hold (lock);
        if (stopping)
            return;
        for (auto& path : paths)
            queue.emplace_back (std::move (path), rate);
        // Started on the first request, so a component that never needs a
        // scene sample keeps no thread.
        if (! worker.joinable())
            worker = std::thread ([this] { run(); });
    }
    wake.notify_one();
}

void SceneLoader::stop()
{
    {
        std::lock_guard<std::mutex> hold (lock);
        stopping = true;
        queue.clear();
    }
    wake.notify_one();
    if (worker.joinable())
        worker.join();
}

void SceneLoader::run()
{
    for (;;)
    {
        std::pair<std::string, double> job;
        {
            std::unique_lock<std::mutex> hold (lock);
            wake.wait (hold, [this] { return stopping || ! queue.empty(); });
            if (stopping)
                return;
            job = std::move (queue.front());
            queue.pop_front();
        }
        // The loader opens regular files only, so a device node or a FIFO a
        // cell names is refused here instead of blocking the worker.
        auto sample = loadSampleData (juce::String::fromUTF8 (job.first.c_str()));
        if (sample != nullptr && job.second > 0.0)
            sample = sampleAtRate (std::move (sample), job.second);
        sink (job.first, std::move (sample));
    }
}

int forgetFailedDecodes (DecodedSamples& samples)
{
    int forgotten = 0;
    for (auto it = samples.begin(); it != samples.end();)
    {
        const auto path = juce::String::fromUTF8 (it->first.c_str());
        if (it->second == nullptr && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
        {
            it = samples.erase (it);
            ++forgotten;
        }
        else
        {
            ++it;
        }
    }
    return forgotten;
}
} // namespace kobu::ui
