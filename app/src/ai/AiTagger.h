#pragma once

#include "ai/AiSettings.h"

#include "kobu/library/SampleTags.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/library/UserVocab.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::ui
{
/** Tags the samples of a folder on its own thread, "kobu-ai-tagger": every
    audio file below the folder gets a row from its file and folder names.
    This tagger asks no language model yet, so a run ends with the names
    alone. It reports on the message thread only. */
class AiTagger : private juce::Thread
{
public:
    struct Progress
    {
        int done = 0; ///< files answered so far
        int total = 0; ///< files to be asked
    };

    struct Result
    {
        std::vector<library::SampleTags> rows;
        juce::String message;
        int answeredByModel = 0;
    };

    using RowsFn = std::function<void (std::vector<library::SampleTags>, Progress)>;
    using ProgressFn = std::function<void (Progress)>;
    using DoneFn = std::function<void (Result)>;

    AiTagger ();
    /** Cancels a run and waits up to 6 s for the thread. */
    ~AiTagger () override;

    /** Starts a run over the folder; false (the callbacks dropped) while one goes. */
    bool start (const juce::File& folder, const ai::AiSettings& settings,
        const library::UserVocab& vocabulary, const TagLibrary& library, bool reAsk, RowsFn namesParsed,
        RowsFn batchAnswered, ProgressFn progress, DoneFn done);
    void cancel ();
    bool running () const { return isThreadRunning (); }

private:
    void run () override;

    juce::File folder;
    RowsFn onNames;
    DoneFn onDone;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
} // namespace kobu::ui
