#pragma once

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
    looked at again while its size and modification time stay the same.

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

private:
    struct Measured
    {
        std::string path;
        float bright = 0.0f, distorted = 0.0f, confidence = 0.0f;
    };
    /** A file's size and modification time as the pass looked at it; -1 for
        a path that names no file. */
    struct Stamp
    {
        juce::int64 size = -1, modified = -1;
        bool operator== (const Stamp& o) const { return size == o.size && modified == o.modified; }
    };
    static Stamp stampOf (const juce::String& path);

    void run () override;
    void post (std::vector<Measured> batch, std::vector<std::pair<std::string, Stamp>> notMeasured, int lookedAt,
        int total, bool final);

    TagLibrary* library = nullptr;
    std::vector<std::string> waiting;
    std::function<void (int, int, bool)> onDone;
    std::atomic<bool> cancel { false }; ///< raised by the destructor, handed to every decode
    bool saveFailLogged = false; ///< message thread: the failed save of this run was logged
    /** Message thread: the files no run could measure, by path, with their stamp then. */
    std::map<std::string, Stamp> notMeasured;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace kobu::ui
