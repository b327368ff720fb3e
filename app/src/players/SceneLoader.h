#pragma once

// The one worker that decodes the samples scene cells need. Paths queue up
// and are decoded in order, one at a time; each result goes to the sink on
// the worker thread, which posts it on. Stopping takes effect between two
// files: the destructor stops and joins, so nothing it started outlives it.

#include "kobu/SampleData.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kobu::ui
{
class SceneLoader
{
public:
    /** Worker thread: one decoded path; an empty sample for a failed decode. */
    using Sink = std::function<void (const std::string& path, std::shared_ptr<const SampleData> sample)>;

    explicit SceneLoader (Sink sink);
    ~SceneLoader();

    SceneLoader (const SceneLoader&) = delete;
    SceneLoader& operator= (const SceneLoader&) = delete;

    /** Queues the paths, decoded at `rate` (0 keeps the file's rate). */
    void load (std::vector<std::string> paths, double rate);
    /** Drops what waits and joins the worker after its current file. */
    void stop();

private:
    void run();

    Sink sink;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::pair<std::string, double>> queue;
    bool stopping = false;
    std::thread worker;
};

/** The decoded samples by path, a failed decode an empty entry. */
using DecodedSamples = std::map<std::string, std::shared_ptr<const SampleData>>;

/** Forgets the failed decodes whose file is there now (put back, or
    replaced), so that the next request loads them again; a file still
    missing keeps its entry. Returns how many were forgotten. */
int forgetFailedDecodes (DecodedSamples& samples);
} // namespace kobu::ui
