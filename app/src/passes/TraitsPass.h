#pragma once

#include "kobu/library/TagLibrary.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kobu::ui
{
/** The background pass ("kobu-traits-pass") that measures how bright and how
    distorted each sample sounds, for every library row without a brightness.
    The measured traits reach the library in batches of 40 on the message
    thread and are saved as they come; the user's own tags are kept.

        if (pass.start (library, [] (int lookedAt, int total, bool final) { ... }))
            ... // onDone runs on the message thread after every batch */
class TraitsPass : private juce::Thread
{
public:
    /** Measured rows per batch. */
    static constexpr int kBatch = 40;

    /** Makes the thread object; nothing runs until start. */
    TraitsPass ();
    /** Stops the thread (waiting up to 4 s); batches still queued are dropped. */
    ~TraitsPass () override;

    /** Message thread. Takes the path of every row whose brightness is not set
        and starts the pass on them. False, dropping onDone, while the pass is
        running or when no row is waiting. */
    bool start (TagLibrary& library, std::function<void (int lookedAt, int total, bool final)> onDone);

    bool running () const { return isThreadRunning (); }

private:
    struct Measured
    {
        std::string path;
        float bright = 0.0f, distorted = 0.0f, confidence = 0.0f;
    };

    void run () override;
    void post (std::vector<Measured> batch, int lookedAt, int total, bool final);

    TagLibrary* library = nullptr;
    std::vector<std::string> waiting;
    std::function<void (int, int, bool)> onDone;
    std::atomic<bool> cancel { false }; ///< raised by the destructor, handed to every decode
    bool saveFailLogged = false; ///< message thread: the failed save of this run was logged
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace kobu::ui
