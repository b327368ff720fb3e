#pragma once

// The "kobu share" thread: renders every loop of a share plan offline with
// its player alone, adds the ring of notes that pass a loop's end, brings
// each player's loops down to a peak of 0.891 when they are louder, and
// writes the 16-bit WAV files, the MIDI files and "manifest.json" into the
// package folder. With a connection it then announces the package to the
// share endpoint ("begin"), PUTs each file to the address the reply gave for
// it and publishes it ("finish"), withdrawing the work ("delete") when it
// stops or fails half-way. Progress and exactly one result reach the message
// thread through post, which stops delivering once the job is destroyed.
//
//     auto connection = std::make_unique<kobu::ui::ShareJob::Connection> (
//         kobu::ui::ShareJob::Connection { kobu::ui::ShareJob::endpoint(), title, artist });
//     auto job = std::make_unique<kobu::ui::ShareJob> (std::move (request), earlierPackage, std::move (connection));
//     job->onProgress = [this] (kobu::ui::ShareJob::Progress p) { panel.showRendering (p.done, p.total); };
//     job->onDone = [this] (kobu::ui::ShareJob::Result r) { shareFinished (r); };
//     job->startThread();

#include "ai/AiTransport.h"
#include "render/RenderFiles.h"
#include "render/SharePlan.h"

#include "kobu/KitSet.h"
#include "kobu/OfflineRender.h"
#include "kobu/SampleData.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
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
        reply, 4 refused by the server, 5 failed before sending (or a package
        file could not be read back whole), 6 the finish request went
        unanswered, so the song may already be public. */
    struct Result
    {
        int32_t status = 5;
        juce::String link, text, code;
        std::shared_ptr<Package> package; ///< null when stopped while rendering
    };

    /** The outcome of one JSON request to the share endpoint. */
    struct Reply
    {
        bool connected = false; ///< a real status line came back
        int32_t status = 0; ///< the HTTP status; 0 when not connected
        juce::var reply; ///< the body read as JSON; void when not JSON, over the cap or absent
    };

    /** How long each request may take, in ms (connecting, and waiting for a
        reply; an upload's time starts again while its body moves). */
    struct Timeouts
    {
        int begin = 20000, upload = 30000, finish = 30000, withdraw = 20000;
        /** The withdrawal a job sends as it is destroyed (the program
            quitting mid-upload) waits at most this long. */
        int withdrawWhenDestroyed = 3000;
    };

    /** The most of a share reply that is read; a longer one is no usable reply. */
    static constexpr size_t kMaxReplyBytes = 1024 * 1024;

    /** The share endpoint: the server-functions base address (a build
        setting, its path ending "/functions/v1/") followed by "community". */
    static juce::String endpoint ();
    /** Test seam: another server-functions base address, whose path ends
        "/functions/v1/"; plain http only to 127.0.0.1, ::1 and localhost.
        False and nothing changed when refused; empty restores the setting. */
    static bool setFunctionsBaseForTesting (const juce::String& base);
    /** The host of the file store that upload addresses may name besides the
        endpoint's own host (a build setting). */
    static juce::String storageHost ();
    /** "audio/midi" for a name ending ".mid" in any case, else "audio/wav". */
    static juce::String mimeType (const juce::String& fileName);
    /** The reply's "error" text, or empty. */
    static juce::String errorCode (const juce::var& reply);
    /** The user's sentence for a refusal, with " (" + why + ")" when why is set. */
    static juce::String serverMessage (const juce::String& code, const juce::String& why);
    /** Writes the manifest text as folder/"manifest.json" with CR LF line
        ends, through a private temporary file moved over it. */
    static bool writeManifest (const juce::File& folder, const std::string& manifest);

    /** How a loop is rendered: kobu::renderPlayerOffline, or a stand-in in
        tests. Called on the job's thread. */
    using OfflineRenderer = std::function<OfflineRender (const SessionData&, int,
        std::shared_ptr<const SampleData>, const OfflineRenderOptions&, std::shared_ptr<const KitSet>)>;

    ShareJob (Request request, std::shared_ptr<Package> earlier, std::unique_ptr<Connection> connection);
    /** Cuts every later post off, asks the thread to exit, stops the render
        in hand and waits for the thread to end; work announced and not yet
        being published is withdrawn first (a short wait, at most
        `timeouts.withdrawWhenDestroyed`). Message thread. */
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

    /** Announces the package, uploads its files and publishes it; sets the
        result's status, link, text and code. Job thread. */
    void sendPackage (const Package& package, Result& result);
    /** POSTs the object as one line of JSON and reads the reply (at most
        kMaxReplyBytes). Only to an address that the network layer allows.
        Closed by `cancel` when given, else by the destructor. */
    Reply postJson (const juce::String& address, const juce::var& object, int timeoutMs,
        ai::CallCancel* cancel = nullptr);
    /** {"action": action, "work": the work id}. */
    juce::var actionJson (const juce::String& action) const;
    /** Withdraws the announced work and logs what the server said. */
    void deleteWork ();
    /** An upload address the job may send a file to: https on the endpoint's
        host or the storage host, or plain http on the loopback host of a
        test endpoint. */
    bool isUploadAddress (const juce::String& address) const;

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
    /** Set before the thread starts; tests shorten them. */
    Timeouts timeouts;

private:
    bool renderPlayer (int player, Package& package, Result& result, int& loopsDone);
    bool writeMidiFiles (Package& package, Result& result);

    /** The log text of a server reply: every upload address of this share
        (and its query, which may carry a token) taken out. */
    juce::String scrubbed (const juce::String& text) const;
    /** Posts SENDING progress, at most about 30 times a second unless forced. */
    void postSending (double done, double total, bool force);

    /** Raised with the exit request; the offline render reads it every block. */
    std::atomic<bool> stopping { false };
    /** A stop closes the upload in flight at once. */
    ai::CallCancel uploadCancel;
    /** Only the destructor closes the JSON requests: a stop waits for the
        begin reply, so that what was announced can be withdrawn. */
    ai::CallCancel requestCancel;
    /** Set as the job is destroyed: the withdrawal still goes out, briefly. */
    std::atomic<bool> destroying { false };
    juce::String work; ///< the announced work id
    std::vector<juce::String> uploadAddresses; ///< as the begin reply gave them
    double lastSendingPostMs = 0.0;
};

/** A sequence length L (hundredths of a bar, below 1 counting as
    100) extended so that notes ending at beat E ring out:
    L + 100 × max (1, ceil ((E − 4 L / 100) / 4)). */
int32_t extendedSequenceLength (int32_t length, double lastNoteEnd);
} // namespace kobu::ui
