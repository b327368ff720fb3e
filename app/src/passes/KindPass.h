#pragma once

#include "common/SampleKind.h"

#include "kobu/library/TagLibrary.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kobu::ui
{
/** The background pass ("kobu-kind-pass") that decides loop or one-shot from
    the audio for the library rows whose name could not. It works on copies of
    the rows; the settled ones are merged into the library and saved on the
    message thread. */
class KindPass : private juce::Thread
{
public:
    /** Makes the thread object; nothing runs until start. */
    KindPass();
    /** Stops the thread, waiting for the file under way to see the stop (never
        killed); a result still queued is dropped. */
    ~KindPass() override;

    /** Message thread. Copies every row whose kind is not set and starts the
        pass on them; onDone (settled, lookedAt) runs on the message thread
        after the rows were merged. False, dropping onDone, while the pass is
        running or when no row is waiting. */
    bool start (TagLibrary& library, std::function<void (int settled, int lookedAt)> onDone);

    bool running() const { return isThreadRunning(); }

private:
    void run() override;

    TagLibrary* library = nullptr;
    std::vector<kobu::library::SampleTags> waiting;
    std::function<void (int, int)> onDone;
    std::atomic<bool> cancel { false }; ///< raised by the destructor, handed to every read
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace kobu::ui
