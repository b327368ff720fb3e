#include "AiTagger.h"

#include "browser/TrackFunctions.h"
#include "kobu/library/PathTags.h"

namespace kobu::ui
{
AiTagger::AiTagger ()
    : juce::Thread ("kobu-ai-tagger")
{
}

AiTagger::~AiTagger ()
{
    alive->store (false);
    cancel ();
    stopThread (6000);
}

bool AiTagger::start (const juce::File& f, const ai::AiSettings&, const library::UserVocab&,
    const TagLibrary&, bool, RowsFn namesParsed, RowsFn, ProgressFn, DoneFn done)
{
    if (isThreadRunning ())
        return false;
    folder = f;
    onNames = std::move (namesParsed);
    onDone = std::move (done);
    startThread (juce::Thread::Priority::low);
    return true;
}

void AiTagger::cancel () { signalThreadShouldExit (); }

void AiTagger::run ()
{
    std::vector<library::SampleTags> rows;
    for (const auto& entry :
        juce::RangedDirectoryIterator (folder, true, kobu::audioFileWildcard (), juce::File::findFiles))
    {
        if (threadShouldExit ())
            return;
        rows.push_back (library::tagsFromPath (entry.getFile ().getFullPathName ().toStdString ()));
    }
    const Progress progress { 0, (int)rows.size () };
    auto post = [flag = alive] (std::function<void ()> call)
    {
        juce::MessageManager::callAsync (
            [flag, call = std::move (call)]
            {
                if (flag->load ())
                    call ();
            });
    };
    post (
        [this, rows, progress]
        {
            if (onNames)
                onNames (rows, progress);
        });
    Result result;
    result.rows = std::move (rows);
    post (
        [this, result = std::move (result)] () mutable
        {
            if (onDone)
                onDone (std::move (result));
        });
}
} // namespace kobu::ui
