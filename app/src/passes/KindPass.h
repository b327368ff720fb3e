#pragma once

#include "common/SampleKind.h"

#include "kobu/library/PassStamps.h"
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
    message thread. A file whose audio could not decide it either is not
    looked at again while its size and modification time stay the same, in
    this run and, through the stamp index, in the next ones. Its line in the
    log says how many files it measured and how many it only looked up. */
class KindPass : private juce::Thread
{
public:
    /** Makes the thread object; nothing runs until start. */
    KindPass();
    /** Stops the thread, waiting for the file under way to see the stop (never
        killed); a result still queued is dropped. */
    ~KindPass() override;

    /** Message thread. Copies every row whose kind is not set, but for the
        files an earlier run could not decide and that have not changed since,
        and starts the pass on them; onDone (settled, lookedAt) runs on the
        message thread after the rows were merged. False, dropping onDone,
        while the pass is running or when no row is waiting. */
    bool start (TagLibrary& library, std::function<void (int settled, int lookedAt)> onDone);

    bool running() const { return isThreadRunning(); }

    /** The stamp index that says which files an earlier run could not
        decide, and learns which this run could not. May stay unset (every
        start then looks at them again); it must outlive the pass. */
    void setStamps (kobu::library::PassStamps* index) noexcept { stamps = index; }

private:
    void run() override;

    TagLibrary* library = nullptr;
    kobu::library::PassStamps* stamps = nullptr;
    int lookedUpAtStart = 0; ///< rows the stamp index settled before the thread
    std::vector<kobu::library::SampleTags> waiting;
    std::function<void (int, int)> onDone;
    std::atomic<bool> cancel { false }; ///< raised by the destructor, handed to every read
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace kobu::ui
