#pragma once

// The "kobu share" thread: renders every loop of a share plan offline with
// its player alone, adds the ring of notes that pass a loop's end, brings
// each player's loops down to a peak of 0.891 when they are louder, and
// writes the 16-bit WAV files, the MIDI files and "manifest.json" into the
// package folder. Progress and exactly one result reach the message thread
// through post, which stops delivering once the job is destroyed.
//
//     auto job = std::make_unique<kobu::ui::ShareJob> (std::move (request), earlierPackage, nullptr);
//     job->onProgress = [this] (kobu::ui::ShareJob::Progress p) { panel.showRendering (p.done, p.total); };
//     job->onDone = [this] (kobu::ui::ShareJob::Result r) { shareFinished (r); };
//     job->startThread();

#include "render/RenderFiles.h"
#include "render/SharePlan.h"

#include "kobu/KitSet.h"
#include "kobu/OfflineRender.h"
#include "kobu/SampleData.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kobu::ui
{
class ShareJob : public juce::Thread
{
public:
    /** What the share flow hands the job. */
    struct Request
    {
        share::Plan plan;
        share::ShareTexts texts;
        /** Per clip, in clip order: the sample its player plays in its section. */
        std::vector<std::shared_ptr<const SampleData>> clipSamples;
        /** Per clip, in clip order: the pads of a kit player, else null. */
        std::vector<std::shared_ptr<const KitSet>> clipKits;
        juce::File folder; ///< the package folder
    };

    /** Where and for whom the job uploads. */
    struct Connection
    {
        juce::String endpoint, title, artist;
    };

    struct PackageFile
    {
        juce::String name; ///< as in the plan: "p3-c0.wav"
        juce::File file;
        juce::int64 bytes = 0; ///< size on disk
    };

    /** A rendered share, kept for sending again without rendering. */
    struct Package
    {
        juce::File folder;
        std::vector<PackageFile> files; ///< every WAV, then every MIDI file; not the manifest
        std::string manifest;
        share::Plan plan; ///< as rendered: frames, bars and each player's scale
    };

    enum Stage : int32_t
    {
        stageRendering = 0,
        stageSending = 1,
        stagePublishing = 2,
    };

    struct Progress
    {
        int32_t stage = stageRendering;
        int32_t done = 0, total = 0; ///< loops, while rendering
        double bytesDone = 0.0, bytesTotal = 0.0; ///< while sending and publishing
    };

    /** 0 shared, 1 rendered but not sent (no connection), 2 stopped, 3 no
        reply, 4 refused by the server, 5 failed before sending. */
    struct Result
    {
        int32_t status = 5;
        juce::String link, text, code;
        std::shared_ptr<Package> package; ///< null when stopped while rendering
    };

    /** How a loop is rendered: kobu::renderPlayerOffline, or a stand-in in
        tests. Called on the job's thread. */
    using OfflineRenderer = std::function<OfflineRender (const SessionData&, int,
        std::shared_ptr<const SampleData>, const OfflineRenderOptions&, std::shared_ptr<const KitSet>)>;

    ShareJob (Request request, std::shared_ptr<Package> earlier, std::unique_ptr<Connection> connection);
    /** Cuts every later post off, asks the thread to exit, stops the render
        in hand and waits for the thread to end. Message thread. */
    ~ShareJob () override;

    std::function<void (Progress)> onProgress;
    std::function<void (Result)> onDone;

    /** Asks the thread to exit, unless the finish request is under way.
        Message thread. */
    void cancel ();

    void run () override;
    /** Renders the request into the package; false with the result's status
        and text set when it failed or was stopped. */
    bool render (Package& package, Result& result);
    /** Queues the call on the message thread; it runs only while the job lives. */
    void post (std::function<void ()> call);

    const Request request;
    const std::shared_ptr<Package> earlier;
    const std::unique_ptr<Connection> connection;
    std::atomic<bool> publishing { false };
    /** Read and written on the message thread only. */
    const std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    /** Set before the thread starts; renderPlayerOffline by default. */
    OfflineRenderer renderOffline;
    /** How each package file is opened; by default anew, never through a link. */
    OpenRenderStream openStream;

private:
    bool renderPlayer (int player, Package& package, Result& result, int& loopsDone);
    bool writeMidiFiles (Package& package, Result& result);

    /** Raised with the exit request; the offline render reads it every block. */
    std::atomic<bool> stopping { false };
};

/** A sequence length L (hundredths of a bar, below 1 counting as
    100) extended so that notes ending at beat E ring out:
    L + 100 × max (1, ceil ((E − 4 L / 100) / 4)). */
int32_t extendedSequenceLength (int32_t length, double lastNoteEnd);
} // namespace kobu::ui
