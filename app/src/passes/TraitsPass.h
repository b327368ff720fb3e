#pragma once

#include "kobu/library/PassStamps.h"
#include "kobu/library/TagLibrary.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ui
{
/** The background pass ("kobu-traits-pass") that measures how bright and how
    distorted each sample sounds, for every library row without a brightness.
    The measured traits reach the library in batches of 40 on the message
    thread and are saved as they come; the user's own tags are kept. A file
    it could not measure (missing, unreadable, too short, silent) is not
    looked at again while its size and modification time stay the same, in
    this run and, through the stamp index, in the next ones. Its last line
    says how many files it measured and how many it only looked up.

        if (pass.start (library, [] (int lookedAt, int total, bool final) { ... }))
            ... // onDone runs on the message thread after every batch */
class TraitsPass : private juce::Thread
{
public:
    /** Measured rows per batch. */
    static constexpr int kBatch = 40;

    /** Makes the thread object; nothing runs until start. */
    TraitsPass ();
    /** Stops the thread, waiting for the file under way to see the stop (never
        killed); batches still queued are dropped. */
    ~TraitsPass () override;

    /** Message thread. Takes the path of every row whose brightness is not set,
        but for the files an earlier run of this pass could not measure and
        that have not changed since, and starts the pass on them. False,
        dropping onDone, while the pass is running or when no row is waiting. */
    bool start (TagLibrary& library, std::function<void (int lookedAt, int total, bool final)> onDone);

    bool running () const { return isThreadRunning (); }

    /** The stamp index that says which files an earlier run could not
        measure, and learns which this run could not. May stay unset; it must
        outlive the pass. */
    void setStamps (kobu::library::PassStamps* index) noexcept { stamps = index; }

private:
    struct Measured
    {
        std::string path;
        float bright = 0.0f, distorted = 0.0f, confidence = 0.0f;
    };
    void run () override;
    /** A file it could not measure, with its stamp (kobu::fileKey) taken before the read. */
    using Unmeasured = std::pair<std::string, std::string>;
    void post (std::vector<Measured> batch, std::vector<Unmeasured> notMeasured, int lookedAt, int total,
        int measured, bool final);

    TagLibrary* library = nullptr;
    std::vector<std::string> waiting;
    std::function<void (int, int, bool)> onDone;
    std::atomic<bool> cancel { false }; ///< raised by the destructor, handed to every decode
    bool saveFailLogged = false; ///< message thread: the failed save of this run was logged
    /** Message thread: the files this run could not measure, by path, with their stamp then. */
    std::map<std::string, std::string> notMeasured;
    kobu::library::PassStamps* stamps = nullptr;
    int lookedUpAtStart = 0; ///< rows the stamps or this run's own record settled before the thread

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace kobu::ui
