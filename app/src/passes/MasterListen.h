#pragma once

#include "kobu/SampleData.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/listening/NoteModel.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kobu::ui
{
/** The background listener ("kobu-master-listen") that hears the player that
    leads the song: its audio becomes a Hearing through the note model. One
    job waits at most: a new request replaces the waiting one and stops the
    running one, so only the newest request is answered. A hearing is stored
    in the hearing folder under the key of the audio's bytes and read back from there
    the next time. While the note model runs, busy() is true and the library's
    hear pass waits.

        listener.request (player, sample, kobu::hearingKey (path), ++generation,
            [this] (int p, unsigned n, std::optional<kobu::harmony::Hearing> h, bool stored) { ... });
        // the answer comes on the message thread, never after the listener is gone */
class MasterListen : private juce::Thread
{
public:
    using Answer = std::function<void (
        int player, unsigned number, std::optional<kobu::harmony::Hearing> hearing, bool stored)>;
    /** Makes the note model with the given number of threads; null when it
        cannot be made. Tests hand in their own. */
    using ModelMaker = std::function<std::unique_ptr<kobu::harmony::NoteModel> (int threads)>;

    /** Not started; the note model is made on first need. */
    explicit MasterListen (ModelMaker makeModel = {});
    /** Stops the listening, waiting for the run under way to see the stop
        (never killed); an answer still queued does nothing. */
    ~MasterListen () override;

    /** Message thread. Replaces any waiting job with this one, stops the one
        running and starts the thread when it is not running. key may be empty
        (nothing is then read from or written to the hearing folder); audio may
        be null. done runs on the message thread. */
    void request (int player, std::shared_ptr<const kobu::SampleData> audio, std::string key, unsigned number,
        Answer done);

    /** Message thread. Drops the waiting job and stops the running one, which
        then gives no answer. */
    void cancel ();

    /** True only while the note model runs. Any thread. */
    bool busy () const noexcept { return listening.load (); }

    /** Any thread: the library's hear pass marks each of its own model runs, so
        that the two never run at once. True when the run may go ahead and is
        marked; false, marking nothing, while the listener is busy: wait and ask
        again. Every true is followed by leaveLibraryRun. */
    bool enterLibraryRun () noexcept
    {
        ++libraryRuns;
        if (!listening.load ())
            return true;
        --libraryRuns;
        return false;
    }
    void leaveLibraryRun () noexcept { --libraryRuns; }

    /** Tests only: called on the listener's thread just after it has taken a job,
        before that job is heard. Set before the first request. */
    void onTaken (std::function<void ()> hook) { takenHook = std::move (hook); }

private:
    struct Job
    {
        int player = 0;
        std::shared_ptr<const kobu::SampleData> audio;
        std::string key;
        unsigned number = 0;
        Answer done;
    };

    void run () override;

    ModelMaker makeModel;
    std::mutex lock;
    std::optional<Job> pending;
    std::atomic<bool> stopRunning { false };
    std::atomic<bool> listening { false };
    std::atomic<int> libraryRuns { 0 };
    juce::WaitableEvent wake;
    std::unique_ptr<kobu::harmony::NoteModel> noteModel;
    bool modelTried = false;
    std::function<void ()> takenHook;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace kobu::ui
